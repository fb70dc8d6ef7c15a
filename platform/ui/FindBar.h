// The find bar of the kit's lists: a close button and a search edit above a view. The typed text
// is applied 500 ms after the last change (or at once on Enter or Down); Esc closes the bar, which
// clears the text. The owner filters its rows by Terms() on Applied.
#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QTimer;
class QToolButton;

namespace fxn::ui {

// Search terms of a find bar: words and quoted phrases that must occur, and those after "-" that
// must not. Matching ignores case.
struct FindTerms {
    QStringList Required;
    QStringList Excluded;
    bool IsEmpty() const { return Required.isEmpty() && Excluded.isEmpty(); }
};
FindTerms ParseFindText(const QString& text);
// Whether every required term occurs in one of the texts and no excluded one does.
bool FindTermsMatch(const FindTerms& terms, const QStringList& texts);

// The characters of type-ahead: those typed within the keyboard input interval of each other make
// one prefix; a pause starts a new one.
class TypeAhead {
public:
    // Adds typed text; answers the prefix to search and sets continuing when it extends the
    // previous one (the search then starts at the current row, else after it).
    QString Add(const QString& typed, bool& continuing);

private:
    QString typed_;
    qint64 typedAt_ = 0;
};

class FindBar : public QWidget {
    Q_OBJECT

public:
    // Hidden until Open; focusBack gets the focus when the bar closes or the text is applied by
    // a key.
    FindBar(QWidget* parent, QWidget* focusBack);

    // Shows (the edit focused, its text selected) or hides (the text cleared and applied).
    // VisibilityChanged follows a change only.
    void Open(bool visible);
    bool IsOpen() const { return !isHidden(); }
    void SetText(const QString& text);  // applied after 500 ms
    QString Text() const;
    void ApplyNow();
    const FindTerms& Terms() const { return terms_; }
    QLineEdit* Edit() const { return edit_; }

signals:
    void Applied();
    void VisibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* focusBack_;
    QToolButton* close_;
    QLineEdit* edit_;
    QTimer* timer_;
    FindTerms terms_;
};

}  // namespace fxn::ui

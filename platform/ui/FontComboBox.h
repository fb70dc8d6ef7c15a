// A font name box: the recently used fonts on top (the most recent first), a separator, then
// every font family of the system in alphabetical order. Choosing a font puts it on top of the
// recent ones (RecentFontAdded or RecentFontMoved; RecentFontDeleted when the list is full and
// its last one drops). SetRecentFonts and SetMaxRecentCount change the list without those
// signals. A name the system lacks is still shown and kept, at the end of the list.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace fxn::ui {

class FontComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit FontComboBox(QWidget* parent = nullptr);

    QString FontName() const { return fontName_; }
    // Selects the font (no signal, the recent fonts unchanged).
    void SetFontName(const QString& name);

    // The recent fonts, most recent first.
    QStringList RecentFonts() const { return recent_; }
    // Replaces them: the first name ends on top; duplicates (ignoring case) and names past the
    // maximum are dropped. No signal.
    void SetRecentFonts(const QStringList& names);
    int MaxRecentCount() const { return maxRecent_; }
    // 0 empties the recent fonts and keeps them empty. No signal.
    void SetMaxRecentCount(int count);
    // Puts a font on top of the recent ones as a choice of the user does (with the signals).
    void AddRecentFont(const QString& name);

    // Every font family of the system (read once).
    static const QStringList& SystemFamilies();

signals:
    void FontChosen(const QString& name);
    void RecentFontAdded(const QString& name);
    void RecentFontDeleted(const QString& name);
    void RecentFontMoved(const QString& name);

private:
    void rebuild();
    void picked(int index);

    QString fontName_;
    QStringList recent_;
    QStringList unlisted_;
    int maxRecent_ = 5;
    bool filling_ = false;
};

}  // namespace fxn::ui

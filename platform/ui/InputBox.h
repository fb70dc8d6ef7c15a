// A one-line question: a title, a prompt, an edit holding the answer, "OK" and "Cancel".
// Ask answers true and the edited text when the user pressed "OK" (or Enter), false and the
// value unchanged otherwise. A hook set by SetAnswerHook answers in place of the user (tests and
// scripted runs): it gets the title, prompt and starting value, and answers as Ask would.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace fxn::ui {

class InputBox : public QDialog {
    Q_OBJECT

public:
    using AnswerHook =
        std::function<bool(const QString& title, const QString& prompt, QString& value)>;

    InputBox(QWidget* parent, const QString& title, const QString& prompt, const QString& value);
    QString Value() const;
    QLineEdit* Edit() const { return edit_; }
    QLabel* Prompt() const { return prompt_; }

    static bool Ask(QWidget* parent, const QString& title, const QString& prompt, QString& value);
    // Installs the hook (an empty one removes it); answers the previous one.
    static AnswerHook SetAnswerHook(AnswerHook hook);

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};

}  // namespace fxn::ui

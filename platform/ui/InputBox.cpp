// The input box.
#include "platform/ui/InputBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fxn::ui {
namespace {

// Puts a single-line question to the user in a modal dialog. Ask looks first at the process-wide
// hook kept in hook(); while one is set, it gives the answer and no dialog is built. Otherwise the
// constructor lays out the box, exec runs it and Value reads the edit after an accept.
InputBox::AnswerHook& hook() {
    static InputBox::AnswerHook h;
    return h;
}

}  // namespace

InputBox::InputBox(QWidget* parent, const QString& title, const QString& prompt,
                   const QString& value)
    : QDialog(parent) {
    setWindowTitle(title);
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(prompt, this);
    // Plain text keeps a prompt with markup characters from being read as rich text.
    prompt_->setTextFormat(Qt::PlainText);
    edit_ = new QLineEdit(value, this);
    edit_->setAccessibleName(prompt);
    prompt_->setBuddy(edit_);
    edit_->selectAll();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // Enter in the edit presses the default button.
    ok->setDefault(true);
    ok->setAccessibleName(tr("OK"));
    cancel->setAccessibleName(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

QString InputBox::Value() const {
    return edit_->text();
}

bool InputBox::Ask(QWidget* parent, const QString& title, const QString& prompt, QString& value) {
    if (hook()) return hook()(title, prompt, value);
    InputBox box(parent, title, prompt, value);
    if (box.exec() != QDialog::Accepted) return false;
    value = box.Value();
    return true;
}

InputBox::AnswerHook InputBox::SetAnswerHook(AnswerHook h) {
    // Moved out before the new hook goes in, so the caller can put it back later.
    AnswerHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

}  // namespace fxn::ui

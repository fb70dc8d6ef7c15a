// The spelling options dialog.
#include "platform/ui/SpellingOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fxn::ui {

// Builds the dialog from a copy of the caller's data and reads the choices back out of its widgets
// on request. The list gets one checkable item per dictionary in the order of the vector, and that
// order is the link back: Data() matches items to dictionaries by position. SpellingOptions() runs
// the dialog modally and overwrites the caller's data after OK, so a cancelled dialog leaves it as
// it was.
SpellingOptionsDialog::SpellingOptionsDialog(QWidget* parent, const SpellingOptionsData& data)
    : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("dlgSpellingOptions"));
    setWindowTitle(tr("Spelling options"));
    auto* layout = new QVBoxLayout(this);
    const QString caption = tr("Dictionaries:");
    layout->addWidget(new QLabel(caption, this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lbDictionaries"));
    list_->setAccessibleName(caption);
    for (const SpellingDictionary& d : data_.Dictionaries) {
        auto* item = new QListWidgetItem(d.Name, list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(d.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list_, 1);
    asYouType_ = new QCheckBox(tr("Check spelling as you type"), this);
    asYouType_->setObjectName(QStringLiteral("cbCheckAsYouType"));
    asYouType_->setAccessibleName(asYouType_->text());
    asYouType_->setChecked(data_.CheckAsYouType);
    layout->addWidget(asYouType_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button text can hold '&' as the mark of its shortcut letter, which does not belong in a
    // spoken name.
    for (QAbstractButton* b : buttons->buttons()) b->setAccessibleName(b->text().remove('&'));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 320);
}

SpellingOptionsData SpellingOptionsDialog::Data() const {
    // Starts from the copy taken at construction, so names and order stay as they came; the double
    // bound below keeps the index valid in list and vector alike.
    SpellingOptionsData out = data_;
    for (int i = 0; i < list_->count() && i < int(out.Dictionaries.size()); ++i)
        out.Dictionaries[size_t(i)].Enabled = list_->item(i)->checkState() == Qt::Checked;
    out.CheckAsYouType = asYouType_->isChecked();
    return out;
}

bool SpellingOptions(QWidget* parent, SpellingOptionsData& data) {
    SpellingOptionsDialog dialog(parent, data);
    if (dialog.exec() != QDialog::Accepted) return false;
    data = dialog.Data();
    return true;
}

}  // namespace fxn::ui

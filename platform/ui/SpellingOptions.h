// The spelling options dialog of the kit: the dictionaries with a check box each and "Check
// spelling as you type". Plain data goes in and comes back; the caller applies it to its checker.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QCheckBox;
class QListWidget;

namespace fxn::ui {

struct SpellingDictionary {
    QString Name;
    bool Enabled = false;
};

struct SpellingOptionsData {
    std::vector<SpellingDictionary> Dictionaries;
    bool CheckAsYouType = true;
};

class SpellingOptionsDialog : public QDialog {
    Q_OBJECT

public:
    SpellingOptionsDialog(QWidget* parent, const SpellingOptionsData& data);
    // The choices as they stand in the dialog.
    SpellingOptionsData Data() const;

    QListWidget* Dictionaries() const { return list_; }
    QCheckBox* CheckAsYouType() const { return asYouType_; }

private:
    SpellingOptionsData data_;
    QListWidget* list_;
    QCheckBox* asYouType_;
};

// Shows the dialog modally; true, with the data edited, when it was confirmed.
bool SpellingOptions(QWidget* parent, SpellingOptionsData& data);

}  // namespace fxn::ui

// The "Install dictionaries..." dialog: installs a spelling dictionary from an office dictionary
// extension (".oxt") on the local disk through the dictionary manager.
#pragma once

#include "core/Fxn.Cli.Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace fxn {

class IFxnDictionaries;

// The dialog's rules without its widgets.
struct TFxnInstallDictionariesLogic {
    // The settings value naming the page the information label opens, and its default.
    static constexpr const char* kSettingsKey =
        "Software\\Korvex Software\\Folionix\\V7\\Dictionaries";
    static constexpr const char* kDownloadValue = "DownloadPage";
    static constexpr const char* kDefaultDownloadPage =
        "https://extensions.libreoffice.org/?Tags%5B%5D=50";
    // The browse dialog's filter in the program's "caption|patterns" form.
    static QString FileFilter();
    // The page to open: the setting's address when it is an http(s) address, else the default.
    static QString DownloadPage(const QString& aSetting);
    // Installs the file; true when the manager took it (it tells its own errors).
    static bool Install(IFxnDictionaries* aDictionaries, const QString& aPath);
    static QString InstalledMessage();
};

class TwinInstallDictionaries : public TFxnForm {
    Q_OBJECT

public:
    TwinInstallDictionaries(QWidget* aParent, IFxnDictionaries* aDictionaries);

    QLineEdit* edDictionaryPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnCreateProject = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblFileInfo = nullptr;

private:
    void browse();
    void install();
    IFxnDictionaries* FDictionaries;
};

}  // namespace fxn

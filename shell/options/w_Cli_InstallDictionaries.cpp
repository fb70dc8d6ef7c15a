// The install dictionaries dialog.
#include "shell/options/w_Cli_InstallDictionaries.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {
// The dialog takes the path of a local .oxt file, typed or picked through Browse, and hands it to
// the dictionary manager given at construction. A successful install shows a message and closes
// the dialog with accept(); a failed one leaves it open with the path in place. The information
// label is a link that opens a download page named in the registry or, failing that, the built-in
// one. The rules sit in static functions that need no widgets, and the window class only connects
// them to its controls.
constexpr int kHeaderImage = 120;
}

// Each translated text is a complete "caption|patterns" pair, so a translation must keep its inner
// bar. The bar added between them makes a four-part list, with .oxt as the first choice.
QString TFxnInstallDictionariesLogic::FileFilter() {
    return FxnTr("OpenOffice.org dictionary file  (*.oxt)|*.oxt") + QLatin1Char('|') +
           FxnTr("All Files  (*.*)|*.*");
}

// Surrounding blanks are dropped first. An empty setting, a malformed address, a bare name without
// a scheme or an ftp address all end at the default page.
QString TFxnInstallDictionariesLogic::DownloadPage(const QString& aSetting) {
    const QUrl url(aSetting.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test is needed because QUrl accepts an http address that has only a path as valid.
    if (url.isValid() && !url.host().isEmpty() && (scheme == "https" || scheme == "http"))
        return url.toString();
    return QLatin1String(kDefaultDownloadPage);
}

// A null manager gives false just like a refused file, so the caller can't tell the two apart.
bool TFxnInstallDictionariesLogic::Install(IFxnDictionaries* aDictionaries, const QString& aPath) {
    return aDictionaries && aDictionaries->InstallOOoDictionay(aPath);
}

QString TFxnInstallDictionariesLogic::InstalledMessage() {
    return FxnTr("The specified dictionary has been installed.");
}

// The manager is kept as a plain pointer and not owned, so it must live at least as long as the
// dialog. The widgets are children of the dialog and go with it.
TwinInstallDictionaries::TwinInstallDictionaries(QWidget* aParent, IFxnDictionaries* aDictionaries)
    : TFxnForm(aParent), FDictionaries(aDictionaries) {
    setObjectName(QStringLiteral("winInstallDictionaries"));
    setWindowTitle(FxnTr("Install dictionaries..."));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Install new OpenOffice.org dictionaries"),
        FxnTr("Specify a valid local OpenOffice.org dictionary file to install."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    root->addLayout(body, 1);
    const QString caption = FxnTr("Local OpenOffice.org dictionary file:");
    body->addWidget(new QLabel(caption, this));
    auto* row = new QHBoxLayout;
    edDictionaryPath = new QLineEdit(this);
    edDictionaryPath->setObjectName(QStringLiteral("edDictionaryPath"));
    edDictionaryPath->setAccessibleName(caption);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAccessibleName(FxnTr("Browse"));
    // Keeps Browse from becoming the default button when it has the focus, so Enter goes on
    // meaning "Install dictionary".
    btnBrowse->setAutoDefault(false);
    // The width follows the font: dots 12 pixels wide give a button of 36.
    btnBrowse->setFixedWidth(btnBrowse->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                             24);
    row->addWidget(edDictionaryPath, 1);
    row->addWidget(btnBrowse);
    body->addLayout(row);
    // The translation is escaped before it goes into the markup, so a "<" or "&" in it shows as
    // text. The "#" target is only a placeholder; the click handler ignores it and works out the
    // page itself.
    lblFileInfo = new QLabel(
        QStringLiteral("<a href=\"#\">%1</a>")
            .arg(FxnTr("Download any dictionary from the OpenOffice.org web page and save it "
                       "locally. Then specify the local file above for Folionix to be able to "
                       "install it. Click here to download dictionaries...")
                     .toHtmlEscaped()),
        this);
    lblFileInfo->setObjectName(QStringLiteral("lblFileInfo"));
    lblFileInfo->setWordWrap(true);
    lblFileInfo->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    body->addWidget(lblFileInfo);
    body->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCreateProject = new QPushButton(FxnTr("Install dictionary"), this);
    btnCreateProject->setObjectName(QStringLiteral("btnCreateProject"));
    btnCreateProject->setAccessibleName(FxnTr("Install dictionary"));
    btnCreateProject->setDefault(true);
    btnCancel = new QPushButton(FxnTr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(FxnTr("Cancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnCreateProject);
    buttons->addWidget(btnCancel);
    body->addLayout(buttons);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { browse(); });
    connect(btnCreateProject, &QPushButton::clicked, this, [this] { install(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The registry is read on each click, so a changed setting works without reopening the dialog.
    // A missing key becomes an empty setting, which DownloadPage turns into the default.
    connect(lblFileInfo, &QLabel::linkActivated, this, [] {
        const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
        const settings::RegistryKey* key =
            root.openKey(QLatin1String(TFxnInstallDictionariesLogic::kSettingsKey));
        const QString setting =
            key ? key->readString(QLatin1String(TFxnInstallDictionariesLogic::kDownloadValue))
                : QString();
        QDesktopServices::openUrl(QUrl(TFxnInstallDictionariesLogic::DownloadPage(setting)));
    });
    resize(480, 230);
}

// Without the general module there is no file dialog to borrow, and the click does nothing.
void TwinInstallDictionaries::browse() {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    TFxnFileDialogUse use;
    use.Filters = TmodGeneral::QtFileFilters(TFxnInstallDictionariesLogic::FileFilter());
    use.Suffix = QStringLiteral("oxt");
    use.FileMode = QFileDialog::ExistingFile;
    const QString file = FxnAskFileName(general->OpenDialog(), use);
    // An empty name means nothing was chosen; the path already in the field then stays.
    if (!file.isEmpty()) edDictionaryPath->setText(file);
}

// Only success gets a message here, as the manager reports its own errors. The early return keeps
// the dialog open so that the path can be corrected.
void TwinInstallDictionaries::install() {
    if (!TFxnInstallDictionariesLogic::Install(FDictionaries, edDictionaryPath->text())) return;
    container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
        TFxnInstallDictionariesLogic::InstalledMessage(), TMsgDlgType::mtInformation,
        {TMsgDlgBtn::mbOK}, -1);
    accept();
}

}  // namespace fxn

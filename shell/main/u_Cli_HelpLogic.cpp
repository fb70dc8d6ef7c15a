// The rules of the program's help.
#include "shell/main/u_Cli_HelpLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace fxn {

namespace {

// The manual's topics as docs/make-manual.pas makes them (help id, help context).
const std::vector<TFxnHelpPage> kPages = {
    {"welcome", 1},         {"getting-started", 2}, {"main-window", 1000},  {"ribbon", 1001},
    {"panels", 1002},       {"dialogs", 1003},      {"topic-editor", 1100}, {"library", 1200},
    {"keywords", 1300},     {"conditions", 1400},   {"templates", 1500},    {"script-api", 1501},
    {"outputs", 1600},      {"import", 1700},       {"analyzer", 1800},     {"server", 1900},
    {"command-line", 2000},
};

// The windows, frames and panels with a page of their own.
struct WindowPage {
    // HelpId has to be one of the ids in kPages, otherwise Launch shows the default page instead.
    const char* ObjectName;
    const char* HelpId;
};
// Names are compared exactly, including case. A window not listed takes the page of the nearest
// listed one around it, so an unlisted dialog over winMain opens "main-window", not "welcome".
const WindowPage kWindows[] = {
    {"winMain", "main-window"},
    {"frmWelcome", "getting-started"},
    {"winNewProject", "getting-started"},
    {"frmTopicEditor", "topic-editor"},
    {"winHyperlink", "topic-editor"},
    {"winEditorPopup", "topic-editor"},
    {"winDateTimeFormat", "topic-editor"},
    {"winEditorBarcode", "library"},
    {"winImageMap", "library"},
    {"frLibrary", "library"},
    {"winLibraryItem", "library"},
    {"winLibItemSelect", "library"},
    {"winLibraryImport", "library"},
    {"pnlToc", "panels"},
    {"frmTopicProperties", "panels"},
    {"winFindAndReplace", "panels"},
    {"pnlKeywords", "keywords"},
    {"winKeywordAssociation", "keywords"},
    {"winCondition", "conditions"},
    {"winManageBuildTags", "conditions"},
    {"winEditTemplate", "templates"},
    {"winTemplateVariable", "templates"},
    {"winTemplateHtmlTag", "templates"},
    {"winTemplateDuplicate", "templates"},
    {"winScriptEditor", "script-api"},
    {"winGenerator", "outputs"},
    {"winHttpServer", "outputs"},
    {"winImport", "import"},
    {"winAnalyzer", "analyzer"},
    {"winAnalyzerMerge", "analyzer"},
    {"winAnalyzerPreview", "analyzer"},
    {"winInstallDictionaries", "analyzer"},
    {"winServerConnection", "server"},
    {"winServerNewProject", "server"},
    {"winLogin", "server"},
    {"winConfiguration", "main-window"},
    {"winShortcutEditor", "main-window"},
};

bool isPage(const QString& aPage) {
    for (const TFxnHelpPage& p : kPages)
        if (aPage == QLatin1String(p.HelpId)) return true;
    return false;
}

}  // namespace

const std::vector<TFxnHelpPage>& TFxnHelpLogic::Pages() {
    return kPages;
}

// Only exact numbers match: 1700 gives "import", while 1750 gives an empty text and leaves the
// choice to the window names.
QString TFxnHelpLogic::PageForHelpContext(int aHelpContext) {
    if (aHelpContext < 0) return {};
    for (const TFxnHelpPage& p : kPages)
        if (p.HelpContext == aHelpContext) return QString::fromLatin1(p.HelpId);
    return {};
}

QString TFxnHelpLogic::PageForWindow(const QString& anObjectName) {
    for (const WindowPage& w : kWindows)
        if (anObjectName == QLatin1String(w.ObjectName)) return QString::fromLatin1(w.HelpId);
    return {};
}

// A known context wins over the windows: 1600 gives "outputs" whatever the chain holds. With -1
// and the chain "pnlKeywords", "winMain" the loop stops at the first name with a page, giving
// "keywords". An unknown context is treated like none.
QString TFxnHelpLogic::PageFor(int aHelpContext, const QStringList& aWindowChain) {
    QString page = PageForHelpContext(aHelpContext);
    for (int i = 0; page.isEmpty() && i < aWindowChain.size(); ++i)
        page = PageForWindow(aWindowChain[i]);
    return page.isEmpty() ? DefaultPage() : page;
}

std::optional<TFxnHelpManual> TFxnHelpLogic::ReadManual(const QString& aFolder) {
    const QDir folder(aFolder);
    const QString ini = folder.filePath(QStringLiteral("manual.ini"));
    // The empty folder is tested because QDir takes an empty path as the current directory, and a
    // manual.ini lying there would be read.
    if (aFolder.isEmpty() || !QFileInfo(ini).isFile()) return std::nullopt;
    // The part of a key before the slash is the section of the ini file: "qthelp/collection" is
    // the entry collection under [qthelp].
    QSettings description(ini, QSettings::IniFormat);
    // Names inside the folder only: a description naming a path elsewhere is not followed.
    auto inside = [&folder](const QString& aName) -> QString {
        // The test for ".." is on the text, so a name such as "a..b" is refused as well. A refused
        // name comes back empty and then counts as not there.
        if (aName.isEmpty() || QDir::isAbsolutePath(aName) || aName.contains(QLatin1String("..")))
            return {};
        return QDir::cleanPath(folder.absoluteFilePath(aName));
    };
    TFxnHelpManual manual;
    manual.Folder = folder.absolutePath();
    manual.Collection = inside(description.value(QStringLiteral("qthelp/collection")).toString());
    manual.Namespace = description.value(QStringLiteral("qthelp/namespace")).toString();
    manual.VirtualFolder = description.value(QStringLiteral("qthelp/folder")).toString();
    manual.SiteFolder = inside(description.value(QStringLiteral("site/folder")).toString());
    // Both names become parts of a qthelp address, so characters that would split it, such as a
    // slash or a space, are not accepted; neither is an empty name.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The collection is of use only with both names, so a bad name drops it too. The site folder
    // is judged separately and can still serve.
    if (!QFileInfo(manual.Collection).isFile() || !name.match(manual.Namespace).hasMatch() ||
        !name.match(manual.VirtualFolder).hasMatch())
        manual.Collection.clear();
    if (!QFileInfo(manual.SiteFolder).isDir()) manual.SiteFolder.clear();
    // A manual that is returned thus has a collection, a site folder or both, and the caller must
    // test which.
    if (manual.Collection.isEmpty() && manual.SiteFolder.isEmpty()) return std::nullopt;
    return manual;
}

// Fills exactly one of Program, Url and Message; FxnShowHelp relies on an empty Message meaning
// that there is something to start.
TFxnHelpLaunch TFxnHelpLogic::Launch(const std::optional<TFxnHelpManual>& aManual,
                                     const QString& aPage, const QString& aViewer) {
    TFxnHelpLaunch launch;
    if (!aManual) {
        launch.Message = MissingManualText();
        return launch;
    }
    // The check comes before the extension is added, as help ids have none: "import" becomes
    // "import.html", an unlisted name "welcome.html".
    const QString page = (isPage(aPage) ? aPage : DefaultPage()) + QStringLiteral(".html");
    if (!aViewer.isEmpty() && !aManual->Collection.isEmpty()) {
        launch.Program = aViewer;
        launch.Arguments = {QStringLiteral("-collectionFile"), aManual->Collection,
                            QStringLiteral("-showUrl"),
                            QStringLiteral("qthelp://%1/%2/%3")
                                .arg(aManual->Namespace, aManual->VirtualFolder, page)};
        return launch;
    }
    // Reached without a viewer or without a collection. A manual that has only a collection cannot
    // be shown without a viewer, so it gets the same message as a missing one.
    if (aManual->SiteFolder.isEmpty()) {
        launch.Message = MissingManualText();
        return launch;
    }
    // Made as a file address, which openInBrowser turns back into a path for the browser. Whether
    // the page exists in the site folder is not checked here.
    launch.Url = QUrl::fromLocalFile(QDir(aManual->SiteFolder).filePath(page)).toString();
    return launch;
}

QString TFxnHelpLogic::MissingManualText() {
    return QStringLiteral(
        "The Folionix manual is not installed beside the program (its \"Help\" folder is "
        "missing).");
}

}  // namespace fxn

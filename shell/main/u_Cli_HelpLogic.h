// The rules of the program's help: which page of the manual a window opens (by the help context
// its dialog names, else by the windows from the focused one outwards), where the manual lies
// beside the program, and how it is shown: in Qt Assistant over the help collection when the
// viewer is there, else the web site's page in the desktop's browser. No widget here; u_Cli_Help
// binds it to F1 and the help command.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace fxn {

// A page of the manual: its help id (the page's name in every output) and its help context.
struct TFxnHelpPage {
    const char* HelpId;
    int HelpContext;
};

// The manual beside the program, as its description file (manual.ini) gives it.
struct TFxnHelpManual {
    QString Folder;      // the manual's folder
    QString Collection;  // the Qt Help collection, absolute; empty when it is not there
    QString Namespace;   // the compiled help's namespace and virtual folder
    QString VirtualFolder;
    QString SiteFolder;  // the web site's folder, absolute; empty when it is not there
};

// What showing a page takes: a program with its arguments (the viewer), or an address for the
// browser. Neither when the manual is missing (Message says so).
struct TFxnHelpLaunch {
    QString Program;
    QStringList Arguments;
    QString Url;
    QString Message;
};

class TFxnHelpLogic {
public:
    // Every page a window may ask for, with its help context.
    static const std::vector<TFxnHelpPage>& Pages();
    // The page shown when nothing more precise is known.
    static QString DefaultPage() { return QStringLiteral("welcome"); }
    // The page of a help context; empty for an unknown one (negative: none).
    static QString PageForHelpContext(int aHelpContext);
    // The page of a window by its object name ("winGenerator"); empty for one without a page.
    static QString PageForWindow(const QString& anObjectName);
    // The page for F1: a known help context first, then the first of the windows (object names
    // from the focused widget outwards) that has a page, else the default page.
    static QString PageFor(int aHelpContext, const QStringList& aWindowChain);

    // Reads the manual's description in the folder; nothing when it is missing or names neither
    // a collection nor a site that exists.
    static std::optional<TFxnHelpManual> ReadManual(const QString& aFolder);
    // How to show the page: in the viewer (when given) over the collection, else the site's page
    // as a file address; a page name that is not a help id falls back to the default page.
    static TFxnHelpLaunch Launch(const std::optional<TFxnHelpManual>& aManual, const QString& aPage,
                                 const QString& aViewer);

    // The text shown when no manual is beside the program.
    static QString MissingManualText();
};

}  // namespace fxn

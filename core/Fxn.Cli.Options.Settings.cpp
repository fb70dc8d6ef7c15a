// The per-user settings model.
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.RecentDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QWidget>
#include <cmath>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

// Keeps the per-user settings in memory between a load in the constructor and a save in the
// destructor. Each group has a method that sets its defaults; loading calls it first and then
// reads over it, and the resets call it again. Most setters change only memory, while the recent
// projects, form geometry, the language flag and the reset of the forms go to the registry store
// at once. Stored user folders may be empty, and the getters then supply a folder under the user's
// documents. The list of resets done in this session keeps closing forms from storing their
// geometry again.
std::function<void()> FxnReloadDictionaries;
// Both hooks start empty and are tested before each call, so the settings work without the code
// that would install them. They run when the dictionaries or templates folder is changed through
// its setter, not while the settings are loaded.
std::function<void()> FxnUpdateTemplateList;

namespace {
QString AbsoluteTrimmed(const QString& aValue);  // below, with the recent lists

using settings::RegistryKey;

// The INI-style view of the settings key: a section is a subkey, the empty section the key
// itself; Booleans and integers are 32-bit numbers, texts are strings.
class IniReader {
public:
    // The key may be null, when the settings key does not exist yet; every read then answers its
    // default. The reader does not own the key, so the tree it points into must outlive it.
    explicit IniReader(const RegistryKey* key) : key_(key) {}
    // Answers null for a missing section, which the read methods turn into the default and direct
    // callers must test.
    const RegistryKey* Section(const QString& section) const {
        if (!key_) return nullptr;
        return section.isEmpty() ? key_ : key_->subKey(section);
    }
    QString ReadString(const QString& section, const QString& name, const QString& def) const {
        const RegistryKey* k = Section(section);
        return k ? k->readString(name, def) : def;
    }
    int ReadInteger(const QString& section, const QString& name, int def) const {
        const RegistryKey* k = Section(section);
        return k ? k->readInteger(name, def) : def;
    }
    // Any stored number other than 0 counts as true.
    bool ReadBool(const QString& section, const QString& name, bool def) const {
        return ReadInteger(section, name, def ? 1 : 0) != 0;
    }

private:
    const RegistryKey* key_;
};

// A command's id and its packed shortcut value, in the form that TFxnShortCut::SetValue takes.
struct ShortCutDefault {
    const char* id;
    std::uint16_t code;
};

// Ids are compared exactly, including case, and a user's own shortcut is stored under the same id.
// Changing the spelling of an id here therefore cuts callers off from the default.
const ShortCutDefault kShortCutDefaults[] = {{"K7vRt9q", 0xE044},
                                             {"Help", 0x0070},
                                             {"FocusPanelToc", 0x4071},
                                             {"FocusPanelEditor", 0x4072},
                                             {"FocusPanelLibrary", 0x4073},
                                             {"FocusPanelKeywords", 0x4074},
                                             {"FocusPanelFindResuls", 0x4075},
                                             {"FocusPanelTopicProperties", 0x4076},
                                             {"StyleNormal", 0x604E},
                                             {"StylePromotePara", 0xA025},
                                             {"StyleDemotePara", 0xA027},
                                             {"StyleHeading1", 0xC031},
                                             {"StyleHeading2", 0xC032},
                                             {"StyleHeading3", 0xC033},
                                             {"ZoomPlus", 0x406B},
                                             {"ZoomMinus", 0x406D},
                                             {"ZoomReset", 0x4060}};

// The order is fixed: loading and WriteRecentLists pair these names by index with the lists for
// server paths, places and projects, and index 2 is also used on its own to match the projects
// with their times.
const char* const kRecentKeys[] = {"RecentHttpServerPaths", "RecentPlaces", "RecentProjects"};
// When each recent project was last opened: a value per entry of "RecentProjects", by the same
// name, as an ISO 8601 time in UTC.
const char* const kRecentOpenedKey = "RecentProjectsOpened";

// Gives an absolute folder path that file names can be appended to: "/srv/docs" becomes
// "/srv/docs/", and a path already ending in a slash gets no second one. A relative path is
// resolved against the folder that is current at the time of the call.
QString WithDelimiter(const QString& path) {
    QString p = QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path;
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}

// No separator is put after the documents directory, so GetDocumentsDirectory() has to return it
// with a trailing slash.
QString DocumentsFolionix(const char* sub) {
    return WithDelimiter(GetDocumentsDirectory() + QStringLiteral("Folionix/") +
                         QLatin1String(sub));
}

// applicationDirPath() is empty while no application object exists. The link to the running
// executable then gives the folder: section(0, -2) drops the last part, so "/opt/app/bin/tool"
// becomes "/opt/app/bin".
QString ProgramFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral("/proc/self/exe"))
                  .canonicalFilePath()
                  .section(QLatin1Char('/'), 0, -2);
    return WithDelimiter(dir);
}

// Asks the form's own screen first, then the primary screen, which may be queried only with a GUI
// application. Everything else, including a reported value of 0 or less, gives 96, so callers can
// divide by the result.
int PixelsPerInch(QWidget* form) {
    QScreen* screen = form ? form->screen() : nullptr;
    if (!screen && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
    return ppi > 0 ? ppi : 96;
}

// Integer multiply-then-divide, rounded to nearest.
int MulDiv(int value, int numerator, int denominator) {
    // The product is formed as a double, so it cannot overflow an int: 1001 * 96 / 120 is 800.8
    // and gives 801. The denominator must not be 0.
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

// The ordinary instance works on the current user's store; the other constructor accepts a
// different store.
TFxnCliOptionsSettings::TFxnCliOptionsSettings()
    : TFxnCliOptionsSettings(settings::RegistryStore::currentUser()) {}

// Loading runs here, before inject() has supplied the global options, so LoadFromRegistry must not
// depend on them.
TFxnCliOptionsSettings::TFxnCliOptionsSettings(const settings::RegistryStore& aStore)
    : FRegistry(aStore) {
    FVisibleFindPanels.clear();
    LoadFromRegistry();
}

// Saves everything still held in memory. The whole group of values is written, so this overwrites
// changes that another instance made to them in the meantime.
TFxnCliOptionsSettings::~TFxnCliOptionsSettings() {
    SaveToRegistry();
}

// The reference is kept as a plain pointer, so the global options must live as long as form
// geometry is loaded. The form methods test it for null and so also work before this call.
void TFxnCliOptionsSettings::inject(container::Container& c) {
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
}

// ---- Defaults of the groups -----------------------------------------------------------------

void TFxnCliOptionsSettings::SetDefaultsGeneral() {
    // These values serve twice: as the fallback for entries missing in the registry and as the
    // result of ResetGeneralSettings().
    FAutoHideScrollBars = true;
    FCustomColors.clear();
    FHideGenerationCustomization = true;
    FHttpServerPortDefault = 8080;
    FShowAgainHttpServerWarning = true;
    FShowBreadcrumb = true;
    FShowRss = false;
    FShowRuler = false;
    FShowSpecialChars = false;
    FVisibleFindPanels.clear();
    FZoomLevel = 100;
    FMaxPictureMegapixels = 100;
}

void TFxnCliOptionsSettings::SetDefaultsCompilers() {
    FChmCompilerUserPath.clear();
    FKindleGenUserPath.clear();
    FQtCompilerUserPath.clear();
    FPdfGeneratorUseLegacy = false;
}

// Empty means "not set by the user": the getters turn it into the matching subfolder of the
// documents folder each time they are asked.
void TFxnCliOptionsSettings::SetDefaultsCustomPaths() {
    FOutputUserPath.clear();
    FBackupUserPath.clear();
    FDictionariesUserPath.clear();
    FProjectsUserPath.clear();
    FScriptsUserPath.clear();
    FStylesUserPath.clear();
    FSyntaxHighlightersUserPath.clear();
    FTemplatesUserPath.clear();
}

void TFxnCliOptionsSettings::SetDefaultsImporters() {
    FChmDecompilerUseSystem = false;
    FDocxImporterUserBuiltIn = true;
}

// The code font: a monospaced font every Debian desktop has.
void TFxnCliOptionsSettings::SetDefaultsSyntaxHighlighter() {
    FSyntaxHighlighterConvertParagraphs = true;
    FSyntaxHighlighterFontName = QStringLiteral("DejaVu Sans Mono");
    FSyntaxHighlighterFontSize = 10;
}

// ---- Loading and saving ---------------------------------------------------------------------

void TFxnCliOptionsSettings::LoadFromRegistry() {
    // The reader keeps a pointer into this tree, so root has to stay a named local for the whole
    // method.
    const RegistryKey root = FRegistry.read();
    const IniReader ini(root.openKey(QLatin1String(kFxnSettingsKey)));
    const QString top;

    // Each group first takes its defaults and then passes the current member as the fallback of
    // its own read, so a missing value leaves the default in place. The defaults must come first,
    // or a reload would keep old values.
    SetDefaultsGeneral();
    FAutoHideScrollBars =
        ini.ReadBool(top, QStringLiteral("AutoHideScrollbars"), FAutoHideScrollBars);
    FCustomColors = ini.ReadString(top, QStringLiteral("CustomColors"), FCustomColors);
    FHideGenerationCustomization =
        ini.ReadBool(top, QStringLiteral("HideCustomization"), FHideGenerationCustomization);
    FHttpServerPortDefault =
        ini.ReadInteger(top, QStringLiteral("HttpServerPort"), FHttpServerPortDefault);
    FShowAgainHttpServerWarning =
        ini.ReadBool(top, QStringLiteral("ShowHttpServerWarn"), FShowAgainHttpServerWarning);
    FShowBreadcrumb = ini.ReadBool(top, QStringLiteral("ShowBreadCrumb"), FShowBreadcrumb);
    FShowRss = ini.ReadBool(top, QStringLiteral("ShowRSS"), FShowRss);
    FShowRuler = ini.ReadBool(top, QStringLiteral("ShowRuler"), FShowRuler);
    FShowSpecialChars = ini.ReadBool(top, QStringLiteral("ShowSpecialChars"), FShowSpecialChars);
    const QString panels = ini.ReadString(top, QStringLiteral("VisibleFindPanels"),
                                          FVisibleFindPanels.join(QLatin1Char('|')));
    // Splitting an empty text would give a list with one empty name, hence the test.
    FVisibleFindPanels = panels.isEmpty() ? QStringList() : panels.split(QLatin1Char('|'));
    // Goes through the setter so that a stored number outside the range is clamped: 5 becomes 10.
    SetZoomLevel(ini.ReadInteger(top, QStringLiteral("ZoomLevel"), FZoomLevel));
    SetMaxPictureMegapixels(
        ini.ReadInteger(top, QStringLiteral("MaxPictureMegapixels"), FMaxPictureMegapixels));

    FBuildSplitterPos = 0;
    FBuildSplitterPos = ini.ReadInteger(QStringLiteral("Forms"), QStringLiteral("BuildSplitterPos"),
                                        FBuildSplitterPos);

    TFxnRecentList* lists[] = {&FRecentHttpServerPaths, &FRecentPlaces, &FRecentProjects};
    // The adding methods below merge into what is there, so a second load needs empty lists.
    for (TFxnRecentList* l : lists) l->clear();
    for (int k = 0; k < 3; ++k) {
        const RegistryKey* sub = ini.Section(QLatin1String(kRecentKeys[k]));
        if (!sub) continue;
        const std::vector<settings::RegistryValue>& values = sub->values();
        // Read from last to first because each add puts its entry at the front; the entry stored
        // first is added last and so leads the list again.
        for (auto v = values.crbegin(); v != values.crend(); ++v) {
            // A value that is not a string becomes an empty path, which all three branches ignore.
            const QString path = v->type == settings::ValueType::String ? v->text : QString();
            // Projects do not go through AddRecentProject(): it would stamp each one with the
            // current time and save the lists while they are only partly loaded.
            if (k == 0)
                AddRecentHttpServerPaths(path);
            else if (k == 1)
                AddRecentPlace(path);
            else if (const QString p = AbsoluteTrimmed(path); !p.isEmpty())
                AddRecent(FRecentProjects, p, QFileInfo(p).fileName());  // not again to the desktop
        }
    }
    // The times, by the entry's name where it still names the same path.
    if (const RegistryKey* recent = ini.Section(QLatin1String(kRecentKeys[2])))
        if (const RegistryKey* opened = ini.Section(QLatin1String(kRecentOpenedKey)))
            for (TFxnCliOptionsSettingsRecentItem& item : FRecentProjects)
                for (const settings::RegistryValue& v : recent->values())
                    if (v.type == settings::ValueType::String &&
                        AbsoluteTrimmed(v.text).compare(item.path, Qt::CaseInsensitive) == 0) {
                        // A text that is not an ISO time gives an invalid QDateTime, and
                        // WriteRecentLists() stores no time for such an entry.
                        item.opened =
                            QDateTime::fromString(opened->readString(v.name), Qt::ISODate);
                        // The first stored path that matches decides, even when a later value
                        // names the same path.
                        break;
                    }

    SetDefaultsCompilers();
    FChmCompilerUserPath = ini.ReadString(top, QStringLiteral("HtmlHelpWS"), FChmCompilerUserPath);
    FKindleGenUserPath = ini.ReadString(top, QStringLiteral("KindleGen"), FKindleGenUserPath);
    FQtCompilerUserPath = ini.ReadString(top, QStringLiteral("QtHelp"), FQtCompilerUserPath);
    FPdfGeneratorUseLegacy =
        ini.ReadBool(top, QStringLiteral("PdfUseLegacy"), FPdfGeneratorUseLegacy);

    SetDefaultsCustomPaths();
    // The stored text is taken as it is; making it absolute and adding the slash is left to the
    // getters.
    FOutputUserPath = ini.ReadString(top, QStringLiteral("UserPathOutput"), FOutputUserPath);
    FBackupUserPath = ini.ReadString(top, QStringLiteral("UserPathBackup"), FBackupUserPath);
    FDictionariesUserPath =
        ini.ReadString(top, QStringLiteral("UserPathDictionaries"), FDictionariesUserPath);
    FProjectsUserPath = ini.ReadString(top, QStringLiteral("UserPathProjects"), FProjectsUserPath);
    FScriptsUserPath = ini.ReadString(top, QStringLiteral("UserPathScripts"), FScriptsUserPath);
    FStylesUserPath = ini.ReadString(top, QStringLiteral("UserPathStyles"), FStylesUserPath);
    FSyntaxHighlightersUserPath =
        ini.ReadString(top, QStringLiteral("UserPathSyntax"), FSyntaxHighlightersUserPath);
    FTemplatesUserPath =
        ini.ReadString(top, QStringLiteral("UserPathTemplates"), FTemplatesUserPath);

    SetDefaultsImporters();
    FChmDecompilerUseSystem =
        ini.ReadBool(top, QStringLiteral("UseSystemChmDecompiler"), FChmDecompilerUseSystem);
    FDocxImporterUserBuiltIn =
        ini.ReadBool(top, QStringLiteral("UseBuiltInDocxImporter"), FDocxImporterUserBuiltIn);

    FShortcutList.clear();
    if (const RegistryKey* sub = ini.Section(QStringLiteral("Shortcuts")))
        for (const settings::RegistryValue& v : sub->values()) {
            // Shortcuts are stored as text and parsed here. One that is empty or parses to 0 is
            // left out of the list, so GetShortCutFor() falls back to its default.
            TFxnShortCut shortcut;
            shortcut.SetText(v.type == settings::ValueType::String ? v.text : QString());
            if (!shortcut.FShortCutText.isEmpty() && shortcut.FShortCutValue != 0)
                FShortcutList.insert(v.name, shortcut);
        }

    SetDefaultsSyntaxHighlighter();
    FSyntaxHighlighterConvertParagraphs =
        ini.ReadBool(top, QStringLiteral("SyntaxHighlighterConvertParagraphs"),
                     FSyntaxHighlighterConvertParagraphs);
    FSyntaxHighlighterFontName = ini.ReadString(top, QStringLiteral("SyntaxHighlighterFontName"),
                                                FSyntaxHighlighterFontName);
    FSyntaxHighlighterFontSize = ini.ReadInteger(top, QStringLiteral("SyntaxHighlighterFontSize"),
                                                 FSyntaxHighlighterFontSize);
}

void TFxnCliOptionsSettings::SaveToRegistry() {
    // Value names here must match those in LoadFromRegistry(), since a name that differs would
    // silently load as the default. Booleans are written as 1 or 0, the form ReadBool expects.
    FRegistry.edit([this](RegistryKey& root) {
        RegistryKey& key = root.createKey(QLatin1String(kFxnSettingsKey));
        auto b = [&](const char* name, bool v) {
            key.writeInteger(QLatin1String(name), v ? 1 : 0);
        };
        auto i = [&](const char* name, int v) { key.writeInteger(QLatin1String(name), v); };
        auto s = [&](const char* name, const QString& v) {
            key.writeString(QLatin1String(name), v);
        };
        b("AutoHideScrollbars", FAutoHideScrollBars);
        s("CustomColors", FCustomColors);
        b("HideCustomization", FHideGenerationCustomization);
        i("HttpServerPort", FHttpServerPortDefault);
        b("ShowHttpServerWarn", FShowAgainHttpServerWarning);
        b("ShowBreadCrumb", FShowBreadcrumb);
        b("ShowRSS", FShowRss);
        b("ShowRuler", FShowRuler);
        b("ShowSpecialChars", FShowSpecialChars);
        s("VisibleFindPanels", FVisibleFindPanels.join(QLatin1Char('|')));
        i("ZoomLevel", FZoomLevel);
        i("MaxPictureMegapixels", FMaxPictureMegapixels);
        // Only this one value is written; the key is not cleared, because it also holds the
        // geometry that FormSizeSave() stores for each form.
        key.createSubKey(QStringLiteral("Forms"))
            .writeInteger(QStringLiteral("BuildSplitterPos"), FBuildSplitterPos);

        WriteRecentLists(key);

        s("HtmlHelpWS", FChmCompilerUserPath);
        s("KindleGen", FKindleGenUserPath);
        s("QtHelp", FQtCompilerUserPath);
        b("PdfUseLegacy", FPdfGeneratorUseLegacy);

        s("UserPathOutput", FOutputUserPath);
        s("UserPathBackup", FBackupUserPath);
        s("UserPathDictionaries", FDictionariesUserPath);
        s("UserPathProjects", FProjectsUserPath);
        s("UserPathScripts", FScriptsUserPath);
        s("UserPathStyles", FStylesUserPath);
        s("UserPathSyntax", FSyntaxHighlightersUserPath);
        s("UserPathTemplates", FTemplatesUserPath);

        b("UseSystemChmDecompiler", FChmDecompilerUseSystem);
        b("UseBuiltInDocxImporter", FDocxImporterUserBuiltIn);

        RegistryKey& shortcuts = key.createSubKey(QStringLiteral("Shortcuts"));
        // Old values are removed first, otherwise a shortcut taken out of the list would come back
        // at the next load.
        shortcuts.clearValues();
        for (auto it = FShortcutList.cbegin(); it != FShortcutList.cend(); ++it)
            shortcuts.writeString(it.key(), it.value().FShortCutText);

        b("SyntaxHighlighterConvertParagraphs", FSyntaxHighlighterConvertParagraphs);
        s("SyntaxHighlighterFontName", FSyntaxHighlighterFontName);
        i("SyntaxHighlighterFontSize", FSyntaxHighlighterFontSize);
    });
}

// Read from the store on each call rather than kept in a member, and not part of SaveToRegistry(),
// so the save at the end of a run does not touch it.
bool TFxnCliOptionsSettings::GetLanguageChangedSinceLastRun() {
    const RegistryKey root = FRegistry.read();
    const IniReader ini(root.openKey(QLatin1String(kFxnSettingsKey)));
    return ini.ReadBool(QString(), QStringLiteral("LangChanged"), false);
}

// Written at once, so the flag is there for the next run whether or not the other settings get
// saved.
void TFxnCliOptionsSettings::SetLanguageChangedSinceLastRun(bool aValue) {
    FRegistry.edit([aValue](RegistryKey& root) {
        root.createKey(QLatin1String(kFxnSettingsKey))
            .writeInteger(QStringLiteral("LangChanged"), aValue ? 1 : 0);
    });
}

// ---- Folders --------------------------------------------------------------------------------

QString TFxnCliOptionsSettings::UserFolder(const QString& aStored, const char* aSubFolder) {
    // The common rule of the user folders: with nothing stored, "Backup" gives the Backup
    // subfolder under the user's documents, and a stored "/srv/b" gives "/srv/b/". The result
    // always ends in a slash.
    return aStored.isEmpty() ? DocumentsFolionix(aSubFolder) : WithDelimiter(aStored);
}

QString TFxnCliOptionsSettings::GetBackupUserPath() {
    return UserFolder(FBackupUserPath, "Backup");
}
QString TFxnCliOptionsSettings::GetOutputUserPath() {
    return UserFolder(FOutputUserPath, "Output");
}
QString TFxnCliOptionsSettings::GetProjectsUserPath() {
    return UserFolder(FProjectsUserPath, "Projects");
}
QString TFxnCliOptionsSettings::GetScriptsUserPath() {
    return UserFolder(FScriptsUserPath, "Scripts");
}
QString TFxnCliOptionsSettings::GetStylesUserPath() {
    return UserFolder(FStylesUserPath, "Styles");
}
QString TFxnCliOptionsSettings::GetSyntaxHighlightersUserPath() {
    return UserFolder(FSyntaxHighlightersUserPath, "Syntax");
}
QString TFxnCliOptionsSettings::GetTemplatesUserPath() {
    return UserFolder(FTemplatesUserPath, "Templates");
}

// Unlike the other folder getters, this one also creates the folder, with any missing parents,
// each time it is asked.
QString TFxnCliOptionsSettings::GetDictionariesUserPath() {
    const QString path = UserFolder(FDictionariesUserPath, "Dictionaries");
    QDir().mkpath(path);
    return path;
}

// An empty value is replaced by the full default path, which is then stored as if the user had
// chosen it. The comparison uses the stored text, so setting the same text again does not reload
// the dictionaries.
void TFxnCliOptionsSettings::SetDictionariesUserPath(const QString& aValue) {
    const QString value = aValue.isEmpty() ? DocumentsFolionix("Dictionaries") : aValue;
    if (value == FDictionariesUserPath) return;
    FDictionariesUserPath = value;
    if (FxnReloadDictionaries) FxnReloadDictionaries();
}

// Works as SetDictionariesUserPath() does; the member is assigned before the hook runs, so the
// hook already sees the new folder.
void TFxnCliOptionsSettings::SetTemplatesUserPath(const QString& aValue) {
    const QString value = aValue.isEmpty() ? DocumentsFolionix("Templates") : aValue;
    if (value == FTemplatesUserPath) return;
    FTemplatesUserPath = value;
    if (FxnUpdateTemplateList) FxnUpdateTemplateList();
}

// The system folders lie next to the executable and cannot be set by the user; nothing here checks
// that they exist.
QString TFxnCliOptionsSettings::GetBaseSystemPath() {
    return ProgramFolder();
}
QString TFxnCliOptionsSettings::GetDictionariesSystemPath() {
    return ProgramFolder() + QStringLiteral("Dictionaries/");
}
QString TFxnCliOptionsSettings::GetScriptsSystemPath() {
    return ProgramFolder() + QStringLiteral("Scripts/");
}
QString TFxnCliOptionsSettings::GetStylesSystemPath() {
    return ProgramFolder() + QStringLiteral("Styles/");
}
QString TFxnCliOptionsSettings::GetSyntaxHighlightersSystemPath() {
    return ProgramFolder() + QStringLiteral("Syntax/");
}
QString TFxnCliOptionsSettings::GetTemplatesSystemPath() {
    return ProgramFolder() + QStringLiteral("Templates/");
}
QString TFxnCliOptionsSettings::GetVendorsSystemPath() {
    return ProgramFolder() + QStringLiteral("Vendors/");
}

// Only the newest place is considered: if that folder is gone, the default projects folder is used
// and not the next place. A recent place normally comes without a trailing slash, the default with
// one, so callers must cope with both.
QString TFxnCliOptionsSettings::GetLastProjectOpenSavePath() {
    if (!FRecentPlaces.empty() && QFileInfo(FRecentPlaces.front().path).isDir())
        return FRecentPlaces.front().path;
    return DocumentsFolionix("Projects");
}

// The CHM compiler of Linux: chmcmd found on the search path when none is set.
QString TFxnCliOptionsSettings::GetChmCompilerUserPath() {
    // The search runs when the stored path is empty or no longer names a file. A hit replaces the
    // member and is therefore saved with the other settings; without a hit the stored text is
    // returned unchanged.
    if (FChmCompilerUserPath.isEmpty() || !QFileInfo(FChmCompilerUserPath).isFile()) {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
        if (!found.isEmpty()) FChmCompilerUserPath = found;
    }
    return FChmCompilerUserPath;
}

// ---- Recent lists ---------------------------------------------------------------------------

void TFxnCliOptionsSettings::WriteRecentLists(RegistryKey& aKey) const {
    const TFxnRecentList* lists[] = {&FRecentHttpServerPaths, &FRecentPlaces, &FRecentProjects};
    for (int k = 0; k < 3; ++k) {
        RegistryKey& sub = aKey.createSubKey(QLatin1String(kRecentKeys[k]));
        // Entries are named by position, "0", "1" and so on, so a list that became shorter would
        // leave old entries at its end if the values stayed.
        sub.clearValues();
        for (std::size_t n = 0; n < lists[k]->size(); ++n)
            sub.writeString(QString::number(n), (*lists[k])[n].path);
    }
    // Times use the same position as the project they belong to. If the first and third project
    // have a time, only "0" and "2" are written, which is how loading finds the right one.
    RegistryKey& opened = aKey.createSubKey(QLatin1String(kRecentOpenedKey));
    opened.clearValues();
    for (std::size_t n = 0; n < FRecentProjects.size(); ++n)
        if (FRecentProjects[n].opened.isValid())
            opened.writeString(QString::number(n),
                               FRecentProjects[n].opened.toUTC().toString(Qt::ISODate));
}

// Writes the three lists and the project times only; other settings changed in memory stay unsaved
// until SaveToRegistry().
void TFxnCliOptionsSettings::SaveRecentLists() {
    FRegistry.edit([this](RegistryKey& root) {
        WriteRecentLists(root.createKey(QLatin1String(kFxnSettingsKey)));
    });
}

// Puts a path at the front of a list, comparing without regard to case. A known path is moved and
// keeps its stored name and time, so aName is used only for a new one. For a new path the list is
// first cut to 8 entries, so it holds at most 9 afterwards.
void TFxnCliOptionsSettings::AddRecent(TFxnRecentList& aList, const QString& aPath,
                                       const QString& aName) {
    const QString lower = aPath.toLower();
    for (std::size_t i = 0; i < aList.size(); ++i)
        if (aList[i].path.toLower() == lower) {
            // Has to be a copy: erase() shifts the elements, and a reference would then name
            // another entry or none.
            const TFxnCliOptionsSettingsRecentItem found = aList[i];
            aList.erase(aList.begin() + static_cast<std::ptrdiff_t>(i));
            aList.insert(aList.begin(), found);
            return;
        }
    while (aList.size() > 8) aList.pop_back();
    aList.insert(aList.begin(), TFxnCliOptionsSettingsRecentItem{aName, aPath});
}

namespace {
// Blank input stays empty, which callers use as the sign to do nothing; it must not become the
// current folder.
QString AbsoluteTrimmed(const QString& aValue) {
    const QString t = aValue.trimmed();
    if (t.isEmpty()) return t;
    return QDir::isRelativePath(t) ? QDir::current().absoluteFilePath(t) : t;
}
}  // namespace

// Does more than the other two adding methods: it also records the time, tells the desktop and
// saves at once.
void TFxnCliOptionsSettings::AddRecentProject(const QString& aValue) {
    const QString path = AbsoluteTrimmed(aValue);
    if (path.isEmpty()) return;
    AddRecent(FRecentProjects, path, QFileInfo(path).fileName());
    // AddRecent() leaves the entry at the front whether it was new or moved, so front() is the
    // project just added.
    FRecentProjects.front().opened = QDateTime::currentDateTimeUtc();
    AddToRecentDocuments(path, QString::fromLatin1(kFxnProjectMimeType));
    // Another window, or a program that ends without its settings written, sees it.
    SaveRecentLists();
}

// Looks the path up in the same normalised form in which it was added. Answers false, without
// saving, when the path is blank or not in the list.
bool TFxnCliOptionsSettings::RemoveRecentProject(const QString& aPath) {
    const QString path = AbsoluteTrimmed(aPath);
    const auto found =
        std::find_if(FRecentProjects.begin(), FRecentProjects.end(),
                     [&](const auto& i) { return i.path.compare(path, Qt::CaseInsensitive) == 0; });
    if (path.isEmpty() || found == FRecentProjects.end()) return false;
    FRecentProjects.erase(found);
    SaveRecentLists();
    return true;
}

// Changes only memory; the entry reaches the registry with the next save of the lists or of all
// settings.
void TFxnCliOptionsSettings::AddRecentHttpServerPaths(const QString& aValue) {
    const QString path = AbsoluteTrimmed(aValue);
    if (path.isEmpty()) return;
    AddRecent(FRecentHttpServerPaths, path, QFileInfo(path).fileName());
}

// Stores a folder: for an existing file "/srv/manuals/a.txt" the path becomes "/srv/manuals" with
// the name "manuals". A path that does not exist is taken as a folder.
void TFxnCliOptionsSettings::AddRecentPlace(const QString& aValue) {
    QString path = AbsoluteTrimmed(aValue);
    if (path.isEmpty()) return;
    if (path.size() > 2 && QFileInfo(path).isFile()) path = QFileInfo(path).absolutePath();
    // Without the trailing slash, "/srv/manuals/" and "/srv/manuals" count as one place, and the
    // name is not cut to an empty text. The length test keeps "/" from becoming empty.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    AddRecent(FRecentPlaces, path, slash < 0 ? path : path.mid(slash + 1));
}

// ---- General --------------------------------------------------------------------------------

void TFxnCliOptionsSettings::SetZoomLevel(int aValue) {
    if (aValue == FZoomLevel) return;
    // Values outside 10 to 500 are moved to the nearer limit, so 700 is kept as 500.
    FZoomLevel = std::clamp(aValue, 10, 500);
}

bool TFxnCliOptionsSettings::IsFindPanelVisible(const QString& aControlName) {
    return FVisibleFindPanels.contains(aControlName, Qt::CaseInsensitive);
}

// Adds a name only when it is absent in any casing, so it appears once. Names are saved joined
// with "|", so a name must not contain that character.
void TFxnCliOptionsSettings::SetFindPanelVisible(const QString& aControlName, bool isVisible) {
    const bool present = IsFindPanelVisible(aControlName);
    if (isVisible && !present) FVisibleFindPanels.append(aControlName);
    // The position has to be found without regard to case, as in the test above, or a name stored
    // in another casing would give -1. The name is escaped so that its characters are not read as
    // a pattern.
    if (!isVisible && present)
        FVisibleFindPanels.removeAt(FVisibleFindPanels.indexOf(QRegularExpression(
            QRegularExpression::escape(aControlName), QRegularExpression::CaseInsensitiveOption)));
}

// ---- Shortcuts ------------------------------------------------------------------------------

std::uint16_t TFxnCliOptionsSettings::GetDefaultShortCutFor(const QString& aShortCutId) {
    // The comparison is exact; an id without a default gives 0, the value for no shortcut.
    for (const ShortCutDefault& d : kShortCutDefaults)
        if (aShortCutId == QLatin1String(d.id)) return d.code;
    return 0;
}

// The user's own shortcut comes first and the built-in default second. The default is built anew
// for each call and not added to the list, so it is never saved as a user's choice.
TFxnShortCut TFxnCliOptionsSettings::GetShortCutFor(const QString& aShortCutId) {
    const auto it = FShortcutList.constFind(aShortCutId);
    if (it != FShortcutList.cend()) return it.value();
    TFxnShortCut shortcut;
    shortcut.SetValue(GetDefaultShortCutFor(aShortCutId));
    return shortcut;
}

bool TFxnCliOptionsSettings::IsShortCutFor(const QString& aShortCutId, std::uint16_t Key,
                                           TShiftState Shift) {
    return GetShortCutFor(aShortCutId).IsShortCutFor(Key, Shift);
}

// From now on this entry hides the default for the id, until ResetKeyboardShortcuts() empties the
// list.
void TFxnCliOptionsSettings::SetShortCutFor(const QString& aShortCutId,
                                            std::uint16_t aShortCutValue) {
    TFxnShortCut shortcut;
    shortcut.SetValue(aShortCutValue);
    FShortcutList.insert(aShortCutId, shortcut);
}

// ---- Resets ---------------------------------------------------------------------------------

void TFxnCliOptionsSettings::ResetAll() {
    // Most of these resets change only memory and reach the registry with the next save;
    // ResetFormsDocksToolbars() deletes its keys at once. The language flag is not touched.
    ResetRecentHistory();
    ResetGeneralSettings();
    ResetFormsDocksToolbars();
    ResetCompilers();
    ResetCustomPaths();
    ResetImporters();
    ResetKeyboardShortcuts();
    ResetSyntaxHighlighter();
}

void TFxnCliOptionsSettings::ResetRecentHistory() {
    FRecentHttpServerPaths.clear();
    FRecentPlaces.clear();
    FRecentProjects.clear();
    // Records that this group was reset during the session; each reset method adds its own mark.
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsRecentHistory);
}

void TFxnCliOptionsSettings::ResetGeneralSettings() {
    SetDefaultsGeneral();
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsGeneralSettings);
}

// The keys are deleted directly because form geometry is not held in members. When the settings
// key does not exist there is nothing to delete, and none is created.
void TFxnCliOptionsSettings::ResetFormsDocksToolbars() {
    FBuildSplitterPos = 0;
    FRegistry.edit([](RegistryKey& root) {
        if (RegistryKey* key = root.openKey(QLatin1String(kFxnSettingsKey))) {
            key->deleteSubKey(QStringLiteral("Forms"));
            key->deleteSubKey(QStringLiteral("Docking"));
            key->deleteSubKey(QStringLiteral("Bars"));
        }
    });
    // This mark makes FormSizeSave() do nothing for the rest of this object's life. Without it,
    // forms closed after the reset would store their old geometry again.
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsFormsDocksToolbars);
}

void TFxnCliOptionsSettings::ResetCompilers() {
    SetDefaultsCompilers();
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsCompilers);
}

void TFxnCliOptionsSettings::ResetCustomPaths() {
    SetDefaultsCustomPaths();
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsCustomPaths);
}

void TFxnCliOptionsSettings::ResetImporters() {
    SetDefaultsImporters();
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsImporters);
}

// With the list empty, every id answers its built-in default again.
void TFxnCliOptionsSettings::ResetKeyboardShortcuts() {
    FShortcutList.clear();
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsKeyboardShortcuts);
}

void TFxnCliOptionsSettings::ResetSyntaxHighlighter() {
    SetDefaultsSyntaxHighlighter();
    FResetStatus.Include(TFxnCliOptionsResetStatus::rsSyntaxHighlighter);
}

// ---- Form geometry --------------------------------------------------------------------------

void TFxnCliOptionsSettings::FormSizeSave(QWidget* aForm) {
    // The object name is the prefix of all stored values, so each form needs a name of its own
    // that stays the same between runs.
    if (!aForm || FResetStatus.Contains(TFxnCliOptionsResetStatus::rsFormsDocksToolbars)) return;
    const QString name = aForm->objectName();
    const int ppi = PixelsPerInch(aForm);
    const QRect g = aForm->geometry();
    // 0 is normal, 1 minimised and 2 maximised; FormSizeLoad() relies on the same numbers.
    const int state = aForm->isMinimized() ? 1 : aForm->isMaximized() ? 2 : 0;
    FRegistry.edit([&](RegistryKey& root) {
        RegistryKey& forms =
            root.createKey(QLatin1String(kFxnSettingsKey) + QStringLiteral("\\Forms"));
        // Width and height are converted to 96 dots per inch, so that is the resolution stored: a
        // form 1200 wide on a 144 dpi screen is saved as 800. Top and left are stored unscaled.
        forms.writeInteger(name + QStringLiteral("Dpi"), 96);
        forms.writeInteger(name + QStringLiteral("Top"), g.top());
        forms.writeInteger(name + QStringLiteral("Left"), g.left());
        forms.writeInteger(name + QStringLiteral("Width"), MulDiv(g.width(), 96, ppi));
        forms.writeInteger(name + QStringLiteral("Height"), MulDiv(g.height(), 96, ppi));
        forms.writeInteger(name + QStringLiteral("State"), state);
    });
}

// A stored position applies instead of the window system's placement.
void TFxnCliOptionsSettings::FormSizeInit(QWidget* aForm) {
    if (!aForm || (FOptionsGlobal && FOptionsGlobal->GetResetSettings())) return;
    const RegistryKey root = FRegistry.read();
    const IniReader ini(root.openKey(QLatin1String(kFxnSettingsKey)));
    // Dpi doubles as the sign that geometry was stored for this form, since FormSizeSave() always
    // writes it; the default 0 means none was.
    if (ini.ReadInteger(QStringLiteral("Forms"), aForm->objectName() + QStringLiteral("Dpi"), 0) >
        0)
        aForm->setAttribute(Qt::WA_Moved, true);
}

void TFxnCliOptionsSettings::FormSizeLoad(QWidget* aForm) {
    // When the run was started with the request to reset settings, the form keeps the geometry it
    // has.
    if (!aForm || (FOptionsGlobal && FOptionsGlobal->GetResetSettings())) return;
    try {
        const RegistryKey root = FRegistry.read();
        const IniReader ini(root.openKey(QLatin1String(kFxnSettingsKey)));
        const QString forms = QStringLiteral("Forms");
        const QString name = aForm->objectName();
        const int dpi = ini.ReadInteger(forms, name + QStringLiteral("Dpi"), 0);
        if (dpi > 0) {
            // Turns the stored size back into pixels of the present screen: 800 saved at 96 and
            // loaded at 144 dpi gives the factor 1.5 and a width of 1200.
            const double factor = static_cast<double>(PixelsPerInch(aForm)) / dpi;
            const QRect g = aForm->geometry();
            const int width = static_cast<int>(std::lround(
                ini.ReadInteger(forms, name + QStringLiteral("Width"), g.width()) * factor));
            const int height = static_cast<int>(std::lround(
                ini.ReadInteger(forms, name + QStringLiteral("Height"), g.height()) * factor));
            const int top = ini.ReadInteger(forms, name + QStringLiteral("Top"), g.top());
            const int left = ini.ReadInteger(forms, name + QStringLiteral("Left"), g.left());
            aForm->setGeometry(left, top, width, height);
            const int state = ini.ReadInteger(forms, name + QStringLiteral("State"), 0);
            // A stored 1 changes nothing, so a form that was closed while minimised does not open
            // minimised.
            if (state == 2)
                aForm->setWindowState(Qt::WindowMaximized);
            else if (state == 0)
                aForm->setWindowState(Qt::WindowNoState);
        }
        // Screens can be asked for only with a GUI application; the stored geometry has been
        // applied by then.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        const QRect bounds = aForm->geometry();
        bool visible = false;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect part = bounds.intersected(screen->geometry());
            // The form counts as visible when more than 100 pixels in both directions lie on one
            // single screen. On a screen 1920 wide, a form starting at 1850 shows only 70 columns
            // there and does not count, which covers a monitor that has been removed since.
            if (part.width() > 100 && part.height() > 100) visible = true;
        }
        if (!visible)
            if (QScreen* primary = QGuiApplication::primaryScreen()) {
                const QRect s = primary->geometry();
                aForm->move((s.width() - bounds.width()) / 2, (s.height() - bounds.height()) / 2);
            }
    } catch (...) {
        // The form keeps what was applied before the error.
    }
}

namespace options_settings {
// One shared instance matters here: the class loads when made and saves everything when destroyed,
// so with two of them the one destroyed last would overwrite the other's settings.
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliOptionsSettings, TFxnCliOptionsSettings>("TFxnCliOptionsSettings");
}
}  // namespace options_settings

}  // namespace fxn

// The template catalogue and its path operations.
#include "templates/u_Cli_Templates.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.Connection.h"
#include "templates/Fxn.Cli.IniDocument.h"

namespace fxn {

namespace {

const QString kTemplateInfo = QStringLiteral("template.info");
const QString kConfig = QStringLiteral("config");

// A static inside a function is built on the first call, so code that installs a hook during
// program start-up never reaches an unbuilt object. The three accessors below work the same way.
TFxnAddCustomVariables& defaultAddCustomVariables() {
    static TFxnAddCustomVariables hook;
    return hook;
}

TFxnTemplateExceptionLogger& exceptionLogger() {
    static TFxnTemplateExceptionLogger logger;
    return logger;
}

TFxnTemplates*& globalTemplates() {
    static TFxnTemplates* templates = nullptr;
    return templates;
}

TFxnTemplatesEx*& globalTemplatesEx() {
    static TFxnTemplatesEx* templatesEx = nullptr;
    return templatesEx;
}

QString withTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Full path with a trailing separator, as the roots and kind folders are compared.
QString expandFolder(const QString& path) {
    // cleanPath resolves "." and ".." and drops a trailing slash, so the slash is put back
    // afterwards. "/t/x/../html/" and "/t/html" both become "/t/html/", which lets folders be
    // compared as plain text.
    return withTrailingSlash(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Subfolder names in name order; "." and ".." are never listed.
QStringList subfolders(const QString& folder) {
    // QDir::Hidden is needed for hidden folders to be listed at all. Name order keeps the
    // catalogue, and with it every "first match" lookup, independent of the file system.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Sorts settings by name with ASCII letters lower-cased, comparing character codes.
void sortVariables(TFxnTemplateVariableInfoArray& list) {
    // The sort is stable, so settings whose names differ only in ASCII case keep the order they
    // had before.
    std::stable_sort(list.begin(), list.end(),
                     [](const TFxnTemplateVariableInfo& a, const TFxnTemplateVariableInfo& b) {
                         return FxnAsciiLower(a.name) < FxnAsciiLower(b.name);
                     });
}

// Category nodes and templates without a category are siblings at the top level and are sorted
// together by name. The recursion then orders the templates inside each category.
void sortNodes(TFxnTemplateHierarchyArray& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const TFxnTemplateHierarchy& a, const TFxnTemplateHierarchy& b) {
                         return FxnAsciiLower(a.name) < FxnAsciiLower(b.name);
                     });
    for (TFxnTemplateHierarchy& n : nodes) sortNodes(n.subtemplates);
}

TFxnTemplateHierarchy templateNode(const TFxnTemplateInfo& t) {
    return TFxnTemplateHierarchy{t.name, t.folder, t.kind, t.extension, t.inherits, {}};
}

}  // namespace

// ---- TFxnTemplates ----

namespace {

// The two roots as the settings service answers them.
class SettingsRoots : public IFxnTemplateRoots {
public:
    // Only a reference is kept, so the settings service must outlive the catalogue that owns this
    // adapter.
    explicit SettingsRoots(IFxnCliOptionsSettings& aSettings) : FSettings(aSettings) {}
    QString GetTemplatesSystemPath() override { return FSettings.GetTemplatesSystemPath(); }
    QString GetTemplatesUserPath() override { return FSettings.GetTemplatesUserPath(); }

private:
    IFxnCliOptionsSettings& FSettings;
};

}  // namespace

// FOwnedRoots is declared before FOptionsSettings in the class, so it is already filled when get()
// is called here. Swapping the two members would leave FOptionsSettings with a pointer read from
// an unbuilt member.
TFxnTemplates::TFxnTemplates()
    : FOwnedRoots(std::make_unique<SettingsRoots>(
          container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>())),
      FOptionsSettings(FOwnedRoots.get()),
      FAddCustomVariables(defaultAddCustomVariables()) {
    UpdateTemplateList();
}

// The default hook is copied into the catalogue at this point. A later
// SetDefaultAddCustomVariables changes only catalogues built after it.
TFxnTemplates::TFxnTemplates(IFxnTemplateRoots& aRoots)
    : TFxnTemplates(aRoots, defaultAddCustomVariables()) {}

// FOwnedRoots stays empty here and FOptionsSettings points at the caller's object. The hook has to
// be in place before the scan, which already calls it.
TFxnTemplates::TFxnTemplates(IFxnTemplateRoots& aRoots, TFxnAddCustomVariables anAddCustomVariables)
    : FOptionsSettings(&aRoots), FAddCustomVariables(std::move(anAddCustomVariables)) {
    UpdateTemplateList();
}

void TFxnTemplates::SetDefaultAddCustomVariables(TFxnAddCustomVariables aHook) {
    defaultAddCustomVariables() = std::move(aHook);
}

TFxnTemplates* TFxnTemplates::Global() {
    return globalTemplates();
}

void TFxnTemplates::SetGlobal(TFxnTemplates* aTemplates) {
    globalTemplates() = aTemplates;
    // The callback asks Global() each time it runs instead of capturing aTemplates. After
    // SetGlobal(nullptr) it therefore does nothing, rather than calling into a destroyed
    // catalogue.
    FxnUpdateTemplateList = [] {
        if (TFxnTemplates* t = Global()) t->UpdateTemplateList();
    };
}

// The three stages depend on each other: the scan fills the list, UpdateVariables looks up parents
// in the complete list, and the tree is built last from the result. References, pointers and
// iterators to entries taken before a rescan are invalid after it.
void TFxnTemplates::UpdateTemplateList() {
    FTemplateList.clear();
    FTemplateCategoryHierarchy.clear();
    const QString systemRoot = FOptionsSettings->GetTemplatesSystemPath();
    const QString userRoot = FOptionsSettings->GetTemplatesUserPath();
    for (const QString& kind : ListKindFolders(systemRoot, userRoot)) {
        // Within a kind the system root is scanned before the user root. When both hold a template
        // of the same name, GetTemplateFromName therefore finds the standard one first.
        ScanDirectory(systemRoot, kind, true);
        ScanDirectory(userRoot, kind, false);
    }
    UpdateVariables();
    CreateTemplateHierarchy();
}

// Kinds of the system root come first in name order, followed by those found only in the user
// root. With "chm" and "html" in the first and "doc" and "html" in the second, the result is chm,
// html, doc. An empty root or one that is no directory adds nothing.
QStringList TFxnTemplates::ListKindFolders(const QString& aSystemRoot,
                                           const QString& aUserRoot) const {
    QStringList kinds;
    for (const QString& root : {aSystemRoot, aUserRoot}) {
        if (root.isEmpty()) continue;
        const QString full = expandFolder(root);
        if (!QFileInfo(full).isDir()) continue;
        for (const QString& k : subfolders(full))
            if (!kinds.contains(k)) kinds.append(k);
    }
    return kinds;
}

void TFxnTemplates::ScanDirectory(const QString& aRoot, const QString& aKind, bool isSystemRoot) {
    if (aRoot.isEmpty()) return;
    const QString kindFolder = expandFolder(withTrailingSlash(aRoot) + aKind);
    if (!QFileInfo(kindFolder).isDir()) return;
    for (const QString& s : subfolders(kindFolder)) {
        const QString folder = kindFolder + s;
        // Entries are identified by their full folder path. The list is empty when a scan starts,
        // so a match means that both roots lead to the same folder. The entry is then reused, and
        // the later user pass leaves it marked as not standard.
        auto it = std::find_if(FTemplateList.begin(), FTemplateList.end(),
                               [&](const TFxnTemplateInfo& t) { return t.folder == folder; });
        if (it == FTemplateList.end()) {
            FTemplateList.push_back(TFxnTemplateInfo{});
            // The iterator is taken again after push_back, which may move the elements and
            // invalidate the old one.
            it = FTemplateList.end() - 1;
        }
        TFxnTemplateInfo& entry = *it;
        entry.standard = isSystemRoot;
        entry.name = s;
        entry.category.clear();

        const QString infoFile = folder + QLatin1Char('/') + kTemplateInfo;
        // A folder without "template.info" is still listed, under its folder name and with no
        // category, extension, parent or variables.
        if (QFileInfo(infoFile).isFile()) {
            const TFxnIniDocument ini = TFxnIniDocument::Load(infoFile);
            entry.name = ini.ReadString(kConfig, QStringLiteral("name"), s);
            entry.category = ini.ReadString(kConfig, QStringLiteral("category"));
            entry.extension = ini.ReadString(kConfig, QStringLiteral("extension"));
            entry.inherits = ini.ReadString(kConfig, QStringLiteral("inherits"));
            entry.variables.clear();
            for (const QString& section : ini.ReadSections()) {
                // The prefix is matched without regard to ASCII case, but the id keeps its
                // spelling: "VAR_Title" gives the id "Title". Ids are compared case-sensitively
                // when variables are inherited.
                if (!FxnAsciiLower(section).startsWith(QLatin1String("var_"))) continue;
                TFxnTemplateVariableInfo v;
                auto read = [&](const char* key, const QString& def = QString()) {
                    return ini.ReadString(section, QLatin1String(key), def);
                };
                v.id = section.mid(4);
                v.name = read("name");
                v.description = read("description");
                v.kind = read("kind");
                v.default_ = read("default");
                v.values = read("values");
                v.extra = read("extra");
                // The translated texts fall back to the plain name and description, so those two
                // must be read before these lines.
                v.name_de = read("name.de", v.name);
                v.name_fr = read("name.fr", v.name);
                v.name_es = read("name.es", v.name);
                v.description_de = read("description.de", v.description);
                v.description_fr = read("description.fr", v.description);
                v.description_es = read("description.es", v.description);
                entry.variables.push_back(v);
            }
            // The hook runs before the sort, so generator settings are placed by name among the
            // template's own. It also runs before UpdateVariables, so child templates inherit
            // these settings too.
            if (FAddCustomVariables) FAddCustomVariables(aKind, entry.variables);
            sortVariables(entry.variables);
        }
        entry.folder = folder;
        entry.kind = aKind;
    }
}

// Gives each template with a parent the parent's variables, overlaid with its own. It is a single
// pass over the list without recursion, so templates that name each other as parent cannot cause
// an endless loop.
void TFxnTemplates::UpdateVariables() {
    for (TFxnTemplateInfo& e : FTemplateList) {
        if (e.inherits.isEmpty()) continue;
        const TFxnTemplateInfo parent = GetTemplateFromName(e.inherits, e.kind);
        // The lookup ignores ASCII case, but the name must also match exactly: "base" does not
        // inherit from a template called "Base". An unknown parent gives an empty kind and leaves
        // the entry as it was.
        if (parent.kind.isEmpty() || parent.name != e.inherits || parent.variables.empty())
            continue;
        if (e.variables.empty()) {
            e.variables = parent.variables;
            continue;
        }
        // Starts from the parent's list and lets the child win by id. Parent ids a, b and child
        // ids b, c give a from the parent, and b and c from the child.
        TFxnTemplateVariableInfoArray merged = parent.variables;
        for (const TFxnTemplateVariableInfo& own : e.variables) {
            auto it =
                std::find_if(merged.begin(), merged.end(),
                             [&](const TFxnTemplateVariableInfo& v) { return v.id == own.id; });
            if (it != merged.end())
                *it = own;
            else
                merged.push_back(own);
        }
        // An override may carry a different name and new settings were appended at the end, so the
        // merged list has to be sorted again.
        sortVariables(merged);
        e.variables = merged;
    }
}

void TFxnTemplates::CreateTemplateHierarchy() {
    for (const TFxnTemplateInfo& t : FTemplateList) {
        if (t.category.isEmpty()) {
            FTemplateCategoryHierarchy.push_back(templateNode(t));
            continue;
        }
        // Nodes are matched by name alone, not by kind. Templates of different kinds that share a
        // category end up under one node, which carries the kind of the template that created it.
        auto it =
            std::find_if(FTemplateCategoryHierarchy.begin(), FTemplateCategoryHierarchy.end(),
                         [&](const TFxnTemplateHierarchy& n) { return n.name == t.category; });
        if (it == FTemplateCategoryHierarchy.end()) {
            // A category node has an empty folder, which tells it apart from a template node.
            FTemplateCategoryHierarchy.push_back(
                TFxnTemplateHierarchy{t.category, QString(), t.kind, QString(), QString(), {}});
            it = FTemplateCategoryHierarchy.end() - 1;
        }
        it->subtemplates.push_back(templateNode(t));
    }
    sortNodes(FTemplateCategoryHierarchy);
}

TFxnTemplateInfo TFxnTemplates::GetTemplateFromName(const QString& aTemplateName,
                                                    const QString& aTemplateKind) const {
    for (const TFxnTemplateInfo& t : FTemplateList)
        if (FxnSameTextAscii(t.name, aTemplateName) && FxnSameTextAscii(t.kind, aTemplateKind))
            return t;
    return TFxnTemplateInfo{};
}

// The folder name decides, not the display name from "template.info". Neither special name has
// priority: the first in catalogue order wins, and a standard template comes before a user one.
// The fallback is remembered in the same pass.
TFxnTemplateInfo TFxnTemplates::GetDefaultTemplateFor(const QString& aTemplateKind) const {
    const TFxnTemplateInfo* fallback = nullptr;
    for (const TFxnTemplateInfo& t : FTemplateList) {
        if (!FxnSameTextAscii(t.kind, aTemplateKind)) continue;
        if (!fallback) fallback = &t;
        const QString raw = TFxnTemplatesEx::GetTemplateRawNameFromPath(t.folder);
        if (FxnSameTextAscii(raw, QStringLiteral("default")) ||
            FxnSameTextAscii(raw, QStringLiteral("c-consts")))
            return t;
    }
    return fallback ? *fallback : TFxnTemplateInfo{};
}

// ---- TFxnTemplatesEx ----

TFxnTemplatesEx* TFxnTemplatesEx::Global() {
    return globalTemplatesEx();
}

void TFxnTemplatesEx::SetGlobal(TFxnTemplatesEx* aTemplatesEx) {
    globalTemplatesEx() = aTemplatesEx;
}

void TFxnTemplatesEx::SetExceptionLogger(TFxnTemplateExceptionLogger aLogger) {
    exceptionLogger() = std::move(aLogger);
}

// Both documents are held in memory around the copy: the target's settings are loaded first, the
// copy overwrites the file, and the merge is saved last. A target with name=A and extra=1 that
// receives name=B ends with name=B and extra=1.
bool TFxnTemplatesEx::CopyAndMergeTemplateToFolder(const TFxnTemplateInfo& aTemplateInfo,
                                                   const QString& aFolder) const {
    try {
        const QString target = withTrailingSlash(aFolder);
        // A template that is not on disk would leave the target as it was and still report
        // success; it is a failure like any other.
        if (aTemplateInfo.folder.isEmpty() || !QFileInfo(aTemplateInfo.folder).isDir())
            throw EFxnTemplates(QStringLiteral("The template folder \"%1\" does not exist")
                                    .arg(aTemplateInfo.folder));
        if (!QDir().mkpath(target))
            throw EFxnTemplates(QStringLiteral("Cannot create the folder \"%1\"").arg(target));
        const QString infoFile = target + kTemplateInfo;
        // Must be read before CopyDirectoryTree, which replaces this very file; loaded later, the
        // target's own keys would be lost.
        TFxnIniDocument merged = TFxnIniDocument::Load(infoFile);
        CopyDirectoryTree(aTemplateInfo.folder, target);
        // If the template brings no "template.info", this reads the target's earlier file again
        // and the merge writes back the same values.
        const TFxnIniDocument copied = TFxnIniDocument::Load(infoFile);
        // A target without settings of its own takes the copied file's encoding.
        if (!merged.FileExisted()) merged.SetEncoding(copied.Encoding());
        for (const QString& section : copied.ReadSections())
            for (const QString& key : copied.ReadSection(section))
                merged.WriteString(section, key, copied.ReadString(section, key));
        merged.Save(infoFile);
        return true;
    } catch (const fxn::Exception& e) {
        // The logger is checked first because calling an empty std::function throws, and that
        // exception would escape from this handler instead of ending in false.
        if (exceptionLogger()) exceptionLogger()(e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        if (exceptionLogger())
            exceptionLogger()(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    }
    return false;
}

// Only the trailing slash is evened out. Catalogue folders are absolute and cleaned, so a relative
// path or one containing ".." finds nothing.
TFxnTemplateInfo TFxnTemplatesEx::GetTemplateInfoFromPath(const QString& aTemplatePath) const {
    const QString path = withTrailingSlash(aTemplatePath);
    for (const TFxnTemplateInfo& t : FTemplates.GetTemplateList())
        if (withTrailingSlash(t.folder) == path) return t;
    return TFxnTemplateInfo{};
}

QString TFxnTemplatesEx::GetTemplateKindFromPath(const QString& aTemplatePath) const {
    return GetTemplateInfoFromPath(aTemplatePath).kind;
}

// "/t/html/default/" and "/t/html/default" both give "default", and a text without a slash is
// returned whole.
QString TFxnTemplatesEx::GetTemplateRawNameFromPath(const QString& aTemplatePath) {
    QString path = aTemplatePath;
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// ---- the data connection's catalogue ----

namespace {

// The catalogue and its path operations as the data connection holds them.
class TFxnConnectionTemplates : public IFxnBuildTemplateCatalogue {
public:
    // The instances become global only once both members are built, so the first scan is complete
    // before other code can reach them.
    TFxnConnectionTemplates() : FTemplatesEx(FTemplates) {
        TFxnTemplates::SetGlobal(&FTemplates);
        TFxnTemplatesEx::SetGlobal(&FTemplatesEx);
    }
    ~TFxnConnectionTemplates() override {
        // Each pointer is cleared only while it still refers to this object. If a newer connection
        // has registered its own catalogue in the meantime, that one stays in place.
        if (TFxnTemplatesEx::Global() == &FTemplatesEx) TFxnTemplatesEx::SetGlobal(nullptr);
        if (TFxnTemplates::Global() == &FTemplates) TFxnTemplates::SetGlobal(nullptr);
    }
    TFxnTemplateInfo GetDefaultTemplateFor(const QString& aTemplateKind) override {
        return FTemplates.GetDefaultTemplateFor(aTemplateKind);
    }
    TFxnTemplateInfo GetTemplateFromName(const QString& aTemplateName,
                                         const QString& aTemplateKind) override {
        return FTemplates.GetTemplateFromName(aTemplateName, aTemplateKind);
    }

private:
    // The order of these members matters: FTemplatesEx holds a reference to FTemplates, so the
    // catalogue must be built first and destroyed last.
    TFxnTemplates FTemplates;
    TFxnTemplatesEx FTemplatesEx;
};

}  // namespace

void FxnRegisterTemplateCatalogue() {
    // Registering scans nothing yet; the roots are read and the folders scanned each time the
    // factory is called.
    FxnTemplateCatalogueFactory() = [] { return std::make_unique<TFxnConnectionTemplates>(); };
}

}  // namespace fxn

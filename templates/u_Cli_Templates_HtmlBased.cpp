// The in-memory model of a script-based template for the template editor.
#include "templates/u_Cli_Templates_HtmlBased.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "templates/Fxn.Cli.IniDocument.h"
#include "platform/files/RemoveTree.h"

namespace fxn {

namespace {

const QString kConfig = QStringLiteral("config");

// One row ties a kind to its INI text, and the table serves both directions, GetKindAsString and
// SetKindFromString. A kind without a row would be saved as "string" and come back as vkString, so
// a new enumerator needs a row here. Both uses search by value, so the row order carries no
// meaning.
struct KindText {
    TFxnHtmlBasedTemplateVariableKind kind;
    const char* text;
};
const KindText kKindTexts[] = {
    {TFxnHtmlBasedTemplateVariableKind::vkColor, "color"},
    {TFxnHtmlBasedTemplateVariableKind::vkBoolean, "bool"},
    {TFxnHtmlBasedTemplateVariableKind::vkEnum, "enum"},
    {TFxnHtmlBasedTemplateVariableKind::vkInteger, "int"},
    {TFxnHtmlBasedTemplateVariableKind::vkString, "string"},
    {TFxnHtmlBasedTemplateVariableKind::vkLibraryPicture, "libpicture"},
    {TFxnHtmlBasedTemplateVariableKind::vkMemo, "memo"},
};

// The prefix test ignores case, and its length matters elsewhere: the variable list cuts exactly
// these four characters off to get the id.
bool isVarSection(const QString& name) {
    return name.startsWith(QLatin1String("var_"), Qt::CaseInsensitive);
}

// Strips the slash that marks a folder in asset paths, so that QFileInfo sees the folder itself as
// the last component: "/t/assets/img/" becomes "/t/assets/img". The size check keeps the root "/"
// instead of reducing it to an empty path.
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFxnHtmlBasedTemplate(
            QStringLiteral("Cannot read \"%1\": %2").arg(path, f.errorString()));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    if (QString error; !files::SaveFileWhole(path, bytes, &error))
        throw EFxnHtmlBasedTemplate(QStringLiteral("Cannot write \"%1\": %2").arg(path, error));
}

// Text of a file, honouring a byte-order mark; UTF-8 otherwise.
QString readText(const QString& path) {
    TFxnIniEncoding encoding;
    return FxnDecodeText(readAll(path), encoding);
}

// Fills parent.children by recursion, depth first. parent.sFullPath must already be set, since it
// is the folder that gets listed.
void addChildren(TFxnHtmlBasedTemplateAssetsFileItem& parent) {
    const QFileInfoList entries =
        QDir(parent.sFullPath)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                           QDir::Name);
    for (const QFileInfo& e : entries) {
        TFxnHtmlBasedTemplateAssetsFileItem item;
        item.sName = e.fileName();
        item.isFolder = e.isDir();
        item.sFullPath = e.absoluteFilePath() + (item.isFolder ? QStringLiteral("/") : QString());
        // The subtree is built before the append, because QList stores a copy of the item;
        // children added to the local item afterwards would be lost.
        if (item.isFolder) addChildren(item);
        parent.children.append(item);
    }
}

void copyFileOrFail(const QString& from, const QString& to) {
    // QFile::copy does not create missing folders and refuses an existing target, so the parent is
    // created here and the callers deal with an existing file first.
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (!QFile::copy(from, to))
        throw EFxnHtmlBasedTemplate(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(from, to));
}

// Moves or renames a file or folder; the target must not exist.
void moveOrFail(const QString& from, const QString& to) {
    if (QFileInfo::exists(to) || !QDir().rename(from, to))
        throw EFxnHtmlBasedTemplate(QStringLiteral("Cannot move \"%1\" to \"%2\"").arg(from, to));
}

}  // namespace

// ---- Global settings ----

void TFxnHtmlBasedTemplateGlobalSettings::LoadFromIni(const TFxnIniDocument& anIniFile) {
    FileExtension = anIniFile.ReadString(kConfig, QStringLiteral("extension"));
    Inherits_From = anIniFile.ReadString(kConfig, QStringLiteral("inherits"));
    // The keys are singular, "linkformattopic" and "linkformatanchor", while the fields are
    // plural; SaveToIni must use the same spelling or the values are lost on the next load.
    LinkFormatTopics = anIniFile.ReadString(kConfig, QStringLiteral("linkformattopic"));
    LinkFormatAnchors = anIniFile.ReadString(kConfig, QStringLiteral("linkformatanchor"));
}

void TFxnHtmlBasedTemplateGlobalSettings::SaveToIni(TFxnIniDocument& anIniFile) const {
    anIniFile.WriteString(kConfig, QStringLiteral("extension"), FileExtension);
    anIniFile.WriteString(kConfig, QStringLiteral("inherits"), Inherits_From);
    anIniFile.WriteString(kConfig, QStringLiteral("linkformattopic"), LinkFormatTopics);
    anIniFile.WriteString(kConfig, QStringLiteral("linkformatanchor"), LinkFormatAnchors);
}

// ---- Variables ----

QString TFxnHtmlBasedTemplateVariable::GetKindAsString() const {
    for (const KindText& k : kKindTexts)
        if (k.kind == Kind) return QLatin1String(k.text);
    return QStringLiteral("string");
}

void TFxnHtmlBasedTemplateVariable::SetKindFromString(const QString& aValue) {
    // The fallback is set first and a matching row overrides it: "BOOL" gives vkBoolean, while ""
    // or "date" stays vkString.
    Kind = TFxnHtmlBasedTemplateVariableKind::vkString;
    for (const KindText& k : kKindTexts)
        if (QString::compare(aValue, QLatin1String(k.text), Qt::CaseInsensitive) == 0)
            Kind = k.kind;
}

void TFxnHtmlBasedTemplateVariable::LoadFromIni(const TFxnIniDocument& anIniFile) {
    const QString section = QStringLiteral("var_") + Id;
    auto read = [&](const char* key) { return anIniFile.ReadString(section, QLatin1String(key)); };
    Name = read("name");
    NameDE = read("name.de");
    NameES = read("name.es");
    NameFR = read("name.fr");
    Description = read("description");
    DescriptionDE = read("description.de");
    DescriptionES = read("description.es");
    DescriptionFR = read("description.fr");
    DefaultValue = read("default");
    SetKindFromString(read("kind"));
    const QString values = read("values");
    // Splitting an empty text would give a list with one empty entry, hence the check. "red|green"
    // gives two values, and "a||b" gives three with an empty one in the middle.
    EnumValues = values.isEmpty() ? QStringList() : values.split(QLatin1Char('|'));
}

void TFxnHtmlBasedTemplateVariable::SaveToIni(TFxnIniDocument& anIniFile) const {
    const QString section = QStringLiteral("var_") + Id;
    auto write = [&](const char* key, const QString& v) {
        anIniFile.WriteString(section, QLatin1String(key), v);
    };
    write("name", Name);
    write("name.de", NameDE);
    write("name.es", NameES);
    write("name.fr", NameFR);
    write("description", Description);
    write("description.de", DescriptionDE);
    write("description.es", DescriptionES);
    write("description.fr", DescriptionFR);
    write("default", DefaultValue);
    write("kind", GetKindAsString());
    write("values", EnumValues.join(QLatin1Char('|')));
}

void TFxnHtmlBasedTemplateVariableList::LoadFromIni(const TFxnIniDocument& anIniFile) {
    Items.clear();
    for (const QString& section : anIniFile.ReadSections()) {
        if (!isVarSection(section)) continue;
        // mid(4) drops "var_" and keeps the rest as written, so "VAR_Width" gives the id "Width",
        // and LoadFromIni then asks for "var_Width".
        TFxnHtmlBasedTemplateVariable v(section.mid(4));
        // The section is found again by name without regard to case.
        v.LoadFromIni(anIniFile);
        Items.append(v);
    }
}

void TFxnHtmlBasedTemplateVariableList::SaveToIni(TFxnIniDocument& anIniFile) const {
    // The old sections go first, because a variable removed or renamed in the model would
    // otherwise stay in the document and return on the next load.
    for (const QString& section : anIniFile.ReadSections())
        if (isVarSection(section)) anIniFile.EraseSection(section);
    for (const TFxnHtmlBasedTemplateVariable& v : Items) v.SaveToIni(anIniFile);
}

int TFxnHtmlBasedTemplateVariableList::FindById(const QString& anId) const {
    for (int i = 0; i < Items.size(); ++i)
        if (QString::compare(Items[i].Id, anId, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// ---- Scripts ----

void TFxnHtmlBasedTemplateScripts::LoadFromFolder(const QString& aFolder) {
    Files.clear();
    const QFileInfoList files =
        QDir(aFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The second dot in the filter decides: "topic.pas.html" is a script, "hooks.pas" is not.
    // Subfolders are not searched, so the hooks script is left to TFxnHtmlBasedTemplate.
    for (const QFileInfo& f : files)
        if (f.fileName().contains(QLatin1String(".pas.")))
            Files[f.fileName()] = QString::fromUtf8(readAll(f.absoluteFilePath()));
}

void TFxnHtmlBasedTemplateScripts::SaveToFolder(const QString& aFolder) const {
    const QDir dir(aFolder);
    // New and changed scripts first, each replaced whole (QSaveFile); a script whose text is
    // unchanged keeps its file, bytes and all. Only then the scripts the model no longer has go,
    // so a failed write loses nothing.
    for (const auto& [name, text] : Files) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile() && readText(path) == text) continue;
        writeAll(path, text.toUtf8());
    }
    // Only names with ".pas." are candidates for deletion, the same filter as on load, so other
    // files in the template folder, such as "template.info", are left alone.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!f.fileName().contains(QLatin1String(".pas.")) || Files.count(f.fileName())) continue;
        if (!QFile::remove(f.absoluteFilePath()))
            throw EFxnHtmlBasedTemplate(
                QStringLiteral("Cannot delete \"%1\"").arg(f.absoluteFilePath()));
    }
}

// ---- Assets ----

void TFxnHtmlBasedTemplateAssets::LoadFromFolder(const QString& aFolder) {
    // Pending actions refer to the tree that is being replaced, so they are dropped rather than
    // carried over to the newly loaded folder.
    ActionList.clear();
    FileTree.clear();
    const QFileInfo assets(QDir(aFolder).filePath(QStringLiteral("assets")));
    if (!assets.isDir()) return;
    TFxnHtmlBasedTemplateAssetsFileItem root;
    root.sName = QStringLiteral("assets");
    root.sFullPath = assets.absoluteFilePath() + QLatin1Char('/');
    root.isFolder = true;
    addChildren(root);
    FileTree.append(root);
}

void TFxnHtmlBasedTemplateAssets::SaveToFolder(const QString& aFolder) {
    const QString folder = withoutTrailingSlash(aFolder);
    // Without the template folder nothing is carried out, and the actions stay in the list.
    if (!QFileInfo(folder).isDir()) return;
    QDir().mkpath(folder + QStringLiteral("/assets"));
    using K = TFxnHtmlBasedTemplateAssetsActionKind;
    // Each action leaves the list once carried out: a failed save keeps only those still to do,
    // and a second save does not replay the done ones.
    while (!ActionList.isEmpty()) {
        const TFxnHtmlBasedTemplateAssetsAction a = ActionList.first();
        const QString target = folder + a.path;
        // t names the item without its trailing slash. With "/t/assets/img/" QFileInfo would see
        // an empty file name and return the item itself as its parent folder.
        const QFileInfo t(withoutTrailingSlash(target));
        switch (a.kind) {
            // Three cases: a given outside file is copied in, otherwise a folder or an empty file
            // is created. An existing target stops the copy with an error, but an existing folder
            // or file is kept as it is in the other two cases. An outside file that no longer
            // exists is passed over, and the action counts as done.
            case K::akAddFile:
                if (!a.added_FilePath.isEmpty()) {
                    if (QFileInfo(a.added_FilePath).isFile()) {
                        if (t.exists())
                            throw EFxnHtmlBasedTemplate(
                                QStringLiteral("The file \"%1\" already exists").arg(target));
                        copyFileOrFail(a.added_FilePath, target);
                    }
                } else if (a.is_folder) {
                    QDir().mkpath(target);
                } else if (!t.exists()) {
                    QDir().mkpath(t.absolutePath());
                    writeAll(target, QByteArray());
                }
                break;
            case K::akDeleteFile:
                // A linked asset folder loses its link: what it points to stays.
                if (!files::RemoveTree(t.absoluteFilePath()))
                    throw EFxnHtmlBasedTemplate(QStringLiteral("Cannot delete \"%1\"").arg(target));
                break;
            // A source that does not exist is passed over without an error; an occupied target
            // throws in moveOrFail. The new path of a folder may end with "/", so it is stripped
            // too.
            case K::akMoveFile:
                if (t.exists())
                    moveOrFail(t.absoluteFilePath(),
                               withoutTrailingSlash(folder + a.moved_NewPath));
                break;
            // renamed_NewFileName holds a whole relative path despite its name, so it is joined to
            // the template folder exactly as in a move.
            case K::akRenameFile:
                if (t.exists())
                    moveOrFail(t.absoluteFilePath(),
                               withoutTrailingSlash(folder + a.renamed_NewFileName));
                break;
            case K::akUpdateFile:
                // Both files are checked before anything is removed, so a missing replacement
                // leaves the current content in place. The removal is needed because QFile::copy
                // does not overwrite.
                if (t.isFile() && QFileInfo(a.updated_ContentPath).isFile()) {
                    if (!QFile::remove(t.absoluteFilePath()))
                        throw EFxnHtmlBasedTemplate(
                            QStringLiteral("Cannot replace \"%1\"").arg(target));
                    copyFileOrFail(a.updated_ContentPath, t.absoluteFilePath());
                }
                break;
        }
        ActionList.removeFirst();
    }
}

// ---- The template ----

TFxnHtmlBasedTemplate::TFxnHtmlBasedTemplate()
    : FHtmlTags(container::ServiceLocator::global().create<IFxnCliServiceTemplateHtmlTagList>()) {}

TFxnHtmlBasedTemplate::TFxnHtmlBasedTemplate(
    std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> aHtmlTags)
    : FHtmlTags(std::move(aHtmlTags)) {}

TFxnHtmlBasedTemplate::~TFxnHtmlBasedTemplate() = default;

// The tag list is emptied and not replaced, so a pointer obtained from HtmlTags() stays valid
// across a load.
void TFxnHtmlBasedTemplate::Reset() {
    GlobalSettings.Reset();
    VariableList.Reset();
    Scripts.Reset();
    Assets.Reset();
    Hooks.clear();
    if (FHtmlTags) FHtmlTags->Clear();
}

void TFxnHtmlBasedTemplate::LoadFromIniFile(const QString& anIniFilePath) {
    Reset();
    if (!QFileInfo(anIniFilePath).isFile()) return;
    const TFxnIniDocument ini = TFxnIniDocument::Load(anIniFilePath);
    const QString folder = QFileInfo(anIniFilePath).absolutePath();
    GlobalSettings.LoadFromIni(ini);
    VariableList.LoadFromIni(ini);
    Assets.LoadFromFolder(folder);
    Scripts.LoadFromFolder(folder);
    if (FHtmlTags) FHtmlTags->LoadFromFolder(folder);
    // The script is loaded with its "<%" and "%>" marks when the file has them; SaveToIniFile
    // checks for them and therefore does not add them twice.
    const QString hooks = folder + QStringLiteral("/hooks/hooks.pas");
    if (QFileInfo(hooks).isFile()) Hooks = readText(hooks);
}

void TFxnHtmlBasedTemplate::SaveToIniFile(const QString& anIniFilePath) {
    TFxnIniDocument ini = TFxnIniDocument::Load(anIniFilePath);
    const QString folder = QFileInfo(anIniFilePath).absolutePath();
    try {
        // These two change only the document in memory, while the steps after them write to the
        // folder at once. Having them first means the edited settings and variables are already in
        // ini when a folder step throws.
        GlobalSettings.SaveToIni(ini);
        VariableList.SaveToIni(ini);
        Assets.SaveToFolder(folder);
        Scripts.SaveToFolder(folder);
        if (FHtmlTags) FHtmlTags->SaveToFolder(folder);
        if (!Hooks.isEmpty()) {
            static const QString blanks = QStringLiteral(" \r\n\t");
            qsizetype from = 0, to = Hooks.size();
            while (from < to && blanks.contains(Hooks[from])) ++from;
            while (to > from && blanks.contains(Hooks[to - 1])) --to;
            // The trimmed text decides whether the marks are there: "x := 1;" is written as "<%",
            // a blank line, "x := 1;", a blank line and "%>". Without trimming, a line break after
            // "%>" would lead to a second closing mark. The Hooks member itself is not changed.
            QString text = Hooks.mid(from, to - from);
            if (!text.startsWith(QLatin1String("<%"))) text.prepend(QStringLiteral("<%\r\n\r\n"));
            if (!text.endsWith(QLatin1String("%>"))) text.append(QStringLiteral("\r\n\r\n%>"));
            QDir().mkpath(folder + QStringLiteral("/hooks"));
            writeAll(folder + QStringLiteral("/hooks/hooks.pas"), text.toUtf8());
        }
    } catch (...) {
        ini.Save(anIniFilePath);
        throw;
    }
    ini.Save(anIniFilePath);
}

}  // namespace fxn

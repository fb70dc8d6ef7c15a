// The template editor's rules.
#include "templates/u_Cli_TemplateEditorLogic.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/base/u_Fxn_Utils.h"
#include "templates/Fxn.Cli.IniDocument.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"
#include "templates/u_Cli_Templates.h"
#include "platform/files/RemoveTree.h"

namespace fxn {

namespace {

// Drives the template editor without its widgets: it lists the catalogue's templates, loads one
// into an HTML or a report model, and saves, copies, renames or deletes it on disk. The current
// template, its two models and the modified flag are shared state: ShowTemplate() replaces them
// together, edits set the flag, and SaveTemplate() clears it once writing succeeded.
// SelectTemplate() asks about unsaved edits before it replaces anything. Operations that change
// folders refresh the catalogue afterwards and report failures through the prompts. Standard
// templates are never written, renamed or deleted here, only copied into the user's folder.
QString Tr(const char* aText) {
    return FxnTr(aText);
}

// The suffix begins with its own blank, so it can be appended directly to a name. ResolveEntry()
// builds the same text to strip it again, and the two must match.
QString StandardSuffix(const TFxnTemplateInfo& aInfo) {
    return aInfo.standard ? FxnFormat(QStringLiteral(" (%s)"), {Tr("Standard")}) : QString();
}

// An empty path stays empty; adding a slash would turn it into the root folder.
QString WithSlash(QString aPath) {
    if (!aPath.isEmpty() && !aPath.endsWith(QLatin1Char('/'))) aPath += QLatin1Char('/');
    return aPath;
}

QString InfoFile(const TFxnTemplateInfo& aInfo) {
    return WithSlash(aInfo.folder) + QStringLiteral("template.info");
}

bool IsHtmlBased(const TFxnTemplateInfo& aInfo) {
    const TFxnTemplateGroup g = aInfo.GetTemplateGroup();
    return g == TFxnTemplateGroup::tgHtml || g == TFxnTemplateGroup::tgMarkdown;
}

}  // namespace

// The texts are stored untranslated and go through Tr() on each call, so the static table does not
// fix the language. aFolder appears in the D2 message only.
QString TFxnTemplateEditorLogic::MessageText(Message aMessage, const QString& aFolder) {
    static const char* const kDuplicate = "An error occurred while duplicating the template";
    static const char* const kRename = "An error occurred while renaming the template";
    static const char* const kDelete = "An error occurred while deleting the template";
    static const char* const kInvalid = "Invalid template name";
    static const char* const kNoTemplate =
        "No template has been selected. Please select an existing template first";
    static const char* const kStandard =
        "Can't modify a Standard template. Please choose another template";
    static const char* const kInfoFile =
        "Template.info file doesn't exist or is not writable for this template";
    struct Row {
        const char* title;
        const char* detail;
    };
    // Indexed directly by the Message value, without a range check: the rows must stay in the
    // order of the enum, and a new message needs its row at the matching place.
    static const Row rows[] = {
        {kInvalid, "Please use alpha-numeric and underscore characters only"},
        {kInvalid, "A template with the same name already exists on this system"},
        {kDuplicate, kNoTemplate},
        {kDuplicate, "Couldn't create template directory"},
        {kDuplicate, kInfoFile},
        {kRename, kStandard},
        {kRename, kInfoFile},
        {kRename,
         "Can't rename the template folder. Make sure the folder is not used or read-only"},
        {kRename, kNoTemplate},
        {kDelete, kNoTemplate},
        {kDelete, kStandard},
        {kDelete,
         "Can't delete the template folder. Make sure the folder is not used or read-only"},
    };
    const Row& r = rows[aMessage];
    if (aMessage == D2)
        return FxnFormat(QStringLiteral("%s: %s \"%s\"."), {Tr(r.title), Tr(r.detail), aFolder});
    return FxnFormat(QStringLiteral("%s: %s."), {Tr(r.title), Tr(r.detail)});
}

const QStringList& TFxnTemplateEditorLogic::EditedKinds() {
    static const QStringList kinds = {"chm",  "html", "epub",   "mobi",
                                      "word", "pdf",  "qthelp", "markdown"};
    return kinds;
}

std::vector<TFxnTemplateSelectorEntry> TFxnTemplateEditorLogic::SelectorEntries(
    const TFxnTemplateInfoArray& aTemplates) {
    std::vector<TFxnTemplateSelectorEntry> entries;
    for (const TFxnTemplateInfo& t : aTemplates) {
        // Templates of a kind this editor can't show are left out of the selector, though they
        // remain in the catalogue.
        if (!EditedKinds().contains(t.kind)) continue;
        const QString suffix = StandardSuffix(t);
        // The plain text and the one with the kind in front are built from the same suffix; the
        // bracketed form is the one ResolveEntry() can read back.
        entries.push_back({FxnFormat(QStringLiteral("%s%s"), {t.name, suffix}),
                           FxnFormat(QStringLiteral("[%s] %s%s"), {t.kind, t.name, suffix}), t});
    }
    // Sorts by the user's language rules, and the stable sort leaves entries that compare equal in
    // catalogue order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.Description, b.Description) < 0;
    });
    return entries;
}

// Reads a selector text back: "[html] Blue (Standard)" gives the kind "html" and the name "Blue",
// which are then looked up. A text without both brackets gives an empty template.
TFxnTemplateInfo TFxnTemplateEditorLogic::ResolveEntry(const TFxnTemplates& aCatalogue,
                                                       const QString& aValue) {
    const qsizetype open = aValue.indexOf(QLatin1Char('['));
    const qsizetype close = aValue.indexOf(QLatin1Char(']'), open + 1);
    if (open < 0 || close < 0) return {};
    const QString kind = aValue.mid(open + 1, close - open - 1).toLower();
    // The search starts at the closing bracket, so only the separating blank is cut off and blanks
    // inside the name survive.
    const qsizetype space = aValue.indexOf(QLatin1Char(' '), close);
    QString name = space < 0 ? QString() : aValue.mid(space + 1);
    const QString suffix = FxnFormat(QStringLiteral(" (%s)"), {Tr("Standard")});
    // The suffix is translated and matched without regard to case, so a text made in another
    // interface language would keep its suffix and be looked up with it.
    const qsizetype at = name.indexOf(suffix, 0, Qt::CaseInsensitive);
    if (at >= 0) name.remove(at, suffix.size());
    return aCatalogue.GetTemplateFromName(name, kind);
}

// Decomposing first splits an accented letter into its base letter and a mark, and only the mark
// is dropped: "Été_2!" becomes "Ete_2". Letters without such a decomposition, such as "ß",
// disappear. The result can be empty, which callers must check.
QString TFxnTemplateEditorLogic::FilterName(const QString& aName) {
    const QString decomposed = aName.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == ' ' || u == '_')
            out += c;
    }
    return out.trimmed();
}

bool TFxnTemplateEditorLogic::AddHelpIdHook(QString& aHooks) {
    // The opening parenthesis is part of the pattern, so a function whose name merely starts with
    // Hook_HelpIds does not count as declared.
    static const QRegularExpression declared(
        QStringLiteral("(\\s|\\t)*function(\\s|\\t)+Hook_HelpIds(\\s|\\t)*\\("),
        QRegularExpression::CaseInsensitiveOption);
    // False leaves aHooks untouched, so repeated calls don't add a second skeleton.
    if (declared.match(aHooks).hasMatch()) return false;
    const QString skeleton = QStringLiteral(
        "function Hook_HelpIds(aTopicID: string; aHelpId: string): string;\n"
        "begin\n"
        "\n"
        "end;\n");
    // Hooks are script blocks: an empty text gets a block around the skeleton, a text ending in
    // a block gets it inside, before the block's end.
    const QString text = aHooks.trimmed();
    // For a text such as "<% x %>" the last two characters are cut off, the skeleton is added and
    // "%>" is put back. A text that doesn't end in a block gets the skeleton after a blank line,
    // without a block of its own.
    if (text.isEmpty())
        aHooks = QStringLiteral("<%\n\n") + skeleton + QStringLiteral("\n%>");
    else if (text.endsWith(QLatin1String("%>")))
        aHooks = text.left(text.size() - 2) + skeleton + QStringLiteral("%>");
    else
        aHooks = text + QStringLiteral("\n\n") + skeleton;
    return true;
}

// The user root gets its trailing slash once here, because CopyTemplate() and RenameCurrent()
// append the kind directly to it. The HTML model is created once and reset for each template
// shown.
TFxnTemplateEditorLogic::TFxnTemplateEditorLogic(
    TFxnTemplates& aCatalogue, QString aUserRoot, IFxnTemplateEditorPrompts& aPrompts,
    std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> aHtmlTags)
    : FCatalogue(aCatalogue),
      FUserRoot(WithSlash(std::move(aUserRoot))),
      FPrompts(aPrompts),
      FHtml(std::make_unique<TFxnHtmlBasedTemplate>(std::move(aHtmlTags))) {}

std::vector<TFxnTemplateSelectorEntry> TFxnTemplateEditorLogic::FillTemplateList() {
    FCatalogue.UpdateTemplateList();
    return SelectorEntries(FCatalogue.GetTemplateList());
}

// True means the caller may go on and replace the current template. Standard templates are not
// asked about, since SaveTemplate() would not write them.
bool TFxnTemplateEditorLogic::AskSaveModifications() {
    if (!FModified || FCurrent.standard) return true;
    switch (FPrompts.AskYesNoCancel(Tr(kAskSave))) {
        case TFxnTemplateAnswer::Cancel:
            return false;
        case TFxnTemplateAnswer::Yes:
            // A failed save counts like Cancel: the caller stops and the edits remain.
            return SaveTemplate();
        case TFxnTemplateAnswer::No:
            return true;
    }
    return false;
}

bool TFxnTemplateEditorLogic::SelectTemplate(const TFxnTemplateInfo& aTemplate) {
    if (!AskSaveModifications()) return false;
    ShowTemplate(aTemplate);
    return true;
}

// Replaces the current template without asking, so unsaved edits are lost; SelectTemplate() is the
// way in that asks first.
void TFxnTemplateEditorLogic::ShowTemplate(const TFxnTemplateInfo& aTemplate) {
    FModified = false;
    // Must be set before the loading below, because IsReport() looks at FCurrent and not at
    // aTemplate.
    FCurrent = aTemplate;
    // Both models are emptied whatever the new kind is, so nothing of the previous template
    // remains in the one that is not loaded.
    FHtml->Reset();
    FReport.Reset();
    if (!aTemplate.folder.isEmpty() && IsHtmlBased(aTemplate))
        FHtml->LoadFromIniFile(InfoFile(aTemplate));
    if (!aTemplate.folder.isEmpty() && IsReport()) {
        try {
            FReport.LoadFromIniFile(InfoFile(aTemplate));
        } catch (const std::exception& e) {
            // A content file too large or unreadable: the template shows its defaults.
            FReport.Reset();
            FPrompts.ShowError(QString::fromUtf8(e.what()));
        }
    }
    FModified = false;
}

// True also when there was nothing to write, so callers can read false as "edits still unsaved".
bool TFxnTemplateEditorLogic::SaveTemplate() {
    if (!FModified || FCurrent.standard || FCurrent.folder.isEmpty()) return true;
    try {
        if (IsHtmlBased(FCurrent)) FHtml->SaveToIniFile(InfoFile(FCurrent));
        if (IsReport()) FReport.SaveToIniFile(InfoFile(FCurrent));
    } catch (const std::exception& e) {
        // The edits stay: the window stays open with them.
        FPrompts.ShowError(Tr(kSaveFailed) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
    // Reached only when no writer threw; clearing the flag earlier would let the next selection
    // drop edits that never got to disk.
    FModified = false;
    return true;
}

// Copies the whole source folder to the user root under kind and name, then adapts template.info.
// An empty result means failure, with the message already shown, unless the catalogue finds
// nothing under the new name at the end.
TFxnTemplateInfo TFxnTemplateEditorLogic::CopyTemplate(const TFxnTemplateInfo& aSource,
                                                       const QString& aNewName,
                                                       const QString& aNewKind) {
    const QString name = FilterName(aNewName);
    if (name.isEmpty()) {
        FPrompts.ShowError(MessageText(N1));
        return {};
    }
    const QString folder = FUserRoot + aNewKind + QLatin1Char('/') + name + QLatin1Char('/');
    // The disk is checked as well as the catalogue, since a folder may exist without being listed
    // as a template, and copying into it would mix the two.
    if (!FCatalogue.GetTemplateFromName(name, aNewKind).name.isEmpty() ||
        QFileInfo::exists(folder)) {
        FPrompts.ShowError(MessageText(N2));
        return {};
    }
    if (!QDir().mkpath(folder)) {
        FPrompts.ShowError(MessageText(D2, folder));
        return {};
    }
    CopyDirectoryTree(aSource.folder, folder);
    const QString info = folder + QStringLiteral("template.info");
    // The new name is written into this file, so a copy without it is reported as failed.
    if (!QFileInfo(info).isFile()) {
        FPrompts.ShowError(MessageText(D3));
        return {};
    }
    try {
        TFxnIniDocument ini = TFxnIniDocument::Load(info);
        // The copied file still carries the source's name; the lookup at the end asks for the new
        // one.
        ini.WriteString(QStringLiteral("config"), QStringLiteral("name"), name);
        const TFxnTemplateInfo def = FCatalogue.GetDefaultTemplateFor(aNewKind);
        // The new kind can differ from the source's, as when a word template is duplicated as pdf.
        // Category and extension are therefore taken from the default template of the new kind;
        // without one, the copied values stay.
        if (!def.name.isEmpty()) {
            ini.WriteString(QStringLiteral("config"), QStringLiteral("category"), def.category);
            ini.WriteString(QStringLiteral("config"), QStringLiteral("extension"), def.extension);
        }
        ini.Save();
    } catch (const std::exception&) {
        FPrompts.ShowError(MessageText(D3));
        return {};
    }
    FCatalogue.UpdateTemplateList();
    return FCatalogue.GetTemplateFromName(name, aNewKind);
}

TFxnTemplateInfo TFxnTemplateEditorLogic::Duplicate(const QString& aNewName,
                                                    const QString& aNewKind) {
    if (FCurrent.name.isEmpty()) {
        FPrompts.ShowError(MessageText(D1));
        return {};
    }
    // An empty kind means "same as the current one".
    return CopyTemplate(FCurrent, aNewName, aNewKind.isEmpty() ? FCurrent.kind : aNewKind);
}

TFxnTemplateInfo TFxnTemplateEditorLogic::CreateFromDefault(const QString& aKind,
                                                            const QString& aName) {
    const TFxnTemplateInfo def = FCatalogue.GetDefaultTemplateFor(aKind);
    if (def.name.isEmpty()) {
        FPrompts.ShowError(Tr("Can't create a new template: no default template found") +
                           QLatin1Char('.'));
        return {};
    }
    return CopyTemplate(def, aName, aKind);
}

// Moves the folder first and then writes the name into template.info. FCurrent is not updated
// here; the result is the catalogue's entry for the new name.
TFxnTemplateInfo TFxnTemplateEditorLogic::RenameCurrent(const QString& aNewName) {
    if (FCurrent.name.isEmpty()) {
        FPrompts.ShowError(MessageText(R4));
        return {};
    }
    const QString name = FilterName(aNewName);
    // An unchanged name returns an empty template without a message, so an empty result alone does
    // not mean an error.
    if (name == FCurrent.name) return {};
    if (name.isEmpty()) {
        FPrompts.ShowError(MessageText(N1));
        return {};
    }
    if (FCurrent.standard) {
        FPrompts.ShowError(MessageText(R1));
        return {};
    }
    const QString target = FUserRoot + FCurrent.kind + QLatin1Char('/') + name;
    // cleanPath drops the trailing slash, so source and target are both plain folder paths for the
    // rename.
    const QString source = QDir::cleanPath(FCurrent.folder);
    if (QFileInfo::exists(target) || !QDir().rename(source, target)) {
        FPrompts.ShowError(MessageText(R3));
        FCatalogue.UpdateTemplateList();
        return {};
    }
    const QString info = target + QStringLiteral("/template.info");
    if (!QFileInfo(info).isFile()) {
        // The folder has already moved at this point, so a problem with template.info is only
        // reported and the catalogue is still refreshed.
        FPrompts.ShowError(MessageText(R2));
    } else {
        try {
            TFxnIniDocument ini = TFxnIniDocument::Load(info);
            ini.WriteString(QStringLiteral("config"), QStringLiteral("name"), name);
            ini.Save();
        } catch (const std::exception&) {
            FPrompts.ShowError(MessageText(R2));
        }
    }
    FCatalogue.UpdateTemplateList();
    return FCatalogue.GetTemplateFromName(name, FCurrent.kind);
}

bool TFxnTemplateEditorLogic::DeleteCurrent() {
    if (FCurrent.name.isEmpty()) {
        FPrompts.ShowError(MessageText(X1));
        return false;
    }
    if (FCurrent.standard) {
        FPrompts.ShowError(MessageText(X2));
        return false;
    }
    // Cleared before the removal, so no question about saving follows for a template being
    // deleted. The edits count as dropped even if the removal fails.
    FModified = false;
    if (!files::RemoveTree(QDir::cleanPath(FCurrent.folder))) {
        FPrompts.ShowError(MessageText(X3));
        FCatalogue.UpdateTemplateList();
        return false;
    }
    FPrompts.ShowInfo(Tr(kDeleted) + QLatin1Char('.'));
    // Only done after success: an empty FCurrent makes later operations answer that no template is
    // selected.
    FCurrent = {};
    FCatalogue.UpdateTemplateList();
    return true;
}

bool TFxnTemplateEditorLogic::IsReport() const {
    return !FCurrent.name.isEmpty() && FCurrent.GetTemplateGroup() == TFxnTemplateGroup::tgReport;
}

QStringList TFxnTemplateEditorLogic::PaperSizeNames() {
    QStringList names;
    // List index i stands for the enum value psA3 + i, so the enum values from psA3 to psCustom
    // must stay consecutive.
    for (int i = psA3; i <= psCustom; ++i) names << FxnPaperSizeName(TFxnPaperSize(i));
    return names;
}

int TFxnTemplateEditorLogic::PaperSizeIndex(const QString& aStoredName) {
    const QStringList names = PaperSizeNames();
    const int i = int(names.indexOf(aStoredName));
    // An unknown stored name falls back to the last entry, which is psCustom.
    return i < 0 ? int(names.size()) - 1 : i;
}

// Switches a separate first page or even pages on or off for the headers or the footers. The model
// stores the opposite, "same as default", hence the negation. True means that the other part was
// changed as well and its display needs updating.
bool TFxnTemplateEditorLogic::SetSpecific(bool aHeaders, bool aFirstPage, bool aOn) {
    const auto set = [aFirstPage, aOn](TFxnReportTemplateHeadersFootersInfo& anInfo) {
        (aFirstPage ? anInfo.FirstPageSameAsDefault : anInfo.EvenPagesSameAsDefault) = !aOn;
    };
    TFxnReportTemplateHeadersFootersInfo& own =
        aHeaders ? FReport.HeadersInfo : FReport.FootersInfo;
    TFxnReportTemplateHeadersFootersInfo& other =
        aHeaders ? FReport.FootersInfo : FReport.HeadersInfo;
    set(own);
    SetModified();
    // For word templates headers and footers share this setting, so the other part follows with a
    // warning, unless it already has the wanted state.
    if (FCurrent.kind != QLatin1String("word")) return false;
    const bool otherOn =
        !(aFirstPage ? other.FirstPageSameAsDefault : other.EvenPagesSameAsDefault);
    if (otherOn == aOn) return false;
    FPrompts.ShowWarning(Tr(aFirstPage ? kLinkedFirstPage : kLinkedEvenPages));
    set(other);
    return true;
}

bool TFxnTemplateEditorLogic::RenameScript(const QString& anOldName, const QString& aNewName) {
    auto& files = FHtml->Scripts.Files;
    if (anOldName.isEmpty() || !files.count(anOldName)) {
        FPrompts.ShowError(Tr(kSelectScript));
        return false;
    }
    if (FCurrent.standard || aNewName == anOldName || !FxnIsValidFileName(aNewName)) return false;
    // The script's own entry is skipped, so changing only the case of its name is allowed, while
    // another script's name in different case is refused.
    for (const auto& [name, text] : files)
        if (name != anOldName && name.compare(aNewName, Qt::CaseInsensitive) == 0) {
            FPrompts.ShowError(Tr(kScriptNameUsed));
            return false;
        }
    if (!aNewName.contains(QLatin1String(".pas."))) {
        FPrompts.ShowError(Tr(kScriptNameForm));
        return false;
    }
    // The text is taken out before the entry is erased, because the name is the map's key and
    // can't be changed in place.
    QString text = files[anOldName];
    files.erase(anOldName);
    files[aNewName] = std::move(text);
    SetModified();
    return true;
}

}  // namespace fxn

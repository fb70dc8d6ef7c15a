/*
 * Holds the logic behind the build settings window: it runs the build list's commands and turns
 * stored settings into rows of text that editors can show, and back. Most methods work on the
 * current build, whose id SetCurrentBuild sets; without one, readers return defaults or empty
 * results and writers do nothing. Values are read from and written to the data connection on each
 * call, with no copy kept here. A command that adds, duplicates or moves a build leaves a row
 * number behind, which the window collects once with TakeRowToSelect.
 */
#include "generators/u_Cli_BuildSettingsLogic.h"

#include <algorithm>
#include <map>

#include <QDir>
#include <QFileInfo>

#include "core/base/Fxn.Services.Files.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

// Keeps variable overrides apart from the other values stored for the same build. Overrides
// already stored are found by this prefix, so changing it would orphan them.
const QString kVarOverridePrefix = QStringLiteral("VarOverride_");

QString key(const char* aKey) {
    return QString::fromLatin1(aKey);
}

}  // namespace

// aFiles may be null; ValidateOutput then marks nothing.
TFxnBuildSettingsLogic::TFxnBuildSettingsLogic(TmodDataConnection& aConnection,
                                               IFxnServiceFiles* aFiles)
    : FConnection(aConnection), FFiles(aFiles) {}

// The table that drives FindCommand, IsCommandEnabled and RunCommand. A row with a kind adds a
// build of that kind, so a new output format needs a row here and no new branch in RunCommand. The
// last field tells whether the command needs a current build.
const std::vector<TFxnBuildCommand>& TFxnBuildSettingsLogic::Commands() {
    static const std::vector<TFxnBuildCommand> rows{
        {"AddChm", "CHM documentation", "chm", false},
        {"AddHtml", "HTML documentation", "html", false},
        {"AddWord", "Word documentation", "word", false},
        {"AddPdf", "PDF documentation", "pdf", false},
        {"AddEPub", "EPub documentation", "epub", false},
        {"AddKindle", "Kindle documentation", "mobi", false},
        {"AddQtHelp", "Qt Help documentation", "qthelp", false},
        {"AddMarkdown", "Markdown documentation", "markdown", false},
        {"AddCode", "Code generation", "code", false},
        {"Rename", "Rename", "", true},
        {"Delete", "Delete", "", true},
        {"Duplicate", "Duplicate", "", true},
        {"MoveUp", "Move up", "", true},
        {"MoveDown", "Move down", "", true},
        {"EnableAll", "Enable All", "", false},
        {"EnableNone", "Enable None", "", false},
        {"Invert", "Invert", "", false},
        {"OnlySelected", "Only selected", "", false},
    };
    return rows;
}

// The pointer leads into the static table of Commands, so it stays valid and must not be deleted.
// Names are compared with case; an unknown one gives null.
const TFxnBuildCommand* TFxnBuildSettingsLogic::FindCommand(const QString& aName) {
    for (const TFxnBuildCommand& c : Commands())
        if (aName == QLatin1String(c.Name)) return &c;
    return nullptr;
}

// An unknown name counts as disabled, which lets RunCommand dereference FindCommand's result
// without a check of its own.
bool TFxnBuildSettingsLogic::IsCommandEnabled(const QString& aName) const {
    const TFxnBuildCommand* c = FindCommand(aName);
    return c && (!c->NeedsSelection || !FCurrentBuild.isEmpty());
}

// The result tells whether the command was accepted, not whether anything changed: a declined
// Delete or a MoveUp on the first build also returns true. False means the name is unknown or the
// command needs a current build and there is none.
bool TFxnBuildSettingsLogic::RunCommand(const QString& aName) {
    if (!IsCommandEnabled(aName)) return false;
    const TFxnBuildCommand& c = *FindCommand(aName);
    TFxnBuilds& builds = FConnection.Builds();
    // Tests the first character of the kind; an empty string marks a command that adds nothing.
    if (*c.Kind) {
        AddBuild(key(c.Kind));
    } else if (aName == u"Rename") {
        // The window opens the in-place editor; nothing is stored yet.
    } else if (aName == u"Delete") {
        // Without a confirmation handler nothing is deleted, just as when the user declines.
        if (!OnConfirm ||
            !OnConfirm(QStringLiteral("Delete this build ? This action can't be undone.")))
            return true;
        builds.DeleteBuild(FCurrentBuild);
        // The id no longer names a build, so it is cleared to put the other methods back into
        // their state without a current build.
        FCurrentBuild.clear();
    } else if (aName == u"Duplicate") {
        // An empty id means that no copy was made, and the selection request stays as it was.
        // Otherwise the last row is requested, which relies on the copy standing at the end of the
        // list.
        if (!FConnection.BuildsEx().DuplicateBuild(FCurrentBuild).isEmpty())
            FNodeIndexToSelect = static_cast<int>(builds.GetBuildList().size()) - 1;
    } else if (aName == u"MoveUp" || aName == u"MoveDown") {
        const bool up = aName == u"MoveUp";
        const QString other =
            up ? builds.GetBuildPrevious(FCurrentBuild) : builds.GetBuildNext(FCurrentBuild);
        // The build is already first or last, so there is no neighbour to move past.
        if (other.isEmpty()) return true;
        if (up)
            builds.MoveBuildBefore(FCurrentBuild, other);
        else
            builds.MoveBuildAfter(FCurrentBuild, other);
        // Looked up after the move, because the build's row has just changed.
        FNodeIndexToSelect = IndexOf(FCurrentBuild);
    } else {
        // The commands left here are EnableAll, EnableNone, Invert and OnlySelected. Each works
        // out the wanted state of a build from its present one.
        for (const TFxnBuildInfo& b : builds.GetBuildList()) {
            bool enabled = b.Enabled;
            if (aName == u"EnableAll")
                enabled = true;
            else if (aName == u"EnableNone")
                enabled = false;
            else if (aName == u"Invert")
                enabled = !b.Enabled;
            else
                enabled = b.Id == FCurrentBuild;
            // Writes just the builds whose state differs, so repeating EnableAll stores nothing.
            if (enabled != b.Enabled) builds.SetBuildEnabled(b.Id, enabled);
        }
    }
    return true;
}

// Creates an enabled build with the default name of its kind and asks for its row to be selected.
// The last row is taken, so this relies on new builds being added at the end of the list.
void TFxnBuildSettingsLogic::AddBuild(const QString& aKind) {
    TFxnBuilds& builds = FConnection.Builds();
    const QString id = builds.CreateBuild();
    // No build was created, so there is nothing to fill in and the selection request stays
    // unchanged.
    if (id.isEmpty()) return;
    builds.SetBuildKind(id, aKind);
    builds.SetBuildName(id, TFxnBuilds::DefaultBuildName(aKind));
    builds.SetBuildEnabled(id, true);
    FNodeIndexToSelect = static_cast<int>(builds.GetBuildList().size()) - 1;
}

TFxnBuildInfoArray TFxnBuildSettingsLogic::BuildList() {
    return FConnection.Builds().GetBuildList();
}

// Hands out the requested row and resets it to -1 in one step, so a second refresh of the list
// does not jump back to it. A result of -1 means that no row is requested.
int TFxnBuildSettingsLogic::TakeRowToSelect() {
    return std::exchange(FNodeIndexToSelect, -1);
}

// Searches a freshly read list and ignores the case of the id. A build that is not found gives -1,
// the same value TakeRowToSelect uses for no request.
int TFxnBuildSettingsLogic::IndexOf(const QString& aBuildId) {
    const TFxnBuildInfoArray list = BuildList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Id.compare(aBuildId, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// Returns false when the id is already current, so the caller can skip a reload. The id is not
// checked against the build list, and an empty one means no current build.
bool TFxnBuildSettingsLogic::SetCurrentBuild(const QString& aBuildId) {
    if (aBuildId == FCurrentBuild) return false;
    FCurrentBuild = aBuildId;
    return true;
}

void TFxnBuildSettingsLogic::SetBuildEnabled(const QString& aBuildId, bool aEnabled) {
    FConnection.Builds().SetBuildEnabled(aBuildId, aEnabled);
}

void TFxnBuildSettingsLogic::RenameBuild(const QString& aBuildId, const QString& aName) {
    TFxnBuilds& builds = FConnection.Builds();
    builds.SetBuildName(aBuildId, aName);
    // A build with a blank output path gets a proposed one stored along with its new name. A path
    // that is already set is kept, even if it was derived from the old name.
    if (builds.GetBuildOutput(aBuildId).trimmed().isEmpty())
        builds.SetBuildOutput(aBuildId,
                              FConnection.BuildsEx().GetValidBuildOutput(aBuildId, QString()));
}

// The path is completed for display and not written back; CommitOutput is what stores one.
QString TFxnBuildSettingsLogic::OutputShown() {
    if (FCurrentBuild.isEmpty()) return {};
    return FConnection.BuildsEx().GetValidBuildOutput(
        FCurrentBuild, FConnection.Builds().GetBuildOutput(FCurrentBuild));
}

TFxnOutputMark TFxnBuildSettingsLogic::ValidateOutput(const QString& aPath) const {
    if (!FFiles || aPath.trimmed().isEmpty()) return TFxnOutputMark::None;
    // The folder that will hold the output is examined, not the output file, which may not exist
    // yet.
    QString folder = QFileInfo(aPath.trimmed()).path();
    // A relative path counts from the project's folder, not from the working directory. With the
    // project in /work, "Output/Help.chm" leads to /work/Output, and a bare "Help.chm" has the
    // folder ".", which cleanPath reduces to /work.
    if (QDir::isRelativePath(folder)) {
        const QString project = FConnection.Projects().GetProjectName();
        folder = QDir(QFileInfo(project).absolutePath()).filePath(folder);
    }
    const TFxnDirectoryInfo info = FFiles->GetDirectoryInfo(QDir::cleanPath(folder), true);
    // An examination that failed marks nothing: the mark is advisory.
    if (!info.Error.isEmpty()) return TFxnOutputMark::None;
    // Existence is tested before write access, so a missing folder is reported as missing and not
    // as unwritable.
    if (!info.Exists) return TFxnOutputMark::Missing;
    return info.IsWritable ? TFxnOutputMark::None : TFxnOutputMark::Unwritable;
}

QString TFxnBuildSettingsLogic::OutputMarkText(TFxnOutputMark aMark) {
    switch (aMark) {
        case TFxnOutputMark::Missing:
            return QStringLiteral(
                "This directory doesn't exist. Folionix will try to create it: make sure that "
                "the path is correct and writable.");
        case TFxnOutputMark::Unwritable:
            return QStringLiteral(
                "Folionix can't write in this directory: make sure that the path is correct and "
                "that you have write access or the generation might fail.");
        case TFxnOutputMark::None:
            break;
    }
    return {};
}

void TFxnBuildSettingsLogic::CommitOutput(const QString& aPath) {
    if (!FCurrentBuild.isEmpty()) FConnection.Builds().SetBuildOutput(FCurrentBuild, aPath);
}

// The number of template variables comes from the caller, since this class does not keep the
// template's variable list.
bool TFxnBuildSettingsLogic::IsPageVisible(TFxnBuildSettingsPage aPage,
                                           int aTemplateVariableCount) {
    if (FCurrentBuild.isEmpty()) return false;
    // Lower case here lets a kind stored as "CHM" or "Pdf" match the comparisons below.
    const QString kind = FConnection.Builds().GetBuildKind(FCurrentBuild).toLower();
    switch (aPage) {
        case TFxnBuildSettingsPage::TemplateSettings:
            return aTemplateVariableCount > 0;
        case TFxnBuildSettingsPage::ChmSettings:
            return kind == u"chm";
        case TFxnBuildSettingsPage::PdfSettings:
            return kind == u"pdf";
        default:
            return true;
    }
}

// Lists the build's own kind first, then the custom tags with the linked ones checked. StoreTags
// takes the same entries back.
std::vector<TFxnCheckEntry> TFxnBuildSettingsLogic::TagEntries() {
    std::vector<TFxnCheckEntry> entries;
    if (FCurrentBuild.isEmpty()) return entries;
    const QString kind = FConnection.Builds().GetBuildKind(FCurrentBuild);
    // The kind is shown checked but not enabled, so the user can't remove it, and StoreTags leaves
    // it out because it skips entries that are not enabled.
    entries.push_back({kind, kind, true, false});
    const QStringList linked = FConnection.BuildsTags().GetTagsAssociatedWithBuild(FCurrentBuild);
    for (const QString& tag : FConnection.Tags().GetTagListCustom())
        entries.push_back({tag, tag, linked.contains(tag, Qt::CaseInsensitive), true});
    return entries;
}

// Replaces all tag links of the build, so aEntries must be the full list: a linked tag missing
// from it loses its link.
void TFxnBuildSettingsLogic::StoreTags(const std::vector<TFxnCheckEntry>& aEntries) {
    if (FCurrentBuild.isEmpty()) return;
    TFxnBuildsTags& links = FConnection.BuildsTags();
    links.DissociateAllForBuild(FCurrentBuild);
    for (const TFxnCheckEntry& e : aEntries)
        if (e.Enabled && e.Checked) links.AssociateBuildWithTag(FCurrentBuild, e.Id);
}

// A build without any status link counts as linked to all of them, so each entry is then checked.
std::vector<TFxnCheckEntry> TFxnBuildSettingsLogic::StatusEntries() {
    std::vector<TFxnCheckEntry> entries;
    if (FCurrentBuild.isEmpty()) return entries;
    const QStringList linked =
        FConnection.BuildsStatus().GetStatusAssociatedWithBuild(FCurrentBuild);
    for (const TFxnStatusInfo& s : FConnection.Status().GetStatusList())
        entries.push_back(
            {s.Id, s.Caption, linked.isEmpty() || linked.contains(s.Id, Qt::CaseInsensitive)});
    return entries;
}

// Replaces all status links, so it needs the full list as well. No links at all is read by
// StatusEntries as all statuses, so storing with nothing checked shows everything checked the next
// time.
void TFxnBuildSettingsLogic::StoreStatuses(const std::vector<TFxnCheckEntry>& aEntries) {
    if (FCurrentBuild.isEmpty()) return;
    TFxnBuildsStatus& links = FConnection.BuildsStatus();
    links.DissociateAllForBuild(FCurrentBuild);
    for (const TFxnCheckEntry& e : aEntries)
        if (e.Checked) links.AssociateBuildWithStatus(FCurrentBuild, e.Id);
}

// One row for each setting: caption, storage key, kind of value, default and group. SettingValue
// and StoreSetting work from these rows alone, so a new setting needs a row and no new code there.
// Stored values are found by the key, so a caption can be changed freely while a changed key loses
// them.
const std::vector<TFxnSettingRow>& TFxnBuildSettingsLogic::ChmRows() {
    using K = TFxnSettingKind;
    // Group names are also what ResetGroup compares its argument with, so a caller must pass the
    // same text.
    static const char* const kButtons = "Visible buttons";
    static const char* const kWindow = "Window size and position";
    static const char* const kTabs = "Tab settings";
    static const std::vector<TFxnSettingRow> rows{
        {"Show / Hide", "WinBtnShowHideVisible", K::Bool, "True", kButtons},
        {"Locate", "WinBtnLocateVisible", K::Bool, "False", kButtons},
        {"Previous", "WinBtnPreviousVisible", K::Bool, "True", kButtons},
        {"Next", "WinBtnNextVisible", K::Bool, "True", kButtons},
        {"Stop", "WinBtnStopVisible", K::Bool, "False", kButtons},
        {"Refresh", "WinBtnRefreshVisible", K::Bool, "False", kButtons},
        {"Home", "WinBtnHomeVisible", K::Bool, "True", kButtons},
        {"Print", "WinBtnPrintVisible", K::Bool, "True", kButtons},
        {"Options", "WinBtnOptionsVisible", K::Bool, "True", kButtons},
        {"Jump 1", "WinBtnJump1Visible", K::Bool, "False", kButtons},
        {"Jump 2", "WinBtnJump2Visible", K::Bool, "False", kButtons},
        {"Home URL :", "WinHomeUrl", K::Text, "", kButtons},
        {"Jump 1 caption :", "WinJump1Caption", K::Text, "", kButtons},
        {"Jump 1 URL :", "WinJump1Url", K::Text, "", kButtons},
        {"Jump 2 caption :", "WinJump2Caption", K::Text, "", kButtons},
        {"Jump 2 URL :", "WinJump2Url", K::Text, "", kButtons},
        {"Show text on toolbar buttons", "WinBtnCaptionVisible", K::Bool, "True", kButtons},
        {"Left :", "WinPosLeft", K::Text, "-1", kWindow},
        {"Top :", "WinPosTop", K::Text, "-1", kWindow},
        {"Right :", "WinPosRight", K::Text, "-1", kWindow},
        {"Bottom :", "WinPosBottom", K::Text, "-1", kWindow},
        {"Save user-defined size and position", "WinPosSave", K::Bool, "True", kWindow},
        {"Panel width :", "WinTabNavWidth", K::Text, "200", kTabs},
        {"Font :", "WinTabFontName", K::Text, "Arial", kTabs},
        {"Size :", "WinTabFontSize", K::Text, "8", kTabs},
        {"Navigation tab visible", "WinTabNavVisible", K::Bool, "True", kTabs},
        {"Search tab visible", "WinTabSearchVisible", K::Bool, "True", kTabs},
        {"Favorite tab visible", "WinTabFavoriteVisible", K::Bool, "True", kTabs},
    };
    return rows;
}

// Rows of the PDF pages, built like those of ChmRows. Index rows hold a position in a list of
// choices as a number written as text, so reordering the choices would change the meaning of
// stored values.
const std::vector<TFxnSettingRow>& TFxnBuildSettingsLogic::PdfRows() {
    using K = TFxnSettingKind;
    static const char* const kViewer = "Viewer settings";
    static const char* const kSecurity = "Security";
    static const char* const kFonts = "Fonts";
    // "Printing:" and "Copying:" are pairs of these flags (PrintingIndex, CopyingIndex).
    static const std::vector<TFxnSettingRow> rows{
        {"Page layout :", "PdfPageLayout", K::Index, "1", kViewer},
        {"Page mode :", "PdfPageMode", K::Index, "0", kViewer},
        {"Center Window", "PdfCenterWindow", K::Bool, "False", kViewer},
        {"Fit Window", "PdfFitWindow", K::Bool, "False", kViewer},
        {"Hide Menu Bar", "PdfHideMenu", K::Bool, "False", kViewer},
        {"Hide Toolbar", "PdfHideToolbar", K::Bool, "False", kViewer},
        {"Hide Windows UI", "PdfHideWindowUI", K::Bool, "False", kViewer},
        {"Compression level", "PdfCompressionLevel", K::Index, "3", kSecurity},
        {"Encrypt document", "PdfEncrypted", K::Bool, "False", kSecurity},
        {"Level :", "PdfEncryptionLevel", K::Index, "1", kSecurity},
        {"Owner password :", "PdfOwnerPwd", K::Text, "", kSecurity},
        {"User password :", "PdfUserPwd", K::Text, "", kSecurity},
        {"Print", "PdfPermPrint", K::Bool, "True", kSecurity},
        {"High resolution printing", "PdfPermHighResPrint", K::Bool, "True", kSecurity},
        {"Accessibility", "PdfPermAccessibility", K::Bool, "True", kSecurity},
        {"Copy", "PdfPermCopy", K::Bool, "True", kSecurity},
        {"Modify", "PdfPermModify", K::Bool, "True", kSecurity},
        {"Form Fill", "PdfPermFormFill", K::Bool, "True", kSecurity},
        {"Annotation", "PdfPermAnnotation", K::Bool, "True", kSecurity},
        {"Document Assembly", "PdfPermDocAssembly", K::Bool, "True", kSecurity},
        {"True type font embedding", "PdfFontEmbed", K::Index, "1", kFonts},
        {"Font embedding exclusion list", "PdfFontEmbedExclude", K::List,
         "Arial,Courier,Courier New,Times New Roman", kFonts},
    };
    return rows;
}

// Turns a stored value into the text its editor shows, with the row's default for a key that is
// not set. StoreSetting does the reverse, so the two must treat each kind alike.
QString TFxnBuildSettingsLogic::SettingValue(const TFxnSettingRow& aRow) {
    const QString def = QString::fromLatin1(aRow.Default);
    if (FCurrentBuild.isEmpty()) return def;
    TFxnBuildsMeta& meta = FConnection.BuildsMeta();
    switch (aRow.Kind) {
        case TFxnSettingKind::Bool:
            // The text is one of two fixed spellings, "True" or "False", and StoreSetting compares
            // with the first exactly, including case.
            return meta.GetItemMetaBoolValue(FCurrentBuild, key(aRow.Key), def == u"True")
                       ? QStringLiteral("True")
                       : QStringLiteral("False");
        case TFxnSettingKind::Index:
            return QString::number(
                meta.GetItemMetaIntValue(FCurrentBuild, key(aRow.Key), def.toInt()));
        case TFxnSettingKind::Text:
            return meta.GetItemMetaStringValue(FCurrentBuild, key(aRow.Key), def);
        case TFxnSettingKind::List:
            // One item a line in the memo; stored separated by commas as the generator reads it.
            return meta.GetItemMetaStringValue(FCurrentBuild, key(aRow.Key), def)
                .split(u',', Qt::SkipEmptyParts)
                .join(u'\n');
    }
    return def;
}

// Takes the text form that SettingValue gives. An Index text that is not a number is stored as 0,
// because toInt returns 0 when it fails.
void TFxnBuildSettingsLogic::StoreSetting(const TFxnSettingRow& aRow, const QString& aValue) {
    if (FCurrentBuild.isEmpty()) return;
    TFxnBuildsMeta& meta = FConnection.BuildsMeta();
    switch (aRow.Kind) {
        case TFxnSettingKind::Bool:
            meta.SetItemMetaBoolValue(FCurrentBuild, key(aRow.Key), aValue == u"True");
            break;
        case TFxnSettingKind::Index:
            meta.SetItemMetaIntValue(FCurrentBuild, key(aRow.Key), aValue.toInt());
            break;
        case TFxnSettingKind::Text:
            meta.SetItemMetaStringValue(FCurrentBuild, key(aRow.Key), aValue);
            break;
        case TFxnSettingKind::List: {
            QStringList items;
            // Trims each line and drops blank ones, so "Arial", an empty line and " Courier " are
            // stored as "Arial,Courier".
            for (const QString& line : aValue.split(u'\n')) {
                const QString item = line.trimmed();
                if (!item.isEmpty()) items << item;
            }
            meta.SetItemMetaStringValue(FCurrentBuild, key(aRow.Key), items.join(u','));
            break;
        }
    }
}

// Stores the defaults as values of their own instead of removing the keys, so a default changed
// later in the table does not reach a build that was reset. The default of a List row has commas
// and no line breaks; StoreSetting takes it as a single item and stores it unchanged.
void TFxnBuildSettingsLogic::ResetGroup(const std::vector<TFxnSettingRow>& aRows,
                                        const QString& aGroup) {
    for (const TFxnSettingRow& row : aRows)
        if (aGroup == QLatin1String(row.Group)) StoreSetting(row, QString::fromLatin1(row.Default));
}

// Folds two flags into one choice: 2 when the second is set, whatever the first says, 1 when just
// the first is set, 0 when neither is. Both count as set until stored, so an untouched build gives
// 2, the same as no build at all.
int TFxnBuildSettingsLogic::PairIndex(const char* aFirst, const char* aSecond) {
    TFxnBuildsMeta& meta = FConnection.BuildsMeta();
    if (FCurrentBuild.isEmpty()) return 2;
    if (meta.GetItemMetaBoolValue(FCurrentBuild, key(aSecond), true)) return 2;
    return meta.GetItemMetaBoolValue(FCurrentBuild, key(aFirst), true) ? 1 : 0;
}

void TFxnBuildSettingsLogic::SetPairIndex(const char* aFirst, const char* aSecond, int aIndex) {
    // An index outside 0 to 2, such as -1 for no selection in a list, changes nothing.
    if (FCurrentBuild.isEmpty() || aIndex < 0 || aIndex > 2) return;
    TFxnBuildsMeta& meta = FConnection.BuildsMeta();
    // Index 0 stores False and False, 1 stores True and False, 2 stores True and True. The second
    // flag is thus not stored as set without the first.
    meta.SetItemMetaBoolValue(FCurrentBuild, key(aFirst), aIndex >= 1);
    meta.SetItemMetaBoolValue(FCurrentBuild, key(aSecond), aIndex == 2);
}

// Uses the same two keys as the "Print" and "High resolution printing" rows of PdfRows, so a
// change made through either way shows in both.
int TFxnBuildSettingsLogic::PrintingIndex() {
    return PairIndex("PdfPermPrint", "PdfPermHighResPrint");
}

void TFxnBuildSettingsLogic::SetPrintingIndex(int aIndex) {
    SetPairIndex("PdfPermPrint", "PdfPermHighResPrint", aIndex);
}

// Accessibility is the lower step here: 1 allows it without copying, and 2 allows both.
int TFxnBuildSettingsLogic::CopyingIndex() {
    return PairIndex("PdfPermAccessibility", "PdfPermCopy");
}

void TFxnBuildSettingsLogic::SetCopyingIndex(int aIndex) {
    SetPairIndex("PdfPermAccessibility", "PdfPermCopy", aIndex);
}

// The kind is matched with its case. An unknown kind gives None, which makes TemplateSettingRows
// leave the variable out and StoreTemplateSetting ignore it, so a new kind has to be added here
// first.
TFxnTemplateEditor TFxnBuildSettingsLogic::EditorFor(const QString& aVariableKind) {
    static const std::map<QString, TFxnTemplateEditor> editors{
        {"string", TFxnTemplateEditor::Text},    {"memo", TFxnTemplateEditor::Memo},
        {"int", TFxnTemplateEditor::Spin},       {"bool", TFxnTemplateEditor::Check},
        {"color", TFxnTemplateEditor::Color},    {"enum", TFxnTemplateEditor::List},
        {"libpicture", TFxnTemplateEditor::List}};
    const auto it = editors.find(aVariableKind);
    return it == editors.end() ? TFxnTemplateEditor::None : it->second;
}

namespace {

const QString& localized(const QString& aLanguage, const QString& aDefault, const QString& aDe,
                         const QString& aEs, const QString& aFr) {
    // Matches by prefix, so "de", "de-AT" and "de_CH" all choose German. Any other language gets
    // the default text.
    const QString* text = aLanguage.startsWith(u"de")   ? &aDe
                          : aLanguage.startsWith(u"es") ? &aEs
                          : aLanguage.startsWith(u"fr") ? &aFr
                                                        : &aDefault;
    // A translation left empty in the template falls back to the default text, so a caption does
    // not vanish.
    return text->isEmpty() ? aDefault : *text;
}

}  // namespace

QString TFxnBuildSettingsLogic::CaptionFor(const TFxnTemplateVariableInfo& aVariable,
                                           const QString& aLanguage) {
    return localized(aLanguage, aVariable.name, aVariable.name_de, aVariable.name_es,
                     aVariable.name_fr);
}

// Appends the default to the description, for example "Show the logo (default: checked)" for a
// bool whose default is "1". Defaults of other kinds appear as the template writes them.
QString TFxnBuildSettingsLogic::DescriptionFor(const TFxnTemplateVariableInfo& aVariable,
                                               const QString& aLanguage) {
    const QString def =
        aVariable.kind == u"bool"
            ? (aVariable.default_ == u"1" ? QStringLiteral("checked") : QStringLiteral("unchecked"))
            : aVariable.default_;
    // All three texts go into one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside a description would be taken for a marker.
    return QStringLiteral("%1 (%2: %3)")
        .arg(localized(aLanguage, aVariable.description, aVariable.description_de,
                       aVariable.description_es, aVariable.description_fr),
             QStringLiteral("default"), def);
}

// The number holds red in its lowest byte, then green, then blue, while the text puts red first.
// 0x336699 therefore becomes "#996633", and 255 becomes "#FF0000". Bits above the lowest 24 are
// ignored.
QString TFxnBuildSettingsLogic::ColorToText(int aColor) {
    const auto c = static_cast<unsigned>(aColor);
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The reverse of ColorToText: swaps the outer bytes and keeps green in place, so "#996633" becomes
// 0x336699, which is 3368601. The # may be missing. Text that is not six hex digits long, such as
// "#FFF", or that can't be read as a number gives 0, which is black.
int TFxnBuildSettingsLogic::TextToColor(const QString& aText) {
    const QString hex = aText.startsWith(u'#') ? aText.mid(1) : aText;
    if (hex.size() != 6) return 0;
    bool ok = false;
    const unsigned rgb = hex.toUInt(&ok, 16);
    if (!ok) return 0;
    return static_cast<int>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// Builds one editor row for each template variable of a known kind, in the template's order. The
// value is the one stored for the current build or else the template's default, brought into the
// form the editor expects. Without a current build all rows show defaults.
std::vector<TFxnTemplateSettingRow> TFxnBuildSettingsLogic::TemplateSettingRows(
    const TFxnTemplateVariableInfoArray& aVariables, const QString& aLanguage) {
    std::vector<TFxnTemplateSettingRow> rows;
    TFxnBuildsMeta& meta = FConnection.BuildsMeta();
    // Filled at the first picture variable and then shared, so the library is read at most once
    // per call and not at all for a template without picture variables.
    std::vector<TFxnChoice> pictures;
    bool picturesRead = false;
    for (const TFxnTemplateVariableInfo& v : aVariables) {
        TFxnTemplateSettingRow row{v.id, CaptionFor(v, aLanguage),    EditorFor(v.kind), {},
                                   {},   DescriptionFor(v, aLanguage)};
        if (row.Editor == TFxnTemplateEditor::None) continue;
        // A text no stored value holds tells an unset key from one stored with the default.
        static const QString kUnset(QChar(0x1));
        const QString raw = FCurrentBuild.isEmpty()
                                ? kUnset
                                : meta.GetItemMetaStringValue(FCurrentBuild, v.id, kUnset);
        const bool isStored = raw != kUnset;
        const QString stored = isStored ? raw : v.default_;
        if (v.kind == u"bool") {
            // Stored values may be "True" in any case or "1", while a template default counts as
            // on just when it is "1".
            const bool on =
                isStored ? (stored.compare(u"True", Qt::CaseInsensitive) == 0 || stored == u"1")
                         : v.default_ == u"1";
            row.Value = on ? QStringLiteral("True") : QStringLiteral("False");
        } else if (v.kind == u"color") {
            bool ok = false;
            const int color = stored.toInt(&ok);
            // The two sources are written differently: a stored colour is a decimal number, a
            // default is hex text. Stored "255" and default "#FF0000" both show as "#FF0000". A
            // stored text that is not a number falls back to the default.
            row.Value = isStored && ok ? ColorToText(color) : ColorToText(TextToColor(v.default_));
        } else if (v.kind == u"enum") {
            QStringList values = v.values.split(u'|', Qt::SkipEmptyParts);
            // Choices are sorted for the user unless the template's extra text contains
            // "notsorted", which keeps the order it lists them in.
            if (!v.extra.contains(u"notsorted")) values.sort(Qt::CaseInsensitive);
            for (const QString& value : values) row.Choices.push_back({value, value});
            row.Value = stored;
        } else if (v.kind == u"libpicture") {
            if (!picturesRead) {
                // The empty first choice lets the user pick no picture.
                pictures.push_back({});
                for (const TFxnLibraryItemsInfo& item :
                     FConnection.LibraryItems().GetItemList({kFxnLibKindPicture}))
                    pictures.push_back({item.Caption, item.Id});
                // Sorting starts after the first entry so that the empty choice stays on top.
                // Pictures whose captions differ in case at most keep the library's order.
                std::stable_sort(pictures.begin() + 1, pictures.end(),
                                 [](const TFxnChoice& a, const TFxnChoice& b) {
                                     return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
                                 });
                picturesRead = true;
            }
            row.Choices = pictures;
            row.Value = stored;
        } else {
            row.Value = stored;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes the forms that TemplateSettingRows reads back: "True" or "False" for a bool, a decimal
// number for a colour, the text itself for the rest. "#FF0000" is stored as "255", and a colour
// text that TextToColor can't read as "0".
void TFxnBuildSettingsLogic::StoreTemplateSetting(const TFxnTemplateVariableInfo& aVariable,
                                                  const QString& aValue) {
    if (FCurrentBuild.isEmpty() || EditorFor(aVariable.kind) == TFxnTemplateEditor::None) return;
    TFxnBuildsMeta& meta = FConnection.BuildsMeta();
    if (aVariable.kind == u"bool")
        meta.SetItemMetaStringValue(
            FCurrentBuild, aVariable.id,
            aValue == u"True" ? QStringLiteral("True") : QStringLiteral("False"));
    else if (aVariable.kind == u"color")
        meta.SetItemMetaStringValue(FCurrentBuild, aVariable.id,
                                    QString::number(TextToColor(aValue)));
    else
        meta.SetItemMetaStringValue(FCurrentBuild, aVariable.id, aValue);
}

// An empty result means no override. An override stored as empty text reads the same, so
// SetVariableOverride with an empty value has the effect of removing it.
QString TFxnBuildSettingsLogic::VariableOverride(const QString& aItemId) {
    if (FCurrentBuild.isEmpty()) return {};
    return FConnection.BuildsMeta().GetItemMetaStringValue(FCurrentBuild,
                                                           kVarOverridePrefix + aItemId, {});
}

void TFxnBuildSettingsLogic::SetVariableOverride(const QString& aItemId, const QString& aValue) {
    if (!FCurrentBuild.isEmpty())
        FConnection.BuildsMeta().SetItemMetaStringValue(FCurrentBuild, kVarOverridePrefix + aItemId,
                                                        aValue);
}

TFxnTemplateInfo TFxnBuildSettingsLogic::CurrentTemplate() {
    TFxnTemplates* templates = TFxnTemplates::Global();
    if (FCurrentBuild.isEmpty() || !templates) return {};
    TFxnBuilds& builds = FConnection.Builds();
    const QString kind = builds.GetBuildKind(FCurrentBuild);
    TFxnTemplateInfo info =
        templates->GetTemplateFromName(builds.GetBuildTemplate(FCurrentBuild), kind);
    // An empty folder is taken as the sign that no template was found. The default of the build's
    // kind then steps in, which covers both a build without a template name and one whose template
    // is gone.
    if (info.folder.isEmpty()) info = templates->GetDefaultTemplateFor(kind);
    return info;
}

// Returns the stored name without looking it up, so a template that can't be found is still shown
// by name while CurrentTemplate falls back to the default.
QString TFxnBuildSettingsLogic::TemplateShown() {
    if (FCurrentBuild.isEmpty()) return {};
    const QString name = FConnection.Builds().GetBuildTemplate(FCurrentBuild);
    if (!name.isEmpty()) return name;
    TFxnTemplates* templates = TFxnTemplates::Global();
    return templates
               ? templates->GetDefaultTemplateFor(FConnection.Builds().GetBuildKind(FCurrentBuild))
                     .name
               : QString();
}

// Offers just the templates that fit the build's kind, compared without case. Without a current
// build or a template registry the list is empty.
TFxnTemplateInfoArray TFxnBuildSettingsLogic::TemplatesOfKind() {
    TFxnTemplateInfoArray list;
    TFxnTemplates* templates = TFxnTemplates::Global();
    if (FCurrentBuild.isEmpty() || !templates) return list;
    const QString kind = FConnection.Builds().GetBuildKind(FCurrentBuild);
    for (const TFxnTemplateInfo& t : templates->GetTemplateList())
        if (t.kind.compare(kind, Qt::CaseInsensitive) == 0) list.push_back(t);
    return list;
}

// The name is stored without a check against TemplatesOfKind. An empty name brings back the
// default template of the kind.
void TFxnBuildSettingsLogic::SetTemplate(const QString& aName) {
    if (!FCurrentBuild.isEmpty()) FConnection.Builds().SetBuildTemplate(FCurrentBuild, aName);
}

// Lists the library's variables in the order the library returns them. It doesn't depend on the
// current build, so it also works while none is selected.
std::vector<TFxnChoice> TFxnBuildSettingsLogic::Variables() {
    std::vector<TFxnChoice> list;
    for (const TFxnLibraryItemsInfo& item :
         FConnection.LibraryItems().GetItemList({kFxnLibKindVariable}))
        list.push_back({item.Caption, item.Id});
    return list;
}

}  // namespace fxn

// The application data module: project commands.
#include "shell/m_Cli_General.h"

#include <QApplication>
#include <QGuiApplication>
#include <QColorDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QKeySequence>
#include <QUrl>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/FxnServer_Intf.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Styles.h"
#include "richtext/RVStyle.h"
#include "platform/container/Container.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/ui/Actions.h"
#include "shell/u_Cli_ImageLists.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.LibraryItems.h"

namespace fxn {

namespace {
// Borrowed pointer behind Instance(). The constructor sets it as its last step, so a constructor
// that throws never leaves it pointing at a half-built module. The destructor clears it only when
// it still points at the object being destroyed: if a second module has been created meanwhile,
// destroying the first one leaves the newer pointer in place.
TmodGeneral* gInstance = nullptr;

// Help topic passed along with LockedText(), both when a save fails in NotifySaveError and when
// OpenProject meets a locked file.
constexpr int kHelpCtxLocked = 158;
constexpr int kHelpCtxTooOld = 159;

// Turns the two flags of OpenProject into text, because the log call there takes its arguments as
// strings.
QString BoolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// A function and not a constant, so FxnTr runs when the message is needed and not during static
// initialisation before main. Saving and opening share this text, which keeps the two messages
// identical.
QString LockedText() {
    return FxnTr(
        "This project is already opened by another software or instance of Folionix. Please close "
        "the project first.");
}

using R = TFxnUpdateRule;
using K = TFxnActionKind;

// Every action: own commands by category, then the rich-text actions by category.
const std::vector<TFxnActionRow> kActions = {
    {"actnNewProject", "Project", "New project", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"actnOpen", "Project", "Open project", R::None, K::Command, nullptr, 0, false, false, true},
    {"actnSave", "Project", "Save", R::Save, K::Command, nullptr, 0, false, false, true},
    {"actnSaveAs", "Project", "Save as", R::SaveAs, K::Command, nullptr, 0, false, false, true},
    {"actnClose", "Project", "Close", R::ProjectIsOpen, K::Command, nullptr, 0, false, false, true},
    {"actnImport", "Project", "Import", R::None, K::Command, nullptr, 0, false, false, true},
    {"actnProjectOptions", "Project", "Project options", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnGenerate", "Project", "Generate help", R::ProjectIsOpen, K::Command, nullptr, 0, false,
     false, true},
    {"actnAnalyze", "Project", "Analyze project", R::ProjectIsOpen, K::Command, nullptr, 0, false,
     false, true},
    {"actnVacuumProject", "Project", "Vacuum Project", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnBackupProject", "Project", "Backup Project...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnServerConnect", "Project", "Connect to Server", R::ServerIsDisconnected, K::Command,
     nullptr, 0, false, false, true},
    {"actnServerDisconnect", "Project", "Disconnect", R::ServerIsConnected, K::Command, nullptr, 0,
     false, false, true},
    {"actnOptions", "Application", "Options", R::None, K::Command, nullptr, 0, false, false, true},
    {"actnExit", "Application", "Exit", R::None, K::Command, nullptr, 0, false, false, true},
    {"actnHistoryPrevious", "Application", "Previous", R::HistoryPrevious, K::Command, nullptr, 0,
     false, false, true},
    {"actnHistoryNext", "Application", "Next", R::HistoryNext, K::Command, nullptr, 0, false, false,
     true},
    {"actnCut", "Clipboard", "Cut", R::Copy, K::Command, nullptr, 0, false, false, true},
    {"actnCopy", "Clipboard", "Copy", R::Copy, K::Command, nullptr, 0, false, false, true},
    {"actnPaste", "Clipboard", "Paste", R::Paste, K::Command, nullptr, 0, false, false, true},
    {"actnPasteAsText", "Clipboard", "Paste as text", R::RichViewEditIsFocused, K::Command, nullptr,
     0, false, false, true},
    {"actnPasteSpecial", "Clipboard", "Paste Special...", R::RichViewEditIsFocused, K::Command,
     nullptr, 0, false, false, true},
    {"actnSelectAll", "Clipboard", "Select all", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"actnTocAdd", "Toc", "Add topic", R::ProjectIsOpen, K::Command, nullptr, 0, false, false,
     true},
    {"actnTocAddChild", "Toc", "Add child topic", R::ProjectIsOpen, K::Command, nullptr, 0, false,
     false, true},
    {"actnTocAddBefore", "Toc", "Add before selected topic", R::ProjectIsOpenAndTopicSelected,
     K::Command, nullptr, 0, false, false, true},
    {"actnTocAddAfter", "Toc", "Add after selected topic", R::ProjectIsOpenAndTopicSelected,
     K::Command, nullptr, 0, false, false, true},
    {"actnTocDelete", "Toc", "Delete", R::ProjectIsOpenAndTopicSelected, K::Command, nullptr, 0,
     false, false, true},
    {"actnTocRename", "Toc", "Rename", R::ProjectIsOpenAndTopicOrProjectSelected, K::Command,
     nullptr, 0, false, false, true},
    {"actnMoveUp", "Toc", "Move up", R::ProjectIsOpenAndTopicSelected, K::Command, nullptr, 0,
     false, false, true},
    {"actnMoveLeft", "Toc", "Move left", R::ProjectIsOpenAndTopicSelected, K::Command, nullptr, 0,
     false, false, true},
    {"actnMoveRight", "Toc", "Move right", R::ProjectIsOpenAndTopicSelected, K::Command, nullptr, 0,
     false, false, true},
    {"actnMoveDown", "Toc", "Move down", R::ProjectIsOpenAndTopicSelected, K::Command, nullptr, 0,
     false, false, true},
    {"actnTocSetDefaultIcon", "Toc", "Restore default icon", R::TocRename, K::Command, nullptr, 0,
     false, false, true},
    {"actnTocExtendedView", "Toc", "Compact / Extended view", R::ProjectIsOpen, K::Command, nullptr,
     0, true, false, true},
    {"actnTopicProperties", "Topic", "Topic properties", R::ProjectIsOpenAndTopicSelected,
     K::DropDown, nullptr, 0, false, false, true},
    {"actnTocTopicIcon", "Topic", "Topic icon", R::TocDelete, K::DropDown, nullptr, 0, false, false,
     true},
    {"actnTopicKind", "Topic", "Topic kind", R::ProjectIsOpenAndTopicSelected, K::DropDown, nullptr,
     0, false, false, true},
    {"actnTopicNormal", "Topic", "Normal topic", R::None, K::Command, nullptr, 10, false, true,
     true},
    {"actnTopicEmpty", "Topic", "Empty topic", R::None, K::Command, nullptr, 10, false, false,
     true},
    {"actnTopicLinkUrl", "Topic", "Show external URL", R::None, K::Command, nullptr, 10, false,
     false, true},
    {"actnTopicLinkFile", "Topic", "Include external file", R::None, K::Command, nullptr, 10, false,
     false, true},
    {"actnTopicOptions", "Topic", "Options", R::None, K::NoHandler, nullptr, 0, false, false, true},
    {"actnTopicHeaderOptions", "Topic", "Topic header", R::ProjectIsOpenAndTopicSelected,
     K::DropDown, nullptr, 0, false, false, true},
    {"actnTopicFooterOptions", "Topic", "Topic footer", R::ProjectIsOpenAndTopicSelected,
     K::DropDown, nullptr, 0, false, false, true},
    {"actnTopicHeaderDefault", "Topic", "Display topic title", R::None, K::Command, nullptr, 199,
     false, false, true},
    {"actnTopicHeaderCustom", "Topic", "Display custom text :", R::None, K::Command, nullptr, 199,
     false, false, true},
    {"actnTopicHeaderHidden", "Topic", "Hide the header", R::None, K::Command, nullptr, 199, false,
     false, true},
    {"actnTopicFooterDefault", "Topic", "Display project copyright", R::None, K::Command, nullptr,
     198, false, false, true},
    {"actnTopicFooterCustom", "Topic", "Display custom text", R::None, K::Command, nullptr, 198,
     false, false, true},
    {"actnTopicFooterHidden", "Topic", "Hide the footer", R::None, K::Command, nullptr, 198, false,
     false, true},
    {"actnTopicAddToKeywords", "Topic", "Add to keywords", R::RichViewEditIsFocused, K::Command,
     nullptr, 0, false, false, true},
    {"actnTopicConvertToSnippet", "Topic", "Convert to snippet...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnTopicStatus", "Topic", "Status", R::ProjectIsOpenAndTopicSelected, K::DropDown, nullptr,
     0, false, false, true},
    {"actnTopicVisibility", "Topic", "Visibility", R::ProjectIsOpenAndTopicSelected, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnTopicVisible", "Topic", "Visible", R::None, K::Command,
     "The topic is generated and visible in the table of contents", 17, false, false, true},
    {"actnTopicHiddenInToc", "Topic", "Hidden in table of contents", R::None, K::Command,
     "Topic is generated but hidden in the table of contents", 17, false, false, true},
    {"actnTopicHidden", "Topic", "Hidden", R::None, K::Command,
     "Topic is hidden and not generated in final documentation", 17, false, false, true},
    {"actnTopicIncludedInBuild", "Topic", "Included in builds", R::ProjectIsOpenAndTopicSelected,
     K::DropDown, nullptr, 0, false, false, true},
    {"actnTopicIncludedInBuildAll", "Topic", "All Builds", R::ProjectIsOpenAndTopicSelected,
     K::Command, nullptr, 0, false, false, true},
    {"actnKeywordAdd", "Keyword", "Add keyword", R::ProjectIsOpen, K::Command, nullptr, 0, false,
     false, true},
    {"actnKeywordAddChild", "Keyword", "Add child keyword", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnKeywordDelete", "Keyword", "Delete", R::ProjectIsOpenAndKeywordSelected, K::Command,
     nullptr, 0, false, false, true},
    {"actnKeywordMoveLeft", "Keyword", "Move left", R::ProjectIsOpenAndKeywordSelected, K::Command,
     nullptr, 0, false, false, true},
    {"actnKeywordMoveRight", "Keyword", "Move right", R::ProjectIsOpenAndKeywordSelected,
     K::Command, nullptr, 0, false, false, true},
    {"actnKeywordAssociation", "Keyword", "Associate with topic",
     R::ProjectIsOpenAndTopicAndKeywordSelected, K::Command, nullptr, 0, false, false, true},
    {"actnKeywordRename", "Keyword", "Rename", R::ProjectIsOpenAndKeywordSelected, K::Command,
     nullptr, 0, false, false, true},
    {"actnKeywordFilter", "Keyword", "Filtered", R::None, K::NoHandler, nullptr, 0, true, false,
     true},
    {"actnKeywordAssociatedTopics", "Keyword", "Associated topics",
     R::ProjectIsOpenAndKeywordSelected, K::Command, nullptr, 0, false, false, true},
    {"actnLibraryAdd", "Library", "Add item", R::ProjectIsOpen, K::DropDown, nullptr, 0, false,
     false, true},
    {"actnLibraryAddFolder", "Library", "Add folder...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryAddBarcode", "Library", "Add barcode...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryAddCounter", "Library", "Add counter...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryAddDocument", "Library", "Add document...", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnLibraryAddHtmlCode", "Library", "Add HTML code...", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnLibraryAddImage", "Library", "Add picture...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryAddImageMap", "Library", "Add image map...", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnLibraryAddMovie", "Library", "Add movie...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryAddVariable", "Library", "Add variable...", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnLibraryAddSnippet", "Library", "Add snippet...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryDelete", "Library", "Delete", R::ProjectIsOpenAndLibraryItemSelectedNotSystem,
     K::Command, nullptr, 0, false, false, true},
    {"actnLibraryEdit", "Library", "Item properties",
     R::ProjectIsOpenAndLibraryItemSelectedNotSystem, K::Command, nullptr, 0, false, false, true},
    {"actnLibraryInsert", "Library", "Insert in topic",
     R::ProjectIsOpenAndTopicAndLibraryItemSelected, K::Command, nullptr, 0, false, false, true},
    {"actnLibraryRename", "Library", "Rename", R::ProjectIsOpenAndLibraryItemSelectedNotSystem,
     K::Command, nullptr, 0, false, false, true},
    {"actnLibraryImport", "Library", "Import files", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnLibraryInsertContentInTopic", "Library", "Insert content in topic",
     R::ProjectIsOpenAndTopicAndLibraryItemSelected, K::Command, nullptr, 0, false, false, true},
    {"actnInsertPicture", "Insert", "Insert picture", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertPictureOther", "Insert", "Insert another picture...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertImageMap", "Insert", "Insert image map", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertImageMapOther", "Insert", "Insert another image map...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertVariable", "Insert", "Insert variable", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertVariableOther", "Insert", "Insert another variable...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertRemovePageBreak", "Insert", "Page break", R::RichViewEditIsFocused, K::Command,
     nullptr, 0, false, false, true},
    {"actnInsertDocument", "Insert", "Insert document", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertDocumentOther", "Insert", "Insert another document...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertDocumentInTopic", "Insert", "Insert content in topic...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertHtmlCode", "Insert", "Insert HTML code", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertHtmlCodeOther", "Insert", "Insert another HTML code...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertMovie", "Insert", "Insert movie", R::RichViewEditIsFocused, K::DropDown, nullptr, 0,
     false, false, true},
    {"actnInsertMovieOther", "Insert", "Insert another movie...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertTable", "Insert", "Insert table", R::ProjectIsOpenAndTopicSelected, K::Command,
     nullptr, 0, false, false, true},
    {"actnInsertCondition", "Insert", "Insert / Edit condition", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertSnippet", "Insert", "Insert snippet", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertSnippetOther", "Insert", "Insert another snippet...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertBarcode", "Insert", "Insert barcode", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertBarcodeOther", "Insert", "Insert another barcode...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnInsertCounter", "Insert", "Insert counter", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnInsertCounterOther", "Insert", "Insert another counter...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnPictureChange", "Picture", "Change Picture", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnPictureResetProperties", "Picture", "Reset Picture Properties", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnPictureResetPropertiesToOriginal", "Picture", "Reset using picture's default",
     R::RichViewEditIsFocused, K::Command, nullptr, 0, false, false, true},
    {"actnPictureResetSize", "Picture", "Reset Picture Size", R::RichViewEditIsFocused, K::Command,
     nullptr, 0, false, false, true},
    {"actnPictureResetSizeToOriginal", "Picture", "Reset using picture's default",
     R::RichViewEditIsFocused, K::Command, nullptr, 0, false, false, true},
    {"actnPictureAlign", "Picture", "Align", R::RichViewEditIsFocused, K::DropDown, nullptr, 0,
     false, false, true},
    {"actnPictureAlignBaseLine", "Picture", "Bottom to base line of text", R::RichViewEditIsFocused,
     K::Command, nullptr, 88, true, false, true},
    {"actnPictureMiddle", "Picture", "Middle to base line of text", R::RichViewEditIsFocused,
     K::Command, nullptr, 88, true, false, true},
    {"actnPictureAbsTop", "Picture", "Top to line top", R::RichViewEditIsFocused, K::Command,
     nullptr, 88, true, false, true},
    {"actnPictureAbsMiddle", "Picture", "Middle to line middle", R::RichViewEditIsFocused,
     K::Command, nullptr, 88, true, false, true},
    {"actnPictureAbsBottom", "Picture", "Bottom to line bottom", R::RichViewEditIsFocused,
     K::Command, nullptr, 88, true, false, true},
    {"actnPictureLeft", "Picture", "To left side", R::RichViewEditIsFocused, K::Command, nullptr,
     88, true, false, true},
    {"actnPictureRight", "Picture", "To right side", R::RichViewEditIsFocused, K::Command, nullptr,
     88, true, false, true},
    {"actnPictureConstrainProportions", "Picture", "Constrain Proportions",
     R::RichViewEditIsFocused, K::DropDown, nullptr, 0, true, true, true},
    {"actnPictureBackColor", "Picture", "Background Color", R::RichViewEditIsFocused, K::Command,
     nullptr, 0, false, false, true},
    {"actnGenerateQtHelp", "Generate", "Qt Help", R::ProjectIsOpen, K::Command, nullptr, 0, false,
     false, true},
    {"actnGenerateChmDoc", "Generate", "Chm Documentation", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnGenerateHtmlDoc", "Generate", "HTML Documentation", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnGenerateWordDoc", "Generate", "Word Documentation", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnGeneratePdfDoc", "Generate", "Pdf Documentation", R::ProjectIsOpen, K::Command, nullptr,
     0, false, false, true},
    {"actnGenerateEpubDoc", "Generate", "EPub EBook", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnGenerateMobiDoc", "Generate", "Mobipocket/Kindle EBook", R::ProjectIsOpen, K::Command,
     nullptr, 0, false, false, true},
    {"actnGenerateMarkdown", "Generate", "Markdown", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnManageBuildTags", "Generate", "Manage build tags...", R::ProjectIsOpen, K::Command,
     nullptr, 0, false, false, true},
    {"actnSearchFindAndReplace", "Search", "Find and replace", R::ProjectIsOpen, K::Command,
     nullptr, 0, false, false, true},
    {"actnSearchClearResults", "Search", "Clear results", R::SearchClearResults, K::Command,
     nullptr, 0, false, false, true},
    {"actnSearchLocate", "Search", "Locate", R::SearchLocate, K::Command, nullptr, 0, false, false,
     true},
    {"actnSpellLanguage", "Spell", "No dictionaries enabled", R::None, K::DropDown, nullptr, 0,
     false, false, true},
    {"actnSpellOptions", "Spell", "Spelling options", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"actnManageDictionaries", "Spell", "Install more dictionaries...", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"actnTopicStats", "Stats", "Topic Stats", R::ProjectIsOpen, K::Command, nullptr, 0, false,
     false, true},
    {"actnWordStats", "Stats", "Word Stats", R::None, K::NoHandler, nullptr, 0, false, false, true},
    {"acntStatusManage", "Status", "Manage statuses...", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"actnScriptEditor", "Tools", "Script Editor", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"actnReportTemplateEditor", "Tools", "Templates Editor", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"actnLaunchWebServer", "Tools", "Launch web server", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"actnLineSpacing", "RVE Paragraph", "Line and paragraph spacing", R::RichViewEditIsFocused,
     K::DropDown, nullptr, 0, false, false, true},
    {"actnParaBackColor", "RVE Paragraph", "Paragraph Background Color", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"actnTextFlow", "RVE Paragraph", "Text flow", R::RichViewEditIsFocused, K::DropDown, nullptr,
     0, false, false, true},
    {"actnConvertParagraphToLineBreaks", "RVE Paragraph", "Paragraph to line breaks",
     R::RichViewEditIsFocused, K::Command, nullptr, 0, false, false, true},
    {"actnFontColor", "RVE Text", "Font color", R::RichViewEditIsFocused, K::Command, nullptr, 0,
     false, false, true},
    {"actnFontHighlight", "RVE Text", "Text Highlight Color", R::RichViewEditIsFocused, K::Command,
     nullptr, 0, false, false, true},
    {"actnTextTransform", "RVE Text", "Transform text", R::RichViewEditIsFocused, K::DropDown,
     nullptr, 0, false, false, true},
    {"actnTextSyntaxHighlight", "RVE Text", "Syntax Highlighter", R::RichViewEditIsFocused,
     K::DropDown, nullptr, 0, false, false, true},
    {"actnTextSyntaxHighlightCustomize", "RVE Text", "Customize syntax highlighters...",
     R::ProjectIsOpen, K::Command, nullptr, 0, false, false, true},
    {"actnChangeStyles", "RVE Styles", "Change Styles", R::ProjectIsOpen, K::DropDown, nullptr, 0,
     false, false, true},
    {"actnUpdateStyles", "RVE Styles", "Update styles", R::ProjectIsOpen, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionDummyEnabled", "RVE Miscellaneous", "", R::ProjectIsOpen, K::DropDown, nullptr, 0,
     false, false, true},
    {"actnShowSpecialChars", "RVE Miscellaneous", "&Nonprinting Characters", R::ShowSpecialChars,
     K::Command, nullptr, 0, true, false, true},
    {"actnTableDeleteDummy", "RVE Table", "Delete", R::None, K::DropDown, nullptr, 0, false, false,
     true},
    {"actnTableSelectDummy", "RVE Table", "Select", R::None, K::DropDown, nullptr, 0, false, false,
     true},
    {"actnTableCellBordersDummy", "RVE Table", "Borders", R::None, K::DropDown, nullptr, 0, false,
     false, true},
    {"actnTableAlignTopLeft", "RVE Table", "Top left alignment", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"actnTableAlignTopCenter", "RVE Table", "Top center alignment", R::None, K::Command, nullptr,
     0, false, false, true},
    {"actnTableAlignTopRight", "RVE Table", "Top right alignment", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"actnTableAlignCenterLeft", "RVE Table", "Middle left alignment", R::None, K::Command, nullptr,
     0, false, false, true},
    {"actnTableAlignCenter", "RVE Table", "Middle center alignment", R::None, K::Command, nullptr,
     0, false, false, true},
    {"actnTableAlignCenterRight", "RVE Table", "Middle right alignment", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"actnTableAlignBottomLeft", "RVE Table", "Bottom left alignment", R::None, K::Command, nullptr,
     0, false, false, true},
    {"actnTableAlignBottomCenter", "RVE Table", "Bottom center alignment", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"actnTableAlignBottomRight", "RVE Table", "Bottom right alignment", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"rvActionFontEx", "RVE Text", "&Font...", R::None, K::Command, nullptr, 0, false, false, true},
    {"rvActionFontBold", "RVE Text", "&Bold", R::None, K::Command, nullptr, 0, false, false, true},
    {"rvActionFontItalic", "RVE Text", "&Italic", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"rvActionFontUnderline", "RVE Text", "&Underline", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionFontStrikeout", "RVE Text", "&Strikeout", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionSubscript", "RVE Text", "Subscript", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"rvActionSuperscript", "RVE Text", "Superscript", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionFontGrowOnePoint", "RVE Text", "Grow Font", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionFontShrinkOnePoint", "RVE Text", "Shrink Font", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTextColorStandard", "RVE Text", "Text Color", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionFontHighlightStandard", "RVE Text", "Highlight", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionCharCase", "RVE Text", "Change Case", R::None, K::Command, nullptr, 0, false, false,
     true},
    {"rvActionParaBullets", "RVE List", "Bullets", R::None, K::Command, "Start a buletted list", 0,
     false, false, true},
    {"rvActionParaNumbering", "RVE List", "Numbering", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionParaList", "RVE List", "Bullets and Numbering...", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionParagraph", "RVE Paragraph", "Paragraph...", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionAlignLeft", "RVE Paragraph", "Align Left", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionAlignRight", "RVE Paragraph", "Align Right", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionAlignCenter", "RVE Paragraph", "Align Center", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionAlignJustify", "RVE Paragraph", "Justify", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionIndentInc", "RVE Paragraph", "Increase Indent", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionIndentDec", "RVE Paragraph", "Decrease Indent", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionLineSpacing100", "RVE Paragraph", "Single Line Spacing", R::None, K::Command, nullptr,
     0, false, false, true},
    {"rvActionLineSpacing150", "RVE Paragraph", "1.5 Line Spacing", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionLineSpacing200", "RVE Paragraph", "Double Line Spacing", R::None, K::Command, nullptr,
     0, false, false, true},
    {"rvActionParaBorder", "RVE Paragraph", "Borders and Shading...", R::RichViewEditIsFocused,
     K::Command, nullptr, 0, false, false, true},
    {"rvActionClearBoth", "RVE Paragraph", "Clear Both", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionClearLeft", "RVE Paragraph", "Clear Left", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionClearRight", "RVE Paragraph", "Clear Right", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionClearNone", "RVE Paragraph", "Clear None", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionUndo", "RVE Edit", "Undo", R::Undo, K::Command, nullptr, 0, false, false, false},
    {"rvActionRedo", "RVE Edit", "Redo", R::Redo, K::Command, nullptr, 0, false, false, true},
    {"rvActionInsertFile", "RVE Insert", "Insert File...", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionInsertHLine", "RVE Insert", "Horizontal line", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionInsertSymbol", "RVE Insert", "Symbol...", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionInsertHyperlink", "RVE Insert", "Insert / Edit hyperlink", R::None, K::Command,
     "Insert or edit an hyperlink", 0, false, false, true},
    {"rvActionInsertPictureStandard", "RVE Insert", "Picture...", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionInsertPageBreak", "RVE Miscellaneous", "Insert Page Break", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"rvActionRemovePageBreak", "RVE Miscellaneous", "Remove Page Break", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"rvActionBookmarks", "RVE Miscellaneous", "Anchors...", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionInsertFootnote", "RVE References", "Footnote", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionInsertEndnote", "RVE References", "Endnote", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionEditNote", "RVE References", "Edit Note", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionStyleTemplates", "RVE Styles", "Styles...", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionStyleInspector", "RVE Styles", "Style Inspector", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionStyleClearFormat", "RVE Styles", "Clear Format", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionInsertTable", "RVE Table", "Insert Table...", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableInsertRowsBelow", "RVE Table", "Insert Row Below", R::None, K::Command, nullptr,
     0, false, false, true},
    {"rvActionTableInsertRowsAbove", "RVE Table", "Insert Row Above", R::None, K::Command, nullptr,
     0, false, false, true},
    {"rvActionTableInsertColLeft", "RVE Table", "Insert Column Left", R::None, K::Command, nullptr,
     0, false, false, true},
    {"rvActionTableInsertColRight", "RVE Table", "Insert Column Right", R::None, K::Command,
     nullptr, 0, false, false, true},
    {"rvActionTableProperties", "RVE Table", "Table Properties...", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableDeleteRows", "RVE Table", "Delete Rows", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableDeleteCols", "RVE Table", "Delete Columns", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableDeleteTable", "RVE Table", "Delete Table", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableSelectTable", "RVE Table", "Select Table", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableSelectRows", "RVE Table", "Select Rows", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableSelectCols", "RVE Table", "Select Columns", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableSelectCell", "RVE Table", "Select Cell", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableMergeCells", "RVE Table", "Merge Cells", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableSplitCells", "RVE Table", "Split Cells...", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellLeftBorder", "RVE Table", "Left Border", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellRightBorder", "RVE Table", "Right Border", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellTopBorder", "RVE Table", "Top Border", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellBottomBorder", "RVE Table", "Bottom Border", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellAllBorders", "RVE Table", "All Borders", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellNoBorders", "RVE Table", "No Borders", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellVAlignTop", "RVE Table", "Align Top", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableCellVAlignMiddle", "RVE Table", "Align Middle", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableCellVAlignBottom", "RVE Table", "Align Bottom", R::None, K::Command, nullptr, 0,
     false, false, true},
    {"rvActionTableSplit", "RVE Table", "Split Table", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableToText", "RVE Table", "Convert to Text", R::None, K::Command, nullptr, 0, false,
     false, true},
    {"rvActionTableSort", "RVE Table", "Sort...", R::None, K::Command, nullptr, 0, false, false,
     true},
};

// Default keys. The platform's standard bindings of a command are used whole, less any key that
// another binding of the window or of the trees claims.
struct ShortcutRow {
    // Must match the Name of a row in kActions. BuildActions looks the action up by this text and
    // passes over a name the registry does not know, so a misspelt name shows itself only as a
    // missing shortcut.
    const char* Name;
    QKeySequence::StandardKey Standard;
    // May be null when the platform binding is enough. Keys listed here are also withheld from the
    // standard bindings of the whole table, so adding one can take a key away from another
    // command.
    const char* Keys;  // extra keys, ";"-separated
};
// UnknownKey marks a command for which no platform binding is looked up, so its keys come from the
// third column alone. The order of rows does not matter for conflicts, because BuildActions
// collects the claimed keys of the whole table before it assigns the first one.
const ShortcutRow kShortcuts[] = {
    {"actnNewProject", QKeySequence::New, nullptr},
    {"actnOpen", QKeySequence::Open, nullptr},
    {"actnSave", QKeySequence::Save, nullptr},
    {"actnCut", QKeySequence::Cut, nullptr},
    {"actnCopy", QKeySequence::Copy, nullptr},
    {"actnPaste", QKeySequence::Paste, nullptr},
    {"actnPasteAsText", QKeySequence::UnknownKey, "Ctrl+Shift+V"},
    {"actnSelectAll", QKeySequence::SelectAll, nullptr},
    {"actnSearchFindAndReplace", QKeySequence::UnknownKey, "Ctrl+Shift+F"},
    {"actnTopicAddToKeywords", QKeySequence::UnknownKey, "Ctrl+K"},
    {"rvActionInsertHyperlink", QKeySequence::UnknownKey, "Ctrl+L"},
    {"rvActionFontBold", QKeySequence::Bold, nullptr},
    {"rvActionFontItalic", QKeySequence::Italic, nullptr},
    {"rvActionFontUnderline", QKeySequence::Underline, nullptr},
    {"rvActionSubscript", QKeySequence::UnknownKey, "Ctrl+="},
    {"rvActionUndo", QKeySequence::Undo, nullptr},
    {"rvActionRedo", QKeySequence::Redo, "Ctrl+Y;Ctrl+Shift+Z"},
    {"rvActionCharCase", QKeySequence::UnknownKey, "Shift+F3"},
};

}  // namespace

// Hands out the table itself, in display order by category, not the live actions: it holds
// untranslated captions and the initial states, and later changes to a QAction do not show in it.
const std::vector<TFxnActionRow>& TmodGeneral::ActionTable() {
    return kActions;
}

// Decides from its arguments alone, without touching the module or a window, so the same snapshot
// gives the same answer. aCurrent is the state the action has now and comes back where the rule
// has no opinion. aChecked may be null and is written for ShowSpecialChars only; callers must
// initialise it for the other rules.
bool FxnUpdateRuleEnables(TFxnUpdateRule aRule, const TFxnCommandSnapshot& s, bool aCurrent,
                          bool* aChecked) {
    // The top-level entry of the contents tree stands for the project and not for a topic, so it
    // does not count here. With the project entry current, "Delete" and "Move up" are therefore
    // disabled while "Rename", which uses a wider rule, stays enabled.
    const bool topic =
        s.ProjectOpen && s.MainWindow && s.TocTree && s.TopicCurrent && !s.TopicTopLevel;
    // Built like the topic test but without asking for the main window: a keyword has to be
    // current and must not be the top-level entry of its tree.
    const bool keyword = s.ProjectOpen && s.KeywordTree && s.KeywordCurrent && !s.KeywordTopLevel;
    // Ids are compared without regard to case, so the root entry is recognised whichever way its
    // id is written. Without a current library item the result is false before the id is looked
    // at.
    const bool notRootLibrary =
        s.LibraryCurrent &&
        s.LibraryId.compare(QLatin1String(kFxnRootLibraryItemId), Qt::CaseInsensitive) != 0;
    switch (aRule) {
        // BuildActions handles rows without a rule itself and does not get here with None; the
        // case serves other callers and keeps the state as it is.
        case R::None:
            return aCurrent;
        case R::ProjectIsOpen:
            return s.ProjectOpen;
        case R::ProjectIsOpenAndTopicSelected:
        case R::TocDelete:
            return topic;
        // Leaves out the top-level test on purpose of the rule: the project entry can be renamed
        // as well as a topic, so any current entry of the contents tree is enough.
        case R::ProjectIsOpenAndTopicOrProjectSelected:
            return s.ProjectOpen && s.TocTree && s.TopicCurrent;
        // Goes by the number of selected entries and not by the current one, so the command stays
        // available for a multiple selection. A selection count of 0 disables it even if an entry
        // is current.
        case R::TocRename:
            return s.ProjectOpen && s.TocTree && s.TopicsSelected > 0;
        case R::ProjectIsOpenAndKeywordSelected:
            return keyword;
        case R::ProjectIsOpenAndTopicAndKeywordSelected:
            return keyword && topic;
        // Guards delete, edit and rename. Besides the root entry it refuses items of kind 4, which
        // the insert rule below does accept; the two rules exclude different kinds and should not
        // be merged.
        case R::ProjectIsOpenAndLibraryItemSelectedNotSystem:
            return s.ProjectOpen && s.LibraryTree && notRootLibrary && s.LibraryKind != 4;
        // Needs a target and a source at once: a real topic, not the project entry, and a library
        // item other than the root. Kind 8 is refused here although it may be deleted or renamed
        // under the rule above.
        case R::ProjectIsOpenAndTopicAndLibraryItemSelected:
            return s.ProjectOpen && s.LibraryTree && s.TocTree && notRootLibrary &&
                   s.TopicCurrent && !s.TopicTopLevel && s.LibraryKind != 8;
        case R::RichViewEditIsFocused:
            return s.RichEditTarget;
        // The one rule that also reports a check mark. Without a rich-text target the mark is set
        // to false and the command disabled, so a mark left from the previously focused editor
        // does not linger.
        case R::ShowSpecialChars:
            if (aChecked) *aChecked = s.RichEditTarget && s.RichEditShowsSpecialChars;
            return s.RichEditTarget;
        case R::Save:
            return s.ProjectOpen && s.ProjectModified;
        case R::SaveAs:
            return s.ProjectOpen;
        case R::HistoryPrevious:
            return s.HistoryPrevious;
        case R::HistoryNext:
            return s.HistoryNext;
        case R::Copy:
            return s.CanCopy;
        case R::Paste:
            return s.CanPaste;
        case R::SearchClearResults:
            return s.FindResultLines > 0;
        case R::SearchLocate:
            return s.FindResultSelected > 0;
        // TcpChannelActive has three states: 1 connected, 0 not connected, and a negative value
        // when nothing is known, in which case both server commands keep the state they have. With
        // the value 1 "Disconnect" is enabled and "Connect to Server" disabled; with 0 it is the
        // other way round.
        case R::ServerIsConnected:
            return s.TcpChannelActive < 0 ? aCurrent : s.TcpChannelActive == 1;
        case R::ServerIsDisconnected:
            return s.TcpChannelActive < 0 ? aCurrent : s.TcpChannelActive == 0;
        case R::Undo:
            return s.CanUndo;
        case R::Redo:
            return s.CanRedo;
    }
    // The cases above return by themselves. This line answers for a value that matches none of
    // them, and does so by changing nothing.
    return aCurrent;
}

// Each row ties one event getter to one reaction and to the name used in the log. An event may
// have several rows: opening a project drops the caches, loads the styles and then activates the
// dictionaries, subscribed in that order. To add a reaction, add a row; the constructor subscribes
// it and the destructor removes it without further code.
const TmodGeneral::ProjectEventRow TmodGeneral::kProjectEvents[] = {
    {&IFxnCliServiceEvents::OnAfterProjectOpen, &TmodGeneral::DoInvalidateProjectCaches,
     "TmodGeneral.DoOnAfterProjectOpen"},
    {&IFxnCliServiceEvents::OnAfterProjectOpen, &TmodGeneral::DoLoadStyleTemplates,
     "TmodGeneral.DoOnAfterProjectOpen"},
    {&IFxnCliServiceEvents::OnAfterProjectOpen, &TmodGeneral::DoOnAfterProjectOpen,
     "TmodGeneral.DoOnAfterProjectOpen"},
    {&IFxnCliServiceEvents::OnBeforeProjectSave, &TmodGeneral::DoSaveStyleTemplates,
     "TmodGeneral.DoOnBeforeProjectSave"},
    {&IFxnCliServiceEvents::OnBeforeProjectNew, &TmodGeneral::DoResetStyleTemplates,
     "TmodGeneral.DoOnBeforeProjectNew"},
    {&IFxnCliServiceEvents::OnAfterProjectNew, &TmodGeneral::DoInvalidateProjectCaches,
     "TmodGeneral.DoOnAfterProjectNew"},
    {&IFxnCliServiceEvents::OnActiveDictionariesChange, &TmodGeneral::DoOnActiveDictionariesChange,
     "TmodGeneral.DoOnActiveDictionariesChange"},
};

// The services must be registered in the global locator before the module is created, because they
// are resolved here and kept as plain pointers. They must also outlive the module, since the
// destructor goes back to the event service. The style store and the actions come before the
// subscriptions whose handlers use them.
TmodGeneral::TmodGeneral() {
    auto& locator = container::ServiceLocator::global();
    FSvcDebugLogging = &locator.resolve<IFxnServiceDebugLogging>();
    FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
    FSvcEvents = &locator.resolve<IFxnCliServiceEvents>();
    // The one style store of the module. It is created before the subscription below hands out its
    // address, and the load, save and reset reactions refill this same object instead of replacing
    // it, so addresses already given out stay valid.
    FRVStyleTemplates = std::make_unique<TRVStyle>();
    // Actions need the GUI part of Qt; a process with the core application alone has none.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        BuildActions();
    else
        FActions = std::make_unique<ui::ActionRegistry>();
    // Answers a request for the main styles by writing the address into the caller's variable. The
    // module keeps ownership, so the receiver must not delete it. As it travels as void*, it may
    // be cast back to TRVStyle* and to nothing else.
    FStyleTemplateNeededHandler = FSvcEvents->OnMainRVStyleTemplateNeeded().Add(
        [this](void*& aStyle) { aStyle = FRVStyleTemplates.get(); });
    // The lambda captures row by reference. That holds because row refers to an element of the
    // static table, not to a copy made for the loop, and the table lives as long as the program.
    for (const ProjectEventRow& row : kProjectEvents) {
        // row.Event is a pointer to a member function that returns the event, so it has to be
        // called on the service first. The address of the event is stored with its handler because
        // the destructor needs both to unsubscribe.
        TFxnEvent<>& event = (FSvcEvents->*row.Event)();
        FProjectEventHandlers.emplace_back(&event, event.Add([this, &row] {
            try {
                (this->*row.Reaction)();
            } catch (const std::exception& e) {
                // Logs under the name in the row and then throws again, so the failure is recorded
                // here without being hidden from whoever raised the event.
                FSvcDebugLogging->LogException(e, QString::fromUtf8(row.LogName));
                throw;
            }
        }));
    }
    // A new kind checks its choice (0 default, 1 custom, 2 hidden) and unchecks the others.
    auto checkOne = [this](std::initializer_list<const char*> names) {
        // The names are copied into a vector since the array behind an initializer_list ends with
        // the call to checkOne, while the returned handler lives as long as the subscription.
        std::vector<QString> list;
        for (const char* n : names) list.push_back(QString::fromLatin1(n));
        // The position in the list is the kind. A footer that changes to 1 checks
        // actnTopicFooterCustom and unchecks the default and hidden entries; a value outside 0 to
        // 2 matches no position and unchecks all three. The names passed to checkOne must
        // therefore stay in the order of the kinds.
        return [this, list](const QString&, int, int aNew) {
            for (int i = 0; i < int(list.size()); ++i)
                if (QAction* a = FActions->action(list[i])) a->setChecked(i == aNew);
        };
    };
    // Subscribes and remembers the pair of event and handler in one step, so that no topic
    // subscription can be forgotten when the destructor unsubscribes.
    auto subscribe = [this](TFxnEvent<QString, int, int>& event, auto handler) {
        FTopicValueHandlers.emplace_back(&event, event.Add(handler));
    };
    subscribe(
        FSvcEvents->OnTopicFooterKindChanged(),
        checkOne({"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"}));
    subscribe(
        FSvcEvents->OnTopicHeaderKindChanged(),
        checkOne({"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"}));
    // Visibility has three values but the drop-down button has one mark, which is set for the
    // value 2 and cleared for the others. The table creates this action without a check mark,
    // hence the setCheckable call first: a QAction has to be checkable for its checked state to
    // count.
    subscribe(FSvcEvents->OnTopicVisibilityChanged(), [this](const QString&, int, int aNew) {
        if (QAction* a = FActions->action(QStringLiteral("actnTopicVisibility"))) {
            a->setCheckable(true);
            a->setChecked(aNew == 2);
        }
    });
    gInstance = this;
}

// Works in three passes: create the actions from the table, give out the keys, install the
// handlers of this module. The later passes find the actions by name, so the first must be
// complete before they start. Handlers for the remaining commands are registered from outside
// through SetActionHandler.
void TmodGeneral::BuildActions() {
    FActions = std::make_unique<ui::ActionRegistry>();
    for (const TFxnActionRow& row : kActions) {
        ui::ActionSpec spec;
        spec.name = QString::fromUtf8(row.Name);
        spec.category = QString::fromUtf8(row.Category);
        spec.caption = FxnTr(row.Caption);
        // Hint may be null, and a null pointer must not reach FxnTr; such an action keeps the
        // empty hint of a new spec.
        if (row.Hint) spec.hint = FxnTr(row.Hint);
        // Rows with the same non-zero number form one group of alternatives, for instance 10 for
        // the four topic kinds and 88 for the picture alignments. Rows that stand alone carry 0.
        spec.radioGroup = row.RadioGroup;
        spec.autoCheck = row.AutoCheck;
        spec.checked = row.Checked;
        spec.enabled = row.Enabled;
        spec.imageIndex = shell::FxnActionImageIndex(spec.name);
        ui::ActionHandler execute;
        // Drop-downs and rows without a handler get a function that does nothing. A command keeps
        // the empty function, which is how the predicate below can tell that its real handler has
        // yet to come.
        if (row.Kind != TFxnActionKind::Command) execute = [] {};
        // Rule, kind, name and initial state are copied into locals because the predicate keeps
        // them by value and runs long after spec has been moved out of reach by the next round of
        // the loop.
        const TFxnUpdateRule rule = row.Update;
        const bool command = row.Kind == TFxnActionKind::Command;
        const QString name = spec.name;
        // A command whose handler has not been registered stays disabled.
        const bool madeEnabled = row.Enabled;
        // Runs on each update of the action. Take actnSave: until its handler is set it is
        // disabled whatever the project does; after that its rule enables it while a project is
        // open and modified. The handler test comes first so that a rule can never enable a
        // command that has nothing to run.
        ui::UpdatePredicate update = [this, rule, command, name,
                                      madeEnabled](ui::ActionState& state) {
            if (command && !FActions->hasHandler(name)) {
                state.enabled = false;
                return;
            }
            // Without a rule a command whose handler landed takes the state it was made with.
            if (rule == TFxnUpdateRule::None) {
                // The test above may have disabled the command in an earlier update, so its
                // current state cannot be trusted to be the initial one. Going back to the value
                // from the table is what enables actnOptions once its handler arrives. Drop-downs
                // without a rule are left alone, so code elsewhere may set their state.
                if (command) state.enabled = madeEnabled;
                return;
            }
            bool checked = false;
            // A fresh snapshot is taken for each action that has a rule. One full update thus
            // calls OnFillCommandSnapshot many times, so that hook has to stay quick and free of
            // side effects.
            state.enabled = FxnUpdateRuleEnables(rule, CommandSnapshot(), state.enabled, &checked);
            if (rule == TFxnUpdateRule::ShowSpecialChars) {
                // Tells the registry that the check mark is part of this answer. For the other
                // rules checkKnown is left as it came, so the mark of an auto-check action is not
                // overwritten by an update.
                state.checkKnown = true;
                state.checked = checked;
            }
        };
        FActions->add(spec, std::move(execute), std::move(update));
    }
    // The keys: a standard binding loses the keys another command or a tree claims.
    QList<QKeySequence> claimed;
    // These three keys belong to no row of the table. They are listed so that a platform binding
    // cannot bring them in: where the platform also uses Ctrl+Ins for copying, actnCopy is left
    // with its other keys.
    for (const char* key : {"Ctrl+Ins", "Ctrl+Shift+Ins", "Ctrl+Del"})
        claimed << QKeySequence(QString::fromLatin1(key));
    // All extra keys have to be known before the first assignment below. With a single pass an
    // early row could receive a key from the platform that a later row claims, and Qt runs neither
    // of two actions whose shortcut is ambiguous.
    for (const ShortcutRow& row : kShortcuts)
        if (row.Keys)
            for (const QString& k : QString::fromLatin1(row.Keys).split(QLatin1Char(';')))
                claimed << QKeySequence(k);
    // Take rvActionRedo. Its own Ctrl+Y and Ctrl+Shift+Z are in the claimed list, so they are
    // dropped from the platform binding at first, and then come back from the Keys column. The
    // command ends up with both on each platform, after whatever other keys the platform defines.
    for (const ShortcutRow& row : kShortcuts) {
        QList<QKeySequence> keys;
        // keyBindings may return several sequences or none at all for a platform; the command gets
        // those that are left over. UnknownKey is skipped as it names no standard command.
        if (row.Standard != QKeySequence::UnknownKey)
            for (const QKeySequence& k : QKeySequence::keyBindings(row.Standard))
                if (!claimed.contains(k)) keys << k;
        if (row.Keys)
            for (const QString& k : QString::fromLatin1(row.Keys).split(QLatin1Char(';')))
                if (!keys.contains(QKeySequence(k))) keys << QKeySequence(k);
        // setShortcuts replaces the full list of an action, which is why the keys are gathered
        // first. The first key of the list is the one Qt shows in menus, so platform keys take
        // precedence over the extra ones.
        if (QAction* a = FActions->action(QString::fromLatin1(row.Name))) a->setShortcuts(keys);
    }
    // The lifecycle commands of this module.
    SetActionHandler(QStringLiteral("actnNewProject"), [this] { actnNewProjectExecute(); });
    SetActionHandler(QStringLiteral("actnOpen"), [this] { actnOpenExecute(); });
    // The returned success flag is dropped here on purpose of the design: the method has already
    // told the user about a failure, and only CanCloseCurrentProject has to act on the result.
    SetActionHandler(QStringLiteral("actnSave"), [this] { SaveCurrentProject(); });
    SetActionHandler(QStringLiteral("actnSaveAs"), [this] { SaveCurrentProjectAs(); });
    SetActionHandler(QStringLiteral("actnClose"), [this] { actnCloseExecute(); });
    SetActionHandler(QStringLiteral("actnBackupProject"), [this] { actnBackupProjectExecute(); });
    SetActionHandler(QStringLiteral("actnVacuumProject"), [this] { actnVacuumProjectExecute(); });
    SetActionHandler(QStringLiteral("actnExit"), [this] { actnExitExecute(); });
}

// The way for this module and for others to supply the code of a command. The handler is wrapped
// before it is stored, so command code may simply throw: exceptions derived from std::exception
// end in the log and in a message, and other types pass through. Setting a handler also lets the
// command become enabled, as the update predicate asks for one.
void TmodGeneral::SetActionHandler(const QString& aName, std::function<void()> aHandler) {
    FActions->setHandler(aName, [this, aName, aHandler = std::move(aHandler)] {
        // No exception crosses the event loop: it is logged and shown.
        try {
            aHandler();
        } catch (const std::exception& e) {
            // The log name is built from the action, so a failure in actnOpen is recorded as
            // "TmodGeneral.actnOpenExecute".
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.%1Execute").arg(aName));
            NotifyError(QString::fromUtf8(e.what()));
        }
    });
    // The answer of hasHandler has just changed for this command. Asking for an update makes it
    // available without waiting for another event to refresh the states.
    FActions->scheduleUpdate();
}

// Refreshes the states at once, where SetActionHandler only schedules it. Meant for callers that
// need the result before they go on.
void TmodGeneral::UpdateActions() {
    FActions->updateAll();
}

// Gathers in two steps what the update rules look at. The project and server fields are read here
// from the data connection; those about trees, selection, focus and clipboard are left to the hook
// of the windows. Without a connection or a hook the fields concerned keep the defaults of the
// struct.
TFxnCommandSnapshot TmodGeneral::CommandSnapshot() const {
    TFxnCommandSnapshot s;
    if (TmodDataConnection* connection = TmodDataConnection::Instance()) {
        TFxnProjects& projects = connection->Projects();
        s.ProjectOpen = projects.GetProjectIsOpen();
        s.ProjectModified = projects.GetProjectModified();
        // With a connection the state is definite, 1 or 0, and the server rules decide by it
        // instead of keeping the current state.
        s.TcpChannelActive = connection->ChannelTCP().Active() ? 1 : 0;
    }
    // Called last, so the hook sees the project fields already filled in and has the final word on
    // each of them.
    if (OnFillCommandSnapshot) OnFillCommandSnapshot(s);
    return s;
}

// Created on first use and kept, so the dialog remembers its state between uses. The Qt version is
// chosen over the native one, and RunProjectFileDialog relies on that when it searches the dialog
// for its completers. Qt asks for this option to be set before the other properties.
QFileDialog& TmodGeneral::OpenDialog() {
    if (!FOpenDialog) {
        FOpenDialog = std::make_unique<QFileDialog>();
        FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
        FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
    }
    return *FOpenDialog;
}

// Shared by "Save as" and by the backup command. That is why RunProjectFileDialog puts the
// settings back after each run: the folder and suffix of one command must not leak into the other.
QFileDialog& TmodGeneral::SaveDialog() {
    if (!FSaveDialog) {
        FSaveDialog = std::make_unique<QFileDialog>();
        FSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        FSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
        // The command asks before overwriting, once.
        FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
        FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile allows a name that does not exist yet, which a save dialog needs; the open
        // dialog insists on an existing file.
        FSaveDialog->setFileMode(QFileDialog::AnyFile);
    }
    return *FSaveDialog;
}

// The stored colours are loaded once, when the dialog is first created. QColorDialog keeps its
// custom colours in static storage for the whole process, so from then on that storage is current
// and the settings are only written to.
QColorDialog& TmodGeneral::ColorDialog() {
    if (!FColorDialog) {
        FColorDialog = std::make_unique<QColorDialog>();
        FColorDialog->setOption(QColorDialog::DontUseNativeDialog);
        FColorDialog->setOption(QColorDialog::ShowAlphaChannel, false);
        // The custom colours the settings keep: "#rrggbb" texts joined by ",".
        auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
        // Empty parts are skipped and do not hold a slot: "#ff0000,,#00ff00" fills slots 0 and 1.
        // Entries beyond customCount() are ignored, which keeps the index inside the storage of
        // Qt.
        const QStringList colors =
            settings.GetCustomColors().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < colors.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor::fromString(colors[i].trimmed()));
        // finished is emitted for OK and for Cancel alike, so custom colours the user has defined
        // are kept even if no colour was chosen in the end. Capturing this is sound as the dialog
        // belongs to the module.
        QObject::connect(FColorDialog.get(), &QDialog::finished,
                         [this](int) { ColorDialogClose(); });
    }
    return *FColorDialog;
}

// Writes all slots in order, including unchanged ones, so that slot i returns to position i at the
// next load. name() gives "#rrggbb" without transparency, which loses nothing because the dialog
// does not offer an alpha channel.
void TmodGeneral::ColorDialogClose() {
    QStringList colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colors << QColorDialog::customColor(i).name();
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetCustomColors(
        colors.join(QLatin1Char(',')));
}

// The handlers hold a pointer to this module while the events belong to the services and live on.
// They are removed here, before the members are destroyed, because an event raised afterwards
// would otherwise call into a dead object.
TmodGeneral::~TmodGeneral() {
    for (auto& [event, handler] : FTopicValueHandlers) event->Remove(handler);
    for (auto& [event, handler] : FProjectEventHandlers) event->Remove(handler);
    FSvcEvents->OnMainRVStyleTemplateNeeded().Remove(FStyleTemplateNeededHandler);
    if (gInstance == this) gInstance = nullptr;
}

// Prepares the style store before a project is opened. It passes false to _ResetStyleTemplates
// where the reaction to a new project passes true, so the two calls are not interchangeable. Does
// nothing without a data connection; a failure is logged and passed on to the caller.
void TmodGeneral::_DoFinishLoading() {
    try {
        if (TmodDataConnection* connection = TmodDataConnection::Instance())
            connection->Styles()._ResetStyleTemplates(FRVStyleTemplates.get(), false);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral._DoFinishLoading"));
        throw;
    }
}

// Reacts to opening and to creating a project, since in both cases library items and statuses read
// from the former project no longer apply. The list of item ids is left empty because no single
// item is meant.
void TmodGeneral::DoInvalidateProjectCaches() {
    FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList());
    FSvcEvents->OnStatusListChanged().Invoke();
}

// Fills the shared style store from the project that has just been opened. Readers obtained the
// address of that store through OnMainRVStyleTemplateNeeded, so its content is changed in place.
void TmodGeneral::DoLoadStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._LoadFromProject(FRVStyleTemplates.get());
}

// Runs before the project is saved, not after, so that the current styles are written into the
// project in time to be part of that save.
void TmodGeneral::DoSaveStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._SaveToProject(FRVStyleTemplates.get());
}

// Runs before a new project is created, so the styles of the previous project do not carry over
// into it.
void TmodGeneral::DoResetStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._ResetStyleTemplates(FRVStyleTemplates.get(), true);
}

// Exactly the dictionaries the project lists become active.
void TmodGeneral::DoOnAfterProjectOpen() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    // Either may be missing: the connection when no data module exists, the dictionaries when no
    // spelling is available. The project then opens without a change to spelling.
    if (!connection || !connection->Dictionaries()) return;
    const TFxnStringList list = connection->ProjectsMeta().GetItemMetaListValue(
        connection->Projects().GetProjectId(), QStringLiteral("ActiveDictionaryList"));
    // An empty list is passed on like any other and not skipped, because a project that lists no
    // dictionaries should not inherit those of the project before it.
    connection->Dictionaries()->EnableDictionaries(list.Items, true);
}

// The caption of the spelling-language command joins the main window; headless only the rule.
void TmodGeneral::DoOnActiveDictionariesChange() {
    UpdateActiveDictionarySettings();
}

// Sets one global switch of the spell checker from the active dictionaries. In French an
// apostrophe joins two words, as in "l'homme", so it must not count as part of a word; in English
// "don't" should stay whole. With no active dictionary the apostrophe counts as part of a word.
void TmodGeneral::UpdateActiveDictionarySettings() {
    try {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        IFxnDictionaries* dictionaries = connection ? connection->Dictionaries() : nullptr;
        if (!dictionaries) return;
        bool french = false;
        // The ids are Windows locale ids whose lower ten bits are 12, the French language, with
        // differing countries above: 1036 is 1024 + 12 and 2060 is 2048 + 12. One such dictionary
        // is enough to decide for all, even when others are active next to it.
        for (const TFxnDictionaryInfo& d : dictionaries->GetActiveDictionariesList())
            if (d.localeid == 1036 || d.localeid == 2060 || d.localeid == 3084 ||
                d.localeid == 4108 || d.localeid == 5132)
                french = true;
        dictionaries->_SpellChecker().SetApostropheInWord(!french);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.UpdateActiveDictionarySettings"));
        throw;
    }
}

TmodGeneral* TmodGeneral::Instance() {
    return gInstance;
}

// Common exit for error messages with a single OK button. It only shows the text; a caller that
// wants the error recorded has to log it separately.
void TmodGeneral::NotifyError(const QString& aMessage, int aHelpCtx) {
    FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, aHelpCtx);
}

// Must be asked before the current project is replaced or closed. True means that the caller may
// go on. An unmodified project passes without a question, No gives up the changes, and Cancel
// stops the caller. The data connection must exist.
bool TmodGeneral::CanCloseCurrentProject() {
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    if (!projects.GetProjectModified()) return true;
    const int answer = FSvcUserNotification->NotifyUser(
        FxnTr("The current project has been modified. Do you want to save it first ?"),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
        -1);
    if (answer == mrCancel) return false;
    // Yes is only half an answer: if the save fails, or the user leaves the Save As dialog, the
    // result is false and the project stays open, so no changes are lost.
    if (answer == mrYes) return SaveCurrentProject();
    return true;
}

// Returns the code of the button pressed. Callers compare it with mrYes, so closing the box in
// another way counts as a refusal.
int TmodGeneral::Ask(const QString& aMessage, int aHelpCtx) {
    return FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtConfirmation,
                                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, aHelpCtx);
}

// The source of the time in backup names. It can be replaced, for instance to get a fixed name in
// a test; an empty function is allowed too, as the backup command then reads the system time
// itself.
std::function<QDateTime()> TmodGeneral::Clock = [] { return QDateTime::currentDateTime(); };

// Drops the folder and the last extension: "/docs/Manual.fxn" gives "Manual-backup-" followed by
// the time. The parts run from year to second with leading zeros, so names sort by age, and
// hyphens are used since a colon is not allowed in Windows file names. The extension is left to
// the default suffix of the dialog.
QString TmodGeneral::BackupFileName(const QString& aProjectName, const QDateTime& aNow) {
    return QStringLiteral("%1-backup-%2")
        .arg(QFileInfo(aProjectName).completeBaseName(),
             aNow.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")));
}

// Converts "caption|patterns|caption|patterns" into the list Qt expects. "Pictures
// (*.png;*.jpg)|*.png;*.jpg" becomes "Pictures (*.png *.jpg)", and "All Files  (*.*)|*.*" becomes
// "All Files (*)".
QStringList TmodGeneral::QtFileFilters(const QString& aFilter) {
    QStringList result;
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    // Steps through the parts in pairs. A caption at the end without patterns has no partner and
    // is ignored, and an empty text gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        // Qt takes the patterns from the brackets of the filter text, so the brackets in the
        // caption are cut off before the real ones are added. A caption without brackets is used
        // whole.
        const int bracket = caption.indexOf(QLatin1Char('('));
        if (bracket >= 0) caption.truncate(bracket);
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // To Qt "*.*" means names with a dot in them, which would hide files without an
            // extension; "*" shows them all.
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        result << caption.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

// The order counts: RunProjectFileDialog preselects the first entry, which therefore has to be the
// project files. Each translated text must keep its "|" between caption and patterns, or
// QtFileFilters pairs the parts wrongly.
QString TmodGeneral::ProjectFileFilter() {
    return FxnTr("Folionix project  (*.fxn)|*.fxn") + QLatin1Char('|') +
           FxnTr("All Files  (*.*)|*.*");
}

// Reading has a side effect. The first call of a session returns the user's project folder and
// clears the flag; later calls return the folder used last. Call it once per dialog and do not use
// it just to look. Open and Save As share the flag, and a cancelled dialog uses it up as well.
QString TmodGeneral::InitialFolder() {
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    if (FFirstOpenSaveInSession) {
        FFirstOpenSaveInSession = false;
        return settings.GetProjectsUserPath();
    }
    return settings.GetLastProjectOpenSavePath();
}

// Runs either dialog with the project settings and returns the chosen path, or an empty string
// when nothing was chosen. An empty aFolder leaves the directory of the dialog as the caller has
// set it. The call blocks in its own event loop until the user is done.
QString TmodGeneral::RunProjectFileDialog(QFileDialog& aDialog, const QString& aFolder,
                                          const QString& aFileName) {
    // The dialog's settings are the caller's: they come back in every case.
    const QString suffix = aDialog.defaultSuffix();
    const QStringList filters = aDialog.nameFilters();
    const QString filter = aDialog.selectedNameFilter();
    const QUrl folder = aDialog.directoryUrl();
    // Puts the saved settings back in its destructor, so it works for each return below and for an
    // exception as well. The path to return is read before that, so restoring the directory cannot
    // affect it.
    struct Restore {
        QFileDialog& d;
        QString suffix;
        QStringList filters;
        QString filter;
        QUrl folder;
        ~Restore() {
            d.setDefaultSuffix(suffix);
            d.setNameFilters(filters);
            // An empty text means that no filter was selected before, so there is nothing to
            // select again. The list of filters has to be restored first, as a filter can be
            // selected only from the list in place.
            if (!filter.isEmpty()) d.selectNameFilter(filter);
            d.setDirectoryUrl(folder);
        }
    } restore{aDialog, suffix, filters, filter, folder};
    // Completes a name typed without an extension: "Manual" comes back as "Manual.fxn".
    aDialog.setDefaultSuffix(QStringLiteral("fxn"));
    const QStringList projectFilters = QtFileFilters(ProjectFileFilter());
    aDialog.setNameFilters(projectFilters);
    // The list cannot be empty here, because ProjectFileFilter joins its two texts with "|" and so
    // yields at least one pair.
    aDialog.selectNameFilter(projectFilters.first());
    if (!aFolder.isEmpty()) {
        // Creates the folder if it is missing, as a dialog cannot start in one that does not
        // exist. This matters for the backup and project folders from the settings, which may not
        // have been used yet.
        QDir().mkpath(aFolder);
        aDialog.setDirectory(aFolder);
    }
    aDialog.selectFile(aFileName);
    // The flags are passed along because setParent with a parent alone resets them, and the dialog
    // would then be embedded in the main window instead of opening as a window of its own.
    if (FMainWindow) aDialog.setParent(FMainWindow, aDialog.windowFlags());
    const int result = aDialog.exec();
    // The dialog is kept for the next use: its file-name completion list goes with it.
    for (QCompleter* completer : aDialog.findChildren<QCompleter*>())
        if (completer->popup()) completer->popup()->hide();
    // Cancel and an accepted dialog without a file are treated alike, so callers need to test for
    // an empty string only.
    if (result != QDialog::Accepted || aDialog.selectedFiles().isEmpty()) return QString();
    return aDialog.selectedFiles().first();
}

// Returns true only if the project has been written. Errors are shown here and reported as false,
// not thrown, so that CanCloseCurrentProject can use the result directly.
bool TmodGeneral::SaveCurrentProject() {
    // Held until the method returns, and therefore also during the detour through
    // SaveCurrentProjectAs.
    TFxnDataControlsLock suspended;
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    // A project that has never been saved has no file of the user's choice yet, so "Save" turns
    // into "Save as" for it.
    if (projects.GetProjectNeverSaved()) return SaveCurrentProjectAs();
    try {
        projects.SaveProject();
        return true;
    } catch (const std::exception& e) {
        NotifySaveError(e);
        return false;
    }
}

// Looks for the word "locked" in any case in the message and then shows the clearer LockedText
// with its help topic; a text like "file is Locked" is caught too. Other messages are shown as
// they are. In both cases the text takes the place of "%s", which translations must keep.
void TmodGeneral::NotifySaveError(const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    const QString wrapper =
        FxnTr("Folionix hasn't been able to save the project. Error message: %s");
    if (message.contains(QLatin1String("locked"), Qt::CaseInsensitive))
        NotifyError(QString(wrapper).replace(QLatin1String("%s"), LockedText()), kHelpCtxLocked);
    else
        NotifyError(QString(wrapper).replace(QLatin1String("%s"), message));
}

// Returns false when the user cancels, picks the open file, refuses to overwrite, or the write
// fails. The caller must treat these alike: the project has not been saved under a new name.
bool TmodGeneral::SaveCurrentProjectAs() {
    // A run without windows has no dialog to ask for the file.
    if (!FMainWindow) return false;
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    const QString chosen = RunProjectFileDialog(SaveDialog(), InitialFolder(), QString());
    if (chosen.isEmpty()) return false;
    // The same file, case-sensitively, as the file system compares names.
    const QString current = projects.GetProjectName();
    // The path of an existing file is resolved through links and "..", so picking the open project
    // by way of a link is still noticed below. canonicalFilePath is empty for a file that does not
    // exist, which is why a new name uses the absolute path.
    const QFileInfo chosenInfo(chosen);
    const QString chosenPath =
        chosenInfo.exists() ? chosenInfo.canonicalFilePath() : chosenInfo.absoluteFilePath();
    const QString currentPath =
        current.isEmpty() ? QString() : QFileInfo(current).canonicalFilePath();
    // Copying a project onto its own open file must not happen. The test is skipped when the
    // current path is empty, that is when the project has no name or its file is gone from disk.
    if (!currentPath.isEmpty() && chosenPath == currentPath) {
        NotifyError(
            FxnTr("It is not possible to save as the same opened file. Please specify "
                  "another file name to save to."));
        return false;
    }
    // The only question about overwriting in this command, since the dialog was told not to ask.
    // An answer other than Yes leaves the existing file untouched.
    if (chosenInfo.exists()) {
        const int answer = FSvcUserNotification->NotifyUser(
            FxnTr("The file you are trying to save to already exists. Do you want to overwrite "
                  "this file ? All information contained in it will be lost."),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}, -1);
        if (answer != mrYes) return false;
    }
    try {
        // SaveProject takes no path, so the target is given through CopyProject alone and the copy
        // has to come first. The resolved path is used: if a link was chosen, the file it leads to
        // is written.
        const bool copied = projects.CopyProject(chosenPath, true);
        projects.SaveProject();
        return copied;
    } catch (const std::exception& e) {
        NotifySaveError(e);
        return false;
    }
}

// The interactive way to open. The question about unsaved changes comes before the dialog, and
// true for isAlreadyClosed keeps the overload below from asking again. Migration is passed as
// false, so a project in an old format is reported first and the user decides. The empty folder
// keeps the directory set by actnOpenExecute.
bool TmodGeneral::OpenProject() {
    if (!CanCloseCurrentProject()) return false;
    const QString chosen = RunProjectFileDialog(OpenDialog(), QString(), QString());
    if (chosen.isEmpty()) return false;
    return OpenProject(chosen, true, false);
}

void TmodGeneral::actnOpenExecute() {
    // The folder is fetched before the question about unsaved changes. If that question leads to a
    // Save As, the flag for the first use in the session is already spent and that dialog starts
    // in the folder used last.
    OpenDialog().setDirectory(InitialFolder());
    OpenProject();
}

// Creates the project and then fills it. It does not ask about unsaved changes, so call
// CanCloseCurrentProject first. A negative language means none was chosen, a null topic list
// creates no topics, and an empty title leaves the title as created. Returns false when no project
// was created; errors while filling it are thrown.
bool TmodGeneral::NewProject(const QString& aProjectTitle, int aProjectLanguageId,
                             const QStringList* anInitialTopicList, const QString& aProjectFileName,
                             bool doMarkAsSaved) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    TFxnProjects& projects = connection->Projects();
    if (projects.NewProject(aProjectFileName).isEmpty()) return false;
    // Runs exactly once after a successful BeginUpdateDataControls, on success and on failure, so
    // the data controls do not stay suspended. The flags are set last because the title, language
    // and topics set before, or the OnProjectCreated hook, may mark the project as modified.
    auto finish = [&] {
        connection->EndUpdateDataControls(data::dcgAll);
        if (OnProjectCreated) OnProjectCreated();
        if (doMarkAsSaved) {
            projects.SetProjectNeverSaved(false);
            projects.SetProjectModified(false);
        }
    };
    connection->BeginUpdateDataControls(data::dcgAll);
    try {
        if (!aProjectTitle.isEmpty()) projects.SetProjectTitle(aProjectTitle);
        // Without a chosen language the project gets 1033, but no dictionary is enabled for it
        // below: that happens only for a language the caller has named.
        projects.SetProjectLanguage(aProjectLanguageId < 0 ? 1033 : aProjectLanguageId);
        if (aProjectLanguageId >= 0)
            if (IFxnDictionaries* dictionaries = connection->Dictionaries())
                dictionaries->EnableDictionary(std::uint32_t(aProjectLanguageId), true);
        TFxnTopics& topics = connection->Topics();
        if (anInitialTopicList)
            topics.CreateMultipleTopics(*anInitialTopicList, topics.GetProjectTopic(), nullptr);
        // Read after the initial topics have been created, so the first of them becomes the
        // default topic. With no topics the first entry may be the project's own, which cannot
        // serve as default; the comparison of ids ignores case.
        const QString first = topics.GetTopicFirst();
        if (!first.isEmpty() && first.compare(topics.GetProjectTopic(), Qt::CaseInsensitive) != 0)
            projects.SetProjectDefaultTopic(first);
    } catch (...) {
        // Ends the suspended update before the exception goes on to the command wrapper, which
        // shows a message and needs the windows in working order.
        finish();
        throw;
    }
    finish();
    return true;
}

// The dialog has three outcomes. Accepted creates a project from the values entered, mrIgnore
// creates a blank one and disregards them, and other results create nothing. If no dialog has been
// installed the result is 0, so the command ends without effect.
void TmodGeneral::actnNewProjectExecute() {
    if (!CanCloseCurrentProject()) return;
    QString title;
    int language = 1033;
    QStringList lines;
    const int result = RunNewProjectDialog ? RunNewProjectDialog(title, language, lines) : 0;
    if (result == QDialog::Accepted)
        NewProject(title, language, &lines, QString(), false);
    else if (result == mrIgnore)
        NewProject(QString(), -1, nullptr, QString(), false);
}

// Closing runs while the services are still bound to the server the project came from, and only
// then do they return to the local one. An exception from CloseProject is passed on after that
// switch and shown by the wrapper of SetActionHandler.
void TmodGeneral::actnCloseExecute() {
    if (!CanCloseCurrentProject()) return;
    TmodDataConnection* connection = TmodDataConnection::Instance();
    // Afterwards, also when closing failed, the services go back to the local server.
    auto toLocal = [connection] {
        // The channel is shut before the services are bound to the local library, so that nothing
        // stays connected to the remote server afterwards.
        connection->ChannelTCP().SetActive(false);
        connection->BindServicesToDLL();
    };
    try {
        connection->Projects().CloseProject();
    } catch (...) {
        toLocal();
        throw;
    }
    toLocal();
}

// Writes a copy to a chosen place and leaves the open project as it is. The command is enabled
// only while a project is open, which GetProjectName relies on. Cancelling the dialog ends it
// without a message.
void TmodGeneral::actnBackupProjectExecute() {
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    const QString chosen = RunProjectFileDialog(
        SaveDialog(), settings.GetBackupUserPath(),
        BackupFileName(projects.GetProjectName(), Clock ? Clock() : QDateTime::currentDateTime()));
    if (chosen.isEmpty()) return;
    const QString failed = FxnTr(
        "An error occurred while backing up the project. Make sure that the backup location "
        "exists and is accessible.");
    // A backup can fail in two ways. A false result brings the general message; an exception is
    // logged with the target and its text is added to that message. It is dealt with here and does
    // not reach the wrapper, so the user sees one message and not two.
    try {
        if (projects.BackupProject(chosen))
            FSvcUserNotification->NotifyUser(FxnTr("The project has been correctly backed up."),
                                             TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
        else
            NotifyError(failed);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.actnBackupProjectExecute. Backup Location: \"%s\""),
            {chosen});
        NotifyError(failed + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    }
}

// Asks first, because the rebuild may take long. The success message follows only if VacuumProject
// returns: an exception skips it and is shown by the wrapper of SetActionHandler.
void TmodGeneral::actnVacuumProjectExecute() {
    if (Ask(FxnTr("This will rebuild and repack the currently opened project to minimize its file "
                  "size. This can take some time based on the project size. Do you want to "
                  "continue?")) != mrYes)
        return;
    TmodDataConnection::Instance()->Projects().VacuumProject();
    FSvcUserNotification->NotifyUser(FxnTr("The project has been successfully vacuumed."),
                                     TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
}

// Closing the main window goes through its close event, which may still refuse, for instance over
// unsaved changes. Without a window there is nobody to ask and the event loop is ended directly.
void TmodGeneral::actnExitExecute() {
    if (FMainWindow)
        FMainWindow->close();
    else
        QCoreApplication::quit();
}

// Opens a file without a dialog and turns each failure into a message, so callers get true or
// false and no std::exception. Pass isAlreadyClosed only after CanCloseCurrentProject has agreed,
// since the question is left out then. Return value true means that the project is open and
// OnProjectOpened has run.
bool TmodGeneral::OpenProject(const QString& aFileName, bool isAlreadyClosed,
                              bool doApplyMigrations) {
    if (!isAlreadyClosed && !CanCloseCurrentProject()) return false;
    const QString failed = FxnTr("Folionix hasn't been able to open \"%s\". Error message: %s");
    // Fills the two "%s" in turn, the file name first and the message second; 2 is the length of
    // the placeholder. A translation must keep both of them in this order.
    auto wrapped = [&](const QString& aMessage) {
        QString text = failed;
        text.replace(text.indexOf(QLatin1String("%s")), 2, aFileName);
        text.replace(text.indexOf(QLatin1String("%s")), 2, aMessage);
        return text;
    };
    try {
        const QString id =
            TmodDataConnection::Instance()->Projects().OpenProject(aFileName, doApplyMigrations);
        if (!id.isEmpty()) {
            // Called inside the try block: an exception from this hook is handled like a failed
            // opening, with a message and the result false.
            if (OnProjectOpened) OnProjectOpened();
            return true;
        }
        NotifyError(
            FxnTr("Folionix hasn't been able to open \"%s\". This may be due to a non-existant or "
                  "corrupted file, an invalid file or a file produced by a newer version of "
                  "Folionix.")
                .replace(QLatin1String("%s"), aFileName));
        return false;
    } catch (const std::exception& e) {
        // Logged before the kinds are told apart, so cases with a friendly message leave the
        // original error and the arguments in the log too.
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.OpenProject(\"%s\", %s, %s)"),
            {aFileName, BoolText(isAlreadyClosed), BoolText(doApplyMigrations)});
        // The kinds are tested from specific to general: first the exception types with an answer
        // of their own, then the word "locked" in the text, and last the plain message. The
        // pointer form of dynamic_cast gives null for another type, so a test that does not match
        // has no effect.
        if (dynamic_cast<const EFxnProjectNeedsMigrationException*>(&e)) {
            // Reopening with the migration is the main window's job; without one the question
            // is only shown. The path travels in the event.
            const int answer = Ask(QStringLiteral("%1 %2").arg(
                FxnTr("This project can't be opened because it needs a migration first."),
                FxnTr("Migrate this project to the newer Folionix file format ? This action "
                      "can't be undone.")));
            // postEvent only queues the event and takes ownership of it. This call therefore
            // returns false first, even after a Yes, and the new attempt starts from the event
            // loop when the failed one is completely finished.
            if (answer == mrYes && FMainWindow)
                QCoreApplication::postEvent(
                    FMainWindow, new TFxnBroadcastEvent(CM_OpenProjectWithMigration, aFileName));
        } else if (dynamic_cast<const EFxnProjectIsTooNewException*>(&e)) {
            NotifyError(wrapped(FxnTr(
                "This project can't be opened as it has been edited with a newer version "
                "of Folionix. Please use a newer version of Folionix to open this project.")));
        } else if (auto* old = dynamic_cast<const EFxnProjectIsTooOldException*>(&e)) {
            // Names the version to convert with: if VersionToUseToMigrate is 4, the text says
            // "version 4.9". The number is put in before wrapped adds the file name and the outer
            // sentence.
            NotifyError(wrapped(FxnTr("This project is too old to be opened with this version of "
                                      "Folionix. Please open it and save it using Folionix "
                                      "version %d.9 to convert it first.")
                                    .replace(QLatin1String("%d"),
                                             QString::number(old->VersionToUseToMigrate))),
                        kHelpCtxTooOld);
        } else if (dynamic_cast<const EFxnProjectIsLockedException*>(&e) ||
                   QString::fromUtf8(e.what()).contains(QLatin1String("locked"))) {
            // Reached by the exception type or by the word "locked" in the message, here in lower
            // case only. The original text is replaced by LockedText, as in NotifySaveError, and
            // can still be found in the log.
            NotifyError(wrapped(LockedText()), kHelpCtxLocked);
        } else {
            NotifyError(wrapped(QString::fromUtf8(e.what())));
        }
        return false;
    }
}

}  // namespace fxn

// The application data module: project commands.
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"

#include "data/client/Fxn.Data.OutputNames.h"

#include <QApplication>
#include <QGuiApplication>
#include <QColorDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <algorithm>
#include <QUrl>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/base/Fxn.Services.FileLocking.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Types.h"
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
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVActions.h"
#include "shell/editor/u_Cli_EditorCommands.h"
#include "shell/editor/u_Cli_EditorContentCommands.h"
#include "shell/editor/u_Cli_EditorPopupCommands.h"
#include "shell/tree/w_Cli_ManageBuildTags.h"
#include "platform/container/Container.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/ui/Actions.h"
#include "shell/options/m_Cli_ToolCommands.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/generation/m_Cli_GenerationCommands.h"
#include "shell/templates/u_Cli_TemplateToolCommands.h"
#include "shell/analyzer/m_Cli_ImportAnalyzeCommands.h"
#include "shell/main/w_Cli_ServerConnection.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.LibraryItems.h"

namespace fxn {

namespace {
// Set as the constructor's last step and cleared by the destructor only when it still points to
// the object being destroyed. While the first module is being built, Instance() therefore returns
// null, also to the Join functions that BuildActions calls. What those register has to use the
// reference they are given or look the module up later.
TmodGeneral* gInstance = nullptr;

// Help context that NotifyError passes along with the lock messages, both when a save fails and
// when a project cannot be opened.
constexpr int kHelpCtxLocked = 158;
// Help context for the message about a project whose format is too old to open directly.
constexpr int kHelpCtxTooOld = 159;

// The logging call takes its arguments as strings, so OpenProject turns its two flags into text
// here before it logs a failure.
QString BoolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// With the holder of the project's lock when its lock file tells (program, process and host).
QString LockedText(const QString& aFileName = QString()) {
    // The holder is looked up only when a file name is given. OpenProject passes the file it tried
    // to open; NotifySaveError has just the text of an exception and calls without a name, which
    // gives the message without its second sentence.
    const QString holder =
        aFileName.isEmpty() ? QString() : TFxnServiceFileLocking::HolderOf(aFileName);
    // The holder is put in after the translation, so a translated text must keep its %s or the
    // holder is lost. With a holder the result is the two sentences separated by a space; with
    // none it ends after the request to close the project.
    return FxnTr(
               "This project is already opened by another software or instance of Folionix. "
               "Please close the project first.") +
           (holder.isEmpty()
                ? QString()
                : u' ' + FxnTr("It is held by %s.").replace(QLatin1String("%s"), holder));
}

using R = TFxnUpdateRule;
using K = TFxnActionKind;

// The command set, by category: the program's own commands, the rich-text pack's, then the
// window's commands behind the named shortcuts. A new command is one row here (only what differs
// from the defaults of TFxnActionRow) and one SetActionHandler call where it is built.
struct ActionSection {
    // Written once per section and copied into each of its rows when kActions is built, which is
    // why the rows below do not set a category themselves.
    const char* Category;
    std::vector<TFxnActionRow> Rows;
};
// The action name is the key by which the registry, FRows and SetActionHandler find a command, so
// it has to be unique; a category may appear in several sections. Captions and hints are the
// English source texts, translated when the action is made. Rows with the same RadioGroup number
// form one choice: 10 for the topic kind, 17 for visibility, 88 for picture alignment, 198 for the
// footer and 199 for the header. Keys holds fixed shortcuts separated by semicolons, while
// ShortcutId names a key kept in the settings.
const ActionSection kActionSections[] = {
    {"Project",
     {
         {.Name = "actnNewProject",
          .Caption = "New project",
          .Standard = QKeySequence::New,
          .Image = 253},
         {.Name = "actnOpen",
          .Caption = "Open project",
          .Standard = QKeySequence::Open,
          .Image = 201},
         {.Name = "actnSave",
          .Caption = "Save",
          .Update = R::Save,
          .Standard = QKeySequence::Save,
          .Image = 202},
         {.Name = "actnSaveAs", .Caption = "Save as", .Update = R::SaveAs, .Image = 203},
         {.Name = "actnClose", .Caption = "Close", .Update = R::ProjectIsOpen, .Image = 204},
         {.Name = "actnImport", .Caption = "Import", .Image = 209},
         {.Name = "actnProjectOptions",
          .Caption = "Project options",
          .Update = R::ProjectIsOpen,
          .Image = 236},
         {.Name = "actnGenerate",
          .Caption = "Generate help",
          .Update = R::ProjectIsOpen,
          .Keys = "F9",
          .Image = 210},
         {.Name = "actnAnalyze",
          .Caption = "Analyze project",
          .Update = R::ProjectIsOpen,
          .Image = 211},
         {.Name = "actnVacuumProject",
          .Caption = "Vacuum Project",
          .Update = R::ProjectIsOpen,
          .Image = 206},
         {.Name = "actnBackupProject",
          .Caption = "Backup Project...",
          .Update = R::ProjectIsOpen,
          .Image = 205},
         {.Name = "actnServerConnect",
          .Caption = "Connect to Server",
          .Update = R::ServerIsDisconnected,
          .Image = 237},
         {.Name = "actnServerDisconnect",
          .Caption = "Disconnect",
          .Update = R::ServerIsConnected,
          .Image = 237},
     }},
    {"Application",
     {
         {.Name = "actnOptions", .Caption = "Options", .Image = 208},
         // The Help page's links.
         {.Name = "actnHelpContents", .Caption = "Help contents", .Image = 229},
         {.Name = "actnContactUs", .Caption = "Contact us", .Image = 28},
         {.Name = "actnCheckForUpdates", .Caption = "Check for updates", .Image = 201},
         {.Name = "actnHomePage", .Caption = "Folionix on the web", .Image = 28},
         {.Name = "actnExit", .Caption = "Exit", .Image = 207},
         {.Name = "actnHistoryPrevious",
          .Caption = "Previous",
          .Update = R::HistoryPrevious,
          .Image = 212},
         {.Name = "actnHistoryNext", .Caption = "Next", .Update = R::HistoryNext, .Image = 213},
     }},
    {"Clipboard",
     {
         {.Name = "actnCut",
          .Caption = "Cut",
          .Update = R::Copy,
          .Standard = QKeySequence::Cut,
          .Image = 214},
         {.Name = "actnCopy",
          .Caption = "Copy",
          .Update = R::Copy,
          .Standard = QKeySequence::Copy,
          .Image = 215},
         {.Name = "actnPaste",
          .Caption = "Paste",
          .Update = R::Paste,
          .Standard = QKeySequence::Paste,
          .Image = 216},
         {.Name = "actnPasteAsText",
          .Caption = "Paste as text",
          .Update = R::RichViewEditIsFocused,
          .Keys = "Ctrl+Shift+V",
          .Image = 216},
         {.Name = "actnPasteSpecial",
          .Caption = "Paste Special...",
          .Update = R::RichViewEditIsFocused,
          .Image = 216},
         {.Name = "actnSelectAll",
          .Caption = "Select all",
          .Standard = QKeySequence::SelectAll,
          .Image = 217},
     }},
    {"Toc",
     {
         {.Name = "actnTocAdd", .Caption = "Add topic", .Update = R::ProjectIsOpen, .Image = 218},
         {.Name = "actnTocAddChild",
          .Caption = "Add child topic",
          .Update = R::ProjectIsOpen,
          .Image = 219},
         {.Name = "actnTocAddBefore",
          .Caption = "Add before selected topic",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 218},
         {.Name = "actnTocAddAfter",
          .Caption = "Add after selected topic",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 218},
         {.Name = "actnTocDelete",
          .Caption = "Delete",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 220},
         {.Name = "actnTocRename",
          .Caption = "Rename",
          .Update = R::ProjectIsOpenAndTopicOrProjectSelected,
          .Image = 221},
         {.Name = "actnMoveUp",
          .Caption = "Move up",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 222},
         {.Name = "actnMoveLeft",
          .Caption = "Move left",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 224},
         {.Name = "actnMoveRight",
          .Caption = "Move right",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 225},
         {.Name = "actnMoveDown",
          .Caption = "Move down",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 223},
         {.Name = "actnTocSetDefaultIcon",
          .Caption = "Restore default icon",
          .Update = R::TocRename,
          .Image = 29},
         {.Name = "actnTocExtendedView",
          .Caption = "Compact / Extended view",
          .Update = R::ProjectIsOpen,
          .Image = 235,
          .AutoCheck = true},
     }},
    {"Topic",
     {
         {.Name = "actnTopicProperties",
          .Caption = "Topic properties",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 236},
         {.Name = "actnTocTopicIcon",
          .Caption = "Topic icon",
          .Update = R::TocDelete,
          .Kind = K::DropDown,
          .Image = 25},
         {.Name = "actnTopicKind",
          .Caption = "Topic kind",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 29},
         {.Name = "actnTopicNormal",
          .Caption = "Normal topic",
          .Image = 29,
          .RadioGroup = 10,
          .Checked = true},
         {.Name = "actnTopicEmpty", .Caption = "Empty topic", .Image = 73, .RadioGroup = 10},
         {.Name = "actnTopicLinkUrl",
          .Caption = "Show external URL",
          .Image = 28,
          .RadioGroup = 10},
         {.Name = "actnTopicLinkFile",
          .Caption = "Include external file",
          .Image = 74,
          .RadioGroup = 10},
         {.Name = "actnTopicOptions", .Caption = "Options", .Kind = K::NoHandler, .Image = 236},
         {.Name = "actnTopicHeaderOptions",
          .Caption = "Topic header",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 236},
         {.Name = "actnTopicFooterOptions",
          .Caption = "Topic footer",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 236},
         {.Name = "actnTopicHeaderDefault",
          .Caption = "Display topic title",
          .Image = 29,
          .RadioGroup = 199},
         {.Name = "actnTopicHeaderCustom",
          .Caption = "Display custom text :",
          .Image = 236,
          .RadioGroup = 199},
         {.Name = "actnTopicHeaderHidden",
          .Caption = "Hide the header",
          .Image = 73,
          .RadioGroup = 199},
         {.Name = "actnTopicFooterDefault",
          .Caption = "Display project copyright",
          .Image = 29,
          .RadioGroup = 198},
         {.Name = "actnTopicFooterCustom",
          .Caption = "Display custom text",
          .Image = 236,
          .RadioGroup = 198},
         {.Name = "actnTopicFooterHidden",
          .Caption = "Hide the footer",
          .Image = 73,
          .RadioGroup = 198},
         {.Name = "actnTopicAddToKeywords",
          .Caption = "Add to keywords",
          .Update = R::RichViewEditIsFocused,
          .Keys = "Ctrl+K",
          .Image = 234},
         {.Name = "actnTopicConvertToSnippet",
          .Caption = "Convert to snippet...",
          .Update = R::RichViewEditIsFocused,
          .Image = 25},
         {.Name = "actnTopicStatus",
          .Caption = "Status",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 200},
         {.Name = "actnTopicVisibility",
          .Caption = "Visibility",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 235},
         {.Name = "actnTopicVisible",
          .Caption = "Visible",
          .Hint = "The topic is generated and visible in the table of contents",
          .Image = 29,
          .RadioGroup = 17},
         {.Name = "actnTopicHiddenInToc",
          .Caption = "Hidden in table of contents",
          .Hint = "Topic is generated but hidden in the table of contents",
          .Image = 235,
          .RadioGroup = 17},
         {.Name = "actnTopicHidden",
          .Caption = "Hidden",
          .Hint = "Topic is hidden and not generated in final documentation",
          .Image = 73,
          .RadioGroup = 17},
         {.Name = "actnTopicIncludedInBuild",
          .Caption = "Included in builds",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Kind = K::DropDown,
          .Image = 210},
         {.Name = "actnTopicIncludedInBuildAll",
          .Caption = "All Builds",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 210},
     }},
    {"Keyword",
     {
         {.Name = "actnKeywordAdd",
          .Caption = "Add keyword",
          .Update = R::ProjectIsOpen,
          .Image = 234},
         {.Name = "actnKeywordAddChild",
          .Caption = "Add child keyword",
          .Update = R::ProjectIsOpen,
          .Image = 234},
         {.Name = "actnKeywordDelete",
          .Caption = "Delete",
          .Update = R::ProjectIsOpenAndKeywordSelected,
          .Image = 220},
         {.Name = "actnKeywordMoveLeft",
          .Caption = "Move left",
          .Update = R::ProjectIsOpenAndKeywordSelected,
          .Image = 224},
         {.Name = "actnKeywordMoveRight",
          .Caption = "Move right",
          .Update = R::ProjectIsOpenAndKeywordSelected,
          .Image = 225},
         {.Name = "actnKeywordAssociation",
          .Caption = "Associate with topic",
          .Update = R::ProjectIsOpenAndTopicAndKeywordSelected,
          .Image = 239},
         {.Name = "actnKeywordRename",
          .Caption = "Rename",
          .Update = R::ProjectIsOpenAndKeywordSelected,
          .Image = 221},
         {.Name = "actnKeywordFilter",
          .Caption = "Filtered",
          .Kind = K::NoHandler,
          .Image = 144,
          .AutoCheck = true},
         {.Name = "actnKeywordAssociatedTopics",
          .Caption = "Associated topics",
          .Update = R::ProjectIsOpenAndKeywordSelected,
          .Image = 239},
     }},
    {"Library",
     {
         {.Name = "actnLibraryAdd",
          .Caption = "Add item",
          .Update = R::ProjectIsOpen,
          .Kind = K::DropDown,
          .Image = 177},
         {.Name = "actnLibraryAddFolder",
          .Caption = "Add folder...",
          .Update = R::ProjectIsOpen,
          .Image = 8},
         {.Name = "actnLibraryAddBarcode",
          .Caption = "Add barcode...",
          .Update = R::ProjectIsOpen,
          .Image = 261},
         {.Name = "actnLibraryAddCounter",
          .Caption = "Add counter...",
          .Update = R::ProjectIsOpen,
          .Image = 264},
         {.Name = "actnLibraryAddDocument",
          .Caption = "Add document...",
          .Update = R::ProjectIsOpen,
          .Image = 29},
         {.Name = "actnLibraryAddHtmlCode",
          .Caption = "Add HTML code...",
          .Update = R::ProjectIsOpen,
          .Image = 31},
         {.Name = "actnLibraryAddImage",
          .Caption = "Add picture...",
          .Update = R::ProjectIsOpen,
          .Image = 1},
         {.Name = "actnLibraryAddImageMap",
          .Caption = "Add image map...",
          .Update = R::ProjectIsOpen,
          .Image = 9},
         {.Name = "actnLibraryAddMovie",
          .Caption = "Add movie...",
          .Update = R::ProjectIsOpen,
          .Image = 33},
         {.Name = "actnLibraryAddVariable",
          .Caption = "Add variable...",
          .Update = R::ProjectIsOpen,
          .Image = 76},
         {.Name = "actnLibraryAddSnippet",
          .Caption = "Add snippet...",
          .Update = R::ProjectIsOpen,
          .Image = 25},
         {.Name = "actnLibraryDelete",
          .Caption = "Delete",
          .Update = R::ProjectIsOpenAndLibraryItemSelectedNotSystem,
          .Image = 220},
         {.Name = "actnLibraryEdit",
          .Caption = "Item properties",
          .Update = R::ProjectIsOpenAndLibraryItemSelectedNotSystem,
          .Image = 236},
         {.Name = "actnLibraryInsert",
          .Caption = "Insert in topic",
          .Update = R::ProjectIsOpenAndTopicAndLibraryItemSelected,
          .Image = 177},
         {.Name = "actnLibraryRename",
          .Caption = "Rename",
          .Update = R::ProjectIsOpenAndLibraryItemSelectedNotSystem,
          .Image = 221},
         {.Name = "actnLibraryImport",
          .Caption = "Import files",
          .Update = R::ProjectIsOpen,
          .Image = 209},
         {.Name = "actnLibraryInsertContentInTopic",
          .Caption = "Insert content in topic",
          .Update = R::ProjectIsOpenAndTopicAndLibraryItemSelected,
          .Image = 177},
     }},
    {"Insert",
     {
         {.Name = "actnInsertPicture",
          .Caption = "Insert picture",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 1},
         {.Name = "actnInsertPictureOther",
          .Caption = "Insert another picture...",
          .Update = R::RichViewEditIsFocused,
          .Keys = "Ctrl+Shift+F12",
          .Image = 1},
         {.Name = "actnInsertImageMap",
          .Caption = "Insert image map",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 9},
         {.Name = "actnInsertImageMapOther",
          .Caption = "Insert another image map...",
          .Update = R::RichViewEditIsFocused,
          .Image = 9},
         {.Name = "actnInsertVariable",
          .Caption = "Insert variable",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 76},
         {.Name = "actnInsertVariableOther",
          .Caption = "Insert another variable...",
          .Update = R::RichViewEditIsFocused,
          .Image = 76},
         {.Name = "actnInsertRemovePageBreak",
          .Caption = "Page break",
          .Update = R::RichViewEditIsFocused,
          .Image = 249},
         {.Name = "actnInsertDocument",
          .Caption = "Insert document",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 29},
         {.Name = "actnInsertDocumentOther",
          .Caption = "Insert another document...",
          .Update = R::RichViewEditIsFocused,
          .Image = 61},
         {.Name = "actnInsertDocumentInTopic",
          .Caption = "Insert content in topic...",
          .Update = R::RichViewEditIsFocused,
          .Image = 61},
         {.Name = "actnInsertHtmlCode",
          .Caption = "Insert HTML code",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 31},
         {.Name = "actnInsertHtmlCodeOther",
          .Caption = "Insert another HTML code...",
          .Update = R::RichViewEditIsFocused,
          .Image = 31},
         {.Name = "actnInsertMovie",
          .Caption = "Insert movie",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 33},
         {.Name = "actnInsertMovieOther",
          .Caption = "Insert another movie...",
          .Update = R::RichViewEditIsFocused,
          .Image = 33},
         {.Name = "actnInsertTable",
          .Caption = "Insert table",
          .Update = R::ProjectIsOpenAndTopicSelected,
          .Image = 153},
         {.Name = "actnInsertCondition",
          .Caption = "Insert / Edit condition",
          .Update = R::RichViewEditIsFocused,
          .Image = 135},
         {.Name = "actnInsertSnippet",
          .Caption = "Insert snippet",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 25},
         {.Name = "actnInsertSnippetOther",
          .Caption = "Insert another snippet...",
          .Update = R::RichViewEditIsFocused,
          .Image = 25},
         {.Name = "actnInsertBarcode",
          .Caption = "Insert barcode",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 261},
         {.Name = "actnInsertBarcodeOther",
          .Caption = "Insert another barcode...",
          .Update = R::RichViewEditIsFocused,
          .Image = 261},
         {.Name = "actnInsertCounter",
          .Caption = "Insert counter",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 264},
         {.Name = "actnInsertCounterOther",
          .Caption = "Insert another counter...",
          .Update = R::RichViewEditIsFocused,
          .Image = 264},
     }},
    {"Picture",
     {
         {.Name = "actnPictureChange",
          .Caption = "Change Picture",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 1},
         {.Name = "actnPictureResetProperties",
          .Caption = "Reset Picture Properties",
          .Update = R::RichViewEditIsFocused,
          .Image = 227},
         {.Name = "actnPictureResetPropertiesToOriginal",
          .Caption = "Reset using picture's default",
          .Update = R::RichViewEditIsFocused,
          .Image = 227},
         {.Name = "actnPictureResetSize",
          .Caption = "Reset Picture Size",
          .Update = R::RichViewEditIsFocused,
          .Image = 227},
         {.Name = "actnPictureResetSizeToOriginal",
          .Caption = "Reset using picture's default",
          .Update = R::RichViewEditIsFocused,
          .Image = 227},
         {.Name = "actnPictureAlign",
          .Caption = "Align",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 241},
         {.Name = "actnPictureAlignBaseLine",
          .Caption = "Bottom to base line of text",
          .Update = R::RichViewEditIsFocused,
          .Image = 240,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureMiddle",
          .Caption = "Middle to base line of text",
          .Update = R::RichViewEditIsFocused,
          .Image = 241,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureAbsTop",
          .Caption = "Top to line top",
          .Update = R::RichViewEditIsFocused,
          .Image = 222,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureAbsMiddle",
          .Caption = "Middle to line middle",
          .Update = R::RichViewEditIsFocused,
          .Image = 241,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureAbsBottom",
          .Caption = "Bottom to line bottom",
          .Update = R::RichViewEditIsFocused,
          .Image = 223,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureLeft",
          .Caption = "To left side",
          .Update = R::RichViewEditIsFocused,
          .Image = 240,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureRight",
          .Caption = "To right side",
          .Update = R::RichViewEditIsFocused,
          .Image = 242,
          .RadioGroup = 88,
          .AutoCheck = true},
         {.Name = "actnPictureConstrainProportions",
          .Caption = "Constrain Proportions",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 266,
          .AutoCheck = true,
          .Checked = true},
         {.Name = "actnPictureBackColor",
          .Caption = "Background Color",
          .Update = R::RichViewEditIsFocused,
          .Image = 55},
     }},
    {"Generate",
     {
         {.Name = "actnGenerateQtHelp",
          .Caption = "Qt Help",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGenerateChmDoc",
          .Caption = "Chm Documentation",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGenerateHtmlDoc",
          .Caption = "HTML Documentation",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGenerateWordDoc",
          .Caption = "Word Documentation",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGeneratePdfDoc",
          .Caption = "Pdf Documentation",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGenerateEpubDoc",
          .Caption = "EPub EBook",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGenerateMobiDoc",
          .Caption = "Mobipocket/Kindle EBook",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnGenerateMarkdown",
          .Caption = "Markdown",
          .Update = R::ProjectIsOpen,
          .Image = 210},
         {.Name = "actnManageBuildTags",
          .Caption = "Manage build tags...",
          .Update = R::ProjectIsOpen,
          .Image = 236},
     }},
    {"Search",
     {
         {.Name = "actnSearchFindAndReplace",
          .Caption = "Find and replace",
          .Update = R::ProjectIsOpen,
          .Keys = "Ctrl+Shift+F",
          .Image = 226},
         {.Name = "actnSearchClearResults",
          .Caption = "Clear results",
          .Update = R::SearchClearResults,
          .Image = 220},
         {.Name = "actnSearchLocate", .Caption = "Locate", .Update = R::SearchLocate, .Image = 226},
     }},
    {"Spell",
     {
         {.Name = "actnSpellLanguage",
          .Caption = "No dictionaries enabled",
          .Kind = K::DropDown,
          .Image = 230},
         {.Name = "actnSpellOptions", .Caption = "Spelling options", .Image = 230},
         {.Name = "actnManageDictionaries",
          .Caption = "Install more dictionaries...",
          .Image = 230},
     }},
    {"Stats",
     {
         {.Name = "actnTopicStats",
          .Caption = "Topic Stats",
          .Update = R::ProjectIsOpen,
          .Image = 211},
         {.Name = "actnWordStats", .Caption = "Word Stats", .Kind = K::NoHandler, .Image = 211},
     }},
    {"Status",
     {
         {.Name = "actnStatusManage",
          .Caption = "Manage statuses...",
          .Update = R::ProjectIsOpen,
          .Image = 200},
     }},
    {"Tools",
     {
         {.Name = "actnScriptEditor", .Caption = "Script Editor", .Image = 135},
         {.Name = "actnReportTemplateEditor", .Caption = "Templates Editor", .Image = 135},
         {.Name = "actnLaunchWebServer", .Caption = "Launch web server", .Image = 28},
     }},
    {"RVE Paragraph",
     {
         {.Name = "actnLineSpacing",
          .Caption = "Line and paragraph spacing",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 238},
         {.Name = "actnParaBackColor",
          .Caption = "Paragraph Background Color",
          .Update = R::RichViewEditIsFocused,
          .Image = 55},
         {.Name = "actnTextFlow",
          .Caption = "Text flow",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 238},
         {.Name = "actnConvertParagraphToLineBreaks",
          .Caption = "Paragraph to line breaks",
          .Update = R::RichViewEditIsFocused,
          .Image = 238},
     }},
    {"RVE Text",
     {
         {.Name = "actnFontColor",
          .Caption = "Font color",
          .Update = R::RichViewEditIsFocused,
          .Image = 43},
         {.Name = "actnFontHighlight",
          .Caption = "Text Highlight Color",
          .Update = R::RichViewEditIsFocused,
          .Image = 44},
         {.Name = "actnTextTransform",
          .Caption = "Transform text",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 252},
         {.Name = "actnTextSyntaxHighlight",
          .Caption = "Syntax Highlighter",
          .Update = R::RichViewEditIsFocused,
          .Kind = K::DropDown,
          .Image = 183},
         {.Name = "actnTextSyntaxHighlightCustomize",
          .Caption = "Customize syntax highlighters...",
          .Update = R::ProjectIsOpen,
          .Image = 183},
     }},
    {"RVE Styles",
     {
         {.Name = "actnChangeStyles",
          .Caption = "Change Styles",
          .Update = R::ProjectIsOpen,
          .Kind = K::DropDown,
          .Image = 252},
         {.Name = "actnUpdateStyles",
          .Caption = "Update styles",
          .Update = R::ProjectIsOpen,
          .Image = 252},
     }},
    {"RVE Miscellaneous",
     {
         {.Name = "rvActionDummyEnabled", .Update = R::ProjectIsOpen, .Kind = K::DropDown},
         {.Name = "actnShowSpecialChars",
          .Caption = "&Nonprinting Characters",
          .Update = R::ShowSpecialChars,
          .Image = 238,
          .AutoCheck = true},
     }},
    {"RVE Table",
     {
         {.Name = "actnTableDeleteDummy", .Caption = "Delete", .Kind = K::DropDown, .Image = 220},
         {.Name = "actnTableSelectDummy", .Caption = "Select", .Kind = K::DropDown, .Image = 217},
         {.Name = "actnTableCellBordersDummy",
          .Caption = "Borders",
          .Kind = K::DropDown,
          .Image = 153},
         {.Name = "actnTableAlignTopLeft", .Caption = "Top left alignment", .Image = 240},
         {.Name = "actnTableAlignTopCenter", .Caption = "Top center alignment", .Image = 241},
         {.Name = "actnTableAlignTopRight", .Caption = "Top right alignment", .Image = 242},
         {.Name = "actnTableAlignCenterLeft", .Caption = "Middle left alignment", .Image = 240},
         {.Name = "actnTableAlignCenter", .Caption = "Middle center alignment", .Image = 241},
         {.Name = "actnTableAlignCenterRight", .Caption = "Middle right alignment", .Image = 242},
         {.Name = "actnTableAlignBottomLeft", .Caption = "Bottom left alignment", .Image = 240},
         {.Name = "actnTableAlignBottomCenter", .Caption = "Bottom center alignment", .Image = 241},
         {.Name = "actnTableAlignBottomRight", .Caption = "Bottom right alignment", .Image = 242},
     }},
    {"RVE Text",
     {
         {.Name = "rvActionFontEx", .Caption = "&Font...", .Image = 252},
         {.Name = "rvActionFontBold",
          .Caption = "&Bold",
          .Standard = QKeySequence::Bold,
          .Image = 231},
         {.Name = "rvActionFontItalic",
          .Caption = "&Italic",
          .Standard = QKeySequence::Italic,
          .Image = 232},
         {.Name = "rvActionFontUnderline",
          .Caption = "&Underline",
          .Standard = QKeySequence::Underline,
          .Image = 233},
         {.Name = "rvActionFontStrikeout", .Caption = "&Strikeout", .Image = 248},
         {.Name = "rvActionSubscript", .Caption = "Subscript", .Keys = "Ctrl+=", .Image = 251},
         {.Name = "rvActionSuperscript", .Caption = "Superscript", .Image = 251},
         {.Name = "rvActionFontGrowOnePoint", .Caption = "Grow Font", .Image = 252},
         {.Name = "rvActionFontShrinkOnePoint", .Caption = "Shrink Font", .Image = 252},
         {.Name = "rvActionTextColorStandard", .Caption = "Text Color", .Image = 43},
         {.Name = "rvActionFontHighlightStandard", .Caption = "Highlight", .Image = 44},
         {.Name = "rvActionCharCase", .Caption = "Change Case", .Keys = "Shift+F3", .Image = 252},
     }},
    {"RVE List",
     {
         {.Name = "rvActionParaBullets",
          .Caption = "Bullets",
          .Hint = "Start a buletted list",
          .Keys = "Shift+F12",
          .Image = 244},
         {.Name = "rvActionParaNumbering", .Caption = "Numbering", .Keys = "F12", .Image = 245},
         {.Name = "rvActionParaList", .Caption = "Bullets and Numbering...", .Image = 244},
     }},
    {"RVE Paragraph",
     {
         {.Name = "rvActionParagraph", .Caption = "Paragraph...", .Image = 238},
         {.Name = "rvActionAlignLeft", .Caption = "Align Left", .Image = 240},
         {.Name = "rvActionAlignRight", .Caption = "Align Right", .Image = 242},
         {.Name = "rvActionAlignCenter", .Caption = "Align Center", .Image = 241},
         {.Name = "rvActionAlignJustify", .Caption = "Justify", .Image = 243},
         {.Name = "rvActionIndentInc", .Caption = "Increase Indent", .Image = 246},
         {.Name = "rvActionIndentDec", .Caption = "Decrease Indent", .Image = 247},
         {.Name = "rvActionLineSpacing100", .Caption = "Single Line Spacing", .Image = 238},
         {.Name = "rvActionLineSpacing150", .Caption = "1.5 Line Spacing", .Image = 238},
         {.Name = "rvActionLineSpacing200", .Caption = "Double Line Spacing", .Image = 238},
         {.Name = "rvActionParaBorder",
          .Caption = "Borders and Shading...",
          .Update = R::RichViewEditIsFocused,
          .Image = 238},
         {.Name = "rvActionClearBoth", .Caption = "Clear Both", .Image = 249},
         {.Name = "rvActionClearLeft", .Caption = "Clear Left", .Image = 249},
         {.Name = "rvActionClearRight", .Caption = "Clear Right", .Image = 249},
         {.Name = "rvActionClearNone", .Caption = "Clear None", .Image = 249},
     }},
    {"RVE Edit",
     {
         {.Name = "rvActionUndo",
          .Caption = "Undo",
          .Update = R::Undo,
          .Standard = QKeySequence::Undo,
          .Image = 227,
          .Enabled = false},
         {.Name = "rvActionRedo",
          .Caption = "Redo",
          .Update = R::Redo,
          .Standard = QKeySequence::Redo,
          .Keys = "Ctrl+Y;Ctrl+Shift+Z",
          .Image = 228},
     }},
    {"RVE Insert",
     {
         {.Name = "rvActionInsertFile", .Caption = "Insert File...", .Image = 61},
         {.Name = "rvActionInsertHLine", .Caption = "Horizontal line", .Image = 250},
         {.Name = "rvActionInsertSymbol", .Caption = "Symbol...", .Image = 251},
         {.Name = "rvActionInsertHyperlink",
          .Caption = "Insert / Edit hyperlink",
          .Hint = "Insert or edit an hyperlink",
          .Keys = "Ctrl+L",
          .Image = 28},
         {.Name = "rvActionInsertPictureStandard", .Caption = "Picture...", .Image = 1},
     }},
    {"RVE Miscellaneous",
     {
         {.Name = "rvActionInsertPageBreak", .Caption = "Insert Page Break", .Image = 249},
         {.Name = "rvActionRemovePageBreak", .Caption = "Remove Page Break", .Image = 249},
         {.Name = "rvActionBookmarks", .Caption = "Anchors...", .Image = 21},
     }},
    {"RVE References",
     {
         {.Name = "rvActionInsertFootnote", .Caption = "Footnote", .Image = 251},
         {.Name = "rvActionInsertEndnote", .Caption = "Endnote", .Image = 251},
         {.Name = "rvActionEditNote", .Caption = "Edit Note", .Image = 221},
     }},
    {"RVE Styles",
     {
         {.Name = "rvActionStyleTemplates", .Caption = "Styles...", .Image = 252},
         {.Name = "rvActionStyleInspector", .Caption = "Style Inspector", .Image = 252},
         {.Name = "rvActionStyleClearFormat", .Caption = "Clear Format", .Image = 252},
     }},
    {"RVE Table",
     {
         {.Name = "rvActionInsertTable",
          .Caption = "Insert Table...",
          .Keys = "Ctrl+F12",
          .Image = 153},
         {.Name = "rvActionTableInsertRowsBelow", .Caption = "Insert Row Below", .Image = 153},
         {.Name = "rvActionTableInsertRowsAbove", .Caption = "Insert Row Above", .Image = 153},
         {.Name = "rvActionTableInsertColLeft", .Caption = "Insert Column Left", .Image = 153},
         {.Name = "rvActionTableInsertColRight", .Caption = "Insert Column Right", .Image = 153},
         {.Name = "rvActionTableProperties", .Caption = "Table Properties...", .Image = 153},
         {.Name = "rvActionTableDeleteRows", .Caption = "Delete Rows", .Image = 220},
         {.Name = "rvActionTableDeleteCols", .Caption = "Delete Columns", .Image = 220},
         {.Name = "rvActionTableDeleteTable", .Caption = "Delete Table", .Image = 220},
         {.Name = "rvActionTableSelectTable", .Caption = "Select Table", .Image = 217},
         {.Name = "rvActionTableSelectRows", .Caption = "Select Rows", .Image = 217},
         {.Name = "rvActionTableSelectCols", .Caption = "Select Columns", .Image = 217},
         {.Name = "rvActionTableSelectCell", .Caption = "Select Cell", .Image = 217},
         {.Name = "rvActionTableMergeCells", .Caption = "Merge Cells", .Image = 153},
         {.Name = "rvActionTableSplitCells", .Caption = "Split Cells...", .Image = 153},
         {.Name = "rvActionTableCellLeftBorder", .Caption = "Left Border", .Image = 153},
         {.Name = "rvActionTableCellRightBorder", .Caption = "Right Border", .Image = 153},
         {.Name = "rvActionTableCellTopBorder", .Caption = "Top Border", .Image = 153},
         {.Name = "rvActionTableCellBottomBorder", .Caption = "Bottom Border", .Image = 153},
         {.Name = "rvActionTableCellAllBorders", .Caption = "All Borders", .Image = 153},
         {.Name = "rvActionTableCellNoBorders", .Caption = "No Borders", .Image = 153},
         {.Name = "rvActionTableCellVAlignTop", .Caption = "Align Top", .Image = 222},
         {.Name = "rvActionTableCellVAlignMiddle", .Caption = "Align Middle", .Image = 241},
         {.Name = "rvActionTableCellVAlignBottom", .Caption = "Align Bottom", .Image = 223},
         {.Name = "rvActionTableSplit", .Caption = "Split Table", .Image = 153},
         {.Name = "rvActionTableToText", .Caption = "Convert to Text", .Image = 238},
         {.Name = "rvActionTableSort", .Caption = "Sort...", .Image = 223},
     }},

    // The window's own commands behind the settings' named shortcuts.
    {"Focus panels",
     {
         {.Name = "actnFocusPanelToc",
          .Caption = "Focus table of contents",
          .ShortcutId = "FocusPanelToc",
          .Image = 235},
         {.Name = "actnFocusPanelEditor",
          .Caption = "Focus topic editor",
          .ShortcutId = "FocusPanelEditor",
          .Image = 238},
         {.Name = "actnFocusPanelLibrary",
          .Caption = "Focus library",
          .ShortcutId = "FocusPanelLibrary",
          .Image = 177},
         {.Name = "actnFocusPanelKeywords",
          .Caption = "Focus keywords",
          .ShortcutId = "FocusPanelKeywords",
          .Image = 239},
         {.Name = "actnFocusPanelFindResults",
          .Caption = "Focus find results",
          .ShortcutId = "FocusPanelFindResuls",
          .Image = 144},
         {.Name = "actnFocusPanelTopicProperties",
          .Caption = "Focus topic properties",
          .ShortcutId = "FocusPanelTopicProperties",
          .Image = 236},
     }},
    {"Zoom",
     {
         {.Name = "actnZoomPlus", .Caption = "Zoom plus", .ShortcutId = "ZoomPlus", .Image = 226},
         {.Name = "actnZoomMinus",
          .Caption = "Zoom minus",
          .ShortcutId = "ZoomMinus",
          .Image = 226},
         {.Name = "actnZoomReset",
          .Caption = "Reset zoom",
          .ShortcutId = "ZoomReset",
          .Image = 226},
     }},
    {"Ribbon",
     {
         {.Name = "actnCommandSearch",
          .Caption = "Search commands",
          .Keys = "Ctrl+Q",
          .Image = 226},
     }},
    {"Application",
     {
         // No caption, so the command search lists neither: the manual (F1) and the debug
         // window.
         {.Name = "actnHelp", .ShortcutId = "Help"},
         {.Name = "actnDebugWindow", .ShortcutId = "K7vRt9q"},
     }},
};

// Flattens the sections into one list and keeps their order, which is also the order in which
// BuildActions adds the actions. It is filled during static initialisation, which runs from top to
// bottom within a source file, so kActionSections must stay above it; moved below, it would still
// be empty when this lambda reads it.
const std::vector<TFxnActionRow> kActions = [] {
    std::vector<TFxnActionRow> rows;
    for (const ActionSection& section : kActionSections)
        for (TFxnActionRow row : section.Rows) {
            // The loop variable is a copy because the section's rows are const; only the copy
            // receives the category.
            row.Category = section.Category;
            rows.push_back(row);
        }
    return rows;
}();

}  // namespace

// Gives the built-in rows only. An action added later through AddAction goes into FRows and the
// registry but never into this list.
const std::vector<TFxnActionRow>& TmodGeneral::ActionTable() {
    return kActions;
}

// Decides from the snapshot alone whether a command is enabled; it asks no window or service, so
// the same arguments give the same answer. aCurrent is the state the action has now and is
// returned where the rule cannot tell. aChecked may be null and is written only for
// ShowSpecialChars, so the caller has to initialise it for the other rules.
bool FxnUpdateRuleEnables(TFxnUpdateRule aRule, const TFxnCommandSnapshot& s, bool aCurrent,
                          bool* aChecked) {
    // True only for a real topic: a current node at the top level of the tree does not count, and
    // both the main window and the tree must be there. A rule that also accepts the top node tests
    // the fields itself instead of using this.
    const bool topic =
        s.ProjectOpen && s.MainWindow && s.TocTree && s.TopicCurrent && !s.TopicTopLevel;
    // The same idea for keywords: the current node must lie below the top level of the keyword
    // tree.
    const bool keyword = s.ProjectOpen && s.KeywordTree && s.KeywordCurrent && !s.KeywordTopLevel;
    // False when no library item is current as well as when the current one is the root folder.
    // The ids are compared without regard to case, so the same id written in another case still
    // counts as the root.
    const bool notRootLibrary =
        s.LibraryCurrent &&
        s.LibraryId.compare(QLatin1String(kFxnRootLibraryItemId), Qt::CaseInsensitive) != 0;
    // There is no default label, so a compiler that checks switches over enums can point out a
    // rule added without a case. Such a value would reach the last return and leave the action as
    // it is.
    switch (aRule) {
        // No rule: the action keeps whatever state it has. AddActionFromRow handles None itself
        // before calling here, so this matters for other callers.
        case R::None:
            return aCurrent;
        case R::ProjectIsOpen:
            return s.ProjectOpen;
        // TocDelete shares this condition, so a delete in the tree is refused for the top node
        // just like the other topic commands.
        case R::ProjectIsOpenAndTopicSelected:
        case R::TocDelete:
            return topic;
        // Looser than the topic rule on purpose of its condition: the top level node is accepted
        // too, so for example actnTocRename stays enabled when that node is current.
        case R::ProjectIsOpenAndTopicOrProjectSelected:
            return s.ProjectOpen && s.TocTree && s.TopicCurrent;
        // Looks at how many nodes are selected and not at the current one, so it also holds for a
        // multiple selection, and it does not exclude the top level node.
        case R::TocRename:
            return s.ProjectOpen && s.TocTree && s.TopicsSelected > 0;
        case R::ProjectIsOpenAndKeywordSelected:
            return keyword;
        // Needs a current keyword and a current topic at the same time, because associating them
        // takes one of each.
        case R::ProjectIsOpenAndTopicAndKeywordSelected:
            return keyword && topic;
        // Besides the root folder, items of kind 4 are excluded, so deleting, renaming and editing
        // stay disabled for them.
        case R::ProjectIsOpenAndLibraryItemSelectedNotSystem:
            return s.ProjectOpen && s.LibraryTree && notRootLibrary && s.LibraryKind != 4;
        // Needs a library item to insert and a topic to receive it. Here kind 8 is the one
        // excluded, and kind 4, which the rule above refuses, is accepted.
        case R::ProjectIsOpenAndTopicAndLibraryItemSelected:
            return s.ProjectOpen && s.LibraryTree && s.TocTree && notRootLibrary &&
                   s.TopicCurrent && !s.TopicTopLevel && s.LibraryKind != 8;
        case R::RichViewEditIsFocused:
            return s.RichEditTarget;
        case R::ShowSpecialChars:
            // The check mark is reported only with an editor as target. When there is none the
            // command is disabled and also unchecked, so it does not keep the mark of the last
            // editor.
            if (aChecked) *aChecked = s.RichEditTarget && s.RichEditShowsSpecialChars;
            return s.RichEditTarget;
        case R::Save:
            // An unchanged project has nothing to write, so Save is disabled until something marks
            // it modified; SaveAs below needs just an open project.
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
        case R::ServerIsConnected:
            // The field has three states: negative for unknown, 0 for inactive and 1 for active.
            // While it is unknown, this command and its counterpart both keep their present state,
            // so neither is switched on by a guess.
            return s.TcpChannelActive < 0 ? aCurrent : s.TcpChannelActive == 1;
        case R::ServerIsDisconnected:
            return s.TcpChannelActive < 0 ? aCurrent : s.TcpChannelActive == 0;
        case R::Undo:
            return s.CanUndo;
        case R::Redo:
            return s.CanRedo;
    }
    // Reached only by a value that has no case above.
    return aCurrent;
}

// Ties each project event to the method that reacts to it. The constructor subscribes the rows
// from top to bottom, so the three rows for OnAfterProjectOpen are added in the order caches,
// style templates, dictionaries. LogName is the name written to the log when a reaction throws;
// rows of one event share it, so the log names the event and not the single reaction.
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

// The order of the steps matters. The services are resolved first because everything below uses
// them, so they have to be registered with the locator before this object is made. The style
// templates and the action registry follow, since the event handlers added afterwards read both.
// Each subscription is remembered so that the destructor can take it back.
TmodGeneral::TmodGeneral() {
    auto& locator = container::ServiceLocator::global();
    FSvcDebugLogging = &locator.resolve<IFxnServiceDebugLogging>();
    FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
    FSvcEvents = &locator.resolve<IFxnCliServiceEvents>();
    // The one set of style templates of the session. The project events load it, save it and reset
    // it, and OnMainRVStyleTemplateNeeded hands it to others.
    FRVStyleTemplates = std::make_unique<TRVStyle>();
    // Actions need the GUI part of Qt; a process with the core application alone has none.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        BuildActions();
    else
        FActions = std::make_unique<ui::ActionRegistry>();
    // The user may have changed a named shortcut's key.
    FSettingsChangedHandler = FSvcEvents->OnSettingsChanged().Add([this] { ApplyShortcuts(); });
    // Hands out a bare pointer while the module keeps the ownership: a receiver must not delete
    // it, nor use it after the module is gone.
    FStyleTemplateNeededHandler = FSvcEvents->OnMainRVStyleTemplateNeeded().Add(
        [this](void*& aStyle) { aStyle = FRVStyleTemplates.get(); });
    // The lambda keeps a reference to the row, which is valid for as long as needed because the
    // table is a static array and the loop takes its rows by reference. A loop over copies would
    // leave the handlers with a dangling reference.
    for (const ProjectEventRow& row : kProjectEvents) {
        TFxnEvent<>& event = (FSvcEvents->*row.Event)();
        // The event's address is stored with the token of the handler, because removing a handler
        // takes both.
        FProjectEventHandlers.emplace_back(&event, event.Add([this, &row] {
            try {
                (this->*row.Reaction)();
            } catch (const std::exception& e) {
                // Logged under the row's name and then thrown again, so the code that fired the
                // event still learns that a reaction failed.
                FSvcDebugLogging->LogException(e, QString::fromUtf8(row.LogName));
                throw;
            }
        }));
    }
    // A new kind checks its choice (0 default, 1 custom, 2 hidden) and unchecks the others.
    auto checkOne = [this](std::initializer_list<const char*> names) {
        // The names are copied into a vector that the returned handler owns: the array behind an
        // initializer_list ends with the call, while the handler runs much later.
        std::vector<QString> list;
        for (const char* n : names) list.push_back(QString::fromLatin1(n));
        // Only the new value counts; the topic id and the old value are ignored. With the header's
        // names and a new value of 2, the loop checks actnTopicHeaderHidden at index 2 and clears
        // the entries at 0 and 1. Names without an action, as in a process without the GUI part,
        // are skipped.
        return [this, list](const QString&, int, int aNew) {
            for (int i = 0; i < int(list.size()); ++i)
                if (QAction* a = FActions->action(list[i])) a->setChecked(i == aNew);
        };
    };
    // Does for the topic value events what the loop above does for the project events: it stores
    // event and token together for the destructor.
    auto subscribe = [this](TFxnEvent<QString, int, int>& event, auto handler) {
        FTopicValueHandlers.emplace_back(&event, event.Add(handler));
    };
    subscribe(
        FSvcEvents->OnTopicFooterKindChanged(),
        checkOne({"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"}));
    subscribe(
        FSvcEvents->OnTopicHeaderKindChanged(),
        checkOne({"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"}));
    // Marks the drop-down command itself and not one of its choices: it is checked for the new
    // value 2 and cleared for any other. Its row sets neither AutoCheck nor a radio group, so it
    // is made checkable here first, since only a checkable action can show as checked.
    subscribe(FSvcEvents->OnTopicVisibilityChanged(), [this](const QString&, int, int aNew) {
        if (QAction* a = FActions->action(QStringLiteral("actnTopicVisibility"))) {
            a->setCheckable(true);
            a->setChecked(aNew == 2);
        }
    });
    // Published last, when the actions and the subscriptions are complete, so that nobody gets a
    // half-built module from Instance().
    gInstance = this;
}

// Fills the registry in a fixed order: first an action for each row, then the shortcuts, then the
// rich-text pack, then the handlers. The handlers must come after the rows, because
// SetActionHandler records a name without an action in FUnknownActionNames. That list is thus a
// check of the table against the code after start-up. Needs a GUI application, as it draws icons
// and makes QAction objects.
void TmodGeneral::BuildActions() {
    FActions = std::make_unique<ui::ActionRegistry>();
    // One snapshot serves every rule of a refresh: it asks the window, the trees and the
    // clipboard, which costs more than all the rules together.
    QObject::connect(FActions.get(), &ui::ActionRegistry::aboutToUpdate,
                     [this] { FRefreshSnapshot = CommandSnapshot(); });
    // Dropping the snapshot at the end of the refresh keeps old values out of later decisions: a
    // predicate that runs outside a refresh finds none and takes a fresh one.
    QObject::connect(FActions.get(), &ui::ActionRegistry::updated,
                     [this] { FRefreshSnapshot.reset(); });
    // The rows are added without setting their shortcuts. Which standard keys an action may keep
    // depends on the keys that all the other rows claim, so ApplyShortcuts has to wait until the
    // list is complete; calling it once here also avoids doing it again for each row.
    for (const TFxnActionRow& row : kActions) AddActionFromRow(row);
    ApplyShortcuts();
    // The rich-text commands: Execute and State from the action set, on the panel's default
    // editor; every dialog it makes passes the rich-text service.
    FRVAControlPanel = std::make_unique<TRVAControlPanel>();
    // Works on the panel made just above through a reference, so the panel has to exist first and
    // must live as long as this object.
    FRVActions = std::make_unique<TRVActions>(*FRVAControlPanel);
    // The locator is asked each time a dialog is made and not while the actions are built, so the
    // rich-text service may be registered later. As long as it is missing, the dialog is simply
    // left unchanged.
    FRVAControlPanel->OnCreateForm = [](QWidget* aForm) {
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliServiceRichView>())
            locator.resolve<IFxnCliServiceRichView>().HandleControlPanelOnCreateForm(aForm);
    };
    // The pack knows its commands by name and the table gives them caption, icon and keys; this
    // loop joins the two. The table rows alone have no handler, so without this step their
    // commands would stay disabled.
    for (const QString& name : TRVActions::Names()) {
        QAction* action = FActions->action(name);
        // A command of the pack that has no row is noted and skipped, so a missing row costs that
        // one command and not the whole start.
        if (!action) {
            FUnknownActionNames.append(name);
            continue;
        }
        const bool toggle = TRVActions::IsToggle(name);
        // Follows the pack and not the row, so that a toggle such as bold can show its state while
        // a plain command cannot be left checked.
        action->setCheckable(toggle);
        SetActionHandler(name, [this, name] { FRVActions->Execute(name); });
        // The enabled state comes from the pack itself and not from a rule on the snapshot,
        // because only the pack can tell what the current selection in the editor allows.
        FActions->setUpdate(name, [this, name, toggle](ui::ActionState& state) {
            const TRVActionState rv = FRVActions->State(name);
            state.enabled = rv.Enabled;
            // Tells the registry whether the checked value below means anything. For a command
            // that is no toggle it is false, so that value is not to be applied.
            state.checkKnown = toggle;
            state.checked = rv.Checked;
        });
    }
    // The lifecycle commands of this module.
    SetActionHandler(QStringLiteral("actnNewProject"), [this] { actnNewProjectExecute(); });
    SetActionHandler(QStringLiteral("actnOpen"), [this] { actnOpenExecute(); });
    // The bool result is dropped here on purpose of the flow: SaveCurrentProject has already told
    // the user about an error, and there is no following step to stop.
    SetActionHandler(QStringLiteral("actnSave"), [this] { SaveCurrentProject(); });
    SetActionHandler(QStringLiteral("actnSaveAs"), [this] { SaveCurrentProjectAs(); });
    SetActionHandler(QStringLiteral("actnClose"), [this] { actnCloseExecute(); });
    SetActionHandler(QStringLiteral("actnBackupProject"), [this] { actnBackupProjectExecute(); });
    SetActionHandler(QStringLiteral("actnVacuumProject"), [this] { actnVacuumProjectExecute(); });
    SetActionHandler(QStringLiteral("actnExit"), [this] { actnExitExecute(); });
    JoinEditorCommands(*this);
    // The connection is looked up whenever the build tags are needed and is not captured now: it
    // may not exist yet while this module is built, and it may go away later. Without one the
    // caller gets null and has to handle that.
    JoinBuildTagsCommands(*this, [] {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        return connection ? &connection->Tags() : nullptr;
    });
    // Looked up late for the same reason as the tags above; the dictionaries can be null even when
    // there is a connection, so the callers must accept null in both cases.
    JoinToolCommands(*this, [] {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        return connection ? connection->Dictionaries() : nullptr;
    });
    JoinLibraryCommands(*this);
    JoinGenerationCommands(*this);
    JoinTemplateToolCommands(*this);
    SetActionHandler(QStringLiteral("actnServerConnect"), [this] { actnServerConnectExecute(); });
    SetActionHandler(QStringLiteral("actnServerDisconnect"),
                     [this] { actnServerDisconnectExecute(); });
    JoinImportAnalyzeCommands(*this);
    // Passed to both editor groups below, which call it when a command runs and get null when
    // there is no connection.
    const auto connection = [] { return TmodDataConnection::Instance(); };
    JoinEditorPopupCommands(*this, connection);
    JoinEditorContentCommands(*this, connection);
}

// For actions added after the table has been built. The shortcuts of all actions are worked out
// again, because a key claimed by the new row can take a standard binding away from an older one.
// The returned action belongs to the registry. Adding a name a second time replaces its row.
QAction* TmodGeneral::AddAction(const TFxnActionRow& aRow) {
    AddActionFromRow(aRow);
    ApplyShortcuts();
    FActions->scheduleUpdate();
    return FActions->action(QString::fromUtf8(aRow.Name));
}

// Turns one row into an action with caption, icon, handler and enabling rule, and remembers the
// row in FRows. It sets no shortcut; callers run ApplyShortcuts afterwards. FRows is read again
// whenever the settings change, and the texts of a row are plain character pointers, so they have
// to outlive this module, as string literals do.
void TmodGeneral::AddActionFromRow(const TFxnActionRow& row) {
    ui::ActionSpec spec;
    spec.name = QString::fromUtf8(row.Name);
    spec.category = QString::fromUtf8(row.Category);
    // An empty caption is left empty and not sent to the translator; the row's pointer is read
    // here, so it may be empty but not null. The hint, in contrast, may be null.
    spec.caption = *row.Caption ? FxnTr(row.Caption) : QString();
    if (row.Hint) spec.hint = FxnTr(row.Hint);
    spec.radioGroup = row.RadioGroup;
    spec.autoCheck = row.AutoCheck;
    spec.checked = row.Checked;
    spec.enabled = row.Enabled;
    spec.imageIndex = row.Image;
    // Stays empty for a Command, which gets its code later through SetActionHandler. Drop-downs
    // and the NoHandler kind get a function that does nothing, as they have no work of their own
    // to do.
    ui::ActionHandler execute;
    if (row.Kind != TFxnActionKind::Command) execute = [] {};
    // The predicate lives longer than the row reference, so the values it needs are copied into
    // locals first and then captured by value.
    const TFxnUpdateRule rule = row.Update;
    const bool command = row.Kind == TFxnActionKind::Command;
    const QString name = spec.name;
    // A command whose handler has not been registered stays disabled.
    const bool madeEnabled = row.Enabled;
    // Runs at each refresh and tests three things in turn: a Command without a handler is disabled
    // whatever its rule says, a row without a rule is given its initial state, and the rest goes
    // to FxnUpdateRuleEnables. For example, actnSave is disabled until its handler is set; from
    // then on the Save rule looks at ProjectOpen and ProjectModified.
    ui::UpdatePredicate update = [this, rule, command, name, madeEnabled](ui::ActionState& state) {
        if (command && !FActions->hasHandler(name)) {
            state.enabled = false;
            return;
        }
        // Without a rule a command whose handler landed takes the state it was made with.
        if (rule == TFxnUpdateRule::None) {
            // Needed because an earlier refresh, before the handler was set, has switched the
            // action off; without this line nothing would switch it on again. Other kinds are not
            // touched here, so code that enables or disables them itself keeps control.
            if (command) state.enabled = madeEnabled;
            return;
        }
        // Starts as false because only ShowSpecialChars writes it.
        bool checked = false;
        // Within a refresh the shared snapshot is used; a single update outside one pays for a
        // snapshot of its own. Passing the present state lets a rule answer that nothing changes.
        state.enabled =
            FxnUpdateRuleEnables(rule, FRefreshSnapshot ? *FRefreshSnapshot : CommandSnapshot(),
                                 state.enabled, &checked);
        // This is the one rule that also determines the check mark. For the others checkKnown
        // stays untouched, so the false in the local variable is not taken for an unchecked state.
        if (rule == TFxnUpdateRule::ShowSpecialChars) {
            state.checkKnown = true;
            state.checked = checked;
        }
    };
    QAction* action = FActions->add(spec, std::move(execute), std::move(update));
    // Icons are drawn once per image.
    auto it = FIcons.find(row.Image);
    // The cache is keyed by the image number, so the many rows that use the same number, such as
    // 153 for tables or 210 for the generators, share one icon.
    if (it == FIcons.end()) it = FIcons.insert(row.Image, shell::FxnActionIcon(row.Image));
    action->setIcon(*it);
    // Rows are matched by the text of the name and not by pointer, since equal names may come from
    // different places. A known name is overwritten and a new one appended, so FRows holds one row
    // per name and ApplyShortcuts does not count the keys of a replaced row.
    auto same = [&row](const TFxnActionRow& r) { return qstrcmp(r.Name, row.Name) == 0; };
    if (auto r = std::find_if(FRows.begin(), FRows.end(), same); r != FRows.end())
        *r = row;
    else
        FRows.push_back(row);
}

// Works out the keys of all actions anew in two passes. The first collects the keys that rows
// claim explicitly, through Keys or a named shortcut; the second gives each action its named key,
// then its standard bindings that nobody claimed, then its fixed keys. It starts from the rows and
// not from the actions' present keys, so it may run as often as needed: after the table is built,
// after AddAction and after each change of the settings.
void TmodGeneral::ApplyShortcuts() {
    // In a process without the GUI part no rows were added, yet the settings event is still
    // subscribed and calls this, so it stops before it touches keys and settings.
    if (FRows.empty()) return;
    // Cuts a row's key list at the semicolons: "Ctrl+Y;Ctrl+Shift+Z" gives two sequences, and a
    // null pointer gives none. The portable format is used because the table is written in it,
    // independent of the names the platform shows to the user.
    auto split = [](const char* aKeys) {
        QList<QKeySequence> keys;
        if (aKeys)
            for (const QString& k : QString::fromLatin1(aKeys).split(QLatin1Char(';')))
                keys << QKeySequence(k, QKeySequence::PortableText);
        return keys;
    };
    // The settings may not be registered. Named shortcuts are then left out, while the standard
    // and the fixed keys still work.
    IFxnCliOptionsSettings* settings = nullptr;
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliOptionsSettings>())
        settings = &locator.resolve<IFxnCliOptionsSettings>();
    // A named shortcut's key is the settings' (the user's, else the default).
    auto named = [settings](const char* anId) {
        // Returns one key or an empty list; empty when there are no settings, when the row has no
        // named shortcut, or when the stored value is not a known key. The caller can therefore
        // append the result without further tests.
        QList<QKeySequence> keys;
        if (!settings || !anId) return keys;
        const QKeyCombination key =
            ShortCutToKeyCombination(settings->GetShortCutFor(QLatin1String(anId)).FShortCutValue);
        // Without this test an unknown key would be added as a binding and would also take part in
        // the comparison of claimed keys.
        if (key.key() != Qt::Key_unknown) keys << QKeySequence(key);
        return keys;
    };
    // A standard binding loses the keys another command or a tree claims.
    QList<QKeySequence> claimed;
    for (const char* key : {"Ctrl+Ins", "Ctrl+Shift+Ins", "Ctrl+Del"})
        claimed << QKeySequence(QString::fromLatin1(key));
    // The whole list has to be gathered before the first action gets its keys. If two actions held
    // the same sequence in the same window, Qt would treat it as ambiguous and trigger neither in
    // the normal way.
    for (const TFxnActionRow& row : FRows) claimed << split(row.Keys) << named(row.ShortcutId);
    // An example with a row that uses both sources: Redo has the keys "Ctrl+Y;Ctrl+Shift+Z", and
    // these count as claimed by the row itself. Where the platform's standard bindings for Redo
    // contain Ctrl+Y, the standard loop therefore leaves it out, and the last loop adds it back
    // from Keys. The row ends up with both keys once, and with any standard binding nobody else
    // has claimed.
    for (const TFxnActionRow& row : FRows) {
        // The named key goes in first. Qt takes the first sequence of the list as the primary one
        // and shows it in menus, so the user sees the key chosen in the settings.
        QList<QKeySequence> keys = named(row.ShortcutId);
        if (row.Standard != QKeySequence::UnknownKey)
            for (const QKeySequence& k : QKeySequence::keyBindings(row.Standard))
                if (!claimed.contains(k)) keys << k;
        // Keys already in the list, for instance because the user chose the same one for the named
        // shortcut, are not added twice.
        for (const QKeySequence& k : split(row.Keys))
            if (!keys.contains(k)) keys << k;
        // This replaces the full list of the action, so a key that was changed in the settings
        // stops working at once; an empty list removes all its shortcuts.
        if (QAction* a = FActions->action(QString::fromUtf8(row.Name))) a->setShortcuts(keys);
    }
}

// Gives a command its code. Whichever module registers it, the handler is wrapped so that an
// exception derived from std::exception is logged under the name of the command and shown to the
// user. Command methods may therefore simply let an error escape, as actnVacuumProjectExecute
// does; anything not derived from std::exception passes through.
void TmodGeneral::SetActionHandler(const QString& aName, std::function<void()> aHandler) {
    // The name is noted but the handler is still handed to the registry, so a misspelt name does
    // not stop the start and can be found in the list afterwards.
    if (!FActions->action(aName)) FUnknownActionNames.append(aName);
    FActions->setHandler(aName, [this, aName, aHandler = std::move(aHandler)] {
        // No exception crosses the event loop: it is logged and shown.
        try {
            aHandler();
        } catch (const std::exception& e) {
            // The log name is built from the command: an error in actnOpen is logged as
            // TmodGeneral.actnOpenExecute.
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.%1Execute").arg(aName));
            NotifyError(QString::fromUtf8(e.what()));
        }
    });
    // Until now the command was disabled for lack of a handler; a refresh is needed before it can
    // be used. It is scheduled and not run here because start-up registers many handlers in a row.
    FActions->scheduleUpdate();
}

void TmodGeneral::UpdateActions() {
    FActions->updateAll();
}

// Collects what the enabling rules need. The project and connection fields are filled here and the
// rest by the hook, which can reach the window, its trees and the editor. Without a connection the
// first fields keep their defaults, and without a hook the others do, so this also works in a run
// without windows.
TFxnCommandSnapshot TmodGeneral::CommandSnapshot() const {
    TFxnCommandSnapshot s;
    if (TmodDataConnection* connection = TmodDataConnection::Instance()) {
        TFxnProjects& projects = connection->Projects();
        s.ProjectOpen = projects.GetProjectIsOpen();
        s.ProjectModified = projects.GetProjectModified();
        // Set to 0 or 1 only when there is a connection; otherwise the default stays, which the
        // two server rules can treat as unknown when it is negative.
        s.TcpChannelActive = connection->ChannelTCP().Active() ? 1 : 0;
    }
    // Called last, so the hook sees the fields filled above and may also change them.
    if (OnFillCommandSnapshot) OnFillCommandSnapshot(s);
    return s;
}

// Made at the first use and kept for the life of the module, so later calls get the same dialog
// with the state it was left in. actnOpenExecute depends on this: it sets the folder here, and
// OpenProject then shows the same object.
QFileDialog& TmodGeneral::OpenDialog() {
    if (!FOpenDialog) {
        FOpenDialog = std::make_unique<QFileDialog>();
        FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
        // Asks for Qt's own dialog instead of the one of the platform; it is an ordinary widget,
        // which can be found by the object name set above.
        FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
    }
    return *FOpenDialog;
}

// One dialog serves both saving under a new name and backing up. Folder and proposed name are
// therefore passed at each use by RunProjectFileDialog and not set here.
QFileDialog& TmodGeneral::SaveDialog() {
    if (!FSaveDialog) {
        FSaveDialog = std::make_unique<QFileDialog>();
        FSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        FSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
        // The command asks before overwriting, once.
        FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
        FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        // Accepts a name that does not exist yet, which is the normal case when saving; the open
        // dialog demands an existing file instead.
        FSaveDialog->setFileMode(QFileDialog::AnyFile);
    }
    return *FSaveDialog;
}

// Made at the first use, when the custom colours are also read from the settings, so the settings
// have to be registered by then. Qt keeps custom colours for the whole process and not for each
// dialog, hence the static calls here and in ColorDialogClose.
QColorDialog& TmodGeneral::ColorDialog() {
    if (!FColorDialog) {
        FColorDialog = std::make_unique<QColorDialog>();
        FColorDialog->setOption(QColorDialog::DontUseNativeDialog);
        FColorDialog->setOption(QColorDialog::ShowAlphaChannel, false);
        // The custom colours the settings keep: "#rrggbb" texts joined by ",".
        auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
        // Empty parts are dropped before the positions are counted, so a doubled or trailing comma
        // leaves no gap: "#ff0000,,#00ff00" fills the slots 0 and 1.
        const QStringList colors =
            settings.GetCustomColors().split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Bounded both by the stored list and by the number of slots Qt has. Surplus colours in
        // the settings are ignored and slots without a stored colour keep what they have.
        for (int i = 0; i < colors.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor::fromString(colors[i].trimmed()));
        // The finished signal comes after accepting as well as after cancelling, so custom colours
        // the user defined are kept even when no colour is chosen in the end.
        QObject::connect(FColorDialog.get(), &QDialog::finished,
                         [this](int) { ColorDialogClose(); });
    }
    return *FColorDialog;
}

// Writes all the slots and not just the changed ones, in the comma-separated form that ColorDialog
// reads back. The name of a colour has the form #rrggbb, so transparency is not stored.
void TmodGeneral::ColorDialogClose() {
    QStringList colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colors << QColorDialog::customColor(i).name();
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetCustomColors(
        colors.join(QLatin1Char(',')));
}

// Takes back the subscriptions before the members go away. The handlers hold a pointer to this
// object, and the events belong to a service that lives on; one left behind would run on a
// destroyed module. It follows that the event service has to outlive this module.
TmodGeneral::~TmodGeneral() {
    for (auto& [event, handler] : FTopicValueHandlers) event->Remove(handler);
    for (auto& [event, handler] : FProjectEventHandlers) event->Remove(handler);
    FSvcEvents->OnMainRVStyleTemplateNeeded().Remove(FStyleTemplateNeededHandler);
    FSvcEvents->OnSettingsChanged().Remove(FSettingsChangedHandler);
    // If another module has been made in the meantime, the pointer belongs to that one and stays.
    if (gInstance == this) gInstance = nullptr;
}

// A second stage after construction, for work that needs the data connection and the action panel.
// It connects the live spelling to the panel and brings the style templates to their starting
// state, so that there are styles before the first project is opened.
void TmodGeneral::_DoFinishLoading() {
    // The dictionaries reach the editors' live spelling through the action panel.
    SetLiveSpellHost(FRVAControlPanel.get());
    try {
        // Without a connection the templates stay as the constructor made them. An exception is
        // logged and thrown on, so the caller of this stage has to deal with it.
        if (TmodDataConnection* connection = TmodDataConnection::Instance())
            connection->Styles()._ResetStyleTemplates(FRVStyleTemplates.get(), false);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral._DoFinishLoading"));
        throw;
    }
}

// Runs after opening and after creating a project, because library items and statuses remembered
// from the previous one no longer apply. The empty list names no particular item.
void TmodGeneral::DoInvalidateProjectCaches() {
    FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList());
    FSvcEvents->OnStatusListChanged().Invoke();
}

// Fills the one shared style object and does not make a new one, so pointers handed out through
// OnMainRVStyleTemplateNeeded stay valid when the project changes.
void TmodGeneral::DoLoadStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._LoadFromProject(FRVStyleTemplates.get());
}

// Runs on the event before a save, so style changes that exist only in memory reach the project
// before it is written.
void TmodGeneral::DoSaveStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._SaveToProject(FRVStyleTemplates.get());
}

// Runs before a new project is made, so that it does not start with the styles of the one open
// before.
void TmodGeneral::DoResetStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._ResetStyleTemplates(FRVStyleTemplates.get(), true);
}

// Exactly the dictionaries the project lists become active.
void TmodGeneral::DoOnAfterProjectOpen() {
    // Both the connection and its dictionaries may be missing; the project's list then has no
    // effect.
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !connection->Dictionaries()) return;
    // The list is stored with the project as a meta value under the project's own id, so each
    // project brings its own choice of dictionaries.
    const TFxnStringList list = connection->ProjectsMeta().GetItemMetaListValue(
        connection->Projects().GetProjectId(), QStringLiteral("ActiveDictionaryList"));
    connection->Dictionaries()->EnableDictionaries(list.Items, true);
}

// The caption of the spelling-language command joins the main window; headless only the rule.
void TmodGeneral::DoOnActiveDictionariesChange() {
    // UpdateActiveDictionaryList also receives null when there is no connection or no
    // dictionaries, and has to accept that; the settings call after it makes the same test on its
    // own.
    TmodDataConnection* connection = TmodDataConnection::Instance();
    UpdateActiveDictionaryList(*this, connection ? connection->Dictionaries() : nullptr);
    UpdateActiveDictionarySettings();
}

// Decides how the spell checker treats an apostrophe, depending on the active dictionaries. With
// French a word like "l'homme" has to be split at the apostrophe so that its parts can be found;
// without French "don't" has to stay one word. The setting belongs to the checker as a whole, so
// one active French dictionary decides it for all the languages in use.
void TmodGeneral::UpdateActiveDictionarySettings() {
    try {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        IFxnDictionaries* dictionaries = connection ? connection->Dictionaries() : nullptr;
        if (!dictionaries) return;
        bool french = false;
        // The five numbers are locale ids of French as used in different countries. They share the
        // low part 12 and differ in the multiple of 1024 above it: 1036 is 1024 + 12 and 2060 is
        // 2048 + 12.
        for (const TFxnDictionaryInfo& d : dictionaries->GetActiveDictionariesList())
            if (d.localeid == 1036 || d.localeid == 2060 || d.localeid == 3084 ||
                d.localeid == 4108 || d.localeid == 5132)
                french = true;
        // Called on each change and not only when French is active, so the checker goes back to
        // whole words once the last French dictionary is switched off.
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

// The one way in which this module shows errors: a message with just an OK button. The help
// context lets the user open a fitting help page.
void TmodGeneral::NotifyError(const QString& aMessage, int aHelpCtx) {
    FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, aHelpCtx);
}

// The gate before anything that replaces or closes the project. True means that the caller may go
// on, false that the project must stay open. It closes nothing itself. A data connection has to
// exist, since it is used without a test.
bool TmodGeneral::CanCloseCurrentProject() {
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    if (!projects.GetProjectModified()) return true;
    const int answer = FSvcUserNotification->NotifyUser(
        FxnTr("The current project has been modified. Do you want to save it first ?"),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
        -1);
    // Three outcomes: Cancel stops the caller, No goes on and gives up the changes, and Yes goes
    // on only if the save succeeds. A failed save, or a file dialog cancelled on the way,
    // therefore also returns false, and the changes are not lost.
    if (answer == mrCancel) return false;
    if (answer == mrYes) return SaveCurrentProject();
    return true;
}

// Returns the code of the button and not a bool, so callers compare with mrYes. Comparing with
// "not mrNo" would take a message closed in another way for consent.
int TmodGeneral::Ask(const QString& aMessage, int aHelpCtx) {
    return FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtConfirmation,
                                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, aHelpCtx);
}

// Can be replaced to give the backup name a fixed time. actnBackupProjectExecute falls back to the
// real clock if it has been set to an empty function.
std::function<QDateTime()> TmodGeneral::Clock = [] { return QDateTime::currentDateTime(); };

// Only the last extension is cut off: a project "guide.v2.fxn" gives "guide.v2-backup-" followed
// by the time down to the second. The time runs from year to second with hyphens only, which keeps
// the name valid on file systems that forbid colons and makes the backups sort by age. The result
// has no extension; the dialog is given "fxn" as its suffix.
QString TmodGeneral::BackupFileName(const QString& aProjectName, const QDateTime& aNow) {
    return QStringLiteral("%1-backup-%2")
        .arg(QFileInfo(aProjectName).completeBaseName(),
             aNow.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")));
}

// Works out the full path the save dialog starts with, without touching the disk. A project saved
// before proposes its own name, a new one a name made from its title.
QString TmodGeneral::ProposedSaveAsFile(const QString& aProjectName, bool aNeverSaved,
                                        const QString& aTitle, const QString& aFolder) {
    if (!aNeverSaved && !aProjectName.trimmed().isEmpty()) {
        // With the folder "/home/docs", the absolute name "/work/guide.fxn" is proposed as it is,
        // while a relative "team/guide.fxn" keeps just the file name and becomes
        // "/home/docs/guide.fxn".
        const QFileInfo file(aProjectName.trimmed());
        // A server's project names no folder of this computer.
        return file.isAbsolute() ? file.absoluteFilePath()
                                 : QDir(aFolder).filePath(file.fileName());
    }
    // The title is free text and is first turned into something usable as a file name. If nothing
    // remains of it, the name is Untitled, so the dialog does not propose a bare ".fxn".
    QString name = TFxnOutputNameLogic::FileName(aTitle);
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    return QDir(aFolder).filePath(name + QStringLiteral(".fxn"));
}

// Translates a filter text of the form caption|patterns|caption|patterns into the list Qt expects.
// "Project  (*.fxn)|*.fxn|All Files  (*.*)|*.*" gives the two entries "Project (*.fxn)" and "All
// Files (*)".
QStringList TmodGeneral::QtFileFilters(const QString& aFilter) {
    QStringList result;
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    // Goes through the parts in pairs. A last caption without patterns has no partner and is left
    // out, and an empty text gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        const int bracket = caption.indexOf(QLatin1Char('('));
        // The brackets in the caption are for display only. They are cut off because Qt reads the
        // patterns from the brackets of its own entry, which are written anew below.
        if (bracket >= 0) caption.truncate(bracket);
        // Patterns are separated by semicolons in the source and by spaces in Qt, so "*.png;*.jpg"
        // becomes "*.png *.jpg".
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // As a plain wildcard "*.*" demands a dot in the name; "*" also shows files without an
            // extension.
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        result << caption.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

// The bars inside the translated texts are part of the format that QtFileFilters splits, so a
// translation has to keep exactly one in each text; otherwise the pairs shift.
QString TmodGeneral::ProjectFileFilter() {
    return FxnTr("Folionix project  (*.fxn)|*.fxn") + QLatin1Char('|') +
           FxnTr("All Files  (*.*)|*.*");
}

// Not a plain getter: the first call of the session returns the folder for the user's projects and
// clears the flag, and the later ones return the folder used last. Call it once per dialog and
// keep the result, because a second call can give another folder. Opening and saving share the
// flag.
QString TmodGeneral::InitialFolder() {
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    if (FFirstOpenSaveInSession) {
        FFirstOpenSaveInSession = false;
        return settings.GetProjectsUserPath();
    }
    return settings.GetLastProjectOpenSavePath();
}

// The common path of all project file dialogs: it sets filter, suffix, folder, name and parent
// window and returns the chosen file, or an empty text, which callers take as cancelled.
QString TmodGeneral::RunProjectFileDialog(QFileDialog& aDialog, const QString& aFolder,
                                          const QString& aFileName) {
    // The configured folder, such as the one for backups, may not exist yet, so it is made before
    // the dialog has to show it. An empty name is skipped, as there is nothing to make.
    if (!aFolder.isEmpty()) QDir().mkpath(aFolder);
    TFxnFileDialogUse use;
    use.Filters = QtFileFilters(ProjectFileFilter());
    use.Suffix = QStringLiteral("fxn");
    use.Folder = aFolder;
    use.FileName = aFileName;
    use.Parent = FMainWindow;
    return FxnAskFileName(aDialog, use);
}

// Returns true only when the project has really been written; CanCloseCurrentProject relies on
// that before it lets a project be closed. Errors are shown here and come back as false, not as an
// exception.
bool TmodGeneral::SaveCurrentProject() {
    // Held until the method returns, on each path, and so also while SaveCurrentProjectAs runs
    // with its dialog.
    TFxnDataControlsLock suspended;
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    // A project never saved has no name chosen by the user, so saving it means asking for one;
    // cancelling that dialog gives false.
    if (projects.GetProjectNeverSaved()) return SaveCurrentProjectAs();
    try {
        projects.SaveProject();
        return true;
    } catch (const std::exception& e) {
        NotifySaveError(e);
        return false;
    }
}

// Shows a failed save inside one common sentence. A lock is recognised by the word "locked" in the
// text of the exception, in any case, and is replaced by the explanation in the user's language
// with its own help page. Changing that word in the server's messages would lose this.
void TmodGeneral::NotifySaveError(const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    const QString wrapper =
        FxnTr("Folionix hasn't been able to save the project. Error message: %s");
    if (message.contains(QLatin1String("locked"), Qt::CaseInsensitive))
        NotifyError(QString(wrapper).replace(QLatin1String("%s"), LockedText()), kHelpCtxLocked);
    else
        NotifyError(QString(wrapper).replace(QLatin1String("%s"), message));
}

// Asks for a file, checks the choice and then copies the project to it. The checks run from
// harmless to lasting: nothing on disk is changed until the user has chosen a file, it has turned
// out to be another one than the open project, and overwriting has been confirmed. Leaving at one
// of these points returns false, and the project stays under its old name.
bool TmodGeneral::SaveCurrentProjectAs() {
    // A run without windows has no dialog to ask for the file.
    if (!FMainWindow) return false;
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    // The dialog opens on the project's own name.
    const QString proposed =
        ProposedSaveAsFile(projects.GetProjectName(), projects.GetProjectNeverSaved(),
                           projects.GetProjectTitle(), InitialFolder());
    const QString chosen = RunProjectFileDialog(SaveDialog(), QFileInfo(proposed).absolutePath(),
                                                QFileInfo(proposed).fileName());
    // A cancelled dialog ends without a message, because the user knows about it.
    if (chosen.isEmpty()) return false;
    // The same file, case-sensitively, as the file system compares names.
    const QString current = projects.GetProjectName();
    // The canonical path resolves links and relative parts, so the same file reached in two ways
    // compares as equal. Qt returns an empty canonical path for a file that does not exist, which
    // is why a new name uses the absolute path instead.
    const QFileInfo chosenInfo(chosen);
    const QString chosenPath =
        chosenInfo.exists() ? chosenInfo.canonicalFilePath() : chosenInfo.absoluteFilePath();
    const QString currentPath =
        current.isEmpty() ? QString() : QFileInfo(current).canonicalFilePath();
    // currentPath is empty when the project has no name or its name is no existing file on this
    // computer. The comparison is then skipped, as there is no local file to collide with.
    if (!currentPath.isEmpty() && chosenPath == currentPath) {
        NotifyError(
            FxnTr("It is not possible to save as the same opened file. Please specify "
                  "another file name to save to."));
        // This has to come before the part that moves an existing file aside; otherwise the file
        // of the open project itself would be moved.
        return false;
    }
    // The dialog was told not to ask about overwriting, so the question is put here, and only
    // after the same-file test, which would make it pointless. Anything but Yes counts as a
    // refusal.
    if (chosenInfo.exists()) {
        const int answer = FSvcUserNotification->NotifyUser(
            FxnTr("The file you are trying to save to already exists. Do you want to overwrite "
                  "this file ? All information contained in it will be lost."),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}, -1);
        if (answer != mrYes) return false;
    }
    // The server never replaces a file: the one the author agreed to lose is moved aside, and
    // put back when the copy fails.
    QString aside;
    if (chosenInfo.exists()) {
        // Stays in the same folder, so moving the file is a plain rename and needs no copy.
        aside = chosenPath + QStringLiteral(".fxn-replaced");
        // QFile::rename does not replace an existing file, so one left under this name from before
        // would make the next step fail.
        QFile::remove(aside);
        // If the file cannot be moved, for instance because of missing rights, it is still in its
        // place; the user gets the message and the save ends here.
        if (!QFile::rename(chosenPath, aside)) {
            NotifySaveError(std::runtime_error(
                QStringLiteral("Cannot replace \"%1\"").arg(chosenPath).toStdString()));
            return false;
        }
    }
    // Does nothing when no file was moved aside, or when something stands at the target path
    // already.
    const auto restore = [&] {
        if (!aside.isEmpty() && !QFileInfo::exists(chosenPath)) QFile::rename(aside, chosenPath);
    };
    try {
        // Needs the target path to be free at this point, which the move above has taken care of.
        const bool copied = projects.CopyProject(chosenPath, true);
        if (!copied) restore();
        QFile::remove(aside);
        projects.SaveProject();
        return copied;
    } catch (const std::exception& e) {
        restore();
        NotifySaveError(e);
        return false;
    }
}

// Asks about unsaved changes before the dialog, so a cancelled question spares the user the choice
// of a file. The overload is then told that the project is already dealt with, or the same
// question would come twice.
bool TmodGeneral::OpenProject() {
    if (!CanCloseCurrentProject()) return false;
    // The folder is empty because actnOpenExecute has already set one on the same dialog.
    const QString chosen = RunProjectFileDialog(OpenDialog(), QString(), QString());
    if (chosen.isEmpty()) return false;
    return OpenProject(chosen, true, false);
}

void TmodGeneral::actnOpenExecute() {
    // Set on the shared dialog object that OpenProject shows next.
    OpenDialog().setDirectory(InitialFolder());
    OpenProject();
}

// Makes a project and fills it while the data controls are held back, so they are refreshed once
// at the end and not after each step. An empty title, a negative language and a null topic list
// each mean that nothing was chosen. False is returned only when no project could be made; an
// error in a later step is thrown to the caller.
bool TmodGeneral::NewProject(const QString& aProjectTitle, int aProjectLanguageId,
                             const QStringList* anInitialTopicList, const QString& aProjectFileName,
                             bool doMarkAsSaved) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    TFxnProjects& projects = connection->Projects();
    // An empty id means failure. The updates have not been suspended yet, so there is nothing to
    // undo here.
    if (projects.NewProject(aProjectFileName).isEmpty()) return false;
    // Shared by the normal and the failing path, so that each begin of the update gets its end;
    // without it the controls would stay frozen after an exception. The updates resume before
    // OnProjectCreated is called. The marks for saved and modified come last, so that changes made
    // by the steps before them do not leave the project marked as modified.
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
        // A negative language stores 1033, but no dictionary is enabled for it below: that happens
        // only for a language somebody has chosen.
        projects.SetProjectLanguage(aProjectLanguageId < 0 ? 1033 : aProjectLanguageId);
        if (aProjectLanguageId >= 0)
            if (IFxnDictionaries* dictionaries = connection->Dictionaries())
                dictionaries->EnableDictionary(std::uint32_t(aProjectLanguageId), true);
        TFxnTopics& topics = connection->Topics();
        // The given titles become topics under the project's own topic. The default topic is
        // looked for afterwards, so that it can be one of these.
        if (anInitialTopicList)
            topics.CreateMultipleTopics(*anInitialTopicList, topics.GetProjectTopic(), nullptr);
        const QString first = topics.GetTopicFirst();
        // The first topic becomes the default one, unless there is none or it is the project's own
        // topic, as that is no page to start from.
        if (!first.isEmpty() && first.compare(topics.GetProjectTopic(), Qt::CaseInsensitive) != 0)
            projects.SetProjectDefaultTopic(first);
    } catch (...) {
        // The exception is passed on, and the project made above stays open with what it has so
        // far.
        finish();
        throw;
    }
    finish();
    return true;
}

// Three results of the dialog count: accepted makes a project from the entries, mrIgnore makes a
// blank one with no language chosen, and anything else does nothing. If no dialog has been
// provided the result is 0 and no project is made.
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

void TmodGeneral::actnServerConnectExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    // The open project closes: the author is asked first, then to save it when modified.
    if (connection && connection->Projects().GetProjectIsOpen()) {
        // Only the file name is shown, without its folder, to keep the question short.
        const QString name = QFileInfo(connection->Projects().GetProjectName()).fileName();
        if (Ask(FxnTr("Connecting to a server closes the open project \"%s\". Continue ?")
                    .replace(QLatin1String("%s"), name)) != mrYes)
            return;
    }
    // Comes after the general question, so a user who does not want to leave the project is not
    // asked about saving it. Without an open project it is expected to find nothing modified.
    if (!CanCloseCurrentProject()) return;
    // The project is closed before the dialog appears, so it stays closed if the user then cancels
    // the connection.
    if (connection && connection->Projects().GetProjectIsOpen())
        connection->Projects().CloseProject();
    TwinServerConnection dialog(nullptr);
    dialog.ShowModal();
}

// Without a connection there is nothing to end. An error is shown here, so it does not reach the
// wrapper of SetActionHandler.
void TmodGeneral::actnServerDisconnectExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return;
    try {
        connection->DisconnectFromServer();
    } catch (const std::exception& e) {
        NotifySaveError(e);
    }
}

void TmodGeneral::actnCloseExecute() {
    if (!CanCloseCurrentProject()) return;
    TmodDataConnection* connection = TmodDataConnection::Instance();
    // Afterwards, also when closing failed, the services go back to the local server.
    auto toLocal = [connection] {
        // First the network channel is switched off, then the services are bound to the local
        // library, so that the next project is opened locally even if this one came from a server.
        connection->ChannelTCP().SetActive(false);
        connection->BindServicesToDLL();
    };
    try {
        // The rebinding runs on both ways out. An exception is passed on afterwards and is logged
        // and shown by the wrapper from SetActionHandler.
        connection->Projects().CloseProject();
    } catch (...) {
        toLocal();
        throw;
    }
    toLocal();
}

// Writes a copy to a file the user chooses; the proposed folder comes from the settings and the
// name from BackupFileName. It does not ask about saving first. An error can arrive in two ways,
// as false or as an exception, and the user is told in both.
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
    try {
        if (projects.BackupProject(chosen))
            FSvcUserNotification->NotifyUser(FxnTr("The project has been correctly backed up."),
                                             TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
        else
            NotifyError(failed);
    } catch (const std::exception& e) {
        // The chosen path goes to the log as an argument, so that a failure caused by the location
        // can be traced.
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.actnBackupProjectExecute. Backup Location: \"%s\""),
            {chosen});
        // The general advice about the location comes first and the technical text after it.
        NotifyError(failed + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    }
}

void TmodGeneral::actnVacuumProjectExecute() {
    // Asked first because the work can take long on a large project. Only Yes goes on.
    if (Ask(FxnTr("This will rebuild and repack the currently opened project to minimize its file "
                  "size. This can take some time based on the project size. Do you want to "
                  "continue?")) != mrYes)
        return;
    // An exception leaves the method here and is shown by the wrapper from SetActionHandler, so
    // the success message below appears only when it is true.
    TmodDataConnection::Instance()->Projects().VacuumProject();
    FSvcUserNotification->NotifyUser(FxnTr("The project has been successfully vacuumed."),
                                     TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
}

// With a window the program ends through closing it, so the window's own close handling gets its
// turn. Quitting directly is left to runs without a window, which have none to ask.
void TmodGeneral::actnExitExecute() {
    if (FMainWindow)
        FMainWindow->close();
    else
        QCoreApplication::quit();
}

// Opens a project by its file name and turns each kind of failure into a message of its own. It
// returns true only when the project is open; exceptions derived from std::exception end here and
// give false. With isAlreadyClosed the question about unsaved changes is skipped, so a caller that
// passes true must have asked it. doApplyMigrations goes to the projects object, which reports an
// old format by an exception.
bool TmodGeneral::OpenProject(const QString& aFileName, bool isAlreadyClosed,
                              bool doApplyMigrations) {
    if (!isAlreadyClosed && !CanCloseCurrentProject()) return false;
    const QString failed = FxnTr("Folionix hasn't been able to open \"%s\". Error message: %s");
    // Fills the two places of the sentence one after the other: the first %s is replaced by the
    // file, and the next one found is then the place for the message. The translation therefore
    // has to keep both and in this order.
    auto wrapped = [&](const QString& aMessage) {
        QString text = failed;
        text.replace(text.indexOf(QLatin1String("%s")), 2, aFileName);
        text.replace(text.indexOf(QLatin1String("%s")), 2, aMessage);
        return text;
    };
    try {
        const QString id =
            TmodDataConnection::Instance()->Projects().OpenProject(aFileName, doApplyMigrations);
        // The hook is called only after a successful open, so it can rely on an open project.
        if (!id.isEmpty()) {
            if (OnProjectOpened) OnProjectOpened();
            return true;
        }
        // An empty id without an exception gives no cause, so the message names the possible ones.
        NotifyError(
            FxnTr("Folionix hasn't been able to open \"%s\". This may be due to a non-existant or "
                  "corrupted file, an invalid file or a file produced by a newer version of "
                  "Folionix.")
                .replace(QLatin1String("%s"), aFileName));
        return false;
    } catch (const std::exception& e) {
        // Logged before the kind of error is examined, so the original text is in the log even
        // where the user sees a friendlier one.
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.OpenProject(\"%s\", %s, %s)"),
            {aFileName, BoolText(isAlreadyClosed), BoolText(doApplyMigrations)});
        // The types are tested from the special ones to the general text at the end. A new
        // exception type needs its own branch before the last one, or its raw text is shown.
        if (dynamic_cast<const EFxnProjectNeedsMigrationException*>(&e)) {
            // Reopening with the migration is the main window's job; without one the question
            // is only shown. The path travels in the event.
            const int answer = Ask(QStringLiteral("%1 %2").arg(
                FxnTr("This project can't be opened because it needs a migration first."),
                FxnTr("Migrate this project to the newer Folionix file format ? This action "
                      "can't be undone.")));
            // The event is posted and not sent, so this method returns before the window starts to
            // open the project again. Qt takes over the event and deletes it after delivery, so it
            // has to be made with new.
            if (answer == mrYes && FMainWindow)
                QCoreApplication::postEvent(
                    FMainWindow, new TFxnBroadcastEvent(CM_OpenProjectWithMigration, aFileName));
        } else if (dynamic_cast<const EFxnProjectIsTooNewException*>(&e)) {
            // Nothing can be converted in this direction, so the user is only told to use a newer
            // program.
            NotifyError(wrapped(FxnTr(
                "This project can't be opened as it has been edited with a newer version "
                "of Folionix. Please use a newer version of Folionix to open this project.")));
        } else if (auto* old = dynamic_cast<const EFxnProjectIsTooOldException*>(&e)) {
            // The exception knows the main version that can still convert the file; a value of 5
            // gives "version 5.9" in the message.
            NotifyError(wrapped(FxnTr("This project is too old to be opened with this version of "
                                      "Folionix. Please open it and save it using Folionix "
                                      "version %d.9 to convert it first.")
                                    .replace(QLatin1String("%d"),
                                             QString::number(old->VersionToUseToMigrate))),
                        kHelpCtxTooOld);
        } else if (dynamic_cast<const EFxnProjectIsLockedException*>(&e) ||
                   QString::fromUtf8(e.what()).contains(QLatin1String("locked"))) {
            // Reached by the exception type or, for errors that arrive as a general exception, by
            // the word "locked" in the text, here in lower case only. The file name is passed on
            // so that the message can name the holder.
            NotifyError(wrapped(LockedText(aFileName)), kHelpCtxLocked);
        } else {
            // The remaining errors show their own text inside the common sentence, without a help
            // page of their own.
            NotifyError(wrapped(QString::fromUtf8(e.what())));
        }
        return false;
    }
}

}  // namespace fxn

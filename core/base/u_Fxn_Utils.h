// Shared routines of both deliverables: record ids, version comparison, text clean-up, the
// charset and locale tables, folders, directory copying and running an outside program.
#pragma once

#include <functional>
#include <optional>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <span>

namespace fxn {

class IFxnServiceFiles;

// The program's window messages (application range 32768 + n), each declared here and nowhere
// else. They travel as TFxnBroadcastEvent (core/Fxn.Cli.FormBroadcast): sent ones are handled
// before the sender goes on, posted ones after its handler returns. A message that carries data
// carries it as a typed value in the event's payload, never as an address in an integer.
enum TFxnBroadcastMessage : int {
    // Posted by the main window to itself when the topic tree's focused topic changed; the main
    // window processes the current topic. No parameters.
    CM_CurrentTopicChanged = 32818,
    // Posted to all forms by the welcome frame: WParam 0 when it is shown, 1 when hidden; the
    // main window saves and hides its tool panels (0) or restores them (1).
    CM_ShowHidePanels = 32819,
    // Posted to all forms by the welcome frame when shown and by the configuration dialog when it
    // closes with OK; the welcome frame refreshes its news display. No parameters.
    CM_RefreshRssFeedDisplay = 32820,
    // Posted to all forms by the configuration dialog after resetting the recent history and by
    // the debug service's screencast preparation; the welcome frame refreshes its recent lists.
    // No parameters.
    CM_RefreshHistory = 32821,
    // Posted to the main window by the command module once the user agreed to migrate a project;
    // the main window reopens it with migration. Payload: the project path (QString).
    CM_OpenProjectWithMigration = 32822,
    // Posted to all forms by the data connection when the TCP channel to a server connects or
    // drops (the main window also sends it to itself at start-up); the main window and the
    // server connection dialog show the matching commands. WParam: 1 when connected.
    CM_ServerConnectionChanged = 32823,
    // Posted to all forms by the topics table's caption rule when the root topic's caption
    // changed; the main window invalidates the cached project title, the project options frame
    // reloads its title box. No parameters.
    CM_ProjectTitleChanged = 32824,
    // Sent by the main window to itself when it closes; the docking layout is saved. No parameters.
    CM_SaveDockingLayout = 32825,
    // Posted by the analyzer window to itself; it builds the second-level grid. No parameters.
    CMsg_Analyzer_SecondLevelGridRequired = 32834,
    // Sent to all forms by the topic commands before they change topics; the main window cancels
    // the topic tree's in-place edit. No parameters.
    CM_CancelTocEditing = 32835,
    // Sent to all forms by the keyword commands and the keyword tree's move; the main window
    // cancels the keyword tree's in-place edit. No parameters.
    CM_CancelKeywordsEditing = 32836,
    // Sent to all forms by the library commands and the library tree's move; the main window
    // cancels the library tree's in-place edit. No parameters.
    CM_CancelLibraryEditing = 32837,
    // Sent to all forms by the visibility commands after the change; the main window refreshes
    // its topic tools. No parameters.
    CM_UpdateTopicTools = 32838,
    // Sent by the main window to itself when it closes; the quick access toolbar is saved. No
    // parameters.
    CM_SaveQuickAccessBar = 32839,
    // Posted by the main window to itself after files were dropped on the library tree; it runs
    // the library import of the dropped files. No parameters.
    CM_LibraryFilesDropped = 32840,
    // Posted to all forms by the projects table's rules when the version, author, comment,
    // copyright or summary changed; the main window invalidates the cached project variables. No
    // parameters.
    CM_ProjectFieldsChanged = 32841,
    // Sent to all forms by the topic kind commands and the kind conversion links; the topic
    // editor frame commits the URL or file path being typed. No parameters.
    CM_CommitTopicEditorValue = 32842,
    // Posted by the topic editor frame to itself during a drag over its editor; it moves the caret
    // to the dragged position. Payload: the position (QPoint).
    CM_MoveCaretToDragPosition = 32843,
};

struct TFxnCharsetInfo {
    const char* Name;
    const char* Description;
    int CharsetId;
    int CodePage;
    const char* WebName;
};

struct TFxnLocaleInfo {
    QString Name;  // lower-case language code: "de" or "de-de"
    int Lcid = 0;
    int CodePageId = 0;  // the ANSI code page, 0 where there is none
    bool operator==(const TFxnLocaleInfo&) const = default;
};

// The 13 charsets, in table order.
std::span<const TFxnCharsetInfo> CharsetTable();
// The code page of the first charset with that id; 1252 when none.
int GetCodePageForCharset(int aCharsetId);
// The web name of the charset's encoding; "windows-1252" when the charset is not in the table.
QString GetCharsetWebName(int aCharsetId);

// The 162 locales, in table order.
std::span<const TFxnLocaleInfo> LocaleTable();
// The row for a language code ("DE" gives "de-de", "pt-BR" gives "pt-br"); empty when none.
TFxnLocaleInfo GetLocaleInfoByCode(const QString& aCode);

// 1, -1 or 0 as the first dotted version is greater, smaller or equal; parts that are missing or
// not numbers count as 0.
int CompareVersionStrings(const QString& aVersion1, const QString& aVersion2);

// A new GUID as upper-case hexadecimal digits without braces and dashes, cut to aLength.
QString NewItemId(int aLength = 32);

// The number formed by the last (at most 9) decimal digits of the text; -1 when it does not end
// in a digit.
int GetTrailingNumber(const QString& aText);

// The text without tab, line feed, form feed and carriage return; no-break spaces become spaces.
QString RemoveControlChars(const QString& aText);
// Collapses doubled CRs and doubled CR LFs, then strips line breaks from both ends.
QString NormalizeLineBreaks(const QString& aText);
// Only the characters 32 to 127, line feed and carriage return.
QString KeepPrintableAscii(const QString& aText);

// ASCII letters lowered, every other character kept; and the comparison of two texts that may
// differ only in the case of ASCII letters (as ids, names and keys compare across the program and
// the server).
QString FxnAsciiLower(const QString& s);
bool FxnSameTextAscii(const QString& a, const QString& b);

bool IsValidMailtoLink(const QString& aText);
// Whether the file name or extension names a picture format of the library.
bool IsImageFileName(const QString& aFileNameOrExt);
bool IsLikelyUrl(const QString& aText);

// Sorts the list and keeps one of each group of entries that are equal ignoring case.
void SortAndRemoveDuplicates(QStringList& aList);

// False when the file does not exist; else true when it cannot be opened for reading and writing
// or another process holds an exclusive lock on it.
bool IsFileInUse(const QString& aFileName);

// The user's documents folder with a trailing "/": $XDG_DOCUMENTS_DIR, else the desktop's
// documents folder, else ~/Documents.
QString GetDocumentsDirectory();
// The folder of outside programs ("/usr/bin/").
QString GetSystemDirectoryPath();
// The folder a shell folder id names (the Windows ids callers pass: 0 desktop, 5 documents,
// 13 music, 14 videos, 16 desktop folder, 20 fonts, 26 and 28 application data, 32 cache,
// 39 pictures, 40 home), its Linux counterpart with a trailing "/"; empty for an id without one.
QString GetSpecialFolderPath(int aFolderId);

// The value times the pixels per inch divided by 96, rounded to nearest; pixels per inch below 1
// mean the screen's (SetScreenPixelsPerInch; 96 until the program sets it).
int ScaleForDpi(int aValue, int aPixelsPerInch);
// The primary screen's pixels per inch, set once by the program at start (the server library has
// no screen and keeps 96).
void SetScreenPixelsPerInch(int aPixelsPerInch);
// The version of a file as major, minor, release and build put through aFormat ("%d.%d.%d.%d"):
// the program's own version for an empty or blank name; other files carry no version here, so "".
QString GetFileVersionString(const QString& aFileName, const QString& aFormat);
// Linux has no short paths: the path itself when it exists, else empty.
QString ToShortPath(const QString& aPath);

// Copies the folder tree aSource into aTarget (created with missing parents), overwriting files;
// ".svn" folders are skipped; symbolic links are copied as links, never followed, so a link can
// neither loop nor pull in anything from outside the tree. Files that cannot be copied are
// skipped. The full path of every copied file is added to aCopied when given.
void CopyDirectoryTree(const QString& aSource, const QString& aTarget,
                       QStringList* aCopied = nullptr);

// Runs an outside program with an argument vector (no shell, nothing is re-split), its standard
// output and error captured together, and waits for it, at most aTimeLimitMs milliseconds when
// that is 0 or more (the program and its children, in a process group of their own, are killed
// when it runs over). The program is killed when this process ends, also by a signal it cannot
// handle, so no build tool outlives the program that started it. Answers the
// success test applied to the exit code, or exit code 0 without a test. aOutput receives the
// captured text, decoded as aEncoding or by its byte-order mark (else UTF-8), with line breaks
// normalized; a program that cannot be started answers false with "System Error: <reason>".
bool RunProgramAndWait(const QString& aWorkingFolder, const QString& aProgramPath,
                       const QStringList& aArguments, QString& aOutput,
                       std::optional<QStringConverter::Encoding> aEncoding = std::nullopt,
                       const std::function<bool(int)>& aSuccessTest = {}, int aTimeLimitMs = -1);

// The files service of this deliverable's container; throws when the container has none.
IFxnServiceFiles& ResolveServiceFiles();

// Strictly delimited lists: items joined with the delimiter, an item holding the delimiter or a
// double quote enclosed in double quotes with inner quotes doubled; splitting reverses it.
QString DelimitedTextJoin(const QStringList& aItems, QChar aDelimiter);
QStringList DelimitedTextSplit(const QString& aText, QChar aDelimiter);

}  // namespace fxn

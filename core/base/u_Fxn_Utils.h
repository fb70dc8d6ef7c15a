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

// Window messages the program broadcasts to its forms and frames (application range 32768 + n).
enum TFxnBroadcastMessage : int {
    FXN_MSG_WELCOME_VISIBILITY = 32819,     // posted: welcome frame hidden (1) or shown (0)
    FXN_MSG_WELCOME_SHOWN = 32820,          // posted: welcome frame shown; configuration closed
    FXN_MSG_RECENT_HISTORY_RESET = 32821,   // posted: recent history reset; prepared for recording
    FXN_MSG_TOPIC_CAPTION_CHANGED = 32824,  // posted
    FXN_MSG_TOPIC_TREE_CHANGED = 32835,     // sent
    FXN_MSG_KEYWORD_TREE_CHANGED = 32836,   // sent
    FXN_MSG_LIBRARY_CHANGED = 32837,        // sent
    FXN_MSG_TOPIC_VISIBILITY_CHANGED = 32838,  // sent
    FXN_MSG_PROJECT_PROPERTY_CHANGED = 32841,  // posted
    FXN_MSG_TOPIC_KIND_CHANGED = 32842,        // sent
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
// that is 0 or more (the program and its children are killed when it runs over). Answers the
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

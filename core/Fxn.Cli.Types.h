// Shared records and enumerations of the program: display units, docking, template records,
// shortcuts, and the copied-topics record list with its text stream between running instances.
#pragma once

#include <cstdint>
#include <QByteArray>
#include <QKeyCombination>
#include <QString>
#include <vector>

#include "platform/container/Exception.h"

class QIODevice;

namespace fxn {

FXN_DECLARE_EXCEPTION(EConvertError, Exception);

enum class TFxnDisplayUnit : std::uint8_t {
    hduPixels,
    hduInches,
    hduCentimeters,
    hduMillimeters,
    hduPicas,
    hduPoints
};
enum class TFxnDockingType : std::uint8_t {
    hdtClient,
    hdtLeft,
    hdtTop,
    hdtRight,
    hdtBottom,
    hdtNone
};
enum class TFxnTemplateGroup : std::uint8_t { tgCode, tgHtml, tgReport, tgMarkdown };

// Modifier keys of a shortcut.
enum TFxnShiftStateFlag : std::uint8_t { ssShift = 1, ssCtrl = 2, ssAlt = 4 };
using TShiftState = std::uint8_t;

// The program's key codes, the one place they are defined. A shortcut is 16 bits: the key's code
// in the low byte (letters and digits as their capitals, F1 to F24 0x70 to 0x87, the keypad's keys
// 0x60 to 0x6F, the other keys as in the table of Fxn.Cli.Types.cpp) plus Shift 0x2000, Ctrl
// 0x4000 and Alt 0x8000. Every key code has a text ("Ctrl+Shift+F5", "Ctrl+Num +", "Shift+Ctrl"
// for the Ctrl key itself) and a Qt key (the keypad's with the keypad modifier); the conversions
// below are inverse for every code they name.
inline constexpr std::uint16_t kShortCutShift = 0x2000;
inline constexpr std::uint16_t kShortCutCtrl = 0x4000;
inline constexpr std::uint16_t kShortCutAlt = 0x8000;

// Text and code. Modifiers come in any order and case; unknown texts give 0; a code without a key
// name gives "".
std::uint16_t TextToShortCut(const QString& aText);
QString ShortCutToText(std::uint16_t aShortCut);
// A Qt key with its modifiers and the code; 0 for a key without a code (Shift+Tab's Backtab is
// Tab with Shift). The keypad modifier tells the keypad's keys from the main keyboard's.
std::uint16_t KeyCombinationToShortCut(QKeyCombination aKey);
// Qt::Key_unknown for a code without a key.
QKeyCombination ShortCutToKeyCombination(std::uint16_t aShortCut);
// The modifiers as a shift state (Shift, Ctrl, Alt; the others are left out).
TShiftState ShiftStateOf(Qt::KeyboardModifiers aModifiers);

struct TFxnShortCut {
    std::uint16_t FShortCutValue = 0;
    QString FShortCutText;

    void SetText(const QString& aText);
    void SetValue(std::uint16_t aValue);
    void ShortCutToKey(std::uint16_t& Key, TShiftState& Shift) const;
    bool IsShortCutFor(std::uint16_t Key, TShiftState Shift) const;
};

struct TFxnGenerationCounterInfo {
    QString BookmarkName;
    QString Caption;
    int Count = 0;
    QString Id;
    QString LibItemId;
    QString LibItemName;
    QString TopicId;
    QString TopicCaption;
};

struct TFxnTemplateVariableInfo {
    QString id, name, name_de, name_fr, name_es, kind, default_, values, description,
        description_de, description_fr, description_es, extra;
};
using TFxnTemplateVariableInfoArray = std::vector<TFxnTemplateVariableInfo>;

struct TFxnTemplateInfo {
    QString category, name, folder, kind, extension, inherits;
    bool standard = false;
    TFxnTemplateVariableInfoArray variables;
    // "code" gives tgCode, "word" and "pdf" tgReport, "markdown" tgMarkdown, anything else tgHtml
    // (compared exactly).
    TFxnTemplateGroup GetTemplateGroup() const;
};
using TFxnTemplateInfoArray = std::vector<TFxnTemplateInfo>;

struct TFxnTemplateHierarchy {
    QString name, folder, kind, extension, inherits;
    std::vector<TFxnTemplateHierarchy> subtemplates;
};
using TFxnTemplateHierarchyArray = std::vector<TFxnTemplateHierarchy>;

struct TFxn3ClipboardTopicsInfoRec {
    QString caption;
    QByteArray content;  // the topic's content stream (raw bytes; Base64 in the text stream)
    int footerkind = 0;
    QString footertext;
    int headerkind = 0;
    QString headertext;
    int helpcontext = 0;
    QString helpid;
    int iconindex = 0;
    QString idparent;
    QString idtopics;
    int kind = 0;
    int order = 0;
    QString urlfile;
    QString urllink;
    int visibility = 0;
    bool operator==(const TFxn3ClipboardTopicsInfoRec&) const = default;
};

// Copied or cut topics as they travel between running instances. The text stream is UTF-8
// without byte-order mark, CR LF after every line: line 1 "True" (cut) or "False" (copied), then
// 17 lines per record (16 fields, then an empty line). Text fields are escaped so that a field
// can never break the framing: "\" is written "\\", CR "\r" and LF "\n"; the reader undoes it and
// keeps a backslash before any other character as it is.
class TFxn3ClipboardTopicsInfo {
public:
    std::vector<TFxn3ClipboardTopicsInfoRec> aTopicList;
    bool bIsCut = false;

    // Writes at the device's current position; nothing but line 1 for an empty list.
    void WriteToStream(QIODevice& aStream) const;
    // Replaces the list with the records read from the device's current position. A line 1 that
    // is not a Boolean text or a number line that is not a decimal integer raises EConvertError;
    // the records read before it stay.
    void ReadFromStream(QIODevice& aStream);

    QByteArray ToBytes() const;
    void FromBytes(const QByteArray& aBytes);
};

}  // namespace fxn

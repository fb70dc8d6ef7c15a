// Small conversions shared by generators, template scripts and windows: Base64, numbering,
// HTML/JavaScript/URL/IDN encodings, HTML to text, colours, twips, string arrays, variants, and
// opening a folder or a web address with the desktop. Their exact output texts end up in
// generated files.
#pragma once

#include <cstdint>
#include <functional>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

// A colour: red in the lowest byte, then green, then blue; negative values are system colours.
using TColor = std::int32_t;

// Answers true while a running build asks for the Central European pre-mapping of HTMLEncode
// (its generation context forces the output encoding and the project charset is 238). The
// generators set it; empty means no build is running.
extern std::function<bool()> FxnHtmlEncodeForceCentralEuropean;

// A signature changed here has to change in TFxnCliServiceUtils too, where the override markers
// turn a mismatch into a compile error. The base is virtual, so a class that reaches
// IFxnCliService along several paths holds it only once. Getting from that base back to this
// interface therefore takes dynamic_cast, because static_cast cannot go down from a virtual base.
class IFxnCliServiceUtils : public virtual IFxnCliService {
public:
    virtual QString Base64Decode(const QString& encoded) = 0;
    // Both parameters are references, so a caller can pass the same string twice. An
    // implementation has to finish reading encoded before it writes decoded, or it would destroy
    // its own input.
    virtual void Base64Decode(const QString& encoded, QString& decoded) = 0;
    // The devices stay the caller's property. A QIODevice reads from its current position and only
    // when opened for reading, so a buffer that was just filled has to be rewound with seek(0)
    // before it can serve as input.
    virtual int Base64Decode(QIODevice& encoded, QIODevice& decoded) = 0;
    virtual int Base64Decode(const QString& encoded, QIODevice& decoded) = 0;
    // Base64 writes three bytes as four characters: ASCII "abc" is "YWJj", and a lone "a" is
    // padded to "YQ==".
    virtual QString Base64Encode(const QString& decoded) = 0;
    virtual void Base64Encode(const QString& decoded, QString& encoded) = 0;
    virtual QString Base64Encode(QIODevice& decoded) = 0;
    virtual void Base64Encode(QIODevice& decoded, QString& encoded) = 0;
    virtual int Base64Encode(QIODevice& decoded, QIODevice& encoded) = 0;
    virtual QString DecToAlpha(int aValue, bool isUpperCase) = 0;
    // Roman numerals have no zero and no negative numbers although int admits both; a list counted
    // from 1 stays inside the range.
    virtual QString DecToRoman(int aValue, bool isUpperCase) = 0;
    virtual QString FixHttpPath(const QString& aPath) = 0;
    virtual QString FormatListNumbers(const QString& aFormatString,
                                      const TFxnIntegerArray& aListNumbers) = 0;
    // The byte order of TColor is the reverse of the web's. Red 255, green 128, blue 0 is "FF8000"
    // in web order but 0x0080FF, or 33023, as a TColor.
    virtual TColor HexToTColor(const QString& sColor) = 0;
    virtual QString HTMLDecode(const QString& S) = 0;
    // The result depends on FxnHtmlEncodeForceCentralEuropean as well as on S, so the same text
    // may encode differently during a build, and a result cached outside one cannot be reused
    // there. That function may be empty, and calling an empty std::function throws, so it has to
    // be tested before the call.
    virtual QString HTMLEncode(const QString& S) = 0;
    virtual QString HTMLEscape(const QString& S) = 0;
    virtual QString HTMLToText(const QString& HtmlInput) = 0;
    virtual QString IdnEncode(const QString& S) = 0;
    virtual QString IdnDecode(const QString& S) = 0;
    virtual QString JSEncode(const QString& S) = 0;
    virtual QString JSEscapeQuote(const QString& S) = 0;
    virtual void OpenFolderInExplorer(const QString& aFolderPath) = 0;
    virtual void OpenWebBrowser(const QString& aUrl) = 0;
    virtual QString RecursiveUrlDecode(const QString& anUrl) = 0;
    virtual QString ReplaceHrefInTag(const QString& aTag, const QString& aNewHref) = 0;
    virtual QString StringArrayConcat(const QStringList& aStringArray,
                                      const QString& aSeparator) = 0;
    virtual void StringArrayDelete(QStringList& aStringArray, const QString& aText,
                                   bool isCaseSensitive) = 0;
    // The type of the second argument picks the overload: a text deletes by content, an integer by
    // position. Both change the caller's list in place, so indexes taken earlier may no longer
    // fit.
    virtual void StringArrayDelete(QStringList& aStringArray, int anIndex, int aCount) = 0;
    virtual bool StringArrayIncludes(const QStringList& aStringArray, const QString& aText,
                                     bool isCaseSensitive) = 0;
    virtual int StringArrayIndexOf(const QStringList& aStringArray, const QString& aText,
                                   bool isCaseSensitive) = 0;
    virtual void StringArrayPush(QStringList& aStringArray, const QString& aText) = 0;
    virtual void StringArrayPush(QStringList& aStringArray, const QStringList& aList) = 0;
    virtual void StringArraySort(QStringList& aStringArray, bool isCaseSensitive) = 0;
    // Source and result have the same type, but the result is a separate value: QStringList copies
    // on write, so editing it leaves aStringArray alone.
    virtual QStringList StringArrayToStringList(const QStringList& aStringArray) = 0;
    virtual QString TColorToHex(const QString& Color) = 0;
    // TColor is only an alias of a 32-bit integer, so the compiler accepts any int here. A value
    // built as 0xRRGGBB would pass unnoticed with red and blue swapped.
    virtual QString TColorToHex(TColor Color) = 0;
    // A twip is 1/1440 inch, so 720 twips are 0.5 inch or 1.27 cm. The values are doubles, which
    // keeps such fractions.
    virtual double TwipsToInches(double aValue) = 0;
    virtual double TwipsToCm(double aValue) = 0;
    virtual QString UrlEncode(const QString& S) = 0;
    virtual QString UrlDecode(const QString& S) = 0;
    virtual QString URLFixSpaceEncodingForChm(const QString& anUrl) = 0;
    virtual QString URLRemoveHash(const QString& anUrl) = 0;
    // This and the three conversions below return only a value. A caller that must tell a default
    // from a converted value equal to it has to inspect the variant itself.
    virtual bool VarToBoolDef(const QVariant& aValue, bool aDefaultValue) = 0;
    virtual double VarToFloatDef(const QVariant& aValue, double aDefaultValue) = 0;
    virtual int VarToIntDef(const QVariant& aValue, int aDefaultValue) = 0;
    virtual QString VarToStrDef(const QVariant& aValue, const QString& aDefaultValue) = 0;
};

// Declares no fields of its own for an instance; the one piece of state is the static DesktopOpen,
// which all instances share, so a test that replaces it has to put it back. Each overload of the
// interface needs its override here: leaving one out makes the class abstract and also hides that
// overload from calls through this type.
class TFxnCliServiceUtils : public TFxnCliService, public IFxnCliServiceUtils {
public:
    FXN_CLASS_NAME(TFxnCliServiceUtils)

    QString Base64Decode(const QString& encoded) override;
    void Base64Decode(const QString& encoded, QString& decoded) override;
    int Base64Decode(QIODevice& encoded, QIODevice& decoded) override;
    int Base64Decode(const QString& encoded, QIODevice& decoded) override;
    QString Base64Encode(const QString& decoded) override;
    void Base64Encode(const QString& decoded, QString& encoded) override;
    QString Base64Encode(QIODevice& decoded) override;
    void Base64Encode(QIODevice& decoded, QString& encoded) override;
    int Base64Encode(QIODevice& decoded, QIODevice& encoded) override;
    QString DecToAlpha(int aValue, bool isUpperCase) override;
    QString DecToRoman(int aValue, bool isUpperCase) override;
    QString FixHttpPath(const QString& aPath) override;
    QString FormatListNumbers(const QString& aFormatString,
                              const TFxnIntegerArray& aListNumbers) override;
    TColor HexToTColor(const QString& sColor) override;
    QString HTMLDecode(const QString& S) override;
    QString HTMLEncode(const QString& S) override;
    QString HTMLEscape(const QString& S) override;
    QString HTMLToText(const QString& HtmlInput) override;
    QString IdnEncode(const QString& S) override;
    QString IdnDecode(const QString& S) override;
    QString JSEncode(const QString& S) override;
    QString JSEscapeQuote(const QString& S) override;
    void OpenFolderInExplorer(const QString& aFolderPath) override;
    // Returns nothing, whereas DesktopOpen answers with a bool, so the caller does not learn from
    // a result whether the address was opened.
    void OpenWebBrowser(const QString& aUrl) override;
    QString RecursiveUrlDecode(const QString& anUrl) override;
    QString ReplaceHrefInTag(const QString& aTag, const QString& aNewHref) override;
    QString StringArrayConcat(const QStringList& aStringArray, const QString& aSeparator) override;
    void StringArrayDelete(QStringList& aStringArray, const QString& aText,
                           bool isCaseSensitive) override;
    void StringArrayDelete(QStringList& aStringArray, int anIndex, int aCount) override;
    bool StringArrayIncludes(const QStringList& aStringArray, const QString& aText,
                             bool isCaseSensitive) override;
    int StringArrayIndexOf(const QStringList& aStringArray, const QString& aText,
                           bool isCaseSensitive) override;
    void StringArrayPush(QStringList& aStringArray, const QString& aText) override;
    void StringArrayPush(QStringList& aStringArray, const QStringList& aList) override;
    void StringArraySort(QStringList& aStringArray, bool isCaseSensitive) override;
    QStringList StringArrayToStringList(const QStringList& aStringArray) override;
    QString TColorToHex(const QString& Color) override;
    QString TColorToHex(TColor Color) override;
    double TwipsToInches(double aValue) override;
    double TwipsToCm(double aValue) override;
    QString UrlEncode(const QString& S) override;
    QString UrlDecode(const QString& S) override;
    QString URLFixSpaceEncodingForChm(const QString& anUrl) override;
    QString URLRemoveHash(const QString& anUrl) override;
    bool VarToBoolDef(const QVariant& aValue, bool aDefaultValue) override;
    double VarToFloatDef(const QVariant& aValue, double aDefaultValue) override;
    int VarToIntDef(const QVariant& aValue, int aDefaultValue) override;
    QString VarToStrDef(const QVariant& aValue, const QString& aDefaultValue) override;

    // Whether the desktop may open this address: only http, https, mailto and file addresses.
    static bool IsOpenableUrl(const QString& aUrl);
    // Opens an address with the desktop; the tests replace it.
    static std::function<bool(const QString&)> DesktopOpen;
};

// Punycode (RFC 3492) of one label, without prefix; false when the label cannot be encoded.
bool FxnPunycodeEncode(const QString& label, QString& out);
// The reverse of FxnPunycodeEncode: "bcher-kva" stands for "bücher". The caller removes "xn--"
// first, and has to check the result before it uses out.
bool FxnPunycodeDecode(const QString& code, QString& out);
// IDNA form of a host name: lower-cased, each non-ASCII label "xn--" and its Punycode.
QString FxnIdnEncode(const QString& S);

namespace services_utils {
// Other services declare a RegisterTypes with the same signature; the nested namespace keeps them
// from being one function defined twice.
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

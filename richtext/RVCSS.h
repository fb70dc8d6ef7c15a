// Rich-text HTML output: the CSS of a style collection.
//
// Text style N is the class "rvts"N (span.rvtsN, a.rvtsN for hyperlink styles), paragraph style N
// the class "rvpsN", list levels ".listN" (or "span.bulletN" when markers are written as text).
// Lengths are converted from the collection's units (pixels at UnitsPixelsPerInch, twips, EMU) to
// CSS pixels or points; colours are "#rrggbb". Lines end with CR LF. Hyperlink styles get an
// "a.rvtsN:hover" rule with their hover colours and underline; plain underline is written as
// text-decoration, special underline types and coloured underlines as a bottom border.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <vector>

#include "richtext/RVStyle.h"
#include "richtext/RVTypes.h"

namespace fxn {

enum TRVSaveCSSOption {
    rvcssOnlyDifference,
    rvcssIgnoreLeftAlignment,
    rvcssNoDefCSSStyle,
    rvcssUTF8,
    rvcssDefault0Style,
    rvcssMarkersAsText,
    rvcssNoDirection  // no "direction" (e-books): the pages carry dir attributes instead
};
using TRVSaveCSSOptions = TRVSet<TRVSaveCSSOption>;

// List level CSS texts; the index of a text is the number in its class name.
class TRVHTMLListCSSList {
public:
    bool Add(const QByteArray& text);  // false when already present
    int Find(const QByteArray& text) const;
    int Count() const { return int(items_.size()); }

private:
    std::vector<QByteArray> items_;
};

// Size rule: "<n>px" for pixel units, points ("10.5pt") for twips and EMU.
QByteArray RVGetCSSSize(const TRVStyle& style, int value);
// Points format: integer part, then up to two decimals with a trailing 0 dropped, then "pt".
QByteArray RVCSSPoints(double value, bool withUnit = true);
// A length of the collection in HTML pixels (96 per inch).
int RVGetAsHTMLPixels(const TRVStyle& style, int value);
// font-family value of a font name.
QByteArray RVCSSFontFamily(const QString& fontName, bool utf8);

// Properties of one text style; base may be null. multiline: each property as a line after the
// indentation, else one line with the indentation between properties. withDirection false
// leaves the direction out.
QByteArray RVTextStyleCSS(const TRVStyle& style, const TFontInfo& s, const TFontInfo* base,
                          bool multiline, bool utf8, bool link, const QByteArray& indent,
                          bool withDirection = true);
// Properties of one paragraph style.
QByteArray RVParaStyleCSS(const TRVStyle& style, const TCustomRVParaInfo& s,
                          const TCustomRVParaInfo* base, bool multiline, bool ignoreLeftAlign,
                          bool ignoreStartIndents, TRVBiDiMode mainDir, const QByteArray& indent,
                          bool withDirection = true);
// CSS text of a list level (previous: the level before it, or null).
QByteArray RVListLevelCSS(const TRVStyle& style, const TRVListLevel& level,
                          const TRVListLevel* previous, TRVBiDiMode dir, bool onlyListType);
// Font CSS of a marker font (with the family when asked).
QByteArray RVMarkerFontCSS(const TRVMarkerFont& font, bool withFamily, bool utf8);
// CSS text of a level in a list rule (markers as text or list elements); empty when skipped.
QByteArray RVListRuleText(const TRVStyle& style, const TRVListInfo& list, int levelNo,
                          TRVSaveCSSOptions options);
// The list rules of all list styles, into the collection; out (may be null) receives the rules.
void RVSaveListsCSS(const TRVStyle& style, QByteArray* out, TRVHTMLListCSSList& list,
                    TRVSaveCSSOptions options, const QByteArray& title);

// The whole style sheet.
QByteArray RVStyleCSS(const TRVStyle& style, TRVSaveCSSOptions options,
                      const QByteArray& indent = " ");
void RVSaveCSSToStream(const TRVStyle& style, QIODevice& stream, TRVSaveCSSOptions options,
                       const QByteArray& indent = " ");

}  // namespace fxn

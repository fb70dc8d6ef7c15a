// The native document stream: what the writer (RVFWriter.cpp) and the reader (RVFReader.cpp)
// share.
//
// A stream is a sequence of records. A record is a header line, numbers and quoted texts
// separated by spaces, followed by as many data lines as the header announces:
//   kind lines paragraph options readType tag [tail]
// kind is a text style number (or its quoted name) for text, a negative item kind (rvsPicture,
// rvsTable, ...) for an item, or one of the special records: rvsVersionInfo (-8, its own short
// form "-8 version subversion flags", first in every stream we write), rvsDocProperty (-9, a
// document record; its tail names its RVFDocRecord kind), rvsBack (-7, the background) and
// rvsCheckpoint (-2, the checkpoint of the next item). paragraph is a paragraph style number (or
// its quoted name), -1 for an item that continues the line. Header lines end with CR LF; data
// lines are text lines, hex lines, binary lines (a 32-bit little-endian count and the bytes, read
// type 2) or, for text, UTF-16 lines ending with the bytes 29 20. A tab's tail is its text
// style, followed by its alignment and quoted leader only when it has either (older streams
// and plain tabs end after the style).
//
// A root document writes, in this order: the version record; the document records of units
// (when not pixels) and pixels per inch; the background; style templates (or their names); text,
// paragraph and list styles; document properties and page setup; extra documents; then its
// items, joined text lines of one style and paragraph in one record; the end checkpoint last.
// Sub-documents (cells, notes) are nested streams without the style and document records.
//
// The reader refuses (the read answers false, keeping what it read) a header that does not
// parse, a line count beyond the bytes left, a line without its end, style and paragraph
// numbers it cannot map, UTF-16 text of odd length, a second style template block, nesting
// deeper than RVFMaxNestingDepth and a stream that ends inside a record. It skips item kinds that
// are not registered and document records of kinds it does not apply (layout, marker state,
// document objects), and drops controls.
#include "richtext/RVFStream.h"

#include "richtext/RVFInternal.h"
#include "richtext/RVStreamUtils.h"

namespace fxn {

void RVFWriteDataLine(QIODevice& stream, const QByteArray& bytes, bool binary) {
    if (binary)
        StreamWriteSizedStream(bytes, stream);
    else
        StreamWriteAnsiLine(stream, StringToHex(bytes));
}

bool RVFDecodeDataLine(const QByteArray& line, int readType, QByteArray& bytes) {
    if (readType == 2) return bytes = line, true;
    return HexToStream(line, bytes);
}

// ---- page-setup keys ----

namespace {

const TRVDocParameters kDefaults;

std::optional<QByteArray> ifChanged(bool changed, const QByteArray& text) {
    return changed ? std::optional(text) : std::nullopt;
}

std::optional<double> number(const QByteArray& text) {
    bool ok = false;
    double v = text.toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

template <double TRVDocParameters::*M>
RVFPageSetupKey lengthKey(const char* name) {
    return {name,
            [](const TRVDocParameters& p) {
                return ifChanged(p.*M != kDefaults.*M, QByteArray::number(p.*M, 'g', 15));
            },
            [](TRVDocParameters& p, const QByteArray& v, bool) {
                if (auto d = number(v)) p.*M = *d;
            }};
}

template <bool TRVDocParameters::*M>
RVFPageSetupKey flagKey(const char* name) {
    return {
        name,
        [](const TRVDocParameters& p) { return ifChanged(p.*M != kDefaults.*M, p.*M ? "1" : "0"); },
        [](TRVDocParameters& p, const QByteArray& v, bool) { p.*M = v != "0"; }};
}

template <QString TRVDocParameters::*M>
RVFPageSetupKey textKey(const char* name) {
    return {name,
            [](const TRVDocParameters& p) {
                return ifChanged(p.*M != kDefaults.*M, EncodeFieldText(p.*M));
            },
            [](TRVDocParameters& p, const QByteArray& v, bool utf8) {
                p.*M = DecodeFieldText(v, utf8, 0);
            }};
}

// An enumeration value in 0..last.
template <class E, E TRVDocParameters::*M, E last>
RVFPageSetupKey enumKey(const char* name) {
    return {name,
            [](const TRVDocParameters& p) {
                return ifChanged(p.*M != kDefaults.*M, QByteArray::number(int(p.*M)));
            },
            [](TRVDocParameters& p, const QByteArray& v, bool) {
                if (auto d = number(v); d && *d >= 0 && *d <= double(int(last))) p.*M = E(int(*d));
            }};
}

const RVFPageSetupKey kPageSetupKeys[] = {
    enumKey<TRVUnits, &TRVDocParameters::Units, rvuPoints>("Units"),
    {"Orientation",
     [](const TRVDocParameters& p) {
         return ifChanged(p.Orientation != kDefaults.Orientation,
                          p.Orientation == poLandscape ? "1" : "0");
     },
     [](TRVDocParameters& p, const QByteArray& v, bool) {
         p.Orientation = v != "0" ? poLandscape : poPortrait;
     }},
    lengthKey<&TRVDocParameters::PageHeight>("PageHeight"),
    lengthKey<&TRVDocParameters::PageWidth>("PageWidth"),
    lengthKey<&TRVDocParameters::LeftMargin>("LeftMargin"),
    lengthKey<&TRVDocParameters::RightMargin>("RightMargin"),
    lengthKey<&TRVDocParameters::TopMargin>("TopMargin"),
    lengthKey<&TRVDocParameters::BottomMargin>("BottomMargin"),
    lengthKey<&TRVDocParameters::HeaderY>("HeaderY"),
    lengthKey<&TRVDocParameters::FooterY>("FooterY"),
    // the percentage counts only with the custom zoom mode
    {"ZoomPercent",
     [](const TRVDocParameters& p) {
         return ifChanged(p.ZoomMode == rvzmCustom && p.ZoomPercent != kDefaults.ZoomPercent,
                          QByteArray::number(p.ZoomPercent));
     },
     [](TRVDocParameters& p, const QByteArray& v, bool) {
         if (auto d = number(v)) p.ZoomPercent = int(*d);
     }},
    enumKey<TRVZoomMode, &TRVDocParameters::ZoomMode, rvzmCustom>("ZoomMode"),
    flagKey<&TRVDocParameters::MirrorMargins>("MirrorMargins"),
    flagKey<&TRVDocParameters::FacingPages>("FacingPages"),
    flagKey<&TRVDocParameters::TitlePage>("TitlePage"),
    textKey<&TRVDocParameters::Author>("Author"),
    textKey<&TRVDocParameters::Title>("Title"),
    textKey<&TRVDocParameters::Comments>("Comments"),
};

}  // namespace

std::span<const RVFPageSetupKey> RVFPageSetupKeys() {
    return kPageSetupKeys;
}

}  // namespace fxn

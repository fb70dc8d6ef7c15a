// Items: option invariants, extra properties, native stream records of every built-in kind, and
// the registry of item kinds.
#include "richtext/RVItem.h"

#include <map>
#include <mutex>

#include "richtext/RVData.h"
#include "richtext/RVFInternal.h"
#include "richtext/RVStreamUtils.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Implements how item kinds are copied, answer capability questions, keep extra properties and
// travel through the native stream. A record is a header line, made by WriteRVFHeader with the
// kind's GetRVFHeaderTail, followed by exactly as many lines as the header announces: fixed lines,
// name=value property lines and, for some kinds, a last data line. ReadRVFLine takes these lines
// by number, so the count, the writer and the reader of a kind must agree line for line. The
// registry at the end maps negative style numbers to factories; numbers from 0 up are text items.
const char* const kIntNames[] = {"",
                                 "vshift",
                                 "vshiftabs",
                                 "width",
                                 "height",
                                 "transparent",
                                 "tmode",
                                 "TRVColor",
                                 "minheightonpage",
                                 "spacing",
                                 "resizable",
                                 "unremovable",
                                 "nohtmlsize",
                                 "ainterval",
                                 "visible",
                                 "hidden",
                                 "shared",
                                 "borderwidth",
                                 "color",
                                 "bordercolor",
                                 "outerhspacing",
                                 "outervspacing",
                                 "valign",
                                 "coloropacity",
                                 "bordercoloropacity"};
const char* const kStrNames[] = {"", "hint", "alt", "filename", "tag"};

QByteArray num(int v) {
    return QByteArray::number(v);
}

void writeLine(QIODevice& s, const QByteArray& line) {
    StreamWriteAnsiLine(s, line);
}

QByteArray nameLine(const QString& name) {
    return EncodeFieldText(name);
}

// Text that is not UTF-8 is read in the default code page of the document's style object; without
// a style object, code page 0 is passed.
QString decodeName(const QByteArray& line, bool utf8, TCustomRVData& rvData) {
    TRVStyle* st = rvData.GetRVStyle();
    return DecodeFieldText(line, utf8, st ? st->DefCodePage : 0);
}

}  // namespace

// The enum value is the index into kIntNames, so a new property needs the same position in both.
// Slot 0 stands for the unknown property. Values outside the table give an empty string, not null,
// so the result can be used without a check.
const char* ExtraIntPropertyName(TRVExtraItemProperty p) {
    return int(p) > 0 && int(p) <= int(rvepBorderColorOpacity) ? kIntNames[p] : "";
}
const char* ExtraStrPropertyName(TRVExtraItemStrProperty p) {
    return int(p) > 0 && int(p) <= int(rvespTag) ? kStrNames[p] : "";
}
// The search starts at 1, so an empty name does not match slot 0 and gives rvepUnknown. Case
// matters: "TRVColor" is found, "trvcolor" is not.
TRVExtraItemProperty ExtraIntPropertyByName(const QString& name) {
    for (int i = 1; i <= int(rvepBorderColorOpacity); ++i)
        if (name == QLatin1String(kIntNames[i])) return TRVExtraItemProperty(i);
    return rvepUnknown;
}
TRVExtraItemStrProperty ExtraStrPropertyByName(const QString& name) {
    for (int i = 1; i <= int(rvespTag); ++i)
        if (name == QLatin1String(kStrNames[i])) return TRVExtraItemStrProperty(i);
    return rvespUnknown;
}

// The name is written as it is, so it must hold neither a line break nor "=": the reader splits
// the line at the first "=".
void RVFWriteIntProp(QIODevice& stream, const char* name, int value) {
    writeLine(stream, QByteArray(name) + "=" + num(value));
}
// The value may contain further "=" signs, because the reader splits at the first one only.
// EncodeFieldText is applied to the value and undone by decodeName on reading.
void RVFWriteStrProp(QIODevice& stream, const char* name, const QString& value) {
    writeLine(stream, QByteArray(name) + "=" + EncodeFieldText(value));
}

// ---- base item ----

TCustomRVItemInfo::TCustomRVItemInfo(const TCustomRVItemInfo& o)
    : ItemText(o.ItemText),
      StyleNo(o.StyleNo),
      ParaNo(o.ParaNo),
      ItemOptions(o.ItemOptions),
      Checkpoint(o.Checkpoint ? std::make_unique<TRVCPInfo>(*o.Checkpoint) : nullptr),
      Tag(o.Tag),
      Hint(o.Hint),
      CustomProperties(o.CustomProperties) {}

// An item that continues the line cannot start a new one, so the four flags that need a line start
// are dropped. Switching the flag off does not bring them back; a caller that needs them has to
// set them afterwards.
void TCustomRVItemInfo::SetSameAsPrev(bool on) {
    ItemOptions.Set(rvioSameAsPrev, on);
    if (on) {
        ItemOptions.Exclude(rvioBR);
        ItemOptions.Exclude(rvioPageBreakBefore);
        ItemOptions.Exclude(rvioClearLeft);
        ItemOptions.Exclude(rvioClearRight);
    }
}

void TCustomRVItemInfo::SetBR(bool on) {
    // Items that report rvbpFullWidth, as TRVBreakItemInfo does, refuse the flag silently.
    // Clearing it works for every kind.
    if (on && GetBoolValue(rvbpFullWidth)) return;
    ItemOptions.Set(rvioBR, on);
    if (on) ItemOptions.Exclude(rvioSameAsPrev);
}

void TCustomRVItemInfo::SetPageBreakBefore(bool on) {
    ItemOptions.Set(rvioPageBreakBefore, on);
    // A page break starts something new, so it excludes both continuing the previous item and a
    // mere line break.
    if (on) {
        ItemOptions.Exclude(rvioSameAsPrev);
        ItemOptions.Exclude(rvioBR);
    }
}

void TCustomRVItemInfo::SetClearLeft(bool on) {
    // The clear flags have a meaning only at a line start, so the request is ignored while the
    // item continues a line. Call SetSameAsPrev(false) first, then set them.
    if (on && SameAsPrev()) return;
    ItemOptions.Set(rvioClearLeft, on);
}
void TCustomRVItemInfo::SetClearRight(bool on) {
    if (on && SameAsPrev()) return;
    ItemOptions.Set(rvioClearRight, on);
}

bool TCustomRVItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    // Every kind but tables sits inside a paragraph's run in DOCX.
    return prop == rvbpValid || prop == rvbpDocXInRun;
}

bool TCustomRVItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const {
    switch (prop) {
        case rvbpPrintToBMP:
        case rvbpPrintSupportsMetafiles:
        case rvbpPrintToBMPIfNoMetafiles:
            return true;
        case rvbpJump:
            // StyleNo is an index into TextStyles here. Negative numbers, numbers past the end and
            // a null style all answer false, so no caller has to check them first.
            return StyleNo >= 0 && style && StyleNo < int(style->TextStyles.size()) &&
                   style->TextStyles[size_t(StyleNo)].Jump;
        default:
            return false;
    }
}

// The comma expressions store the value and then return true, meaning the property was taken.
// False lets a derived class or ReadRVFLine try another place for it.
bool TCustomRVItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& value) {
    if (prop == rvespHint) return Hint = value, true;
    if (prop == rvespTag) return Tag = value, true;
    return false;
}

bool TCustomRVItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& value) const {
    if (prop == rvespHint) return value = Hint, true;
    if (prop == rvespTag) return value = Tag, true;
    return false;
}

// Tries the built-in properties, then hands the number on as text. For a label,
// "removeinternalleading" with 1 is not in kIntNames, so it reaches SetExtraCustomProperty as "1"
// and sets the flag there.
bool TCustomRVItemInfo::SetExtraIntPropertyEx(const QString& name, int value) {
    TRVExtraItemProperty p = ExtraIntPropertyByName(name);
    if (p != rvepUnknown && SetExtraIntProperty(p, value)) return true;
    return SetExtraCustomProperty(name, QString::number(value));
}

bool TCustomRVItemInfo::SetExtraStrPropertyEx(const QString& name, const QString& value) {
    TRVExtraItemStrProperty p = ExtraStrPropertyByName(name);
    if (p != rvespUnknown && SetExtraStrProperty(p, value)) return true;
    return SetExtraCustomProperty(name, value);
}

// The base class takes no names of its own. False tells ReadRVFLine that the pair is unknown to
// this kind, and it then keeps it in CustomProperties.
bool TCustomRVItemInfo::SetExtraCustomProperty(const QString& name, const QString& value) {
    return false;
}

// This must equal the number of lines SaveRVFExtraProperties writes, because it goes into the line
// count of the header. A mismatch would make a reader take a property line for the next record or
// the reverse. Overrides keep the same rule. Tag is not counted, as the header carries it.
int TCustomRVItemInfo::GetRVFExtraPropertyCount() const {
    return (Hint.isEmpty() ? 0 : 1) + int(CustomProperties.size());
}

void TCustomRVItemInfo::SaveRVFExtraProperties(QIODevice& stream) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(stream, "hint", Hint);
    for (const auto& [name, value] : CustomProperties)
        writeLine(stream, EncodeFieldText(name) + "=" + EncodeFieldText(value));
}

bool TCustomRVItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType,
                                    int lineNo, int lineCount, QString& name,
                                    TRVFReadMode& readMode, TRVFReadState& readState, bool propUTF8,
                                    bool nameUTF8, bool& styleNameUsed, int streamPPI) {
    // Splits at the first "=": "hint=a=b" gives the key "hint" and the value "a=b". A line without
    // a key is skipped with true, so that it does not stop the load.
    int eq = line.indexOf('=');
    if (eq <= 0) return true;  // not an extra-property line: ignored
    QString key = QString::fromUtf8(DecodeLineBreaks(line.left(eq)));
    QByteArray raw = line.mid(eq + 1);
    TRVExtraItemProperty ip = ExtraIntPropertyByName(key);
    // A number property needs a value that parses and that the kind accepts. Otherwise the line is
    // tried as a string property and then as a custom one, so "width=abc" is not lost but kept as
    // text.
    if (ip != rvepUnknown) {
        bool ok = false;
        int v = raw.toInt(&ok);
        if (ok && SetExtraIntProperty(ip, v)) return true;
    }
    QString value = decodeName(raw, propUTF8, rvData);
    TRVExtraItemStrProperty sp = ExtraStrPropertyByName(key);
    if (sp != rvespUnknown && SetExtraStrProperty(sp, value)) return true;
    // Unknown pairs are kept so that the next save writes them out again. They are appended
    // without looking for an earlier pair of the same name, so repeated names stay repeated and in
    // order.
    if (!SetExtraCustomProperty(key, value)) CustomProperties.emplace_back(key, value);
    return true;
}

void TCustomRVItemInfo::WriteRVFHeader(QIODevice& stream, TCustomRVData& rvData, int lineCount,
                                       int paraNo, int readType, bool forceSameAsPrev) const {
    // The changes below are made to a copy, so saving leaves the item's own options alone. These
    // two flags are left out of the written bits.
    TRVItemOptions opts = ItemOptions;
    opts.Exclude(rvioUnicode);
    opts.Exclude(rvioGroupWithNext);
    if (forceSameAsPrev) {
        // The same exclusions as in SetSameAsPrev, so that the written bits obey the same rule
        // although the item itself may start a line.
        opts.Include(rvioSameAsPrev);
        for (auto o : {rvioPageBreakBefore, rvioBR, rvioClearLeft, rvioClearRight}) opts.Exclude(o);
    }
    // Fields in order: style number, line count, paragraph style, options, read type, quoted tag.
    // The mask lets the six lowest option bits through. lineCount must be the exact number of
    // lines the caller writes after this header.
    QByteArray h = num(StyleNo) + ' ' + num(lineCount) + ' ' +
                   ItemParaStyleRefToString(paraNo, rvData, paraNo < 0) + ' ' +
                   num(int(opts.Bits() & 0x3F)) + ' ' + num(readType) + ' ' + QuoteFieldText(Tag);
    // An empty tail adds no space either, so that the line ends after the tag. Some readers test
    // for the end of the line to tell a missing tail from a present one.
    QByteArray tail = GetRVFHeaderTail(rvData);
    if (!tail.isEmpty()) h += ' ' + tail;
    writeLine(stream, h);
}

// ---- text ----

std::unique_ptr<TCustomRVItemInfo> TRVTextItemInfo::Clone() const {
    // Copying goes through the copy constructors. The base one makes a new TRVCPInfo from the
    // source's Checkpoint, so a clone owns its checkpoint and can outlive the original. A field
    // added to the base class has to be added to that constructor by hand.
    return std::unique_ptr<TCustomRVItemInfo>(new TRVTextItemInfo(*this));
}

// ---- non-text ----

bool TRVNonTextItemInfo::GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const {
    if (prop == rvepDeleteProtect) return value = DeleteProtect, true;
    if (prop == rvepHidden) return value = Hidden, true;
    return false;
}
bool TRVNonTextItemInfo::SetExtraIntProperty(TRVExtraItemProperty prop, int value) {
    // Any number other than 0 switches the flag on, and saving then writes 1.
    if (prop == rvepDeleteProtect) return DeleteProtect = value != 0, true;
    if (prop == rvepHidden) return Hidden = value != 0, true;
    return false;
}
int TRVNonTextItemInfo::GetRVFExtraPropertyCount() const {
    // The flags are bools and add 0 or 1, one for each line written below.
    return TCustomRVItemInfo::GetRVFExtraPropertyCount() + DeleteProtect + Hidden;
}
void TRVNonTextItemInfo::SaveRVFExtraProperties(QIODevice& stream) const {
    // The base class lines are repeated here instead of calling the base method, because the flags
    // go between the hint and the custom lines. A line added to the base version must be added
    // here too.
    if (!Hint.isEmpty()) RVFWriteStrProp(stream, "hint", Hint);
    if (DeleteProtect) RVFWriteIntProp(stream, "unremovable", 1);
    if (Hidden) RVFWriteIntProp(stream, "hidden", 1);
    for (const auto& [name, value] : CustomProperties)
        writeLine(stream, EncodeFieldText(name) + "=" + EncodeFieldText(value));
}

// ---- horizontal line ----

TRVBreakItemInfo::TRVBreakItemInfo(TCustomRVData* rvData) : TRVNonTextItemInfo(rvData) {
    StyleNo = rvsBreak;
}
std::unique_ptr<TCustomRVItemInfo> TRVBreakItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVBreakItemInfo(*this));
}
bool TRVBreakItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    // Answering true for rvbpFullWidth is also what makes SetBR refuse a line break for this kind.
    return prop == rvbpFullWidth || TRVNonTextItemInfo::GetBoolValue(prop);
}
bool TRVBreakItemInfo::ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool, bool&) {
    if (!*p) {
        // older streams: no tail
        Color = clNone;
        Style = rvbsLine;
        TRVStyle* st = rvData.GetRVStyle();
        // The default width is one pixel, converted to the units of the style object, since
        // LineWidth is kept in those units. Without a style object the plain 1 stays.
        LineWidth = st ? RVConvertLength(1, rvstuPixels, st->Units, st->UnitsPixelsPerInch) : 1;
        return true;
    }
    int c, s, w;
    if (!ReadIntToken(p, c) || !ReadIntToken(p, s) || !ReadIntToken(p, w)) return false;
    // An unknown line style falls back to 0 and the record still loads; a missing or unreadable
    // number fails it.
    if (s < 0 || s > int(rvbsDashed)) s = 0;
    Color = c, Style = TRVBreakStyle(s), LineWidth = w;
    return true;
}
QByteArray TRVBreakItemInfo::GetRVFHeaderTail(TCustomRVData&) const {
    // The order must match ReadRVFHeaderTail: colour 255, style 0 and width 2 give "255 0 2".
    return num(Color) + ' ' + num(int(Style)) + ' ' + num(LineWidth);
}
bool TRVBreakItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                               const QString&, TRVMultiDrawItemPart*, bool force,
                               TRVScreenAndDevice*) {
    WriteRVFHeader(stream, rvData, GetRVFExtraPropertyCount(), paraNo, 0, force);
    SaveRVFExtraProperties(stream);
    return true;
}
void TRVBreakItemInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    LineWidth = RVConvertLength(LineWidth, from, to, ppi);
}

// ---- rectangle items ----

bool TRVRectItemInfo::GetExtraIntProperty(TRVExtraItemProperty prop, int& v) const {
    switch (prop) {
        case rvepVShift:
            return v = VShift, true;
        case rvepVShiftAbs:
            return v = VShiftAbs, true;
        case rvepMinHeightOnPage:
            return v = MinHeightOnPage, true;
        case rvepSpacing:
            return v = Spacing, true;
        case rvepBorderWidth:
            return v = BorderWidth, true;
        case rvepBorderColor:
            return v = BorderColor, true;
        case rvepColor:
            return v = BackgroundColor, true;
        case rvepOuterHSpacing:
            return v = OuterHSpacing, true;
        case rvepOuterVSpacing:
            return v = OuterVSpacing, true;
        case rvepVAlign:
            return v = int(VAlign), true;
        default:
            return TRVNonTextItemInfo::GetExtraIntProperty(prop, v);
    }
}
bool TRVRectItemInfo::SetExtraIntProperty(TRVExtraItemProperty prop, int v) {
    switch (prop) {
        case rvepVShift:
            return VShift = v, true;
        case rvepVShiftAbs:
            return VShiftAbs = v != 0, true;
        case rvepMinHeightOnPage:
            return MinHeightOnPage = v, true;
        case rvepSpacing:
            return Spacing = v, true;
        case rvepBorderWidth:
            return BorderWidth = v, true;
        case rvepBorderColor:
            return BorderColor = v, true;
        case rvepColor:
            return BackgroundColor = v, true;
        case rvepOuterHSpacing:
            return OuterHSpacing = v, true;
        case rvepOuterVSpacing:
            return OuterVSpacing = v, true;
        case rvepVAlign:
            // The one value here that is checked. A refused number is not lost when it comes from
            // a stream: ReadRVFLine goes on and keeps the pair as a custom property.
            if (v < 0 || v > int(rvvaRight)) return false;
            return VAlign = TRVVAlign(v), true;
        default:
            return TRVNonTextItemInfo::SetExtraIntProperty(prop, v);
    }
}
bool TRVRectItemInfo::ReadRVFHeaderTail(const char*& p, TCustomRVData&, bool, bool&) {
    // A header without a tail means baseline alignment. A number out of range is also read as
    // baseline, while SetExtraIntProperty refuses it.
    if (!*p) return VAlign = rvvaBaseline, true;
    int v;
    if (!ReadIntToken(p, v)) return false;
    VAlign = v >= 0 && v <= int(rvvaRight) ? TRVVAlign(v) : rvvaBaseline;
    return true;
}
QByteArray TRVRectItemInfo::GetRVFHeaderTail(TCustomRVData&) const {
    return num(int(VAlign));
}
int TRVRectItemInfo::GetRVFExtraPropertyCount() const {
    // Each comparison adds 1 when the value differs from its default, and the same test guards its
    // line in SaveRVFExtraProperties. The defaults are 1 for Spacing, clNone for the background
    // and 0 for the rest, so Spacing 3 with BorderWidth 1 adds two lines.
    return TRVNonTextItemInfo::GetRVFExtraPropertyCount() + (VShift != 0) + VShiftAbs +
           (Spacing != 1) + (BorderWidth != 0) + (BorderColor != 0) + (BackgroundColor != clNone) +
           (OuterHSpacing != 0) + (OuterVSpacing != 0);
}
void TRVRectItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    if (DeleteProtect) RVFWriteIntProp(s, "unremovable", 1);
    if (Hidden) RVFWriteIntProp(s, "hidden", 1);
    if (VShift) RVFWriteIntProp(s, "vshift", VShift);
    if (VShiftAbs) RVFWriteIntProp(s, "vshiftabs", 1);
    if (Spacing != 1) RVFWriteIntProp(s, "spacing", Spacing);
    if (BorderWidth) RVFWriteIntProp(s, "borderwidth", BorderWidth);
    if (BorderColor) RVFWriteIntProp(s, "bordercolor", BorderColor);
    if (BackgroundColor != clNone) RVFWriteIntProp(s, "color", BackgroundColor);
    if (OuterHSpacing) RVFWriteIntProp(s, "outerhspacing", OuterHSpacing);
    if (OuterVSpacing) RVFWriteIntProp(s, "outervspacing", OuterVSpacing);
    for (const auto& [name, value] : CustomProperties)
        writeLine(s, EncodeFieldText(name) + "=" + EncodeFieldText(value));
}
void TRVRectItemInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    // The pointers let one loop convert these lengths in place. A new length field of this class
    // belongs in the list, or it would keep its old units.
    for (int* v : {&MinHeightOnPage, &Spacing, &BorderWidth, &OuterHSpacing, &OuterVSpacing})
        *v = RVConvertLength(*v, from, to, ppi);
    // VShift is a length only while VShiftAbs is set; otherwise its number does not depend on the
    // units and must stay.
    if (!VShiftAbs) return;
    VShift = RVConvertLength(VShift, from, to, ppi);
}

// Writes the custom lines that every rect subclass appends after its own.
namespace {
void writeCustom(QIODevice& s, const std::vector<std::pair<QString, QString>>& props) {
    for (const auto& [name, value] : props)
        writeLine(s, EncodeFieldText(name) + "=" + EncodeFieldText(value));
}
// The rect lines without hint and custom lines (subclasses interleave their own).
void writeRectCore(QIODevice& s, const TRVRectItemInfo& r) {
    // Conditions and order follow TRVRectItemInfo::SaveRVFExtraProperties. MinHeightOnPage is not
    // among them; pictures and controls write it themselves.
    if (r.DeleteProtect) RVFWriteIntProp(s, "unremovable", 1);
    if (r.Hidden) RVFWriteIntProp(s, "hidden", 1);
    if (r.VShift) RVFWriteIntProp(s, "vshift", r.VShift);
    if (r.VShiftAbs) RVFWriteIntProp(s, "vshiftabs", 1);
    if (r.Spacing != 1) RVFWriteIntProp(s, "spacing", r.Spacing);
    if (r.BorderWidth) RVFWriteIntProp(s, "borderwidth", r.BorderWidth);
    if (r.BorderColor) RVFWriteIntProp(s, "bordercolor", r.BorderColor);
    if (r.BackgroundColor != clNone) RVFWriteIntProp(s, "color", r.BackgroundColor);
    if (r.OuterHSpacing) RVFWriteIntProp(s, "outerhspacing", r.OuterHSpacing);
    if (r.OuterVSpacing) RVFWriteIntProp(s, "outervspacing", r.OuterVSpacing);
}
int rectCoreCount(const TRVRectItemInfo& r) {
    // Counts the lines of writeRectCore, one term for each condition there; the two must change
    // together. The vertical alignment is not included: it stands in the header tail, or for
    // bullets on a line of its own.
    return r.DeleteProtect + r.Hidden + (r.VShift != 0) + r.VShiftAbs + (r.Spacing != 1) +
           (r.BorderWidth != 0) + (r.BorderColor != 0) + (r.BackgroundColor != clNone) +
           (r.OuterHSpacing != 0) + (r.OuterVSpacing != 0);
}
}  // namespace

// ---- pictures ----

std::unique_ptr<TCustomRVItemInfo> TRVGraphicItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVGraphicItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVHotGraphicItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVHotGraphicItemInfo(*this));
}
bool TRVGraphicItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const {
    // Answered here so that the text style test of the base class is not consulted: a plain
    // picture is not a link. TRVHotGraphicItemInfo turns the answer round and leaves the other
    // questions to this class.
    if (prop == rvbpJump) return false;
    return TRVRectItemInfo::GetBoolValueEx(prop, style);
}
bool TRVHotGraphicItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx prop,
                                           const TRVStyle* style) const {
    if (prop == rvbpJump) return true;
    return TRVGraphicItemInfo::GetBoolValueEx(prop, style);
}
bool TRVGraphicItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    switch (prop) {
        case rvbpRequiresRVFLines:
        case rvbpResizable:
            return true;
        case rvbpValid:
            // A picture item may exist without its picture, for example when the stream held no
            // body and the application supplied none. Such an item reports itself as not valid.
            return Image != nullptr;
        default:
            return TRVRectItemInfo::GetBoolValue(prop);
    }
}
bool TRVGraphicItemInfo::GetExtraIntProperty(TRVExtraItemProperty prop, int& v) const {
    switch (prop) {
        case rvepImageWidth:
            return v = ImageWidth, true;
        case rvepImageHeight:
            return v = ImageHeight, true;
        case rvepTransparent:
            return v = Transparent, true;
        case rvepTransparentMode:
            return v = TransparentMode, true;
        case rvepTransparentColor:
            return v = TransparentColor, true;
        case rvepResizable:
            return v = Resizable, true;
        case rvepNoHTMLImageSize:
            return v = NoHTMLImageSize, true;
        case rvepAnimationInterval:
            return v = Interval, true;
        case rvepShared:
            return v = Shared, true;
        default:
            return TRVRectItemInfo::GetExtraIntProperty(prop, v);
    }
}
bool TRVGraphicItemInfo::SetExtraIntProperty(TRVExtraItemProperty prop, int v) {
    switch (prop) {
        // Negative sizes are stored as 0, which GetImageWidth and GetImageHeight read as no size
        // set.
        case rvepImageWidth:
            return ImageWidth = qMax(0, v), true;
        case rvepImageHeight:
            return ImageHeight = qMax(0, v), true;
        case rvepTransparent:
            return Transparent = v != 0, true;
        case rvepTransparentMode:
            return TransparentMode = v, true;
        case rvepTransparentColor:
            return TransparentColor = v, true;
        case rvepResizable:
            return Resizable = v != 0, true;
        case rvepNoHTMLImageSize:
            return NoHTMLImageSize = v != 0, true;
        case rvepAnimationInterval:
            return Interval = qMax(0, v), true;
        case rvepShared:
            return Shared = v != 0, true;
        default:
            return TRVRectItemInfo::SetExtraIntProperty(prop, v);
    }
}
bool TRVGraphicItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& v) const {
    if (prop == rvespAlt) return v = Alt, true;
    if (prop == rvespImageFileName) return v = ImageFileName, true;
    return TRVRectItemInfo::GetExtraStrProperty(prop, v);
}
bool TRVGraphicItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& v) {
    if (prop == rvespAlt) return Alt = v, true;
    if (prop == rvespImageFileName) return ImageFileName = v, true;
    return TRVRectItemInfo::SetExtraStrProperty(prop, v);
}
int TRVGraphicItemInfo::GetImageWidth(const TRVStyle*) const {
    // An explicit size wins over the picture's own. With ImageWidth 0 a picture 640 wide gives
    // 640, with ImageWidth 200 it gives 200, and without a picture the result is 0.
    return ImageWidth > 0 ? ImageWidth : Image ? Image->Width() : 0;
}
int TRVGraphicItemInfo::GetImageHeight(const TRVStyle*) const {
    return ImageHeight > 0 ? ImageHeight : Image ? Image->Height() : 0;
}
int TRVGraphicItemInfo::GetRVFExtraPropertyCount() const {
    // Resizable is on by default, so it is the off state that costs a line. Transparency adds two
    // lines, its flag and its mode, and a third when a colour is set.
    return (Hint.isEmpty() ? 0 : 1) + rectCoreCount(*this) + !Resizable + (ImageWidth > 0) +
           (ImageHeight > 0) + (MinHeightOnPage > 0) + NoHTMLImageSize + (Interval > 0) + Shared +
           (Transparent ? 2 + (TransparentColor != clNone) : 0) + !ImageFileName.isEmpty() +
           !Alt.isEmpty() + int(CustomProperties.size());
}
void TRVGraphicItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (!Resizable) RVFWriteIntProp(s, "resizable", 0);
    if (ImageWidth > 0) RVFWriteIntProp(s, "width", ImageWidth);
    if (ImageHeight > 0) RVFWriteIntProp(s, "height", ImageHeight);
    if (MinHeightOnPage > 0) RVFWriteIntProp(s, "minheightonpage", MinHeightOnPage);
    if (NoHTMLImageSize) RVFWriteIntProp(s, "nohtmlsize", 1);
    if (Interval > 0) RVFWriteIntProp(s, "ainterval", Interval);
    if (Shared) RVFWriteIntProp(s, "shared", 1);
    if (Transparent) {
        RVFWriteIntProp(s, "transparent", 1);
        RVFWriteIntProp(s, "tmode", TransparentMode);
        if (TransparentColor != clNone) RVFWriteIntProp(s, "TRVColor", TransparentColor);
    }
    if (!ImageFileName.isEmpty()) RVFWriteStrProp(s, "filename", ImageFileName);
    if (!Alt.isEmpty()) RVFWriteStrProp(s, "alt", Alt);
    writeCustom(s, CustomProperties);
}
bool TRVGraphicItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                                 const QString& name, TRVMultiDrawItemPart*, bool force,
                                 TRVScreenAndDevice*) {
    // The body is written when the option asks for it and there is a picture. Otherwise the header
    // gets read type 1, which tells the reader to ask the application for the picture by name.
    bool body = rvData.GetOptions().Has(rvfoSavePicturesBody) && Image;
    int extras = GetRVFExtraPropertyCount();
    int readType = body ? RVFBodyReadType(rvData) : 1;
    WriteRVFHeader(stream, rvData, 1 + extras + (body ? 2 : 0), paraNo, readType, force);
    writeLine(stream, nameLine(name));
    if (body) writeLine(stream, Image->ClassName().toUtf8());
    SaveRVFExtraProperties(stream);
    if (body) RVFWriteDataLine(stream, Image->Data(), readType == 2);
    return true;
}
bool TRVGraphicItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType,
                                     int lineNo, int lineCount, QString& name,
                                     TRVFReadMode& readMode, TRVFReadState& readState,
                                     bool propUTF8, bool nameUTF8, bool& styleNameUsed,
                                     int streamPPI) {
    bool body = readType != 1;
    if (lineNo == 0) {
        name = decodeName(line, nameUTF8, rvData);
        ItemText = name;
    } else if (body && lineNo == 1) {
        // Kept until the data line arrives, because the picture object needs both the class and
        // the bytes.
        pendingClass_ = QString::fromUtf8(line);
    } else if (body && lineNo == lineCount - 1) {
        QByteArray data;
        // Data that cannot be decoded fails the whole record, unlike a picture in an unknown
        // format, which the options may let pass.
        if (!RVFDecodeDataLine(line, readType, data)) return false;
        // The format is found from the bytes, not from the class name. The class name must still
        // be registered, unless rvfoIgnoreGraphicClasses waives that.
        graphics::PictureFormat f = graphics::DetectFormat(data);
        bool known = TRVGraphicClasses::Find(pendingClass_) ||
                     rvData.GetOptions().Has(rvfoIgnoreGraphicClasses);
        TRVStyle* st = rvData.GetRVStyle();
        if (f == graphics::PictureFormat::Unknown || !known) {
            RVFAddWarning(rvData, rvfwUnknownPicFmt);
            // Without rvfoIgnoreUnknownPicFmt the load stops here. With it, the picture from the
            // style object stands in, or if there is none, the unread bytes are kept under their
            // class name so that the item has a picture.
            if (!rvData.GetOptions().Has(rvfoIgnoreUnknownPicFmt)) return false;
            Image = st ? st->InvalidPicture : nullptr;
            if (!Image) Image = std::make_shared<TRVGraphicObject>(pendingClass_, data);
        } else {
            // The size is read from the data and checked before the picture object is built. The
            // product is taken in 64 bits: 50000 by 50000 is 2,500,000,000 and does not fit a
            // 32-bit int.
            QSize sz = graphics::PixelSize(data);
            graphics::DecodeLimits limits;
            if (!sz.isValid() || sz.width() > limits.maxSide || sz.height() > limits.maxSide ||
                qint64(sz.width()) * sz.height() > limits.maxPixels) {
                // announced size beyond what we would ever decode: keep the invalid picture
                RVFAddWarning(rvData, rvfwInvalidPicture);
                // The oversized data is dropped: the item gets the style's invalid picture or one
                // with no bytes, and the load continues.
                Image = st && st->InvalidPicture
                            ? st->InvalidPicture
                            : std::make_shared<TRVGraphicObject>(pendingClass_, QByteArray());
            } else {
                Image = std::make_shared<TRVGraphicObject>(pendingClass_, data);
            }
        }
    } else {
        TCustomRVItemInfo::ReadRVFLine(line, rvData, readType, lineNo, lineCount, name, readMode,
                                       readState, propUTF8, nameUTF8, styleNameUsed, streamPPI);
    }
    // This stands outside the chain above because the last line may be a property or, with a line
    // count of 1, the name itself. By then the properties are set, so the event handler sees a
    // complete item.
    if (!body && lineNo == lineCount - 1) {
        TRVDocument* root = rvData.GetRootDocument();
        // Without a root document there is nobody to ask. Image then stays null and the item
        // reports itself as not valid.
        Image = root ? root->RootEvents.RVFPictureNeeded(name, this, -1, -1, false) : nullptr;
    }
    return true;
}
void TRVGraphicItemInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    TRVRectItemInfo::ConvertToDifferentUnits(from, to, ppi);
    // These are the explicit sizes in document units; the picture's own size is not touched.
    ImageWidth = RVConvertLength(ImageWidth, from, to, ppi);
    ImageHeight = RVConvertLength(ImageHeight, from, to, ppi);
}

// ---- bullets and hotspots ----

std::unique_ptr<TCustomRVItemInfo> TRVBulletItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVBulletItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVHotspotItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVHotspotItemInfo(*this));
}
bool TRVBulletItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    return prop == rvbpRequiresRVFLines || TRVRectItemInfo::GetBoolValue(prop);
}
bool TRVHotspotItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const {
    return prop == rvbpJump || TRVBulletItemInfo::GetBoolValueEx(prop, style);
}
bool TRVBulletItemInfo::GetExtraIntProperty(TRVExtraItemProperty prop, int& v) const {
    if (prop == rvepNoHTMLImageSize) return v = NoHTMLImageSize, true;
    return TRVRectItemInfo::GetExtraIntProperty(prop, v);
}
bool TRVBulletItemInfo::SetExtraIntProperty(TRVExtraItemProperty prop, int v) {
    if (prop == rvepNoHTMLImageSize) return NoHTMLImageSize = v != 0, true;
    return TRVRectItemInfo::SetExtraIntProperty(prop, v);
}
bool TRVBulletItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& v) const {
    if (prop == rvespAlt) return v = Alt, true;
    return TRVRectItemInfo::GetExtraStrProperty(prop, v);
}
bool TRVBulletItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& v) {
    if (prop == rvespAlt) return Alt = v, true;
    return TRVRectItemInfo::SetExtraStrProperty(prop, v);
}
bool TRVBulletItemInfo::ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool, bool&) {
    // The tail is the image list tag and the index. A missing number or a negative index fails the
    // record, and RVFCheckImageIndex has the last word on the pair.
    if (!ReadIntToken(p, ImageListTag) || !ReadIntToken(p, ImageIndex) || ImageIndex < 0)
        return false;
    return RVFCheckImageIndex(rvData, ImageListTag, ImageIndex);
}
QByteArray TRVBulletItemInfo::GetRVFHeaderTail(TCustomRVData&) const {
    return num(ImageListTag) + ' ' + num(ImageIndex);
}
bool TRVHotspotItemInfo::ReadRVFHeaderTail(const char*& p, TCustomRVData& d, bool u, bool& s) {
    // The bullet part is read first, since it sets ImageListTag and ImageIndex, which the lines
    // below use.
    if (!TRVBulletItemInfo::ReadRVFHeaderTail(p, d, u, s)) return false;
    // A tail without a third number means that the hot state shows the same image as the normal
    // one.
    if (!*p) return HotImageIndex = ImageIndex, true;
    return ReadIntToken(p, HotImageIndex) && HotImageIndex >= 0 &&
           RVFCheckImageIndex(d, ImageListTag, HotImageIndex);
}
QByteArray TRVHotspotItemInfo::GetRVFHeaderTail(TCustomRVData& d) const {
    return TRVBulletItemInfo::GetRVFHeaderTail(d) + ' ' + num(HotImageIndex);
}
int TRVBulletItemInfo::GetRVFExtraPropertyCount() const {
    // The alignment needs its own property line here, because the header tail of a bullet holds
    // the image list and index instead of it.
    return (VAlign != rvvaBaseline) + (Hint.isEmpty() ? 0 : 1) + rectCoreCount(*this) +
           NoHTMLImageSize + !Alt.isEmpty() + int(CustomProperties.size());
}
void TRVBulletItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (VAlign != rvvaBaseline) RVFWriteIntProp(s, "valign", int(VAlign));
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (NoHTMLImageSize) RVFWriteIntProp(s, "nohtmlsize", 1);
    if (!Alt.isEmpty()) RVFWriteStrProp(s, "alt", Alt);
    writeCustom(s, CustomProperties);
}
bool TRVBulletItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                                const QString& name, TRVMultiDrawItemPart*, bool force,
                                TRVScreenAndDevice*) {
    WriteRVFHeader(stream, rvData, 1 + GetRVFExtraPropertyCount(), paraNo, 0, force);
    writeLine(stream, nameLine(name));
    SaveRVFExtraProperties(stream);
    return true;
}

// ---- controls ----

std::unique_ptr<TCustomRVItemInfo> TRVControlItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVControlItemInfo(*this));
}
int TRVControlItemInfo::GetRVFExtraPropertyCount() const {
    // Terms with "!" belong to flags that are on by default, Visible and DPIScalable, whose lines
    // carry a 0. Resizable works the other way round than for pictures: it counts when it is on.
    return (Hint.isEmpty() ? 0 : 1) + rectCoreCount(*this) + (MinHeightOnPage > 0) + Resizable +
           !Visible + Shared + (PercentWidth != 0) + !DPIScalable + int(CustomProperties.size());
}
void TRVControlItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (MinHeightOnPage > 0) RVFWriteIntProp(s, "minheightonpage", MinHeightOnPage);
    if (Resizable) RVFWriteIntProp(s, "resizable", 1);
    if (!Visible) RVFWriteIntProp(s, "visible", 0);
    if (Shared) RVFWriteIntProp(s, "shared", 1);
    if (PercentWidth) RVFWriteStrProp(s, "percentwidth", QString::number(PercentWidth));
    if (!DPIScalable) RVFWriteStrProp(s, "dpiscalable", "0");
    writeCustom(s, CustomProperties);
}
bool TRVControlItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                                 const QString& name, TRVMultiDrawItemPart*, bool force,
                                 TRVScreenAndDevice*) {
    // A body needs a class name for its second line. With an empty one the record gets read type 1
    // and has just the name and the properties.
    bool body = rvData.GetOptions().Has(rvfoSaveControlsBody) && !ControlClassName.isEmpty();
    int readType = body ? RVFBodyReadType(rvData) : 1;
    WriteRVFHeader(stream, rvData, 1 + GetRVFExtraPropertyCount() + (body ? 2 : 0), paraNo,
                   readType, force);
    writeLine(stream, nameLine(name));
    if (body) writeLine(stream, ControlClassName.toUtf8());
    SaveRVFExtraProperties(stream);
    if (body) RVFWriteDataLine(stream, ControlData, readType == 2);
    return true;
}

// ---- list markers ----

std::unique_ptr<TCustomRVItemInfo> TRVMarkerItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVMarkerItemInfo(*this));
}
bool TRVMarkerItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    return prop == rvbpRequiresRVFLines || TRVRectItemInfo::GetBoolValue(prop);
}
bool TRVMarkerItemInfo::GetExtraIntProperty(TRVExtraItemProperty prop, int& v) const {
    if (prop == rvepNoHTMLImageSize) return v = NoHTMLImageSize, true;
    return TRVRectItemInfo::GetExtraIntProperty(prop, v);
}
bool TRVMarkerItemInfo::SetExtraIntProperty(TRVExtraItemProperty prop, int v) {
    if (prop == rvepNoHTMLImageSize) return NoHTMLImageSize = v != 0, true;
    return TRVRectItemInfo::SetExtraIntProperty(prop, v);
}
bool TRVMarkerItemInfo::ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool utf8,
                                          bool& byName) {
    TRVStyle* st = rvData.GetRVStyle();
    bool listByName = false;
    // A quotation mark starts a list style name, which can be looked up only with a style object;
    // anything else must be a number.
    if (*p == '"') {
        if (!st || !ReadListStyleRef(*st, p, utf8, ListNo, listByName)) return false;
    } else if (!ReadIntToken(p, ListNo)) {
        return false;
    }
    int reset;
    if (!ReadIntToken(p, Level) || !ReadIntToken(p, StartFrom) || !ReadIntToken(p, reset))
        return false;
    // Levels run from 0 to 255. A value outside that range fails the record instead of being
    // clipped.
    if (Level < 0 || Level > 255) return false;
    Reset = reset != 0;
    // A name has already been resolved to a list style of this document. A number still refers to
    // the styles of the stream and has to be mapped to the document's own.
    if (!listByName && !RVFMapListStyle(rvData, ListNo)) return false;
    return true;
}
QByteArray TRVMarkerItemInfo::GetRVFHeaderTail(TCustomRVData& rvData) const {
    TRVStyle* st = rvData.GetRVStyle();
    // The list style goes out by name when rvfoUseStyleNames is set and as a number otherwise.
    // Without a style object there is no name to look up, so the plain number is used.
    QByteArray list =
        st ? ListStyleRefToString(*st, rvData.GetOptions().Has(rvfoUseStyleNames), ListNo)
           : num(ListNo);
    return list + ' ' + num(Level) + ' ' + num(StartFrom) + ' ' + num(Reset ? 1 : 0);
}
int TRVMarkerItemInfo::GetRVFExtraPropertyCount() const {
    return (Hint.isEmpty() ? 0 : 1) + rectCoreCount(*this) + NoHTMLImageSize +
           int(CustomProperties.size());
}
void TRVMarkerItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (NoHTMLImageSize) RVFWriteIntProp(s, "nohtmlsize", 1);
    writeCustom(s, CustomProperties);
}
bool TRVMarkerItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                                const QString&, TRVMultiDrawItemPart*, bool force,
                                TRVScreenAndDevice*) {
    // A marker has no name line, so the line count is just the number of properties.
    WriteRVFHeader(stream, rvData, GetRVFExtraPropertyCount(), paraNo, 0, force);
    SaveRVFExtraProperties(stream);
    return true;
}
void TRVMarkerItemInfo::UpdateStyles(const std::vector<int>&, const std::vector<int>&,
                                     const std::vector<int>& listMap) {
    // listMap gives the new index for each old one: with the map 2, 0 a marker on list 1 moves to
    // list 0. Numbers outside the map, such as negative ones, stay as they are.
    if (ListNo >= 0 && ListNo < int(listMap.size())) ListNo = listMap[size_t(ListNo)];
}

// ---- tabs ----

std::unique_ptr<TCustomRVItemInfo> TRVTabItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVTabItemInfo(*this));
}
bool TRVTabItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    return prop == rvbpSwitchToAssStyleNo || TRVRectItemInfo::GetBoolValue(prop);
}
bool TRVTabItemInfo::ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool utf8,
                                       bool& byName) {
    TRVStyle* st = rvData.GetRVStyle();
    if (!st) return false;
    bool named = false;
    if (!ReadTextStyleRef(*st, p, utf8, TextStyleNo, named)) return false;
    // Combined with the old value, so that a name found earlier in the record is not forgotten
    // when this reference is a number.
    byName = byName || named;
    // The alignment and leader follow only when set (older streams end after the style).
    if (*p) {
        int align = 0;
        // The alignment and the leader come as a pair; a tail with the first but not the second
        // fails.
        if (!ReadIntToken(p, align) || !ReadStringToken(p, true, st->DefCodePage, utf8, Leader))
            return false;
        // Only right and centre are accepted from the stream; every other number reads as left.
        Align = align == int(rvtaRight) || align == int(rvtaCenter) ? TRVTabAlign(align) : rvtaLeft;
    }
    // A name already points to a style of this document, while a number has to be mapped from the
    // stream's styles. If that mapping fails, so does the record.
    return named || RVFMapTextStyle(rvData, TextStyleNo);
}
QByteArray TRVTabItemInfo::GetRVFHeaderTail(TCustomRVData& rvData) const {
    TRVStyle* st = rvData.GetRVStyle();
    QByteArray tail =
        st ? TextStyleRefToString(*st, rvData.GetOptions().Has(rvfoUseStyleNames), TextStyleNo)
           : num(TextStyleNo);
    // Both fields are written when either differs from its default, because the reader asks for
    // both. A right-aligned tab without a leader therefore still writes its empty leader.
    if (!Leader.isEmpty() || Align != rvtaLeft)
        tail += ' ' + num(int(Align)) + ' ' + QuoteFieldText(Leader);
    return tail;
}
bool TRVTabItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                             const QString&, TRVMultiDrawItemPart*, bool force,
                             TRVScreenAndDevice*) {
    // A tab is a header with line count 0; style, alignment and leader all travel in the tail.
    WriteRVFHeader(stream, rvData, 0, paraNo, 0, force);
    return true;
}
void TRVTabItemInfo::UpdateStyles(const std::vector<int>& textMap, const std::vector<int>&,
                                  const std::vector<int>&) {
    if (TextStyleNo >= 0 && TextStyleNo < int(textMap.size()))
        TextStyleNo = textMap[size_t(TextStyleNo)];
}

// ---- labels ----

std::unique_ptr<TCustomRVItemInfo> TRVLabelItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVLabelItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVPageNumberItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVPageNumberItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVPageCountItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVPageCountItemInfo(*this));
}
bool TRVLabelItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    return prop == rvbpRequiresRVFLines || prop == rvbpAlwaysInText ||
           prop == rvbpSwitchToAssStyleNo || TRVRectItemInfo::GetBoolValue(prop);
}
int TRVLabelItemInfo::GetRVFExtraPropertyCount() const {
    // The typographic metrics are on by default, so their line is written, with a 0, when they are
    // off.
    return (Hint.isEmpty() ? 0 : 1) + rectCoreCount(*this) + RemoveInternalLeading +
           RemoveSpaceBelow + !UseTypoMetric + int(CustomProperties.size());
}
void TRVLabelItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (RemoveInternalLeading) RVFWriteIntProp(s, "removeinternalleading", 1);
    if (RemoveSpaceBelow) RVFWriteIntProp(s, "removespacebelow", 1);
    if (!UseTypoMetric) RVFWriteIntProp(s, "usetypometric", 0);
    writeCustom(s, CustomProperties);
}
bool TRVLabelItemInfo::SetExtraCustomProperty(const QString& name, const QString& value) {
    // These names are not in kIntNames, so ReadRVFLine delivers them here as text. Every value
    // except "0" counts as on.
    if (name == QLatin1String("removeinternalleading"))
        return RemoveInternalLeading = value != "0", true;
    if (name == QLatin1String("removespacebelow")) return RemoveSpaceBelow = value != "0", true;
    if (name == QLatin1String("usetypometric")) return UseTypoMetric = value != "0", true;
    return false;
}
void TRVLabelItemInfo::WriteLabelLines(QIODevice& s, TCustomRVData& rvData) const {
    // Writes four lines: text style, minimum width, alignment and protection. Sequences, notes and
    // note references use them too, so a change here changes the line numbers of all those
    // records.
    TRVStyle* st = rvData.GetRVStyle();
    writeLine(
        s, st ? TextStyleRefToString(*st, rvData.GetOptions().Has(rvfoUseStyleNames), TextStyleNo)
              : num(TextStyleNo));
    writeLine(s, num(MinWidth));
    writeLine(s, num(int(Alignment)));
    writeLine(s, ProtectTextStyleNo ? "protect" : "no-protect");
}
bool TRVLabelItemInfo::ReadLabelLine(const QByteArray& line, TCustomRVData& rvData, int index,
                                     bool& byName) {
    // index counts within the four lines of WriteLabelLines. Callers subtract the line where their
    // block begins: 1 for labels, 4 for sequences, 0 for notes and note references.
    const char* p = line.constData();
    switch (index) {
        case 0: {
            TRVStyle* st = rvData.GetRVStyle();
            bool named = false;
            // The text style needs a style object to be resolved, so without one the record fails
            // here.
            if (!st || !ReadTextStyleRef(*st, p, true, TextStyleNo, named)) return false;
            byName = byName || named;
            return named || RVFMapTextStyle(rvData, TextStyleNo);
        }
        case 1:
            return ReadIntToken(p, MinWidth);
        case 2: {
            int a;
            if (!ReadIntToken(p, a)) return false;
            // An alignment out of range becomes left, so that an unknown value does not fail the
            // record.
            Alignment = a >= 0 && a <= int(rvaDistribute) ? TRVAlignment(a) : rvaLeft;
            return true;
        }
        default:
            // Only the exact word "protect" switches the protection on; any other text switches it
            // off.
            ProtectTextStyleNo = line == "protect";
            return true;
    }
}
bool TRVLabelItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                               const QString& name, TRVMultiDrawItemPart*, bool force,
                               TRVScreenAndDevice*) {
    WriteRVFHeader(stream, rvData, 6 + GetRVFExtraPropertyCount(), paraNo, 0, force);
    writeLine(stream, EncodeFieldText(Text));
    WriteLabelLines(stream, rvData);
    writeLine(stream, nameLine(name));
    SaveRVFExtraProperties(stream);
    return true;
}
bool TRVLabelItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType,
                                   int lineNo, int lineCount, QString& name, TRVFReadMode& readMode,
                                   TRVFReadState& readState, bool propUTF8, bool nameUTF8,
                                   bool& styleNameUsed, int streamPPI) {
    if (lineNo == 0) return Text = decodeName(line, nameUTF8, rvData), true;
    if (lineNo <= 4) return ReadLabelLine(line, rvData, lineNo - 1, styleNameUsed);
    if (lineNo == 5) return name = decodeName(line, nameUTF8, rvData), ItemText = name, true;
    return TCustomRVItemInfo::ReadRVFLine(line, rvData, readType, lineNo, lineCount, name, readMode,
                                          readState, propUTF8, nameUTF8, styleNameUsed, streamPPI);
}
void TRVLabelItemInfo::UpdateStyles(const std::vector<int>& textMap, const std::vector<int>&,
                                    const std::vector<int>&) {
    // The text style is renumbered through the map in the same way as for tabs; an index outside
    // the map stays.
    if (TextStyleNo >= 0 && TextStyleNo < int(textMap.size()))
        TextStyleNo = textMap[size_t(TextStyleNo)];
}

// ---- sequences ----

std::unique_ptr<TCustomRVItemInfo> TRVSeqItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVSeqItemInfo(*this));
}
bool TRVSeqItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                             const QString& name, TRVMultiDrawItemPart*, bool force,
                             TRVScreenAndDevice*) {
    // Ten fixed lines: four for the sequence, four label lines, the name and the format. The
    // displayed text is not written.
    WriteRVFHeader(stream, rvData, 10 + GetRVFExtraPropertyCount(), paraNo, 0, force);
    writeLine(stream, EncodeFieldText(SeqName));
    writeLine(stream, num(int(NumberType)));
    writeLine(stream, Reset ? "1" : "0");
    writeLine(stream, num(StartFrom));
    WriteLabelLines(stream, rvData);
    writeLine(stream, nameLine(name));
    writeLine(stream, EncodeFieldText(FormatString));
    SaveRVFExtraProperties(stream);
    return true;
}
bool TRVSeqItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType,
                                 int lineNo, int lineCount, QString& name, TRVFReadMode& readMode,
                                 TRVFReadState& readState, bool propUTF8, bool nameUTF8,
                                 bool& styleNameUsed, int streamPPI) {
    const char* p = line.constData();
    int v = 0;
    switch (lineNo) {
        case 0:
            SeqName = decodeName(line, nameUTF8, rvData);
            return true;
        case 1:
            if (!ReadIntToken(p, v)) return false;
            // An unknown number type falls back to decimal.
            NumberType = v >= 0 && v <= int(rvseqUpperRoman) ? TRVSeqType(v) : rvseqDecimal;
            return true;
        case 2:
            Reset = line != "0";
            return true;
        case 3:
            return ReadIntToken(p, StartFrom);
        case 4:
        case 5:
        case 6:
        case 7:
            return ReadLabelLine(line, rvData, lineNo - 4, styleNameUsed);
        case 8:
            name = decodeName(line, nameUTF8, rvData), ItemText = name;
            return true;
        case 9:
            FormatString = decodeName(line, nameUTF8, rvData);
            return true;
        default:
            return TCustomRVItemInfo::ReadRVFLine(line, rvData, readType, lineNo, lineCount, name,
                                                  readMode, readState, propUTF8, nameUTF8,
                                                  styleNameUsed, streamPPI);
    }
}

// ---- notes ----

TCustomRVNoteItemInfo::TCustomRVNoteItemInfo(TCustomRVData* rvData, int styleNo)
    : TRVSeqItemInfo(rvData), Document(std::make_unique<TRVNoteData>(rvData)) {
    // The derived kind passes its own style number, by which the stream and the registry tell the
    // note kinds apart.
    StyleNo = styleNo;
    // A plain back pointer; the item owns the document, not the other way round. Every constructor
    // has to set it, the copy constructor included.
    Document->OwnerItem = this;
}
TCustomRVNoteItemInfo::~TCustomRVNoteItemInfo() = default;
TCustomRVNoteItemInfo::TCustomRVNoteItemInfo(const TCustomRVNoteItemInfo& o)
    : TRVSeqItemInfo(o),
      Document(std::make_unique<TRVNoteData>(o.Document->Parent)),
      NoteFormat(o.NoteFormat) {
    // The new document must point to the copy, not to the source, or it would be left with a
    // dangling pointer once the source is deleted. Its parent remains that of the source document.
    Document->OwnerItem = this;
    // Items are cloned one by one, so nested items are copied in depth and the two notes can be
    // edited apart.
    for (const auto& item : o.Document->Items) Document->Items.push_back(item->Clone());
    if (o.Document->EndCheckpoint)
        Document->EndCheckpoint = std::make_unique<TRVCPInfo>(*o.Document->EndCheckpoint);
}
std::unique_ptr<TCustomRVItemInfo> TRVFootnoteItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVFootnoteItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVEndnoteItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVEndnoteItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVSidenoteItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVSidenoteItemInfo(*this));
}
std::unique_ptr<TCustomRVItemInfo> TRVTextBoxItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVTextBoxItemInfo(*this));
}
bool TCustomRVNoteItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    return prop == rvbpHasSubRVData || prop == rvbpIsNote || TRVSeqItemInfo::GetBoolValue(prop);
}
std::vector<TCustomRVData*> TCustomRVNoteItemInfo::GetSubRVDataList() {
    // The pointer is lent: the item keeps ownership, so it is valid only as long as the item
    // lives.
    return {Document.get()};
}
int TCustomRVNoteItemInfo::GetRVFExtraPropertyCount() const {
    return TRVLabelItemInfo::GetRVFExtraPropertyCount() + !NoteFormat.isEmpty();
}
void TCustomRVNoteItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (RemoveInternalLeading) RVFWriteIntProp(s, "removeinternalleading", 1);
    if (RemoveSpaceBelow) RVFWriteIntProp(s, "removespacebelow", 1);
    if (!UseTypoMetric) RVFWriteIntProp(s, "usetypometric", 0);
    if (!NoteFormat.isEmpty()) RVFWriteStrProp(s, "format", NoteFormat);
    writeCustom(s, CustomProperties);
}
bool TCustomRVNoteItemInfo::SetExtraCustomProperty(const QString& name, const QString& value) {
    if (name == QLatin1String("format")) return NoteFormat = value, true;
    return TRVSeqItemInfo::SetExtraCustomProperty(name, value);
}
bool TCustomRVNoteItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                                    const QString& name, TRVMultiDrawItemPart*, bool force,
                                    TRVScreenAndDevice*) {
    // The content is saved first into bytes of its own, which then form the single data line at
    // the end of the record.
    QByteArray doc = RVFSaveSubDocument(*Document);
    int readType = RVFBodyReadType(rvData);
    WriteRVFHeader(stream, rvData, 8 + GetRVFExtraPropertyCount(), paraNo, readType, force);
    WriteLabelLines(stream, rvData);
    writeLine(stream, Reset ? "1" : "0");
    writeLine(stream, num(StartFrom));
    writeLine(stream, nameLine(name));
    SaveRVFExtraProperties(stream);
    RVFWriteDataLine(stream, doc, readType == 2);
    return true;
}
bool TCustomRVNoteItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData,
                                        int& readType, int lineNo, int lineCount, QString& name,
                                        TRVFReadMode& readMode, TRVFReadState& readState,
                                        bool propUTF8, bool nameUTF8, bool& styleNameUsed,
                                        int streamPPI) {
    const char* p = line.constData();
    // Notes begin directly with the label block, so the line number is already the index in it.
    if (lineNo < 4) return ReadLabelLine(line, rvData, lineNo, styleNameUsed);
    if (lineNo == 4) return Reset = line != "0", true;
    if (lineNo == 5) return ReadIntToken(p, StartFrom);
    if (lineNo == 6) return name = decodeName(line, nameUTF8, rvData), ItemText = name, true;
    // Tested before the property lines, as the data is recognised by being last. Unlike a picture,
    // a note always writes this line, so no read type is left out here.
    if (lineNo == lineCount - 1) {
        QByteArray data;
        if (!RVFDecodeDataLine(line, readType, data)) return false;
        // The parent is set before the content is read, so that the nested document belongs to the
        // document now being filled.
        Document->Parent = &rvData;
        return RVFReadSubDocument(rvData, data, *Document);
    }
    return TCustomRVItemInfo::ReadRVFLine(line, rvData, readType, lineNo, lineCount, name, readMode,
                                          readState, propUTF8, nameUTF8, styleNameUsed, streamPPI);
}
void TCustomRVNoteItemInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    TRVSeqItemInfo::ConvertToDifferentUnits(from, to, ppi);
    // The nested document keeps lengths of its own; without this call they would stay in the old
    // units.
    Document->ConvertToDifferentUnits(from, to, ppi);
}

namespace {
// One row for each box line of a sidenote. Exactly one of the two member pointers is set; the
// loops test prop and use pos otherwise, so a row with both null must not be added.
struct BoxField {
    const char* name;
    int TRVBoxProperties::*prop;
    int TRVBoxPosition::*pos;
};
// This table drives counting, saving and both setters, so a new field needs just a row here. The
// names lack their "box" prefix, which is added when writing and cut off when reading. Without it
// "width", "color" or "valign" would be taken for the built-in properties in kIntNames.
const BoxField kBoxFields[] = {
    {"width", &TRVBoxProperties::Width, nullptr},
    {"height", &TRVBoxProperties::Height, nullptr},
    {"contentvalign", &TRVBoxProperties::ContentVAlign, nullptr},
    {"widthtype", &TRVBoxProperties::WidthType, nullptr},
    {"heighttype", &TRVBoxProperties::HeightType, nullptr},
    {"bordercolor", &TRVBoxProperties::BorderColor, nullptr},
    {"borderwidth", &TRVBoxProperties::BorderWidth, nullptr},
    {"borderiwidth", &TRVBoxProperties::BorderInternalWidth, nullptr},
    {"borderstyle", &TRVBoxProperties::BorderStyle, nullptr},
    {"vb_left", &TRVBoxProperties::VisibleLeft, nullptr},
    {"vb_top", &TRVBoxProperties::VisibleTop, nullptr},
    {"vb_right", &TRVBoxProperties::VisibleRight, nullptr},
    {"vb_bottom", &TRVBoxProperties::VisibleBottom, nullptr},
    {"bo_left", &TRVBoxProperties::OffsLeft, nullptr},
    {"bo_top", &TRVBoxProperties::OffsTop, nullptr},
    {"bo_right", &TRVBoxProperties::OffsRight, nullptr},
    {"bo_bottom", &TRVBoxProperties::OffsBottom, nullptr},
    {"color", &TRVBoxProperties::Color, nullptr},
    {"opacity", &TRVBoxProperties::Opacity, nullptr},
    {"padding_left", &TRVBoxProperties::PaddingLeft, nullptr},
    {"padding_top", &TRVBoxProperties::PaddingTop, nullptr},
    {"padding_right", &TRVBoxProperties::PaddingRight, nullptr},
    {"padding_bottom", &TRVBoxProperties::PaddingBottom, nullptr},
    {"hanchor", nullptr, &TRVBoxPosition::HorizontalAnchor},
    {"hposkind", nullptr, &TRVBoxPosition::HorizontalPositionKind},
    {"halign", nullptr, &TRVBoxPosition::HorizontalAlignment},
    {"hoffs", nullptr, &TRVBoxPosition::HorizontalOffset},
    {"vanchor", nullptr, &TRVBoxPosition::VerticalAnchor},
    {"vposkind", nullptr, &TRVBoxPosition::VerticalPositionKind},
    {"valign", nullptr, &TRVBoxPosition::VerticalAlignment},
    {"voffs", nullptr, &TRVBoxPosition::VerticalOffset},
    {"posintext", nullptr, &TRVBoxPosition::PositionInText},
    {"reltocell", nullptr, &TRVBoxPosition::RelativeToCell},
};
}  // namespace

int TRVSidenoteItemInfo::GetRVFExtraPropertyCount() const {
    int n = TCustomRVNoteItemInfo::GetRVFExtraPropertyCount();
    // Freshly built objects supply the defaults to compare with. Every field that differs adds 1,
    // exactly as it adds a line in SaveRVFExtraProperties, so a changed default shows up in both
    // places at once.
    TRVBoxProperties dp;
    TRVBoxPosition dq;
    for (const auto& f : kBoxFields)
        n += f.prop ? BoxProperties.*f.prop != dp.*f.prop : BoxPosition.*f.pos != dq.*f.pos;
    return n;
}
void TRVSidenoteItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    writeRectCore(s, *this);
    if (RemoveInternalLeading) RVFWriteIntProp(s, "removeinternalleading", 1);
    if (RemoveSpaceBelow) RVFWriteIntProp(s, "removespacebelow", 1);
    if (!UseTypoMetric) RVFWriteIntProp(s, "usetypometric", 0);
    if (!NoteFormat.isEmpty()) RVFWriteStrProp(s, "format", NoteFormat);
    TRVBoxProperties dp;
    TRVBoxPosition dq;
    for (const auto& f : kBoxFields) {
        int v = f.prop ? BoxProperties.*f.prop : BoxPosition.*f.pos;
        int d = f.prop ? dp.*f.prop : dq.*f.pos;
        // A Width of 200 that is not the default becomes "boxwidth=200".
        if (v != d) RVFWriteIntProp(s, (QByteArray("box") + f.name).constData(), v);
    }
    writeCustom(s, CustomProperties);
}
bool TRVSidenoteItemInfo::SetExtraIntPropertyEx(const QString& name, int value) {
    if (name.startsWith(QLatin1String("box"))) {
        // Cuts off the three letters of "box": "boxwidth" becomes "width" and sets
        // BoxProperties.Width.
        QString n = name.mid(3);
        for (const auto& f : kBoxFields)
            if (n == QLatin1String(f.name)) {
                (f.prop ? BoxProperties.*f.prop : BoxPosition.*f.pos) = value;
                return true;
            }
    }
    // Names without the prefix, and prefixed names the table does not know, take the general path.
    return TCustomRVNoteItemInfo::SetExtraIntPropertyEx(name, value);
}

// Box lines arrive as custom properties (their names are not extra-property names).
bool TRVSidenoteItemInfo::SetExtraCustomProperty(const QString& name, const QString& value) {
    bool ok = false;
    int v = value.toInt(&ok);
    // The value must be a whole number. Text that does not parse goes on to the base class, which
    // returns false, and ReadRVFLine then keeps the pair as a custom property.
    if (ok && name.startsWith(QLatin1String("box"))) {
        QString n = name.mid(3);
        for (const auto& f : kBoxFields)
            if (n == QLatin1String(f.name)) {
                (f.prop ? BoxProperties.*f.prop : BoxPosition.*f.pos) = v;
                return true;
            }
    }
    return TCustomRVNoteItemInfo::SetExtraCustomProperty(name, value);
}

// ---- note references ----

std::unique_ptr<TCustomRVItemInfo> TRVNoteReferenceItemInfo::Clone() const {
    return std::unique_ptr<TCustomRVItemInfo>(new TRVNoteReferenceItemInfo(*this));
}
bool TRVNoteReferenceItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                                       const QString& name, TRVMultiDrawItemPart*, bool force,
                                       TRVScreenAndDevice*) {
    // Five fixed lines: the four label lines and the name.
    WriteRVFHeader(stream, rvData, 5 + GetRVFExtraPropertyCount(), paraNo, 0, force);
    WriteLabelLines(stream, rvData);
    writeLine(stream, nameLine(name));
    SaveRVFExtraProperties(stream);
    return true;
}
bool TRVNoteReferenceItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData,
                                           int& readType, int lineNo, int lineCount, QString& name,
                                           TRVFReadMode& readMode, TRVFReadState& readState,
                                           bool propUTF8, bool nameUTF8, bool& styleNameUsed,
                                           int streamPPI) {
    if (lineNo < 4) return ReadLabelLine(line, rvData, lineNo, styleNameUsed);
    if (lineNo == 4) {
        name = decodeName(line, nameUTF8, rvData);
        ItemText = name;
        // The text is not part of the record; it is taken from the document being read, so that it
        // fits the note the reference stands in.
        Text = rvData.GetNoteText();
        return true;
    }
    return TCustomRVItemInfo::ReadRVFLine(line, rvData, readType, lineNo, lineCount, name, readMode,
                                          readState, propUTF8, nameUTF8, styleNameUsed, streamPPI);
}

// ---- registry ----

namespace {
// The class id serves to recognise a repeated registration of the same kind; the factory makes an
// empty item, ready for a record to be read into it.
struct Kind {
    QString classId;
    TRVItemClasses::Factory factory;
};
// The map is shared by all threads, so the functions below hold the lock while they touch it. The
// constructor needs no lock: C++ builds a function's static object once, even when several threads
// arrive together.
struct KindRegistry {
    std::mutex lock;
    std::map<int, Kind> kinds;
    KindRegistry() {
        auto add = [&](int no, const char* id, TRVItemClasses::Factory f) {
            kinds[no] = {id, std::move(f)};
        };
        add(rvsBreak, "TRVBreakItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVBreakItemInfo>(d); });
        add(rvsPicture, "TRVGraphicItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVGraphicItemInfo>(d); });
        add(rvsHotspot, "TRVHotspotItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVHotspotItemInfo>(d); });
        add(rvsComponent, "TRVControlItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVControlItemInfo>(d); });
        add(rvsBullet, "TRVBulletItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVBulletItemInfo>(d); });
        add(rvsHotPicture, "TRVHotGraphicItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVHotGraphicItemInfo>(d); });
        add(rvsListMarker, "TRVMarkerItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVMarkerItemInfo>(d); });
        add(rvsTab, "TRVTabItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVTabItemInfo>(d); });
        add(rvsTable, "TRVTableItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVTableItemInfo>(d); });
        add(rvsLabel, "TRVLabelItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVLabelItemInfo>(d); });
        add(rvsSequence, "TRVSeqItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVSeqItemInfo>(d); });
        add(rvsFootnote, "TRVFootnoteItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVFootnoteItemInfo>(d); });
        add(rvsEndnote, "TRVEndnoteItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVEndnoteItemInfo>(d); });
        add(rvsNoteReference, "TRVNoteReferenceItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVNoteReferenceItemInfo>(d); });
        add(rvsSidenote, "TRVSidenoteItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVSidenoteItemInfo>(d); });
        add(rvsTextBox, "TRVTextBoxItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVTextBoxItemInfo>(d); });
        add(rvsPageNumber, "TRVPageNumberItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVPageNumberItemInfo>(d); });
        add(rvsPageCount, "TRVPageCountItemInfo",
            [](TCustomRVData* d) { return std::make_unique<TRVPageCountItemInfo>(d); });
    }
};
// Built at the first call, so item kinds can be registered from the start-up code of other
// modules, whatever order that runs in.
KindRegistry& kinds() {
    static KindRegistry r;
    return r;
}
}  // namespace

void TRVItemClasses::RegisterItemClass(int styleNo, const QString& classId, Factory factory) {
    std::lock_guard guard(kinds().lock);
    auto it = kinds().kinds.find(styleNo);
    // Numbers from -9 up are closed to registration. Below that a number may be registered again
    // under the same class id, which replaces its factory; a different class id throws and leaves
    // the entry as it was.
    if (styleNo >= -9 || (it != kinds().kinds.end() && it->second.classId != classId))
        throw ERichViewError(
            "Can't register rich-text item type - this StyleNo is already registered");
    kinds().kinds[styleNo] = {classId, std::move(factory)};
}

bool TRVItemClasses::IsRegistered(int styleNo) {
    // Numbers from 0 up are text styles and need no entry. They are not checked against the style
    // collection here.
    if (styleNo >= 0) return true;
    std::lock_guard guard(kinds().lock);
    return kinds().kinds.count(styleNo) != 0;
}

std::unique_ptr<TCustomRVItemInfo> TRVItemClasses::CreateItem(int styleNo, TCustomRVData* rvData) {
    if (styleNo >= 0) {
        // The number is stored without a range check, so the caller must make sure that the text
        // style exists.
        auto item = std::make_unique<TRVTextItemInfo>(rvData);
        item->StyleNo = styleNo;
        return item;
    }
    Factory f;
    {
        std::lock_guard guard(kinds().lock);
        auto it = kinds().kinds.find(styleNo);
        // An unknown kind gives null and not an exception; callers have to test the result.
        if (it == kinds().kinds.end()) return nullptr;
        f = it->second.factory;
    }
    // The factory was copied and runs after the lock is released. std::mutex cannot be locked
    // twice by one thread, so a factory that creates further items through this registry would
    // otherwise hang.
    return f(rvData);
}

}  // namespace fxn

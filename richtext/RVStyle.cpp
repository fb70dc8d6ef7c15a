// Style collections, style templates and the style component.
#include "richtext/RVStyle.h"

#include <atomic>
#include <cmath>
#include <set>

namespace fxn {

namespace {

// Compares, copies, converts and looks up text, paragraph and list styles, and works out what a
// style takes from its style templates. fontProp and paraProp handle one property at a time, and
// equality, differences and template inheritance are built on them. Templates form chains through
// ParentId; values are applied from the root down, and a style keeps its own values for the
// properties in ModifiedProps. TRVStyle holds the collections and answers lookups with indexes
// into them. The two name arrays must follow the order of the property enumerations.
const char* const kFontPropNames[] = {"FontName",
                                      "Size",
                                      "Charset",
                                      "Unicode",
                                      "Bold",
                                      "Italic",
                                      "Underline",
                                      "Strikeout",
                                      "Overline",
                                      "AllCaps",
                                      "SubSuperScriptType",
                                      "VShift",
                                      "Color",
                                      "BackColor",
                                      "Jump",
                                      "HoverBackColor",
                                      "HoverColor",
                                      "HoverUnderline",
                                      "JumpCursor",
                                      "NextStyleNo",
                                      "Protection",
                                      "CharScale",
                                      "BaseStyleNo",
                                      "BiDiMode",
                                      "CharSpacing",
                                      "HTMLCode",
                                      "RTFCode",
                                      "DocXCode",
                                      "Hidden",
                                      "UnderlineType",
                                      "UnderlineColor",
                                      "HoverUnderlineColor",
                                      "EmptyWidth",
                                      "Custom",
                                      "Custom1",
                                      "Custom2",
                                      "Custom3",
                                      "Custom4",
                                      "Custom5"};
// Checks the number of names and not their order: two swapped names still compile, and
// FontInfoPropertyName would then answer with the wrong one.
static_assert(sizeof(kFontPropNames) / sizeof(*kFontPropNames) == rvfiCount);

const char* const kParaPropNames[] = {"FirstIndent",
                                      "LeftIndent",
                                      "RightIndent",
                                      "SpaceBefore",
                                      "SpaceAfter",
                                      "Alignment",
                                      "LastLineAlignment",
                                      "NextParaNo",
                                      "DefStyleNo",
                                      "LineSpacing",
                                      "LineSpacingType",
                                      "Background_Color",
                                      "Background_Opacity",
                                      "Background_BO_Left",
                                      "Background_BO_Top",
                                      "Background_BO_Right",
                                      "Background_BO_Bottom",
                                      "Border_Color",
                                      "Border_Style",
                                      "Border_Width",
                                      "Border_InternalWidth",
                                      "Border_BO_Left",
                                      "Border_BO_Top",
                                      "Border_BO_Right",
                                      "Border_BO_Bottom",
                                      "Border_Vis_Left",
                                      "Border_Vis_Top",
                                      "Border_Vis_Right",
                                      "Border_Vis_Bottom",
                                      "NoWrap",
                                      "ReadOnly",
                                      "StyleProtect",
                                      "DoNotWantReturns",
                                      "KeepLinesTogether",
                                      "KeepWithNext",
                                      "WidowOrphanControl",
                                      "Tabs",
                                      "BiDiMode",
                                      "OutlineLevel",
                                      "Custom",
                                      "Custom1",
                                      "Custom2",
                                      "Custom3",
                                      "Custom4",
                                      "Custom5"};
// A property added to the enumeration needs a name here and also a case in paraProp, whose default
// branch would otherwise count it as equal and not copy it.
static_assert(sizeof(kParaPropNames) / sizeof(*kParaPropNames) == rvpiCount);

// Half-to-even rounding of a ratio.
int roundEven(double v) {
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(v));
}

// Compares or copies one text property; copy when dst is given.
bool fontProp(const TCustomRVFontInfo& a, const TCustomRVFontInfo& b, TRVFontInfoProperty p,
              TCustomRVFontInfo* dst) {
// Expands to a return, so the cases below need no break. The copy comes before the comparison;
// when a and dst are the same object, as in AssignProps, the answer is therefore true and tells
// nothing.
#define FP(field)                  \
    if (dst) dst->field = b.field; \
    return a.field == b.field
// The same for one member of a set. Just that member changes in dst, so bold can be copied without
// disturbing italic, which lives in the same set.
#define FB(set, member)                               \
    if (dst) dst->set.Set(member, b.set.Has(member)); \
    return a.set.Has(member) == b.set.Has(member)
    switch (p) {
        case rvfiFontName:
            FP(FontName);
        case rvfiSize:
            FP(SizeDouble);
        case rvfiCharset:
            FP(Charset);
        case rvfiBold:
            FB(Style, fsBold);
        case rvfiItalic:
            FB(Style, fsItalic);
        case rvfiUnderline:
            FB(Style, fsUnderline);
        case rvfiStrikeout:
            FB(Style, fsStrikeOut);
        case rvfiOverline:
            FB(StyleEx, rvfsOverline);
        case rvfiAllCaps:
            FB(StyleEx, rvfsAllCaps);
        case rvfiSubSuperScriptType:
            FP(SubSuperScriptType);
        case rvfiVShift:
            FP(VShift);
        case rvfiColor:
            FP(Color);
        case rvfiBackColor:
            FP(BackColor);
        case rvfiHoverBackColor:
            FP(HoverBackColor);
        case rvfiHoverColor:
            FP(HoverColor);
        case rvfiHoverUnderline:
            FB(HoverEffects, rvheUnderline);
        case rvfiJumpCursor:
            FP(JumpCursor);
        case rvfiProtection:
            FP(Protection);
        case rvfiCharScale:
            FP(CharScale);
        case rvfiBaseStyleNo:
            FP(BaseStyleNo);
        case rvfiBiDiMode:
            FP(BiDiMode);
        case rvfiCharSpacing:
            FP(CharSpacing);
        case rvfiHTMLCode:
            FB(Options, rvteoHTMLCode);
        case rvfiRTFCode:
            FB(Options, rvteoRTFCode);
        // Two options travel under this one property: both are copied, and a difference in either
        // counts.
        case rvfiDocXCode:
            if (dst) {
                dst->Options.Set(rvteoDocXCode, b.Options.Has(rvteoDocXCode));
                dst->Options.Set(rvteoDocXInRunCode, b.Options.Has(rvteoDocXInRunCode));
            }
            return a.Options.Has(rvteoDocXCode) == b.Options.Has(rvteoDocXCode) &&
                   a.Options.Has(rvteoDocXInRunCode) == b.Options.Has(rvteoDocXInRunCode);
        case rvfiHidden:
            FB(Options, rvteoHidden);
        case rvfiUnderlineType:
            FP(UnderlineType);
        case rvfiUnderlineColor:
            FP(UnderlineColor);
        case rvfiHoverUnderlineColor:
            FP(HoverUnderlineColor);
        case rvfiEmptyWidth:
            FP(EmptyWidth);
        // Answering true keeps these properties out of DiffProps, and nothing is copied for them.
        // Jump and Unicode are compared by TFontInfo::IsEqual itself.
        default:
            return true;  // properties held by TFontInfo only, or custom
    }
}

bool paraProp(const TCustomRVParaInfo& a, const TCustomRVParaInfo& b, TRVParaInfoProperty p,
              TCustomRVParaInfo* dst) {
    // Borders, offsets and options are split side by side and flag by flag, so a template can
    // define one side and inherit the others. Tabs are one property: a child's list replaces the
    // parent's, and the two are not merged.
    switch (p) {
        case rvpiFirstIndent:
            FP(FirstIndent);
        case rvpiLeftIndent:
            FP(LeftIndent);
        case rvpiRightIndent:
            FP(RightIndent);
        case rvpiSpaceBefore:
            FP(SpaceBefore);
        case rvpiSpaceAfter:
            FP(SpaceAfter);
        case rvpiAlignment:
            FP(Alignment);
        case rvpiLastLineAlignment:
            FP(LastLineAlignment);
        case rvpiLineSpacing:
            FP(LineSpacing);
        case rvpiLineSpacingType:
            FP(LineSpacingType);
        case rvpiBackground_Color:
            FP(Background.Color);
        case rvpiBackground_Opacity:
            FP(Background.Opacity);
        case rvpiBackground_BO_Left:
            FP(Background.BorderOffsets.Left);
        case rvpiBackground_BO_Top:
            FP(Background.BorderOffsets.Top);
        case rvpiBackground_BO_Right:
            FP(Background.BorderOffsets.Right);
        case rvpiBackground_BO_Bottom:
            FP(Background.BorderOffsets.Bottom);
        case rvpiBorder_Color:
            FP(Border.Color);
        case rvpiBorder_Style:
            FP(Border.Style);
        case rvpiBorder_Width:
            FP(Border.Width);
        case rvpiBorder_InternalWidth:
            FP(Border.InternalWidth);
        case rvpiBorder_BO_Left:
            FP(Border.BorderOffsets.Left);
        case rvpiBorder_BO_Top:
            FP(Border.BorderOffsets.Top);
        case rvpiBorder_BO_Right:
            FP(Border.BorderOffsets.Right);
        case rvpiBorder_BO_Bottom:
            FP(Border.BorderOffsets.Bottom);
        case rvpiBorder_Vis_Left:
            FP(Border.VisibleBorders.Left);
        case rvpiBorder_Vis_Top:
            FP(Border.VisibleBorders.Top);
        case rvpiBorder_Vis_Right:
            FP(Border.VisibleBorders.Right);
        case rvpiBorder_Vis_Bottom:
            FP(Border.VisibleBorders.Bottom);
        case rvpiNoWrap:
            FB(Options, rvpaoNoWrap);
        case rvpiReadOnly:
            FB(Options, rvpaoReadOnly);
        case rvpiStyleProtect:
            FB(Options, rvpaoStyleProtect);
        case rvpiDoNotWantReturns:
            FB(Options, rvpaoDoNotWantReturns);
        case rvpiKeepLinesTogether:
            FB(Options, rvpaoKeepLinesTogether);
        case rvpiKeepWithNext:
            FB(Options, rvpaoKeepWithNext);
        case rvpiWidowOrphanControl:
            FB(Options, rvpaoWidowOrphanControl);
        case rvpiTabs:
            FP(Tabs);
        case rvpiBiDiMode:
            FP(BiDiMode);
        case rvpiOutlineLevel:
            FP(OutlineLevel);
        // NextParaNo, DefStyleNo and the custom properties end here: they count as equal and are
        // not copied.
        default:
            return true;
    }
#undef FP
#undef FB
}

// Built from the enumeration count, so a new property joins the set without a change here, and
// joins TemplateTextProperties too unless it is excluded there.
TRVFontInfoProperties allFontProps() {
    TRVFontInfoProperties s;
    for (int i = 0; i < rvfiCount; ++i) s.Include(TRVFontInfoProperty(i));
    return s;
}
TRVParaInfoProperties allParaProps() {
    TRVParaInfoProperties s;
    for (int i = 0; i < rvpiCount; ++i) s.Include(TRVParaInfoProperty(i));
    return s;
}

}  // namespace

// A number outside the enumeration gives an empty string and not null, so the answer can be used
// as text directly.
const char* FontInfoPropertyName(TRVFontInfoProperty p) {
    return int(p) >= 0 && int(p) < rvfiCount ? kFontPropNames[p] : "";
}
const char* ParaInfoPropertyName(TRVParaInfoProperty p) {
    return int(p) >= 0 && int(p) < rvpiCount ? kParaPropNames[p] : "";
}

// The lines plus the gaps between them. With Width 1 and InternalWidth 2, single gives 1, double
// 4, triple 7 and the two thick styles 5; any other style takes no room.
int TRVBorder::TotalWidth() const {
    switch (Style) {
        case rvbSingle:
            return Width;
        case rvbDouble:
            return 2 * Width + InternalWidth;
        case rvbTriple:
            return 3 * Width + 2 * InternalWidth;
        case rvbThickInside:
        case rvbThickOutside:
            return 3 * Width + InternalWidth;
        default:
            return 0;
    }
}

// The value passes through twips as an unrounded double, so rounding happens once, at the end. At
// 96 pixels per inch, 48 pixels are 720 twips. One twip is 0.07 pixel and becomes 0, so converting
// there and back can lose small lengths.
int RVConvertLength(int value, TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    if (from == to) return value;
    // A resolution of zero or less counts as 96, which also keeps the divisions below from
    // dividing by zero.
    if (ppi <= 0) ppi = 96;
    // An inch is 1440 twips or 914400 EMU, hence 635 EMU to a twip.
    double twips = from == rvstuTwips ? value
                   : from == rvstuEMU ? value / 635.0
                                      : value * 1440.0 / ppi;
    switch (to) {
        case rvstuTwips:
            return roundEven(twips);
        case rvstuEMU:
            // Pixels go to EMU in one step without the twips value: one pixel at 96 per inch is
            // 9525 EMU.
            return from == rvstuPixels ? roundEven(value * 914400.0 / ppi)
                                       : roundEven(twips * 635.0);
        default:
            return roundEven(twips * ppi / 1440.0);
    }
}

// The properties a template may set on a text style; hypertext, links to other styles and custom
// properties stay with the style. Applying a template and computing ModifiedProps both use this
// set, so the two agree on what a template governs.
TRVFontInfoProperties TemplateTextProperties() {
    TRVFontInfoProperties s = allFontProps();
    for (auto p : {rvfiJump, rvfiJumpCursor, rvfiNextStyleNo, rvfiBaseStyleNo, rvfiUnicode,
                   rvfiCustom, rvfiCustom1, rvfiCustom2, rvfiCustom3, rvfiCustom4, rvfiCustom5})
        s.Exclude(p);
    return s;
}

// The paragraph counterpart, with the same role in ApplyToParaStyle and
// UpdateModifiedParaStyleProperties.
TRVParaInfoProperties TemplateParaProperties() {
    TRVParaInfoProperties s = allParaProps();
    for (auto p : {rvpiNextParaNo, rvpiDefStyleNo, rvpiCustom, rvpiCustom1, rvpiCustom2,
                   rvpiCustom3, rvpiCustom4, rvpiCustom5})
        s.Exclude(p);
    return s;
}

// ---- text styles ----

void TCustomRVFontInfo::AssignProps(const TCustomRVFontInfo& src, TRVFontInfoProperties props) {
    // This object is passed both as the compared style and as the target, and the answer of
    // fontProp is ignored. A property without a case in fontProp is passed over even when props
    // holds it.
    for (int i = 0; i < rvfiCount; ++i)
        if (props.Has(TRVFontInfoProperty(i))) fontProp(*this, src, TRVFontInfoProperty(i), this);
}

TRVFontInfoProperties TCustomRVFontInfo::DiffProps(const TCustomRVFontInfo& other,
                                                   TRVFontInfoProperties props) const {
    // With a null target fontProp just compares, so neither style changes. The result is a subset
    // of props.
    TRVFontInfoProperties out;
    for (int i = 0; i < rvfiCount; ++i)
        if (props.Has(TRVFontInfoProperty(i)) &&
            !fontProp(*this, other, TRVFontInfoProperty(i), nullptr))
            out.Include(TRVFontInfoProperty(i));
    return out;
}

void TCustomRVFontInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    // CharSpacing and EmptyWidth are the two lengths converted here; the font size keeps its
    // number.
    CharSpacing = RVConvertLength(CharSpacing, from, to, ppi);
    EmptyWidth = RVConvertLength(EmptyWidth, from, to, ppi);
}

// Styles are compared while a read is mapped onto a document's, most of them unequal: the
// comparison stops at the first difference.
bool TFontInfo::IsEqual(const TFontInfo& o) const {
    // Jump and Unicode must be tested here because fontProp answers true for them. StyleName and
    // ModifiedProps take no part, so styles that differ in those alone are equal.
    if (Jump != o.Jump || Unicode != o.Unicode || StyleTemplateId != o.StyleTemplateId ||
        ParaStyleTemplateId != o.ParaStyleTemplateId)
        return false;
    for (int i = 0; i < rvfiCount; ++i) {
        const auto p = TRVFontInfoProperty(i);
        // BaseStyleNo has a case in fontProp and has to be left out by hand; links to other styles
        // by number don't make two styles different.
        if (p != rvfiBaseStyleNo && p != rvfiNextStyleNo && !fontProp(*this, o, p, nullptr))
            return false;
    }
    return UnknownProps == o.UnknownProps;
}

// Adds points for what two styles share; a higher score means closer. The top is 85. The result
// can fall below zero, because the size difference takes points away.
int TFontInfo::SimilarityValue(const TFontInfo& o) const {
    int v = 0;
    if (FontName.compare(o.FontName, Qt::CaseInsensitive) == 0) v += 20;
    // Each unit of size difference costs 2 points, up to 20: a difference of 3 costs 6, and 10 or
    // more costs 20.
    v -= qMin(20, 2 * qAbs(SizeDouble - o.SizeDouble));
    for (auto s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
        if (Style.Has(s) == o.Style.Has(s)) v += 5;
    if (Color == o.Color) v += 10;
    if (BackColor == o.BackColor) v += 5;
    if (SubSuperScriptType == o.SubSuperScriptType) v += 5;
    if (Jump == o.Jump) v += 15;
    if (StyleTemplateId == o.StyleTemplateId) v += 10;
    return v;
}

// ---- paragraph styles ----

void TCustomRVParaInfo::AssignProps(const TCustomRVParaInfo& src, TRVParaInfoProperties props) {
    // Works as in TCustomRVFontInfo: props selects what is taken from src, and the rest of this
    // style stays.
    for (int i = 0; i < rvpiCount; ++i)
        if (props.Has(TRVParaInfoProperty(i))) paraProp(*this, src, TRVParaInfoProperty(i), this);
}

TRVParaInfoProperties TCustomRVParaInfo::DiffProps(const TCustomRVParaInfo& other,
                                                   TRVParaInfoProperties props) const {
    TRVParaInfoProperties out;
    for (int i = 0; i < rvpiCount; ++i)
        if (props.Has(TRVParaInfoProperty(i)) &&
            !paraProp(*this, other, TRVParaInfoProperty(i), nullptr))
            out.Include(TRVParaInfoProperty(i));
    return out;
}

void TCustomRVParaInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    // The pointers let one loop convert the fields in place. A new length field has to join this
    // list, or it would keep its old number under the new units.
    for (int* v :
         {&FirstIndent, &LeftIndent, &RightIndent, &SpaceBefore, &SpaceAfter, &Border.Width,
          &Border.InternalWidth, &Border.BorderOffsets.Left, &Border.BorderOffsets.Top,
          &Border.BorderOffsets.Right, &Border.BorderOffsets.Bottom, &Background.BorderOffsets.Left,
          &Background.BorderOffsets.Top, &Background.BorderOffsets.Right,
          &Background.BorderOffsets.Bottom})
        *v = RVConvertLength(*v, from, to, ppi);
    // A percentage is not a length: 150 percent has to stay 150 in any units.
    if (LineSpacingType != rvlsPercent) LineSpacing = RVConvertLength(LineSpacing, from, to, ppi);
    for (auto& t : Tabs) t.Position = RVConvertLength(t.Position, from, to, ppi);
}

bool TParaInfo::IsEqual(const TParaInfo& o) const {
    // The template id is tested apart because it is not among the numbered properties. As with
    // text styles, StyleName and ModifiedProps take no part in the comparison.
    if (StyleTemplateId != o.StyleTemplateId) return false;
    for (int i = 0; i < rvpiCount; ++i) {
        const auto p = TRVParaInfoProperty(i);
        if (p != rvpiNextParaNo && p != rvpiDefStyleNo && !paraProp(*this, o, p, nullptr))
            return false;
    }
    return UnknownProps == o.UnknownProps;
}

int TParaInfo::SimilarityValue(const TParaInfo& o) const {
    // Two styles with the same values score 53. Nothing is subtracted here, so the lowest score is
    // 0.
    int v = 0;
    if (Alignment == o.Alignment) v += 10;
    // Indents and spaces one unit apart still count as the same, so values that differ by a
    // rounding match: 47 and 48 score 5, 46 and 48 score nothing.
    for (auto [a, b] : {std::pair{FirstIndent, o.FirstIndent},
                        {LeftIndent, o.LeftIndent},
                        {RightIndent, o.RightIndent},
                        {SpaceBefore, o.SpaceBefore},
                        {SpaceAfter, o.SpaceAfter}})
        if (qAbs(a - b) <= 1) v += 5;
    if (LineSpacing == o.LineSpacing && LineSpacingType == o.LineSpacingType) v += 5;
    if (Border.Style == o.Border.Style) v += 3;
    if (StyleTemplateId == o.StyleTemplateId) v += 10;
    return v;
}

// ---- lists ----

bool TRVListLevel::HasNumbering() const {
    // Types not named here count as numbered, so a new marker type without a number needs its own
    // case.
    switch (ListType) {
        case rvlstBullet:
        case rvlstPicture:
        case rvlstImageList:
        case rvlstUnicodeBullet:
            return false;
        default:
            return true;
    }
}

bool TRVListLevel::IsEqual(const TRVListLevel& o) const {
    // Pictures are compared by their bytes and not by pointer, so two separately created copies
    // are equal. A picture against none is a difference.
    bool pictures =
        (!Picture && !o.Picture) || (Picture && o.Picture && Picture->Data() == o.Picture->Data());
    return ListType == o.ListType && StartFrom == o.StartFrom && ImageListTag == o.ImageListTag &&
           ImageIndex == o.ImageIndex && FormatString == o.FormatString &&
           FormatStringW == o.FormatStringW && LeftIndent == o.LeftIndent &&
           FirstIndent == o.FirstIndent && MarkerIndent == o.MarkerIndent &&
           MarkerAlignment == o.MarkerAlignment && pictures && Font == o.Font &&
           Options == o.Options && ImageWidth == o.ImageWidth && ImageHeight == o.ImageHeight &&
           UnknownProps == o.UnknownProps;
}

bool TRVListInfo::HasNumbering() const {
    // One numbered level is enough for the whole list; a list without levels has no numbering.
    for (const auto& l : Levels)
        if (l.HasNumbering()) return true;
    return false;
}

bool TRVListInfo::IsEqual(const TRVListInfo& o) const {
    // The sizes must match before the loop, which uses the positions of Levels to index o.Levels.
    // ListID and StyleName take no part in the comparison.
    if (Levels.size() != o.Levels.size() || OneLevelPreview != o.OneLevelPreview) return false;
    for (size_t i = 0; i < Levels.size(); ++i)
        if (!Levels[i].IsEqual(o.Levels[i])) return false;
    return UnknownProps == o.UnknownProps;
}

int TRVListInfo::SimilarityValue(const TRVListInfo& o) const {
    // Ten points for the same number of levels, then up to ten for each level both lists have: two
    // equal lists of nine levels score 100. Levels beyond the shorter list add nothing.
    int v = Levels.size() == o.Levels.size() ? 10 : 0;
    for (size_t i = 0; i < qMin(Levels.size(), o.Levels.size()); ++i) {
        if (Levels[i].ListType == o.Levels[i].ListType) v += 5;
        if (Levels[i].MarkerFormat() == o.Levels[i].MarkerFormat()) v += 5;
    }
    return v;
}

// ---- templates ----

void TRVStyleTemplate::SetName(const QString& name) {
    // The name is stored without a test for duplicates; MakeNameUnique gives a free one. The names
    // below are matched with case and impose a kind, so a Kind set earlier may be replaced.
    Name = name;
    if (name == QLatin1String("Normal")) {
        Kind = rvstkPara;
        ParentId = -1;
    } else if (name == QLatin1String("Hyperlink")) {
        Kind = rvstkText;
    } else if (name == QLatin1String("caption")) {
        // Only a text template is changed here; a template that is already rvstkPara or
        // rvstkParaText keeps its kind.
        if (Kind == rvstkText) Kind = rvstkPara;
    } else if (name.startsWith(QLatin1String("heading ")) && name.size() == 9 && name[8] >= '1' &&
               name[8] <= '9') {
        // The length of nine leaves room for exactly one digit, so "heading 1" matches and
        // "heading 10" does not.
        Kind = rvstkParaText;
    }
}

// One counter serves the whole process, so two collections don't get the same stamp. It is atomic,
// so threads may call this at the same time; the first stamp is 1.
quint64 TRVStyleTemplateCollection::NewStamp() {
    static std::atomic<quint64> last{0};
    return ++last;
}

TRVStyleTemplateCollection::TRVStyleTemplateCollection(const TRVStyleTemplateCollection& o) {
    *this = o;
}

TRVStyleTemplateCollection& TRVStyleTemplateCollection::operator=(
    const TRVStyleTemplateCollection& o) {
    // Without this test, assigning a collection to itself would clear the templates before they
    // are copied.
    if (this == &o) return *this;
    touch();
    items_.clear();
    // Each template becomes a new object, so the two collections share none. Ids are copied as
    // they are, which keeps ParentId and NextId valid in the copy. Pointers to the templates this
    // collection held before are dead after the clear.
    for (const auto& t : o.items_) items_.push_back(std::make_unique<TRVStyleTemplate>(*t));
    DefStyleName = o.DefStyleName;
    nameCounter_ = o.nameCounter_;
    return *this;
}

// Ids start at 1: the stream stores a style's template reference only when it is above 0.
int TRVStyleTemplateCollection::NextFreeId() const {
    // One above the highest id, without filling gaps: ids 1 and 5 give 6.
    int id = 1;
    for (const auto& t : items_) id = qMax(id, t->Id + 1);
    return id;
}

TRVStyleTemplate& TRVStyleTemplateCollection::Add() {
    // The reference returned stays valid while the template is in the collection: the vector holds
    // pointers, and its growth moves just those.
    touch();
    auto t = std::make_unique<TRVStyleTemplate>();
    t->Id = NextFreeId();
    QString name;
    do {
        // The counter is not turned back by Delete or Clear, and a taken name moves it on: with
        // "Style%d", a counter at 2 and "Style3" in use, the new name is "Style4".
        ++nameCounter_;
        name = DefStyleName;
        name.replace(QLatin1String("%d"), QString::number(nameCounter_));
    } while (IndexOfName(name) >= 0);
    // Written straight to Name, so the kind rules of SetName don't run for generated names.
    t->Name = name;
    items_.push_back(std::move(t));
    return *items_.back();
}

TRVStyleTemplate& TRVStyleTemplateCollection::AddCopy(const TRVStyleTemplate& src) {
    touch();
    auto t = std::make_unique<TRVStyleTemplate>(src);
    // A free id is kept, so links between templates copied one after another still hold. Otherwise
    // the copy gets a new id, while its ParentId and NextId stay as they were in src.
    if (t->Id < 0 || IndexOfId(t->Id) >= 0) t->Id = NextFreeId();
    items_.push_back(std::move(t));
    return *items_.back();
}

void TRVStyleTemplateCollection::Delete(int index) {
    touch();
    // Read before the erase, which destroys the template. The index is not checked, so it must be
    // in range.
    int id = items_[size_t(index)]->Id;
    items_.erase(items_.begin() + index);
    for (auto& t : items_) {
        // Children of the deleted template become roots; they don't move up to its parent. Text
        // and paragraph styles that hold this id are not changed here.
        if (t->ParentId == id) t->ParentId = -1;
        if (t->NextId == id) t->NextId = -1;
    }
}

void TRVStyleTemplateCollection::Clear() {
    touch();
    items_.clear();
}

int TRVStyleTemplateCollection::IndexOfId(int id) const {
    // The value -1 stands for no template, so a negative id matches nothing. The walks up the
    // parents rely on this to end at a root.
    if (id < 0) return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Id == id) return int(i);
    return -1;
}

int TRVStyleTemplateCollection::IndexOfName(const QString& name) const {
    // The first exact match wins, with case: "normal" does not find "Normal".
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Name == name) return int(i);
    return -1;
}

const TRVStyleTemplate* TRVStyleTemplateCollection::FindById(int id) const {
    int i = IndexOfId(id);
    return i < 0 ? nullptr : items_[size_t(i)].get();
}
TRVStyleTemplate* TRVStyleTemplateCollection::FindById(int id) {
    // The caller can change the template through this pointer, so the lookup itself calls touch,
    // as the changing methods do. The const overload does not.
    touch();
    int i = IndexOfId(id);
    return i < 0 ? nullptr : items_[size_t(i)].get();
}
const TRVStyleTemplate* TRVStyleTemplateCollection::FindByName(const QString& name) const {
    int i = IndexOfName(name);
    return i < 0 ? nullptr : items_[size_t(i)].get();
}

// An unknown or negative id clears the parent quietly. A wrong kind or a circle throws before
// ParentId is written, so the old parent stays.
void TRVStyleTemplateCollection::SetParent(TRVStyleTemplate& t, int parentId) {
    touch();
    if (parentId < 0) {
        t.ParentId = -1;
        return;
    }
    const TRVStyleTemplate* parent = FindById(parentId);
    if (!parent) {
        t.ParentId = -1;
        return;
    }
    // A text template may descend from a text template only, while rvstkPara and rvstkParaText may
    // be mixed in one chain.
    if ((t.Kind == rvstkText) != (parent->Kind == rvstkText))
        throw ERVStyleTemplateError("Wrong kind of StyleTemplate parent");
    // walk up from the parent; meeting t closes a circle
    std::set<int> seen;
    for (const TRVStyleTemplate* p = parent; p; p = FindById(p->ParentId)) {
        if (p == &t || p->Id == t.Id)
            throw ERVStyleTemplateError("Circular references in StyleTemplates are not allowed");
        // A circle higher up that does not contain t would keep this walk going for ever; the
        // first repeated id ends it.
        if (!seen.insert(p->Id).second) break;
    }
    t.ParentId = parentId;
}

void TRVStyleTemplateCollection::UpdateReferences() {
    touch();
    for (auto& t : items_) {
        int parent = t->ParentId;
        // The link is cleared first and set again when SetParent accepts it. If A and B are each
        // other's parent, A, being handled first, loses its link, and B then keeps A as its
        // parent.
        t->ParentId = -1;
        if (t->Name != QLatin1String("Normal")) {
            try {
                SetParent(*t, parent);
            } catch (const ERVStyleTemplateError&) {
                // A refused link costs that template its parent and nothing more; the loop goes on
                // with the others.
                t->ParentId = -1;
            }
        }
        // The next template just has to exist; its kind is not tested, and it may be the template
        // itself.
        if (IndexOfId(t->NextId) < 0) t->NextId = -1;
    }
}

QString TRVStyleTemplateCollection::MakeNameUnique(const QString& name) const {
    if (IndexOfName(name) < 0) return name;
    // Numbers start at 2: when "Quote" is taken the answer is "Quote (2)", then "Quote (3)". The
    // name is not reserved, so it stays unique only until another template takes it.
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (IndexOfName(candidate) < 0) return candidate;
    }
}

namespace {
// Collects a template and its ancestors, nearest first. A repeated id stops the walk, so circular
// links can't hang it. The pointers belong to the collection and must not outlive its templates.
template <typename T>
std::vector<const TRVStyleTemplate*> chain(const TRVStyleTemplateCollection& c,
                                           const TRVStyleTemplate& t) {
    std::vector<const TRVStyleTemplate*> out;
    std::set<int> seen;
    for (const TRVStyleTemplate* p = &t; p && seen.insert(p->Id).second;
         p = c.FindById(p->ParentId))
        out.push_back(p);
    return out;  // from t up to the root
}
}  // namespace

void TRVStyleTemplateCollection::GetEffectiveText(const TRVStyleTemplate& t, TCustomRVFontInfo& out,
                                                  TRVFontInfoProperties& defined) const {
    // Both results are reset, so what the caller left in them does not mix in.
    out = TCustomRVFontInfo();
    defined = {};
    auto c = chain<int>(*this, t);
    // The chain is applied backwards, root first, so the nearer template wins. For the standard
    // "heading 1", Normal brings Arial and size 10, then the heading replaces the size with 16 and
    // adds bold.
    for (auto it = c.rbegin(); it != c.rend(); ++it) {
        out.AssignProps((*it)->TextStyle, (*it)->ValidTextProperties);
        // The union tells values set by some template in the chain from defaults that merely stand
        // in out; templateText relies on it.
        defined = defined | (*it)->ValidTextProperties;
    }
}

void TRVStyleTemplateCollection::GetEffectivePara(const TRVStyleTemplate& t, TCustomRVParaInfo& out,
                                                  TRVParaInfoProperties& defined) const {
    out = TCustomRVParaInfo();
    defined = {};
    // Root first, as for text: the standard "heading 1" replaces the space after of Normal, 0,
    // with its own 4.
    auto c = chain<int>(*this, t);
    for (auto it = c.rbegin(); it != c.rend(); ++it) {
        out.AssignProps((*it)->ParaStyle, (*it)->ValidParaProperties);
        defined = defined | (*it)->ValidParaProperties;
    }
}

namespace {
// The values a text style gets from its templates (paragraph template first).
TCustomRVFontInfo templateText(const TRVStyleTemplateCollection& c, const TRVStyleTemplate* para,
                               const TRVStyleTemplate* text) {
    // The text template comes second and overrides just what its chain defines. The standard
    // Hyperlink in a Normal paragraph gives Arial 10 from Normal, with blue and underline on top.
    // Without either template the result is the defaults.
    TCustomRVFontInfo result, tmp;
    TRVFontInfoProperties defined;
    if (para) {
        c.GetEffectiveText(*para, tmp, defined);
        result.AssignProps(tmp, defined);
    }
    if (text) {
        c.GetEffectiveText(*text, tmp, defined);
        result.AssignProps(tmp, defined);
    }
    return result;
}
}  // namespace

void TRVStyleTemplateCollection::ApplyToParaStyle(TParaInfo& style,
                                                  const TRVStyleTemplate* t) const {
    TCustomRVParaInfo values;
    TRVParaInfoProperties defined;
    if (t) GetEffectivePara(*t, values, defined);
    // Properties no template defines are reset to their defaults as well, since the set is not
    // limited to defined. Properties in ModifiedProps keep the style's own values, so that set
    // must be right before the call.
    style.AssignProps(values, TemplateParaProperties() - style.ModifiedProps);
    // Without a template the style goes back to defaults apart from its modified properties, and
    // -1 records that it has none.
    style.StyleTemplateId = t ? t->Id : -1;
}

void TRVStyleTemplateCollection::ApplyToTextStyle(TFontInfo& style,
                                                  const TRVStyleTemplate* paraTemplate,
                                                  const TRVStyleTemplate* textTemplate) const {
    TCustomRVFontInfo values = templateText(*this, paraTemplate, textTemplate);
    // As for paragraphs, everything a template may govern is overwritten except the modified
    // properties, so a colour marked as modified survives a change of template.
    style.AssignProps(values, TemplateTextProperties() - style.ModifiedProps);
    // Both ids are kept because the values depend on both templates; GetStyleFromStyleTemplate
    // compares the paragraph one with the paragraph a text stands in.
    style.ParaStyleTemplateId = paraTemplate ? paraTemplate->Id : -1;
    style.StyleTemplateId = textTemplate ? textTemplate->Id : -1;
}

void TRVStyleTemplateCollection::UpdateModifiedParaStyleProperties(
    TParaInfo& style, const TRVStyleTemplate* t) const {
    TCustomRVParaInfo values;
    TRVParaInfoProperties defined;
    if (t) GetEffectivePara(*t, values, defined);
    // The counterpart of ApplyToParaStyle: the values stay, and what differs from the template is
    // marked as the style's own, so a later apply leaves it alone. StyleTemplateId is not set
    // here.
    style.ModifiedProps = style.DiffProps(values, TemplateParaProperties());
}

void TRVStyleTemplateCollection::UpdateModifiedTextStyleProperties(
    TFontInfo& style, const TRVStyleTemplate* paraTemplate,
    const TRVStyleTemplate* textTemplate) const {
    // The old set is replaced whole. A property whose value happens to equal the template's counts
    // as not modified and will follow the template from then on.
    style.ModifiedProps =
        style.DiffProps(templateText(*this, paraTemplate, textTemplate), TemplateTextProperties());
}

void TRVStyleTemplateCollection::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to,
                                                         int ppi) {
    if (from == to) return;  // every length stays (a stream in the target's units)
    touch();
    for (auto& t : items_) {
        // Both halves are converted whatever the kind of the template and whether or not a value
        // is marked as valid.
        t->TextStyle.ConvertToDifferentUnits(from, to, ppi);
        t->ParaStyle.ConvertToDifferentUnits(from, to, ppi);
    }
}

// The standard templates, lengths in pixels at 96 pixels per inch, sizes in points:
//   Normal: Arial 10, colour black, space after 0.
//   Normal Indent: parent Normal, left indent 48.       No Spacing: parent Normal, spacing 0/0.
//   heading 1..9: parent Normal, next Normal, bold, sizes 16 14 13 12 11 10 10 10 10, space
//     before 16 13 10 8 8 6 6 6 6, space after 4, keep with next, outline level 1..9.
//   List Paragraph: parent Normal, left indent 48.       Hyperlink: text, blue, underlined.
//   Title: parent Normal, 26, space after 10.            Subtitle: parent Normal, 14 italic grey.
//   Emphasis: text, italic.  Subtle Emphasis: text, italic grey.  Intense Emphasis: text, bold
//     italic navy.  Strong: text, bold.
//   Quote: parent Normal, italic, indents 48/48.  Intense Quote: parent Normal, bold italic navy,
//     indents 48/48, single bottom border.
//   Subtle Reference: text, underlined grey.  Intense Reference: text, bold underlined.
//   Block Text: parent Normal, italic, indents 96/96.
//   HTML Variable, HTML Definition, HTML Cite: text, italic.  HTML Code, HTML Sample,
//     HTML Typewriter: text, Courier New.  HTML Keyboard: text, Courier New bold.  HTML Acronym:
//     text, no properties.  HTML Preformatted: parent Normal, Courier New, no wrap.
//   header, footer: parent Normal, tabs centre 312 and right 624.  page number: text.
//   caption: parent Normal, bold 9.
//   endnote reference, footnote reference, Sidenote Reference: text, superscript.
//   endnote text, footnote text, Sidenote Text: parent Normal, 9.
void TRVStyleTemplateCollection::AddStandardStyleTemplates() {
    // Normal has to be added first, because the later templates look it up as their parent. The
    // lengths go in as pixel numbers, and nothing here converts them to other units.
    touch();
    auto add = [&](const QString& name, TRVStyleTemplateKind kind,
                   bool childOfNormal) -> TRVStyleTemplate& {
        TRVStyleTemplate& t = Add();
        t.Kind = kind;
        // Comes after Kind is set, because certain names impose their own kind and must have the
        // last word.
        t.SetName(name);
        if (childOfNormal) {
            // The link is written directly, without the checks of SetParent: a template just added
            // can't be an ancestor of Normal. If Normal is not found, the template stays a root.
            if (const TRVStyleTemplate* n = NormalStyleTemplate()) t.ParentId = n->Id;
        }
        return t;
    };
    // A value in TextStyle has no effect until its property is in ValidTextProperties, as
    // GetEffectiveText copies valid properties only. The helpers below therefore set a value and
    // mark it together.
    auto text = [](TRVStyleTemplate& t, std::initializer_list<TRVFontInfoProperty> props) {
        for (auto p : props) t.ValidTextProperties.Include(p);
    };
    auto para = [](TRVStyleTemplate& t, std::initializer_list<TRVParaInfoProperty> props) {
        for (auto p : props) t.ValidParaProperties.Include(p);
    };
    auto size = [](TRVStyleTemplate& t, int points) {
        t.TextStyle.SetSize(points);
        t.ValidTextProperties.Include(rvfiSize);
    };
    auto style = [&](TRVStyleTemplate& t, TFontStyles s) {
        // Each flag is a property of its own. A flag that s lacks is left unmarked, so it is
        // inherited and not switched off.
        for (auto f : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
            if (s.Has(f)) {
                t.TextStyle.Style.Include(f);
                text(t, {f == fsBold        ? rvfiBold
                         : f == fsItalic    ? rvfiItalic
                         : f == fsUnderline ? rvfiUnderline
                                            : rvfiStrikeout});
            }
    };
    auto color = [&](TRVStyleTemplate& t, TColor c) {
        t.TextStyle.Color = c;
        text(t, {rvfiColor});
    };
    auto indents = [&](TRVStyleTemplate& t, int left, int right) {
        t.ParaStyle.LeftIndent = left;
        t.ParaStyle.RightIndent = right;
        // Both sides are marked even when one is 0, so the right indent of "Normal Indent" is a
        // set value and not an inherited one.
        para(t, {rvpiLeftIndent, rvpiRightIndent});
    };
    auto font = [&](TRVStyleTemplate& t, const char* name) {
        t.TextStyle.FontName = QString::fromLatin1(name);
        text(t, {rvfiFontName});
    };

    // This reference stays valid during the additions that follow, because Add keeps each template
    // in its own allocation.
    TRVStyleTemplate& normal = add("Normal", rvstkPara, false);
    font(normal, "Arial");
    size(normal, 10);
    color(normal, clBlack);
    // No value is assigned: marking the initial one makes it a defined value that descendants
    // inherit.
    para(normal, {rvpiSpaceAfter});
    int normalId = normal.Id;

    indents(add("Normal Indent", rvstkPara, true), 48, 0);
    {
        TRVStyleTemplate& t = add("No Spacing", rvstkPara, true);
        // The marks alone do the work: the initial spacing becomes a defined value and overrides
        // any that Normal may get later.
        para(t, {rvpiSpaceBefore, rvpiSpaceAfter});
    }
    const int hsize[] = {16, 14, 13, 12, 11, 10, 10, 10, 10};
    const int hbefore[] = {16, 13, 10, 8, 8, 6, 6, 6, 6};
    // The tables are indexed from 0: "heading 3" takes index 2, so size 12 and space before 10,
    // with outline level 3.
    for (int i = 1; i <= 9; ++i) {
        TRVStyleTemplate& t = add(QStringLiteral("heading %1").arg(i), rvstkParaText, true);
        t.NextId = normalId;
        style(t, {fsBold});
        size(t, hsize[i - 1]);
        t.ParaStyle.SpaceBefore = hbefore[i - 1];
        t.ParaStyle.SpaceAfter = 4;
        t.ParaStyle.Options.Include(rvpaoKeepWithNext);
        t.ParaStyle.OutlineLevel = i;
        para(t, {rvpiSpaceBefore, rvpiSpaceAfter, rvpiKeepWithNext, rvpiOutlineLevel});
    }
    indents(add("List Paragraph", rvstkPara, true), 48, 0);
    {
        TRVStyleTemplate& t = add("Hyperlink", rvstkText, false);
        color(t, clBlue);
        style(t, {fsUnderline});
    }
    {
        TRVStyleTemplate& t = add("Title", rvstkPara, true);
        size(t, 26);
        t.ParaStyle.SpaceAfter = 10;
        para(t, {rvpiSpaceAfter});
    }
    {
        TRVStyleTemplate& t = add("Subtitle", rvstkPara, true);
        size(t, 14);
        style(t, {fsItalic});
        color(t, clGray);
    }
    style(add("Emphasis", rvstkText, false), {fsItalic});
    {
        TRVStyleTemplate& t = add("Subtle Emphasis", rvstkText, false);
        style(t, {fsItalic});
        color(t, clGray);
    }
    {
        TRVStyleTemplate& t = add("Intense Emphasis", rvstkText, false);
        style(t, {fsBold, fsItalic});
        color(t, clNavy);
    }
    style(add("Strong", rvstkText, false), {fsBold});
    {
        TRVStyleTemplate& t = add("Quote", rvstkPara, true);
        style(t, {fsItalic});
        indents(t, 48, 48);
    }
    {
        TRVStyleTemplate& t = add("Intense Quote", rvstkPara, true);
        style(t, {fsBold, fsItalic});
        color(t, clNavy);
        indents(t, 48, 48);
        t.ParaStyle.Border.Style = rvbSingle;
        t.ParaStyle.Border.VisibleBorders = {false, false, false, true};
        // All four sides are marked, so the hidden left, top and right count as set values too.
        // Border width is not marked and comes from the parent chain or the defaults.
        para(t, {rvpiBorder_Style, rvpiBorder_Vis_Left, rvpiBorder_Vis_Top, rvpiBorder_Vis_Right,
                 rvpiBorder_Vis_Bottom});
    }
    {
        TRVStyleTemplate& t = add("Subtle Reference", rvstkText, false);
        style(t, {fsUnderline});
        color(t, clGray);
    }
    style(add("Intense Reference", rvstkText, false), {fsBold, fsUnderline});
    {
        TRVStyleTemplate& t = add("Block Text", rvstkPara, true);
        style(t, {fsItalic});
        indents(t, 96, 96);
    }
    style(add("HTML Variable", rvstkText, false), {fsItalic});
    font(add("HTML Code", rvstkText, false), "Courier New");
    // With no valid property, this template leaves a text as its paragraph template makes it.
    add("HTML Acronym", rvstkText, false);
    style(add("HTML Definition", rvstkText, false), {fsItalic});
    {
        TRVStyleTemplate& t = add("HTML Keyboard", rvstkText, false);
        font(t, "Courier New");
        style(t, {fsBold});
    }
    font(add("HTML Sample", rvstkText, false), "Courier New");
    font(add("HTML Typewriter", rvstkText, false), "Courier New");
    {
        TRVStyleTemplate& t = add("HTML Preformatted", rvstkPara, true);
        font(t, "Courier New");
        t.ParaStyle.Options.Include(rvpaoNoWrap);
        para(t, {rvpiNoWrap});
    }
    style(add("HTML Cite", rvstkText, false), {fsItalic});
    for (const char* name : {"header", "footer"}) {
        TRVStyleTemplate& t = add(name, rvstkPara, true);
        // At 96 pixels per inch, 624 is 6.5 inches, and the centre tab stands at half of it.
        t.ParaStyle.Tabs = {{rvtaCenter, 312, {}}, {rvtaRight, 624, {}}};
        para(t, {rvpiTabs});
    }
    add("page number", rvstkText, false);
    {
        TRVStyleTemplate& t =
            add("caption", rvstkText, false);  // the name makes it a paragraph template
        // It was added with childOfNormal false, so the parent is linked here. SetName has already
        // changed the kind, so parent and child are both paragraph templates.
        if (const TRVStyleTemplate* n = NormalStyleTemplate()) t.ParentId = n->Id;
        style(t, {fsBold});
        size(t, 9);
    }
    for (const char* name : {"endnote reference", "footnote reference"}) {
        TRVStyleTemplate& t = add(name, rvstkText, false);
        t.TextStyle.SubSuperScriptType = rvsssSuperScript;
        text(t, {rvfiSubSuperScriptType});
    }
    for (const char* name : {"endnote text", "footnote text"}) size(add(name, rvstkPara, true), 9);
    {
        TRVStyleTemplate& t = add("Sidenote Reference", rvstkText, false);
        t.TextStyle.SubSuperScriptType = rvsssSuperScript;
        text(t, {rvfiSubSuperScriptType});
    }
    size(add("Sidenote Text", rvstkPara, true), 9);
}

// ---- style component ----

TRVStyle::TRVStyle() {
    // The starting set of a new style component. Styles are referred to by index, so the order
    // matters: 0 is the plain text, 4 and 5 are the hypertext ones.
    TextStyles.resize(6);
    const char* names[] = {"Normal text", "Heading", "Subheading", "Keywords", "Jump 1", "Jump 2"};
    for (int i = 0; i < 6; ++i) TextStyles[size_t(i)].StyleName = QString::fromLatin1(names[i]);
    TextStyles[1].Style.Include(fsBold);
    TextStyles[1].Color = clBlue;
    TextStyles[2].Style.Include(fsBold);
    TextStyles[2].Color = clNavy;
    TextStyles[3].Style.Include(fsItalic);
    // The low byte of a TColor is red, so 80 there gives a dark red.
    TextStyles[3].Color = 0x000080;  // maroon
    for (int i = 4; i < 6; ++i) {
        TextStyles[size_t(i)].Jump = true;
        TextStyles[size_t(i)].Style.Include(fsUnderline);
        TextStyles[size_t(i)].Color = i == 4 ? clGreen : clBlue;
    }
    // The first paragraph style keeps its initial name and values; the second differs by its name
    // and alignment.
    ParaStyles.resize(2);
    ParaStyles[1].StyleName = QStringLiteral("Centered");
    ParaStyles[1].Alignment = rvaCenter;
}

int TRVStyle::FindOrAddTextStyle(const TFontInfo& font) {
    // The first equal style is reused, and since IsEqual ignores names, it may have another name
    // than font. A new style goes to the end, so existing indexes hold, but references into
    // TextStyles may not survive the growth.
    for (size_t i = 0; i < TextStyles.size(); ++i)
        if (TextStyles[i].IsEqual(font)) return int(i);
    TextStyles.push_back(font);
    return int(TextStyles.size()) - 1;
}

int TRVStyle::FindTextStyleByName(const QString& name) const {
    // With duplicate names the first one wins. The answer -1 means no match, which the stream
    // readers turn into style 0.
    for (size_t i = 0; i < TextStyles.size(); ++i)
        if (TextStyles[i].StyleName == name) return int(i);
    return -1;
}
int TRVStyle::FindParaStyleByName(const QString& name) const {
    for (size_t i = 0; i < ParaStyles.size(); ++i)
        if (ParaStyles[i].StyleName == name) return int(i);
    return -1;
}
int TRVStyle::FindListStyleByName(const QString& name) const {
    for (size_t i = 0; i < ListStyles.size(); ++i)
        if (ListStyles[i].StyleName == name) return int(i);
    return -1;
}

int TRVStyle::NewListId() const {
    // The smallest positive id not in use, so gaps are filled: ids 1, 2 and 4 give 3. This differs
    // from NextFreeId of the templates.
    int id = 1;
    for (;;) {
        bool used = false;
        for (const auto& l : ListStyles) used = used || l.ListID == id;
        if (!used) return id;
        ++id;
    }
}

void TRVStyle::ConvertToDifferentUnits(TRVStyleUnits to) {
    if (to == Units) return;
    // Units is the source of each conversion below, so it changes last. Set any earlier, it would
    // equal the target, and the remaining lengths would keep their old numbers.
    for (auto& t : TextStyles) t.ConvertToDifferentUnits(Units, to, UnitsPixelsPerInch);
    for (auto& p : ParaStyles) p.ConvertToDifferentUnits(Units, to, UnitsPixelsPerInch);
    for (auto& l : ListStyles)
        for (auto& lv : l.Levels)
            for (int* v : {&lv.LeftIndent, &lv.FirstIndent, &lv.MarkerIndent, &lv.ImageWidth,
                           &lv.ImageHeight})
                *v = RVConvertLength(*v, Units, to, UnitsPixelsPerInch);
    StyleTemplates.ConvertToDifferentUnits(Units, to, UnitsPixelsPerInch);
    DefTabWidth = RVConvertLength(DefTabWidth, Units, to, UnitsPixelsPerInch);
    Units = to;
}

int TRVStyle::GetStyleFromStyleTemplate(int textNo, int paraNo) const {
    // A number outside its collection is no error: textNo comes back as it was given.
    if (textNo < 0 || textNo >= int(TextStyles.size()) || paraNo < 0 ||
        paraNo >= int(ParaStyles.size()))
        return textNo;
    const TFontInfo& t = TextStyles[size_t(textNo)];
    int paraTemplate = ParaStyles[size_t(paraNo)].StyleTemplateId;
    // Nothing has to be found when the text style already belongs to the paragraph's template, or
    // when there are no templates.
    if (t.ParaStyleTemplateId == paraTemplate || Templates().Count() == 0) return textNo;
    for (size_t i = 0; i < TextStyles.size(); ++i) {
        // The search works on a copy whose paragraph template id is made the same as in t, so
        // IsEqual compares the rest. With t made for template 1 and a paragraph of template 2, it
        // finds the style for 2 that otherwise equals t.
        TFontInfo candidate = TextStyles[i];
        if (candidate.ParaStyleTemplateId != paraTemplate) continue;
        candidate.ParaStyleTemplateId = t.ParaStyleTemplateId;
        if (candidate.IsEqual(t)) return int(i);
    }
    // When there is no such style, none is created, and the text keeps the style it had.
    return textNo;
}

}  // namespace fxn

// Style collections in the binary property stream.
#include "richtext/RVStylePersist.h"

#include <algorithm>

#include "richtext/RVPersist.h"

namespace fxn {

namespace {

template <size_t N>
using Names = const char* const (&)[N];

const char* const kBiDi[] = {"rvbdUnspecified", "rvbdLeftToRight", "rvbdRightToLeft"};
const char* const kScript[] = {"rvsssNormal", "rvsssSubscript", "rvsssSuperScript"};
const char* const kUnderline[] = {"rvutNormal",
                                  "rvutThick",
                                  "rvutDouble",
                                  "rvutDotted",
                                  "rvutThickDotted",
                                  "rvutDashed",
                                  "rvutThickDashed",
                                  "rvutLongDashed",
                                  "rvutThickLongDashed",
                                  "rvutDashDotted",
                                  "rvutThickDashDotted",
                                  "rvutDashDotDotted",
                                  "rvutThickDashDotDotted"};
const char* const kFontStyle[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const char* const kHover[] = {"rvheUnderline"};
const char* const kStyleEx[] = {"rvfsOverline", "rvfsAllCaps"};
const char* const kProtect[] = {
    "rvprStyleProtect",   "rvprStyleSplitProtect", "rvprModifyProtect",   "rvprDeleteProtect",
    "rvprConcateProtect", "rvprRVFInsertProtect",  "rvprDoNotAutoSwitch", "rvprParaStartProtect",
    "rvprSticking",       "rvprSticking2",         "rvprSticking3",       "rvprStickToTop",
    "rvprStickToBottom"};
const char* const kTextOpt[] = {"rvteoHTMLCode", "rvteoRTFCode", "rvteoDocXCode",
                                "rvteoDocXInRunCode", "rvteoHidden"};
const char* const kAlign[] = {"rvaLeft", "rvaRight", "rvaCenter", "rvaJustify", "rvaDistribute"};
const char* const kLastAlign[] = {"rvllaDefault", "rvllaLeft", "rvllaRight", "rvllaCenter",
                                  "rvllaJustify"};
const char* const kBorder[] = {"rvbNone",   "rvbSingle",      "rvbDouble",
                               "rvbTriple", "rvbThickInside", "rvbThickOutside"};
const char* const kLineSpacing[] = {"rvlsPercent", "rvlsSpaceBetween", "rvlsLineHeightAtLeast",
                                    "rvlsLineHeightExact"};
const char* const kParaOpt[] = {"rvpaoNoWrap",
                                "rvpaoReadOnly",
                                "rvpaoStyleProtect",
                                "rvpaoDoNotWantReturns",
                                "rvpaoKeepLinesTogether",
                                "rvpaoKeepWithNext",
                                "rvpaoWidowOrphanControl"};
const char* const kTabAlign[] = {"rvtaLeft", "rvtaRight", "rvtaCenter"};
const char* const kListType[] = {"rvlstBullet",
                                 "rvlstPicture",
                                 "rvlstImageList",
                                 "rvlstDecimal",
                                 "rvlstDecimalLeadingZero",
                                 "rvlstLowerAlpha",
                                 "rvlstUpperAlpha",
                                 "rvlstLowerRoman",
                                 "rvlstUpperRoman",
                                 "rvlstLowerGreek",
                                 "rvlstImageListCounter",
                                 "rvlstUnicodeBullet"};
const char* const kMarkerAlign[] = {"rvmaLeft", "rvmaRight", "rvmaCenter"};
const char* const kLevelOpt[] = {"rvloContinuous", "rvloLevelReset", "rvloLegalStyleNumbering"};
const char* const kKind[] = {"rvstkParaText", "rvstkPara", "rvstkText"};

template <size_t N>
int identIndex(Names<N> names, const QByteArray& id) {
    for (size_t i = 0; i < N; ++i)
        if (id == names[i]) return int(i);
    return -1;
}
template <size_t N>
QList<QByteArray> setMembers(Names<N> names, std::uint64_t bits) {
    QList<QByteArray> out;
    for (size_t i = 0; i < N; ++i)
        if (bits & (std::uint64_t(1) << i)) out.append(names[i]);
    return out;
}
template <size_t N>
std::uint64_t setBits(Names<N> names, const QList<QByteArray>& members) {
    std::uint64_t bits = 0;
    for (const auto& m : members) {
        int i = identIndex(names, m);
        if (i >= 0) bits |= std::uint64_t(1) << i;
    }
    return bits;
}
template <size_t N, typename E>
E readEnum(TRVPersistReader& r, Names<N> names, E def) {
    int i = identIndex(names, r.ReadIdent());
    return i < 0 ? def : E(i);
}

QList<QByteArray> fontPropNames(TRVFontInfoProperties s) {
    QList<QByteArray> out;
    for (int i = 0; i < rvfiCount; ++i)
        if (s.Has(TRVFontInfoProperty(i)))
            out.append(QByteArray("rvfi") + FontInfoPropertyName(TRVFontInfoProperty(i)));
    return out;
}
QList<QByteArray> paraPropNames(TRVParaInfoProperties s) {
    QList<QByteArray> out;
    for (int i = 0; i < rvpiCount; ++i)
        if (s.Has(TRVParaInfoProperty(i)))
            out.append(QByteArray("rvpi") + ParaInfoPropertyName(TRVParaInfoProperty(i)));
    return out;
}
// The set named by "<prefix><property name>" entries, compared in place (style blocks repeat
// these sets for every style of every document read).
template <class Set, class Property>
Set propSet(const QList<QByteArray>& names, QByteArrayView prefix, int count,
            const char* (*nameOf)(Property)) {
    Set s;
    for (const auto& n : names) {
        if (!n.startsWith(prefix)) continue;
        const QByteArrayView name = QByteArrayView(n).sliced(prefix.size());
        for (int i = 0; i < count; ++i)
            if (name == QByteArrayView(nameOf(Property(i)))) s.Include(Property(i));
    }
    return s;
}
TRVFontInfoProperties fontPropSet(const QList<QByteArray>& names) {
    return propSet<TRVFontInfoProperties>(names, "rvfi", rvfiCount, &FontInfoPropertyName);
}
TRVParaInfoProperties paraPropSet(const QList<QByteArray>& names) {
    return propSet<TRVParaInfoProperties>(names, "rvpi", rvpiCount, &ParaInfoPropertyName);
}

QByteArray cat(const QByteArray& prefix, const char* name) {
    return prefix + name;
}

// ---- text properties ----

void writeFont(TRVPersistWriter& w, const QByteArray& px, const TCustomRVFontInfo& f) {
    const TCustomRVFontInfo d;
    auto pi = [&](const char* n, int v, int def) {
        if (v != def) w.WritePropName(cat(px, n)), w.WriteInteger(v);
    };
    pi("Color", f.Color, d.Color);
    pi("BackColor", f.BackColor, d.BackColor);
    pi("HoverBackColor", f.HoverBackColor, d.HoverBackColor);
    pi("HoverColor", f.HoverColor, d.HoverColor);
    pi("UnderlineColor", f.UnderlineColor, d.UnderlineColor);
    pi("HoverUnderlineColor", f.HoverUnderlineColor, d.HoverUnderlineColor);
    if (f.SizeDouble % 2)
        pi("SizeDouble", f.SizeDouble, -1);
    else
        pi("Size", f.SizeDouble / 2, d.SizeDouble / 2);
    pi("Charset", f.Charset, d.Charset);
    if (f.FontName != d.FontName) w.WritePropName(cat(px, "FontName")), w.WriteString(f.FontName);
    if (!f.Style.Empty())
        w.WritePropName(cat(px, "Style")), w.WriteSet(setMembers(kFontStyle, f.Style.Bits()));
    pi("VShift", f.VShift, 0);
    if (!f.HoverEffects.Empty())
        w.WritePropName(cat(px, "HoverEffects")),
            w.WriteSet(setMembers(kHover, f.HoverEffects.Bits()));
    if (!f.StyleEx.Empty())
        w.WritePropName(cat(px, "StyleEx")), w.WriteSet(setMembers(kStyleEx, f.StyleEx.Bits()));
    pi("JumpCursor", f.JumpCursor, d.JumpCursor);
    pi("CharScale", f.CharScale, d.CharScale);
    pi("CharSpacing", f.CharSpacing, 0);
    if (f.BiDiMode != d.BiDiMode)
        w.WritePropName(cat(px, "BiDiMode")), w.WriteIdent(kBiDi[f.BiDiMode]);
    if (f.SubSuperScriptType != d.SubSuperScriptType)
        w.WritePropName(cat(px, "SubSuperScriptType")), w.WriteIdent(kScript[f.SubSuperScriptType]);
    if (!f.Protection.Empty())
        w.WritePropName(cat(px, "Protection")),
            w.WriteSet(setMembers(kProtect, f.Protection.Bits()));
    if (!f.Options.Empty())
        w.WritePropName(cat(px, "Options")), w.WriteSet(setMembers(kTextOpt, f.Options.Bits()));
    if (f.UnderlineType != d.UnderlineType)
        w.WritePropName(cat(px, "UnderlineType")), w.WriteIdent(kUnderline[f.UnderlineType]);
    pi("ParaStyleTemplateId", f.ParaStyleTemplateId, -1);
    pi("EmptyWidth", f.EmptyWidth, 0);
}

// Reads one text property; false when the name is not one of them.
bool readFont(TRVPersistReader& r, const QByteArray& name, TCustomRVFontInfo& f) {
    auto num = [&]() { return int(r.ReadInteger()); };
    if (name == "Color")
        f.Color = num();
    else if (name == "BackColor")
        f.BackColor = num();
    else if (name == "HoverBackColor")
        f.HoverBackColor = num();
    else if (name == "HoverColor")
        f.HoverColor = num();
    else if (name == "UnderlineColor")
        f.UnderlineColor = num();
    else if (name == "HoverUnderlineColor")
        f.HoverUnderlineColor = num();
    else if (name == "SizeDouble")
        f.SizeDouble = qBound(1, num(), 32767);
    else if (name == "Size")
        f.SizeDouble = qBound(1, num(), 16383) * 2;
    else if (name == "Charset")
        f.Charset = num();
    else if (name == "FontName")
        f.FontName = r.ReadString();
    else if (name == "Style")
        f.Style = TFontStyles::FromBits(setBits(kFontStyle, r.ReadSet()));
    else if (name == "VShift")
        f.VShift = num();
    else if (name == "HoverEffects")
        f.HoverEffects = TRVHoverEffects::FromBits(setBits(kHover, r.ReadSet()));
    else if (name == "StyleEx")
        f.StyleEx = TRVFontStylesEx::FromBits(setBits(kStyleEx, r.ReadSet()));
    else if (name == "JumpCursor")
        f.JumpCursor = num();
    else if (name == "CharScale")
        f.CharScale = num();
    else if (name == "CharSpacing")
        f.CharSpacing = num();
    else if (name == "BiDiMode")
        f.BiDiMode = readEnum(r, kBiDi, rvbdUnspecified);
    else if (name == "SubSuperScriptType")
        f.SubSuperScriptType = readEnum(r, kScript, rvsssNormal);
    else if (name == "Protection")
        f.Protection = TRVProtectOptions::FromBits(setBits(kProtect, r.ReadSet()));
    else if (name == "Options")
        f.Options = TRVTextOptions::FromBits(setBits(kTextOpt, r.ReadSet()));
    else if (name == "UnderlineType")
        f.UnderlineType = readEnum(r, kUnderline, rvutNormal);
    else if (name == "ParaStyleTemplateId")
        f.ParaStyleTemplateId = num();
    else if (name == "EmptyWidth")
        f.EmptyWidth = num();
    else if (name == "SingleSymbols") {
        if (r.ReadBoolean())
            f.Protection.Include(rvprStyleProtect), f.Protection.Include(rvprDoNotAutoSwitch);
    } else
        return false;
    return true;
}

// ---- paragraph properties ----

void writePara(TRVPersistWriter& w, const QByteArray& px, const TCustomRVParaInfo& p) {
    const TCustomRVParaInfo d;
    auto pi = [&](const char* n, int v, int def) {
        if (v != def) w.WritePropName(cat(px, n)), w.WriteInteger(v);
    };
    auto pb = [&](const char* n, bool v, bool def) {
        if (v != def) w.WritePropName(cat(px, n)), w.WriteBoolean(v);
    };
    pi("FirstIndent", p.FirstIndent, 0);
    pi("LeftIndent", p.LeftIndent, 0);
    pi("RightIndent", p.RightIndent, 0);
    pi("SpaceBefore", p.SpaceBefore, 0);
    pi("SpaceAfter", p.SpaceAfter, 0);
    if (p.Alignment != d.Alignment)
        w.WritePropName(cat(px, "Alignment")), w.WriteIdent(kAlign[p.Alignment]);
    if (p.LastLineAlignment != d.LastLineAlignment)
        w.WritePropName(cat(px, "LastLineAlignment")),
            w.WriteIdent(kLastAlign[p.LastLineAlignment]);
    pi("Border.Color", p.Border.Color, d.Border.Color);
    pi("Border.Width", p.Border.Width, d.Border.Width);
    pi("Border.InternalWidth", p.Border.InternalWidth, d.Border.InternalWidth);
    if (p.Border.Style != d.Border.Style)
        w.WritePropName(cat(px, "Border.Style")), w.WriteIdent(kBorder[p.Border.Style]);
    pb("Border.VisibleBorders.Left", p.Border.VisibleBorders.Left, true);
    pb("Border.VisibleBorders.Top", p.Border.VisibleBorders.Top, true);
    pb("Border.VisibleBorders.Right", p.Border.VisibleBorders.Right, true);
    pb("Border.VisibleBorders.Bottom", p.Border.VisibleBorders.Bottom, true);
    pi("Border.BorderOffsets.Left", p.Border.BorderOffsets.Left, 0);
    pi("Border.BorderOffsets.Top", p.Border.BorderOffsets.Top, 0);
    pi("Border.BorderOffsets.Right", p.Border.BorderOffsets.Right, 0);
    pi("Border.BorderOffsets.Bottom", p.Border.BorderOffsets.Bottom, 0);
    pi("Background.Color", p.Background.Color, d.Background.Color);
    pi("Background.Opacity", p.Background.Opacity, d.Background.Opacity);
    pi("Background.BorderOffsets.Left", p.Background.BorderOffsets.Left, 0);
    pi("Background.BorderOffsets.Top", p.Background.BorderOffsets.Top, 0);
    pi("Background.BorderOffsets.Right", p.Background.BorderOffsets.Right, 0);
    pi("Background.BorderOffsets.Bottom", p.Background.BorderOffsets.Bottom, 0);
    pi("LineSpacing", p.LineSpacing, d.LineSpacing);
    if (p.LineSpacingType != d.LineSpacingType)
        w.WritePropName(cat(px, "LineSpacingType")), w.WriteIdent(kLineSpacing[p.LineSpacingType]);
    if (!p.Options.Empty())
        w.WritePropName(cat(px, "Options")), w.WriteSet(setMembers(kParaOpt, p.Options.Bits()));
    if (p.BiDiMode != d.BiDiMode)
        w.WritePropName(cat(px, "BiDiMode")), w.WriteIdent(kBiDi[p.BiDiMode]);
    pi("OutlineLevel", p.OutlineLevel, 0);
    if (!p.Tabs.empty()) {
        w.WritePropName(cat(px, "Tabs"));
        w.WriteValue(vaCollection);
        for (const auto& t : p.Tabs) {
            w.WriteListBegin();
            if (t.Align != rvtaLeft) w.PropIdent("Align", kTabAlign[t.Align]);
            if (t.Position) w.Prop("Position", t.Position);
            if (!t.Leader.isEmpty()) w.PropStr("Leader", t.Leader);
            w.WriteListEnd();
        }
        w.WriteListEnd();
    }
}

bool readPara(TRVPersistReader& r, const QByteArray& name, TCustomRVParaInfo& p) {
    auto num = [&]() { return int(r.ReadInteger()); };
    auto side = [&](const QByteArray& prefix, TRVRect& rect) -> bool {
        if (!name.startsWith(prefix)) return false;
        QByteArray s = name.mid(prefix.size());
        int* t = s == "Left"     ? &rect.Left
                 : s == "Top"    ? &rect.Top
                 : s == "Right"  ? &rect.Right
                 : s == "Bottom" ? &rect.Bottom
                                 : nullptr;
        if (!t) return false;
        *t = num();
        return true;
    };
    if (name == "FirstIndent")
        p.FirstIndent = num();
    else if (name == "LeftIndent")
        p.LeftIndent = num();
    else if (name == "RightIndent")
        p.RightIndent = num();
    else if (name == "SpaceBefore")
        p.SpaceBefore = num();
    else if (name == "SpaceAfter")
        p.SpaceAfter = num();
    else if (name == "Alignment")
        p.Alignment = readEnum(r, kAlign, rvaLeft);
    else if (name == "LastLineAlignment")
        p.LastLineAlignment = readEnum(r, kLastAlign, rvllaDefault);
    else if (name == "Border.Color")
        p.Border.Color = num();
    else if (name == "Border.Width")
        p.Border.Width = num();
    else if (name == "Border.InternalWidth")
        p.Border.InternalWidth = num();
    else if (name == "Border.Style")
        p.Border.Style = readEnum(r, kBorder, rvbNone);
    else if (name.startsWith("Border.VisibleBorders.")) {
        QByteArray s = name.mid(22);
        bool v = r.ReadBoolean();
        if (s == "Left")
            p.Border.VisibleBorders.Left = v;
        else if (s == "Top")
            p.Border.VisibleBorders.Top = v;
        else if (s == "Right")
            p.Border.VisibleBorders.Right = v;
        else if (s == "Bottom")
            p.Border.VisibleBorders.Bottom = v;
    } else if (side("Border.BorderOffsets.", p.Border.BorderOffsets)) {
    } else if (name == "Background.Color")
        p.Background.Color = num();
    else if (name == "Background.Opacity")
        p.Background.Opacity = num();
    else if (side("Background.BorderOffsets.", p.Background.BorderOffsets)) {
    } else if (name == "LineSpacing")
        p.LineSpacing = num();
    else if (name == "LineSpacingType")
        p.LineSpacingType = readEnum(r, kLineSpacing, rvlsPercent);
    else if (name == "Options")
        p.Options = TRVParaOptions::FromBits(setBits(kParaOpt, r.ReadSet()));
    else if (name == "BiDiMode")
        p.BiDiMode = readEnum(r, kBiDi, rvbdUnspecified);
    else if (name == "OutlineLevel")
        p.OutlineLevel = num();
    else if (name == "Tabs") {
        p.Tabs.clear();
        r.Expect(vaCollection);
        while (!r.EndOfList()) {
            TValueType n = r.NextValue();
            if (n == vaInt8 || n == vaInt16 || n == vaInt32) r.ReadInteger();
            r.ReadListBegin();
            TRVTabInfo t;
            while (!r.EndOfList()) {
                QByteArray tn = r.ReadPropName();
                if (tn == "Align")
                    t.Align = readEnum(r, kTabAlign, rvtaLeft);
                else if (tn == "Position")
                    t.Position = num();
                else if (tn == "Leader")
                    t.Leader = r.ReadString();
                else
                    r.SkipValue();
            }
            r.ReadListEnd();
            if (p.Tabs.size() < 4096) p.Tabs.push_back(t);
        }
        r.ReadListEnd();
    } else
        return false;
    return true;
}

void writeBase(TRVPersistWriter& w, const TCustomRVInfo& s, const char* defName) {
    if (s.StyleName != QLatin1String(defName)) w.PropStr("StyleName", s.StyleName);
    if (s.BaseStyleNo != -1) w.Prop("BaseStyleNo", s.BaseStyleNo);
    if (!s.Standard) w.PropBool("Standard", false);
}
bool readBase(TRVPersistReader& r, const QByteArray& name, TCustomRVInfo& s) {
    if (name == "StyleName")
        s.StyleName = r.ReadString();
    else if (name == "BaseStyleNo")
        s.BaseStyleNo = int(r.ReadInteger());
    else if (name == "Standard")
        s.Standard = r.ReadBoolean();
    else
        return false;
    return true;
}
void writeUnknown(TRVPersistWriter& w, const TRVUnknownProps& u) {
    for (const auto& [name, value] : u) {
        w.WritePropName(name);
        w.WriteRaw(value);
    }
}
void keepUnknown(TRVPersistReader& r, const QByteArray& name, TRVUnknownProps& u, bool& flag) {
    u.append({name, r.SkipValue()});
    flag = true;
}

QByteArray pictureValue(const TRVGraphic& g) {
    TRVPersistWriter w;
    w.WriteShortString(g->ClassName().toUtf8());
    w.WriteRaw(g->Data());
    return w.Data();
}
TRVGraphic pictureFrom(const QByteArray& b) {
    if (b.isEmpty()) return nullptr;
    int n = uchar(b[0]);
    if (1 + n > b.size()) throw ERVPersistError("Invalid picture");
    QByteArray data = b.mid(1 + n);
    QSize s = graphics::PixelSize(data);
    if (s.isValid() && qint64(s.width()) * s.height() > graphics::DecodeLimits().maxPixels)
        return nullptr;
    return std::make_shared<TRVGraphicObject>(QString::fromUtf8(b.mid(1, n)), data);
}

// Reads a collection: calls item(reader) for each item's properties.
template <typename F>
bool readCollection(const QByteArray& data, F item) {
    try {
        TRVPersistReader r(data);
        r.Expect(vaCollection);
        int count = 0;
        while (!r.EndOfList()) {
            if (++count > 100000) return false;
            TValueType n = r.NextValue();
            if (n == vaInt8 || n == vaInt16 || n == vaInt32) r.ReadInteger();
            r.ReadListBegin();
            item(r);
            r.ReadListEnd();
        }
        r.ReadListEnd();
        return true;
    } catch (const ERVPersistError&) {
        return false;
    }
}

}  // namespace

QByteArray WriteTextStylesCollection(const std::vector<TFontInfo>& styles, bool withTemplates,
                                     qsizetype count) {
    TRVPersistWriter w;
    w.WriteValue(vaCollection);
    const size_t n = count < 0 ? styles.size() : std::min(styles.size(), size_t(count));
    for (size_t k = 0; k < n; ++k) {
        const TFontInfo& f = styles[k];
        w.WriteListBegin();
        writeBase(w, f, "Font Style");
        if (withTemplates && f.StyleTemplateId > 0) w.Prop("StyleTemplateId", f.StyleTemplateId);
        TFontInfo copy = f;
        if (!withTemplates) copy.ParaStyleTemplateId = -1;
        writeFont(w, "", copy);
        if (f.NextStyleNo != -1) w.Prop("NextStyleNo", f.NextStyleNo);
        if (!f.Unicode) w.PropBool("Unicode", false);
        if (f.Jump) w.PropBool("Jump", true);
        if (withTemplates && !f.ModifiedProps.Empty())
            w.WritePropName("ModifiedProps"), w.WriteSet(fontPropNames(f.ModifiedProps));
        writeUnknown(w, f.UnknownProps);
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return w.Data();
}

static bool parseTextStylesCollection(const QByteArray& data, std::vector<TFontInfo>& styles,
                                      bool& unknown) {
    styles.clear();
    return readCollection(data, [&](TRVPersistReader& r) {
        TFontInfo f;
        f.Unicode = true;
        while (!r.EndOfList()) {
            QByteArray n = r.ReadPropName();
            if (readBase(r, n, f) || readFont(r, n, f)) continue;
            if (n == "StyleTemplateId")
                f.StyleTemplateId = int(r.ReadInteger());
            else if (n == "NextStyleNo")
                f.NextStyleNo = int(r.ReadInteger());
            else if (n == "Unicode")
                f.Unicode = r.ReadBoolean();
            else if (n == "Jump")
                f.Jump = r.ReadBoolean();
            else if (n == "ModifiedProps")
                f.ModifiedProps = fontPropSet(r.ReadSet());
            else
                keepUnknown(r, n, f.UnknownProps, unknown);
        }
        styles.push_back(std::move(f));
    });
}

QByteArray WriteParaStylesCollection(const std::vector<TParaInfo>& styles, bool withTemplates) {
    TRVPersistWriter w;
    w.WriteValue(vaCollection);
    for (const TParaInfo& p : styles) {
        w.WriteListBegin();
        writeBase(w, p, "Paragraph Style");
        if (withTemplates && p.StyleTemplateId > 0) w.Prop("StyleTemplateId", p.StyleTemplateId);
        writePara(w, "", p);
        if (p.NextParaNo != -1) w.Prop("NextParaNo", p.NextParaNo);
        if (p.DefStyleNo != -1) w.Prop("DefStyleNo", p.DefStyleNo);
        if (withTemplates && !p.ModifiedProps.Empty())
            w.WritePropName("ModifiedProps"), w.WriteSet(paraPropNames(p.ModifiedProps));
        writeUnknown(w, p.UnknownProps);
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return w.Data();
}

static bool parseParaStylesCollection(const QByteArray& data, std::vector<TParaInfo>& styles,
                                      bool& unknown) {
    styles.clear();
    return readCollection(data, [&](TRVPersistReader& r) {
        TParaInfo p;
        while (!r.EndOfList()) {
            QByteArray n = r.ReadPropName();
            if (readBase(r, n, p) || readPara(r, n, p)) continue;
            if (n == "StyleTemplateId")
                p.StyleTemplateId = int(r.ReadInteger());
            else if (n == "NextParaNo")
                p.NextParaNo = int(r.ReadInteger());
            else if (n == "DefStyleNo")
                p.DefStyleNo = int(r.ReadInteger());
            else if (n == "ModifiedProps")
                p.ModifiedProps = paraPropSet(r.ReadSet());
            else
                keepUnknown(r, n, p.UnknownProps, unknown);
        }
        styles.push_back(std::move(p));
    });
}

QByteArray WriteListStylesCollection(const std::vector<TRVListInfo>& styles) {
    TRVPersistWriter w;
    w.WriteValue(vaCollection);
    for (const TRVListInfo& l : styles) {
        w.WriteListBegin();
        writeBase(w, l, "List Style");
        w.WritePropName("Levels");
        w.WriteValue(vaCollection);
        for (const TRVListLevel& lv : l.Levels) {
            const TRVListLevel d;
            w.WriteListBegin();
            if (lv.ListType != d.ListType) w.PropIdent("ListType", kListType[lv.ListType]);
            if (lv.StartFrom != 1) w.Prop("StartFrom", lv.StartFrom);
            if (lv.ImageIndex) w.Prop("ImageIndex", lv.ImageIndex);
            if (lv.ListType == rvlstImageList || lv.ListType == rvlstImageListCounter)
                w.Prop("ILTag", lv.ImageListTag);
            if (lv.FormatString != d.FormatString) w.PropStr("FormatStringCodeW", lv.FormatString);
            if (!lv.FormatStringW.isEmpty()) w.PropStr("FormatStringWCode", lv.FormatStringW);
            if (lv.LeftIndent) w.Prop("LeftIndent", lv.LeftIndent);
            if (lv.FirstIndent != 10) w.Prop("FirstIndent", lv.FirstIndent);
            if (lv.MarkerIndent) w.Prop("MarkerIndent", lv.MarkerIndent);
            if (lv.MarkerAlignment != rvmaLeft)
                w.PropIdent("MarkerAlignment", kMarkerAlign[lv.MarkerAlignment]);
            if (lv.Picture)
                w.WritePropName("Picture.Data"), w.WriteBinary(pictureValue(lv.Picture));
            if (lv.Font) {
                w.Prop("Font.Charset", lv.Font->Charset);
                w.Prop("Font.Color", lv.Font->Color);
                w.PropStr("Font.Name", lv.Font->Name);
                w.Prop("Font.Size", lv.Font->Size);
                w.WritePropName("Font.Style"),
                    w.WriteSet(setMembers(kFontStyle, lv.Font->Style.Bits()));
            }
            if (lv.Options != d.Options)
                w.WritePropName("Options"), w.WriteSet(setMembers(kLevelOpt, lv.Options.Bits()));
            if (lv.ImageWidth) w.Prop("ImageWidth", lv.ImageWidth);
            if (lv.ImageHeight) w.Prop("ImageHeight", lv.ImageHeight);
            writeUnknown(w, lv.UnknownProps);
            w.WriteListEnd();
        }
        w.WriteListEnd();
        if (l.OneLevelPreview) w.PropBool("OneLevelPreview", true);
        w.Prop("LstID", l.ListID);
        writeUnknown(w, l.UnknownProps);
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return w.Data();
}

static bool parseListStylesCollection(const QByteArray& data, std::vector<TRVListInfo>& styles,
                                      bool& unknown) {
    styles.clear();
    return readCollection(data, [&](TRVPersistReader& r) {
        TRVListInfo l;
        while (!r.EndOfList()) {
            QByteArray n = r.ReadPropName();
            if (readBase(r, n, l)) continue;
            if (n == "OneLevelPreview") {
                l.OneLevelPreview = r.ReadBoolean();
            } else if (n == "LstID") {
                l.ListID = int(r.ReadInteger());
            } else if (n == "Levels") {
                r.Expect(vaCollection);
                while (!r.EndOfList()) {
                    TValueType nv = r.NextValue();
                    if (nv == vaInt8 || nv == vaInt16 || nv == vaInt32) r.ReadInteger();
                    r.ReadListBegin();
                    TRVListLevel lv;
                    while (!r.EndOfList()) {
                        QByteArray ln = r.ReadPropName();
                        auto font = [&]() -> TRVMarkerFont& {
                            if (!lv.Font) lv.Font = TRVMarkerFont();
                            return *lv.Font;
                        };
                        if (ln == "ListType")
                            lv.ListType = readEnum(r, kListType, rvlstBullet);
                        else if (ln == "StartFrom")
                            lv.StartFrom = int(r.ReadInteger());
                        else if (ln == "ImageIndex")
                            lv.ImageIndex = int(r.ReadInteger());
                        else if (ln == "ILTag")
                            lv.ImageListTag = int(r.ReadInteger());
                        else if (ln == "FormatStringCodeW" || ln == "FormatStringCode" ||
                                 ln == "FormatString")
                            lv.FormatString = r.ReadString();
                        else if (ln == "FormatStringWCode" || ln == "FormatStringW")
                            lv.FormatStringW = r.ReadString();
                        else if (ln == "LeftIndent")
                            lv.LeftIndent = int(r.ReadInteger());
                        else if (ln == "FirstIndent")
                            lv.FirstIndent = int(r.ReadInteger());
                        else if (ln == "MarkerIndent")
                            lv.MarkerIndent = int(r.ReadInteger());
                        else if (ln == "MarkerAlignment")
                            lv.MarkerAlignment = readEnum(r, kMarkerAlign, rvmaLeft);
                        else if (ln == "Picture.Data")
                            lv.Picture = pictureFrom(r.ReadBinary());
                        else if (ln == "Font.Charset")
                            font().Charset = int(r.ReadInteger());
                        else if (ln == "Font.Color")
                            font().Color = int(r.ReadInteger());
                        else if (ln == "Font.Name")
                            font().Name = r.ReadString();
                        else if (ln == "Font.Size")
                            font().Size = int(r.ReadInteger());
                        else if (ln == "Font.Style")
                            font().Style = TFontStyles::FromBits(setBits(kFontStyle, r.ReadSet()));
                        else if (ln == "Options")
                            lv.Options =
                                TRVListLevelOptions::FromBits(setBits(kLevelOpt, r.ReadSet()));
                        else if (ln == "ImageWidth")
                            lv.ImageWidth = int(r.ReadInteger());
                        else if (ln == "ImageHeight")
                            lv.ImageHeight = int(r.ReadInteger());
                        else
                            keepUnknown(r, ln, lv.UnknownProps, unknown);
                    }
                    r.ReadListEnd();
                    if (l.Levels.size() < 256) l.Levels.push_back(std::move(lv));
                }
                r.ReadListEnd();
            } else {
                keepUnknown(r, n, l.UnknownProps, unknown);
            }
        }
        styles.push_back(std::move(l));
    });
}

QByteArray WriteStyleTemplatesCollection(const TRVStyleTemplateCollection& c) {
    TRVPersistWriter w;
    w.WriteValue(vaCollection);
    for (int i = 0; i < c.Count(); ++i) {
        const TRVStyleTemplate& t = c[i];
        w.WriteListBegin();
        w.PropStr("Name", t.Name);
        w.Prop("IDProp", t.Id);
        if (t.ParentId != -1) w.Prop("ParentId", t.ParentId);
        if (t.NextId != -1) w.Prop("NextId", t.NextId);
        if (t.Kind != rvstkParaText) w.PropIdent("Kind", kKind[t.Kind]);
        if (!t.QuickAccess) w.PropBool("QuickAccess", false);
        writeFont(w, "TextStyle.", t.TextStyle);
        writePara(w, "ParaStyle.", t.ParaStyle);
        if (!t.ValidTextProperties.Empty())
            w.WritePropName("ValidTextProps"), w.WriteSet(fontPropNames(t.ValidTextProperties));
        if (!t.ValidParaProperties.Empty())
            w.WritePropName("ValidParaProps"), w.WriteSet(paraPropNames(t.ValidParaProperties));
        writeUnknown(w, t.UnknownProps);
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return w.Data();
}

static bool parseStyleTemplatesCollection(const QByteArray& data, TRVStyleTemplateCollection& c,
                                          bool& unknown) {
    c.Clear();
    return readCollection(data, [&](TRVPersistReader& r) {
        TRVStyleTemplate t;
        while (!r.EndOfList()) {
            QByteArray n = r.ReadPropName();
            if (n == "Name")
                t.Name = r.ReadString();
            else if (n == "IDProp")
                t.Id = int(r.ReadInteger());
            else if (n == "ParentId")
                t.ParentId = int(r.ReadInteger());
            else if (n == "NextId")
                t.NextId = int(r.ReadInteger());
            else if (n == "Kind")
                t.Kind = readEnum(r, kKind, rvstkParaText);
            else if (n == "QuickAccess")
                t.QuickAccess = r.ReadBoolean();
            else if (n == "ValidTextProps")
                t.ValidTextProperties = fontPropSet(r.ReadSet());
            else if (n == "ValidParaProps")
                t.ValidParaProperties = paraPropSet(r.ReadSet());
            else if (n.startsWith("TextStyle.") && readFont(r, n.mid(10), t.TextStyle)) {
            } else if (n.startsWith("ParaStyle.") && readPara(r, n.mid(10), t.ParaStyle)) {
            } else
                keepUnknown(r, n, t.UnknownProps, unknown);
        }
        c.AddCopy(t);
    });
}

namespace {

// Documents read one after another (a build's topics) carry the same style blocks again and
// again: the last few collections of a kind read on a thread are kept with their bytes and
// copied when the same bytes come again instead of being parsed again.
template <class T>
class ReadMemo {
public:
    template <class Parse>
    bool Read(const QByteArray& data, T& out, bool& unknown, Parse parse) {
        for (size_t k = 0; k < entries_.size(); ++k) {
            if (entries_[k].data != data) continue;
            std::rotate(entries_.begin(), entries_.begin() + qsizetype(k),
                        entries_.begin() + qsizetype(k) + 1);
            out = entries_.front().value;
            unknown = unknown || entries_.front().unknown;
            return true;
        }
        bool found = false;
        const bool ok = parse(data, out, found);
        unknown = unknown || found;
        if (ok && data.size() <= kMaxKeptBytes) {
            if (entries_.size() == kEntries) entries_.pop_back();
            // A copy of the bytes: the caller's may be borrowed from a buffer that goes away.
            entries_.insert(entries_.begin(),
                            Entry{QByteArray(data.constData(), data.size()), out, found});
        }
        return ok;
    }

private:
    struct Entry {
        QByteArray data;
        T value;
        bool unknown = false;
    };
    static constexpr size_t kEntries = 4;
    static constexpr qsizetype kMaxKeptBytes = 1 << 20;
    std::vector<Entry> entries_;
};

}  // namespace

bool ReadTextStylesCollection(const QByteArray& data, std::vector<TFontInfo>& styles,
                              bool& unknown) {
    thread_local ReadMemo<std::vector<TFontInfo>> memo;
    return memo.Read(data, styles, unknown, parseTextStylesCollection);
}

bool ReadParaStylesCollection(const QByteArray& data, std::vector<TParaInfo>& styles,
                              bool& unknown) {
    thread_local ReadMemo<std::vector<TParaInfo>> memo;
    return memo.Read(data, styles, unknown, parseParaStylesCollection);
}

bool ReadListStylesCollection(const QByteArray& data, std::vector<TRVListInfo>& styles,
                              bool& unknown) {
    thread_local ReadMemo<std::vector<TRVListInfo>> memo;
    return memo.Read(data, styles, unknown, parseListStylesCollection);
}

bool ReadStyleTemplatesCollection(const QByteArray& data, TRVStyleTemplateCollection& c,
                                  bool& unknown) {
    thread_local ReadMemo<TRVStyleTemplateCollection> memo;
    return memo.Read(data, c, unknown, parseStyleTemplatesCollection);
}

}  // namespace fxn

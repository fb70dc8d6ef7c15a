/*
 * Builds the styles, font table and numbering parts of a DOCX package as XML text appended to a
 * byte array. The styles and font table come straight from the document's style sheet, while
 * numbering also needs the restart markers found in the text. TRVDocXListRestarts gathers those
 * first; its instance counts and restart lists must agree, because w:num ids are handed out by
 * running through both. SaveOOXMLListTable then writes the lists and turns the counts held in the
 * saving data into the first w:num id of each list, which replaces them there.
 */
#include "richtext/RVDocXStyles.h"

#include <functional>

#include "richtext/RVCSS.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXBody.h"
#include "richtext/RVRTFItems.h"
#include "richtext/RVRTFSave.h"

namespace fxn {

namespace {

QByteArray num(qint64 v) {
    return QByteArray::number(v);
}

// The value goes in unescaped, so text that may hold quotes or markup must pass through
// MakeOOXMLAttrText first.
QByteArray val(const char* name, const QByteArray& v) {
    return QByteArray("<w:") + name + " w:val=\"" + v + "\"/>";
}

// One style element of a template: the paragraph part or the character part.
QByteArray templateStyle(TCustomRVData& data, const TRVStyle& st, int n, bool charPart) {
    const TRVStyleTemplateCollection& ts = st.Templates();
    const TRVStyleTemplate& t = ts[n];
    const TRVStyleTemplate* normal = ts.NormalStyleTemplate();
    const int parent = ts.IndexOfId(t.ParentId);
    const bool paraText = t.Kind == rvstkParaText;
    // Style ids come from the template index: template 3 is "3" as a paragraph style and "c3" as a
    // character style. The prefix keeps the two halves of one template apart, and references by
    // index work before the target style is written.
    QByteArray r = charPart ? "<w:style w:type=\"character\" w:styleId=\"c" + num(n) + "\">"
                            : QByteArray("<w:style w:type=\"paragraph\"") +
                                  (&t == normal ? " w:default=\"1\"" : "") + " w:styleId=\"" +
                                  num(n) + "\">";
    QString name = t.Name;
    // Both halves of a paragraph-and-text template appear in the same style list, so the character
    // half needs a name of its own: "Quote" gives "Quote Text", made unique among the templates.
    if (charPart && paraText) name = ts.MakeNameUnique(t.Name + QStringLiteral(" Text"));
    r += val("name", MakeOOXMLAttrText(name));
    if (t.QuickAccess) r += "<w:qFormat/>";
    if (!charPart) {
        if (parent >= 0) r += val("basedOn", num(parent));
    } else if (t.Kind == rvstkText) {
        // Without a parent the style rests on "def", the default character style that
        // SaveOOXMLStylesToStream writes ahead of the first character style.
        r += val("basedOn", parent >= 0 ? "c" + num(parent) : QByteArray("def"));
    } else {
        // For the character half of a mixed template, the normal template as parent counts as no
        // parent and leads to "def" as well.
        r += val("basedOn",
                 parent >= 0 && &ts[parent] != normal ? "c" + num(parent) : QByteArray("def"));
    }
    if (!charPart) {
        const int next = ts.IndexOfId(t.NextId);
        if (next >= 0) r += val("next", num(next));
    }
    // The link is mutual: paragraph style "3" names "c3" and "c3" names "3", which lets Word treat
    // them as one linked style.
    if (paraText) r += val("link", charPart ? num(n) : "c" + num(n));
    r += OOXMLExtraCode(data, rv_docxs_StyleTemplate, nullptr, -1, n);
    if (!charPart) {
        // The parent's tab stops go along because tabs are inherited through basedOn; a template
        // without a parent passes null.
        const QByteArray p =
            OOXMLParaInfoProps(st, t.ParaStyle, t.ValidParaProperties, 0,
                               parent >= 0 ? &ts[parent].ParaStyle.Tabs : nullptr) +
            OOXMLExtraCode(data, rv_docxs_StyleTemplatePara, nullptr, -1, n);
        if (!p.isEmpty()) r += "<w:pPr>" + p + "</w:pPr>";
    }
    const QByteArray f = OOXMLFontInfoProps(st, t.TextStyle, t.ValidTextProperties) +
                         OOXMLExtraCode(data, rv_docxs_StyleTemplateText, nullptr, -1, n);
    if (!f.isEmpty()) r += "<w:rPr>" + f + "</w:rPr>";
    return r + "</w:style>";
}

// Types drawn as a symbol or picture all become "bullet". WordprocessingML has no direct match for
// some counters, so those fall back to "decimal", and a type outside the cases gives "none".
const char* numFormat(TRVListType t) {
    switch (t) {
        case rvlstBullet:
        case rvlstPicture:
        case rvlstImageList:
        case rvlstUnicodeBullet:
            return "bullet";
        case rvlstDecimal:
        case rvlstLowerGreek:
        case rvlstImageListCounter:
            return "decimal";
        case rvlstDecimalLeadingZero:
            return "decimalZero";
        case rvlstLowerAlpha:
            return "lowerLetter";
        case rvlstUpperAlpha:
            return "upperLetter";
        case rvlstLowerRoman:
            return "lowerRoman";
        case rvlstUpperRoman:
            return "upperRoman";
    }
    return "none";
}

// A level's format text with the placeholders of levels 0 to 8 as Word's level references
// "%1" .. "%9"; other placeholders become "?".
QString levelReferences(const QString& f) {
    // Levels count from 0 here and from 1 in Word, so a placeholder for level 0 becomes "%1" and
    // one for level 8 becomes "%9".
    return RVFormatPlaceholders(f, [](int level) {
        return level <= 8 ? u'%' + QString::number(level + 1) : QStringLiteral("?");
    });
}

// The result is already escaped for an attribute, so it can go directly to val. Bullets use their
// text as it stands; numbered types have their placeholders translated first.
QByteArray levelText(const TRVListLevel& lv) {
    switch (lv.ListType) {
        case rvlstBullet:
            return MakeOOXMLAttrText(lv.FormatString);
        case rvlstUnicodeBullet:
            return MakeOOXMLAttrText(lv.MarkerFormat());
        case rvlstDecimal:
        case rvlstDecimalLeadingZero:
        case rvlstLowerAlpha:
        case rvlstUpperAlpha:
        case rvlstLowerRoman:
        case rvlstUpperRoman:
        case rvlstImageListCounter:
            return MakeOOXMLAttrText(levelReferences(lv.FormatString));
        default:
            return {};
    }
}

// Here l is the level number to write, which can lie beyond the list's own levels when its last
// level is repeated. A negative picBullet means the level has no picture bullet.
QByteArray level(TCustomRVData& data, const TRVStyle& st, const TRVListLevel& lv, int l, int n,
                 int picBullet, bool useTemplates) {
    const char* jc = lv.MarkerAlignment == rvmaRight    ? "right"
                     : lv.MarkerAlignment == rvmaCenter ? "center"
                                                        : "left";
    QByteArray r = "<w:lvl w:ilvl=\"" + num(l) + "\">";
    if (picBullet >= 0) {
        r += "<w:numFmt w:val=\"bullet\"/>" + val("lvlPicBulletId", num(picBullet)) +
             "<w:lvlText w:val=\"*\"/>" + val("lvlJc", jc);
    } else {
        r += val("numFmt", numFormat(lv.ListType)) + val("lvlText", levelText(lv)) +
             val("lvlJc", jc);
        if (lv.HasNumbering()) r += OOXMLIntProp("start", lv.StartFrom);
        if (lv.Options.Has(rvloLegalStyleNumbering)) r += "<w:isLgl/>";
        // A w:lvlRestart of 0 stops the number from restarting after a higher level. Leaving the
        // element out gives Word's default, which is to restart.
        if (!lv.Options.Has(rvloLevelReset)) r += "<w:lvlRestart w:val=\"0\"/>";
    }
    r += OOXMLExtraCode(data, rv_docxs_ListStyle, nullptr, l, n);
    r += "<w:pPr><w:ind w:left=\"" + num(OOXMLTwips(&st, lv.LeftIndent)) + '"';
    // The marker position is stored as a distance from the margin, but Word wants it relative to
    // the left indent and unsigned. With a left indent of 48 and a marker at 24, hanging is 24;
    // with the marker at 60, firstLine is 12, each then converted to twips.
    if (lv.MarkerIndent < lv.LeftIndent)
        r += " w:hanging=\"" + num(OOXMLTwips(&st, lv.LeftIndent - lv.MarkerIndent)) + '"';
    else
        r += " w:firstLine=\"" + num(OOXMLTwips(&st, lv.MarkerIndent - lv.LeftIndent)) + '"';
    r += "/><w:tabs><w:tab w:val=\"num\" w:pos=\"" +
         num(OOXMLTwips(&st, lv.FirstIndent + lv.LeftIndent)) + "\"/></w:tabs></w:pPr>";
    // The range test relies on the numbered types standing together in the enumeration, from
    // rvlstDecimal to rvlstImageListCounter. A type inserted between them is taken as drawing
    // text.
    const bool drawsText = lv.ListType == rvlstBullet || lv.ListType == rvlstUnicodeBullet ||
                           (lv.ListType >= rvlstDecimal && lv.ListType <= rvlstImageListCounter);
    if (drawsText && lv.Font) {
        const QByteArray f = OOXMLMarkerFontProps(*lv.Font, useTemplates);
        if (!f.isEmpty()) r += "<w:rPr>" + f + "</w:rPr>";
    }
    return r + "</w:lvl>";
}

// Needs a document with a style sheet. The order of output is fixed by the schema: picture
// bullets, then abstract lists, then the w:num instances that refer to them.
void writeListTable(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                    const TRVDocXListRestarts& restarts) {
    const TRVStyle& st = *data.GetRVStyle();
    const bool useTemplates = RVRTFUsesStyleTemplates(data);
    out += RVDocXDeclaration;
    out += "<w:numbering " + RVDocXNamespaces(rvdxrNotes) + '>';
    // Picture bullets, numbered from 0 over every list and level.
    std::vector<std::vector<int>> bullets(st.ListStyles.size());
    int p = 0;
    for (size_t n = 0; n < st.ListStyles.size(); ++n) {
        const auto& levels = st.ListStyles[n].Levels;
        // A value of -1 marks a level without a picture bullet; level() then writes its ordinary
        // format.
        bullets[n].assign(levels.size(), -1);
        for (size_t l = 0; l < levels.size(); ++l) {
            const TRVListLevel& lv = levels[l];
            if (lv.ListType != rvlstPicture || !lv.Picture || lv.Picture->Empty()) continue;
            sd.HasNumPics = true;
            QByteArray bytes, ext;
            RVDocXPictureForSaving(*lv.Picture, bytes, ext);
            // The image counter is shared through the saving data, so file names continue from the
            // pictures already stored.
            const QByteArray name = "img" + num(++sd.ImageIndex) + '.' + ext;
            TRVDocXRelationCatalog& cat = sd.Catalogs(rvdocxpNumbering);
            if (!cat.Images) cat.Images = std::make_unique<QStringList>();
            cat.Images->append(QString::fromLatin1(name));
            sd.AddGraphic(bytes, name);
            // The relation id is the picture's 1-based place in the numbering part's image list,
            // so it must be taken after the append: the first picture gets "prId1".
            const QByteArray rel = "prId" + num(cat.Images->size());
            // Keeps the conversion from pixels to style units from working with a resolution of
            // zero.
            const int ppi = std::max(1, st.UnitsPixelsPerInch);
            const QByteArray w =
                RVGetCSSSize(st, RVConvertLength(lv.Picture->Width(), rvstuPixels, st.Units, ppi));
            const QByteArray h =
                RVGetCSSSize(st, RVConvertLength(lv.Picture->Height(), rvstuPixels, st.Units, ppi));
            out += "<w:numPicBullet w:numPicBulletId=\"" + num(p) +
                   "\"><w:pict><v:shape id=\"numpic" + num(p) + "\" style=\"width:" + w +
                   ";height:" + h + "\" o:bullet=\"t\"><v:imagedata r:id=\"" + rel +
                   "\" o:title=\"numpic" + num(p) + "\"/></v:shape></w:pict></w:numPicBullet>";
            bullets[n][l] = p++;
        }
    }
    for (size_t n = 0; n < st.ListStyles.size(); ++n) {
        const auto& levels = st.ListStyles[n].Levels;
        int numbered = 0;
        for (const TRVListLevel& lv : levels) numbered += lv.HasNumbering() ? 1 : 0;
        // A list with levels that are all numbered or all unnumbered is "multilevel"; a mix, such
        // as four numbered levels out of nine, is "hybridMultilevel", and so is a list without
        // levels.
        const char* type = levels.size() == 1 ? "singleLevel"
                           : !levels.empty() && (numbered == 0 || numbered == int(levels.size()))
                               ? "multilevel"
                               : "hybridMultilevel";
        out += "<w:abstractNum w:abstractNumId=\"" + num(qint64(n)) + "\">" +
               val("multiLevelType", type) +
               OOXMLExtraCode(data, rv_docxs_ListStyle, nullptr, -1, int(n));
        // A list with several levels is filled up to Word's nine by repeating its last one: with
        // three levels, levels 3 to 8 are written from index 2. An empty list gets a count of 0,
        // so the size minus one below is not reached for it.
        const int count = levels.size() == 1 ? 1 : levels.empty() ? 0 : 9;
        for (int l = 0; l < count; ++l) {
            const size_t k = std::min(size_t(l), levels.size() - 1);
            out += level(data, st, levels[k], l, int(n), bullets[n][k], useTemplates);
        }
        out += "</w:abstractNum>";
    }
    // On entry this holds the number of w:num instances per list, the plain one included; at the
    // end it is overwritten with first ids. It is a reference, so the saving data itself changes.
    std::vector<int>& counts = sd.ListOverrideOffsetsList1;
    int id = 1;
    for (size_t n = 0; n < st.ListStyles.size(); ++n) {
        const QByteArray abs = "<w:abstractNumId w:val=\"" + num(qint64(n)) + "\"/>";
        // Each list gets its plain instance first and then one instance per restart, so the ids of
        // a list are consecutive. A count of 1 or less means no restarts.
        out += "<w:num w:numId=\"" + num(id++) + "\">" + abs + "</w:num>";
        if (n >= counts.size() || counts[n] <= 1) continue;
        for (const auto& [level, start] : restarts.Of(n))
            out += "<w:num w:numId=\"" + num(id++) + "\">" + abs + "<w:lvlOverride w:ilvl=\"" +
                   num(std::min(level, 8)) + "\"><w:startOverride w:val=\"" + num(start) +
                   "\"/></w:lvlOverride></w:num>";
    }
    out += "</w:numbering>";
    std::vector<int> first(counts.size());
    // A running sum that must match the ids given out above: counts of 3, 1 and 2 give first ids
    // 1, 4 and 5. This holds only if each list has one restart fewer than its count.
    for (size_t i = 0; i < counts.size(); ++i) first[i] = i == 0 ? 1 : first[i - 1] + counts[i - 1];
    counts = first;
    sd.ListOverrideOffsetsList2 = first;
}

}  // namespace

void SaveOOXMLStylesToStream(TCustomRVData& data, QByteArray& out) {
    out += RVDocXDeclaration;
    out += "<w:styles " + RVDocXNamespaces(rvdxrStyles) + '>';
    // Line spacing of 240 with the "auto" rule is single spacing, and the size is in half-points,
    // so 20 means 10 points.
    out +=
        "<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:before=\"0\" "
        "w:line=\"240\" w:lineRule=\"auto\"/><w:widowControl w:val=\"0\"/></w:pPr>"
        "</w:pPrDefault><w:rPrDefault><w:rPr>" +
        OOXMLFontsProp(QStringLiteral("Arial")) +
        "<w:sz w:val=\"20\"/></w:rPr></w:rPrDefault></w:docDefaults>";
    const TRVStyle* st = data.GetRVStyle();
    if (st && RVRTFUsesStyleTemplates(data)) {
        const TRVStyleTemplateCollection& ts = st->Templates();
        bool def = false;
        for (int n = 0; n < ts.Count(); ++n) {
            const TRVStyleTemplateKind kind = ts[n].Kind;
            // The default character style is written once, before the first template with a
            // character part, since such styles may be based on it. Paragraph-only templates do
            // not cause it to be written.
            if (!def && kind != rvstkPara) {
                out +=
                    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"def\"><w:name "
                    "w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
                    "<w:unhideWhenUsed/></w:style>";
                def = true;
            }
            if (kind != rvstkText) out += templateStyle(data, *st, n, false);
            if (kind != rvstkPara) out += templateStyle(data, *st, n, true);
        }
    } else {
        // Without style templates a single default paragraph style is enough.
        out +=
            "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"0\"><w:name "
            "w:val=\"Normal\"/><w:qFormat/></w:style>";
    }
    out += "</w:styles>";
}

void SaveOOXMLFontTableToStream(TCustomRVData& data, QByteArray& out) {
    out += RVDocXDeclaration;
    out += "<w:fonts " + RVDocXNamespaces(rvdxrStyles) + '>';
    if (const TRVStyle* style = data.GetRVStyle()) {
        TRVRTFTables tables;
        std::vector<int> styleToFont, templateToFont;
        // The font list is built by the same routine as for RTF; the two index maps it also fills
        // are not needed here.
        MakeFontTable(*style, RVRTFUsesStyleTemplates(data), tables, styleToFont, templateToFont);
        for (const TRVRTFFontTableItem& f : tables.FFontTable) {
            // Room for two hex digits and the terminator. The mask limits the charset to one byte,
            // so 204 becomes "CC" and nothing is cut off.
            char cs[3];
            std::snprintf(cs, sizeof cs, "%02X", unsigned(f.Charset) & 0xFF);
            out += "<w:font w:name=\"" + MakeOOXMLAttrText(f.FontName) + "\"><w:charset w:val=\"" +
                   cs + "\"/></w:font>";
        }
    }
    out += "</w:fonts>";
}

// Both vectors get one entry per list style present at construction, and this size bounds what
// later calls can record.
TRVDocXListRestarts::TRVDocXListRestarts(const TRVStyle& style)
    : style_(style), counted_(style.ListStyles.size()), lists_(style.ListStyles.size()) {}

// Restarts are collected depth first in document order, entering the nested documents of an item
// right after the item itself. That order decides which w:num instance stands for which restart.
void TRVDocXListRestarts::Add(TCustomRVData& doc) {
    FillRTFTables(doc, nullptr, counted_);
    // A std::function is used because the lambda has to call itself by name.
    const std::function<void(TCustomRVData&)> walk = [&](TCustomRVData& d) {
        for (int i = 0; i < d.ItemCount(); ++i) {
            TCustomRVItemInfo* item = d.GetItem(i);
            const auto* m = item->StyleNo == rvsListMarker
                                ? static_cast<const TRVMarkerItemInfo*>(item)
                                : nullptr;
            // A list added to the style sheet after these were made has no restarts here.
            if (m && RVRTFIsRestartMarker(style_, *m) && size_t(m->ListNo) < lists_.size())
                lists_[size_t(m->ListNo)].emplace_back(m->Level, m->StartFrom);
            for (TCustomRVData* sub : item->GetSubRVDataList())
                if (sub) walk(*sub);
        }
    };
    walk(doc);
}

// The other document's restarts go behind those already held, so its instances follow this one's.
// Lists beyond the shorter of the two sets are ignored.
void TRVDocXListRestarts::Add(const TRVDocXListRestarts& other) {
    for (size_t n = 0; n < lists_.size() && n < other.lists_.size(); ++n) {
        counted_[n] += other.counted_[n];
        lists_[n].insert(lists_[n].end(), other.lists_[n].begin(), other.lists_[n].end());
    }
}

// Adds the plain instance that every list has besides its restarts: counts of 2, 0 and 1 give 3, 1
// and 2.
std::vector<int> TRVDocXListRestarts::Instances() const {
    std::vector<int> r = counted_;
    for (int& n : r) ++n;
    return r;
}

// The current part is shared saving state, so it is put back on success and on an exception alike;
// otherwise later work would still be attributed to the numbering part.
void SaveOOXMLListTable(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                        const TRVDocXListRestarts& restarts) {
    const TRVDocXPart part = sd.CurPart;
    sd.CurPart = rvdocxpNumbering;
    try {
        writeListTable(data, out, sd, restarts);
    } catch (...) {
        sd.CurPart = part;
        throw;
    }
    sd.CurPart = part;
}

}  // namespace fxn

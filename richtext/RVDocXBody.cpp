#include "richtext/RVDocXBody.h"

#include "richtext/RVHTMLText.h"

namespace fxn {

namespace {

// Replaces what XML cannot hold by "?"; keep: extra characters kept besides TAB.
QString cleanXMLChars(const QString& s, bool keepLineEnds) {
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
            QChar::isLowSurrogate(s[i + 1].unicode())) {
            r += s[i];
            r += s[++i];
            continue;
        }
        const bool control = c < 32 && c != 9 && !(keepLineEnds && (c == 10 || c == 13));
        if (control || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            r += u'?';
        else
            r += s[i];
    }
    return r;
}

QByteArray escape(const QString& s, bool attr) {
    QByteArray u = cleanXMLChars(s, false).toUtf8();
    QByteArray r;
    r.reserve(u.size());
    for (char c : u) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '"':
                r += attr ? "&quot;" : "\"";
                break;
            case '\'':
                r += attr ? "&apos;" : "'";
                break;
            default:
                r += c;
        }
    }
    return r;
}

}  // namespace

QByteArray MakeOOXMLText(const QString& s) {
    return escape(s, false);
}
QByteArray MakeOOXMLAttrText(const QString& s) {
    return escape(s, true);
}

QByteArray MakeOOXMLURL(const QString& s, bool percentEncoded) {
    const QByteArray e = escape(s, true);
    QByteArray r;
    r.reserve(e.size());
    for (char c : e) {
        const bool enc =
            c == '\n' || c == '\r' || c == ' ' || (!percentEncoded && (c == '%' || c == '+'));
        if (enc)
            r += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        else
            r += c;
    }
    return r;
}

QByteArray OOXMLColor(TColor color, bool allowAuto) {
    if (allowAuto && (color == clWindowText || color == clNone)) return "auto";
    const quint32 rgb = quint32(RVColorToRGB(color));
    char buf[7];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return buf;
}

QByteArray OOXMLTextElement(const char* name, const QString& text) {
    QByteArray r = "<";
    r += name;
    if (text.startsWith(u' ') || text.endsWith(u' ')) r += " xml:space=\"preserve\"";
    r += '>';
    r += MakeOOXMLText(text);
    r += "</";
    r += name;
    r += '>';
    return r;
}

QByteArray OOXMLRunProperties(const TFontInfo& f, const TFontInfo& base) {
    QByteArray p;
    if (f.FontName != base.FontName) {
        const QByteArray n = MakeOOXMLAttrText(f.FontName);
        p += "<w:rFonts w:ascii=\"" + n + "\" w:hAnsi=\"" + n + "\" w:cs=\"" + n +
             "\" w:eastAsia=\"" + n + "\"/>";
    }
    auto flag = [&](TFontStyle s, const char* tag) {
        if (f.Style.Has(s) != base.Style.Has(s))
            p += f.Style.Has(s) ? QByteArray("<") + tag + "/>"
                                : QByteArray("<") + tag + " w:val=\"0\"/>";
    };
    flag(fsBold, "w:b");
    flag(fsItalic, "w:i");
    flag(fsStrikeOut, "w:strike");
    if (f.Color != base.Color) p += "<w:color w:val=\"" + OOXMLColor(f.Color, true) + "\"/>";
    if (f.SizeDouble != base.SizeDouble)
        p += "<w:sz w:val=\"" + QByteArray::number(f.SizeDouble) + "\"/>";
    if (f.Style.Has(fsUnderline) != base.Style.Has(fsUnderline))
        p += f.Style.Has(fsUnderline) ? "<w:u w:val=\"single\"/>" : "<w:u w:val=\"none\"/>";
    if (f.BackColor != base.BackColor && f.BackColor != clNone)
        p += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + OOXMLColor(f.BackColor, true) +
             "\"/>";
    if (f.SubSuperScriptType != base.SubSuperScriptType) {
        const char* v = f.SubSuperScriptType == rvsssSubscript     ? "subscript"
                        : f.SubSuperScriptType == rvsssSuperScript ? "superscript"
                                                                   : "baseline";
        p += QByteArray("<w:vertAlign w:val=\"") + v + "\"/>";
    }
    return p;
}

QByteArray OOXMLParaProperties(const TRVStyle& style, const TParaInfo& p) {
    const TParaInfo def;
    QByteArray r;
    if (p.Alignment != def.Alignment) {
        static const char* const jc[] = {"left", "right", "center", "both", "distribute"};
        r += QByteArray("<w:jc w:val=\"") + jc[p.Alignment] + "\"/>";
    }
    if (p.OutlineLevel > 0 && p.OutlineLevel <= 9)
        r += "<w:outlineLvl w:val=\"" + QByteArray::number(p.OutlineLevel - 1) + "\"/>";
    if (p.LeftIndent || p.RightIndent || p.FirstIndent) {
        r += "<w:ind";
        if (p.LeftIndent) r += " w:left=\"" + QByteArray::number(style.ToTwips(p.LeftIndent)) + '"';
        if (p.RightIndent)
            r += " w:right=\"" + QByteArray::number(style.ToTwips(p.RightIndent)) + '"';
        if (p.FirstIndent < 0)
            r += " w:hanging=\"" + QByteArray::number(style.ToTwips(-p.FirstIndent)) + '"';
        else if (p.FirstIndent > 0)
            r += " w:firstLine=\"" + QByteArray::number(style.ToTwips(p.FirstIndent)) + '"';
        r += "/>";
    }
    if (p.SpaceBefore || p.SpaceAfter) {
        r += "<w:spacing";
        if (p.SpaceBefore)
            r += " w:before=\"" + QByteArray::number(style.ToTwips(p.SpaceBefore)) + '"';
        if (p.SpaceAfter)
            r += " w:after=\"" + QByteArray::number(style.ToTwips(p.SpaceAfter)) + '"';
        r += "/>";
    }
    return r;
}

namespace {

class BodyWriter {
public:
    BodyWriter(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd)
        : data_(data), out_(out), sd_(sd), style_(data.GetRVStyle()) {}

    void walk(bool root) {
        for (int i = 0; i < data_.ItemCount(); ++i) {
            TCustomRVItemInfo& item = *data_.GetItem(i);
            if (item.PageBreakBefore() && !(root && i == 0)) {
                closePara();
                out_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
            }
            if (i == 0 || item.IsParaStart() || !paraOpen_)
                openPara(item.ParaNo);
            else if (item.BR()) {
                closeLink();
                out_ += "<w:r><w:br/></w:r>";
            }
            writeItem(i, item);
        }
        closePara();
        if (data_.ItemCount() == 0 && !root) out_ += "<w:p/>";
    }

private:
    void openPara(int paraNo) {
        closePara();
        paraOpen_ = true;
        out_ += "<w:p>";
        if (!style_ || paraNo < 0 || paraNo >= int(style_->ParaStyles.size())) return;
        const QByteArray ppr = OOXMLParaProperties(*style_, style_->ParaStyles[size_t(paraNo)]);
        if (!ppr.isEmpty()) out_ += "<w:pPr>" + ppr + "</w:pPr>";
    }
    void closePara() {
        if (!paraOpen_) return;
        closeLink();
        out_ += "</w:p>";
        paraOpen_ = false;
    }
    void closeLink() {
        if (!linkOpen_) return;
        out_ += "</w:hyperlink>";
        linkOpen_ = false;
        linkTarget_.clear();
    }
    void setLink(int itemNo, TCustomRVItemInfo& item) {
        const bool jump = item.IsTextItem() && style_ &&
                          item.StyleNo < int(style_->TextStyles.size()) &&
                          style_->TextStyles[size_t(item.StyleNo)].Jump;
        QString target, extras;
        if (jump)
            data_.GetRootEvents()->WriteHyperlink(item.Tag, data_, itemNo, rvsfDocX, target,
                                                  extras);
        if (linkOpen_ && target == linkTarget_) return;
        closeLink();
        if (target.isEmpty()) return;
        linkTarget_ = target;
        linkOpen_ = true;
        out_ += "<w:hyperlink";
        const qsizetype hash = target.indexOf(u'#');
        const QString url = hash < 0 ? target : target.left(hash);
        const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
        if (!url.isEmpty()) {
            QString t = url;
            if (t.size() > 1 && t[1] == u':' && t[0].isLetter())
                t = QStringLiteral("file:///") + t;
            else if (t.startsWith(u'/'))
                t = QStringLiteral("file://") + t;
            out_ += " r:id=\"hrId" + QByteArray::number(sd_.CurCatalog().AddHyperlink(t)) + '"';
        }
        if (!anchor.isEmpty()) out_ += " w:anchor=\"" + MakeOOXMLURL(anchor, false) + '"';
        out_ += '>';
    }
    void bookmark(const TRVCPInfo* cp) {
        if (!cp || cp->Name.isEmpty()) return;
        QString name = cp->Name;
        for (QChar& c : name)
            if (!c.isLetterOrNumber()) c = u'_';
        name.truncate(43);
        const QByteArray id = QByteArray::number(sd_.BookmarkIndex++);
        out_ += "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + MakeOOXMLAttrText(name) +
                "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
    }
    void writeItem(int itemNo, TCustomRVItemInfo& item) {
        bookmark(item.Checkpoint.get());
        setLink(itemNo, item);
        if (item.IsTextItem()) {
            const int st = data_.GetActualTextStyle(item);
            QByteArray rpr;
            if (style_ && st >= 0 && st < int(style_->TextStyles.size()))
                rpr = OOXMLRunProperties(style_->TextStyles[size_t(st)], TFontInfo());
            if (data_.IsHiddenItem(itemNo)) rpr += "<w:vanish/>";
            out_ += "<w:r>";
            if (!rpr.isEmpty()) out_ += "<w:rPr>" + rpr + "</w:rPr>";
            out_ += OOXMLTextElement("w:t", item.ItemText);
            out_ += "</w:r>";
        } else if (item.StyleNo == rvsFootnote || item.StyleNo == rvsEndnote) {
            writeNote(static_cast<TCustomRVNoteItemInfo&>(item));
        } else if (item.StyleNo == rvsNoteReference) {
            out_ += sd_.CurPart == rvdocxpEndnotes ? "<w:r><w:endnoteRef/></w:r>"
                                                   : "<w:r><w:footnoteRef/></w:r>";
        } else if (item.StyleNo == rvsTab) {
            out_ += "<w:r><w:tab/></w:r>";
        }
    }

    // A note's reference run; its body goes into the notes collected for the notes part. Notes
    // are written only from the main document, headers and footers (never nested).
    void writeNote(TCustomRVNoteItemInfo& note) {
        const TRVDocXPart part = sd_.CurPart;
        const bool allowed = !sd_.CurInTextBox && part != rvdocxpNumbering &&
                             part != rvdocxpFootnotes && part != rvdocxpEndnotes;
        if (!allowed || !note.Document) {
            out_ += "<w:r/>";
            return;
        }
        const bool foot = note.StyleNo == rvsFootnote;
        const int id = foot ? ++sd_.FootnoteIndex : ++sd_.EndnoteIndex;
        const QByteArray n = QByteArray::number(id);
        out_ += foot ? "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>"
                       "<w:footnoteReference w:id=\"" +
                           n + "\"/></w:r>"
                     : "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>"
                       "<w:endnoteReference w:id=\"" +
                           n + "\"/></w:r>";
        QByteArray& notes = foot ? sd_.FootnotesStream : sd_.EndnotesStream;
        notes += (foot ? "<w:footnote w:id=\"" : "<w:endnote w:id=\"") + n + "\">";
        sd_.CurPart = foot ? rvdocxpFootnotes : rvdocxpEndnotes;
        try {
            BodyWriter(*note.Document, notes, sd_).walk(false);
        } catch (...) {
            sd_.CurPart = part;
            throw;
        }
        sd_.CurPart = part;
        notes += foot ? "</w:footnote>" : "</w:endnote>";
    }

    TCustomRVData& data_;
    QByteArray& out_;
    TRVDocXSavingData& sd_;
    TRVStyle* style_;
    bool paraOpen_ = false;
    bool linkOpen_ = false;
    QString linkTarget_;
};

}  // namespace

void SaveOOXMLDocumentToStream(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                               bool root, TColor color) {
    const char* tag = sd.CurPart == rvdocxpHeader || sd.CurPart == rvdocxpHeader1 ||
                              sd.CurPart == rvdocxpHeaderEven
                          ? "w:hdr"
                      : sd.CurPart == rvdocxpFooter || sd.CurPart == rvdocxpFooter1 ||
                              sd.CurPart == rvdocxpFooterEven
                          ? "w:ftr"
                          : "w:document";
    const bool main = sd.CurPart == rvdocxpMain;
    if (root) {
        out += RVDocXDeclaration;
        out += QByteArray("<") + tag + ' ' + RVDocXNamespaces(rvdxrDocument) + '>';
        if (main) {
            if (color != clNone && color != clWindow)
                out += "<w:background w:color=\"" + OOXMLColor(color, true) + "\"/>";
            out += "<w:body>";
        }
    }
    BodyWriter(data, out, sd).walk(root);
    if (root) {
        if (main) {
            if (data.ItemCount() == 0) out += "<w:p/>";
            out += "<w:sectPr>" + sd.SectProps + "</w:sectPr></w:body>";
        } else if (data.ItemCount() == 0) {
            out += "<w:p/>";
        }
        out += QByteArray("</") + tag + '>';
    }
}

}  // namespace fxn

// Rich-text plain-text output: the document as lines of text in UTF-16 or a code page.
#include "richtext/RVText.h"

#include <QFile>
#include <QFileInfo>

#include "richtext/RVHTMLText.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVSymbolFonts.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Builds the plain text of a document in memory and writes it as UTF-16 or in a code page.
// RVSaveText opens the file and hands it to one of two stream writers, which fill a
// TRVTextSavingData and ask RVDocumentText for the root document's text. RVDocumentText walks the
// items through RVItemAsText, which deals with text items itself and passes the others to
// builtInText. Table cells and note documents go back into RVDocumentText with root false, sharing
// the same settings, so the recursion follows the nesting of the document.
const QString CRLF = QStringLiteral("\r\n");

// Text items take the flag from their text style, other items carry their own. A missing style or
// a style number past the end of the table counts as visible.
bool itemHidden(TCustomRVData& d, const TCustomRVItemInfo& item) {
    if (item.StyleNo >= 0) {
        const TRVStyle* st = d.GetRVStyle();
        return st && item.StyleNo < int(st->TextStyles.size()) &&
               st->TextStyles[size_t(item.StyleNo)].Options.Has(rvteoHidden);
    }
    auto* nt = dynamic_cast<const TRVNonTextItemInfo*>(&item);
    return nt && nt->Hidden;
}

// The ASCII text of a "Symbol" byte in 8-bit output.
const char* symbolByteText(int b) {
    if ((b >= 0xA7 && b <= 0xAA) || b == 0xB7 || b == 0xD7 || b == 0xE0) return "*";
    switch (b) {
        case 0xAB:
            return "<->";
        case 0xAC:
            return "<-";
        case 0xAE:
            return "->";
        case 0xB1:
            return "+/-";
        case 0xDB:
            return "<=>";
        case 0xDC:
            return "<=";
        case 0xDE:
            return "=>";
        default:
            return "?";
    }
}

// The ASCII text of a "Wingdings" byte in 8-bit output.
QString wingdingsByteText(int b) {
    auto in = [b](int lo, int hi) { return b >= lo && b <= hi; };
    if (b == 0x4A) return QStringLiteral(":)");
    if (b == 0x4B) return QStringLiteral(":|");
    if (b == 0x4C) return QStringLiteral(":(");
    if (b == 0x6A) return QStringLiteral("et");
    if (b == 0x6B) return QStringLiteral("&");
    if (in(0x6C, 0x6E) || in(0x71, 0x77) || in(0x7A, 0x7C) || in(0x9E, 0xC2))
        return QStringLiteral("*");
    if (b == 0x6F || b == 0x70) return QStringLiteral("[ ]");
    if (b == 0x78 || b == 0xFD) return QStringLiteral("[x]");
    // Two runs of ten bytes become digits in brackets: 0x85 gives "(5)" and 0x8D gives "(2)". The
    // byte between the runs, 0x8A, falls through to "?".
    if (in(0x80, 0x89)) return u'(' + QString::number(b - 0x80) + u')';
    if (in(0x8B, 0x94)) return u'(' + QString::number(b - 0x8B) + u')';
    if (b == 0xD7 || b == 0xDB || b == 0xDF) return QStringLiteral("<-");
    if (b == 0xD8 || b == 0xDC || b == 0xE0) return QStringLiteral("->");
    if (b == 0xD9 || b == 0xDD || b == 0xE1 || b == 0xE9 || b == 0xF1) return QStringLiteral("^");
    if (b == 0xDE || b == 0xE2 || b == 0xEA || b == 0xF2 || b == 0xFC) return QStringLiteral("v");
    if (b == 0xE7 || b == 0xEF) return QStringLiteral("=>");
    if (b == 0xE8 || b == 0xF0) return QStringLiteral("<=");
    if (b == 0xF3) return QStringLiteral("<=>");
    if (b == 0xFE) return QStringLiteral("[v]");
    return QStringLiteral("?");
}

const TRVStyle* styleOfData(TCustomRVData& d) {
    return d.GetRVStyle();
}

}  // namespace

// Fonts numbered 0 and 1 by RVSymbolFontNo use the two tables above; text in other fonts comes
// back untouched.
QString RVSymbolTextForANSI(const QString& text, const QString& fontName) {
    const int font = RVSymbolFontNo(fontName);
    if (font != 0 && font != 1) return text;
    QString out;
    for (const char b : RVSymbolBytes(text)) {
        // Where char is signed, a byte such as 0xB7 would be negative and miss the table entries,
        // hence the unsigned cast.
        const int v = static_cast<unsigned char>(b);
        out += font == 0 ? QString::fromLatin1(symbolByteText(v)) : wingdingsByteText(v);
    }
    return out;
}

namespace {

// A note without a document gives empty text. Passing root as false keeps the endnote list from
// being added inside the note.
QString noteText(TCustomRVNoteItemInfo& note, TRVTextSavingData& sd) {
    return note.Document ? RVDocumentText(*note.Document, sd, false) : QString();
}

// Expects a non-text item. The static casts rely on the style number matching the item's class.
QString builtInText(TCustomRVData& d, int itemNo, TRVTextSavingData& sd) {
    TCustomRVItemInfo* item = d.GetItem(itemNo);
    switch (item->StyleNo) {
        case rvsTab:
            return QStringLiteral("\t");
        case rvsBreak: {
            auto& br = static_cast<TRVBreakItemInfo&>(*item);
            const TRVStyle* st = d.GetRVStyle();
            // The choice of character needs the width in pixels at 96 per inch. A width of 2
            // pixels in a 192 ppi style becomes 1 and draws "-"; at 96 ppi it stays 2 and draws
            // "=". A stored resolution of 0 is read as 96, which avoids a division by zero.
            int px = br.LineWidth;
            if (st && st->Units != rvstuPixels)
                px = RVConvertLength(br.LineWidth, st->Units, rvstuPixels, 96);
            else if (st)
                px = br.LineWidth * 96 / (st->UnitsPixelsPerInch ? st->UnitsPixelsPerInch : 96);
            return QString(std::max(1, sd.LineWidth), px < 2 ? u'-' : u'=');
        }
        case rvsListMarker: {
            auto& m = static_cast<TRVMarkerItemInfo&>(*item);
            const TRVStyle* st = d.GetRVStyle();
            if (!st || m.ListNo < 0 || m.ListNo >= int(st->ListStyles.size()) || m.Level < 0)
                return {};
            const auto& levels = st->ListStyles[size_t(m.ListNo)].Levels;
            if (levels.empty()) return {};
            // A level deeper than the list style defines uses the last one: level 5 in a list of
            // three levels reads index 2.
            const TRVListLevel& l = levels[size_t(std::min(m.Level, int(levels.size()) - 1))];
            switch (l.ListType) {
                case rvlstPicture:
                case rvlstImageList:
                case rvlstImageListCounter:
                    return QStringLiteral("* ");
                case rvlstUnicodeBullet:
                    if (sd.ForANSI && l.Font)
                        return RVSymbolTextForANSI(l.FormatStringW, l.Font->Name) + u' ';
                    return l.FormatStringW + u' ';
                case rvlstDecimalLeadingZero:
                case rvlstLowerGreek:
                    return {};
                default:
                    if (sd.ForANSI && l.Font)
                        return RVSymbolTextForANSI(m.DisplayString, l.Font->Name) + u' ';
                    // The stored number text is used as it stands, so RVDocumentText runs
                    // RVUpdateListMarkers before it visits the items.
                    return m.DisplayString + u' ';
            }
        }
        case rvsTable: {
            auto& t = static_cast<TRVTableItemInfo&>(*item);
            const QString colSep = t.TextColSeparator.isEmpty() ? CRLF : t.TextColSeparator;
            const QString rowSep = t.TextRowSeparator.isEmpty() ? CRLF : t.TextRowSeparator;
            QStringList rows;
            for (const TRVTableRow& row : t.Rows) {
                QStringList cells;
                // Places covered by a span hold null and add neither text nor separator: a row of
                // three places whose first cell spans two gives two texts with one separator. A
                // fully covered row still adds an empty entry, so the row separators stay.
                for (const auto& c : row.Cells)
                    if (c) cells << RVDocumentText(*c, sd, false);
                rows << cells.join(colSep);
            }
            return rows.join(rowSep);
        }
        case rvsFootnote:
        case rvsSidenote:
            if (sd.TextOnly) return {};
            return QStringLiteral(" [") + noteText(static_cast<TCustomRVNoteItemInfo&>(*item), sd) +
                   u']';
        case rvsTextBox:
            if (sd.TextOnly) return {};
            return u'[' + noteText(static_cast<TCustomRVNoteItemInfo&>(*item), sd) + u']';
        case rvsEndnote:
            if (sd.TextOnly) return {};
            // Just the mark goes here; the note's body follows in the list at the end of the root
            // document.
            return u'[' + static_cast<TCustomRVNoteItemInfo&>(*item).Text + u']';
        case rvsNoteReference:
            return d.GetNoteText();
        default:
            break;
    }
    if (auto* label = dynamic_cast<TRVLabelItemInfo*>(item)) return label->Text;
    return item->AsText(d, itemNo, item->ItemText, sd);
}

// Goes depth first, so an endnote inside a table is listed before those that follow the table. The
// pointers stay owned by their documents.
void collectEndnotes(TCustomRVData& d, std::vector<TCustomRVNoteItemInfo*>& out) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* it = d.GetItem(i);
        if (it->StyleNo == rvsEndnote) out.push_back(static_cast<TCustomRVNoteItemInfo*>(it));
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(it))
            for (TCustomRVData* c : t->GetSubRVDataList())
                if (c) collectEndnotes(*c, out);
    }
}

}  // namespace

QString RVItemAsText(TCustomRVData& d, int itemNo, TRVTextSavingData& sd) {
    TCustomRVItemInfo* item = d.GetItem(itemNo);
    TRVDataRootEvents* ev = d.GetRootEvents();
    QString supplied;
    if (item->StyleNo >= 0) {
        // In text-only mode hidden items leave before the event handler is asked.
        if (sd.TextOnly && itemHidden(d, *item)) return {};
        // Text supplied by the handler is returned as is, without symbol conversion, even for
        // 8-bit output.
        if (ev && ev->SaveItemToFile(sd.Path, d, itemNo, rvsfText, supplied)) return supplied;
        const TRVStyle* st = styleOfData(d);
        // This must come before the Unicode conversion below, since 8-bit output wants the ASCII
        // look-alikes instead.
        if (sd.ForANSI && st && item->StyleNo < int(st->TextStyles.size()))
            return RVSymbolTextForANSI(item->ItemText,
                                       st->TextStyles[size_t(item->StyleNo)].FontName);
        if (st && item->StyleNo < int(st->TextStyles.size())) {
            const int font = RVSymbolFontNo(st->TextStyles[size_t(item->StyleNo)].FontName);
            if (font >= 0) return RVSymbolToUnicode(item->ItemText, font);
        }
        return item->ItemText;
    }
    // Text-only output keeps a non-text item only if it is visible and reports rvbpAlwaysInText.
    if (sd.TextOnly && (itemHidden(d, *item) || !item->GetBoolValue(rvbpAlwaysInText))) return {};
    if (ev && ev->SaveItemToFile(sd.Path, d, itemNo, rvsfText, supplied)) return supplied;
    return builtInText(d, itemNo, sd);
}

// List markers are updated for each document visited, nested ones included, but sequence numbers
// just once, from the root.
QString RVDocumentText(TCustomRVData& d, TRVTextSavingData& sd, bool root) {
    RVUpdateListMarkers(d);
    if (root) RVUpdateSeqNumbers(d);
    QString out;
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        if (i > 0) {
            // Skipping here also drops the item's line break, so a hidden paragraph leaves no
            // empty line. Item 0 has no break before it, and RVItemAsText returns empty text if it
            // is hidden.
            if (sd.TextOnly && itemHidden(d, *item)) continue;
            if (!item->SameAsPrev()) out += CRLF;
        }
        out += RVItemAsText(d, i, sd);
    }
    if (root && !sd.TextOnly) {
        std::vector<TCustomRVNoteItemInfo*> notes;
        collectEndnotes(d, notes);
        if (!notes.empty()) {
            out += CRLF;
            // The separator is a third of the line width: 80 gives 26 dashes. At a width of 2 or
            // less it is left out, but both line breaks stay and leave an empty line.
            if (sd.LineWidth > 2) out += QString(sd.LineWidth / 3, u'-');
            out += CRLF;
            QStringList texts;
            for (auto* n : notes) texts << noteText(*n, sd);
            out += texts.join(CRLF);
        }
    }
    return out;
}

// The bytes are complete before the single write, so an exception while building them leaves the
// stream untouched and returns false. A short write also returns false.
bool RVSaveTextToStreamW(TCustomRVData& data, QIODevice& stream, const QString& path, int lineWidth,
                         bool textOnly, bool writeSignature) {
    TRVTextSavingData sd;
    sd.LineWidth = lineWidth;
    sd.TextOnly = textOnly;
    sd.WriteSignature = writeSignature;
    sd.Path = path;
    try {
        QByteArray bytes;
        if (writeSignature) bytes += "\xFF\xFE";
        const QString text = RVDocumentText(data, sd, true);
        for (QChar c : text) {
            // Writing the low byte first by hand gives the same order on every host: U+0041
            // becomes 41 00. Characters beyond U+FFFF go out as their two surrogates.
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
        return stream.write(bytes) == bytes.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool RVSaveTextToStreamA(TCustomRVData& data, QIODevice& stream, const QString& path, int lineWidth,
                         bool textOnly, int codePage) {
    TRVTextSavingData sd;
    sd.LineWidth = lineWidth;
    sd.TextOnly = textOnly;
    // Makes symbol text turn into ASCII before the code page conversion sees it.
    sd.ForANSI = true;
    sd.Path = path;
    try {
        const QByteArray bytes = RVEncodeToCodePage(RVDocumentText(data, sd, true), codePage);
        return stream.write(bytes) == bytes.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool RVSaveText(TCustomRVData& data, const QString& fileName, int lineWidth, bool unicode,
                int codePage) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The folder, with a closing slash, reaches the event handler as sd.Path. Both calls below
    // pass textOnly as false, so notes and hidden items are written too.
    const QString path = QFileInfo(fileName).absolutePath() + u'/';
    return unicode ? RVSaveTextToStreamW(data, f, path, lineWidth, false, true)
                   : RVSaveTextToStreamA(data, f, path, lineWidth, false, codePage);
}

}  // namespace fxn

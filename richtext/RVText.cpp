#include "richtext/RVText.h"

#include <QFile>
#include <QFileInfo>

#include "richtext/RVHTMLText.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

const QString CRLF = QStringLiteral("\r\n");

bool itemHidden(TCustomRVData& d, const TCustomRVItemInfo& item) {
    if (item.StyleNo >= 0) {
        const TRVStyle* st = d.GetRVStyle();
        return st && item.StyleNo < int(st->TextStyles.size()) &&
               st->TextStyles[size_t(item.StyleNo)].Options.Has(rvteoHidden);
    }
    auto* nt = dynamic_cast<const TRVNonTextItemInfo*>(&item);
    return nt && nt->Hidden;
}

QString noteText(TCustomRVNoteItemInfo& note, TRVTextSavingData& sd) {
    return note.Document ? RVDocumentText(*note.Document, sd, false) : QString();
}

QString builtInText(TCustomRVData& d, int itemNo, TRVTextSavingData& sd) {
    TCustomRVItemInfo* item = d.GetItem(itemNo);
    switch (item->StyleNo) {
        case rvsTab:
            return QStringLiteral("\t");
        case rvsBreak: {
            auto& br = static_cast<TRVBreakItemInfo&>(*item);
            const TRVStyle* st = d.GetRVStyle();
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
            const TRVListLevel& l = levels[size_t(std::min(m.Level, int(levels.size()) - 1))];
            switch (l.ListType) {
                case rvlstPicture:
                case rvlstImageList:
                case rvlstImageListCounter:
                    return QStringLiteral("* ");
                case rvlstUnicodeBullet:
                    return l.FormatStringW + u' ';
                case rvlstDecimalLeadingZero:
                case rvlstLowerGreek:
                    return {};
                default:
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
            return u'[' + static_cast<TCustomRVNoteItemInfo&>(*item).Text + u']';
        case rvsNoteReference:
            return d.GetNoteText();
        default:
            break;
    }
    if (auto* label = dynamic_cast<TRVLabelItemInfo*>(item)) return label->Text;
    return item->AsText(d, itemNo, item->ItemText, sd);
}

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
        if (sd.TextOnly && itemHidden(d, *item)) return {};
        if (ev && ev->SaveItemToFile(sd.Path, d, itemNo, rvsfText, supplied)) return supplied;
        return item->ItemText;
    }
    if (sd.TextOnly && (itemHidden(d, *item) || !item->GetBoolValue(rvbpAlwaysInText))) return {};
    if (ev && ev->SaveItemToFile(sd.Path, d, itemNo, rvsfText, supplied)) return supplied;
    return builtInText(d, itemNo, sd);
}

QString RVDocumentText(TCustomRVData& d, TRVTextSavingData& sd, bool root) {
    RVUpdateListMarkers(d);
    if (root) RVUpdateSeqNumbers(d);
    QString out;
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        if (i > 0) {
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
            if (sd.LineWidth > 2) out += QString(sd.LineWidth / 3, u'-');
            out += CRLF;
            QStringList texts;
            for (auto* n : notes) texts << noteText(*n, sd);
            out += texts.join(CRLF);
        }
    }
    return out;
}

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
    const QString path = QFileInfo(fileName).absolutePath() + u'/';
    return unicode ? RVSaveTextToStreamW(data, f, path, lineWidth, false, true)
                   : RVSaveTextToStreamA(data, f, path, lineWidth, false, codePage);
}

}  // namespace fxn

// The native document stream's writer: records of a document or a range of its items.
#include <functional>

#include <QBuffer>
#include "platform/files/SaveFile.h"
#include <QSaveFile>

#include "richtext/RVFInternal.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStreamUtils.h"
#include "richtext/RVStylePersist.h"

namespace fxn {

namespace {

void writeLine(QIODevice& s, const QByteArray& l) {
    StreamWriteAnsiLine(s, l);
}

// The number before the two zeros is the line count, so a caller must write exactly that many
// lines after this header. The zeros stand in the paragraph, options and tag places, and the kind
// follows as the tail: one line of plain text gives "-9 1 0 0 0 0" and the kind's number.
QByteArray docRecordHeader(int lineCount, int readType, RVFDocRecord kind) {
    return "-9 " + QByteArray::number(lineCount) + " 0 0 " + QByteArray::number(readType) + " 0 " +
           QByteArray::number(int(kind));
}

class RVFWriter {
public:
    // Options and style are taken once, here. A null style is allowed: the root records are then
    // left out and text records carry bare style numbers.
    RVFWriter(TCustomRVData& data, QIODevice& stream, bool root)
        : d_(data), s_(stream), root_(root) {
        options_ = data.GetOptions();
        style_ = data.GetRVStyle();
    }

    // Clamps the range to the items present, so -3..100 in a document of five items becomes 0..4.
    // An empty document or range answers true before the version record, leaving the stream
    // untouched. An ERichViewError from any depth becomes false here, with the bytes already
    // written left in place.
    bool Write(int first, int last) {
        try {
            if (d_.ItemCount() == 0) return true;
            first = qMax(0, first);
            last = qMin(last, d_.ItemCount() - 1);
            if (first > last) return true;
            writeLine(s_, "-8 1 3 2");
            // Null for a nested stream, which turns off both the root records and the progress
            // events in writeItems.
            TRVDocument* rootDoc = root_ ? d_.GetRootDocument() : nullptr;
            if (rootDoc && style_) writeRootRecords(*rootDoc);
            writeItems(first, last, rootDoc);
            // The end checkpoint belongs after the last item of the whole document, so a partial
            // range leaves it out. The test uses the clamped bounds.
            if (first == 0 && last == d_.ItemCount() - 1 && d_.EndCheckpoint)
                writeCheckpoint(*d_.EndCheckpoint);
            return true;
        } catch (const ERichViewError&) {
            return false;
        }
    }

private:
    bool binary() const { return options_.Has(rvfoSaveBinary); }

    // Writes a record of two lines. The name is a text line even in binary mode; the read type
    // describes just the data line after it.
    void writeBlock(RVFDocRecord kind, const QByteArray& name, const QByteArray& data) {
        int rt = binary() ? 2 : 0;
        writeLine(s_, docRecordHeader(2, rt, kind));
        writeLine(s_, name);
        RVFWriteDataLine(s_, data, rt == 2);
    }

    // Not a read-only pass: with templates on, it refreshes the modified-property marks in the
    // document's own styles before writing them.
    void writeRootRecords(TRVDocument& root) {
        TRVStyle& st = *style_;
        TRVDataRootProperties& rp = root.RootProperties;
        // A stream without this record means pixels.
        if (st.Units != rvstuPixels) {
            writeLine(s_, docRecordHeader(1, 0, RVFDocRecord::Units));
            writeLine(s_, QByteArray::number(int(st.Units)));
        }
        writeLine(s_, docRecordHeader(1, 0, RVFDocRecord::PixelsPerInch));
        writeLine(s_, QByteArray::number(rp.DocumentPixelsPerInch));
        if (options_.Has(rvfoSaveBack)) writeBackground(rp);
        bool templates = options_.Has(rvfoSaveTextStyles) && options_.Has(rvfoSaveParaStyles) &&
                         rp.UseStyleTemplates && !st.MainRVStyle;
        // Only a stream holding the styles needs them counted (the count walks the whole
        // document, also when a range of it is written).
        const size_t textStyles = options_.Has(rvfoSaveTextStyles) ? textStylesInUse(root, st) : 0;
        // The names record covers the whole collection with two lines for each template, name and
        // id, so three templates announce six lines. The full block below is filtered to the
        // templates in use.
        if (templates) {
            const TRVStyleTemplateCollection& c = st.StyleTemplates;
            if (options_.Has(rvfoSaveStyleTemplatesOnlyNames)) {
                writeLine(s_, docRecordHeader(2 * c.Count(), 0, RVFDocRecord::StyleTemplateNames));
                for (int i = 0; i < c.Count(); ++i) {
                    writeLine(s_, EncodeFieldText(c[i].Name));
                    writeLine(s_, QByteArray::number(c[i].Id));
                }
            } else {
                writeBlock(RVFDocRecord::StyleTemplates, st.Name.toUtf8(),
                           WriteStyleTemplatesCollection(templatesInUse(st, textStyles)));
            }
            // These updates must come before the style blocks below, which are written relative to
            // the templates. They compare each style with the templates it names and store the
            // result in the style itself, also for text styles past the count that gets written.
            for (auto& p : st.ParaStyles)
                c.UpdateModifiedParaStyleProperties(p, c.FindById(p.StyleTemplateId));
            for (auto& f : st.TextStyles)
                c.UpdateModifiedTextStyleProperties(f, c.FindById(f.ParaStyleTemplateId),
                                                    c.FindById(f.StyleTemplateId));
        }
        if (options_.Has(rvfoSaveTextStyles))
            writeBlock(RVFDocRecord::TextStyles, st.Name.toUtf8(),
                       WriteTextStylesCollection(st.TextStyles, templates, textStyles));
        if (options_.Has(rvfoSaveParaStyles)) {
            writeBlock(RVFDocRecord::ParaStyles, st.Name.toUtf8(),
                       WriteParaStylesCollection(st.ParaStyles, templates));
            // List styles have no option of their own; they go with the paragraph styles.
            writeBlock(RVFDocRecord::ListStyles, st.Name.toUtf8(),
                       WriteListStylesCollection(st.ListStyles));
        }
        if (options_.Has(rvfoSaveDocProperties)) {
            if (!rp.DocProperties.isEmpty()) {
                writeLine(s_, docRecordHeader(int(rp.DocProperties.size()), 0,
                                              RVFDocRecord::DocProperties));
                for (const QString& p : rp.DocProperties) writeLine(s_, EncodeFieldText(p));
            }
            writeDocParameters(rp.DocParameters);
        }
        for (auto& [name, doc] : rp.ExtraDocuments) {
            int rt = binary() ? 2 : 0;
            writeLine(s_, docRecordHeader(2, rt, RVFDocRecord::ExtraDocument));
            writeLine(s_, EncodeFieldText(name));
            RVFWriteDataLine(s_, RVFSaveSubDocument(*doc), rt == 2);
        }
    }

    // The templates the written styles name, with their parents and next templates: a load
    // takes them in place of the target's, an insert merges them by name, so the others (most of
    // a style sheet, and most of a short document's stream) would only be read to be dropped.
    static TRVStyleTemplateCollection templatesInUse(const TRVStyle& st, size_t textStyles) {
        const TRVStyleTemplateCollection& all = st.StyleTemplates;
        std::vector<bool> used(size_t(all.Count()), false);
        std::vector<int> pending;
        // Marks a template once. A negative or unknown id is ignored, and setting the flag before
        // queueing makes cycles end: if A has parent B and B has next template A, both are kept
        // and the second visit to A stops.
        const auto mark = [&](int id) {
            const int i = id < 0 ? -1 : all.IndexOfId(id);
            if (i < 0 || used[size_t(i)]) return;
            used[size_t(i)] = true;
            pending.push_back(i);
        };
        for (size_t k = 0; k < textStyles; ++k) {
            mark(st.TextStyles[k].StyleTemplateId);
            mark(st.TextStyles[k].ParaStyleTemplateId);
        }
        for (const TParaInfo& p : st.ParaStyles) mark(p.StyleTemplateId);
        // Follows parents and next templates until nothing new turns up, so no kept template
        // refers to one of the collection that was left behind.
        while (!pending.empty()) {
            const TRVStyleTemplate& t = all[pending.back()];
            pending.pop_back();
            mark(t.ParentId);
            mark(t.NextId);
        }
        TRVStyleTemplateCollection kept;
        kept.DefStyleName = all.DefStyleName;
        // Copies in collection order, not in the order the templates were found.
        for (int i = 0; i < all.Count(); ++i)
            if (used[size_t(i)]) kept.AddCopy(all[i]);
        return kept;
    }

    // How many text styles the stream holds: up to the last one that an item names (in table
    // cells, notes and the extra documents too), a paragraph style names as its default or a kept
    // style names as its base or next style. Items name styles by their index, so every style
    // before that one is written as well; the unused ones after it (most of the set in a short
    // document) are left out. At least the first is written, as a load takes the stream's set.
    static size_t textStylesInUse(TRVDocument& root, const TRVStyle& st) {
        const int count = int(st.TextStyles.size());
        std::vector<bool> used(size_t(count), false);
        std::vector<int> pending;
        // Indexes outside the set, such as -1 for no style, are dropped here, so the callers below
        // pass style fields unchecked.
        const auto mark = [&](int i) {
            if (i < 0 || i >= count || used[size_t(i)]) return;
            used[size_t(i)] = true;
            pending.push_back(i);
        };
        // Held in a std::function because it calls itself for nested documents, whose items index
        // the same style set.
        const std::function<void(TCustomRVData&)> markData = [&](TCustomRVData& d) {
            for (const auto& item : d.Items) {
                // rvsDefStyle is a placeholder, not an index into the set; the paragraph styles'
                // default text styles are marked separately below.
                if (item->StyleNo >= 0 && item->StyleNo != rvsDefStyle) mark(item->StyleNo);
                mark(item->GetAssociatedTextStyleNo());
                for (TCustomRVData* sub : item->GetSubRVDataList()) markData(*sub);
            }
        };
        markData(root);
        for (auto& [name, doc] : root.RootProperties.ExtraDocuments)
            if (doc) markData(*doc);
        for (const TParaInfo& p : st.ParaStyles) mark(p.DefStyleNo);
        // Base and next styles can lie after the styles that name them: if style 2 is the last one
        // used by items but is based on style 7, eight styles are kept.
        while (!pending.empty()) {
            const TFontInfo& f = st.TextStyles[size_t(pending.back())];
            pending.pop_back();
            mark(f.BaseStyleNo);
            mark(f.NextStyleNo);
        }
        // Starts at 1, or at 0 when the set is empty. With styles 0 and 4 used out of ten, the
        // result is 5, and the unused 1 to 3 stay so that index 4 keeps its meaning.
        size_t kept = std::min<size_t>(1, used.size());
        for (size_t i = 0; i < used.size(); ++i)
            if (used[i]) kept = i + 1;
        return kept;
    }

    void writeBackground(TRVDataRootProperties& rp) {
        QByteArray tail =
            QByteArray::number(rp.BackgroundStyle) + ' ' + QByteArray::number(rp.Color);
        // Style 0 leaves the picture out even when one is set. Style and colour still travel in
        // the tail: style 0 with colour 255 gives "-7 0 -1 0 0 0 0 255" and no data lines.
        if (!rp.BackgroundImage || rp.BackgroundStyle == 0) {
            writeLine(s_, "-7 0 -1 0 0 0 " + tail);
            return;
        }
        int rt = binary() ? 2 : 0;
        writeLine(s_, "-7 2 0 0 " + QByteArray::number(rt) + " 0 " + tail);
        writeLine(s_, rp.BackgroundImage->ClassName().toUtf8());
        RVFWriteDataLine(s_, rp.BackgroundImage->Data(), rt == 2);
    }

    void writeDocParameters(const TRVDocParameters& p) {
        // Lines are gathered first because the header has to announce their number. Keys at their
        // default value answer nothing: if LeftMargin alone was changed, to 12.5, the record holds
        // the one line "LeftMargin=12.5". With no changes the record is still written, with zero
        // lines.
        QList<QByteArray> lines;
        for (const RVFPageSetupKey& key : RVFPageSetupKeys())
            if (std::optional<QByteArray> value = key.write(p))
                lines << QByteArray(key.name) + '=' + *value;
        writeLine(s_, docRecordHeader(int(lines.size()), 0, RVFDocRecord::DocParameters));
        for (const auto& l : lines) writeLine(s_, l);
    }

    // Must be called directly before the item's own record, since a checkpoint record applies to
    // the item that follows it. Tag and flags go in the header, the name in the single data line.
    void writeCheckpoint(const TRVCPInfo& cp) {
        writeLine(s_, "-2 1 0 0 0 " + QuoteFieldText(cp.Tag) + ' ' + (cp.RaiseEvent ? "1" : "0") +
                          ' ' + (cp.Persistent ? "1" : "0"));
        writeLine(s_, EncodeFieldText(cp.Name));
    }

    // A pending text record: its first item and the items joined to it.
    struct TextRecord {
        std::vector<TCustomRVItemInfo*> items;
        int paraNo = 0;
    };

    // Keeps the low six option bits and sets the bit 8: 0x45 becomes 5, then 13.
    static int textOptions(const TCustomRVItemInfo& item) {
        return int(item.ItemOptions.Bits() & 0x3F) | 8;  // text read from streams is always UTF-16
    }

    // One header serves all lines of a record, so everything it states must be equal: paragraph,
    // style, options, tag and hint. Each joined line starts its own paragraph, hence no item that
    // continues a line and no record opened by one. An item with a checkpoint must open a record,
    // as the checkpoint goes before the header. Three plain lines of one style and paragraph thus
    // become one record of three lines.
    bool canJoin(const TextRecord& rec, const TCustomRVItemInfo& item) const {
        if (rec.items.empty()) return false;
        const TCustomRVItemInfo& first = *rec.items.front();
        return !item.SameAsPrev() && rec.paraNo >= 0 && item.ParaNo == rec.paraNo &&
               item.StyleNo == first.StyleNo && textOptions(item) == textOptions(first) &&
               item.Tag == first.Tag && item.Hint == first.Hint && !item.Checkpoint;
    }

    void flush(TextRecord& rec) {
        if (rec.items.empty()) return;
        TCustomRVItemInfo& first = *rec.items.front();
        if (first.Checkpoint) writeCheckpoint(*first.Checkpoint);
        bool byName = options_.Has(rvfoUseStyleNames);
        // Text does not use read type 2. The same value picks the line form in the loop below, so
        // header and lines have to change together.
        int readType = binary() ? 0 : 3;
        QByteArray h =
            (style_ ? TextStyleRefToString(*style_, byName, first.StyleNo)
                    : QByteArray::number(first.StyleNo)) +
            ' ' + QByteArray::number(int(rec.items.size())) + ' ' +
            (rec.paraNo < 0 ? QByteArray("-1") : ItemParaStyleRefToString(rec.paraNo, d_, false)) +
            ' ' + QByteArray::number(textOptions(first)) + ' ' + QByteArray::number(readType) +
            ' ' + QuoteFieldText(first.Tag);
        if (!first.Hint.isEmpty()) h += ' ' + QuoteFieldText(first.Hint);
        writeLine(s_, h);
        for (TCustomRVItemInfo* item : rec.items) {
            const QString& t = item->ItemText;
            // The length is in bytes, two for each UTF-16 unit, so a character outside the basic
            // plane takes four.
            QByteArray bytes(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
            StreamWriteItemTextLine(s_, bytes, true, readType == 3);
        }
        rec.items.clear();
    }

    // Walks the range once, holding back text in rec until an item arrives that cannot join it.
    // Progress runs from 0 to last - first: items 3..7 report steps 0 to 4 of 4.
    void writeItems(int first, int last, TRVDocument* rootDoc) {
        TRVDataRootEvents* events = rootDoc ? &rootDoc->RootEvents : nullptr;
        TRVSaveProgress progress(events, rvloRVFWrite, last - first);
        TextRecord rec;
        for (int i = first; i <= last; ++i) {
            TCustomRVItemInfo* item = d_.GetItem(i);
            if (item->StyleNo >= 0) {
                if (!canJoin(rec, *item)) {
                    flush(rec);
                    rec.items.push_back(item);
                    rec.paraNo = item->SameAsPrev() ? -1 : item->ParaNo;
                } else {
                    rec.items.push_back(item);
                }
            } else {
                // Pending text precedes this item in the document, so it has to reach the stream
                // first, before the item's checkpoint too.
                flush(rec);
                if (item->Checkpoint) writeCheckpoint(*item->Checkpoint);
                // The item writes its own record. A refusal ends the whole save through the
                // exception caught in Write; the records before it are already in the stream.
                if (!item->SaveRVF(s_, d_, i, item->SameAsPrev() ? -1 : item->ParaNo,
                                   item->ItemText, nullptr, false, nullptr))
                    throw ERichViewError("item not written");
            }
            progress.Step(i - first);
        }
        // Without this, text at the end of the range would be lost.
        flush(rec);
    }

    // Document and stream are references, so both must outlive the writer.
    TCustomRVData& d_;
    QIODevice& s_;
    bool root_;
    TRVFOptions options_;
    TRVStyle* style_ = nullptr;
};

}  // namespace

bool SaveRVFToStream(TRVDocument& doc, QIODevice& stream) {
    return RVFWriter(doc, stream, true).Write(0, doc.ItemCount() - 1);
}

// Even a single item is preceded by the root records, so the range brings along the styles its
// numbers refer to.
bool SaveRVFItemRangeToStream(TRVDocument& doc, QIODevice& stream, int first, int last) {
    return RVFWriter(doc, stream, true).Write(first, last);
}

bool SaveRVFSubDocument(TCustomRVData& rvData, QIODevice& stream) {
    return RVFWriter(rvData, stream, false).Write(0, rvData.ItemCount() - 1);
}

// Turns a false answer back into an exception, so that a failure inside a nested document also
// fails the outer Write instead of leaving an incomplete data line unnoticed. An empty
// sub-document yields an empty array.
QByteArray RVFSaveSubDocument(TCustomRVData& sub) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    if (!SaveRVFSubDocument(sub, b)) throw ERichViewError("sub-document not written");
    return out;
}

QByteArray SaveRVFToBytes(TRVDocument& doc) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    SaveRVFToStream(doc, b);
    return out;
}

bool SaveRVF(TRVDocument& doc, const QString& fileName) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!SaveRVFToStream(doc, file)) {
        file.cancelWriting();
        return false;
    }
    // The commit can still fail after each record was written, so its answer is the answer of the
    // save.
    return files::CommitSaveFile(file);
}

}  // namespace fxn

// A small document in an editor with undo, and the reads the formatting tests check.
#pragma once

#include <functional>
#include <QStringList>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVFStream.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"

#include <ostream>

// Texts in test messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace fxn::test {

struct Edited {
    TRVStyle style;
    TRVDocument doc{&style};
    TRVEditor editor{doc};
    TRVEditFormat format{editor};

    // One paragraph per entry; "/" inside an entry starts the next item of the same line.
    explicit Edited(const QStringList& paragraphs = {"alpha beta", "gamma", "delta"}) {
        for (const QString& p : paragraphs) {
            const QStringList parts = p.split(u'/');
            for (int i = 0; i < parts.size(); ++i) doc.AddText(parts[i], 0, i == 0 ? 0 : -1);
        }
        editor.SetUndoLimit(-1);
    }
    // The items as the native stream writes them, without the style records (undo takes the
    // document's items back, styles added meanwhile stay).
    QByteArray items() {
        TRVDataRootProperties& root = doc.RootProperties;
        const TRVFOptions saved = root.RVFOptions;
        root.RVFOptions.Exclude(rvfoSaveTextStyles);
        root.RVFOptions.Exclude(rvfoSaveParaStyles);
        const QByteArray bytes = SaveRVFToBytes(doc);
        root.RVFOptions = saved;
        return bytes;
    }
    // The first text item (cells included) whose text is text.
    TCustomRVItemInfo* find(const QString& text, TCustomRVData* in = nullptr) {
        TCustomRVData& d = in ? *in : doc;
        for (auto& item : d.Items) {
            if (item->StyleNo >= 0 && item->ItemText == text) return item.get();
            if (item->StyleNo == rvsTable)
                for (TCustomRVData* sub : item->GetSubRVDataList())
                    if (TCustomRVItemInfo* found = find(text, sub)) return found;
        }
        return nullptr;
    }
    const TFontInfo& font(const QString& text) {
        TCustomRVItemInfo* item = find(text);
        static const TFontInfo none;
        return item ? style.TextStyles[size_t(item->StyleNo)] : none;
    }
    const TParaInfo& para(const QString& text) {
        TCustomRVItemInfo* item = find(text);
        static const TParaInfo none;
        return item ? style.ParaStyles[size_t(item->ParaNo)] : none;
    }
    // Paragraphs as text: "|" between paragraphs, "[n]" for a non-text item of kind n.
    QString shape(TCustomRVData* in = nullptr) {
        TCustomRVData& d = in ? *in : doc;
        QString s;
        for (int i = 0; i < d.ItemCount(); ++i) {
            const TCustomRVItemInfo& item = *d.GetItem(i);
            if (i > 0 && !item.SameAsPrev()) s += u'|';
            s += item.StyleNo >= 0 ? item.ItemText : QStringLiteral("[%1]").arg(item.StyleNo);
        }
        return s;
    }
    TRVTableItemInfo* table() {
        for (auto& item : doc.Items)
            if (auto* t = dynamic_cast<TRVTableItemInfo*>(item.get())) return t;
        return nullptr;
    }
    // A table of rows x cols after the paragraphs, its cells holding "r,c", the caret in (0, 0).
    TRVTableItemInfo* addTable(int rows, int cols) {
        editor.SetCaret(doc.ItemCount() - 1, editor.ItemEndOffset(doc.ItemCount() - 1));
        editor.InsertTable(rows, cols);
        TRVTableItemInfo* t = table();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                t->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("%1,%2").arg(r).arg(c);
        editor.SetEditedCell(t->Cell(0, 0));
        editor.ClearUndo();
        return t;
    }
    // The table as text: rows by "|", cells by " ", a cell as its text with its spans when
    // merged ("0,0<2x1>"), "-" for a place another cell covers.
    QString grid() {
        TRVTableItemInfo* t = table();
        if (!t) return QStringLiteral("no table");
        QString s;
        for (int r = 0; r < t->RowCount(); ++r) {
            if (r) s += u'|';
            for (int c = 0; c < t->ColCount(); ++c) {
                if (c) s += u' ';
                const TRVTableCellData* cell = t->Cell(r, c);
                if (!cell) {
                    s += u'-';
                    continue;
                }
                QStringList texts;
                for (const auto& item : cell->Items) texts << item->ItemText;
                s += texts.join(u'+');
                if (cell->RowSpan > 1 || cell->ColSpan > 1)
                    s += QStringLiteral("<%1x%2>").arg(cell->ColSpan).arg(cell->RowSpan);
            }
        }
        return s;
    }
    // Selects text by its item and offsets.
    void select(const QString& text, int from, int to) {
        for (int i = 0; i < doc.ItemCount(); ++i)
            if (doc.GetItem(i)->ItemText == text) editor.SetSelection({i, from}, {i, to});
    }
};

// A change and what it leaves: the case's set-up, the command, the check; undo then gives back
// the items as they were before the command.
struct FormatCase {
    const char* name;
    std::function<void(Edited&)> setUp;
    std::function<void(Edited&)> act;
    std::function<void(Edited&)> check;
};

void RunFormatCases(const std::vector<FormatCase>& cases);

}  // namespace fxn::test

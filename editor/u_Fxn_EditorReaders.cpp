// The document readers of the four formats as the editor facade calls them.
#include "editor/u_Fxn_EditorReaders.h"

#include <cstddef>
#include <functional>
#include <vector>

#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/RVDocXReader.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVMarkdownReader.h"
#include "richtext/RVRTFReader.h"

namespace fxn {

namespace {

using TLoad = std::function<bool(TCustomRVData& target, const QByteArray& bytes, QString& error,
                                 const QString& basePath)>;

// One format's reader: the bytes go into a scratch document that shares the editor's styles,
// whose native stream is then inserted at the caret (so what was there stays).
class TFxnEditorDocumentReader : public IFxnEditorDocumentReader {
public:
    explicit TFxnEditorDocumentReader(TLoad aLoad) : FLoad(std::move(aLoad)) {}
    bool InsertFromBytes(TRVEditor& anEditor, const QByteArray& aBytes,
                         const QString& aBasePath) override {
        TRVDocument& target = anEditor.Document();
        TRVDocument scratch(target.GetRVStyle());
        TFxnEditorHelper::SetupEditorProperties(scratch);
        // Links are read through the target's handler (an importer may have its own).
        scratch.RootEvents.OnReadHyperlink = target.RootEvents.OnReadHyperlink;
        QString error;
        TRVStyle& style = *target.GetRVStyle();
        const size_t before = style.TextStyles.size();
        if (!FLoad(scratch, aBytes, error, aBasePath) || scratch.ItemCount() == 0) return false;
        linksTakeTheHyperlinkTemplate(style, before);
        mergeRepeatedTextStyles(scratch, style, before);
        return anEditor.InsertRVF(SaveRVFToBytes(scratch));
    }

private:
    // Link styles that a read made without a text template take the editor's "Hyperlink"
    // template (their own formatting kept), as links made in the editor do.
    static void linksTakeTheHyperlinkTemplate(TRVStyle& aStyle, size_t aFirst) {
        const TRVStyleTemplateCollection& templates = aStyle.Templates();
        const TRVStyleTemplate* link = templates.FindByName(QStringLiteral("Hyperlink"));
        if (!link) return;
        for (size_t i = aFirst; i < aStyle.TextStyles.size(); ++i) {
            TFontInfo& f = aStyle.TextStyles[i];
            if (!f.Jump || f.StyleTemplateId >= 0) continue;
            const TRVStyleTemplate* para = templates.FindById(f.ParaStyleTemplateId);
            templates.UpdateModifiedTextStyleProperties(f, para, nullptr);
            templates.ApplyToTextStyle(f, para, link);
            f.StyleTemplateId = link->Id;
        }
    }

    // Text styles the read added that now equal an earlier style (a link style given the
    // template again) are merged into it, so repeated inserts do not grow the style list.
    static void mergeRepeatedTextStyles(TRVDocument& aScratch, TRVStyle& aStyle, size_t aFirst) {
        std::vector<TFontInfo>& texts = aStyle.TextStyles;
        if (texts.size() <= aFirst) return;
        std::vector<int> map(texts.size());
        std::vector<TFontInfo> kept(texts.begin(), texts.begin() + std::ptrdiff_t(aFirst));
        bool merged = false;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i < aFirst) {
                map[i] = int(i);
                continue;
            }
            int found = -1;
            for (size_t k = 0; k < kept.size() && found < 0; ++k)
                if (kept[k].IsEqual(texts[i])) found = int(k);
            if (found < 0) {
                kept.push_back(texts[i]);
                found = int(kept.size()) - 1;
            } else {
                merged = true;
            }
            map[i] = found;
        }
        if (!merged) return;
        const auto remap = [&map](int index) {
            return index >= 0 && index < int(map.size()) ? map[size_t(index)] : index;
        };
        for (TFontInfo& f : kept) {
            f.BaseStyleNo = remap(f.BaseStyleNo);
            f.NextStyleNo = remap(f.NextStyleNo);
        }
        for (TParaInfo& p : aStyle.ParaStyles) p.DefStyleNo = remap(p.DefStyleNo);
        aStyle.DefUnicodeStyle = remap(aStyle.DefUnicodeStyle);
        texts = std::move(kept);
        std::vector<int> paras(aStyle.ParaStyles.size()), lists(aStyle.ListStyles.size());
        for (size_t i = 0; i < paras.size(); ++i) paras[i] = int(i);
        for (size_t i = 0; i < lists.size(); ++i) lists[i] = int(i);
        aScratch.ChangeStyles(map, paras, lists);
    }

    TLoad FLoad;
};

}  // namespace

void FxnRegisterEditorReaders() {
    static TFxnEditorDocumentReader rtf([](TCustomRVData& t, const QByteArray& b, QString& e,
                                           const QString&) { return RVLoadRTFFromBytes(t, b, e); });
    static TFxnEditorDocumentReader docx(
        [](TCustomRVData& t, const QByteArray& b, QString& e, const QString&) {
            return RVLoadDocXFromBytes(t, b, e);
        });
    static TFxnEditorDocumentReader markdown(
        [](TCustomRVData& t, const QByteArray& b, QString& e, const QString& base) {
            // The editors' settings: links stay as written, pictures start from the file's folder.
            return RVLoadMarkdownFromBytes(t, b, e, TRVMarkdownProperties::ProgramEditors(), base);
        });
    static TFxnEditorDocumentReader html(
        [](TCustomRVData& t, const QByteArray& b, QString& e, const QString& base) {
            return RVLoadHTMLFromBytes(t, b, e, base);
        });
    TFxnEditor::RegisterReader(frfRTF, &rtf);
    TFxnEditor::RegisterReader(frfDocX, &docx);
    TFxnEditor::RegisterReader(frfMarkdown, &markdown);
    TFxnEditor::RegisterReader(frfHTML, &html);
}

}  // namespace fxn

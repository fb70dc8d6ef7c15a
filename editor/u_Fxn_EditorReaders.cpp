// The document readers of the four formats as the editor facade calls them.
#include "editor/u_Fxn_EditorReaders.h"

#include <functional>

#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/RVDocXReader.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVMarkdownReader.h"
#include "richtext/RVRTFReader.h"

namespace fxn {

namespace {

// The reason of the last refused read on this thread.
QString& readError() {
    thread_local QString text;
    return text;
}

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
        // The pictures read travel with their bytes: the editor's own streams name library
        // items, these have none yet (ImportImagesToLibrary makes them).
        scratch.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
        // Links are read through the target's handler (an importer may have its own).
        scratch.RootEvents.OnReadHyperlink = target.RootEvents.OnReadHyperlink;
        // Link styles come with the "Hyperlink" template from the read itself, so the style
        // lookup finds those of earlier inserts and nothing is added twice.
        QString error;
        const bool read = FLoad(scratch, aBytes, error, aBasePath);
        if (!read || scratch.ItemCount() == 0) {
            readError() =
                !read && !error.isEmpty() ? error : QStringLiteral("The document holds nothing");
            return false;
        }
        readError().clear();
        return anEditor.InsertRVF(SaveRVFToBytes(scratch));
    }

private:
    TLoad FLoad;
};

thread_local const TFxnMarkdownReadScope* markdownScope = nullptr;
thread_local const TFxnRTFReadScope* rtfScope = nullptr;

}  // namespace

QString FxnLastDocumentReadError() {
    return readError();
}

void FxnClearDocumentReadError() {
    readError().clear();
}

TFxnMarkdownReadScope::TFxnMarkdownReadScope(const TRVMarkdownLoadOptions& anOptions)
    : FPrevious(markdownScope), FOptions(anOptions) {
    markdownScope = this;
}

TFxnMarkdownReadScope::~TFxnMarkdownReadScope() {
    markdownScope = FPrevious;
}

TRVMarkdownProperties TFxnMarkdownReadScope::Current() {
    TRVMarkdownProperties p = TRVMarkdownProperties::ProgramEditors();
    if (markdownScope) p.LoadOptions = markdownScope->FOptions;
    return p;
}

TFxnRTFReadScope::TFxnRTFReadScope(const TRVRTFReaderProperties& aProperties)
    : FPrevious(rtfScope), FProperties(aProperties) {
    rtfScope = this;
}

TFxnRTFReadScope::~TFxnRTFReadScope() {
    rtfScope = FPrevious;
}

TRVRTFReaderProperties TFxnRTFReadScope::Current() {
    return rtfScope ? rtfScope->FProperties : TRVRTFReaderProperties{};
}

void FxnRegisterEditorReaders() {
    static TFxnEditorDocumentReader rtf(
        [](TCustomRVData& t, const QByteArray& b, QString& e, const QString&) {
            return RVLoadRTFFromBytes(t, b, e, TFxnRTFReadScope::Current());
        });
    static TFxnEditorDocumentReader docx(
        [](TCustomRVData& t, const QByteArray& b, QString& e, const QString&) {
            return RVLoadDocXFromBytes(t, b, e);
        });
    static TFxnEditorDocumentReader markdown(
        [](TCustomRVData& t, const QByteArray& b, QString& e, const QString& base) {
            // The editors' settings unless the caller gave its own: links stay as written,
            // pictures start from the file's folder.
            return RVLoadMarkdownFromBytes(t, b, e, TFxnMarkdownReadScope::Current(), base);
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

/*
 * Loads stored documents one after another into a single temporary editor and passes their items,
 * bottom up, to the registered reporters. Analyze wraps a run in a data controls lock and turns
 * exceptions into false; run reads the lists and builds the lookup tables, then takes topics
 * before snippets; walkContent loads a document, walks it and may store it. FMode and the two
 * current ids are shared state: they decide what is read, what reporters are told and where a
 * result is written, so they are set before each walk.
 */
#include "analyzer/u_Cli_Func_Analyze.h"

#include <algorithm>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "editor/u_Fxn_Editor.h"
#include "richtext/RVFStream.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVTable.h"

namespace fxn {

TFxnAnalyzerReporter::TFxnAnalyzerReporter(TFxnAnalyzer* aParent) : FParent(aParent) {
    // Runs before the derived part exists, so registering may store the pointer but must not call
    // its virtual methods. Registration order is also callback order.
    if (FParent) FParent->RegisterReporter(this);
}

TFxnAnalyzerReporter::~TFxnAnalyzerReporter() {
    if (FParent) FParent->UnregisterReporter(this);
}

TFxnAnalyzer::~TFxnAnalyzer() {
    // Cuts the back pointers so that a reporter outliving the engine does not unregister from a
    // destroyed object.
    for (TFxnAnalyzerReporter* r : FAnalyzerReporterList) r->FParent = nullptr;
}

void TFxnAnalyzer::RegisterReporter(TFxnAnalyzerReporter* aReporter) {
    // Null and repeated registrations are ignored; a duplicate would get each item twice.
    if (!aReporter ||
        std::ranges::find(FAnalyzerReporterList, aReporter) != FAnalyzerReporterList.end())
        return;
    FAnalyzerReporterList.push_back(aReporter);
}

void TFxnAnalyzer::UnregisterReporter(TFxnAnalyzerReporter* aReporter) {
    std::erase(FAnalyzerReporterList, aReporter);
}

namespace {

// The stand-in for every picture a stored document names without carrying it.
TRVGraphic placeholderPicture() {
    // Encoded on the first call and reused; later calls just build a graphic from the same bytes.
    static const QByteArray bytes = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return out;
    }();
    return TRVGraphicObject::FromData(bytes);
}

}  // namespace

bool TFxnAnalyzer::Analyze() {
    TFxnEditor& facade = TFxnEditor::Instance();
    TRVEditor* editor = facade.CreateTemporaryEditor();
    // Must be set before any document is loaded, because pictures are asked for during loading.
    editor->Document().RootEvents.OnRVFPictureNeeded =
        [](const QString&, TCustomRVItemInfo*, int, int, bool) { return placeholderPicture(); };
    bool ok = true;
    {
        // The inner block releases the lock before the editor is destroyed, and catching inside it
        // lets both happen after a failure too.
        TFxnDataControlsLock lock(data::dcgAll);
        try {
            run(*editor);
        } catch (...) {
            // Finished is not called on this path, and documents stored before the failure are not
            // rolled back here.
            ok = false;
        }
    }
    facade.DestroyTemporaryEditor(editor);
    return ok;
}

void TFxnAnalyzer::run(TRVEditor& anEditor) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) throw std::runtime_error("no data connection");
    bool snippets = false;
    // Loops over a copy, so a reporter that registers or unregisters during the calls cannot
    // invalidate the iteration.
    for (TFxnAnalyzerReporter* r : std::vector(FAnalyzerReporterList))
        if (r->DoProcessSnippets()) {
            snippets = true;
            break;
        }
    FBuildList = connection->Builds().GetBuildList();
    FLibItemList = connection->LibraryItems().GetItemList({});
    FTopicList = connection->Topics().GetTopicList(false);
    // Cleared even when no reporter wants snippets, so a previous run's snippets are neither
    // walked nor found by IsSnippet.
    FSnippetList.clear();
    if (snippets) FSnippetList = connection->LibraryItems().GetItemList({7});
    FBuildNames.clear();
    // QHash::insert would overwrite, so the check keeps the first of two entries with the same id.
    for (const auto& b : FBuildList)
        if (!FBuildNames.contains(b.Id)) FBuildNames.insert(b.Id, b.Name);
    FLibItemKinds.clear();
    for (const auto& i : FLibItemList)
        if (!FLibItemKinds.contains(i.Id)) FLibItemKinds.insert(i.Id, i.Kind);
    FSnippetCaptions.clear();
    for (const auto& i : FSnippetList)
        if (!FSnippetCaptions.contains(i.Id)) FSnippetCaptions.insert(i.Id, i.Caption);
    FTopicCaptions.clear();
    for (const auto& t : FTopicList)
        if (!FTopicCaptions.contains(t.Id)) FTopicCaptions.insert(t.Id, t.Caption);

    // Topics of a kind other than 0 count although they are not walked: 10 topics, 3 of them such,
    // plus 2 snippets give 12, and position still ends at 12.
    const int total = int(FTopicList.size() + FSnippetList.size());
    int position = 0;
    progress(0, total);
    for (TFxnAnalyzerReporter* r : std::vector(FAnalyzerReporterList)) r->Starting();
    FMode = amTopics;
    for (const TFxnTopicsInfo& topic : FTopicList) {
        FCurrentTopicId = topic.Id;
        if (topic.Kind == 0) walkContent(anEditor);
        progress(++position, total);
    }
    FMode = amSnippets;
    for (const TFxnLibraryItemsInfo& snippet : FSnippetList) {
        FCurrentSnippetId = snippet.Id;
        walkContent(anEditor);
        progress(++position, total);
    }
    for (TFxnAnalyzerReporter* r : std::vector(FAnalyzerReporterList)) r->Finished();
}

void TFxnAnalyzer::walkContent(TRVEditor& anEditor) {
    TmodDataConnection& connection = *TmodDataConnection::Instance();
    // The topics come from the list just read, so their content is asked for directly: finding
    // each one in the topics table first would cost a scan of the table per topic.
    std::unique_ptr<QBuffer> stream =
        FMode == amTopics ? connection.TopicsContent().GetTopicContent(FCurrentTopicId)
                          : connection.LibraryItems().GetItemContent(FCurrentSnippetId);
    // A document without content is skipped before any reporter hears of it; the run goes on.
    if (!stream) return;
    TFxnEditor& facade = TFxnEditor::Instance();
    const std::vector<TFxnAnalyzerReporter*> reporters = FAnalyzerReporterList;
    const bool savesBack =
        std::ranges::any_of(reporters, [](TFxnAnalyzerReporter* r) { return r->DoSaveBack(); });
    facade.Clear(&anEditor);
    stream->seek(0);
    if (savesBack) {
        // A document written back goes on with the project's style templates.
        facade.SetContent(&anEditor, stream.get());
    } else {
        // Reading only: the templates the stream carries serve its styles, and taking the
        // project's whole set for every topic cost more than reading the topic's text.
        TRVDocument& doc = anEditor.Document();
        doc.Clear();
        LoadRVFFromStream(doc, *stream);
        anEditor.SetCaret(0, 0);
    }
    stream.reset();
    // Built after loading and before the first reporter call, so LinearPositions() describes this
    // document and not the previous one.
    FPositions = std::make_unique<TRVLinearPositions>(anEditor.Document());
    for (TFxnAnalyzerReporter* r : reporters) r->ProcessWholeDocument(anEditor);
    walkData(anEditor.Document(), 0);
    // The first reporter that saves back triggers one store, which carries the changes of all
    // reporters; the break prevents a second.
    for (TFxnAnalyzerReporter* r : reporters)
        if (r->DoSaveBack()) {
            QBuffer out;
            facade.GetContentAsStream(&anEditor.Document(), &out);
            // Writing leaves the buffer at its end; without rewinding, a reader would find
            // nothing.
            out.seek(0);
            if (FMode == amTopics)
                connection.Topics().SetTopicContent(FCurrentTopicId, &out);
            else if (!connection.LibraryItems().SetItemContent(FCurrentSnippetId, &out))
                throw std::runtime_error("snippet content not stored");
            break;
        }
}

bool TFxnAnalyzer::walkData(TCustomRVData& aData, int aDepth) {
    const std::vector<TFxnAnalyzerReporter*> reporters = FAnalyzerReporterList;
    // Going backwards keeps the indexes still to be visited valid when a callback removes item i
    // or inserts after it.
    for (int i = aData.ItemCount() - 1; i >= 0; --i) {
        TCustomRVItemInfo& item = *aData.GetItem(i);
        // Cells are walked before their table is reported. The document is depth 0 and cells go
        // down to depth 64; a table found there is still reported, but its cells are not entered.
        if (aData.GetItemStyle(i) == rvsTable && aDepth < 64)
            if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item))
                for (int r = 0; r < table->RowCount(); ++r)
                    for (int c = 0; c < table->ColCount(); ++c)
                        if (TRVTableCellData* cell = table->Cell(r, c))
                            if (!walkData(*cell, aDepth + 1)) return false;
        bool doContinue = true;
        for (TFxnAnalyzerReporter* r : reporters) {
            r->CallBack(CurrentItemId(), aData, item, i, doContinue);
            // One reporter's stop ends the document for all of them, through every enclosing
            // table. With items 0 to 2, a stop at 1 leaves 0 unvisited. The run then continues
            // with the next document, and saving back still happens.
            if (!doContinue) return false;
        }
    }
    return true;
}

void TFxnAnalyzer::progress(int aPosition, int aMax) {
    if (OnProgress) OnProgress(this, aPosition, aMax);
    // Keeps the window responsive, but handlers triggered here run in the middle of the analysis,
    // while the lock is held.
    QCoreApplication::processEvents();
}

QString TFxnAnalyzer::GetBuildCaptionForBuildId(const QString& aBuildId) const {
    return FBuildNames.value(aBuildId);
}
int TFxnAnalyzer::GetLibItemKindFromLibItemId(const QString& anItemId) const {
    // The default -1 tells an unknown id from kind 0, which a plain value() would return for both.
    return FLibItemKinds.value(anItemId, -1);
}
QString TFxnAnalyzer::GetSnippetCaptionForLibItemId(const QString& anItemId) const {
    return FSnippetCaptions.value(anItemId);
}
QString TFxnAnalyzer::GetTopicCaptionForTopicId(const QString& aTopicId) const {
    return FTopicCaptions.value(aTopicId);
}

}  // namespace fxn

/*
 * Drives rich-text documents through one shared object: it creates scratch editors, inserts files
 * and library items at the caret, edits pictures and anchors, prepares a topic for a build and
 * writes RVF, HTML, Markdown, text or XML. Incoming bytes are dispatched by file extension either
 * to the editor itself or to a reader registered per format, and an open project supplies the
 * library items. Scratch documents stay owned by the shared object until they are handed back for
 * destruction. Loading and most exports first bring the document's styles in line with the
 * project's templates. Build preparation deletes excluded conditional sections and replaces
 * placeholders with their content, walking backwards so that indexes stay valid.
 */
#include "editor/u_Fxn_Editor.h"
#include "platform/files/SaveFile.h"

#include <cstring>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "core/base/u_Fxn_Utils.h"
#include "platform/container/Container.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_EditorClipboard.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_EditorReaders.h"
#include "editor/u_Fxn_EditorScriptApi.h"
#include "editor/u_Fxn_RVItems.h"
#include "editor/u_Fxn_RVUtils.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTML.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVTable.h"
#include "richtext/RVText.h"
#include "richtext/view/RVReportHelper.h"
#include "data/Fxn.Data.Domain.h"
#include "richtext/RVDocumentFormats.h"

namespace fxn {

namespace {

// The hook is optional: with none set, the exception is dropped here and the caller goes on with
// its failure result.
void logException(const std::exception& e) {
    if (FxnRunningBuild().LogException) FxnRunningBuild().LogException(e);
}
// A boolean value counts as it is; any other type is compared as text, where "true" in any case
// and exactly "1" are true. So "TRUE" gives true and "yes" gives false. A missing hook or an
// unknown setting gives false as well.
bool settingIsTrue(const QString& name) {
    if (!FxnRunningBuild().GetCustomSettingValue) return false;
    const QVariant v = FxnRunningBuild().GetCustomSettingValue(name);
    return v.isValid() &&
           (v.typeId() == QMetaType::Bool
                ? v.toBool()
                : v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
                      v.toString() == QLatin1String("1"));
}
// Not the plain opposite of settingIsTrue: a setting that is absent is neither true nor false,
// which lets a caller keep its default. A value that is present but not true, such as "0" or "no",
// counts as false.
bool settingIsFalse(const QString& name) {
    if (!FxnRunningBuild().GetCustomSettingValue) return false;
    const QVariant v = FxnRunningBuild().GetCustomSettingValue(name);
    return v.isValid() && !settingIsTrue(name);
}

// A write-only device that decodes the UTF-8 written to it straight into a string: a whole
// project's HTML is never held twice.
class TUtf8ToStringDevice : public QIODevice {
public:
    // The string is held by reference and added to, so it must outlive the device, and text
    // already in it stays in front.
    explicit TUtf8ToStringDevice(QString& aTarget) : FTarget(aTarget) {}

protected:
    // Reading is refused with the error result, as the device has nothing to give back.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* aData, qint64 aSize) override {
        // UTF-8 never decodes into more UTF-16 code units than it has bytes.
        const qsizetype used = FTarget.size();
        FTarget.resize(used + aSize);
        QChar* end = FDecoder.appendToBuffer(FTarget.data() + used, QByteArrayView(aData, aSize));
        FTarget.resize(end - FTarget.constData());
        return aSize;
    }

private:
    QString& FTarget;
    // One decoder serves the whole life of the device, because it carries its state from one write
    // to the next. The flag turns a leading byte order mark into a character instead of dropping
    // it.
    QStringDecoder FDecoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
};

// A write-only device that keeps the UTF-8 written to it as it is.
class TUtf8Device : public QIODevice {
public:
    // As with the string device, the target is borrowed and must outlive this object; the bytes go
    // behind what it already holds.
    explicit TUtf8Device(QByteArray& aTarget) : FTarget(aTarget) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* aData, qint64 aSize) override {
        // Grown in place (an append would copy the whole text into a new block each time).
        const qsizetype used = FTarget.size();
        FTarget.resize(used + aSize);
        std::memcpy(FTarget.data() + used, aData, size_t(aSize));
        return aSize;
    }

private:
    QByteArray& FTarget;
};

// While a build runs, a document's long operations write the build's progress line (volatile)
// for the time of an export; the document's own handler is back afterwards, also on failure.
class TFxnBuildProgress {
public:
    // The old handler is saved before the test for a running build, so the destructor can put it
    // back without asking whether it was replaced. Objects of this type on the same document must
    // end in the reverse order of their creation, as local variables do.
    explicit TFxnBuildProgress(TRVDocument& aDoc) : FDoc(aDoc), FOld(aDoc.RootEvents.OnProgress) {
        if (!FxnBuildRunning()) return;
        // The start and end stages are given fixed values, 0 and 100, whatever percentage comes
        // with them; between them the reported percentage is passed on.
        FDoc.RootEvents.OnProgress = [](TRVLongOperation, TRVProgressStage aStage, int aPercent) {
            const int percent = aStage == rvpstgStarting ? 0
                                : aStage == rvpstgEnding ? 100
                                                         : aPercent;
            FxnBuildLog(QStringLiteral("Progress: %1%").arg(percent), ltVolatile);
        };
    }
    ~TFxnBuildProgress() { FDoc.RootEvents.OnProgress = FOld; }

private:
    TRVDocument& FDoc;
    std::function<void(TRVLongOperation, TRVProgressStage, int)> FOld;
};

// A ".doc" file as RTF through the office converter on the PATH: run headless with a profile
// of its own in a private folder, at most two minutes; false without a converter or a result.
bool convertWithOffice(const QString& aFile, QByteArray& anRtf) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The folder is removed with everything in it when this object goes out of scope, so the
    // result has to be read into memory before the function returns.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/fxn-office-XXXXXX"));
    if (soffice.isEmpty() || !work.isValid()) return false;
    const QString out = work.filePath(QStringLiteral("out"));
    // The private profile lets the converter start on its own even while the user has the office
    // program open, since a second start on the same profile would be handed to the running one.
    const QStringList args = {
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        QStringLiteral("rtf"),
        QStringLiteral("--outdir"),
        out,
        QFileInfo(aFile).absoluteFilePath()};
    QString output;
    if (!RunProgramAndWait(work.path(), soffice, args, output, std::nullopt, {}, 120000))
        return false;
    // The result carries the source's name with the last suffix exchanged, so "report.v2.doc" is
    // looked for as "report.v2.rtf". That is why the complete base name is used, which cuts off
    // just the last suffix.
    QFile rtf(out + u'/' + QFileInfo(aFile).completeBaseName() + QStringLiteral(".rtf"));
    // The limit is 256 times 1,048,576, or 268,435,456 bytes, and is checked before anything is
    // read.
    constexpr qint64 kMaxBytes = qint64(256) << 20;
    if (!rtf.open(QIODevice::ReadOnly) || rtf.size() > kMaxBytes) return false;
    anRtf = rtf.readAll();
    // An empty result counts as a failure, so the caller can go on to its other ways of reading
    // the file.
    return !anRtf.isEmpty();
}

// The table is made on first use, so a reader can be registered at any time during start-up. Slots
// are indexed by the numeric value of the format, which must stay below 4, and a slot without a
// reader is null.
std::array<IFxnEditorDocumentReader*, 4>& readers() {
    static std::array<IFxnEditorDocumentReader*, 4> r{};
    return r;
}

// These tags are known to conditions even without an open project; the project's own tags are
// added behind them. They are in upper case because the condition lists are kept that way.
const char* const kSystemTags[] = {"CHM",  "CODE", "EPUB",   "HTML", "MARKDOWN",
                                   "MOBI", "PDF",  "QTHELP", "WORD"};

// Variables with these two ids are not turned into text when placeholders are replaced, but into
// page number items of their own.
constexpr const char* kPageNumberId = kFxnCurrentPageNumberVariableId;
constexpr const char* kTotalPagesId = kFxnTotalPagesVariableId;

// Condition lists: upper-case tags, compared without case.
struct Conditions {
    // The full set of known tags. It has to be filled, in upper case, before the other methods are
    // used: add accepts nothing outside it and invert takes its complement from it.
    QStringList all;
    bool contains(const QStringList& l, const QString& t) const {
        return l.contains(t, Qt::CaseInsensitive);
    }
    // A tag that is unknown or already in the list is ignored, so a list holds no duplicates. A
    // condition that names just unknown tags therefore ends up as an empty list.
    void add(const QString& tag, QStringList& l) const {
        const QString t = tag.toUpper();
        if (contains(all, t) && !contains(l, t)) l << t;
    }
    // Looks for the exact upper-case form, which suffices for lists filled from the known tags.
    // Removing one entry is enough, as there are no duplicates.
    void remove(const QString& tag, QStringList& l) const {
        const int i = l.indexOf(tag.toUpper());
        if (i >= 0) l.removeAt(i);
    }
    // Makes the complement within the known tags, in their order: with CHM, HTML and PDF known, a
    // list holding HTML becomes CHM and PDF.
    void invert(QStringList& l) const {
        QStringList out;
        for (const QString& t : all)
            if (!contains(l, t)) out << t;
        l = out;
    }
};

// Splitting an empty string would give a list with one empty tag, so that case is answered with an
// empty list.
QStringList splitTags(const QString& text) {
    return text.isEmpty() ? QStringList() : text.split(u',');
}

}  // namespace

// The order of the members matters. They are destroyed from the last to the first, so the report
// helper and the editor go before the document they work on, and the document goes before the
// style it points to.
struct TFxnEditor::Scratch {
    std::unique_ptr<TRVStyle> Style;
    std::unique_ptr<TRVDocument> Document;
    std::unique_ptr<TRVEditor> Editor;
    std::unique_ptr<TRVReportHelper> Report;
};

void FxnEditorFinishLoading() {
    FxnRegisterRVItems();
    FxnInstallEditorProjectData();
    FxnRegisterEditorReaders();
    FxnRegisterEditorScriptApi();
    FxnRegisterEditorClipboard();
}

// Created on the first call and destroyed at program exit; the language guarantees a single
// construction even when threads call it at once.
TFxnEditor& TFxnEditor::Instance() {
    static TFxnEditor editor;
    return editor;
}
TFxnEditor::TFxnEditor() {
    // The set of report documents outlives every facade (made first, destroyed last).
    FxnSetReportDocument(nullptr, false);
}
// Documents still in the scratch list are taken out of the report set here, while their addresses
// are valid; the list frees them after this body has run.
TFxnEditor::~TFxnEditor() {
    for (auto& s : FScratch)
        if (s->Document) FxnSetReportDocument(s->Document.get(), false);
}

// Keeps the bare pointer without taking ownership, so the reader must live as long as it is
// registered. A later call for the same format replaces the earlier reader, and null empties the
// slot.
void TFxnEditor::RegisterReader(TFxnEditorReaderFormat aFormat, IFxnEditorDocumentReader* aReader) {
    readers()[size_t(aFormat)] = aReader;
}

// Keeps copies, so the caller's collection may go away afterwards. The references are updated
// once, when the last template is in. The argument must not be the collection held here, since
// that one is freed before the copying starts.
void TFxnEditor::SetProjectStyleTemplates(const TRVStyleTemplateCollection& aTemplates) {
    FProjectTemplates = std::make_unique<TRVStyleTemplateCollection>();
    for (int i = 0; i < aTemplates.Count(); ++i) FProjectTemplates->AddCopy(aTemplates[i]);
    FProjectTemplates->UpdateReferences();
}

namespace {

// The main style set the program's general module lends while it runs (the open project's
// style templates).
const TRVStyle* lentMainStyle() {
    container::Container& c = container::ServiceLocator::global();
    if (!c.isBuilt() || !c.isRegistered<IFxnCliServiceEvents>()) return nullptr;
    void* lent = nullptr;
    // The handlers answer through the untyped pointer, which stays null when none of them sets it.
    // A handler must store exactly a TRVStyle pointer, because the cast below cannot check it.
    c.resolve<IFxnCliServiceEvents>().OnMainRVStyleTemplateNeeded().Invoke(lent);
    return static_cast<const TRVStyle*>(lent);
}

}  // namespace

// Templates lent by the running program win over the copy kept in this object; with neither, the
// document keeps the styles it has. Called after loading and before most exports, so a document is
// written with the project's current templates.
void TFxnEditor::UpdateStylesFromTemplate(TRVDocument& aDoc) {
    TRVStyle* style = aDoc.GetRVStyle();
    const TRVStyle* main = lentMainStyle();
    const TRVStyleTemplateCollection* templates =
        main ? &main->StyleTemplates : FProjectTemplates.get();
    // The last test stops a document that already uses the very collection in question from being
    // updated from itself.
    if (!templates || !style || &style->StyleTemplates == templates) return;
    FxnTakeProjectStyleTemplates(*style, *templates);
}

// Built from the bottom up: the document needs the style, and the editor needs the document. The
// result belongs to this object, so a caller gives it back through DestroyTemporaryEditor and must
// not delete it.
TRVEditor* TFxnEditor::CreateTemporaryEditor() {
    auto s = std::make_unique<Scratch>();
    s->Style = std::make_unique<TRVStyle>();
    s->Document = std::make_unique<TRVDocument>(s->Style.get());
    TFxnEditorHelper::SetupEditorProperties(*s->Document);
    UpdateStylesFromTemplate(*s->Document);
    s->Editor = std::make_unique<TRVEditor>(*s->Document);
    // The pointer is taken before the owner moves into the list. Moving the owner leaves the
    // editor itself where it is, so the pointer stays good when the list grows.
    TRVEditor* ed = s->Editor.get();
    FScratch.push_back(std::move(s));
    return ed;
}

// A viewer is the document of a full scratch editor, so it is released through the same list, by
// DestroyTemporaryViewer.
TRVDocument* TFxnEditor::CreateTemporaryViewer() {
    return &CreateTemporaryEditor()->Document();
}

TRVReportHelper* TFxnEditor::CreateTemporaryReportHelper() {
    TRVEditor* ed = CreateTemporaryEditor();
    // The entry just added is the last one in the list. The helper is stored beside its document
    // so that both are freed together.
    Scratch& s = *FScratch.back();
    s.Report = std::make_unique<TRVReportHelper>(ed->Document());
    FxnSetReportDocument(s.Document.get(), true);
    return s.Report.get();
}

// The three destroy methods all lead to the document, which identifies the scratch entry whichever
// of its parts the caller holds.
void TFxnEditor::DestroyTemporaryEditor(TRVEditor* anEditor) {
    if (!anEditor) return;
    DestroyTemporaryViewer(&anEditor->Document());
}
// A document that is not in the scratch list is left alone, so passing null or a document made
// elsewhere changes nothing.
void TFxnEditor::DestroyTemporaryViewer(TRVDocument* aViewer) {
    for (auto it = FScratch.begin(); it != FScratch.end(); ++it)
        if ((*it)->Document.get() == aViewer) {
            // Taken out of the report set first, as the next line frees the document and would
            // leave a dead address in the set.
            FxnSetReportDocument(aViewer, false);
            FScratch.erase(it);
            // The search ends here because erasing has made the iterator invalid.
            return;
        }
}
void TFxnEditor::DestroyTemporaryReportHelper(TRVReportHelper* aReportHelper) {
    if (aReportHelper) DestroyTemporaryViewer(&aReportHelper->RichView());
}

// ---- reading ----

void TFxnEditor::ApplyStyleToSelection(TRVEditor* anEditor, int aStyleId) {
    // Turns the template into concrete styles in two steps: one paragraph style for the selection,
    // then a new text style for each text style the selection uses. Nothing happens when the
    // template id is unknown.
    if (!anEditor) return;
    TRVStyle* st = anEditor->EditedData().GetRVStyle();
    if (!st) return;
    const TRVStyleTemplate* t = st->StyleTemplates.FindById(aStyleId);
    if (!t) return;
    // An existing equal style, else a new one marked as not standard.
    const auto findOrAdd = [](auto& styles, auto copy) {
        // The first equal style is taken, so applying the same template again does not make the
        // style table grow.
        for (size_t k = 0; k < styles.size(); ++k)
            if (styles[k].IsEqual(copy)) return int(k);
        copy.Standard = false;
        styles.push_back(copy);
        return int(styles.size()) - 1;
    };
    if (t->Kind != rvstkText) {
        TCustomRVData& d = anEditor->EditedData();
        // The paragraph style to start from is that of the caret's item. The index is clamped
        // because the caret can lie outside the items, and an empty document starts from style 0.
        const int current =
            d.ItemCount() > 0
                ? d.GetItem(std::clamp(anEditor->Caret().ItemNo, 0, d.ItemCount() - 1))->ParaNo
                : 0;
        // Taken as a copy, because adding a style later may move the whole table. A number outside
        // the table starts from a default paragraph style.
        TParaInfo para = current >= 0 && current < int(st->ParaStyles.size())
                             ? st->ParaStyles[size_t(current)]
                             : TParaInfo();
        para.StyleTemplateId = aStyleId;
        st->StyleTemplates.ApplyToParaStyle(para, t);
        anEditor->ApplyParaStyle(findOrAdd(st->ParaStyles, para));
    }
    // A text template leaves the paragraph pointer null and a paragraph template leaves the text
    // pointer null; a template of any other kind fills both parts of the text style.
    const TRVStyleTemplate* paraTemplate = t->Kind == rvstkText ? nullptr : t;
    const TRVStyleTemplate* textTemplate = t->Kind == rvstkPara ? nullptr : t;
    anEditor->ConvertTextStyles([&](int styleNo) {
        // Numbers that are not in the text style table, such as the negative ones of items that
        // are not text, are handed back unchanged.
        if (styleNo < 0 || styleNo >= int(st->TextStyles.size())) return styleNo;
        // A copy again: findOrAdd may enlarge this very table, which would leave a reference
        // pointing at freed memory.
        TFontInfo text = st->TextStyles[size_t(styleNo)];
        if (textTemplate) text.StyleTemplateId = aStyleId;
        if (paraTemplate) text.ParaStyleTemplateId = aStyleId;
        st->StyleTemplates.ApplyToTextStyle(text, paraTemplate, textTemplate);
        return findOrAdd(st->TextStyles, text);
    });
}

void TFxnEditor::Clear(TRVEditor* anEditor) {
    if (!anEditor) return;
    // The cell being edited goes with the document: the editor leaves it first.
    anEditor->SetEditedCell(nullptr);
    anEditor->Document().Clear();
    anEditor->SetCaret(0, 0);
}

// A document counts as empty with no items, or with a single text item that has no text. A lone
// picture or table has a negative style number and so is content. A null document and an exception
// both give false.
bool TFxnEditor::IsEmpty(TRVDocument* anEditor) {
    if (!anEditor) return false;
    try {
        if (anEditor->ItemCount() == 0) return true;
        return anEditor->ItemCount() == 1 && anEditor->GetItem(0)->StyleNo >= 0 &&
               anEditor->GetItem(0)->ItemText.isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

bool TFxnEditor::SetContent(TRVEditor* anEditor, QIODevice* aContentStream) {
    if (!anEditor || !aContentStream) return false;
    TRVDocument& doc = anEditor->Document();
    // The old content goes before the new is read, so after a failed load it is not there any
    // more; the result reports the load alone.
    doc.Clear();
    const bool ok = LoadRVFFromStream(doc, *aContentStream);
    // A stream holds the templates its styles use; the document goes on with the project's.
    UpdateStylesFromTemplate(doc);
    anEditor->SetCaret(0, 0);
    return ok;
}

void TFxnEditor::GetContentAsStream(TRVDocument* anEditor, QBuffer* aStream) {
    if (!anEditor || !aStream) return;
    UpdateStylesFromTemplate(*anEditor);
    // A buffer ignores new data while it is open, so it is closed first. Opening it again puts the
    // position at the start, ready for reading.
    aStream->close();
    aStream->setData(SaveRVFToBytes(*anEditor));
    aStream->open(QIODevice::ReadWrite);
}

QString TFxnEditor::GetContentAsHtml(TRVDocument* anEditor, QString& aCssContent) {
    QString html;
    // The device is handed over closed, since WriteContentAsHtml opens and closes it. Without a
    // document or a style, both the HTML and the CSS come back empty.
    TUtf8ToStringDevice buffer(html);
    WriteContentAsHtml(anEditor, buffer, aCssContent);
    return html;
}

QByteArray TFxnEditor::GetContentAsHtmlUtf8(TRVDocument* anEditor, QString& aCssContent) {
    QByteArray html;
    TUtf8Device buffer(html);
    WriteContentAsHtml(anEditor, buffer, aCssContent);
    // The bytes grew ahead of the text: what they do not use goes back.
    html.squeeze();
    return html;
}

// Writes the HTML to a closed device and returns the matching style sheet apart from it. The
// picture locations come from the document's own handler, so a caller that wants them elsewhere
// sets that handler before the call.
void TFxnEditor::WriteContentAsHtml(TRVDocument* anEditor, QIODevice& anOutput,
                                    QString& aCssContent) {
    // Cleared ahead of the early return, so that a caller never sees the style sheet of an earlier
    // export.
    aCssContent.clear();
    if (!anEditor || !anEditor->GetRVStyle()) return;
    UpdateStylesFromTemplate(*anEditor);
    TRVSaveOptions options{rvsoMiddleOnly, rvsoNoHypertextImageBorders, rvsoUseCheckpointsNames,
                           rvsoUseItemImageFileNames, rvsoUTF8};
    TRVSaveCSSOptions css{rvcssUTF8};
    // The settings below belong to the running build; outside a build the fixed options above are
    // used as they stand.
    if (FxnBuildRunning()) {
        if (settingIsTrue(QStringLiteral("NumberingAsText"))) options.Include(rvsoMarkersAsText);
        // Asks for a setting that is present and not true, so a project without this setting keeps
        // the default export. The HTML and the CSS option are switched together because both
        // outputs describe the same style 0.
        if (settingIsFalse(QStringLiteral("NormalStyleExport"))) {
            options.Include(rvsoDefault0Style);
            css.Include(rvcssDefault0Style);
        }
        // EPUB content documents are XHTML. The text direction is written as attributes in the
        // markup and, to match, left out of the style sheet.
        if (FxnRunningBuild().Family() == gfEPub) {
            options.Include(rvsoXHTML);
            options.Include(rvsoDirAttributes);
            css.Include(rvcssNoDirection);
        }
    }
    anOutput.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // The document's picture handler decides the picture locations (the build's library folder).
    TRVHTMLSavingData state;
    // The saver works with this state object, so the handler has to be copied into it before the
    // save starts.
    state.OnHTMLSaveImage = anEditor->RootEvents.OnHTMLSaveImage;
    const TFxnBuildProgress progress(*anEditor);
    RVSaveHTMLToStreamEx(*anEditor, anOutput, {}, {}, {}, {}, {}, {}, options, &state);
    anOutput.close();
    aCssContent = QString::fromUtf8(RVStyleCSS(*anEditor->GetRVStyle(), css));
}

QString TFxnEditor::GetContentAsMarkdown(TRVDocument* anEditor) {
    return GetContentAsMarkdown(anEditor, TRVMarkdownProperties::ProgramEditors());
}

// The export goes through UTF-8 bytes and is then freed of the blank paragraphs at both ends. A
// null document gives an empty string.
QString TFxnEditor::GetContentAsMarkdown(TRVDocument* anEditor,
                                         const TRVMarkdownProperties& aProperties) {
    if (!anEditor) return {};
    UpdateStylesFromTemplate(*anEditor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the progress reporting with the export, so the document's handler
        // is back before the text is tidied.
        const TFxnBuildProgress progress(*anEditor);
        RVSaveMarkdownToStream(*anEditor, buffer, {}, aProperties);
    }
    QString text = QString::fromUtf8(bytes);
    // A leading blank paragraph is the 6 characters of the entity plus at most two line ends. For
    // example, "&nbsp;" followed by two line ends and "Text" comes back as "Text", while further
    // line ends are kept.
    if (text.startsWith(QStringLiteral("&nbsp;"), Qt::CaseInsensitive)) {
        text.remove(0, 6);
        for (int i = 0; i < 2 && text.startsWith(QStringLiteral("\r\n")); ++i) text.remove(0, 2);
    }
    // The 8 characters are the 6 of the entity and the 2 of the line end.
    if (text.endsWith(QStringLiteral("&nbsp;\r\n"))) text.chop(8);
    return text;
}

QString TFxnEditor::GetContentAsText(TRVDocument* anEditor) {
    if (!anEditor) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RVSaveTextToStreamW(*anEditor, buffer, {}, 1, false, false);
    // The saver has written UTF-16, two bytes for each code unit, so 10 bytes make a string of 5
    // units. The string takes its own copy, as the byte array ends with this function.
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

// Names come in document order, the anchor at the document's end last. Duplicates are not removed,
// so a caller can detect them.
QStringList TFxnEditor::GetAnchorList(TRVDocument* anEditor) {
    QStringList out;
    if (!anEditor) return out;
    IterateRVItems_Forward(*anEditor, [&](TCustomRVData& d, int itemNo) {
        // The item number counts within the container passed along with it, so the two have to be
        // used together. Returning true keeps the iteration going.
        if (TRVCPInfo* cp = d.GetItemCheckpoint(itemNo)) out << cp->Name;
        return true;
    });
    if (anEditor->EndCheckpoint) out << anEditor->EndCheckpoint->Name;
    return out;
}

// Placeholders know their library id; a picture carries it as its item text, which is where
// InsertLibraryItem puts it. An item used twice is listed twice.
QStringList TFxnEditor::GetUsedLibraryItems(TRVDocument* anEditor) {
    QStringList out;
    if (!anEditor) return out;
    IterateRVItems_Forward(*anEditor, [&](TCustomRVData& d, int itemNo) {
        TCustomRVItemInfo* item = d.GetItem(itemNo);
        if (auto* lib = dynamic_cast<TFxnRVItemFromLib*>(item))
            out << lib->LibItemId();
        else if (dynamic_cast<TRVGraphicItemInfo*>(item))
            out << item->ItemText;
        return true;
    });
    return out;
}

// Both the caret's number and the items come from the data being edited, so inside a table cell
// this is the cell's item. Null for an empty document or a caret outside the items; the anchor and
// picture methods rely on that.
TCustomRVItemInfo* TFxnEditor::GetCurrentItem(TRVEditor* anEditor) {
    if (!anEditor) return nullptr;
    TCustomRVData& d = anEditor->EditedData();
    const int i = anEditor->Caret().ItemNo;
    return i >= 0 && i < d.ItemCount() ? d.GetItem(i) : nullptr;
}

QString TFxnEditor::GetCurrentAnchorName(TRVEditor* anEditor) {
    TCustomRVItemInfo* item = GetCurrentItem(anEditor);
    return item && item->Checkpoint ? item->Checkpoint->Name : QString();
}

void TFxnEditor::SetAsTopicContent(TRVEditor* anEditor, const QString& aTopicId) {
    // Without an open project there is nowhere to store the content, and the call does nothing.
    if (!anEditor || !FxnEditorProject()) return;
    FxnEditorProject()->SetTopicContent(aTopicId, SaveRVFToBytes(anEditor->Document()));
}

// ---- inserting ----

void TFxnEditor::InsertAnchorBeforeCurrentItem(TRVEditor* anEditor, const QString& aName) {
    TCustomRVItemInfo* item = GetCurrentItem(anEditor);
    // An empty name is ignored and does not remove an anchor; RemoveCurrentAnchor is there for
    // that. An anchor already on the item is replaced, as an item holds one.
    if (!item || aName.isEmpty()) return;
    item->Checkpoint = std::make_unique<TRVCPInfo>();
    item->Checkpoint->Name = aName;
}

void TFxnEditor::RemoveCurrentAnchor(TRVEditor* anEditor) {
    if (TCustomRVItemInfo* item = GetCurrentItem(anEditor)) item->Checkpoint.reset();
}

void TFxnEditor::InsertCondition(TRVEditor* anEditor, const QString& anOperation,
                                 const QString& aCondition) {
    if (!anEditor) return;
    // The marker is made for the data being edited. When a build runs,
    // ProcessConditionalsForCurrentBuild reads the operation and the condition from the item, not
    // from its text.
    auto item = std::make_unique<TFxnRVItemConditional>(&anEditor->EditedData());
    item->SetOperation(anOperation);
    item->SetCondition(aCondition);
    // Built from the getters after both values are set, so the text shows what the item really
    // holds, for example "IF PDF,CHM".
    item->ItemText = item->Operation() + u' ' + item->Condition();
    anEditor->InsertItem(std::move(item));
}

void TFxnEditor::InsertPageBreakBeforeCurrentItem(TRVEditor* anEditor) {
    if (anEditor) anEditor->SetPageBreak(true);
}

void TFxnEditor::TogglePageBreak(TRVEditor* anEditor) {
    if (!anEditor) return;
    TCustomRVData& d = anEditor->EditedData();
    bool on = false;
    if (d.ItemCount() > 0) {
        const int i = std::clamp(anEditor->Caret().ItemNo, 0, d.ItemCount() - 1);
        // The break is a property of the paragraph and is read from its first item, since the
        // caret may stand in a later one. An empty document counts as having none, so the toggle
        // sets it.
        on = d.GetItem(d.GetFirstParaItem(i))->PageBreakBefore();
    }
    anEditor->SetPageBreak(!on);
}

// The caret's text style with the jump flag: the one equal style, added once.
static int JumpStyleAtCaret(TRVEditor& editor) {
    TCustomRVData& d = editor.EditedData();
    TRVStyle* style = d.GetRVStyle();
    // A style number of zero or more set on the editor wins; a negative one means that the caret's
    // item decides. An item that is not text falls back to style 0.
    int no = editor.CurrentTextStyle;
    if (no < 0) {
        const int i = editor.Caret().ItemNo;
        no = i >= 0 && i < d.ItemCount() && d.GetItem(i)->StyleNo >= 0 ? d.GetItem(i)->StyleNo : 0;
    }
    if (!style) return no;
    // Makes sure that style 0 exists, so the fallback of the next line has something to point to.
    if (style->TextStyles.empty()) style->TextStyles.resize(1);
    if (no >= int(style->TextStyles.size())) no = 0;
    if (style->TextStyles[size_t(no)].Jump) return no;
    // A copy, because adding a style can move the table. The original style stays as it is for the
    // text that already uses it.
    TFontInfo jump = style->TextStyles[size_t(no)];
    jump.Jump = true;
    return style->FindOrAddTextStyle(jump);
}

// Inserts the text as an item of its own, in a jump style, carrying the link: the text around it
// neither joins the link nor takes it, and a link typed right after another stays apart.
static void InsertLinkText(TRVEditor& editor, const QString& text, const TFxnHyperlinkInfo& info) {
    if (text.isEmpty()) return;
    TCustomRVData& d = editor.EditedData();
    const int at = editor.Caret().ItemNo;
    auto item = std::make_unique<TRVTextItemInfo>(&d);
    item->StyleNo = JumpStyleAtCaret(editor);
    // The link joins the paragraph style of the item at the caret; with no item there, it takes
    // style 0.
    item->ParaNo = at >= 0 && at < d.ItemCount() ? d.GetItem(at)->ParaNo : 0;
    item->ItemText = text;
    // A text item is a single run, so line ends inside the link text become spaces. Each of the
    // two characters is replaced on its own, so a CR LF pair gives two spaces.
    item->ItemText.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    item->ItemOptions.Include(rvioUnicode);
    // The target travels with the item as a string in its tag, made from the kind and its
    // parameters.
    item->Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
    editor.InsertItem(std::move(item));
}

void TFxnEditor::InsertHyperLinkToTopicId(TRVEditor* anEditor, const QString& aText,
                                          const QString& aLinkedTopicId) {
    if (!anEditor) return;
    TFxnHyperlinkInfo info;
    info.Kind = TFxnHyperlinkKind::hlkTopic;
    info.Param1 = aLinkedTopicId;
    InsertLinkText(*anEditor, aText, info);
}

void TFxnEditor::InsertHyperLinkToUrl(TRVEditor* anEditor, const QString& aText,
                                      const QString& anUrl) {
    if (!anEditor) return;
    TFxnHyperlinkInfo info;
    info.Kind = TFxnHyperlinkKind::hlkInternetMail;
    info.Param1 = anUrl;
    InsertLinkText(*anEditor, aText, info);
}

// Pictures, image maps and bar codes go in as real picture items, counters as counter items, and
// the other supported kinds as placeholders to be replaced later. The return value is set for
// counters alone, so null does not mean failure. An unknown kind inserts nothing.
TCustomRVItemInfo* TFxnEditor::InsertLibraryItem(TRVEditor* anEditor, const QString& aLibraryItem,
                                                 bool OnlyReplaceContent) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !p) return nullptr;
    TCustomRVData& d = anEditor->EditedData();
    TCustomRVItemInfo* current = GetCurrentItem(anEditor);
    int style = current ? current->StyleNo : 0;
    // Items that are not text have negative style numbers; a placeholder needs a real text style,
    // so it gets style 0.
    if (style < 0) style = 0;
    const QString caption = p->GetItemCaption(aLibraryItem);
    std::unique_ptr<TFxnRVItemFromLib> placeholder;
    switch (p->GetItemKind(aLibraryItem)) {
        case fxnLibPicture:
        case fxnLibImageMap:
        case fxnLibBarcode: {
            const int kind = p->GetItemKind(aLibraryItem);
            TRVGraphic g = TFxnEditorHelper::DoOnRVFPictureNeeded(anEditor->Document(),
                                                                  aLibraryItem, nullptr, -1, -1);
            // Without a picture nothing is inserted and the existing item is left as it was.
            if (!g) return nullptr;
            // Replacing applies to plain pictures, and needs the caret on a picture item. The item
            // keeps its size, margins and alignment and gets the new image and id. In any other
            // case the code goes on and inserts a new item.
            if (kind == fxnLibPicture && OnlyReplaceContent)
                if (auto* pic = dynamic_cast<TRVGraphicItemInfo*>(current)) {
                    pic->Image = g;
                    pic->ItemText = aLibraryItem;
                    return nullptr;
                }
            std::unique_ptr<TRVGraphicItemInfo> pic;
            if (kind == fxnLibImageMap)
                pic = std::make_unique<TFxnRVItemImageMap>(&d, g, rvvaBaseline);
            else if (kind == fxnLibBarcode)
                pic = std::make_unique<TFxnRVItemBarCode>(&d, g, rvvaBaseline);
            else
                pic = std::make_unique<TRVGraphicItemInfo>(&d);
            pic->Image = g;
            pic->ItemText = aLibraryItem;
            // The library's defaults are applied to a new item just once, here. For alignment,
            // margins and padding -1 stands for "not set", so that 0 remains a usable value; a
            // width or height counts from 1 upwards.
            if (kind != fxnLibBarcode) {
                const int align = p->GetItemMetaIntValue(aLibraryItem, "defaultalign", -1);
                if (align >= 0) pic->VAlign = TRVVAlign(align);
                const QString alt = p->GetItemMetaStringValue(aLibraryItem, "defaultalttext", {});
                if (!alt.isEmpty()) pic->Alt = alt;
                const int h = p->GetItemMetaIntValue(aLibraryItem, "defaultmarginleftright", -1);
                if (h >= 0) pic->OuterHSpacing = h;
                const int v = p->GetItemMetaIntValue(aLibraryItem, "defaultmargintopbottom", -1);
                if (v >= 0) pic->OuterVSpacing = v;
                const int pad = p->GetItemMetaIntValue(aLibraryItem, "defaultpadding", -1);
                if (pad >= 0) pic->Spacing = pad;
                const int height = p->GetItemMetaIntValue(aLibraryItem, "defaultheight", 0);
                if (height > 0) pic->ImageHeight = height;
                const int width = p->GetItemMetaIntValue(aLibraryItem, "defaultwidth", -1);
                if (width > 0) pic->ImageWidth = width;
            }
            // Ownership passes to the editor, so the item must not be touched through this pointer
            // afterwards.
            anEditor->InsertItem(std::move(pic));
            return nullptr;
        }
        case fxnLibMovie:
            placeholder = std::make_unique<TFxnRVItemLibMovie>(&d, caption, style);
            break;
        case fxnLibDocument:
            placeholder = std::make_unique<TFxnRVItemLibDocument>(&d, caption, style);
            break;
        case fxnLibHtmlCode:
            placeholder = std::make_unique<TFxnRVItemLibHtmlCode>(&d, caption, style);
            break;
        case fxnLibSnippet:
            placeholder = std::make_unique<TFxnRVItemLibSnippet>(&d, caption, style);
            break;
        case fxnLibSystemVariable:
        case fxnLibVariable:
            placeholder = std::make_unique<TFxnRVItemLibVariable>(&d, caption, style);
            break;
        case fxnLibCounter: {
            auto counter = std::make_unique<TFxnRVItemLibCounter>(&d, caption, style);
            counter->SetLibItemId(aLibraryItem);
            // A counter shows its caption, while the placeholders further down carry the library
            // id as their item text.
            counter->ItemText = caption;
            // Taken before ownership moves to the editor. The caller may use it as long as the
            // item stays in the document and must not delete it.
            TFxnRVItemLibCounter* raw = counter.get();
            anEditor->InsertItem(std::move(counter));
            return raw;
        }
        default:
            return nullptr;
    }
    placeholder->SetLibItemId(aLibraryItem);
    // Common end for the placeholder kinds: the caption was given to the constructor, and the id
    // set here leads back to the library when the content is needed.
    placeholder->ItemText = aLibraryItem;
    anEditor->InsertItem(std::move(placeholder));
    return nullptr;
}

bool TFxnEditor::insertText(TRVEditor& ed, const QByteArray& utf8) {
    QString text = QString::fromUtf8(utf8);
    // Line ends are brought to a single LF before the text goes to the editor. The result is true
    // in every case, which lets callers return it directly.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ed.InsertText(text);
    return true;
}

// The one way to the registered readers. A missing reader and an exception both end as false, so
// one unreadable file does not stop the rest of a build.
bool TFxnEditor::insertBytesAsFormat(TRVEditor& ed, TFxnEditorReaderFormat format,
                                     const QByteArray& bytes, const QString& basePath,
                                     const QString& name) {
    IFxnEditorDocumentReader* reader = readers()[size_t(format)];
    if (!reader) {
        // No reader for the format yet: one warning in the build's log.
        FxnBuildLog(
            QStringLiteral("No reader is available for \"%1\"; it was not inserted.").arg(name),
            ltWarning);
        return false;
    }
    try {
        return reader->InsertFromBytes(ed, bytes, basePath);
    } catch (const std::exception& e) {
        logException(e);
        return false;
    }
}

// The result has three states: no value means that the format is unknown and nothing was inserted,
// false that a known format failed, and true that it went in. Callers use the first state to fall
// back to plain text. The extension is expected in lower case, without its dot.
std::optional<bool> TFxnEditor::insertByExtension(TRVEditor& ed, const QString& ext,
                                                  const QByteArray& bytes, const QString& base,
                                                  const QString& name) {
    if (ext == QLatin1String("rvf")) return ed.InsertRVF(bytes);
    // The lookup wants a file name, so the extension gets a stem: "docx" is asked for as "f.docx".
    const TRVDocumentFormat* format = RVDocumentFormatOf(QStringLiteral("f.") + ext);
    if (!format) return std::nullopt;
    switch (format->Kind) {
        case TRVDocumentKind::Text:
            return insertText(ed, bytes);
        case TRVDocumentKind::RTF:
            return insertBytesAsFormat(ed, frfRTF, bytes, base, name);
        case TRVDocumentKind::Markdown:
            return insertBytesAsFormat(ed, frfMarkdown, bytes, base, name);
        case TRVDocumentKind::HTML:
            return insertBytesAsFormat(ed, frfHTML, bytes, base, name);
        case TRVDocumentKind::DocX:
            return insertBytesAsFormat(ed, frfDocX, bytes, base, name);
    }
    return std::nullopt;
}

bool TFxnEditor::InsertFile(TRVEditor* anEditor, const QString& aFile) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor) return false;
    QString path = aFile.trimmed();
    // The path is tried as given first and then below the project's folder. The two parts are
    // simply joined, so the folder has to end with a separator.
    if (!QFileInfo(path).isFile() && p) path = QDir::cleanPath(p->GetProjectFolder() + path);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    QFile file(path);
    constexpr qint64 kMaxFileBytes = qint64(256) << 20;  // larger files are refused unread
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return false;
    const QByteArray bytes = file.readAll();
    // Kept with its dot here, to match the picture list, and cut off again for insertByExtension.
    const QString ext = u'.' + QFileInfo(path).suffix().toLower();
    static const QStringList pictures = {".png", ".jpg", ".jpeg", ".gif", ".bmp",
                                         ".ico", ".tif", ".tiff", ".emf", ".wmf"};
    if (pictures.contains(ext)) {
        if (!p) return false;
        // The picture may come back in another format, so the library item is created with the
        // returned extension and bytes and not with those of the file.
        const TFxnStoredPicture stored =
            FxnPictureForLibrary(bytes, ext, p->GetCompressIncludedPics());
        const QString id = p->CreateItem(QFileInfo(path).completeBaseName(), fxnLibPicture,
                                         fxnSrcStored, stored.Extension, stored.Bytes);
        // The picture goes into the library first and is then inserted by its id, like a picture
        // chosen from there; this is why pictures need an open project.
        InsertLibraryItem(anEditor, id, false);
        return true;
    }
    const QString base = QFileInfo(path).absolutePath() + u'/';
    const QString name = QFileInfo(path).fileName();
    QByteArray converted;
    // When the conversion does not succeed, the file falls through to the general path below.
    if (ext == QLatin1String(".doc") && convertWithOffice(path, converted)) {
        const bool read = insertBytesAsFormat(*anEditor, frfRTF, converted, base, name);
        // Pictures that came in with the text are made library items. This is done after a
        // successful read and covers the whole document.
        if (read) TFxnEditorHelper::ImportImagesToLibrary(anEditor->Document());
        return read;
    }
    std::optional<bool> ok = insertByExtension(*anEditor, ext.mid(1), bytes, base, name);
    if (!ok) return insertText(*anEditor, bytes);  // no office converter: the file as text
    // Plain text brings no pictures, so the pass over the document is spared.
    if (*ok && ext != QLatin1String(".txt"))
        TFxnEditorHelper::ImportImagesToLibrary(anEditor->Document());
    return *ok;
}

// Reads the item from its linked file or from the content stored in the project; any other source
// gives false. The caller decides whether pictures are taken into the library: ReplaceLibraryItems
// passes false here and does that once at its end.
bool TFxnEditor::InsertFileFromLibraryItem(TRVEditor* anEditor, const QString& aLibraryItem,
                                           bool doImportNewImagesToLibrary) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !p) return false;
    const int source = p->GetItemSource(aLibraryItem);
    QByteArray bytes;
    QString base;
    if (source == fxnSrcFile) {
        QFile f(p->GetItemUrlFileAbsolute(aLibraryItem));
        if (!f.open(QIODevice::ReadOnly)) return false;
        bytes = f.readAll();
        // A file gives its own folder as the base path; stored content has no folder, and its base
        // stays empty.
        base = QFileInfo(f.fileName()).absolutePath() + u'/';
    } else if (source == fxnSrcStored) {
        auto content = p->GetItemContent(aLibraryItem);
        // Stored content that is missing or empty is a failure, and nothing is inserted.
        if (!content || content->isEmpty()) return false;
        bytes = *content;
    } else {
        return false;
    }
    // Brought to the form insertByExtension expects, so ".RTF" becomes "rtf".
    QString ext = p->GetItemExtension(aLibraryItem).toLower();
    if (ext.startsWith(u'.')) ext = ext.mid(1);
    const QString caption = p->GetItemCaption(aLibraryItem);
    std::optional<bool> ok = insertByExtension(*anEditor, ext, bytes, base, caption);
    if (!ok) {
        // The fallback to text is reported during a build, where there is a log for it; in the
        // editor it happens silently.
        if (FxnBuildRunning())
            FxnBuildLog(
                QStringLiteral("The format of the \"%1\" library item is unknown. Importing "
                               "it as a text file instead.")
                    .arg(caption),
                ltWarning);
        return insertText(*anEditor, bytes);
    }
    if (*ok && doImportNewImagesToLibrary && ext != QLatin1String("txt"))
        TFxnEditorHelper::ImportImagesToLibrary(anEditor->Document());
    return *ok;
}

// Puts in the content itself, where InsertLibraryItem would leave a placeholder. Pictures,
// counters and the other kinds not listed give false.
bool TFxnEditor::InsertLibraryItemContent(TRVEditor* anEditor, const QString& aLibraryItem) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !p) return false;
    switch (p->GetItemKind(aLibraryItem)) {
        case fxnLibDocument:
            return InsertFileFromLibraryItem(anEditor, aLibraryItem, true);
        case fxnLibSystemVariable:
        case fxnLibVariable:
            anEditor->InsertText(p->GetItemContentAsText(aLibraryItem));
            return true;
        case fxnLibHtmlCode:
            InsertContentFromHTML(anEditor, p->GetItemContentAsText(aLibraryItem));
            return true;
        case fxnLibSnippet: {
            auto content = p->GetItemContent(aLibraryItem);
            if (!content) return false;
            // A snippet is stored as RVF and goes to the editor directly, without the lookup by
            // extension.
            const bool ok = anEditor->InsertRVF(*content);
            if (ok) TFxnEditorHelper::ImportImagesToLibrary(anEditor->Document());
            return ok;
        }
        default:
            return false;
    }
}

void TFxnEditor::InsertContentFromHTML(TRVEditor* anEditor, const QString& aHtmlContent) {
    if (!anEditor) return;
    // The base path is empty, as the HTML comes from a string and not from a file.
    insertBytesAsFormat(*anEditor, frfHTML, aHtmlContent.toUtf8(), {}, QStringLiteral("HTML"));
}

bool TFxnEditor::InsertStream(TRVEditor* anEditor, QIODevice* aStream) {
    if (!anEditor || !aStream) return false;
    // Reads from the stream's current position to its end, so a stream that was just written has
    // to be rewound first.
    const QByteArray bytes = aStream->readAll();
    if (bytes.isEmpty()) return false;
    const bool ok = anEditor->InsertRVF(bytes);
    if (ok) TFxnEditorHelper::ImportImagesToLibrary(anEditor->Document());
    return ok;
}

void TFxnEditor::InsertTopicContent(TRVEditor* anEditor, const QString& aTopicId) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !p) return;
    const TFxnTopicKind kind = FxnTopicKindOf(p->GetTopicKind(aTopicId));
    // A topic with its own content is added at the end of the document, whereas a linked file goes
    // in through InsertFile and so through the editor. Other kinds of topic insert nothing.
    if (kind == TFxnTopicKind::Normal) {
        QByteArray content = p->GetTopicContent(aTopicId);
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        TRVDocument& doc = anEditor->Document();
        InsertRVFFromStream(doc, buffer, doc.ItemCount());
    } else if (kind == TFxnTopicKind::File) {
        InsertFile(anEditor, p->GetTopicLinkedFile(aTopicId));
    }
}

// The selection is copied into a scratch editor, its placeholders are resolved there, and the
// result is stored as a new library item, whose id is returned. The id is empty without an editor,
// a project or a selection.
QString TFxnEditor::ConvertSelectionToSnippet(TRVEditor* anEditor, bool doReplaceSelection) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !p || !anEditor->SelectionExists()) return {};
    const QByteArray selection = anEditor->SelectionAsRVF();
    TRVEditor* temp = CreateTemporaryEditor();
    QString id;
    try {
        temp->InsertRVF(selection);
        // Resolved in the copy, so the snippet holds the content of its library items and the
        // user's document keeps its placeholders.
        ReplaceLibraryItems(temp);
        id = p->CreateItem({}, fxnLibSnippet, fxnSrcStored, QStringLiteral("rvf"),
                           SaveRVFToBytes(temp->Document()));
    } catch (...) {
        // The scratch editor belongs to the shared list and would stay there after an exception,
        // so it is released before the exception goes on.
        DestroyTemporaryEditor(temp);
        throw;
    }
    DestroyTemporaryEditor(temp);
    if (doReplaceSelection) InsertLibraryItem(anEditor, id, false);
    return id;
}

void TFxnEditor::ConvertParagraphBreaksToLineBreaks(TRVEditor* anEditor,
                                                    bool doProcessSelectionOnly) {
    if (!anEditor) return;
    TCustomRVData& d = anEditor->EditedData();
    int first = 0, last = d.ItemCount() - 1;
    if (doProcessSelectionOnly && anEditor->SelectionExists()) {
        const auto [a, b] = anEditor->SelectionBounds();
        // The item in which the selection starts keeps its paragraph start, as that break lies
        // before the selection. With a selection from item 2 to item 5, items 3 to 5 are looked
        // at.
        first = a.ItemNo + 1;
        last = b.ItemNo;
    }
    // The first item has no predecessor to be joined to.
    first = std::max(first, 1);
    for (int i = last; i >= first; --i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        TCustomRVItemInfo* prev = d.GetItem(i - 1);
        // List markers keep their paragraph, and so does an item that follows a table or a
        // full-width item, because a line break cannot continue those.
        if (item->IsParaStart() && item->StyleNo != rvsListMarker &&
            !prev->GetBoolValue(rvbpFullWidth) && prev->StyleNo != rvsTable) {
            item->SetBR(true);
            item->ParaNo = prev->ParaNo;
        }
    }
}

void TFxnEditor::SyntaxHighlightSelection(TRVEditor* anEditor, const QString& aLanguageCode) {
    container::Container& c = container::ServiceLocator::global();
    // Without an editor, a selection or a registered highlighter, the document is left unchanged.
    if (!anEditor || !anEditor->SelectionExists() || !c.isBuilt() ||
        !c.isRegistered<IFxnCliServiceSyntaxHighlighter>())
        return;
    // A scratch document in the editor's styles: first the selected text, then the code.
    TRVDocument scratch(anEditor->Document().GetRVStyle());
    TFxnEditorHelper::SetupEditorProperties(scratch);
    TRVEditor temp(scratch);
    temp.InsertRVF(anEditor->SelectionAsRVF());
    QString code = GetContentAsText(&scratch);
    // The highlighter gets the code with single LF line ends.
    code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (code.isEmpty()) return;
    QByteArray rtf;
    QBuffer stream(&rtf);
    stream.open(QIODevice::WriteOnly);
    // The document has not been touched yet at this point, so a highlighter that fails leaves the
    // selection as it was.
    if (!c.resolve<IFxnCliServiceSyntaxHighlighter>().HighlightCodeToRTFStream(code, aLanguageCode,
                                                                               &stream))
        return;
    stream.close();
    const QString name = QStringLiteral("highlighted code");
    TRVRTFReaderProperties asColouredText;
    asColouredText.FixedPitchLinesAreCode = false;
    // The reader settings hold for the life of this object, and both RTF reads below need them. It
    // must stay a named variable, since an unnamed one would end on this very line.
    const TFxnRTFReadScope scope(asColouredText);
    // Without a settings service the paragraphs are converted, which makes that the default.
    const bool convert =
        !c.isRegistered<IFxnCliOptionsSettings>() ||
        c.resolve<IFxnCliOptionsSettings>().GetSyntaxHighlighterConvertParagraphs();
    if (!convert) {
        insertBytesAsFormat(*anEditor, frfRTF, rtf, {}, name);
        return;
    }
    // The code's lines become line breaks of one paragraph before it goes in.
    Clear(&temp);
    if (!insertBytesAsFormat(temp, frfRTF, rtf, {}, name)) return;
    ConvertParagraphBreaksToLineBreaks(&temp, false);
    anEditor->InsertRVF(SaveRVFToBytes(scratch));
}

void TFxnEditor::MoveCarretToEnd(TRVEditor* anEditor) {
    if (!anEditor) return;
    TCustomRVData& d = anEditor->EditedData();
    if (d.ItemCount() == 0) return;
    // The end is that of the data being edited, so inside a table cell the caret goes to the end
    // of the cell.
    anEditor->SetCaret(d.ItemCount() - 1, anEditor->ItemEndOffset(d.ItemCount() - 1));
}

void TFxnEditor::MoveCaret(TRVEditor* anEditor, TRVCaretMove aDirection) {
    if (!anEditor) return;
    // Moving up or down depends on how the lines are laid out, so the helper does it; the other
    // directions are left to the editor.
    if (aDirection == rvcmUp || aDirection == rvcmDown)
        TFxnEditorHelper::MoveCaretByLine(*anEditor, aDirection == rvcmDown);
    else
        anEditor->MoveCaret(aDirection);
}

void TFxnEditor::MoveCaretTo(TRVEditor* anEditor, int X, int Y) {
    // A point has a meaning just where the document is shown, so an editor without a view ignores
    // the call.
    if (IFxnEditorView* view = anEditor ? TFxnEditorHelper::ViewOf(anEditor) : nullptr)
        view->PlaceCaretAtPoint(X, Y);
}

bool TFxnEditor::_SaveToXml(TRVDocument* anEditor, const QString& aFilePath) {
    if (!anEditor) return false;
    // The data goes to a temporary file that replaces the target on commit. Leaving without a
    // commit keeps the previous file as it was.
    QSaveFile file(aFilePath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("fxndoc"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("rvf"));
    xml.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
    // RVF is binary, and XML text cannot hold arbitrary bytes, so the content is written as
    // Base64.
    xml.writeCharacters(QString::fromLatin1(SaveRVFToBytes(*anEditor).toBase64()));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The commit is not reached when the writer has met an error, and then the old file stays.
    return !xml.hasError() && files::CommitSaveFile(file);
}

bool TFxnEditor::_LoadFromXml(TRVEditor* anEditor, const QString& aFilePath) {
    if (!anEditor) return false;
    QFile file(aFilePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("fxndoc")) return false;
    while (xml.readNextStartElement()) {
        // Unknown elements are skipped with all they contain, so a file may carry more than this
        // code reads. The first "rvf" element found ends the search.
        if (xml.name() != QLatin1String("rvf")) {
            xml.skipCurrentElement();
            continue;
        }
        const QByteArray bytes = QByteArray::fromBase64(xml.readElementText().toLatin1());
        TRVDocument& doc = anEditor->Document();
        // The document is emptied once a content element has been found. A file with another root
        // or without that element leaves it unchanged, while damaged content leaves the old text
        // gone and gives false.
        doc.Clear();
        const bool ok = !xml.hasError() && LoadRVFFromBytes(doc, bytes);
        UpdateStylesFromTemplate(doc);
        anEditor->SetCaret(0, 0);
        return ok;
    }
    return false;
}

// ---- pictures at the caret ----

namespace {

// Null when the caret is not on a picture; the getters then return a neutral value and the setters
// do nothing. Image maps and bar codes are picture items too and are covered.
TRVGraphicItemInfo* currentPicture(TFxnEditor& e, TRVEditor* ed) {
    return dynamic_cast<TRVGraphicItemInfo*>(e.GetCurrentItem(ed));
}
// A resolution that is not set counts as 96, which makes the conversion below leave sizes as they
// are.
int docPPI(TRVEditor* ed) {
    const int ppi = ed->Document().RootProperties.DocumentPixelsPerInch;
    return ppi > 0 ? ppi : 96;
}

}  // namespace

int TFxnEditor::GetCurrentPictureWidth(TRVEditor* anEditor, bool DoConvertTo96Dpi) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    if (!p) return 0;
    const int w = p->GetImageWidth(anEditor->Document().GetRVStyle());
    // Scales from the document's resolution to 96 dots per inch and rounds: at 144 dots, a width
    // of 300 becomes 200.
    return DoConvertTo96Dpi ? int(std::lround(w * 96.0 / docPPI(anEditor))) : w;
}
int TFxnEditor::GetCurrentPictureHeight(TRVEditor* anEditor, bool DoConvertTo96Dpi) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    if (!p) return 0;
    const int h = p->GetImageHeight(anEditor->Document().GetRVStyle());
    return DoConvertTo96Dpi ? int(std::lround(h * 96.0 / docPPI(anEditor))) : h;
}
void TFxnEditor::SetCurrentPictureWidth(TRVEditor* anEditor, int aNewWidth,
                                        bool doConstrainProportions) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    if (!p) return;
    // Both sizes are read before either is changed, since the proportion has to come from the old
    // picture.
    const int w = GetCurrentPictureWidth(anEditor, false);
    const int h = GetCurrentPictureHeight(anEditor, false);
    p->ImageWidth = aNewWidth;
    if (doConstrainProportions && w >= 1) {
        // A picture of 400 by 300 set to a width of 200 gets 200 * 300 / 400 = 150 as its height.
        // The product is formed in 64 bits so that large sizes do not overflow. A result of 0, as
        // for 1000 by 2 at a width of 100, leaves the height alone.
        const int other = int(qint64(aNewWidth) * h / w);
        if (other > 0) p->ImageHeight = other;
    }
}
void TFxnEditor::SetCurrentPictureHeight(TRVEditor* anEditor, int aNewHeight,
                                         bool doConstrainProportions) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    if (!p) return;
    const int w = GetCurrentPictureWidth(anEditor, false);
    const int h = GetCurrentPictureHeight(anEditor, false);
    p->ImageHeight = aNewHeight;
    if (doConstrainProportions && h >= 1) {
        // The mirror case: 400 by 300 set to a height of 150 gives 150 * 400 / 300 = 200 as the
        // width.
        const int other = int(qint64(aNewHeight) * w / h);
        if (other > 0) p->ImageWidth = other;
    }
}
QString TFxnEditor::GetCurrentPictureAltText(TRVEditor* anEditor) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    return p ? p->Alt : QString();
}
void TFxnEditor::SetCurrentPictureAltText(TRVEditor* anEditor, const QString& anAltText) {
    if (TRVGraphicItemInfo* p = currentPicture(*this, anEditor)) p->Alt = anAltText;
}
TColor TFxnEditor::GetCurrentPictureBackColor(TRVEditor* anEditor) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    // A result of 0 can also mean that there is no picture at the caret, so a caller that must
    // tell them apart checks the current item.
    return p ? p->BackgroundColor : 0;
}
void TFxnEditor::SetCurrentPictureBackColor(TRVEditor* anEditor, TColor aColor) {
    if (TRVGraphicItemInfo* p = currentPicture(*this, anEditor)) p->BackgroundColor = aColor;
}
int TFxnEditor::GetCurrentPictureMarginLeftRight(TRVEditor* anEditor) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    // Margins and padding are the same fields that InsertLibraryItem fills from the library's
    // defaults; a value set here affects this one item.
    return p ? p->OuterHSpacing : 0;
}
void TFxnEditor::SetCurrentPictureMarginLeftRight(TRVEditor* anEditor, int aNewMargin) {
    if (TRVGraphicItemInfo* p = currentPicture(*this, anEditor)) p->OuterHSpacing = aNewMargin;
}
int TFxnEditor::GetCurrentPictureMarginTopBottom(TRVEditor* anEditor) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    return p ? p->OuterVSpacing : 0;
}
void TFxnEditor::SetCurrentPictureMarginTopBottom(TRVEditor* anEditor, int aNewMargin) {
    if (TRVGraphicItemInfo* p = currentPicture(*this, anEditor)) p->OuterVSpacing = aNewMargin;
}
int TFxnEditor::GetCurrentPicturePadding(TRVEditor* anEditor) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    return p ? p->Spacing : 0;
}
void TFxnEditor::SetCurrentPicturePadding(TRVEditor* anEditor, int aNewSpacing) {
    if (TRVGraphicItemInfo* p = currentPicture(*this, anEditor)) p->Spacing = aNewSpacing;
}
TRVVAlign TFxnEditor::GetCurrentPictureVAlign(TRVEditor* anEditor) {
    TRVGraphicItemInfo* p = currentPicture(*this, anEditor);
    // Without a picture the answer is the baseline, the alignment that new image maps and bar
    // codes also start with.
    return p ? p->VAlign : rvvaBaseline;
}
void TFxnEditor::SetCurrentPictureVAlign(TRVEditor* anEditor, TRVVAlign aNewVAlign) {
    if (TRVGraphicItemInfo* p = currentPicture(*this, anEditor)) p->VAlign = aNewVAlign;
}

// Brings a changed library item into the open document: pictures get the new image and variables
// the new caption. Placeholders of documents and snippets show no content of their own and need no
// update.
void TFxnEditor::UpdateLibraryItem(TRVEditor* anEditor, const QString& anItemId) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !p) return;
    TRVDocument& doc = anEditor->Document();
    IterateRVItems_Backward(doc, [&](TCustomRVData& d, int itemNo) {
        TCustomRVItemInfo* item = d.GetItem(itemNo);
        if (auto* pic = dynamic_cast<TRVGraphicItemInfo*>(item)) {
            // Matched by item text, where a picture keeps its library id. The image alone is
            // exchanged; a size, margin or alternative text set on the item stays.
            if (pic->ItemText == anItemId)
                pic->Image = TFxnEditorHelper::DoOnRVFPictureNeeded(doc, anItemId, pic, -1, -1);
        } else if (auto* var = dynamic_cast<TFxnRVItemLibVariable*>(item)) {
            if (var->LibItemId() == anItemId)
                if (auto cached = p->GetItemFromCache(anItemId)) var->Text = cached->Caption;
        }
        return true;
    });
}

void TFxnEditor::SetCurrentCellsAlignment(TRVEditor* anEditor, int anHVAlignment) {
    // Works on table cells alone, so the caret has to be inside one, and the code has to be
    // between 0 and 8.
    if (!anEditor || !anEditor->EditedCell() || anHVAlignment < 0 || anHVAlignment > 8) return;
    // The code numbers a grid of three by three, row by row: 5 has the remainder 2 and the
    // quotient 1, which gives right and middle.
    static const TRVAlignment columns[] = {rvaLeft, rvaCenter, rvaRight};
    static const TRVCellVAlign rows[] = {rvcTop, rvcMiddle, rvcBottom};
    // The paragraphs of every cell acted on (the cell range, else the edited cell), as the
    // vertical alignment.
    TRVStyle* st = anEditor->EditedData().GetRVStyle();
    if (st) {
        for (TRVTableCellData* cell : anEditor->SelectedCells())
            for (int i = 0; i < cell->ItemCount(); ++i) {
                TCustomRVItemInfo* item = cell->GetItem(i);
                if (item->ParaNo < 0 || item->ParaNo >= int(st->ParaStyles.size())) continue;
                // Changed in a copy, because other paragraphs may share the style, and because
                // adding the new one can move the table.
                TParaInfo copy = st->ParaStyles[size_t(item->ParaNo)];
                copy.Alignment = columns[anHVAlignment % 3];
                item->ParaNo = FxnFindOrAddParaStyle(*st, copy);
            }
    }
    anEditor->SetCellVAlign(rows[anHVAlignment / 3]);
}

// ---- content preparation ----

void TFxnEditor::ProcessConditionalsForCurrentBuild(TRVEditor* anEditor) {
    // Works in two passes. The first walks the markers and notes, for each, which tags keep the
    // section that follows and which exclude it; the second compares these lists with the tags of
    // the running build and deletes what does not belong. The markers are looked for among the
    // document's own items, not inside table cells.
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor || !FxnBuildRunning()) return;
    TRVDocument& doc = anEditor->Document();
    Conditions c;
    for (const char* t : kSystemTags) c.all << QString::fromLatin1(t);
    // The project's tags join the known ones in upper case and without duplicates; a tag in
    // neither group is ignored when a condition names it.
    if (p)
        for (const QString& t : p->GetTagListAll())
            if (!c.contains(c.all, t)) c.all << t.toUpper();
    // C holds the tags that keep the current section and X those that exclude it. At the start all
    // tags keep and none exclude.
    QStringList C = c.all, X, Y;
    struct Point {
        int ItemIndex;
        QString ConditionText, ForcedExclusionList;
    };
    std::vector<Point> points;
    for (int i = 0; i < doc.ItemCount(); ++i) {
        auto* marker = dynamic_cast<TFxnRVItemConditional*>(doc.GetItem(i));
        if (!marker) continue;
        const QString op = marker->Operation().toUpper();
        const QStringList tags = splitTags(marker->Condition());
        if (op == QLatin1String("IF")) {
            // IF starts from nothing and adds the tags it names, so the section is kept for those
            // alone.
            C.clear();
            for (const QString& t : tags) {
                X.clear();
                Y.clear();
                c.add(t, C);
            }
        } else if (op == QLatin1String("IF NOT")) {
            // IF NOT starts from all tags and moves the named ones from the keeping list to the
            // excluding one.
            C = c.all;
            X.clear();
            Y.clear();
            for (const QString& t : tags) {
                c.add(t, X);
                c.remove(t, C);
            }
        } else if (op == QLatin1String("ELSE")) {
            // ELSE turns the state round. After IF PDF, X was empty and becomes PDF, while C
            // becomes all tags but PDF. After IF NOT PDF, X held PDF and is cleared, and C becomes
            // PDF.
            if (X.isEmpty()) {
                X = C;
                Y.clear();
            } else {
                Y = X;
                X.clear();
            }
            c.invert(C);
        } else if (op == QLatin1String("END")) {
            // END goes back to the starting state, in which any known tag keeps the text.
            X.clear();
            Y.clear();
            C = c.all;
        }
        // Stores the state as it stands after this marker, so it applies from here to the next
        // marker. Text before the first marker belongs to no point and stays.
        points.push_back({i, C.join(u','), X.join(u',')});
    }
    // The build's own tags: those the project assigns to the current build, plus the kind of
    // output. Without a hook for the build id, the project is asked with an empty id.
    QStringList B = p ? p->GetTagsAssociatedWithBuild(FxnRunningBuild().CurrentBuildId
                                                          ? FxnRunningBuild().CurrentBuildId()
                                                          : QString())
                      : QStringList();
    if (FxnRunningBuild().Kind) B << FxnRunningBuild().Kind();
    const auto anyIn = [&](const QStringList& l) {
        for (const QString& t : l)
            if (B.contains(t, Qt::CaseInsensitive)) return true;
        return false;
    };
    // Taken from the last section to the first, so a deletion does not shift the item indexes of
    // the sections still to come.
    for (int k = int(points.size()) - 1; k >= 0; --k) {
        const QStringList cl = splitTags(points[size_t(k)].ConditionText);
        const QStringList xl = splitTags(points[size_t(k)].ForcedExclusionList);
        // Exclusion wins. For a build with the tags PDF and DRAFT, IF NOT DRAFT keeps PDF in C,
        // which alone would let the text in, but DRAFT in X shuts it out.
        const bool included = !anyIn(xl) && anyIn(cl);
        if (included) continue;
        const int from = points[size_t(k)].ItemIndex;
        // A section runs from its marker up to the next one, or to the end of the document after
        // the last. A deleted section takes its marker with it; in a kept one the marker stays.
        const int to =
            k + 1 < int(points.size()) ? points[size_t(k) + 1].ItemIndex : doc.ItemCount();
        doc.DeleteItems(from, to - from);
    }
    // The item after a deleted section starts its own paragraph.
    if (doc.ItemCount() > 0) doc.GetItem(0)->SetSameAsPrev(false);
    anEditor->SetCaret(0, 0);
}

// Replaces the placeholders in the document and its table cells. False means that a library
// document or snippet could not be read or that an exception ended the walk; a missing editor or
// project counts as nothing to do and gives true.
bool TFxnEditor::ReplaceLibraryItems(TRVEditor* anEditor) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!anEditor) return true;
    if (!p) return true;
    bool result = true;
    QString lastAnnounced;
    // The current topic is asked again only after something that may have changed it (a topic
    // separator, a library document read in), not at every item.
    bool topicMayHaveChanged = true;
    // A named function object, so that it can call itself for the cells of a table.
    std::function<void(TCustomRVData&)> walk = [&](TCustomRVData& d) {
        // Backwards, because items are deleted and inserted at the current index, which moves just
        // those already visited. Inserted content is not visited again, so a document that
        // contains its own placeholder does not run without end.
        for (int i = d.ItemCount() - 1; i >= 0; --i) {
            if (topicMayHaveChanged && FxnBuildRunning()) {
                topicMayHaveChanged = false;
                const QString current = p->GetCurrentTopic();
                if (current != lastAnnounced) {
                    lastAnnounced = current;
                    FxnBuildLog(
                        QStringLiteral("Updating topic \"%1\"").arg(p->GetTopicCaption(current)),
                        ltVolatile);
                }
            }
            TCustomRVItemInfo* item = d.GetItem(i);
            if (RVIsPlainText(*item)) continue;  // nothing to replace
            if (auto* sep = dynamic_cast<TFxnRVItemInvisibleTopicSeparator*>(item)) {
                // As the walk comes from the end, the topic set here applies to the items that
                // stand before the separator.
                p->SetCurrentTopic(sep->Text);
                topicMayHaveChanged = true;
                continue;
            }
            if (auto* var = dynamic_cast<TFxnRVItemLibVariable*>(item)) {
                const int style = std::max(0, var->TextStyleNo);
                std::unique_ptr<TCustomRVItemInfo> repl;
                // The two page numbers become items without a text, while other variables become
                // plain text with their present value.
                if (var->LibItemId() == QLatin1String(kPageNumberId))
                    repl = std::make_unique<TFxnRVPageNumberItem>(&d, QString(), style);
                else if (var->LibItemId() == QLatin1String(kTotalPagesId))
                    repl = std::make_unique<TFxnRVTotalPagesNumberItem>(&d, QString(), style);
                else {
                    repl = std::make_unique<TRVTextItemInfo>(&d);
                    repl->StyleNo = style;
                    repl->ItemText = var->GetVariableValue();
                }
                // The new item takes over the paragraph, the options, the tag and the anchor, so
                // that paragraph starts and links to this place are kept.
                repl->ParaNo = var->ParaNo;
                repl->ItemOptions = var->ItemOptions;
                repl->Tag = var->Tag;
                repl->Checkpoint = std::move(var->Checkpoint);
                // This frees the placeholder, so neither var nor item may be used after it.
                d.Items[size_t(i)] = std::move(repl);
                continue;
            }
            if (dynamic_cast<TFxnRVItemLibDocument*>(item) ||
                dynamic_cast<TFxnRVItemLibSnippet*>(item)) {
                // The id is copied and the paragraph start is read before the placeholder is
                // deleted, as both come from it.
                const QString id = static_cast<TFxnRVItemFromLib*>(item)->LibItemId();
                // The content is read into a scratch document sharing the styles, then takes the
                // placeholder's place (in the root or in a table cell alike).
                const bool paraStart = item->IsParaStart();
                TRVDocument scratch(d.GetRVStyle());
                TFxnEditorHelper::SetupEditorProperties(scratch);
                TRVEditor temp(scratch);
                bool ok = false;
                try {
                    ok = InsertFileFromLibraryItem(&temp, id, false);
                } catch (const std::exception& e) {
                    logException(e);
                }
                topicMayHaveChanged = true;
                // The placeholder goes even when its content could not be read; the failure then
                // shows in the result.
                d.DeleteItems(i, 1);
                if (!ok) {
                    result = false;
                    continue;
                }
                for (size_t k = 0; k < scratch.Items.size(); ++k) {
                    std::unique_ptr<TCustomRVItemInfo> moved = std::move(scratch.Items[k]);
                    // A placeholder in the middle of a paragraph must not break it, so the first
                    // inserted item continues the line of the item before it. The later items keep
                    // their own paragraphs.
                    if (k == 0 && !paraStart && i > 0) {
                        moved->SetSameAsPrev(true);
                        moved->ParaNo = d.GetItem(i - 1)->ParaNo;
                    }
                    // Nested data, such as table cells, still points to the scratch document as
                    // its parent, which ends with this block; it is linked to the new container.
                    for (TCustomRVData* sub : moved->GetSubRVDataList()) sub->Parent = &d;
                    d.Items.insert(d.Items.begin() + i + int(k), std::move(moved));
                }
                // The list now holds empty pointers, and it is cleared so that the scratch
                // document does not meet them when it is destroyed.
                scratch.Items.clear();
                continue;
            }
            if (auto* counter = dynamic_cast<TFxnRVItemLibCounter*>(item)) {
                // A counter stays an item of its own: it gets an anchor under its bookmark name,
                // in place of any it had, and its formatted text.
                counter->Checkpoint = std::make_unique<TRVCPInfo>();
                counter->Checkpoint->Name = counter->BookmarkName();
                counter->Text = counter->FormattedCaption(false);
                continue;
            }
            if (auto* table = dynamic_cast<TRVTableItemInfo*>(item)) {
                for (int r = table->RowCount() - 1; r >= 0; --r)
                    for (int col = table->ColCount() - 1; col >= 0; --col)
                        if (TRVTableCellData* c = table->Cell(r, col)) walk(*c);
            }
        }
    };
    try {
        walk(anEditor->Document());
    } catch (const std::exception& e) {
        // What was replaced before the exception stays replaced, and the steps below run in this
        // case as well.
        logException(e);
        result = false;
    }
    // The walk has changed the items without the editor, so the old caret position may no longer
    // exist.
    anEditor->SetCaret(0, 0);
    TFxnEditorHelper::ImportImagesToLibrary(anEditor->Document());
    return result;
}

}  // namespace fxn

// The pop-up content editor's rules.
#include "editor/u_Fxn_EditorPopupLogic.h"

#include <QFileInfo>
#include <algorithm>

#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/RVEdit.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"

namespace fxn {

// Each object is built on the one before it: the document takes the style's pointer and the editor
// takes the document, so the style must be initialised first.
TFxnEditorPopupLogic::TFxnEditorPopupLogic()
    : FStyle(std::make_unique<TRVStyle>()),
      FDocument(std::make_unique<TRVDocument>(FStyle.get())),
      FEditor(std::make_unique<TRVEditor>(*FDocument)) {
    FEditor->SetUndoLimit(-1);
    NewDocument();
}

TFxnEditorPopupLogic::~TFxnEditorPopupLogic() = default;

// The callback receives the opposite of the mode: snippet mode on passes false.
void TFxnEditorPopupLogic::SetSnippetMode(bool aValue) {
    FSnippetMode = aValue;
    if (OnHyperlinkUseStandardAction) OnHyperlinkUseStandardAction(!aValue);
}

void TFxnEditorPopupLogic::EditFile(const QString& aDocumentFile, bool isSnippetMode) {
    SetSnippetMode(isSnippetMode);
    FDocumentStream = nullptr;
    FDocumentFile = aDocumentFile;
    Load();
}

// Keeps the caller's pointer, because Save writes the result back through it; the byte array must
// outlive the editing. Null or empty gives an empty document.
void TFxnEditorPopupLogic::EditStream(QByteArray* aDocumentStream, bool isSnippetMode) {
    SetSnippetMode(isSnippetMode);
    FDocumentFile.clear();
    FDocumentStream = aDocumentStream;
    Load();
}

// Resets the style in place, so the object handed to FDocument at construction stays the same one.
void TFxnEditorPopupLogic::NewDocument() {
    // The style sheet starts over: default text and paragraph styles, no lists, no templates.
    *FStyle = TRVStyle();
    FDocument->Clear();
    // The standard set-up also sets stream options, so the settings particular to this editor have
    // to follow it.
    TFxnEditorHelper::SetupEditorProperties(*FDocument);
    TRVDataRootProperties& rp = FDocument->RootProperties;
    rp.UseStyleTemplates = false;
    // The content keeps its pictures itself.
    rp.RVFOptions.Include(rvfoSavePicturesBody);
}

void TFxnEditorPopupLogic::Load() {
    NewDocument();
    bool loaded = false;
    // A file name takes precedence: when the named file does not exist, the stream is not tried
    // and the document starts empty.
    if (!FDocumentFile.isEmpty() && QFileInfo(FDocumentFile).isFile())
        loaded = LoadRVF(*FDocument, FDocumentFile);
    else if (FDocumentFile.isEmpty() && FDocumentStream && !FDocumentStream->isEmpty())
        loaded = LoadRVFFromBytes(*FDocument, *FDocumentStream);
    // A failed read may leave partial content or styles behind, so start over.
    if (!loaded) NewDocument();
    if (FDocument->ItemCount() == 0) FDocument->AddText(QString(), 0, 0);
    FEditor->ClearUndo();
    FEditor->SetCaret(0, 0);
    TFxnEditorHelper::CleanContent(*FEditor);
    // Cleared again after the clean-up, so that undo cannot go back past the loaded state.
    FEditor->ClearUndo();
    FEditor->SetCaret(0, 0);
    FModified = false;
}

bool TFxnEditorPopupLogic::Save(QString* anError) {
    TFxnEditorHelper::CleanContent(*FEditor);
    if (!FDocumentFile.isEmpty()) {
        if (SaveRVF(*FDocument, FDocumentFile)) return true;
        if (anError)
            *anError = QStringLiteral("The file \"%1\" could not be written.").arg(FDocumentFile);
        return false;
    }
    // With neither file nor stream there is nothing to write, and the save still counts as
    // successful.
    if (FDocumentStream) *FDocumentStream = SaveRVFToBytes(*FDocument);
    return true;
}

// A confirmed close saves without asking, even when nothing changed. Otherwise only a modified
// document asks; a missing AskSave counts as Cancel, and a failed save keeps the editor open.
bool TFxnEditorPopupLogic::CloseQuery(bool isConfirmed, QString* anError) {
    bool canClose = true;
    if (isConfirmed) {
        canClose = Save(anError);
    } else if (FModified) {
        const TFxnPopupAnswer answer = AskSave ? AskSave() : TFxnPopupAnswer::Cancel;
        if (answer == TFxnPopupAnswer::Yes)
            canClose = Save(anError);
        else if (answer == TFxnPopupAnswer::Cancel)
            canClose = false;
    }
    if (canClose && OnHyperlinkUseStandardAction) OnHyperlinkUseStandardAction(false);
    return canClose;
}

std::vector<TFxnEditorPopupLogic::TSystemVariableEntry> TFxnEditorPopupLogic::SystemVariableEntries(
    std::vector<TFxnEditorListRow> someItems) {
    // Case is ignored and equal captions keep their incoming order: "beta", "Alpha", "alpha"
    // becomes "Alpha", "alpha", "beta".
    std::stable_sort(someItems.begin(), someItems.end(),
                     [](const TFxnEditorListRow& a, const TFxnEditorListRow& b) {
                         return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
                     });
    std::vector<TSystemVariableEntry> entries;
    for (const TFxnEditorListRow& row : someItems) entries.push_back({row.Caption, row.Id, true});
    // An empty list still yields one row, with no id and its last field false, unlike real
    // entries.
    if (entries.empty()) entries.push_back({QString::fromLatin1(kNoSystemVariable), {}, false});
    return entries;
}

}  // namespace fxn

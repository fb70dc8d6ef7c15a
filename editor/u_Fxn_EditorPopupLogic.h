// The rules of the pop-up content editor ("Content Editor"): one rich-text document in the
// native format, taken from a file or from a memory stream, edited outside the topic editor and
// written back only when the author confirms. The window (shell/editor/w_Cli_EditorPopup) binds an
// editing control to the editor this logic holds.
//
// Choices made here:
// - A file is written through a temporary file renamed over it on success, so a failed write
//   leaves the old content whole; a missing file loads as an empty document and saving creates
//   it.
// - A stream is replaced only on confirmation; the caller's bytes stay untouched otherwise.
// - A content that cannot be read (a broken stream or file) loads as an empty document.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "editor/u_Fxn_EditorItemLists.h"

namespace fxn {

class TRVDocument;
class TRVEditor;
class TRVStyle;

enum class TFxnPopupAnswer { Yes, No, Cancel };

class TFxnEditorPopupLogic {
public:
    static constexpr const char* kCaption = "Content Editor";
    static constexpr const char* kSubTitle = "Edit and format the content of the field.";
    static constexpr const char* kAskSave =
        "The content has been modified. Do you want to save it first ?";
    static constexpr const char* kNoSystemVariable = "(no item in the library)";

    TFxnEditorPopupLogic();
    ~TFxnEditorPopupLogic();
    TFxnEditorPopupLogic(const TFxnEditorPopupLogic&) = delete;
    TFxnEditorPopupLogic& operator=(const TFxnEditorPopupLogic&) = delete;

    // The question asked when a modified document is closed without OK (unset: Cancel).
    std::function<TFxnPopupAnswer()> AskSave;
    // Which hyperlink dialog the shared hyperlink command uses: the action set's standard one
    // (true) or the program's (false). Called by SetSnippetMode and, with false, on closing.
    std::function<void(bool aStandard)> OnHyperlinkUseStandardAction;

    // Snippet mode hides the system-variable menu and keeps the program's hyperlink dialog.
    void SetSnippetMode(bool aValue);
    bool SnippetMode() const { return FSnippetMode; }
    bool ShowsSystemVariables() const { return !FSnippetMode; }

    // The content to edit: a file (the stream forgotten) or a stream, not owned (the file name
    // cleared). Each loads the content at once.
    void EditFile(const QString& aDocumentFile, bool isSnippetMode);
    void EditStream(QByteArray* aDocumentStream, bool isSnippetMode);
    QString DocumentFile() const { return FDocumentFile; }
    // Whether EditStream's initial selection applies: both values 0 or more.
    static bool SelectsInitially(int aSelStart, int aSelLength) {
        return aSelStart >= 0 && aSelLength >= 0;
    }

    // A new empty document, then the file when it is set and exists, else the stream; cleaned
    // and no longer modified.
    void Load();
    // Cleans the document and writes it whole to the file or into the stream; false (with the
    // reason) when the file could not be written.
    bool Save(QString* anError = nullptr);

    // The document changed through the window.
    void SetModified(bool aValue) { FModified = aValue; }
    bool Modified() const { return FModified; }

    // Whether the window may close: confirmed, the content is saved; otherwise a modified
    // document asks (Yes saves, No discards, Cancel keeps the window). When it closes, the
    // hyperlink command goes back to the program's dialog. A save that fails keeps it open.
    bool CloseQuery(bool isConfirmed, QString* anError = nullptr);

    // The entries of the system-variable menu: the items of that kind sorted by caption, or one
    // disabled entry when there is none.
    struct TSystemVariableEntry {
        QString Caption;
        QString ItemId;
        bool Enabled = true;
        bool operator==(const TSystemVariableEntry&) const = default;
    };
    static std::vector<TSystemVariableEntry> SystemVariableEntries(
        std::vector<TFxnEditorListRow> someItems);

    TRVDocument& Document() { return *FDocument; }
    TRVEditor& Editor() { return *FEditor; }

private:
    void NewDocument();

    QString FDocumentFile;
    QByteArray* FDocumentStream = nullptr;
    bool FSnippetMode = false;
    bool FModified = false;
    std::unique_ptr<TRVStyle> FStyle;
    std::unique_ptr<TRVDocument> FDocument;
    std::unique_ptr<TRVEditor> FEditor;
};

}  // namespace fxn

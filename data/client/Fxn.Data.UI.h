// The user-interface facade: what non-visual code (the script API, dialogs) reads and steers of
// what the user sees — the current topic, keyword and library item of the user-interface tables,
// the selections of the trees, the active frame and control, and where the topic editor puts its
// caret or selection once a topic is shown. Every request goes through the event bus. The same
// unit holds the table of built-in variables (twenty system-variable library items) with their
// captions and computed values, and the date and time pattern language their values use.
//
// Choices made here:
// - The widgets of the shell and the editor answer through the small interfaces below, which
//   they implement: the object an event answers is taken as IFxnUITree or IFxnUIRichView when it
//   implements it, and with no such answer each operation does its neutral thing (nothing, an
//   empty text, false, no object).
// - The current control is the application's focus widget (none outside a widget application).
// - A running build is one whose generator seam answers a build id (FxnRunningBuild()).
// - The locale of the date and time values is the project language, turned into a locale name
//   by the localization service. Qt counts no eras: "e" and "ee" give the year, "g" and "gg" give
//   nothing. The date and time separators are the first separator of the locale's short date
//   and short time patterns.
// - EditSnippetContent hands the snippet's content to the pop-up editor through
//   EditSnippetHook, which the shell sets (unset: nothing is edited, the answer is false).
#pragma once

#include <cstdint>
#include <functional>
#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "richtext/view/RVUIRichView.h"

class QObject;

namespace fxn {

// A tree of the main window (topics, keywords, library) as the facade uses it.
class IFxnUITree {
public:
    virtual ~IFxnUITree() = default;
    // Whether a node is being edited in place; ending it discards the edit.
    virtual bool IsInplaceEditing() = 0;
    virtual void CancelInplaceEdit() = 0;
    // The selected nodes, in order, as the ids of their rows (first column); and putting such a
    // selection back.
    virtual QStringList SaveSelection() = 0;
    virtual void RestoreSelection(const QStringList& aSelection) = 0;
};

using TFxnSelectedExecMethod = std::function<bool(const QString& anId)>;

// The built-in variables: id, caption (a localized text) and, for a date or time value, the
// project meta key of its pattern.
struct TFxnBuiltInVariable {
    const char* Id;
    const char* Caption;
    const char* PatternKey;  // nullptr: not a date or time
};
const std::vector<TFxnBuiltInVariable>& FxnBuiltInVariables();

// The localized caption of a built-in variable; empty for any other id (ids compared without
// regard to ASCII case).
QString GetBuiltInVariableCaption(const QString& anId);
// The current value of a built-in variable; empty for any other id, "error" when computing it
// fails. Needs the running data connection (empty without one).
QString GetBuiltInVariableValue(const QString& anId);

// The date and time pattern language: aPattern applied to aDateTime with the names, separators
// and default formats of aLocale.
QString FxnFormatDateTime(const QString& aPattern, const QDateTime& aDateTime,
                          const QLocale& aLocale);

class TFxnUI {
public:
    // Resolves its services and subscribes to OnTopicEditorReady.
    TFxnUI();
    ~TFxnUI();
    TFxnUI(const TFxnUI&) = delete;
    TFxnUI& operator=(const TFxnUI&) = delete;

    // Current objects of the user-interface tables.
    QString GetCurrentTopic();
    QString GetCurrentKeyword();
    QString GetCurrentLibraryItemId();
    bool SetCurrentTopic(const QString& aTopicId);
    bool SetCurrentKeyword(const QString& aKeywordId);
    bool SetCurrentTopicByHelpId(const QString& aHelpId);
    bool SetCurrentTopicByHelpContext(int aHelpContext);

    // Select the topic and, once its editor is ready (at once when it is already shown), put the
    // caret, select a range or show a checkpoint.
    void SetCurrentTopicAndPlaceCursor(const QString& aTopicId, int aLinearPos);
    void SetCurrentTopicAndSelect(const QString& aTopicId, int aSelectionStart,
                                  int aSelectionLength);
    void SetCurrentTopicAndShowCheckpoint(const QString& aTopicId, const QString& aCheckpointName);

    // Controls and frames.
    QObject* GetControl(TUIControlType aControlType);
    QObject* GetCurrentControl();
    QObject* GetCurrentFrame();
    QObject* GetTopicEditorObject();
    void CancelEditTree(TUIControlType aTree);
    void ForEachSelectedTopicDo(const TFxnSelectedExecMethod& aSelectedExecMethod);
    void ForEachSelectedKeywordDo(const TFxnSelectedExecMethod& aSelectedExecMethod);
    void ForEachSelectedLibraryItemDo(const TFxnSelectedExecMethod& aSelectedExecMethod);
    bool EditSnippetContent(const QString& aSnippetId, int aSelStart, int aSelLength);
    // The pop-up editor in snippet mode on a native stream with an initial selection (-1: none);
    // true when confirmed, the stream then holding the edited document.
    static inline std::function<bool(QByteArray& aContent, int aSelStart, int aSelLength)>
        EditSnippetHook;

    bool _GetIsTranslating() const { return FIsTranslating; }
    void _SetIsTranslating(bool isTranslating) { FIsTranslating = isTranslating; }

    // The handler of OnTopicEditorReady: applies and clears the pending editor position.
    void ApplyPendingEditorPosition(QObject* anEditor);

private:
    // The user-interface table of a logical name, or nullptr when the bus answers none.
    void* uiTable(const char* aName);
    QString currentId(const char* aTable, const char* aField, const QString& aLogName);
    bool setCurrent(const char* aTable, const char* aField, const QString& anId,
                    const QString& aLogName);
    // Step 2 and 3 of a pending-position request.
    void showPending(const QString& aTopicId);
    void forEachSelectedNodeDo(TUIControlType aTree, const TFxnSelectedExecMethod& aMethod);
    template <class F>
    auto logged(const QString& aLogName, F&& f) -> decltype(f());

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    TFxnEventProc<QObject*> FEditorReadyProc;
    bool FIsTranslating = false;
    QString FNextCheckpointToShow;
    int FNextLinearPos = -1;
    int FNextSelectionStart = -1;
    int FNextSelectionLength = -1;
};

}  // namespace fxn

// The event bus of the program: 47 named multicast events through which components that hold no
// references to each other announce changes and ask each other for objects.
#pragma once

// Object arguments are pointers only; the class itself is not needed here.
class QObject;
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"
#include "platform/container/Events.h"

namespace fxn {

// Where the caret is in the topic editor.
struct TFxnEventEditorContext {
    // Independent of FInTable: a picture inside a table can set both. With the defaults a fresh
    // context means that the caret is in neither.
    bool FInPicture = false;
    bool FInTable = false;
};

// Object arguments: controls, frames, editors and windows are passed as QObject* (every widget is
// one); the in-memory data table of OnDataTableNeeded and the style template collection of
// OnMainRVStyleTemplateNeeded are model objects of later layers, passed as void* and cast by the
// raiser and the handler, which agree on the type. The var and out forms pass the argument by
// reference; the bus never resets it, so a raiser sets its start value (nullptr) before raising.
class IFxnCliServiceEvents : public virtual IFxnCliService {
public:
    // The getters hand out the event object itself by reference, and the same object serves both
    // for attaching a handler and for raising. The template arguments are what a handler receives;
    // an empty list means a bare notice, and a handler has to fetch any details elsewhere.
    virtual TFxnEvent<>& OnActiveDictionariesChange() = 0;
    // The arguments are told apart by type and position only, since the signature gives them no
    // names. A raiser and its handlers have to agree on what each position means.
    virtual TFxnEvent<QObject*, QString>& OnAddWordToKeywords() = 0;
    virtual TFxnEvent<>& OnAfterProjectClose() = 0;
    virtual TFxnEvent<>& OnAfterProjectNew() = 0;
    virtual TFxnEvent<>& OnAfterProjectOpen() = 0;
    virtual TFxnEvent<>& OnAfterProjectSave() = 0;
    virtual TFxnEvent<QObject*, QString>& OnAutoCompletionNeeded() = 0;
    virtual TFxnEvent<>& OnBeforeProjectClose() = 0;
    virtual TFxnEvent<>& OnBeforeProjectNew() = 0;
    virtual TFxnEvent<>& OnBeforeProjectOpen() = 0;
    virtual TFxnEvent<>& OnBeforeProjectSave() = 0;
    // A question put to the handlers: the raiser passes a pointer variable by reference and reads
    // it after raising. If no handler writes to it, the start value is still there, so the raiser
    // has to be ready for nullptr.
    virtual TFxnVarEvent<QObject*>& OnCurrentFrameNeeded() = 0;
    // Only the last argument is a reference that carries the answer back; the QString and the bool
    // go in as plain values and describe what is wanted.
    virtual TFxnOutEvent<QString, bool, void*>& OnDataTableNeeded() = 0;
    virtual TFxnEvent<QObject*>& OnDebugInspectObject() = 0;
    // Three integers of the same type: swapping two of them compiles without complaint, so the
    // order has to be checked at both the raising and the handling end.
    virtual TFxnEvent<int, int, int>& OnDebugInspectCurrentStyle() = 0;
    virtual TFxnEvent<>& OnDebugWindowNeeded() = 0;
    // Has the same type as OnLibraryItemCacheInvalidationNeeded, so a handler attached to the
    // wrong one of the two is not caught by the compiler.
    virtual TFxnEvent<QStringList>& OnLibraryItemCacheDeletionNeeded() = 0;
    virtual TFxnEvent<QStringList>& OnLibraryItemCacheInvalidationNeeded() = 0;
    virtual TFxnEvent<QString, QString>& OnLibraryItemCaptionChanged() = 0;
    virtual TFxnEvent<>& OnLocalizationNeeded() = 0;
    virtual TFxnEvent<QObject*>& OnMainFormDpiChanged() = 0;
    // A void pointer carries no type, so qobject_cast cannot check it. The pointer has to be cast
    // back to exactly the type it was stored from; going through a different base class can give a
    // wrong address.
    virtual TFxnVarEvent<void*>& OnMainRVStyleTemplateNeeded() = 0;
    virtual TFxnEvent<QObject*>& OnPopupNeededForRVEditor() = 0;
    virtual TFxnEvent<>& OnProjectModificationChanged() = 0;
    virtual TFxnEvent<>& OnProjectNameChanged() = 0;
    virtual TFxnEvent<>& OnSettingsChanged() = 0;
    // The bus does not tie this event to OnStatusListEndUpdate: they are two separate objects,
    // with no counter between them. Keeping begin and end balanced is up to whoever raises them.
    virtual TFxnEvent<>& OnStatusListBeginUpdate() = 0;
    virtual TFxnEvent<>& OnStatusListCacheUpdated() = 0;
    virtual TFxnEvent<>& OnStatusListChanged() = 0;
    virtual TFxnEvent<>& OnStatusListEndUpdate() = 0;
    virtual TFxnEvent<>& OnStyleTemplatesChanged() = 0;
    virtual TFxnEvent<QString, QString, QString>& OnTopicDescriptionChanged() = 0;
    virtual TFxnEvent<QString>& OnTopicCustomPropertiesChanged() = 0;
    // The context has no reference in its type, unlike the argument of a var event, so this event
    // is a one-way announcement and not a way to hand flags back to the raiser.
    virtual TFxnEvent<QObject*, TFxnEventEditorContext>& OnTopicEditorContextToolsChanged() = 0;
    virtual TFxnEvent<QObject*>& OnTopicEditorReady() = 0;
    virtual TFxnVarEvent<QObject*>& OnTopicEditorRvEditorNeeded() = 0;
    // Shares the signature QString, int, int with the header kind, help context, topic kind and
    // visibility events. The compiler cannot tell these five apart when a handler is attached.
    virtual TFxnEvent<QString, int, int>& OnTopicFooterKindChanged() = 0;
    virtual TFxnEvent<QString, int, int>& OnTopicHeaderKindChanged() = 0;
    virtual TFxnEvent<QString, int, int>& OnTopicHelpContextChanged() = 0;
    // Carries three strings, where the help context event carries a string and two integers; a
    // handler for one cannot be reused unchanged for the other.
    virtual TFxnEvent<QString, QString, QString>& OnTopicHelpIdChanged() = 0;
    virtual TFxnEvent<QString, int, int>& OnTopicKindChanged() = 0;
    virtual TFxnEvent<QString, int, int>& OnTopicVisibilityChanged() = 0;
    // The control type goes in as a plain value and says which control is asked for; the pointer
    // after it is the reference through which a handler answers.
    virtual TFxnOutEvent<TUIControlType, QObject*>& OnUIControlNeeded() = 0;
    virtual TFxnEvent<QString, double>& OnUICurrentEditorFontChanged() = 0;
    virtual TFxnEvent<QString, QString>& OnUICurrentTopicChanged() = 0;
    virtual TFxnEvent<>& OnUIResetPreviouslySelectedTopicEditorItem() = 0;
    virtual TFxnEvent<int>& OnZoomLevelChanged() = 0;
};

// Each event object is made when its getter is first called and kept for the bus's life; every
// later call answers the same object.
class TFxnCliServiceEvents : public TFxnCliService, public IFxnCliServiceEvents {
public:
    FXN_CLASS_NAME(TFxnCliServiceEvents)

    TFxnEvent<>& OnActiveDictionariesChange() override { return FOnActiveDictionariesChange.get(); }
    // The pattern of all the getters below: get() on the matching lazy field. Because the call
    // makes a missing event, merely asking for one in order to attach a handler already raises
    // CreatedEventCount() by one, whether or not the event is ever raised.
    TFxnEvent<QObject*, QString>& OnAddWordToKeywords() override {
        return FOnAddWordToKeywords.get();
    }
    TFxnEvent<>& OnAfterProjectClose() override { return FOnAfterProjectClose.get(); }
    TFxnEvent<>& OnAfterProjectNew() override { return FOnAfterProjectNew.get(); }
    TFxnEvent<>& OnAfterProjectOpen() override { return FOnAfterProjectOpen.get(); }
    TFxnEvent<>& OnAfterProjectSave() override { return FOnAfterProjectSave.get(); }
    TFxnEvent<QObject*, QString>& OnAutoCompletionNeeded() override {
        return FOnAutoCompletionNeeded.get();
    }
    TFxnEvent<>& OnBeforeProjectClose() override { return FOnBeforeProjectClose.get(); }
    TFxnEvent<>& OnBeforeProjectNew() override { return FOnBeforeProjectNew.get(); }
    TFxnEvent<>& OnBeforeProjectOpen() override { return FOnBeforeProjectOpen.get(); }
    TFxnEvent<>& OnBeforeProjectSave() override { return FOnBeforeProjectSave.get(); }
    // The return type has to name the same event type as the field's LazyEvent<QObject*&>.
    // TFxnVarEvent<QObject*> is thus the spelling for an event whose argument is a reference, and
    // changing one side alone breaks the build.
    TFxnVarEvent<QObject*>& OnCurrentFrameNeeded() override { return FOnCurrentFrameNeeded.get(); }
    TFxnOutEvent<QString, bool, void*>& OnDataTableNeeded() override {
        return FOnDataTableNeeded.get();
    }
    TFxnEvent<QObject*>& OnDebugInspectObject() override { return FOnDebugInspectObject.get(); }
    TFxnEvent<int, int, int>& OnDebugInspectCurrentStyle() override {
        return FOnDebugInspectCurrentStyle.get();
    }
    TFxnEvent<>& OnDebugWindowNeeded() override { return FOnDebugWindowNeeded.get(); }
    TFxnEvent<QStringList>& OnLibraryItemCacheDeletionNeeded() override {
        return FOnLibraryItemCacheDeletionNeeded.get();
    }
    TFxnEvent<QStringList>& OnLibraryItemCacheInvalidationNeeded() override {
        return FOnLibraryItemCacheInvalidationNeeded.get();
    }
    TFxnEvent<QString, QString>& OnLibraryItemCaptionChanged() override {
        return FOnLibraryItemCaptionChanged.get();
    }
    TFxnEvent<>& OnLocalizationNeeded() override { return FOnLocalizationNeeded.get(); }
    TFxnEvent<QObject*>& OnMainFormDpiChanged() override { return FOnMainFormDpiChanged.get(); }
    TFxnVarEvent<void*>& OnMainRVStyleTemplateNeeded() override {
        return FOnMainRVStyleTemplateNeeded.get();
    }
    TFxnEvent<QObject*>& OnPopupNeededForRVEditor() override {
        return FOnPopupNeededForRVEditor.get();
    }
    TFxnEvent<>& OnProjectModificationChanged() override {
        return FOnProjectModificationChanged.get();
    }
    TFxnEvent<>& OnProjectNameChanged() override { return FOnProjectNameChanged.get(); }
    TFxnEvent<>& OnSettingsChanged() override { return FOnSettingsChanged.get(); }
    TFxnEvent<>& OnStatusListBeginUpdate() override { return FOnStatusListBeginUpdate.get(); }
    TFxnEvent<>& OnStatusListCacheUpdated() override { return FOnStatusListCacheUpdated.get(); }
    TFxnEvent<>& OnStatusListChanged() override { return FOnStatusListChanged.get(); }
    TFxnEvent<>& OnStatusListEndUpdate() override { return FOnStatusListEndUpdate.get(); }
    TFxnEvent<>& OnStyleTemplatesChanged() override { return FOnStyleTemplatesChanged.get(); }
    TFxnEvent<QString, QString, QString>& OnTopicDescriptionChanged() override {
        return FOnTopicDescriptionChanged.get();
    }
    TFxnEvent<QString>& OnTopicCustomPropertiesChanged() override {
        return FOnTopicCustomPropertiesChanged.get();
    }
    TFxnEvent<QObject*, TFxnEventEditorContext>& OnTopicEditorContextToolsChanged() override {
        return FOnTopicEditorContextToolsChanged.get();
    }
    TFxnEvent<QObject*>& OnTopicEditorReady() override { return FOnTopicEditorReady.get(); }
    TFxnVarEvent<QObject*>& OnTopicEditorRvEditorNeeded() override {
        return FOnTopicEditorRvEditorNeeded.get();
    }
    TFxnEvent<QString, int, int>& OnTopicFooterKindChanged() override {
        return FOnTopicFooterKindChanged.get();
    }
    TFxnEvent<QString, int, int>& OnTopicHeaderKindChanged() override {
        return FOnTopicHeaderKindChanged.get();
    }
    TFxnEvent<QString, int, int>& OnTopicHelpContextChanged() override {
        return FOnTopicHelpContextChanged.get();
    }
    TFxnEvent<QString, QString, QString>& OnTopicHelpIdChanged() override {
        return FOnTopicHelpIdChanged.get();
    }
    TFxnEvent<QString, int, int>& OnTopicKindChanged() override {
        return FOnTopicKindChanged.get();
    }
    TFxnEvent<QString, int, int>& OnTopicVisibilityChanged() override {
        return FOnTopicVisibilityChanged.get();
    }
    TFxnOutEvent<TUIControlType, QObject*>& OnUIControlNeeded() override {
        return FOnUIControlNeeded.get();
    }
    TFxnEvent<QString, double>& OnUICurrentEditorFontChanged() override {
        return FOnUICurrentEditorFontChanged.get();
    }
    TFxnEvent<QString, QString>& OnUICurrentTopicChanged() override {
        return FOnUICurrentTopicChanged.get();
    }
    TFxnEvent<>& OnUIResetPreviouslySelectedTopicEditorItem() override {
        return FOnUIResetPreviouslySelectedTopicEditorItem.get();
    }
    TFxnEvent<int>& OnZoomLevelChanged() override { return FOnZoomLevelChanged.get(); }

    // How many of the 47 events exist yet (they are made on first use).
    int CreatedEventCount() const;

private:
    // One lazy holder per event; building the bus makes none of the events themselves. Adding an
    // event takes a pure virtual getter in the interface, an override, a field here and a line in
    // CreatedEventCount(). The compiler notices a missing override or field, but not a missing
    // count line.
    container::LazyEvent<> FOnActiveDictionariesChange;
    container::LazyEvent<QObject*, QString> FOnAddWordToKeywords;
    container::LazyEvent<> FOnAfterProjectClose;
    container::LazyEvent<> FOnAfterProjectNew;
    container::LazyEvent<> FOnAfterProjectOpen;
    container::LazyEvent<> FOnAfterProjectSave;
    container::LazyEvent<QObject*, QString> FOnAutoCompletionNeeded;
    container::LazyEvent<> FOnBeforeProjectClose;
    container::LazyEvent<> FOnBeforeProjectNew;
    container::LazyEvent<> FOnBeforeProjectOpen;
    container::LazyEvent<> FOnBeforeProjectSave;
    // The ampersand inside the template argument is what lets a handler write into the raiser's
    // variable. Without it the field would no longer match the var event returned by its getter.
    container::LazyEvent<QObject*&> FOnCurrentFrameNeeded;
    // Out form: the ampersand stands on the last type alone, so the first two arguments cannot
    // bring anything back.
    container::LazyEvent<QString, bool, void*&> FOnDataTableNeeded;
    container::LazyEvent<QObject*> FOnDebugInspectObject;
    container::LazyEvent<int, int, int> FOnDebugInspectCurrentStyle;
    container::LazyEvent<> FOnDebugWindowNeeded;
    container::LazyEvent<QStringList> FOnLibraryItemCacheDeletionNeeded;
    container::LazyEvent<QStringList> FOnLibraryItemCacheInvalidationNeeded;
    container::LazyEvent<QString, QString> FOnLibraryItemCaptionChanged;
    container::LazyEvent<> FOnLocalizationNeeded;
    container::LazyEvent<QObject*> FOnMainFormDpiChanged;
    container::LazyEvent<void*&> FOnMainRVStyleTemplateNeeded;
    container::LazyEvent<QObject*> FOnPopupNeededForRVEditor;
    container::LazyEvent<> FOnProjectModificationChanged;
    container::LazyEvent<> FOnProjectNameChanged;
    container::LazyEvent<> FOnSettingsChanged;
    container::LazyEvent<> FOnStatusListBeginUpdate;
    container::LazyEvent<> FOnStatusListCacheUpdated;
    container::LazyEvent<> FOnStatusListChanged;
    container::LazyEvent<> FOnStatusListEndUpdate;
    container::LazyEvent<> FOnStyleTemplatesChanged;
    container::LazyEvent<QString, QString, QString> FOnTopicDescriptionChanged;
    container::LazyEvent<QString> FOnTopicCustomPropertiesChanged;
    container::LazyEvent<QObject*, TFxnEventEditorContext> FOnTopicEditorContextToolsChanged;
    container::LazyEvent<QObject*> FOnTopicEditorReady;
    container::LazyEvent<QObject*&> FOnTopicEditorRvEditorNeeded;
    container::LazyEvent<QString, int, int> FOnTopicFooterKindChanged;
    container::LazyEvent<QString, int, int> FOnTopicHeaderKindChanged;
    container::LazyEvent<QString, int, int> FOnTopicHelpContextChanged;
    container::LazyEvent<QString, QString, QString> FOnTopicHelpIdChanged;
    container::LazyEvent<QString, int, int> FOnTopicKindChanged;
    container::LazyEvent<QString, int, int> FOnTopicVisibilityChanged;
    // The reference is to the pointer, not to the control: a handler answers by making the
    // raiser's variable point to a control.
    container::LazyEvent<TUIControlType, QObject*&> FOnUIControlNeeded;
    container::LazyEvent<QString, double> FOnUICurrentEditorFontChanged;
    container::LazyEvent<QString, QString> FOnUICurrentTopicChanged;
    container::LazyEvent<> FOnUIResetPreviouslySelectedTopicEditorItem;
    container::LazyEvent<int> FOnZoomLevelChanged;
};

namespace cli_services_events {
// Has to run before the container is asked for IFxnCliServiceEvents. The enclosing namespace keeps
// it apart from the functions of the same name and signature that other services declare; directly
// in fxn they would collide.
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

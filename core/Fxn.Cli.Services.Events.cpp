// The event bus of the program.
#include "core/Fxn.Cli.Services.Events.h"

namespace fxn {

// Asks each lazy field whether its event object exists and adds one for each that does. It goes
// through created() and not through the getters, because a getter would make the event it was
// asked about and the count would change what it measures. After nothing but OnSettingsChanged()
// and OnZoomLevelChanged() has been called, the answer is 2. A new event needs its own line here;
// without it the code still compiles and the count is one short.
int TFxnCliServiceEvents::CreatedEventCount() const {
    int n = 0;
    if (FOnActiveDictionariesChange.created()) n++;
    if (FOnAddWordToKeywords.created()) n++;
    if (FOnAfterProjectClose.created()) n++;
    if (FOnAfterProjectNew.created()) n++;
    if (FOnAfterProjectOpen.created()) n++;
    if (FOnAfterProjectSave.created()) n++;
    if (FOnAutoCompletionNeeded.created()) n++;
    if (FOnBeforeProjectClose.created()) n++;
    if (FOnBeforeProjectNew.created()) n++;
    if (FOnBeforeProjectOpen.created()) n++;
    if (FOnBeforeProjectSave.created()) n++;
    if (FOnCurrentFrameNeeded.created()) n++;
    if (FOnDataTableNeeded.created()) n++;
    if (FOnDebugInspectObject.created()) n++;
    if (FOnDebugInspectCurrentStyle.created()) n++;
    if (FOnDebugWindowNeeded.created()) n++;
    if (FOnLibraryItemCacheDeletionNeeded.created()) n++;
    if (FOnLibraryItemCacheInvalidationNeeded.created()) n++;
    if (FOnLibraryItemCaptionChanged.created()) n++;
    if (FOnLocalizationNeeded.created()) n++;
    if (FOnMainFormDpiChanged.created()) n++;
    if (FOnMainRVStyleTemplateNeeded.created()) n++;
    if (FOnPopupNeededForRVEditor.created()) n++;
    if (FOnProjectModificationChanged.created()) n++;
    if (FOnProjectNameChanged.created()) n++;
    if (FOnSettingsChanged.created()) n++;
    if (FOnStatusListBeginUpdate.created()) n++;
    if (FOnStatusListCacheUpdated.created()) n++;
    if (FOnStatusListChanged.created()) n++;
    if (FOnStatusListEndUpdate.created()) n++;
    if (FOnStyleTemplatesChanged.created()) n++;
    if (FOnTopicDescriptionChanged.created()) n++;
    if (FOnTopicCustomPropertiesChanged.created()) n++;
    if (FOnTopicEditorContextToolsChanged.created()) n++;
    if (FOnTopicEditorReady.created()) n++;
    if (FOnTopicEditorRvEditorNeeded.created()) n++;
    if (FOnTopicFooterKindChanged.created()) n++;
    if (FOnTopicHeaderKindChanged.created()) n++;
    if (FOnTopicHelpContextChanged.created()) n++;
    if (FOnTopicHelpIdChanged.created()) n++;
    if (FOnTopicKindChanged.created()) n++;
    if (FOnTopicVisibilityChanged.created()) n++;
    if (FOnUIControlNeeded.created()) n++;
    if (FOnUICurrentEditorFontChanged.created()) n++;
    if (FOnUICurrentTopicChanged.created()) n++;
    if (FOnUIResetPreviouslySelectedTopicEditorItem.created()) n++;
    if (FOnZoomLevelChanged.created()) n++;
    return n;
}

namespace cli_services_events {
// Binds the interface to the bus as a singleton. The event objects are members of the bus
// instance, so a handler attached through one instance would not hear an event raised through
// another; raisers and handlers have to share the same one.
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceEvents, TFxnCliServiceEvents>("TFxnCliServiceEvents");
}
}  // namespace cli_services_events

}  // namespace fxn

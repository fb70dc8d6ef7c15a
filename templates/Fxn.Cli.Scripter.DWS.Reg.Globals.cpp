// The 37 globals of "FxnApi" and the native objects they are bound to at every compile.
#include <QHash>

#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.KeywordsMeta.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.RunningBuild.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "data/client/Fxn.Data.UI.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"
#include "templates/u_Cli_GeneratorInfo.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

// Names the script globals and finds the native object behind each one. FxnApiGlobalBinding takes
// a name from this list and answers a binding: a few names are resolved directly, from the
// caller's generator info, the slots of TFxnScriptApiObjects or the template singletons, and the
// others go through the dataBinders table to the current data connection. FxnDebug and FxnUtils
// appear in the list but in neither place, so their binding is empty. A new global backed by a
// data object needs both a name here and a row in that table under exactly the same spelling.
const QStringList& FxnApiGlobalNames() {
    static const QStringList names{"FxnBuilds",
                                   "FxnBuildsEx",
                                   "FxnBuildsMeta",
                                   "FxnBuildsMetaEx",
                                   "FxnBuildsStatus",
                                   "FxnBuildsStatusEx",
                                   "FxnBuildsTags",
                                   "FxnBuildsTagsEx",
                                   "FxnDebug",
                                   "FxnDictionaries",
                                   "FxnEditor",
                                   "FxnEditorHelper",
                                   "FxnGeneratorInfo",
                                   "FxnJsSearchEngine",
                                   "FxnKeywords",
                                   "FxnKeywordsMeta",
                                   "FxnLibraryItems",
                                   "FxnLibraryItemsEx",
                                   "FxnLibraryItemsCache",
                                   "FxnLibraryItemsMeta",
                                   "FxnProjects",
                                   "FxnProjectsEx",
                                   "FxnProjectsMeta",
                                   "FxnProjectsMetaEx",
                                   "FxnStatus",
                                   "FxnTags",
                                   "FxnTemplates",
                                   "FxnTemplatesEx",
                                   "FxnTopics",
                                   "FxnTopicsEx",
                                   "FxnTopicsKeywords",
                                   "FxnTopicsKeywordsEx",
                                   "FxnTopicsMeta",
                                   "FxnTopicsProperties",
                                   "FxnTopicsTags",
                                   "FxnUI",
                                   "FxnUtils"};
    return names;
}

namespace {

// The object seen as each script ancestor it has natively.
template <class T>
TFxnApiBinding bindingOf(T* anObject) {
    // The pointers are converted here, while T is still known, so that each ancestor gets a
    // correctly adjusted address. std::is_base_of needs T to be a complete type, which is why the
    // headers of the data classes are included above and forward declarations would not do.
    TFxnApiBinding b;
    b.Exact = anObject;
    // With if constexpr the assignment is discarded when T lacks the ancestor; an ordinary if
    // would not compile for such a T. The field then keeps its default from TFxnApiBinding. The
    // two tests below work the same way.
    if constexpr (std::is_base_of_v<TFxnFuncBase, T>) b.Base = anObject;
    if constexpr (std::is_base_of_v<TFxnFuncBaseMeta, T>) b.Meta = anObject;
    if constexpr (std::is_base_of_v<TFxnFuncBaseMetaWithId, T>) b.MetaWithId = anObject;
    return b;
}

using Binder = TFxnApiBinding (*)(TmodDataConnection&);
// The lambdas capture nothing, so they convert to plain function pointers. The connection is
// passed in at each call, which means the table, built once on first use, holds no object and
// stays valid when the connection changes.
const QHash<QString, Binder>& dataBinders() {
    static const QHash<QString, Binder> binders{
        {"FxnBuilds", [](TmodDataConnection& d) { return bindingOf(&d.Builds()); }},
        {"FxnBuildsEx", [](TmodDataConnection& d) { return bindingOf(&d.BuildsEx()); }},
        {"FxnBuildsMeta", [](TmodDataConnection& d) { return bindingOf(&d.BuildsMeta()); }},
        {"FxnBuildsMetaEx", [](TmodDataConnection& d) { return bindingOf(&d.BuildsMetaEx()); }},
        {"FxnBuildsStatus", [](TmodDataConnection& d) { return bindingOf(&d.BuildsStatus()); }},
        {"FxnBuildsStatusEx", [](TmodDataConnection& d) { return bindingOf(&d.BuildsStatusEx()); }},
        {"FxnBuildsTags", [](TmodDataConnection& d) { return bindingOf(&d.BuildsTags()); }},
        {"FxnBuildsTagsEx", [](TmodDataConnection& d) { return bindingOf(&d.BuildsTagsEx()); }},
        {"FxnKeywords", [](TmodDataConnection& d) { return bindingOf(&d.Keywords()); }},
        {"FxnKeywordsMeta", [](TmodDataConnection& d) { return bindingOf(&d.KeywordsMeta()); }},
        {"FxnLibraryItems", [](TmodDataConnection& d) { return bindingOf(&d.LibraryItems()); }},
        {"FxnLibraryItemsEx", [](TmodDataConnection& d) { return bindingOf(&d.LibraryItemsEx()); }},
        {"FxnLibraryItemsCache",
         [](TmodDataConnection& d) { return bindingOf(&d.LibraryItemsCache()); }},
        {"FxnLibraryItemsMeta",
         [](TmodDataConnection& d) { return bindingOf(&d.LibraryItemsMeta()); }},
        {"FxnProjects", [](TmodDataConnection& d) { return bindingOf(&d.Projects()); }},
        {"FxnProjectsEx", [](TmodDataConnection& d) { return bindingOf(&d.ProjectsEx()); }},
        {"FxnProjectsMeta", [](TmodDataConnection& d) { return bindingOf(&d.ProjectsMeta()); }},
        {"FxnProjectsMetaEx", [](TmodDataConnection& d) { return bindingOf(&d.ProjectsMetaEx()); }},
        {"FxnStatus", [](TmodDataConnection& d) { return bindingOf(&d.Status()); }},
        {"FxnTags", [](TmodDataConnection& d) { return bindingOf(&d.Tags()); }},
        {"FxnTopics", [](TmodDataConnection& d) { return bindingOf(&d.Topics()); }},
        {"FxnTopicsEx", [](TmodDataConnection& d) { return bindingOf(&d.TopicsEx()); }},
        {"FxnTopicsKeywords", [](TmodDataConnection& d) { return bindingOf(&d.TopicsKeywords()); }},
        {"FxnTopicsKeywordsEx",
         [](TmodDataConnection& d) { return bindingOf(&d.TopicsKeywordsEx()); }},
        {"FxnTopicsMeta", [](TmodDataConnection& d) { return bindingOf(&d.TopicsMeta()); }},
        {"FxnTopicsProperties",
         [](TmodDataConnection& d) { return bindingOf(&d.TopicsProperties()); }},
        {"FxnTopicsTags", [](TmodDataConnection& d) { return bindingOf(&d.TopicsTags()); }},
        {"FxnUI", [](TmodDataConnection& d) { return bindingOf(&d.UI()); }},
        {"FxnDictionaries",
         [](TmodDataConnection& d) {
             // Dictionaries() already answers a pointer, where the other accessors answer a
             // reference whose address is taken. Only Exact is filled, so no script ancestor is
             // bound for this object.
             TFxnApiBinding b;
             b.Exact = d.Dictionaries();
             return b;
         }},
    };
    return binders;
}

// For objects bound without any script ancestor. A null pointer is passed on as it is, so an unset
// slot gives a binding whose Exact is null.
template <class T>
TFxnApiBinding exact(T* anObject) {
    TFxnApiBinding b;
    b.Exact = anObject;
    return b;
}

}  // namespace

// Resolves the names that do not depend on the data connection first, so they are bound even when
// no connection exists. Names are compared case-sensitively and must be spelled as in
// FxnApiGlobalNames.
TFxnApiBinding FxnApiGlobalBinding(const QString& aGlobal, TFxnGeneratorInfo* aGeneratorInfo) {
    // The generator info is the one object supplied by the caller; the others come from slots,
    // singletons or the connection.
    if (aGlobal == QLatin1String("FxnGeneratorInfo")) return exact(aGeneratorInfo);
    if (aGlobal == QLatin1String("FxnEditor")) return exact(TFxnScriptApiObjects::Editor());
    if (aGlobal == QLatin1String("FxnEditorHelper"))
        return exact(TFxnScriptApiObjects::EditorHelper());
    if (aGlobal == QLatin1String("FxnJsSearchEngine"))
        return exact(TFxnScriptApiObjects::JsSearchEngine());
    if (aGlobal == QLatin1String("FxnTemplates")) return exact(TFxnTemplates::Global());
    if (aGlobal == QLatin1String("FxnTemplatesEx")) return exact(TFxnTemplatesEx::Global());
    auto it = dataBinders().constFind(aGlobal);
    TmodDataConnection* connection = TmodDataConnection::Instance();
    // A name without a binder and a missing connection both end in an empty binding and not in an
    // error. The test must stay ahead of the next line, which dereferences both the iterator and
    // the connection.
    if (it == dataBinders().constEnd() || !connection) return {};
    return (*it)(*connection);
}

// Answers a reference to the pointer itself, so the same function reads the slot and sets it, as
// in Editor() = object. The slot starts as null, and nothing here deletes the object, so whoever
// sets it must clear it before the object goes away.
IFxnScriptEditor*& TFxnScriptApiObjects::Editor() {
    static IFxnScriptEditor* object = nullptr;
    return object;
}
// Works like the Editor slot but is set separately: setting one does not set the other.
IFxnScriptEditorHelper*& TFxnScriptApiObjects::EditorHelper() {
    static IFxnScriptEditorHelper* object = nullptr;
    return object;
}
// Read by FxnApiGlobalBinding for FxnJsSearchEngine; until it is set, that global is bound to
// null.
IFxnJsSearchEngine*& TFxnScriptApiObjects::JsSearchEngine() {
    static IFxnJsSearchEngine* object = nullptr;
    return object;
}
// Follows the same slot pattern, but no global name is bound to it in FxnApiGlobalBinding.
IFxnScriptMainWindow*& TFxnScriptApiObjects::MainWindow() {
    static IFxnScriptMainWindow* object = nullptr;
    return object;
}

// A guard for operations that must not run during a build. It returns quietly when the running
// build has no current id and throws EFxnScriptApi otherwise, so it has to be called before the
// operation changes anything.
void FxnApiRefuseDuringBuild() {
    if (FxnRunningBuild().CurrentBuildId)
        throw EFxnScriptApi(
            QStringLiteral("This operation is not allowed while a build is running."));
}

}  // namespace fxn

// The program's client table and field rules.
#include "data/client/Fxn.Cli.Schemas.Fxn5.Custom.h"

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.KeywordsMeta.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "data/client/Fxn.Data.UI.h"

namespace fxn::data {

using dataset::TDAMemTable;

namespace {

// The library item kind that BeforePost gives a fixed caption and source, and that BeforeDelete
// refuses to remove.
constexpr int kSystemVariableKind = 4;

// Covers both an invalid QVariant and a valid one that holds a typed null.
bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// The events service, fetched each time an event is raised.
IFxnCliServiceEvents* events() {
    // Returns nullptr while the container isn't built or has no events service registered. Callers
    // test for that and skip the notification, so the rules also run without the service.
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceEvents>())
        return &c.resolve<IFxnCliServiceEvents>();
    return nullptr;
}

// Every state other than dsBrowse counts as editing, inserts included.
bool editing(const TDAMemTable& aTable) {
    return aTable.State() != dataset::TDATableState::dsBrowse;
}

// Cleans the text field when its value differs from the value last read or saved.
void cleanWhenChanged(TDAMemTable& aTable, const QString& aField) {
    // A null stays null. Text equal to the old value is left alone, so posting a row because of
    // some other field doesn't rewrite a caption that was stored earlier. A null old value counts
    // as changed, and SetValue is called only when cleaning altered the text.
    const QVariant value = aTable.Value(aField);
    if (isNull(value)) return;
    const QVariant old = aTable.OldValue(aField);
    if (!isNull(old) && old.toString() == value.toString()) return;
    const QString cleaned = RemoveControlChars(value.toString());
    if (cleaned != value.toString()) aTable.SetValue(aField, cleaned);
}

// A null field comes back as an empty string, so callers can compare the result without a separate
// null test.
QString idOf(const TDAMemTable& aTable, const char* aField) {
    const QVariant v = aTable.Value(QLatin1String(aField));
    return isNull(v) ? QString() : v.toString();
}

// The extension as stored: ASCII letters lowered, one leading point dropped, no path separators.
QString normalizedExtension(const QString& anExtension) {
    // For example, ".PDF" becomes "pdf", while "..pdf" becomes ".pdf" because a single point is
    // dropped. The point is tested before the separators are removed, so only one at the very
    // start of the input counts.
    QString ext = FxnAsciiLower(anExtension);
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    ext.remove(QLatin1Char('/'));
    ext.remove(QLatin1Char('\\'));
    return ext;
}

}  // namespace

// Writes the current project's id into idproject. Nothing is written when the row isn't being
// edited, there is no data connection or the project id is empty; the field then keeps its value
// and no error is raised. Callers therefore need no guard of their own.
template <class TWrapper, class IAdvanced>
void TBizClientRules<TWrapper, IAdvanced>::StampProject(TDAMemTable& aTable) {
    if (!editing(aTable)) return;
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return;
    const QString& projectId = connection->Projects().GetProjectId();
    if (projectId.isEmpty()) return;
    aTable.SetValue(QStringLiteral("idproject"), projectId);
}

// For tables whose only addition before a post is the project stamp. The stamp comes first so that
// the inherited BeforePost already sees the row with its project id. Inside Class, the bare name
// TBizClientRules means the specialisation it derives from.
#define FXN_DEFINE_STAMP_RULES(Class)             \
    void Class::BeforePost(TDAMemTable& aTable) { \
        StampProject(aTable);                     \
        TBizClientRules::BeforePost(aTable);      \
    }
FXN_DEFINE_STAMP_RULES(TBizBuildsMetaClientRules)
FXN_DEFINE_STAMP_RULES(TBizBuildsStatusClientRules)
FXN_DEFINE_STAMP_RULES(TBizBuildsTagsClientRules)
FXN_DEFINE_STAMP_RULES(TBizKeywordsMetaClientRules)
FXN_DEFINE_STAMP_RULES(TBizLibraryItemsMetaClientRules)
FXN_DEFINE_STAMP_RULES(TBizProjectsClientRules)
FXN_DEFINE_STAMP_RULES(TBizProjectsMetaClientRules)
FXN_DEFINE_STAMP_RULES(TBizTopicsMetaClientRules)
FXN_DEFINE_STAMP_RULES(TBizTopicsKeywordsClientRules)
FXN_DEFINE_STAMP_RULES(TBizTopicsTagsClientRules)
FXN_DEFINE_STAMP_RULES(TBizTagsClientRules)
#undef FXN_DEFINE_STAMP_RULES

// ---- fxnmeta ------------------------------------------------------------------------------------

void TBizFxnMetaClientRules::BeforePost(TDAMemTable& aTable) {
    // Whatever value was entered for the FxnVersion key is replaced with the running program's
    // version text at each post. Other keys, SchemaVersion among them, keep the value they were
    // given.
    if (editing(aTable) && GetkeyValue() == QLatin1String("FxnVersion"))
        SetvalueValue(ProgramVersionText);
    TBizClientRules::BeforePost(aTable);
}

void TBizFxnMetaClientRules::BeforeDelete(TDAMemTable& aTable) {
    // The exception leaves before the inherited handler is called. The keys are compared exactly,
    // including case.
    const QString key = GetkeyValue();
    if (key == QLatin1String("FxnVersion") || key == QLatin1String("SchemaVersion"))
        throw Exception(FxnTr("This Folionix system key can't be deleted."));
    TBizClientRules::BeforeDelete(aTable);
}

// ---- builds -------------------------------------------------------------------------------------

QString TBizBuildsClientRules::GetnameValue() {
    // Calls the generated getter by its class name, since a plain call would recurse into this
    // override. A build without a stored name is shown under a default derived from its kind.
    const QString name = TbuildsDataTableRules::GetnameValue();
    if (!name.isEmpty()) return name;
    return TFxnBuilds::DefaultBuildName(GetkindValue());
}

void TBizBuildsClientRules::BeforePost(TDAMemTable& aTable) {
    if (editing(aTable)) {
        StampProject(aTable);
        // This is the overriding getter, so an unnamed build yields its default name here. With a
        // null old value that default is then written to the row, and from there on it is stored
        // text rather than a computed one.
        const QString name = GetnameValue();
        const QVariant old = aTable.OldValue(QStringLiteral("name"));
        if (isNull(old) || old.toString() != name) SetnameValue(RemoveControlChars(name));
    }
    TBizClientRules::BeforePost(aTable);
}

// ---- keywords -----------------------------------------------------------------------------------

void TBizKeywordsClientRules::BeforePost(TDAMemTable& aTable) {
    if (editing(aTable)) {
        StampProject(aTable);
        const QString root = QLatin1String(TFxnKeywords::RootKeywordId);
        // The root keyword always carries the translated "Project keywords" caption, so an edit to
        // it is overwritten at the post. The caption is set only when it differs, which avoids
        // marking the field as changed for nothing.
        if (FxnSameTextAscii(GetidkeywordsValue(), root)) {
            const QString caption = FxnTr("Project keywords");
            if (GetcaptionIsNull() || GetcaptionValue() != caption) SetcaptionValue(caption);
        } else {
            cleanWhenChanged(aTable, QStringLiteral("caption"));
        }
    }
    TBizClientRules::BeforePost(aTable);
}

void TBizKeywordsClientRules::BeforeDelete(TDAMemTable& aTable) {
    // Removes the keyword's metadata and its links to topics before the row itself goes, while the
    // id can still be read. Without a connection this clean-up is skipped and the inherited
    // handler still runs.
    if (!GetidkeywordsIsNull()) {
        if (TmodDataConnection* connection = TmodDataConnection::Instance()) {
            const QString id = GetidkeywordsValue();
            connection->KeywordsMeta().DeleteAllKeysForItemId(id);
            connection->TopicsKeywords().DissociateKeywordFromAllTopics(id);
        }
    }
    TBizClientRules::BeforeDelete(aTable);
}

// ---- library items ------------------------------------------------------------------------------

void TBizLibraryItemsClientRules::BeforePost(TDAMemTable& aTable) {
    if (editing(aTable)) {
        StampProject(aTable);
        // A null or empty extension is left as it is. The setter is called only when normalising
        // changed the text.
        if (!GetextensionIsNull() && !GetextensionValue().isEmpty()) {
            const QString ext = normalizedExtension(GetextensionValue());
            if (ext != GetextensionValue()) SetextensionValue(ext);
        }
        // For a system variable the caption is derived from the item's id and source is held at 1,
        // so user edits to either don't survive a post. All other items, including those with a
        // null kind, only have a changed caption cleaned.
        if (!GetkindIsNull() && GetkindValue() == kSystemVariableKind) {
            const QString caption = GetBuiltInVariableCaption(GetidlibraryitemsValue());
            if (GetcaptionIsNull() || GetcaptionValue() != caption) SetcaptionValue(caption);
            if (GetsourceIsNull() || GetsourceValue() != 1) SetsourceValue(1);
        } else {
            cleanWhenChanged(aTable, QStringLiteral("caption"));
        }
    }
    TBizClientRules::BeforePost(aTable);
}

// Does nothing on an empty table or a null id, because there is then no item to name. The event
// takes a list, and here it holds a single id.
void TBizLibraryItemsClientRules::invalidateCache(TDAMemTable& aTable) {
    if (aTable.IsEmpty() || GetidlibraryitemsIsNull()) return;
    if (IFxnCliServiceEvents* bus = events())
        bus->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{GetidlibraryitemsValue()});
}

void TBizLibraryItemsClientRules::AfterPost(TDAMemTable& aTable) {
    invalidateCache(aTable);
    TBizClientRules::AfterPost(aTable);
}

// Announces only the one id that the getter returns at this moment, not every row that was
// refreshed.
void TBizLibraryItemsClientRules::AfterRefresh(TDAMemTable& aTable) {
    invalidateCache(aTable);
    TBizClientRules::AfterRefresh(aTable);
}

// Only forwards; merging a delta raises no cache event here.
void TBizLibraryItemsClientRules::AfterMergeDelta(TDAMemTable& aTable) {
    TBizClientRules::AfterMergeDelta(aTable);
}

// The refusal comes before the event, so the cache entry of a protected item isn't dropped. The
// event is raised before the deletion because the id is needed for it.
void TBizLibraryItemsClientRules::BeforeDelete(TDAMemTable& aTable) {
    if (!GetkindIsNull() && GetkindValue() == kSystemVariableKind)
        throw Exception(FxnTr("System variables can't be deleted."));
    if (!GetidlibraryitemsIsNull())
        if (IFxnCliServiceEvents* bus = events())
            bus->OnLibraryItemCacheDeletionNeeded().Invoke(QStringList{GetidlibraryitemsValue()});
    TBizClientRules::BeforeDelete(aTable);
}

// ---- status -------------------------------------------------------------------------------------

namespace {
// The event has no arguments, so listeners learn that the list changed but not which status did.
void statusListChanged() {
    if (IFxnCliServiceEvents* bus = events()) bus->OnStatusListChanged().Invoke();
}
}  // namespace

// No editing() test is needed here, since StampProject makes that check itself.
void TBizStatusClientRules::BeforePost(TDAMemTable& aTable) {
    StampProject(aTable);
    TBizClientRules::BeforePost(aTable);
}

// The default status is recognised by its id, not by its caption, so renaming it doesn't lift the
// protection.
void TBizStatusClientRules::BeforeDelete(TDAMemTable& aTable) {
    if (FxnSameTextAscii(GetidstatusValue(), QLatin1String(TFxnStatus::DefaultStatusId)))
        throw Exception(FxnTr("The \"Complete\" status can't be deleted."));
    TBizClientRules::BeforeDelete(aTable);
}

// Listeners are told before the inherited handler runs, and the same order holds for deletes and
// refreshes below.
void TBizStatusClientRules::AfterPost(TDAMemTable& aTable) {
    statusListChanged();
    TBizClientRules::AfterPost(aTable);
}

void TBizStatusClientRules::AfterDelete(TDAMemTable& aTable) {
    statusListChanged();
    TBizClientRules::AfterDelete(aTable);
}

void TBizStatusClientRules::AfterRefresh(TDAMemTable& aTable) {
    statusListChanged();
    TBizClientRules::AfterRefresh(aTable);
}

// ---- tags ---------------------------------------------------------------------------------------

void TBizTagsClientRules::BeforeDelete(TDAMemTable& aTable) {
    TBizClientRules::BeforeDelete(aTable);
}

// ---- topics -------------------------------------------------------------------------------------

void TBizTopicsClientRules::BeforePost(TDAMemTable& aTable) {
    if (editing(aTable)) {
        StampProject(aTable);
        // Only a null caption receives the translated default. An empty string isn't null and goes
        // through the cleaning branch, where it stays empty.
        if (GetcaptionIsNull())
            SetcaptionValue(FxnTr("New topic"));
        else
            cleanWhenChanged(aTable, QStringLiteral("caption"));
        if (GetkindIsNull()) SetkindValue(0);
        // -1 is the lowest index kept: null and -5 both become -1, while 0 and above pass
        // unchanged.
        if (GeticonindexIsNull() || GeticonindexValue() < -1) SeticonindexValue(-1);
        // The root topic's visibility is held at 0, so any other value set on it is reset at the
        // post.
        if (FxnSameTextAscii(GetidtopicsValue(), QLatin1String(kFxnRootTopicId)) &&
            (GetvisibilityIsNull() || GetvisibilityValue() != 0))
            SetvisibilityValue(0);
    }
    TBizClientRules::BeforePost(aTable);
}

// The root check stands first: once the clean-up below has begun, a refusal would leave the
// project topic without its content and links.
void TBizTopicsClientRules::BeforeDelete(TDAMemTable& aTable) {
    const QString id = GetidtopicsValue();
    if (FxnSameTextAscii(id, QLatin1String(kFxnRootTopicId)))
        throw Exception(FxnTr("Project topic can't be deleted."));
    if (!GetidtopicsIsNull()) {
        // Takes away what hangs on the topic id (content, metadata, keyword links, custom
        // properties and tag links) before the row itself. Without a connection only the inherited
        // handler runs. A new store keyed by topic id needs its own call here.
        if (TmodDataConnection* connection = TmodDataConnection::Instance()) {
            connection->TopicsContent().DeleteItem(id);
            connection->TopicsMeta().DeleteAllKeysForItemId(id);
            connection->TopicsKeywords().DissociateTopicFromAllKeywords(id);
            connection->TopicsProperties().DeleteAllTopicCustomProperties(id);
            connection->TopicsTags().DissociateAllForTopic(id);
        }
    }
    TBizClientRules::BeforeDelete(aTable);
}

// ---- topic custom properties --------------------------------------------------------------------

namespace {
void customPropertiesChanged(const QString& aTopicId) {
    if (IFxnCliServiceEvents* bus = events())
        bus->OnTopicCustomPropertiesChanged().Invoke(aTopicId);
}
}  // namespace

void TBizTopicsPropertiesClientRules::BeforePost(TDAMemTable& aTable) {
    StampProject(aTable);
    TBizClientRules::BeforePost(aTable);
}

// The inherited handler finishes before listeners are told, unlike in the library item and status
// rules, which notify first.
void TBizTopicsPropertiesClientRules::AfterPost(TDAMemTable& aTable) {
    TBizClientRules::AfterPost(aTable);
    if (!GetidtopicIsNull()) customPropertiesChanged(GetidtopicValue());
}

// After a refresh the table may have no rows, and then there is no topic to report.
void TBizTopicsPropertiesClientRules::AfterRefresh(TDAMemTable& aTable) {
    TBizClientRules::AfterRefresh(aTable);
    if (!aTable.IsEmpty() && !GetidtopicIsNull()) customPropertiesChanged(GetidtopicValue());
}

void TBizTopicsPropertiesClientRules::AfterDelete(TDAMemTable& aTable) {
    // By now the deleted row is gone, and its topic id can't be read from the table any more. An
    // empty id is sent instead, so listeners must treat it as an unspecified topic.
    TBizClientRules::AfterDelete(aTable);
    customPropertiesChanged(QString());
}

// ---- field rules --------------------------------------------------------------------------------

void TBizFldPostMessageClientRules::OnChange(TDAMemTable& aTable, int aField) {
    // The message is posted for each change of the field, not only when the row is saved. Both
    // parameters are 0, so receivers have to read the new value themselves.
    PostMessageToAllForms(FMessage, 0, 0);
    dataset::TDAFieldRules::OnChange(aTable, aField);
}

// The five project fields differ only in their class and share one message, so a receiver can't
// tell from it which field changed.
#define FXN_DEFINE_PROJECT_FIELD_RULES(Class)     \
    Class::Class(TDAMemTable& aTable, int aField) \
        : TBizFldPostMessageClientRules(aTable, aField, CM_ProjectFieldsChanged) {}
FXN_DEFINE_PROJECT_FIELD_RULES(TBizFldProjectsAuthorClientRules)
FXN_DEFINE_PROJECT_FIELD_RULES(TBizFldProjectsCommentClientRules)
FXN_DEFINE_PROJECT_FIELD_RULES(TBizFldProjectsCopyrightClientRules)
FXN_DEFINE_PROJECT_FIELD_RULES(TBizFldProjectsSummaryClientRules)
FXN_DEFINE_PROJECT_FIELD_RULES(TBizFldProjectsVersionClientRules)
#undef FXN_DEFINE_PROJECT_FIELD_RULES

TBizFldTopicsCaptionClientRules::TBizFldTopicsCaptionClientRules(TDAMemTable& aTable, int aField)
    : TBizFldPostMessageClientRules(aTable, aField, CM_ProjectTitleChanged) {}

// Only the root topic's caption stands for the project title, so changes to other captions post
// nothing. The call goes straight to TDAFieldRules::OnChange: passing through
// TBizFldPostMessageClientRules would post the message for every topic, and twice for the root.
void TBizFldTopicsCaptionClientRules::OnChange(TDAMemTable& aTable, int aField) {
    if (FxnSameTextAscii(idOf(aTable, "idtopics"), QLatin1String(kFxnRootTopicId)))
        PostMessageToAllForms(FMessage, 0, 0);
    dataset::TDAFieldRules::OnChange(aTable, aField);
}

// ---- registration -------------------------------------------------------------------------------

namespace {
// Registers a factory rather than an object, under the class's own RulesID.
template <class T>
void registerTable() {
    dataset::TDADataTableRulesRegistry::Instance().Register(QLatin1String(T::RulesID),
                                                            DataTableRulesFactory<T>());
}
// The factory makes a separate rules object for each request, bound to the given table and field
// index. T therefore needs a constructor taking exactly these two arguments.
template <class T>
void registerField() {
    dataset::TDAFieldRulesRegistry::Instance().Register(
        QLatin1String(T::RulesID),
        [](TDAMemTable& aTable, int aField) -> std::unique_ptr<dataset::TDAFieldRules> {
            return std::make_unique<T>(aTable, aField);
        });
}
}  // namespace

// Connects the classes above to the two registries: 18 table rules and six field rules. A new
// rules class has to be added here as well, since defining it doesn't register it.
void RegisterClientRules() {
    registerTable<TBizFxnMetaClientRules>();
    registerTable<TBizBuildsClientRules>();
    registerTable<TBizBuildsMetaClientRules>();
    registerTable<TBizBuildsStatusClientRules>();
    registerTable<TBizBuildsTagsClientRules>();
    registerTable<TBizKeywordsClientRules>();
    registerTable<TBizKeywordsMetaClientRules>();
    registerTable<TBizLibraryItemsClientRules>();
    registerTable<TBizLibraryItemsMetaClientRules>();
    registerTable<TBizProjectsClientRules>();
    registerTable<TBizProjectsMetaClientRules>();
    registerTable<TBizStatusClientRules>();
    registerTable<TBizTagsClientRules>();
    registerTable<TBizTopicsClientRules>();
    registerTable<TBizTopicsMetaClientRules>();
    registerTable<TBizTopicsKeywordsClientRules>();
    registerTable<TBizTopicsPropertiesClientRules>();
    registerTable<TBizTopicsTagsClientRules>();
    registerField<TBizFldProjectsAuthorClientRules>();
    registerField<TBizFldProjectsCommentClientRules>();
    registerField<TBizFldProjectsCopyrightClientRules>();
    registerField<TBizFldProjectsSummaryClientRules>();
    registerField<TBizFldProjectsVersionClientRules>();
    registerField<TBizFldTopicsCaptionClientRules>();
}

}  // namespace fxn::data

// The topic properties store over the open project of a data connection.
#include "data/client/Fxn.Data.TopicPropertiesStore.h"

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "platform/container/Exception.h"

namespace fxn {

namespace {

// Reads and writes the properties of a topic by handing each call to the part of the open project
// that keeps them: the topics, their metadata under fixed keys, or the custom properties. The
// private c() fetches the connection anew for every call and throws when no project is open, so
// callers should ask IsOpen first. No value is cached here.
const QString kAliasesKey = QStringLiteral("Aliases");
// Getter and setter share this key. Changing its text would leave values already stored under it
// unread.
const QString kPageBreakKey = QStringLiteral("PageBreakBefore");

}  // namespace

bool TFxnTopicPropertiesConnectionStore::IsOpen() {
    // Goes through open() and not c(), so a closed project gives false here and no exception.
    return open() != nullptr;
}
QString TFxnTopicPropertiesConnectionStore::Description(const QString& id) {
    return c().Topics().GetTopicDescription(id);
}
void TFxnTopicPropertiesConnectionStore::SetDescription(const QString& id, const QString& v) {
    c().Topics().SetTopicDescription(id, v);
}
QString TFxnTopicPropertiesConnectionStore::HelpId(const QString& id) {
    return c().Topics().GetTopicHelpId(id);
}
void TFxnTopicPropertiesConnectionStore::SetHelpId(const QString& id, const QString& v) {
    c().Topics().SetTopicHelpId(id, v);
}
int TFxnTopicPropertiesConnectionStore::HelpContext(const QString& id) {
    return c().Topics().GetTopicHelpContext(id);
}
void TFxnTopicPropertiesConnectionStore::SetHelpContext(const QString& id, int v) {
    c().Topics().SetTopicHelpContext(id, v);
}
QString TFxnTopicPropertiesConnectionStore::AliasesText(const QString& id) {
    // Reads the same entry as Aliases, as one text instead of a list. A change through SetAliases
    // or SetAliasesText therefore concerns both readers.
    return c().TopicsMeta().GetItemMetaStringValue(id, kAliasesKey, QString());
}
QStringList TFxnTopicPropertiesConnectionStore::Aliases(const QString& id) {
    return c().TopicsMeta().GetItemMetaListValue(id, kAliasesKey).Items;
}
void TFxnTopicPropertiesConnectionStore::SetAliases(const QString& id, const QStringList& list) {
    // The list is passed by address and lives only until this method returns.
    TFxnStringList value(list);
    c().TopicsMeta().SetItemMetaListValue(id, kAliasesKey, &value);
}
void TFxnTopicPropertiesConnectionStore::SetAliasesText(const QString& id, const QString& text) {
    c().TopicsMeta().SetItemMetaStringValue(id, kAliasesKey, text);
}
bool TFxnTopicPropertiesConnectionStore::PageBreakBefore(const QString& id) {
    // A topic without this entry counts as having no page break before it.
    return c().TopicsMeta().GetItemMetaBoolValue(id, kPageBreakKey, false);
}
void TFxnTopicPropertiesConnectionStore::SetPageBreakBefore(const QString& id, bool v) {
    c().TopicsMeta().SetItemMetaBoolValue(id, kPageBreakKey, v);
}
std::vector<std::pair<QString, QString>> TFxnTopicPropertiesConnectionStore::CustomProperties(
    const QString& id) {
    std::vector<std::pair<QString, QString>> out;
    // Only the key and value of each property are copied, in the order the list gives them, so the
    // result stays valid after the list is gone.
    for (const TFxnTopicsPropertyInfo& p : c().TopicsProperties().GetTopicCustomPropertiesList(id))
        out.emplace_back(p.key, p.value);
    return out;
}
bool TFxnTopicPropertiesConnectionStore::CustomPropertyExists(const QString& id,
                                                              const QString& name) {
    return c().TopicsProperties().GetTopicCustomPropertyExists(id, name);
}
void TFxnTopicPropertiesConnectionStore::SetCustomProperty(const QString& id, const QString& name,
                                                           const QString& v) {
    c().TopicsProperties().SetTopicCustomPropertyValue(id, name, v);
}
bool TFxnTopicPropertiesConnectionStore::RenameCustomProperty(const QString& id, const QString& o,
                                                              const QString& n) {
    return c().TopicsProperties().RenameTopicCustomProperty(id, o, n);
}
void TFxnTopicPropertiesConnectionStore::DeleteCustomProperty(const QString& id,
                                                              const QString& name) {
    c().TopicsProperties().DeleteTopicCustomProperty(id, name);
}

TmodDataConnection* TFxnTopicPropertiesConnectionStore::open() {
    // The connection is obtained through a call each time and not stored, so it may be null or
    // another one than before. It is tested before its project is asked.
    TmodDataConnection* connection = FConnection();
    return connection && connection->Projects().GetProjectIsOpen() ? connection : nullptr;
}
TmodDataConnection& TFxnTopicPropertiesConnectionStore::c() {
    // Returning a reference lets the methods above use it without a test of their own. With no
    // project the exception comes before anything is read or written, so a write is never dropped
    // in silence.
    if (TmodDataConnection* connection = open()) return *connection;
    throw Exception(QStringLiteral("No project is open."));
}

}  // namespace fxn

// The program's proxies of the project server services.
#include "data/client/FxnServer_Intf.Proxies.h"

namespace fxn {

using remoting::Value;

namespace {

// Used for the string arguments of most operations; GetSchema and Login pass theirs as Utf8String
// instead, so the two kinds must not be swapped when a method is edited.
Value W(const QString& s) {
    return Value::WideString(s);
}
Value B(bool b) {
    return Value::Boolean(b);
}
// The enumerator goes out as its number together with the type name, so renumbering
// FxnResourceType changes what the server is asked for.
Value Resource(FxnResourceType t) {
    return Value::Enum(QStringLiteral("FxnResourceType"), static_cast<std::uint32_t>(t));
}
Value Strings(const QStringList& list) {
    return remoting::StringArray(list);
}
// A null result is caught before the conversion and becomes an empty list, so callers cannot tell
// "no array" from "an array without elements".
QStringList ToStrings(const Value& v) {
    return v.isNull() ? QStringList() : remoting::ToStringList(v);
}

}  // namespace

// The typed methods below all pass through here. The inputs carry no parameter names, so their
// order in the braces must follow the operation's declaration.
remoting::CallResult TFxnServiceProxy::Call(const char* operation, std::vector<Value> inputs) {
    return caller_.Call(service_, QString::fromLatin1(operation), std::move(inputs));
}

// Nothing is sent yet: the answer has to be given to Send. The trailing stream is passed apart
// from the other inputs and must not be repeated among them.
remoting::EncodedCall TFxnServiceProxy::Encode(const char* operation, std::vector<Value> inputs,
                                               remoting::TrailingBytes last) {
    return caller_.Encode(service_, QString::fromLatin1(operation), std::move(inputs),
                          std::move(last));
}

// Service and operation were already fixed by Encode, so nothing is added here.
remoting::CallResult TFxnServiceProxy::Send(const remoting::EncodedCall& call) {
    return caller_.Send(call);
}

bool TFxn_RO_Service_Fxn5_Proxy::BackupProject(const QString& a) {
    return Call("BackupProject", {W(a)}).result.toBool();
}
bool TFxn_RO_Service_Fxn5_Proxy::CloseProject() {
    return Call("CloseProject").result.toBool();
}
bool TFxn_RO_Service_Fxn5_Proxy::CopyProject(const QString& a, bool openNew) {
    return Call("CopyProject", {W(a), B(openNew)}).result.toBool();
}
bool TFxn_RO_Service_Fxn5_Proxy::DeleteProject(const QString& a) {
    return Call("DeleteProject", {W(a)}).result.toBool();
}
bool TFxn_RO_Service_Fxn5_Proxy::IsResourceLocked(FxnResourceType t, const QString& id,
                                                  QString& isLockedBy, double& aLockedDateTime) {
    // The whole call result is kept, because three values are read from it: the result proper and
    // two out values fetched by name.
    remoting::CallResult r = Call("IsResourceLocked", {Resource(t), W(id)});
    const bool locked = r.result.toBool();
    // Both out parameters are overwritten whatever the answer is, also when the resource is not
    // locked. If the call throws, neither is touched.
    isLockedBy = r.Out(QStringLiteral("isLockedBy")).toString();
    aLockedDateTime = r.Out(QStringLiteral("aLockedDateTime")).toDouble();
    return locked;
}
bool TFxn_RO_Service_Fxn5_Proxy::LockResource(FxnResourceType t, const QString& id, bool force) {
    return Call("LockResource", {Resource(t), W(id), B(force)}).result.toBool();
}
void TFxn_RO_Service_Fxn5_Proxy::UnlockResource(FxnResourceType t, const QString& id) {
    // There is no result to read; a failure shows only as an exception from the call.
    Call("UnlockResource", {Resource(t), W(id)});
}
bool TFxn_RO_Service_Fxn5_Proxy::MoveProject(const QString& a) {
    return Call("MoveProject", {W(a)}).result.toBool();
}
QString TFxn_RO_Service_Fxn5_Proxy::NewProject(const QString& a) {
    return Call("NewProject", {W(a)}).result.toString();
}
QString TFxn_RO_Service_Fxn5_Proxy::OpenProject(const QString& a, bool migrate) {
    return Call("OpenProject", {W(a), B(migrate)}).result.toString();
}
QByteArray TFxn_RO_Service_Fxn5_Proxy::GetLibraryItemContent(const QString& id) {
    return Call("GetLibraryItemContent", {W(id)}).result.toBinary();
}
bool TFxn_RO_Service_Fxn5_Proxy::SetLibraryItemContent(const QString& id, const QByteArray& c) {
    return Call("SetLibraryItemContent", {W(id), Value::Binary(c)}).result.toBool();
}
QString TFxn_RO_Service_Fxn5_Proxy::GetLibraryItemContentChecksum(const QString& id) {
    return Call("GetLibraryItemContentChecksum", {W(id)}).result.toString();
}
bool TFxn_RO_Service_Fxn5_Proxy::DeleteLibraryItemContent(const QString& id) {
    return Call("DeleteLibraryItemContent", {W(id)}).result.toBool();
}
QStringList TFxn_RO_Service_Fxn5_Proxy::GetLibraryItemsWithSameContent(
    const QString& id, const QStringList& exclusions) {
    // ToStrings rather than a direct conversion, so that a null result gives an empty list.
    return ToStrings(Call("GetLibraryItemsWithSameContent", {W(id), Strings(exclusions)}).result);
}
QByteArray TFxn_RO_Service_Fxn5_Proxy::GetTopicContent(const QString& id) {
    return Call("GetTopicContent", {W(id)}).result.toBinary();
}
bool TFxn_RO_Service_Fxn5_Proxy::SetTopicContent(const QString& id, const QByteArray& c) {
    return Call("SetTopicContent", {W(id), Value::Binary(c)}).result.toBool();
}
bool TFxn_RO_Service_Fxn5_Proxy::VacuumProject() {
    return Call("VacuumProject").result.toBool();
}
QString TFxn_RO_Service_Fxn5_Proxy::GetSchema(const QString& filter) {
    return Call("GetSchema", {Value::Utf8String(filter)}).result.toString();
}
QByteArray TFxn_RO_Service_Fxn5_Proxy::GetData(const QStringList& tables) {
    // The operation takes two arguments although this method offers one: the second is an array
    // given only its type name and no elements.
    return Call("GetData", {Strings(tables), Value::Array(QStringLiteral("TableRequestInfoArray"))})
        .result.toBinary();
}
QByteArray TFxn_RO_Service_Fxn5_Proxy::UpdateData(const QByteArray& delta) {
    // Binary in both directions: the answer is handed back as received, and decoding it is left to
    // the caller.
    return Call("UpdateData", {Value::Binary(delta)}).result.toBinary();
}

bool TFxn_RO_Service_Login_Proxy::Login(const QString& user, const QString& password) {
    return Call("Login", {Value::Utf8String(user), Value::Utf8String(password)}).result.toBool();
}
void TFxn_RO_Service_Login_Proxy::Logout() {
    Call("Logout");
}

QString TFxn_RO_Service_Projects_Proxy::GetTableOfContentsAsIndentedString(const QString& p) {
    return Call("GetTableOfContentsAsIndentedString", {W(p)}).result.toString();
}
AFxnProjectInfo TFxn_RO_Service_Projects_Proxy::ListProjects() {
    AFxnProjectInfo out;
    // Taken into a named value so that it outlives the temporary call result while the loop walks
    // its items.
    const Value v = Call("ListProjects").result;
    // A null answer gives an empty list, the same as a server without projects.
    if (v.isNull()) return out;
    for (const Value& item : v.items()) {
        SFxnProjectInfo info;
        // Members are read by name, so their order within the item does not matter here. The size
        // is read as 64 bits, which keeps files above 2 GB intact.
        info.FileName = item.member(QStringLiteral("FileName")).toString();
        info.FileSize = item.member(QStringLiteral("FileSize")).toInt64();
        out.push_back(info);
    }
    return out;
}

}  // namespace fxn

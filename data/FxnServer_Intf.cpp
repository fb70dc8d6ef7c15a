// The remoting contract between the program and the project server, as data.
#include "data/FxnServer_Intf.h"

namespace fxn {

using remoting::Direction;
using remoting::ExceptionDecl;
using remoting::LibraryDecl;
using remoting::OperationDecl;
using remoting::OperationParamDecl;
using remoting::ServiceDecl;
using remoting::TypeRef;

// The name and the Int32 kind must agree with AssignFields below and with the member declared for
// this exception in build(). If one of the three changes alone, the version number no longer
// survives the trip.
std::vector<remoting::Field> EFxnProjectIsTooOldException::PublishedFields() const {
    return {
        {QStringLiteral("VersionToUseToMigrate"), remoting::Value::Int32(VersionToUseToMigrate)}};
}

// Fields with another name or another kind are skipped, so VersionToUseToMigrate keeps its earlier
// value, 0 by default, when nothing matches. If the field occurs twice, the last one wins.
void EFxnProjectIsTooOldException::AssignFields(const std::vector<remoting::Field>& fields) {
    for (const remoting::Field& f : fields)
        if (f.name == QLatin1String("VersionToUseToMigrate") &&
            f.value.kind() == remoting::Kind::Int32)
            VersionToUseToMigrate = f.value.toInt32();
}

namespace {

// The one- to three-letter helpers from here to E keep the declaration tables in build() readable.
// Each returns a fresh TypeRef.
TypeRef W() {
    return TypeRef::WideString();
}
TypeRef U() {
    return TypeRef::Utf8String();
}
TypeRef B() {
    return TypeRef::Boolean();
}
TypeRef I32() {
    return TypeRef::Int32();
}
TypeRef Bin() {
    return TypeRef::Binary();
}
// Structs, arrays and enums are referred to by name only, and nothing here looks the name up. The
// text must therefore match the name of an entry in lib.structs, lib.arrays or lib.enums exactly.
TypeRef S(const char* n) {
    return TypeRef::Struct(QString::fromLatin1(n));
}
TypeRef A(const char* n) {
    return TypeRef::Array(QString::fromLatin1(n));
}
TypeRef E(const char* n) {
    return TypeRef::Enum(QString::fromLatin1(n));
}

OperationParamDecl in(const char* name, TypeRef t) {
    return {QString::fromLatin1(name), t, Direction::In};
}
// An out parameter carries a further result beside the return value. IsResourceLocked, for
// example, returns a Boolean and delivers isLockedBy and aLockedDateTime this way.
OperationParamDecl out(const char* name, TypeRef t) {
    return {QString::fromLatin1(name), t, Direction::Out};
}
// Leaving out the result declares an operation that returns nothing: op("Logout", {}) has no
// result type, while op("CloseProject", {}, B()) returns a Boolean.
OperationDecl op(const char* name, std::vector<OperationParamDecl> params,
                 std::optional<TypeRef> result = std::nullopt) {
    return {QString::fromLatin1(name), std::move(params), result};
}

// The standard data operations, in their order, shared by the login and the project service.
std::vector<OperationDecl> dataOperations() {
    // Each call builds a new list of 16 operations, so a caller may move the elements out without
    // affecting the other service. A change to a name, type or position here alters both the login
    // and the project service.
    return {
        op("GetSchema", {in("aFilter", U())}, U()),
        op("GetData",
           {in("aTableNameArray", A("StringArray")),
            in("aTableRequestInfoArray", A("TableRequestInfoArray"))},
           Bin()),
        op("UpdateData", {in("aDelta", Bin())}, Bin()),
        op("ExecuteCommand",
           {in("aCommandName", U()), in("aParameterArray", A("DataParameterArray"))}, I32()),
        op("ExecuteCommandEx",
           {in("aCommandName", U()), in("aInputParameters", A("DataParameterArray")),
            out("aOutputParameters", A("DataParameterArray"))},
           I32()),
        op("GetTableSchema", {in("aTableNameArray", A("StringArray"))}, U()),
        op("GetCommandSchema", {in("aCommandNameArray", A("StringArray"))}, U()),
        op("SQLGetData", {in("aSQLText", U()), in("aIncludeSchema", B()), in("aMaxRecords", I32())},
           Bin()),
        op("SQLGetDataEx",
           {in("aSQLText", U()), in("aIncludeSchema", B()), in("aMaxRecords", I32()),
            in("aDynamicWhereXML", W())},
           Bin()),
        op("SQLExecuteCommand", {in("aSQLText", U())}, I32()),
        op("SQLExecuteCommandEx", {in("aSQLText", U()), in("aDynamicWhereXML", W())}, I32()),
        op("GetDatasetScripts", {in("DatasetNames", U())}, U()),
        op("RegisterForDataChangeNotification", {in("aTableName", U())}),
        op("UnregisterForDataChangeNotification", {in("aTableName", U())}),
        op("SimpleGetData", {in("Request", A("SimpleRequestInfoArray"))},
           A("SimpleDataResultArray")),
        op("SimpleUpdateData", {in("aDelta", A("SimpleDeltaArray"))}, A("SimpleDeltaArray")),
    };
}

// Describes an exception that has no members beyond its message, hence the empty member list. The
// lambda is the factory that recreates the C++ type from a message, so T must be constructible
// from a QString alone. The name is given separately as text and has to be the class name, since
// that is what identifies the error across the boundary.
template <class T>
ExceptionDecl error(const char* name, const char* base) {
    return {QString::fromLatin1(name), QString::fromLatin1(base), {}, [](const QString& m) {
                return std::make_unique<T>(m);
            }};
}

LibraryDecl build() {
    LibraryDecl lib;
    lib.name = QString::fromLatin1(contract::kLibraryName);
    lib.id = QString::fromLatin1(contract::kLibraryId);
    lib.nameSpace = QString::fromLatin1(contract::kNamespace);

    // Turns literal names into a QStringList, keeping their order. Characters are read as Latin-1.
    auto list = [](std::initializer_list<const char*> items) {
        QStringList r;
        for (const char* s : items) r << QString::fromLatin1(s);
        return r;
    };
    // FxnResourceType lists its names in the order of the C++ enum in the header, where
    // LibraryItem is 0 and Topic is 1. Keep the two in step when adding a kind.
    lib.enums = {
        {QStringLiteral("ColumnSortDirection"), list({"Ascending", "Descending"})},
        {QStringLiteral("FxnResourceType"), list({"LibraryItem", "Topic"})},
        {QStringLiteral("SimpleDataMode"), list({"Insert", "Delete", "Update"})},
        {QStringLiteral("SimpleDataType"), list({"String", "Integer", "Double", "DateTime", "Int64",
                                                 "Currency", "Guid", "Binary", "Boolean"})},
    };

    auto m = [](const char* name, TypeRef t) {
        return remoting::MemberDecl{QString::fromLatin1(name), t};
    };
    // Held in a variable because the V6 request is built from it. The first four members repeat
    // those of the plain TableRequestInfo, in the same order.
    std::vector<remoting::MemberDecl> requestV5 = {m("UserFilter", U()),
                                                   m("IncludeSchema", B()),
                                                   m("MaxRecords", I32()),
                                                   m("Parameters", A("DataParameterArray")),
                                                   m("WhereClause", W()),
                                                   m("DynamicSelectFieldNames", A("StringArray")),
                                                   m("Sorting", S("ColumnSorting"))};
    // V6 is a copy of the seven V5 members with Sql appended as the eighth. A member added to
    // requestV5 therefore also appears in V6, ahead of Sql.
    std::vector<remoting::MemberDecl> requestV6 = requestV5;
    requestV6.push_back(m("Sql", W()));
    // Structs may mention arrays that are declared only further down, such as DataParameterArray,
    // because a TypeRef holds just the name. The order of the two blocks is thus free of
    // dependencies.
    lib.structs = {
        {QStringLiteral("SFxnProjectInfo"), {m("FileName", W()), m("FileSize", TypeRef::Int64())}},
        {QStringLiteral("TableRequestInfo"),
         {m("UserFilter", U()), m("IncludeSchema", B()), m("MaxRecords", I32()),
          m("Parameters", A("DataParameterArray"))}},
        {QStringLiteral("TableRequestInfoV5"), requestV5},
        {QStringLiteral("TableRequestInfoV6"), requestV6},
        {QStringLiteral("DataParameter"), {m("Name", U()), m("Value", TypeRef::Variant())}},
        {QStringLiteral("SimpleRequestInfo"),
         {m("TableName", U()), m("FieldNames", A("StringArray")), m("WhereClause", W()),
          m("Parameters", A("SimpleDataParameterArray"))}},
        {QStringLiteral("SimpleDataParameter"), {m("Name", U()), m("Value", TypeRef::Variant())}},
        {QStringLiteral("SimpleDataResult"),
         {m("TableName", U()), m("FieldNames", A("StringArray")),
          m("Rows", A("StringArrayArray"))}},
        {QStringLiteral("SimpleDataResultEx"),
         {m("TableName", U()), m("FieldNames", A("StringArray")), m("Rows", A("StringArrayArray")),
          m("FieldInfos", A("SimpleFieldInfoArray"))}},
        {QStringLiteral("SimpleFieldInfo"),
         {m("Name", U()), m("DataType", E("SimpleDataType")), m("Size", I32()), m("Required", B()),
          m("InPrimaryKey", B())}},
        {QStringLiteral("SimpleDelta"),
         {m("TableName", U()), m("FieldNames", A("StringArray")),
          m("Changes", A("SimpleDeltaChangeArray"))}},
        {QStringLiteral("SimpleDeltaChange"),
         {m("Mode", E("SimpleDataMode")), m("OldValues", A("VariantArray")),
          m("NewValues", A("VariantArray")), m("Message", W())}},
        {QStringLiteral("UserInfo"),
         {m("SessionID", W()), m("UserID", W()), m("Privileges", A("StringArray")),
          m("Attributes", A("VariantArray")), m("UserData", Bin())}},
        {QStringLiteral("ColumnSorting"),
         {m("FieldName", U()), m("SortDirection", E("ColumnSortDirection"))}},
    };

    // Pairs an array's name with its element type. Elements can be arrays themselves:
    // StringArrayArray holds StringArray, which holds wide strings, and so describes rows of text
    // cells.
    auto arr = [](const char* name, TypeRef element) {
        return remoting::ArrayDecl{QString::fromLatin1(name), element};
    };
    // TableRequestInfoArray is declared with the plain TableRequestInfo as its element. The V5 and
    // V6 structs have no array type of their own.
    lib.arrays = {
        arr("AFxnProjectInfo", S("SFxnProjectInfo")),
        arr("DataParameterArray", S("DataParameter")),
        arr("SimpleDataParameterArray", S("SimpleDataParameter")),
        arr("SimpleDataResultArray", S("SimpleDataResult")),
        arr("SimpleDeltaArray", S("SimpleDelta")),
        arr("SimpleDeltaChangeArray", S("SimpleDeltaChange")),
        arr("SimpleFieldInfoArray", S("SimpleFieldInfo")),
        arr("SimpleRequestInfoArray", S("SimpleRequestInfo")),
        arr("StringArray", W()),
        arr("StringArrayArray", A("StringArray")),
        arr("TableRequestInfoArray", S("TableRequestInfo")),
        arr("VariantArray", TypeRef::Variant()),
    };

    // The second name of each entry is the base class and mirrors the C++ inheritance in the
    // header: EFxnServerException derives from EROException, and the others derive from
    // EFxnServerException. EFxnProjectIsTooOldException is written out instead of using error()
    // because it declares a member. Its factory passes only the message, so the version starts at
    // 0 until AssignFields fills it in.
    lib.exceptions = {
        error<EFxnServerException>("EFxnServerException", "EROException"),
        error<EFxnProjectFileIsReadOnlyException>("EFxnProjectFileIsReadOnlyException",
                                                  "EFxnServerException"),
        error<EFxnProjectFileDoesntExistException>("EFxnProjectFileDoesntExistException",
                                                   "EFxnServerException"),
        error<EFxnProjectFormatIsUnknownException>("EFxnProjectFormatIsUnknownException",
                                                   "EFxnServerException"),
        error<EFxnProjectIsLockedException>("EFxnProjectIsLockedException", "EFxnServerException"),
        {QStringLiteral("EFxnProjectIsTooOldException"),
         QStringLiteral("EFxnServerException"),
         {m("VersionToUseToMigrate", I32())},
         [](const QString& msg) { return std::make_unique<EFxnProjectIsTooOldException>(msg); }},
        error<EFxnProjectIsTooNewException>("EFxnProjectIsTooNewException", "EFxnServerException"),
        error<EFxnProjectNeedsMigrationException>("EFxnProjectNeedsMigrationException",
                                                  "EFxnServerException"),
    };

    // Only the operations specific to projects are listed here, 24 of them; the shared data
    // operations are appended afterwards. GetSchema therefore stands at index 24 in this service,
    // counted from 0, and a new entry in this list shifts all the data operations.
    ServiceDecl fxn5{
        QString::fromLatin1(contract::kServiceFxn5),
        QStringLiteral("{C2FDC2F3-AEA8-4C32-B378-34F2DD266279}"),
        {
            op("_GenerateException", {}),
            op("BackupProject", {in("aBackupLocation", W())}, B()),
            op("CloseProject", {}, B()),
            op("CopyProject", {in("aNewProjectName", W()), in("OpenNewOne", B())}, B()),
            op("DeleteProject", {in("aProjectName", W())}, B()),
            op("GetDateTime", {}, TypeRef::DateTime()),
            op("GetDbVersion", {}, W()),
            op("GetMemoryUsed_FastMM", {}, TypeRef::Int64()),
            op("GetMemoryUsed_PageFile", {}, TypeRef::Int64()),
            op("IsResourceLocked",
               {in("aResourceType", E("FxnResourceType")), in("aResourceId", W()),
                out("isLockedBy", W()), out("aLockedDateTime", TypeRef::DateTime())},
               B()),
            op("LockResource",
               {in("aResourceType", E("FxnResourceType")), in("aResourceId", W()),
                in("doForceLock", B())},
               B()),
            op("UnlockResource",
               {in("aResourceType", E("FxnResourceType")), in("aResourceId", W())}),
            op("MigrateDirectory", {in("aDirectory", W())}, A("StringArray")),
            op("MoveProject", {in("aNewProjectName", W())}, B()),
            op("NewProject", {in("aProjectName", W())}, W()),
            op("OpenProject", {in("aProjectName", W()), in("doApplyMigrations", B())}, W()),
            op("GetLibraryItemContent", {in("anItemId", W())}, Bin()),
            op("SetLibraryItemContent", {in("anItemId", W()), in("anItemContent", Bin())}, B()),
            op("GetLibraryItemContentChecksum", {in("anItemId", W())}, W()),
            op("DeleteLibraryItemContent", {in("anItemId", W())}, B()),
            op("GetLibraryItemsWithSameContent",
               {in("anItemId", W()), in("anExclustionList", A("StringArray"))}, A("StringArray")),
            op("GetTopicContent", {in("aTopicId", W())}, Bin()),
            op("SetTopicContent", {in("aTopicId", W()), in("aTopicContent", Bin())}, B()),
            op("VacuumProject", {}, B()),
        }};
    // The temporary vector lives until the loop ends, so its elements can be moved out instead of
    // copied.
    for (OperationDecl& o : dataOperations()) fxn5.operations.push_back(std::move(o));

    // Three operations of its own come first, so after the append GetSchema stands at index 3
    // here. The same operation thus has different positions in the two services.
    ServiceDecl login{
        QString::fromLatin1(contract::kServiceLogin),
        QStringLiteral("{0CBE9BFC-E9C9-4398-B1A5-DCB179EE176C}"),
        {
            op("Login", {in("aUserID", U()), in("aPassword", U()), out("aUserInfo", S("UserInfo"))},
               B()),
            op("LoginEx", {in("aLoginString", U())}, B()),
            op("Logout", {}),
        }};
    // Needs its own call to dataOperations(), since the elements of the earlier list have already
    // been moved away.
    for (OperationDecl& o : dataOperations()) login.operations.push_back(std::move(o));

    // This service gets no data operations; its two entries are the whole of it.
    ServiceDecl projects{
        QString::fromLatin1(contract::kServiceProjects),
        QStringLiteral("{BFFC1E96-3793-43DB-9F50-8BB32839F5D5}"),
        {
            op("GetTableOfContentsAsIndentedString", {in("aProjectPath", W())}, W()),
            op("ListProjects", {}, A("AFxnProjectInfo")),
        }};

    // The three locals are moved from here and must not be used afterwards. Services appended to
    // them later would be lost, so finish each declaration before this line.
    lib.services = {std::move(fxn5), std::move(login), std::move(projects)};
    return lib;
}

}  // namespace

// The local static is initialised on the first call, and C++ guarantees that concurrent first
// calls build it once. Callers share the one const object, so references to it may be kept.
const remoting::LibraryDecl& FxnServerLibrary() {
    static const LibraryDecl library = build();
    return library;
}

}  // namespace fxn

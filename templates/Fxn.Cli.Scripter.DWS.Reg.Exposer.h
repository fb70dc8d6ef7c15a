// The generic half of the script API families: the registrar base, the parser of the member
// declarations the binding tables are written in, and the adapters that turn a native operation
// into a handler (arguments read by position and converted by their native type, the result
// converted back, var arguments written back), so that a member is one table row and one native
// call.
//
// Conversions, by native type (the declared script type decides where one native type has two
// script forms):
// - QString, bool, double; int and unsigned narrowed to 32 bits from the script's 64-bit integer
//   and sign-extended back; qint64 unchanged; enumerations by ordinal; QDateTime as a float
//   (days since 1899-12-30); QVariant as the script variant.
// - QStringList: a string array (TStringDynArray, array of string), or, declared TStrings or
//   TStringList, the strings of a list object (argument) or a new list owned by the script
//   (result); TFxnStringList likewise. std::vector<int>: an integer array.
// - records with RecordTraits: field by field by name; vectors of them: the record's array type.
// - streams: QIODevice* arguments read a copy of a memory stream's bytes and write them back
//   after the call; std::unique_ptr<QBuffer> results become a memory stream owned by the script.
// - TFxnApiObjectRef: a general object argument, checked against the live-object registry
//   (anything the registry does not know, freed or destroyed arrives as nil).
// - TFxnApiObjectResult: an object handed to the script as a borrowed TObject.
#pragma once

#include <QBuffer>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/client/Fxn.Data.FuncBase.h"
#include "platform/container/Exception.h"
#include "platform/script/Script.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.System.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.Registration.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnScriptApi, Exception);

// The message of every refused constructor of the API classes.
QString FxnApiCreateRefusedText();

// Declarations: "[private ]function|procedure Name[(params)][: Result][; overload]", each
// parameter "[const |var ]name: Type[ = default]" with defaults True, False, integers, quoted
// strings or nil. A malformed declaration raises EFxnScriptApi naming it.
script::MethodDecl FxnApiParseMember(const QString& aDeclaration);
// The declaration text of a member, the inverse of FxnApiParseMember.
QString FxnApiMemberText(const script::MethodDecl& aMember);
// Every declaration of a unit, one per line: enumerations, records, arrays, functions, classes
// with their constructors, members and properties, and the global instances.
QString FxnApiDumpUnit(const script::Unit& aUnit);

// The native side of an API global: the object of its own class and, for the data-access
// classes, the same object (or its companion) seen as each script ancestor.
struct TFxnApiBinding {
    void* Exact = nullptr;
    TFxnFuncBase* Base = nullptr;
    TFxnFuncBaseMeta* Meta = nullptr;
    TFxnFuncBaseMetaWithId* MetaWithId = nullptr;
};

// The objects handed to scripts as general objects, with a kind tag and the object they belong
// to (a document for its items). Layers that free such an object drop it here first.
class TFxnApiObjects {
public:
    enum Kind {
        koNone = 0,
        koTemporaryEditor,
        koTemporaryViewer,
        koTemporaryReportHelper,
        koDocumentItem,
        koControl
    };
    static void Add(void* aNative, int aKind, void* anOwner = nullptr);
    static void Remove(void* aNative);  // also everything it owns
    static int KindOf(void* aNative);   // koNone when unknown
};

// A general object argument after the registry check; nil when unknown or freed.
struct TFxnApiObjectRef {
    void* Native = nullptr;
    int Kind = TFxnApiObjects::koNone;
    explicit operator bool() const { return Native != nullptr; }
};
// An object result: registered under Kind (and Owner), handed out borrowed as TObject.
struct TFxnApiObjectResult {
    void* Native = nullptr;
    int Kind = TFxnApiObjects::koControl;
    void* Owner = nullptr;
};

// Records declared from their native records: name, and the fields in order.
template <class T>
struct RecordTraits {
    static constexpr bool IsRecord = false;
};

namespace api {

using script::CallContext;
using script::Value;

double ToScriptDateTime(const QDateTime& aValue);
QDateTime FromScriptDateTime(double aValue);
// The list object of a TStrings argument; nullptr for nil; another class is an invalid cast.
TFxnScriptStringList* ListArg(const Value& v);
// The memory stream of a stream argument; nullptr for nil; another class is an invalid cast.
TFxnScriptStream* StreamArg(const Value& v);
Value NewList(CallContext& c, const QStringList& aItems);
Value NewStream(CallContext& c, const QByteArray& aBytes);
Value StringArray(CallContext& c, const QString& aType, const QStringList& aItems);
QStringList StringsOf(const Value& v, const QString& aType);
// The default value of a declared result type (False, 0, empty text, nil).
Value TypeDefault(CallContext& c, const QString& aType);
bool IsListType(const QString& aType);

template <class T, class = void>
struct Conv;

template <>
struct Conv<QString> {
    static QString From(CallContext&, const Value& v, const QString&) { return v.asStr(); }
    static Value To(CallContext&, const QString& x, const QString&) { return Value::fromStr(x); }
};
template <>
struct Conv<bool> {
    static bool From(CallContext&, const Value& v, const QString&) { return v.asBool(); }
    static Value To(CallContext&, bool x, const QString&) { return Value::fromBool(x); }
};
template <>
struct Conv<double> {
    static double From(CallContext&, const Value& v, const QString&) { return v.asFloat(); }
    static Value To(CallContext&, double x, const QString&) { return Value::fromFloat(x); }
};
template <class T>
struct Conv<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T From(CallContext&, const Value& v, const QString&) {
        if constexpr (sizeof(T) == 8) return static_cast<T>(v.asInt());
        return static_cast<T>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.asInt())));
    }
    static Value To(CallContext&, T x, const QString&) {
        if constexpr (sizeof(T) == 8) return Value::fromInt(static_cast<int64_t>(x));
        return Value::fromInt(static_cast<std::int32_t>(x));
    }
};
template <class T>
struct Conv<T, std::enable_if_t<std::is_enum_v<T>>> {
    static T From(CallContext&, const Value& v, const QString&) {
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(v.asInt()));
    }
    static Value To(CallContext&, T x, const QString&) { return Value::fromInt(int64_t(x)); }
};
template <>
struct Conv<QDateTime> {
    static QDateTime From(CallContext&, const Value& v, const QString&) {
        return FromScriptDateTime(v.asFloat());
    }
    static Value To(CallContext&, const QDateTime& x, const QString&) {
        return Value::fromFloat(ToScriptDateTime(x));
    }
};
template <>
struct Conv<QVariant> {
    static QVariant From(CallContext&, const Value& v, const QString&) { return v.toVariant(); }
    static Value To(CallContext&, const QVariant& x, const QString&) {
        return Value::fromVariant(x);
    }
};
template <>
struct Conv<QStringList> {
    static QStringList From(CallContext&, const Value& v, const QString& t) {
        return StringsOf(v, t);
    }
    static Value To(CallContext& c, const QStringList& x, const QString& t) {
        return IsListType(t) ? NewList(c, x) : StringArray(c, t, x);
    }
};
template <>
struct Conv<TFxnStringList> {
    static TFxnStringList From(CallContext&, const Value& v, const QString& t) {
        return TFxnStringList(StringsOf(v, t));
    }
    static Value To(CallContext& c, const TFxnStringList& x, const QString&) {
        return NewList(c, x.Items);
    }
};
template <>
struct Conv<std::vector<int>> {
    static std::vector<int> From(CallContext& c, const Value& v, const QString& t) {
        std::vector<int> r;
        for (int k = 0; k < v.count(); ++k) r.push_back(Conv<int>::From(c, v.item(k), t));
        return r;
    }
    static Value To(CallContext& c, const std::vector<int>& x, const QString& t) {
        Value a = c.newArray(t.isEmpty() ? QStringLiteral("TFxnIntegerArray") : t);
        for (int i : x) a.append(Value::fromInt(i));
        return a;
    }
};
template <class T>
struct Conv<T, std::enable_if_t<RecordTraits<T>::IsRecord>> {
    static T From(CallContext& c, const Value& v, const QString&) {
        T r{};
        RecordTraits<T>::Fields([&](const char* name, auto pm) {
            using M = std::remove_cvref_t<decltype(r.*pm)>;
            r.*pm = Conv<M>::From(c, v.field(QLatin1String(name)), QString());
        });
        return r;
    }
    static Value To(CallContext& c, const T& x, const QString&) {
        Value r = c.newRecord(QLatin1String(RecordTraits<T>::Name));
        RecordTraits<T>::Fields([&](const char* name, auto pm) {
            using M = std::remove_cvref_t<decltype(x.*pm)>;
            r.setField(QLatin1String(name), Conv<M>::To(c, x.*pm, QString()));
        });
        return r;
    }
};
template <class T>
struct Conv<std::vector<T>, std::enable_if_t<RecordTraits<T>::IsRecord>> {
    static std::vector<T> From(CallContext& c, const Value& v, const QString&) {
        std::vector<T> r;
        for (int k = 0; k < v.count(); ++k) r.push_back(Conv<T>::From(c, v.item(k), QString()));
        return r;
    }
    static Value To(CallContext& c, const std::vector<T>& x, const QString&) {
        Value a = c.newArray(QLatin1String(RecordTraits<T>::Name) + QLatin1String("Array"));
        for (const T& e : x) a.append(Conv<T>::To(c, e, QString()));
        return a;
    }
};
template <>
struct Conv<std::unique_ptr<QBuffer>> {
    static Value To(CallContext& c, const std::unique_ptr<QBuffer>& x, const QString&) {
        if (!x || !c.declares(QStringLiteral("TMemoryStream"))) return Value::nil();
        return NewStream(c, x->data());
    }
};
template <>
struct Conv<TFxnApiObjectRef> {
    static TFxnApiObjectRef From(CallContext&, const Value& v, const QString&);
};
template <>
struct Conv<TFxnApiObjectResult> {
    static Value To(CallContext& c, const TFxnApiObjectResult& x, const QString&);
};

// One argument of a native call: read before the call, written back after it where the native
// parameter is a reference the operation may change.
template <class A>
struct Arg {
    using T = std::remove_cvref_t<A>;
    static constexpr bool WriteBack =
        std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
    T value;
    Arg(CallContext& c, int i, const script::ParamDecl& p)
        : value(p.mode == script::ParamMode::Out ? T{} : Conv<T>::From(c, c.arg(i), p.type)) {}
    T& get() { return value; }
    void after(CallContext& c, int i, const script::ParamDecl& p) {
        if constexpr (WriteBack) c.arg(i) = Conv<T>::To(c, value, p.type);
    }
};
// A list the operation changes in place (TStrings var parameters, collected ids).
template <>
struct Arg<QStringList*> {
    TFxnScriptStringList* list;
    Arg(CallContext& c, int i, const script::ParamDecl&) : list(ListArg(c.arg(i))) {}
    QStringList* get() { return list ? &list->Strings : nullptr; }
    void after(CallContext&, int, const script::ParamDecl&) {
        if (!list) return;
        while (list->Objects.size() < list->Strings.size()) list->Objects.append(Value::nil());
        list->Objects.resize(list->Strings.size());
    }
};
// A list the operation only reads: none for a nil argument.
template <>
struct Arg<const QStringList*> {
    TFxnScriptStringList* list;
    Arg(CallContext& c, int i, const script::ParamDecl&) : list(ListArg(c.arg(i))) {}
    const QStringList* get() { return list ? &list->Strings : nullptr; }
    void after(CallContext&, int, const script::ParamDecl&) {}
};
template <>
struct Arg<TFxnStringList*> {
    TFxnScriptStringList* list;
    TFxnStringList copy;
    Arg(CallContext& c, int i, const script::ParamDecl&) : list(ListArg(c.arg(i))) {
        if (list) copy.Items = list->Strings;
    }
    TFxnStringList* get() { return list ? &copy : nullptr; }
    void after(CallContext&, int, const script::ParamDecl&) {}
};
template <>
struct Arg<const TFxnStringList*> : Arg<TFxnStringList*> {
    using Arg<TFxnStringList*>::Arg;
};
// A stream argument: a buffer over a copy of the memory stream, copied back after the call.
template <>
struct Arg<QIODevice*> {
    TFxnScriptStream* stream;
    std::unique_ptr<QByteArray> bytes;
    std::unique_ptr<QBuffer> buffer;
    Arg(CallContext& c, int i, const script::ParamDecl&) : stream(StreamArg(c.arg(i))) {
        if (!stream) return;
        bytes = std::make_unique<QByteArray>(stream->Data);
        buffer = std::make_unique<QBuffer>(bytes.get());
        buffer->open(QIODevice::ReadWrite);
        buffer->seek(stream->Position);
    }
    QIODevice* get() { return buffer.get(); }
    void after(CallContext&, int, const script::ParamDecl&) {
        if (!stream) return;
        stream->Data = *bytes;
        stream->Position = buffer->pos();
    }
};

template <class M>
struct LambdaTraits;
template <class C, class R, class N, class... A>
struct LambdaTraits<R (C::*)(N&, A...) const> {
    using Self = N;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class N, class... A>
struct LambdaTraits<R (C::*)(N&, A...)> : LambdaTraits<R (C::*)(N&, A...) const> {};

// A callable taking the native object first, or a member function of it.
template <class F>
struct CallableTraits : LambdaTraits<decltype(&F::operator())> {};
template <class N, class R, class... A>
struct CallableTraits<R (N::*)(A...)> {
    using Self = N;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class N, class R, class... A>
struct CallableTraits<R (N::*)(A...) const> : CallableTraits<R (N::*)(A...)> {};

// How a member reaches its native object: through the global's binding (the object seen as the
// class N), or the script object's own native (objects made by the API).
template <class N>
N* BoundAs(const TFxnApiBinding& b) {
    if constexpr (std::is_same_v<N, TFxnFuncBase>)
        return b.Base;
    else if constexpr (std::is_same_v<N, TFxnFuncBaseMeta>)
        return b.Meta;
    else if constexpr (std::is_same_v<N, TFxnFuncBaseMetaWithId>)
        return b.MetaWithId;
    else
        return static_cast<N*>(b.Exact);
}

template <class... A, std::size_t... I, class Call>
auto CallWith(CallContext& c, const script::MethodDecl& m, Call&& call, std::index_sequence<I...>) {
    std::tuple<Arg<A>...> args{Arg<A>(c, int(I), m.params[I])...};
    using R = decltype(call(std::get<I>(args).get()...));
    if constexpr (std::is_void_v<R>) {
        call(std::get<I>(args).get()...);
        (std::get<I>(args).after(c, int(I), m.params[I]), ...);
        if (!m.result.isEmpty()) c.setResult(TypeDefault(c, m.result));
    } else {
        R r = call(std::get<I>(args).get()...);
        (std::get<I>(args).after(c, int(I), m.params[I]), ...);
        if (!m.result.isEmpty()) c.setResult(Conv<std::remove_cvref_t<R>>::To(c, r, m.result));
    }
}

template <class Tuple>
struct ArgsOf;
template <class... A>
struct ArgsOf<std::tuple<A...>> {
    template <class Call>
    static void Run(CallContext& c, const script::MethodDecl& m, Call&& call) {
        CallWith<A...>(c, m, std::forward<Call>(call), std::index_sequence_for<A...>{});
    }
    static constexpr std::size_t Count = sizeof...(A);
};

}  // namespace api

// Classes whose script objects carry their native directly (objects the API makes, not globals).
template <class N>
struct TFxnApiDirect : std::false_type {};

// What a member does when its global is bound to nothing.
enum class TFxnApiUnbound {
    Raise,   // a run-time error naming the object
    Neutral  // the declared result type's default; nothing is called
};

// The base of every family registrar: remembers its unit and declares into it.
class TDwsReg_ObjectExposer : public TDwsRegistrar {
public:
    void RegisterInUnit(script::Unit& aUnit) override;

protected:
    virtual void Register() = 0;
    script::Unit& Unit() { return *FUnit; }

private:
    script::Unit* FUnit = nullptr;
};

// Declares one API class and binds its members: each row is a declaration text and the native
// operation (a member function of N, or a callable taking N& first).
template <class N>
class TFxnApiClass {
public:
    TFxnApiClass(script::Unit& aUnit, const QString& aName, const QString& anAncestor,
                 bool hasCreate = true, TFxnApiUnbound anUnbound = TFxnApiUnbound::Raise,
                 QString anUnboundText = QString())
        : FClass(aUnit.addClass(aName, anAncestor)),
          FUnbound(anUnbound),
          FUnboundText(
              anUnboundText.isEmpty()
                  ? QStringLiteral("%1 is not available: no project data connection.").arg(aName)
                  : anUnboundText) {
        if (hasCreate)
            FClass.addConstructor(QStringLiteral("Create"), {}, [](script::CallContext&) {
                throw EFxnScriptApi(FxnApiCreateRefusedText());
            });
    }

    template <class F>
    script::MethodDecl& operator()(const char* aDeclaration, F aNative) {
        script::MethodDecl m = FxnApiParseMember(QString::fromLatin1(aDeclaration));
        using Tr = api::CallableTraits<F>;
        using Args = api::ArgsOf<typename Tr::Args>;
        if (Args::Count != m.params.size())
            throw EFxnScriptApi(QStringLiteral("Parameter count of %1.%2 differs from its native")
                                    .arg(FClass.name, m.name));
        auto decl = std::make_shared<script::MethodDecl>(m);
        const TFxnApiUnbound unbound = FUnbound;
        const QString unboundText = FUnboundText;
        N* service = FService;
        m.fn = [decl, aNative, unbound, unboundText, service](script::CallContext& c) {
            N* self = service ? service : Self(c);
            if (!self) {
                if (unbound == TFxnApiUnbound::Raise) throw EFxnScriptApi(unboundText);
                if (!decl->result.isEmpty()) c.setResult(api::TypeDefault(c, decl->result));
                return;
            }
            Args::Run(c, *decl, [&](auto&&... a) -> decltype(auto) {
                if constexpr (std::is_member_function_pointer_v<F>)
                    return (self->*aNative)(std::forward<decltype(a)>(a)...);
                else
                    return aNative(*self, std::forward<decltype(a)>(a)...);
            });
        };
        FClass.methods.push_back(std::move(m));
        return FClass.methods.back();
    }

    script::ClassDecl& Decl() { return FClass; }
    // Members declared after this call reach aService whatever their global is bound to.
    void UseService(N* aService) { FService = aService; }

private:
    static N* Self(script::CallContext& c) {
        void* p = c.self();
        if (!p) return nullptr;
        if constexpr (TFxnApiDirect<N>::value)
            return static_cast<N*>(p);
        else
            return api::BoundAs<N>(*static_cast<TFxnApiBinding*>(p));
    }
    script::ClassDecl& FClass;
    TFxnApiUnbound FUnbound;
    QString FUnboundText;
    N* FService = nullptr;
};

}  // namespace fxn

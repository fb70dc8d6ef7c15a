// The common base of every service of both deliverables: the service interface, the base
// classes and the rule that names a service after its class.
#pragma once

#include <cstdint>
#include <tuple>
#include <QString>

#include "platform/container/Events.h"

namespace fxn {

enum class TFxnServiceType : std::uint8_t { stBoth, stClient, stServer };

// The base interface of every service.
class IFxnService {
public:
    virtual ~IFxnService() = default;
    virtual QString ServiceName() const = 0;
};

// The base of every service class. A class names itself through ClassName(); ServiceName derives
// the service's short name from it.
class TFxnService : public virtual IFxnService {
public:
    // The class name as the design spells it, for example "TFxnServiceSettings".
    virtual QString ClassName() const { return QStringLiteral("TFxnService"); }
    QString ServiceName() const override { return ServiceNameOf(ClassName()); }
    virtual TFxnServiceType ServiceType() const { return TFxnServiceType::stBoth; }

    // The rest of the class name after the first of "TFxnService", "TFxnCliService" and
    // "TFxnSvrService" that begins it (compared without case); "Global" when none does or nothing
    // is left.
    static QString ServiceNameOf(const QString& className);
};

class TFxnCliService : public TFxnService {
public:
    QString ClassName() const override { return QStringLiteral("TFxnCliService"); }
    TFxnServiceType ServiceType() const override { return TFxnServiceType::stClient; }
};

class TFxnSvrService : public TFxnService {
public:
    QString ClassName() const override { return QStringLiteral("TFxnSvrService"); }
    TFxnServiceType ServiceType() const override { return TFxnServiceType::stServer; }
};

// Declares a service class's design name: FXN_CLASS_NAME(TFxnServiceSettings) inside the class.
#define FXN_CLASS_NAME(name)             \
    QString ClassName() const override { \
        return QStringLiteral(#name);    \
    }

// Handler types of the multicast events. Every handler is a shared callable with one Invoke; the
// event holds it until it is removed. Plain handlers take their arguments by value; the var form
// passes its one argument by reference (the handler may replace it); the out form passes the last
// argument by reference for a handler to fill (the raiser reads what the last assigning handler
// left).
template <class... A>
using TFxnEventProc = container::DelegateRef<A...>;
template <class T>
using TFxnEventVarProc = container::DelegateRef<T&>;

namespace detail {
template <class Done, class... Rest>
struct OutForm;
template <class... Done, class Last>
struct OutForm<std::tuple<Done...>, Last> {
    using Proc = container::DelegateRef<Done..., Last&>;
    using Event = container::Event<Done..., Last&>;
};
template <class... Done, class Next, class... Rest>
struct OutForm<std::tuple<Done...>, Next, Rest...> : OutForm<std::tuple<Done..., Next>, Rest...> {};
}  // namespace detail

template <class... A>
requires(sizeof...(A) >=
         2) using TFxnEventOutProc = typename detail::OutForm<std::tuple<>, A...>::Proc;

// The event objects for each handler form: Add, Remove, Invoke.
template <class... A>
using TFxnEvent = container::Event<A...>;
template <class T>
using TFxnVarEvent = container::Event<T&>;
template <class... A>
requires(sizeof...(A) >=
         2) using TFxnOutEvent = typename detail::OutForm<std::tuple<>, A...>::Event;

// What a folder inspection found (see TFxnServiceFiles::GetDirectoryInfo).
struct TFxnDirectoryInfo {
    bool Exists = false;
    bool IsEmpty = false;
    // The folder's mode bits (st_mode: type and permissions); 0 when it does not exist.
    std::uint32_t Attributes = 0;
    bool IsWritable = false;
    // The message of the error met while inspecting, else empty.
    QString Error;
};

// Called with the caller's request id and the result of an asynchronous folder inspection.
using TFxnGetDirectoryInfoCallback = TFxnEventProc<QString, TFxnDirectoryInfo>;

}  // namespace fxn

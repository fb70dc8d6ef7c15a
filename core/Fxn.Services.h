// The common base of every service of both deliverables: the service interface, the base
// classes and the rule that names a service after its class.
#pragma once

#include <cstdint>
#include <QString>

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
#define FXN_CLASS_NAME(name) \
    QString ClassName() const override { return QStringLiteral(#name); }

}  // namespace fxn

// The storage code's log seam and its silent default.
#include "server/Fxn.Svr.DebugLog.h"

#include "platform/container/Exception.h"

namespace fxn::svr {

namespace {

// Keeps one process-wide log pointer that is never null: it starts at a silent object and returns
// there when null is set. The helpers below find the exception being handled by throwing it again,
// so they need a running catch block.
class TSilentLog : public IFxnSvrDebugLog {
public:
    void LogException(const QString&, const QString&, const QString&) override {}
    void LogError(const QString&) override {}
    void LogWarning(const QString&) override {}
    void LogDebug(const QString&) override {}
};

TSilentLog silentLog;
IFxnSvrDebugLog* currentLog = &silentLog;

}  // namespace

IFxnSvrDebugLog& SvrDebugLog() { return *currentLog; }

// A plain pointer without a lock: set it while no other thread logs.
void SetSvrDebugLog(IFxnSvrDebugLog* aLog) { currentLog = aLog ? aLog : &silentLog; }

QString CurrentExceptionMessage() {
    try {
        // A bare throw with no exception being handled ends the program.
        throw;
    } catch (const fxn::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString CurrentExceptionClassName() {
    try {
        throw;
    } catch (const fxn::Exception& e) {
        return e.ClassName();
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

void LogCurrentException(const QString& aTitle) {
    SvrDebugLog().LogException(aTitle, CurrentExceptionMessage(), CurrentExceptionClassName());
}

}  // namespace fxn::svr

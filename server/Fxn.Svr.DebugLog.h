// A narrow stand-in for the diagnostic log of the server's storage code, until the shared
// logging service is wired in: failures are reported here with the class and method as title.
#pragma once

#include <exception>
#include <QString>

namespace fxn::svr {

class IFxnSvrDebugLog {
public:
    virtual ~IFxnSvrDebugLog() = default;
    // Logs the exception being handled (call from a catch block) under the title.
    virtual void LogException(const QString& aTitle, const QString& aMessage,
                              const QString& aClassName) = 0;
    virtual void LogError(const QString& aTitle) = 0;
    virtual void LogWarning(const QString& aTitle) = 0;
    virtual void LogDebug(const QString& aTitle) = 0;
};

// The log in use: silent unless one was set (tests install a recorder).
IFxnSvrDebugLog& SvrDebugLog();
// Installs a log; nullptr restores the silent one. The caller keeps ownership.
void SetSvrDebugLog(IFxnSvrDebugLog* aLog);

// Logs the exception currently being handled under aTitle. Only call inside a catch block.
void LogCurrentException(const QString& aTitle);

// Message and class name of the exception being handled ("Exception" for a foreign one).
QString CurrentExceptionMessage();
QString CurrentExceptionClassName();

}  // namespace fxn::svr

// The diagnostic log of both deliverables: a thin service over our log client, off unless the
// configuration file "ConfigClient.sic" (program) or "ConfigServer.sic" (server library) exists in
// <Documents>/Folionix/Log/.
#pragma once

#include <exception>
#include <memory>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"
#include "platform/log/Log.h"

namespace fxn {

using TSiLevel = log::Level;

// What LogDataSet needs of a table: field names, and a cursor over its records (numbered from 1).
// The dataset layer provides an adapter for its tables.
class IFxnLogDataSet {
public:
    virtual ~IFxnLogDataSet() = default;
    // The order has to match that of CurrentValues: LogDataSet writes both as tab-separated lines,
    // and only the position ties a value to its field.
    virtual QStringList FieldNames() const = 0;
    // With 0 records only the line of field names is logged. The count is asked again before each
    // step of the walk.
    virtual int RecordCount() const = 0;
    // Read once before the walk and handed back to SetRecNo afterwards if the caller wants the
    // position restored.
    virtual int RecNo() const = 0;
    // Called with 1 up to RecordCount, and then with whatever RecNo answered before the walk. An
    // implementation must therefore accept that value too, also when the table is empty.
    virtual void SetRecNo(int aRecNo) = 0;
    // The values of the record the cursor is on, as text. It is called right after each SetRecNo,
    // so it must already reflect the move.
    virtual QStringList CurrentValues() const = 0;
};

// The handle TrackMethod answers: logs the method's exit when it goes out of scope, also when the
// method leaves by an exception. Move-only.
class [[nodiscard]] TFxnMethodTrack {
public:
    // An empty handle, which logs nothing when it ends. Track answers it when there is no session
    // or the level is off.
    TFxnMethodTrack() = default;
    // Does not log the entry itself: Track puts EnterMethod first and then builds the handle,
    // which is responsible only for the exit.
    TFxnMethodTrack(std::shared_ptr<log::Session> session, TSiLevel level, QString method)
        : session_(std::move(session)), level_(level), method_(std::move(method)) {}
    // Reuses the move assignment. The members have their defaults by then, so the Release inside
    // it finds no session and logs nothing.
    TFxnMethodTrack(TFxnMethodTrack&& other) noexcept { *this = std::move(other); }
    TFxnMethodTrack& operator=(TFxnMethodTrack&& other) noexcept;
    // Each copy would log the exit in its own destructor, so one entry would be followed by
    // several exits. Moving hands over that duty instead.
    TFxnMethodTrack(const TFxnMethodTrack&) = delete;
    TFxnMethodTrack& operator=(const TFxnMethodTrack&) = delete;
    ~TFxnMethodTrack() { Release(); }
    // Logs the exit now (once).
    void Release() noexcept;

private:
    // Null means there is no exit left to log. Shared ownership keeps the session alive for a
    // handle that outlasts the service.
    std::shared_ptr<log::Session> session_;
    TSiLevel level_ = TSiLevel::Debug;
    // Held by value, because the exit is logged long after the string passed to TrackMethod may be
    // gone.
    QString method_;
};

// The methods with a leading level log at that level. In the implementation below, the forms
// without one use Message, or Debug for TrackMethod, while LogDebug, LogError, LogWarning and
// LogException have their level fixed by name.
class IFxnServiceDebugLogging : public virtual IFxnService {
public:
    // Entering and leaving a thread are two independent calls. Nothing pairs them as the
    // TrackMethod handle does, so the caller has to log the leaving on every way out.
    virtual void EnterThread(const QString& AThreadName) = 0;
    virtual void EnterThread(TSiLevel ALevel, const QString& AThreadName) = 0;
    // The implementation expands the format before any level is tested, so its cost is paid even
    // when the entry is then dropped. This holds for the other forms with arguments too.
    virtual void EnterThread(const QString& AThreadNameFmt, const QVariantList& AArgs) = 0;
    virtual void EnterThread(TSiLevel ALevel, const QString& AThreadNameFmt,
                             const QVariantList& AArgs) = 0;
    virtual void LeaveThread(const QString& AThreadName) = 0;
    virtual void LeaveThread(TSiLevel ALevel, const QString& AThreadName) = 0;
    virtual void LeaveThread(const QString& AThreadNameFmt, const QVariantList& AArgs) = 0;
    virtual void LeaveThread(TSiLevel ALevel, const QString& AThreadNameFmt,
                             const QVariantList& AArgs) = 0;
    virtual void LogBoolean(const QString& AName, bool AValue) = 0;
    virtual void LogBoolean(TSiLevel ALevel, const QString& AName, bool AValue) = 0;
    // Logging moves the table's cursor through all records, so pass true when the caller still
    // needs its position. A null table is logged as "(none)". The pointer is used only during the
    // call.
    virtual void LogDataSet(const QString& ATitle, IFxnLogDataSet* ADataSet,
                            bool ARestoreRecordPosition) = 0;
    virtual void LogDataSet(TSiLevel ALevel, const QString& ATitle, IFxnLogDataSet* ADataSet,
                            bool ARestoreRecordPosition) = 0;
    // The text is the title and there is no attached part. LogText is the one to use for longer
    // content under a short title.
    virtual void LogDebug(const QString& ATitle) = 0;
    virtual void LogDebug(const QString& ATitleFmt, const QVariantList& AArgs) = 0;
    virtual void LogError(const QString& ATitle) = 0;
    virtual void LogError(const QString& ATitleFmt, const QVariantList& AArgs) = 0;
    // The exception being handled (call inside a catch block), under the title.
    virtual void LogException(const QString& ATitle) = 0;
    virtual void LogException(const QString& ATitleFmt, const QVariantList& AArgs) = 0;
    // The exception is handed over, so this form also works outside a catch block. Something
    // thrown that is not a std::exception can only be logged through the forms that take the title
    // alone.
    virtual void LogException(const std::exception& AException, const QString& ATitle) = 0;
    virtual void LogException(const std::exception& AException, const QString& ATitleFmt,
                              const QVariantList& AArgs) = 0;
    // A picture given as its encoded bytes (PNG, JPEG, ...): its format and size are logged.
    virtual void LogGraphic(const QString& ATitle, const QByteArray& AGraphic) = 0;
    virtual void LogGraphic(TSiLevel ALevel, const QString& ATitle, const QByteArray& AGraphic) = 0;
    virtual void LogInteger(const QString& AName, qint64 AValue) = 0;
    virtual void LogInteger(TSiLevel ALevel, const QString& AName, qint64 AValue) = 0;
    virtual void LogInteger(const QString& AName, qint64 AValue, bool AIncludeHex) = 0;
    // The hexadecimal form is appended after the decimal one and does not replace it. Negative
    // values appear there as their 64-bit two's complement.
    virtual void LogInteger(TSiLevel ALevel, const QString& AName, qint64 AValue,
                            bool AIncludeHex) = 0;
    // A page record (the drawing records of one page) given as its bytes: its size is logged.
    virtual void LogMetaFile(const QString& ATitle, const QByteArray& AMetafile) = 0;
    virtual void LogMetafile(TSiLevel ALevel, const QString& ATitle,
                             const QByteArray& AMetafile) = 0;
    virtual void LogStringList(const QString& ATitle, const QStringList& AStrings) = 0;
    virtual void LogStringList(TSiLevel ALevel, const QString& ATitle,
                               const QStringList& AStrings) = 0;
    virtual void LogText(const QString& ATitle, const QString& aText) = 0;
    virtual void LogText(TSiLevel ALevel, const QString& ATitle, const QString& aText) = 0;
    virtual void LogWarning(const QString& ATitle) = 0;
    virtual void LogWarning(const QString& ATitleFmt, const QVariantList& AArgs) = 0;
    // Keep the result in a named local variable. An unnamed temporary is destroyed at the end of
    // the statement, and the exit would be logged before the method's body has run.
    virtual TFxnMethodTrack TrackMethod(const QString& AMethodName) = 0;
    virtual TFxnMethodTrack TrackMethod(TSiLevel ALevel, const QString& AMethodName) = 0;
    virtual TFxnMethodTrack TrackMethod(const QString& AMethodNameFmt,
                                        const QVariantList& AArgs) = 0;
    virtual TFxnMethodTrack TrackMethod(TSiLevel ALevel, const QString& AMethodNameFmt,
                                        const QVariantList& AArgs) = 0;
    // The instance forms put the instance's class name before the method name.
    virtual TFxnMethodTrack TrackMethod(const TFxnService* AInstance,
                                        const QString& AMethodName) = 0;
    // A null instance is accepted and leaves the method name without a prefix.
    virtual TFxnMethodTrack TrackMethod(TSiLevel ALevel, const TFxnService* AInstance,
                                        const QString& AMethodName) = 0;
    virtual TFxnMethodTrack TrackMethod(const TFxnService* AInstance, const QString& AMethodNameFmt,
                                        const QVariantList& AArgs) = 0;
    virtual TFxnMethodTrack TrackMethod(TSiLevel ALevel, const TFxnService* AInstance,
                                        const QString& AMethodNameFmt,
                                        const QVariantList& AArgs) = 0;
};

// The public overloads settle level and text and then end in Put, PutException or Track, which are
// the ones to deal with the session. When changing behaviour for every kind of entry, change it
// there and not in the overloads.
class TFxnServiceDebugLogging : public TFxnService, public IFxnServiceDebugLogging {
public:
    FXN_CLASS_NAME(TFxnServiceDebugLogging)

    // Which deliverable this process-wide copy of the service belongs to: the program (the
    // default) or the server library, which calls this once before its container is built.
    static void SetDeliverable(TFxnServiceType aType);
    // The configuration file this deliverable looks for: <Documents>/Folionix/Log/ConfigClient.sic
    // or .../ConfigServer.sic.
    static QString ConfigFilePath();

    // Does not throw when the log cannot be set up. The object then exists without a session and
    // drops what it is given.
    TFxnServiceDebugLogging();
    ~TFxnServiceDebugLogging() override;

    // Asks the logger, whereas the logging methods test the session. It is false when the logger
    // could not be created. It is not part of the interface, so code holding only
    // IFxnServiceDebugLogging cannot call it.
    bool IsEnabled() const;

    void EnterThread(const QString& AThreadName) override;
    void EnterThread(TSiLevel ALevel, const QString& AThreadName) override;
    void EnterThread(const QString& AThreadNameFmt, const QVariantList& AArgs) override;
    void EnterThread(TSiLevel ALevel, const QString& AThreadNameFmt,
                     const QVariantList& AArgs) override;
    void LeaveThread(const QString& AThreadName) override;
    void LeaveThread(TSiLevel ALevel, const QString& AThreadName) override;
    void LeaveThread(const QString& AThreadNameFmt, const QVariantList& AArgs) override;
    void LeaveThread(TSiLevel ALevel, const QString& AThreadNameFmt,
                     const QVariantList& AArgs) override;
    void LogBoolean(const QString& AName, bool AValue) override;
    void LogBoolean(TSiLevel ALevel, const QString& AName, bool AValue) override;
    void LogDataSet(const QString& ATitle, IFxnLogDataSet* ADataSet,
                    bool ARestoreRecordPosition) override;
    void LogDataSet(TSiLevel ALevel, const QString& ATitle, IFxnLogDataSet* ADataSet,
                    bool ARestoreRecordPosition) override;
    void LogDebug(const QString& ATitle) override;
    void LogDebug(const QString& ATitleFmt, const QVariantList& AArgs) override;
    void LogError(const QString& ATitle) override;
    void LogError(const QString& ATitleFmt, const QVariantList& AArgs) override;
    void LogException(const QString& ATitle) override;
    void LogException(const QString& ATitleFmt, const QVariantList& AArgs) override;
    void LogException(const std::exception& AException, const QString& ATitle) override;
    void LogException(const std::exception& AException, const QString& ATitleFmt,
                      const QVariantList& AArgs) override;
    void LogGraphic(const QString& ATitle, const QByteArray& AGraphic) override;
    void LogGraphic(TSiLevel ALevel, const QString& ATitle, const QByteArray& AGraphic) override;
    void LogInteger(const QString& AName, qint64 AValue) override;
    void LogInteger(TSiLevel ALevel, const QString& AName, qint64 AValue) override;
    void LogInteger(const QString& AName, qint64 AValue, bool AIncludeHex) override;
    void LogInteger(TSiLevel ALevel, const QString& AName, qint64 AValue,
                    bool AIncludeHex) override;
    void LogMetaFile(const QString& ATitle, const QByteArray& AMetafile) override;
    void LogMetafile(TSiLevel ALevel, const QString& ATitle, const QByteArray& AMetafile) override;
    void LogStringList(const QString& ATitle, const QStringList& AStrings) override;
    void LogStringList(TSiLevel ALevel, const QString& ATitle,
                       const QStringList& AStrings) override;
    void LogText(const QString& ATitle, const QString& aText) override;
    void LogText(TSiLevel ALevel, const QString& ATitle, const QString& aText) override;
    void LogWarning(const QString& ATitle) override;
    void LogWarning(const QString& ATitleFmt, const QVariantList& AArgs) override;
    TFxnMethodTrack TrackMethod(const QString& AMethodName) override;
    TFxnMethodTrack TrackMethod(TSiLevel ALevel, const QString& AMethodName) override;
    TFxnMethodTrack TrackMethod(const QString& AMethodNameFmt, const QVariantList& AArgs) override;
    TFxnMethodTrack TrackMethod(TSiLevel ALevel, const QString& AMethodNameFmt,
                                const QVariantList& AArgs) override;
    TFxnMethodTrack TrackMethod(const TFxnService* AInstance, const QString& AMethodName) override;
    TFxnMethodTrack TrackMethod(TSiLevel ALevel, const TFxnService* AInstance,
                                const QString& AMethodName) override;
    TFxnMethodTrack TrackMethod(const TFxnService* AInstance, const QString& AMethodNameFmt,
                                const QVariantList& AArgs) override;
    TFxnMethodTrack TrackMethod(TSiLevel ALevel, const TFxnService* AInstance,
                                const QString& AMethodNameFmt, const QVariantList& AArgs) override;

private:
    // The kind names the sort of entry, such as "Value" or "DataSet". The attached text is
    // optional and empty by default.
    void Put(TSiLevel level, const QString& kind, const QString& title,
             const QString& attached = {});
    // A null pointer means the exception being handled at this moment, so such a call belongs
    // inside a catch block. Outside one, a fixed text saying so is logged.
    void PutException(const std::exception* e, const QString& title);
    TFxnMethodTrack Track(TSiLevel level, const QString& method);

    // Declared before the session, so that even plain member destruction would drop the session
    // first.
    std::unique_ptr<log::Logger> FLog;
    // Shared with each active TFxnMethodTrack. Null switches the logging off for this object.
    std::shared_ptr<log::Session> FLogSession;
};

namespace services_debuglogging {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

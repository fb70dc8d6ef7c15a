// The diagnostic log of both deliverables.
#include "core/base/Fxn.Services.DebugLogging.h"

#include <atomic>
#include <QFileInfo>

#include "core/base/u_Fxn_Utils.h"
#include "platform/container/Exception.h"
#include "platform/log/Format.h"

namespace fxn {

namespace {

// Set through SetDeliverable and read when the configuration path and the session name are worked
// out. The constructor reads it once, so a change after the service exists does not rename its
// session or load another configuration. It is atomic so that setting and reading it from
// different threads is no data race.
std::atomic<TFxnServiceType> g_deliverable{TFxnServiceType::stClient};

bool isServer() {
    return g_deliverable.load() == TFxnServiceType::stServer;
}

// /proc/self/exe is the kernel's link to the running binary. Code inside a shared library
// therefore gets the name of the process that loaded it, not the library's own name. When the link
// cannot be read, the fixed name stands in.
QString executableName() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    return target.isEmpty() ? QStringLiteral("fxn7") : QFileInfo(target).fileName();
}

QString fmt(const QString& f, const QVariantList& args) {
    return log::Format(f, args);
}

// The name and message of an error object, whatever its class.
QString describe(const std::exception& e) {
    // Exception is tried first because it carries its own class name and message. Any other
    // std::exception has only what(), whose bytes are decoded in the local 8-bit encoding.
    if (auto* fx = dynamic_cast<const Exception*>(&e))
        return fx->ClassName() + QStringLiteral(": ") + fx->Message();
    return QStringLiteral("std::exception: ") + QString::fromLocal8Bit(e.what());
}

// Goes by the leading bytes alone, so data that merely starts with "BM" is reported as BMP. "GIF8"
// covers both GIF87a and GIF89a. Empty data matches nothing and gives "unknown".
QString pictureFormat(const QByteArray& b) {
    if (b.startsWith("\x89PNG")) return QStringLiteral("PNG");
    if (b.startsWith("\xFF\xD8")) return QStringLiteral("JPEG");
    if (b.startsWith("GIF8")) return QStringLiteral("GIF");
    if (b.startsWith("BM")) return QStringLiteral("BMP");
    return QStringLiteral("unknown");
}

}  // namespace

TFxnMethodTrack& TFxnMethodTrack::operator=(TFxnMethodTrack&& other) noexcept {
    if (this != &other) {
        // The method tracked so far is logged as left before the new one is taken over. Without
        // the self-assignment test this call would end the very track being assigned.
        Release();
        session_ = std::move(other.session_);
        level_ = other.level_;
        method_ = std::move(other.method_);
        // The source must end up without a session, or its destructor would log the same exit a
        // second time.
        other.session_.reset();
    }
    return *this;
}

// Runs from the destructor, possibly while an exception unwinds the stack, where a second one
// escaping would terminate the program. Failures of the log are therefore swallowed. Dropping the
// session afterwards turns later calls into no-ops.
void TFxnMethodTrack::Release() noexcept {
    if (!session_) return;
    try {
        session_->Log(level_, QStringLiteral("LeaveMethod"), method_);
    } catch (...) {
    }
    session_.reset();
}

void TFxnServiceDebugLogging::SetDeliverable(TFxnServiceType aType) {
    g_deliverable = aType;
}

QString TFxnServiceDebugLogging::ConfigFilePath() {
    // The parts are joined without a separator, so the documents directory has to come with its
    // trailing slash.
    return GetDocumentsDirectory() + QStringLiteral("Folionix/Log/") +
           (isServer() ? QStringLiteral("ConfigServer.sic") : QStringLiteral("ConfigClient.sic"));
}

// Whatever fails here is caught, so a broken log does not keep the service from being built. The
// session then stays null, which Put, PutException, Track and LogDataSet test before doing
// anything.
TFxnServiceDebugLogging::TFxnServiceDebugLogging() {
    try {
        const QString config = ConfigFilePath();
        const bool haveConfig = QFileInfo::exists(config);
        FLog = std::make_unique<log::Logger>(executableName());
        // LoadConfigFile is called only when the file exists. If it is missing or cannot be
        // loaded, the logger gets the pipe connection below instead.
        if (!haveConfig || !FLog->LoadConfigFile(config))
            FLog->SetConnections(QStringLiteral("pipe(reconnect=true, reconnect.interval=1s)"));
        FLogSession =
            FLog->AddSession(isServer() ? QStringLiteral("SiServer") : QStringLiteral("SiClient"));
    } catch (...) {
        FLogSession.reset();
    }
}

TFxnServiceDebugLogging::~TFxnServiceDebugLogging() {
    // The session goes before the logger that created it. A TFxnMethodTrack still alive holds its
    // own reference, so the session object itself may live on until that handle is released.
    FLogSession.reset();
    FLog.reset();
}

bool TFxnServiceDebugLogging::IsEnabled() const {
    return FLog && FLog->Enabled();
}

// The common way to the session for the entries made here, except the LeaveMethod that a track
// handle writes itself. Without a session the entry is dropped, and an exception from the session
// ends here, so logging does not change the caller's flow.
void TFxnServiceDebugLogging::Put(TSiLevel level, const QString& kind, const QString& title,
                                  const QString& attached) {
    if (!FLogSession) return;
    try {
        FLogSession->Log(level, kind, title, attached);
    } catch (...) {
    }
}

void TFxnServiceDebugLogging::PutException(const std::exception* e, const QString& title) {
    // The level is tested before the text is built, since rethrowing and describing an exception
    // is work wasted on an entry nobody records.
    if (!FLogSession || !FLogSession->IsOn(TSiLevel::Error)) return;
    QString text;
    if (e) {
        text = describe(*e);
    } else if (std::exception_ptr current = std::current_exception()) {
        try {
            // Rethrowing is the standard way to reach the object behind an exception_ptr. The
            // second handler takes thrown values that do not derive from std::exception, such as
            // an int.
            std::rethrow_exception(current);
        } catch (const std::exception& ex) {
            text = describe(ex);
        } catch (...) {
            text = QStringLiteral("unknown exception");
        }
    } else {
        text = QStringLiteral("no exception is being handled");
    }
    Put(TSiLevel::Error, QStringLiteral("Exception"), title, text);
}

TFxnMethodTrack TFxnServiceDebugLogging::Track(TSiLevel level, const QString& method) {
    // With the level off the caller gets an empty handle, whose release does nothing. That way no
    // LeaveMethod appears for a method whose EnterMethod was never put.
    if (!FLogSession || !FLogSession->IsOn(level)) return {};
    Put(level, QStringLiteral("EnterMethod"), method);
    return TFxnMethodTrack(FLogSession, level, method);
}

// The overloads below follow one pattern: a missing level becomes Message, and a format with
// arguments is expanded first and then passed on as plain text, so it is not expanded twice.
void TFxnServiceDebugLogging::EnterThread(const QString& n) {
    EnterThread(TSiLevel::Message, n);
}
void TFxnServiceDebugLogging::EnterThread(TSiLevel l, const QString& n) {
    Put(l, QStringLiteral("EnterThread"), n);
}
void TFxnServiceDebugLogging::EnterThread(const QString& f, const QVariantList& a) {
    EnterThread(TSiLevel::Message, fmt(f, a));
}
void TFxnServiceDebugLogging::EnterThread(TSiLevel l, const QString& f, const QVariantList& a) {
    EnterThread(l, fmt(f, a));
}
void TFxnServiceDebugLogging::LeaveThread(const QString& n) {
    LeaveThread(TSiLevel::Message, n);
}
void TFxnServiceDebugLogging::LeaveThread(TSiLevel l, const QString& n) {
    Put(l, QStringLiteral("LeaveThread"), n);
}
void TFxnServiceDebugLogging::LeaveThread(const QString& f, const QVariantList& a) {
    LeaveThread(TSiLevel::Message, fmt(f, a));
}
void TFxnServiceDebugLogging::LeaveThread(TSiLevel l, const QString& f, const QVariantList& a) {
    LeaveThread(l, fmt(f, a));
}
void TFxnServiceDebugLogging::LogBoolean(const QString& n, bool v) {
    LogBoolean(TSiLevel::Message, n, v);
}
void TFxnServiceDebugLogging::LogBoolean(TSiLevel l, const QString& n, bool v) {
    Put(l, QStringLiteral("Value"),
        n + QStringLiteral(" = ") + (v ? QStringLiteral("True") : QStringLiteral("False")));
}
void TFxnServiceDebugLogging::LogDataSet(const QString& t, IFxnLogDataSet* d, bool r) {
    LogDataSet(TSiLevel::Message, t, d, r);
}
void TFxnServiceDebugLogging::LogDataSet(TSiLevel l, const QString& t, IFxnLogDataSet* d, bool r) {
    // Tested here as well as in Put, because a switched-off level must neither walk the records
    // nor move the caller's cursor.
    if (!FLogSession || !FLogSession->IsOn(l)) return;
    if (!d) {
        Put(l, QStringLiteral("DataSet"), t, QStringLiteral("(none)"));
        return;
    }
    try {
        // One line of field names, then one line per record, with tabs between columns. Fields Id
        // and Name with two records give three lines, the last two being values such as "1", tab,
        // "A".
        QString text = d->FieldNames().join(QLatin1Char('\t'));
        const int saved = d->RecNo();
        for (int i = 1; i <= d->RecordCount(); ++i) {
            d->SetRecNo(i);
            text += QLatin1Char('\n') + d->CurrentValues().join(QLatin1Char('\t'));
        }
        // Without the restore flag the cursor stays on the last record visited.
        if (r) d->SetRecNo(saved);
        Put(l, QStringLiteral("DataSet"), t, text);
    } catch (...) {
    }
}
void TFxnServiceDebugLogging::LogDebug(const QString& t) {
    Put(TSiLevel::Debug, QStringLiteral("Message"), t);
}
void TFxnServiceDebugLogging::LogDebug(const QString& f, const QVariantList& a) {
    LogDebug(fmt(f, a));
}
void TFxnServiceDebugLogging::LogError(const QString& t) {
    Put(TSiLevel::Error, QStringLiteral("Error"), t);
}
void TFxnServiceDebugLogging::LogError(const QString& f, const QVariantList& a) {
    LogError(fmt(f, a));
}
void TFxnServiceDebugLogging::LogException(const QString& t) {
    PutException(nullptr, t);
}
void TFxnServiceDebugLogging::LogException(const QString& f, const QVariantList& a) {
    PutException(nullptr, fmt(f, a));
}
void TFxnServiceDebugLogging::LogException(const std::exception& e, const QString& t) {
    PutException(&e, t);
}
void TFxnServiceDebugLogging::LogException(const std::exception& e, const QString& f,
                                           const QVariantList& a) {
    PutException(&e, fmt(f, a));
}
void TFxnServiceDebugLogging::LogGraphic(const QString& t, const QByteArray& g) {
    LogGraphic(TSiLevel::Message, t, g);
}
void TFxnServiceDebugLogging::LogGraphic(TSiLevel l, const QString& t, const QByteArray& g) {
    Put(l, QStringLiteral("Graphic"), t,
        QStringLiteral("%1 picture, %2 bytes").arg(pictureFormat(g)).arg(g.size()));
}
void TFxnServiceDebugLogging::LogInteger(const QString& n, qint64 v) {
    LogInteger(TSiLevel::Message, n, v, false);
}
void TFxnServiceDebugLogging::LogInteger(TSiLevel l, const QString& n, qint64 v) {
    LogInteger(l, n, v, false);
}
void TFxnServiceDebugLogging::LogInteger(const QString& n, qint64 v, bool h) {
    LogInteger(TSiLevel::Message, n, v, h);
}
void TFxnServiceDebugLogging::LogInteger(TSiLevel l, const QString& n, qint64 v, bool h) {
    // The hexadecimal part is the unsigned 64-bit pattern, so -1 gives "n = -1
    // (0xFFFFFFFFFFFFFFFF)" and 255 gives "n = 255 (0xFF)". Only the digits are put in upper case,
    // which keeps the "0x" prefix as it is.
    QString text = n + QStringLiteral(" = ") + QString::number(v);
    if (h)
        text +=
            QStringLiteral(" (0x") + QString::number(quint64(v), 16).toUpper() + QLatin1Char(')');
    Put(l, QStringLiteral("Value"), text);
}
// The name differs from LogMetafile in one letter's case, so the two are separate methods and not
// overloads of each other.
void TFxnServiceDebugLogging::LogMetaFile(const QString& t, const QByteArray& m) {
    LogMetafile(TSiLevel::Message, t, m);
}
void TFxnServiceDebugLogging::LogMetafile(TSiLevel l, const QString& t, const QByteArray& m) {
    Put(l, QStringLiteral("Metafile"), t, QStringLiteral("page record, %1 bytes").arg(m.size()));
}
void TFxnServiceDebugLogging::LogStringList(const QString& t, const QStringList& s) {
    LogStringList(TSiLevel::Message, t, s);
}
void TFxnServiceDebugLogging::LogStringList(TSiLevel l, const QString& t, const QStringList& s) {
    // The strings travel as one attached text, one per line. A string that itself contains a line
    // break shows up as several lines.
    Put(l, QStringLiteral("StringList"), t, s.join(QLatin1Char('\n')));
}
void TFxnServiceDebugLogging::LogText(const QString& t, const QString& x) {
    LogText(TSiLevel::Message, t, x);
}
void TFxnServiceDebugLogging::LogText(TSiLevel l, const QString& t, const QString& x) {
    Put(l, QStringLiteral("Text"), t, x);
}
void TFxnServiceDebugLogging::LogWarning(const QString& t) {
    Put(TSiLevel::Warning, QStringLiteral("Warning"), t);
}
void TFxnServiceDebugLogging::LogWarning(const QString& f, const QVariantList& a) {
    LogWarning(fmt(f, a));
}

TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(const QString& m) {
    return Track(TSiLevel::Debug, m);
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(TSiLevel l, const QString& m) {
    return Track(l, m);
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(const QString& f, const QVariantList& a) {
    return Track(TSiLevel::Debug, fmt(f, a));
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(TSiLevel l, const QString& f,
                                                     const QVariantList& a) {
    return Track(l, fmt(f, a));
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(const TFxnService* i, const QString& m) {
    return TrackMethod(TSiLevel::Debug, i, m);
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(TSiLevel l, const TFxnService* i,
                                                     const QString& m) {
    // Without an instance the bare method name is logged, so a null pointer is accepted here.
    return Track(l, i ? i->ClassName() + QLatin1Char('.') + m : m);
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(const TFxnService* i, const QString& f,
                                                     const QVariantList& a) {
    return TrackMethod(TSiLevel::Debug, i, fmt(f, a));
}
TFxnMethodTrack TFxnServiceDebugLogging::TrackMethod(TSiLevel l, const TFxnService* i,
                                                     const QString& f, const QVariantList& a) {
    return TrackMethod(l, i, fmt(f, a));
}

namespace services_debuglogging {
// Users ask the container for the interface. The constructor reads the deliverable, so
// SetDeliverable has to be called before the container creates this object.
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnServiceDebugLogging, TFxnServiceDebugLogging>(
        "TFxnServiceDebugLogging");
}
}  // namespace services_debuglogging

}  // namespace fxn

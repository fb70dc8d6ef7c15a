// The clipboard service: topic subtrees through the system clipboard, and the library-item
// transfer between running instances.
#include "core/Fxn.Cli.Services.Clipboard.h"

#include <chrono>
#include <future>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QThread>

#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Services.IPC.Pipes.Client.h"
#include "core/Fxn.Services.IPC.Pipes.Server.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/u_Fxn_Utils.h"
#include "platform/ipc/Pipes.h"

namespace fxn {

namespace {

// Moves two things between running instances: topic subtrees, serialised whole onto the clipboard,
// and library items, for which the clipboard carries just a pipe name. A library copy starts a
// pipe server on its own thread; when a receiver connects, that thread has the copying thread read
// the item, then sends it as command lines with optional raw content, closed by a done line. The
// receiving client feeds each piece to a state machine that creates items and remembers copied id
// to new id. Project access goes through global pointers that other layers set, and inject must
// run before library items can be sent or received.
const QString kCmd = QStringLiteral("!FXN-CMD!");
const QString kNew = QStringLiteral("!FXN-CMD!NEWLIBITEM");
const QString kCaption = QStringLiteral("!FXN-CMD!SETLIBITEM_CAPTION");
const QString kExtension = QStringLiteral("!FXN-CMD!SETLIBITEM_EXTENSION");
const QString kUrlLink = QStringLiteral("!FXN-CMD!SETLIBITEM_URLLINK");
const QString kUrlFile = QStringLiteral("!FXN-CMD!SETLIBITEM_URLFILE");
const QString kKind = QStringLiteral("!FXN-CMD!SETLIBITEM_KIND");
const QString kSource = QStringLiteral("!FXN-CMD!SETLIBITEM_SOURCE");
const QString kContentStart = QStringLiteral("!FXN-CMD!SETLIBITEM_CONTENT_START");
const QString kContentEnd = QStringLiteral("!FXN-CMD!SETLIBITEM_CONTENT_END");
const QString kDone = QStringLiteral("!FXN-CMD!DONE");

// A field of a command line stays on its line.
QString oneLine(QString s) {
    // The pair goes first so that a Windows line end becomes one space: "a\r\nb" gives "a b",
    // where replacing the single characters first would give two spaces.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// Builds one CRLF-ended command line, such as command, id and caption joined by "|". Flattening
// each field first matters because the receiver works line by line, and a line break inside a
// caption would start a bogus second line.
QByteArray line(const QString& command, const QStringList& fields) {
    QStringList parts{command};
    for (const QString& f : fields) parts << oneLine(f);
    // The command itself holds no "|" or quote, so only fields get quoted.
    return DelimitedTextJoin(parts, u'|').toUtf8() + "\r\n";
}

// Text that isn't a number or doesn't fit an int becomes 1, the same default TFxnClipbdLibItem
// gives Kind and Source. " 7 " gives 7 and "" gives 1; zero and negative numbers pass through
// unchanged.
int numberOr1(const QString& s) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 1;
}

}  // namespace

QByteArray FxnPipeAnnouncement(const QString& aPipeName) {
    return QByteArrayLiteral("pipe://") + aPipeName.toLatin1();
}

// Reverses FxnPipeAnnouncement. The clipboard can hold anything, so a wrong prefix, a byte outside
// printable ASCII or a name the pipe layer rejects all give an empty string, which callers treat
// as no offer.
QString FxnPipeNameFromAnnouncement(const QByteArray& anAnnouncement) {
    if (!anAnnouncement.startsWith("pipe://")) return {};
    const QByteArray name = anAnnouncement.mid(7);
    for (char c : name)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E) return {};
    const QString text = QString::fromLatin1(name);
    return ipc::IsValidPipeName(text) ? text : QString();
}

// The new-item line has to come first: the receiver applies every later line through the id
// mapping that line creates, and skips lines whose id it can't map. All numbers and texts are sent
// even when empty or default.
QByteArray FxnLibItemTransferBytes(const TFxnClipbdLibItem& anItem) {
    const QString& id = anItem.Id;
    QByteArray out;
    out += line(kNew, {id});
    out += line(kCaption, {id, anItem.Caption});
    out += line(kExtension, {id, anItem.Extension});
    out += line(kUrlLink, {id, anItem.UrlLink});
    out += line(kUrlFile, {id, anItem.UrlFile});
    out += line(kKind, {id, QString::number(anItem.Kind)});
    out += line(kSource, {id, QString::number(anItem.Source)});
    // An item without content sends no start or end line, so the receiver never calls
    // SetItemContent for it. Empty content with HasContent set is different: it is sent with count
    // 0 and does reach the target.
    if (anItem.HasContent) {
        // The byte count lets the receiver take the content whole, line ends and all.
        out += (kContentStart + u'|' + oneLine(id) + u'|' + QString::number(anItem.Content.size()))
                   .toUtf8() +
               "\r\n";
        out += anItem.Content;
        out += "\r\n";
        out += kContentEnd.toUtf8() + "\r\n";
    }
    return out;
}

// Without this reset, a transfer cut off in the middle of counted content would leave FInContent
// set, and the first command lines of the next transfer would be swallowed as content.
void TFxnClipbdLibItemReceiver::NewConnection() {
    FWaitingForId.clear();
    FWaitingForContent.clear();
    FExpected = -1;
    FReceived = 0;
    FInContent = false;
    FTooLarge = false;
    FDone = false;
}

// Two modes share this entry: while FInContent is set, pieces are collected as raw bytes;
// otherwise each non-empty piece is run as a command. The caller's line splitting has removed the
// line end, so aLineEnd is needed to rebuild the exact bytes.
void TFxnClipbdLibItemReceiver::DataIn(const QByteArray& aBytes, bool aLineEnd) {
    if (FInContent) {
        if (FExpected >= 0) {
            // Exactly the announced count; what follows in the piece is the empty line.
            QByteArray piece = aBytes;
            // The removed line end may belong to the content and must be counted. For the 4 bytes
            // "a\r\nb", the piece "a" becomes 3 bytes and all are taken; then "b" becomes 3 bytes,
            // of which 1 is taken, reaching 4.
            if (aLineEnd) piece += "\r\n";
            const qint64 take = qMin<qint64>(FExpected - FReceived, piece.size());
            // Content over the limit is counted through, never kept.
            if (!FTooLarge) FWaitingForContent += piece.left(take);
            FReceived += take;
            // From here the next piece is read as a command again. If the content itself ended in
            // a line end, the sender's extra CRLF arrives as an empty piece, which DataIn ignores
            // outside content.
            if (FReceived >= FExpected) FInContent = false;
            return;
        }
        // Without a count the raw bytes end at an empty line or a command.
        if (aBytes.isEmpty() && aLineEnd) {
            FInContent = false;
            return;
        }
        if (!aBytes.startsWith(kCmd.toUtf8())) {
            // The 2 stands for the CRLF that may be appended below. Once set, FTooLarge stays set
            // for the rest of this content, so later short lines can't be added after a gap.
            if (FWaitingForContent.size() + aBytes.size() + 2 > kMaxContent) FTooLarge = true;
            if (!FTooLarge) {
                FWaitingForContent += aBytes;
                if (aLineEnd) FWaitingForContent += "\r\n";
            }
            return;
        }
        // The piece is a command line, so the content is over and the same piece falls through to
        // be executed rather than lost.
        FInContent = false;
    }
    if (aBytes.isEmpty()) return;
    command(QString::fromUtf8(aBytes));
}

// Runs one line by its prefix; a line matching no known command is ignored. The order of the
// prefix tests doesn't matter, since no command name here is the beginning of another, but a new
// command must keep it that way.
void TFxnClipbdLibItemReceiver::command(const QString& aLine) {
    if (aLine == kDone) {
        FDone = true;
        return;
    }
    const auto fields = [&] { return DelimitedTextSplit(aLine, u'|'); };
    // Gives the new id for a line of the form command, copied id, value. An empty result, from too
    // few fields or an unknown id, makes callers skip the line, and it also guards their access to
    // f[2].
    const auto mapped = [&](const QStringList& f) {
        return f.size() >= 3 ? FCopyToPasteId.value(f[1].toLower()) : QString();
    };
    if (aLine.startsWith(kNew)) {
        const QStringList f = fields();
        if (f.size() < 2) return;
        // A copied id announced again gets a new item: each transfer makes new items.
        const QString id = FTarget.CreateItem();
        // Inserting replaces an older mapping for the same copied id, so the lines that follow
        // fill the newest item. Keys are lower-cased here and at each lookup, which makes ids
        // match regardless of case.
        if (!id.isEmpty()) FCopyToPasteId.insert(f[1].toLower(), id);
        return;
    }
    const struct {
        const QString& command;
        void (IFxnClipbdLibItemTarget::*set)(const QString&, const QString&);
    } texts[] = {{kCaption, &IFxnClipbdLibItemTarget::SetItemCaption},
                 {kExtension, &IFxnClipbdLibItemTarget::SetItemExtension},
                 {kUrlFile, &IFxnClipbdLibItemTarget::SetItemUrlFile},
                 {kUrlLink, &IFxnClipbdLibItemTarget::SetItemUrlLink}};
    for (const auto& t : texts) {
        if (!aLine.startsWith(t.command)) continue;
        const QStringList f = fields();
        const QString id = mapped(f);
        if (!id.isEmpty()) (FTarget.*t.set)(id, f[2]);
        return;
    }
    if (aLine.startsWith(kKind) || aLine.startsWith(kSource)) {
        const QStringList f = fields();
        const QString id = mapped(f);
        if (id.isEmpty()) return;
        if (aLine.startsWith(kKind))
            FTarget.SetItemKind(id, numberOr1(f[2]));
        else
            FTarget.SetItemSource(id, numberOr1(f[2]));
        return;
    }
    if (aLine.startsWith(kContentStart)) {
        // The id is the text between the first and the second "|"; the count follows.
        const QStringList parts = aLine.split(u'|');
        // value() yields an empty string for a missing part, so a short line leads to an empty id
        // or a missing count instead of an out-of-range access.
        FWaitingForId = parts.value(1);
        FWaitingForContent.clear();
        FTooLarge = false;
        bool ok = false;
        const qint64 count = parts.value(2).trimmed().toLongLong(&ok);
        // "5" gives 5, while a missing, unreadable or negative count gives -1, which switches
        // DataIn to reading until an empty line or a command.
        FExpected = ok && count >= 0 ? count : -1;
        // Only an announced count can be judged this early; for uncounted content DataIn checks
        // the growing size. The limit is 512 << 20, or 536870912 bytes.
        FTooLarge = count > kMaxContent;
        FReceived = 0;
        // With count 0 there is nothing to collect, so the reader stays in command mode; otherwise
        // the next piece would be taken as content. The -1 of uncounted content does turn
        // collecting on.
        FInContent = FExpected != 0;
        return;
    }
    if (aLine.startsWith(kContentEnd)) {
        const QString id = FCopyToPasteId.value(FWaitingForId.toLower());
        // Content is handed over once, complete, and not piece by piece. An end line without a
        // start line has an empty waiting id and changes nothing, and content over the limit is
        // dropped while the item and its other fields remain.
        if (!FWaitingForId.isEmpty() && !id.isEmpty() && !FTooLarge &&
            (FExpected < 0 || FReceived == FExpected))
            FTarget.SetItemContent(id, FWaitingForContent);
        FWaitingForId.clear();
        FWaitingForContent.clear();
        FExpected = -1;
        FTooLarge = false;
    }
}

// ---- The topic clipboard ------------------------------------------------------------------------

namespace {

// Qt's clipboard needs a QGuiApplication, so a console application, or no application object at
// all, raises here instead of calling into Qt.
QClipboard& systemClipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("The clipboard is not available."));
    return *QGuiApplication::clipboard();
}

IFxnClipbdTopicProject& topicProject() {
    IFxnClipbdTopicProject* p = FxnClipbdTopicProject();
    if (!p) throw Exception(QStringLiteral("The topic clipboard is not available."));
    return *p;
}

}  // namespace

QString FxnClipbdTopicFormat() {
    return ClipboardFormatTopic.isEmpty() ? QStringLiteral("application/x-CF_Fxn3Topic")
                                          : ClipboardFormatTopic;
}

// Returns a reference to the pointer so that the providing layer can assign it. The pointer is not
// owned: whoever sets it must keep the object alive, or set null again before destroying it.
IFxnClipbdTopicProject*& FxnClipbdTopicProject() {
    static IFxnClipbdTopicProject* project = nullptr;
    return project;
}

QString FxnClipbdPipeFormat() {
    return ClipboardFormatPipe.isEmpty() ? QStringLiteral("application/x-CF_Fxn7PipeCS")
                                         : ClipboardFormatPipe;
}

IFxnClipbdLibItemSource*& FxnClipbdLibItemSource() {
    static IFxnClipbdLibItemSource* source = nullptr;
    return source;
}

IFxnClipbdLibItemTarget*& FxnClipbdLibItemTarget() {
    static IFxnClipbdLibItemTarget* target = nullptr;
    return target;
}

// ---- The library-item sender
// ----------------------------------------------------------------------

TFxnClipbdPipeServerThread::TFxnClipbdPipeServerThread(container::Container& c,
                                                       const QStringList& aCopiedIdList,
                                                       const QString& aCopiedItemKind)
    : FSvcDebugLogging(&c.resolve<IFxnServiceDebugLogging>()),
      FPipeServer(c.create<IFxnServiceIpcPipesServer>()),
      FCopiedIdList(aCopiedIdList),
      FCopiedItemKind(aCopiedItemKind),
      FOwnerThreadContext(std::make_unique<QObject>()) {
    // The handler is attached before listening starts, so a receiver that connects at once is not
    // missed.
    FPipeServer->OnConnected().Add([this](int id) { onConnected(id); });
    FPipeServer->SetPipeName(QString());
    // Name and listening state are copied into members before the thread starts. PipeName and
    // IsListening can then be called from the creating thread without touching the server, which
    // the new thread is using by then.
    FPipeName = FPipeServer->GetPipeName();
    FPipeServer->StartListening();
    FListening = FPipeServer->GetIsListening();
    FThread.reset(QThread::create([this] { execute(); }));
    FThread->setObjectName(QStringLiteral("PipeServer Clipboard"));
    FThread->start();
}

TFxnClipbdPipeServerThread::~TFxnClipbdPipeServerThread() {
    // The flag must be set before the wait. The thread may be in readItem, waiting for this very
    // thread to run its request; it sees the flag within about 20 ms and gives up, where otherwise
    // both would wait forever.
    FTerminated = true;
    FThread->wait();
    FSvcDebugLogging->LogDebug(QStringLiteral("xxx TERMINATE"));
    // The thread is gone: the server is this thread's again.
    FPipeServer->StopListening();
    FSvcDebugLogging->LogDebug(QStringLiteral("XxXx DESTROY XxXx"));
}

void TFxnClipbdPipeServerThread::execute() {
    // Each turn waits briefly in the server's poll, so the stop flag is seen within that time.
    while (!FTerminated) {
        try {
            FPipeServer->ProcessEvents();
        } catch (const std::exception&) {
            // Logged where it happened; the other connections go on.
        }
    }
}

// Called on the server thread, but the project is read on the thread that created this object: the
// request is queued to FOwnerThreadContext, which lives there, and the result returns through a
// future. That thread must be running its event loop, or the wait lasts until termination.
bool TFxnClipbdPipeServerThread::readItem(TFxnClipbdLibItem& oItem) {
    using Answer = std::pair<bool, TFxnClipbdLibItem>;
    // Shared with the queued call, which captures the promise and id by value. If this side stops
    // waiting early, a call that still runs writes into a live promise and not into a finished
    // stack frame.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = answer->get_future();
    const QString id = FCopiedIdList.value(0);
    QMetaObject::invokeMethod(
        FOwnerThreadContext.get(),
        [answer, id] {
            try {
                Answer a;
                IFxnClipbdLibItemSource* source = FxnClipbdLibItemSource();
                a.first = source && !id.isEmpty() && source->ReadItem(id, a.second);
                answer->set_value(std::move(a));
            } catch (...) {
                // Carries a failure of ReadItem over to the server thread, where future.get()
                // raises it again for onConnected to log.
                answer->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    // Never waits on a thread that is waiting for this one to stop.
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (FTerminated) throw Exception(QStringLiteral("The copy was ended."));
    Answer a = future.get();
    oItem = std::move(a.second);
    return a.first;
}

void TFxnClipbdPipeServerThread::onConnected(int aConnectionId) {
    try {
        TFxnClipbdLibItem item;
        // When the item no longer exists, only the done line goes out, so the receiver ends the
        // transfer normally without creating anything.
        if (readItem(item)) FPipeServer->Send(aConnectionId, FxnLibItemTransferBytes(item));
        FPipeServer->SendLine(aConnectionId, kDone);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnClipbdPipeServerThread.DoPipeServer_OnConnected(%d)"),
            {aConnectionId});
        // Dropping the connection tells the receiver that the transfer is over, since no done line
        // will follow.
        FPipeServer->Disconnect(aConnectionId);
        throw;
    }
}

// ---- The clipboard service
// ------------------------------------------------------------------------

namespace {

// Hands the receiver's calls to the target the data layer set, if any.
class TargetForwarder : public IFxnClipbdLibItemTarget {
public:
    // Looks the target up on every call, so one set after the service was built is still used.
    // Without a target the empty id makes the receiver record no mapping, and the setters then
    // have nothing to apply.
    QString CreateItem() override {
        IFxnClipbdLibItemTarget* t = FxnClipbdLibItemTarget();
        return t ? t->CreateItem() : QString();
    }
    void SetItemCaption(const QString& anId, const QString& v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemCaption(anId, v);
    }
    void SetItemExtension(const QString& anId, const QString& v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemExtension(anId, v);
    }
    void SetItemUrlLink(const QString& anId, const QString& v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemUrlLink(anId, v);
    }
    void SetItemUrlFile(const QString& anId, const QString& v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemUrlFile(anId, v);
    }
    void SetItemKind(const QString& anId, int v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemKind(anId, v);
    }
    void SetItemSource(const QString& anId, int v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemSource(anId, v);
    }
    void SetItemContent(const QString& anId, const QByteArray& v) override {
        if (auto* t = FxnClipbdLibItemTarget()) t->SetItemContent(anId, v);
    }
};

}  // namespace

TFxnCliServiceClipboard::TFxnCliServiceClipboard()
    : FTargetForwarder(std::make_unique<TargetForwarder>()),
      FReceiver(std::make_unique<TFxnClipbdLibItemReceiver>(*FTargetForwarder)) {}

// Disconnects the client, then ends the sender.
TFxnCliServiceClipboard::~TFxnCliServiceClipboard() {
    // The client's handlers capture this object and use FReceiver, so the connection is closed
    // while the members still exist. The client is null if inject never ran.
    if (FPipeClient) FPipeClient->Disconnect();
    FPipeServerThread.reset();
}

void TFxnCliServiceClipboard::inject(container::Container& c) {
    FContainer = &c;
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FPipeClient = c.create<IFxnServiceIpcPipesClient>();
    // Every connection resets the receiver before any of its data is applied; FReceiving then
    // stays true until the done line, an error or a disconnect.
    FPipeClient->OnConnected().Add([this] {
        FReceiver->NewConnection();
        FReceiving = true;
    });
    FPipeClient->OnDataIn().Add(
        [this](QString text, QByteArray bytes, bool eol) { dataIn(text, bytes, eol); });
    FPipeClient->OnDisconnected().Add([this] { FReceiving = false; });
}

void TFxnCliServiceClipboard::CopyLibraryItem(const QString& aLibraryItemId) {
    IFxnClipbdLibItemSource* source = FxnClipbdLibItemSource();
    const QString id = aLibraryItemId.isEmpty() && source ? source->CurrentItem() : aLibraryItemId;
    // Ends the previous offer before the new one is made, even when there turns out to be nothing
    // to copy. The old sender's thread is joined here, so the call can block briefly.
    FPipeServerThread.reset();
    if (id.isEmpty() || !FContainer) return;
    FPipeServerThread =
        std::make_unique<TFxnClipbdPipeServerThread>(*FContainer, QStringList{id}, QString());
    // Checked before the clipboard is touched, so a pipe nobody could connect to is never
    // announced and the previous clipboard content survives.
    if (!FPipeServerThread->IsListening())
        throw Exception(QStringLiteral("The library item cannot be offered to other instances."));
    auto mime = std::make_unique<QMimeData>();
    mime->setData(FxnClipbdPipeFormat(), FxnPipeAnnouncement(FPipeServerThread->PipeName()));
    // The clipboard takes ownership of the MIME data, hence release(). Only the pipe name is
    // stored there, so this sender has to stay alive for as long as the item should be pasteable.
    systemClipboard().setMimeData(mime.release());
}

QString TFxnCliServiceClipboard::OfferedPipeName() const {
    return FPipeServerThread ? FPipeServerThread->PipeName() : QString();
}

bool TFxnCliServiceClipboard::ReceiveLibraryItems() {
    const QMimeData* mime = systemClipboard().mimeData();
    if (!mime || !mime->hasFormat(FxnClipbdPipeFormat())) return false;
    const QString name = FxnPipeNameFromAnnouncement(mime->data(FxnClipbdPipeFormat()));
    return !name.isEmpty() && ConnectToPipe(name);
}

// Leaves any earlier connection before starting the new one. The result is the flag set by the
// OnConnected handler, so it says that a connection was made by the time Connect returned, not
// that items have arrived.
bool TFxnCliServiceClipboard::ConnectToPipe(const QString& aPipeName) {
    if (!FPipeClient || !ipc::IsValidPipeName(aPipeName)) return false;
    FPipeClient->Disconnect();
    FPipeClient->SetPipeName(aPipeName);
    FPipeClient->Connect();
    return FReceiving;
}

void TFxnCliServiceClipboard::dataIn(const QString& aText, const QByteArray& aBytes,
                                     bool aLineEnd) {
    try {
        FReceiver->DataIn(aBytes, aLineEnd);
    } catch (...) {
        FSvcDebugLogging->LogException(
            QStringLiteral("TFxnCliServiceClipboard.DoPipeClient_OnDataIn(\"%s\", BYTES, %s)"),
            {aText, aLineEnd ? QStringLiteral("-1") : QStringLiteral("0")});
        // The event loop delivered this: the transfer ends here instead of the program.
        FReceiving = false;
        FPipeClient->Disconnect();
        return;
    }
    // The done line is the normal end of a transfer; disconnecting here frees the sender's
    // connection without waiting for the sender to close it.
    if (FReceiver->DoneReceived()) {
        FReceiving = false;
        FPipeClient->Disconnect();
    }
}

// Parents come before their children in the result, and PasteTopics depends on that. An unknown
// topic id gives an empty list.
TFxn3ClipboardTopicsInfo TFxnCliServiceClipboard::CollectTopics(IFxnClipbdTopicProject& aProject,
                                                                const QString& aTopicId,
                                                                bool isCut) {
    TFxn3ClipboardTopicsInfo info;
    info.bIsCut = isCut;
    if (!aProject.TopicExists(aTopicId)) return info;
    // Depth first without recursion; each topic once, so a damaged tree cannot loop.
    QSet<QString> seen;
    std::vector<QString> pending{aTopicId};
    while (!pending.empty()) {
        const QString id = pending.back();
        pending.pop_back();
        if (seen.contains(id)) continue;
        seen.insert(id);
        info.aTopicList.push_back(aProject.ReadTopic(id));
        const QStringList children = aProject.DirectChildren(id);
        // Pushed in reverse because the last entry is popped first. For A with children B and C,
        // and D under B, the stack goes [C, B], then [C, D], and the records come out as A, B, D,
        // C.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return info;
}

void TFxnCliServiceClipboard::copy(const QString& aTopicId, bool isCut) {
    try {
        IFxnClipbdTopicProject& project = topicProject();
        const QString id = aTopicId.isEmpty() ? project.CurrentTopic() : aTopicId;
        const TFxn3ClipboardTopicsInfo info = CollectTopics(project, id, isCut);
        // Nothing to copy leaves the clipboard as it was.
        if (info.aTopicList.empty()) return;
        auto mime = std::make_unique<QMimeData>();
        mime->setData(FxnClipbdTopicFormat(), info.ToBytes());
        systemClipboard().setMimeData(mime.release());
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                QStringLiteral("TFxnTopics.CopyTopicToClipboard(\"%s\", %s)"),
                {aTopicId, isCut ? QStringLiteral("True") : QStringLiteral("False")});
        throw;
    }
}

void TFxnCliServiceClipboard::CopyTopic(const QString& aTopicId) {
    copy(aTopicId, false);
}

// Deletes nothing yet: the cut flag travels with the records, and the original subtree is removed
// only when they are pasted.
void TFxnCliServiceClipboard::CutTopic(const QString& aTopicId) {
    copy(aTopicId, true);
}

// Topics take precedence over an offered library item. Unreadable topic data is logged and
// swallowed, while errors from the paste itself go on to the caller.
void TFxnCliServiceClipboard::Paste(const QString& aParentTopicId) {
    const QMimeData* mime = systemClipboard().mimeData();
    if (!mime) return;
    // A library item offered by another instance, when no topics are on the clipboard.
    if (!mime->hasFormat(FxnClipbdTopicFormat())) {
        if (mime->hasFormat(FxnClipbdPipeFormat())) ReceiveLibraryItems();
        return;
    }
    IFxnClipbdTopicProject& project = topicProject();
    TFxn3ClipboardTopicsInfo info;
    try {
        info.FromBytes(mime->data(FxnClipbdTopicFormat()));
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TFxnCliServiceClipboard.Paste(\"%s\")"),
                                           {aParentTopicId});
        return;
    }
    PasteTopics(project, info, aParentTopicId);
}

// Works in two passes: first all topics are created, then contents are filled in. The content pass
// needs the complete id map, because a topic may link to one that comes later in the list.
QHash<QString, QString> TFxnCliServiceClipboard::PasteTopics(IFxnClipbdTopicProject& aProject,
                                                             const TFxn3ClipboardTopicsInfo& anInfo,
                                                             const QString& aParentTopicId) {
    QHash<QString, QString> newIds;
    const auto& list = anInfo.aTopicList;
    if (list.empty()) return newIds;
    QString target = aParentTopicId.isEmpty() ? aProject.CurrentTopic() : aParentTopicId;
    // Removing the original first lets the new topics keep their old ids. Pasting the same cut a
    // second time therefore moves the subtree again instead of doubling it.
    if (anInfo.bIsCut && aProject.TopicExists(list.front().idtopics))
        aProject.DeleteTopic(list.front().idtopics);
    // Resolved after the delete: a target inside the cut subtree is gone now.
    if (!aProject.TopicExists(target)) target = aProject.ProjectTopic();
    const QString root = aProject.ProjectTopic();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TFxn3ClipboardTopicsInfoRec& r = list[i];
        // Only the first record goes under the target; the others follow their copied parent. With
        // A and its child B pasted under T, A is created below T as a1, and B finds a1 through its
        // parent id A. A parent not in the map falls back to the root topic.
        const QString parent = i == 0 ? target : newIds.value(r.idparent, root);
        // The mapped parent is empty when its own creation failed; its children are then placed
        // under the root topic so that they aren't lost.
        newIds.insert(r.idtopics,
                      aProject.CreateTopic(parent.isEmpty() ? root : parent, r, anInfo.bIsCut));
    }
    for (const TFxn3ClipboardTopicsInfoRec& r : list) {
        const QString id = newIds.value(r.idtopics);
        // An empty id means CreateTopic failed for this record. It is logged and skipped so that
        // the remaining topics still get their contents.
        if (id.isEmpty()) {
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogError(
                    QStringLiteral("New topic with id \"%s\" (old id \"%s\") couldn't be found. "
                                   "Content will remain empty."),
                    {id, r.idtopics});
            continue;
        }
        aProject.SetTopicContent(id, r.content, newIds);
    }
    return newIds;
}

namespace services_clipboard {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceClipboard, TFxnCliServiceClipboard>(
        "TFxnCliServiceClipboard");
}
}  // namespace services_clipboard

}  // namespace fxn

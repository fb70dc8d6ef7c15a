// The importer base, its frame and the helpers the importers share.
#include "import/u_Cli_ImporterBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "platform/container/Container.h"
#include "richtext/RVReadBuilder.h"

namespace fxn {

namespace {

IFxnImportWaitStatus*& installedWaitStatus() {
    static IFxnImportWaitStatus* installed = nullptr;
    return installed;
}

void processPendingMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

IFxnDictionaries* dictionaries() {
    TmodDataConnection* c = TmodDataConnection::Instance();
    return c ? c->Dictionaries() : nullptr;
}

}  // namespace

void TFxnImportWaitStatusHeadless::ForceClose() {
    CloseAllowed = true;
    Visible = false;
}

void TFxnImportWaitStatusHeadless::SetLog(const QString& aText, int aPos, int aMax) {
    Status = aText.isEmpty() ? QStringLiteral("Please wait...") : aText;
    Marquee = aPos < 0 || aMax < 0 || aMax < aPos;
    Position = aPos;
    Maximum = aMax;
    History << Status;
}

void TFxnImportWaitStatusHeadless::ShowMessage(const QString& aTitle, const QString& aMessage) {
    Title = aTitle;
    Message = aMessage;
    if (!Visible) {
        Visible = true;
        CloseAllowed = false;
    }
}

TFxnImportWaitStatusHeadless& FxnImportWaitStatusHeadless() {
    static TFxnImportWaitStatusHeadless headless;
    return headless;
}

IFxnImportWaitStatus& FxnImportWaitStatus() {
    IFxnImportWaitStatus* w = installedWaitStatus();
    return w ? *w : FxnImportWaitStatusHeadless();
}

void FxnSetImportWaitStatus(IFxnImportWaitStatus* aWaitStatus) {
    installedWaitStatus() = aWaitStatus;
}

QString FxnImportCaption(const QString& aTitle) {
    QString t = aTitle;
    for (QChar& c : t)
        if (c.unicode() < 32 || c.unicode() == 127) c = u' ';
    return t.trimmed().isEmpty() ? QStringLiteral("Untitled") : t;
}

TFxnPictureRootScope::TFxnPictureRootScope(const QString& aFolder)
    : FPrevious(TRVReadBuilder::PictureFileRoot()) {
    TRVReadBuilder::SetPictureFileRoot(aFolder);
}

TFxnPictureRootScope::~TFxnPictureRootScope() {
    TRVReadBuilder::SetPictureFileRoot(FPrevious);
}

// ---- the importer ----

TFxnImporterBase::TFxnImporterBase(const QString& aFileName) : FFileName(aFileName) {
    FSvcFormWaitStatus = &FxnImportWaitStatus();
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliServiceUserNotification>())
        FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
}

TFxnImporterBase::~TFxnImporterBase() = default;

bool TFxnImporterBase::Import() {
    FActive = true;
    LogStatus(QStringLiteral("Importing file %1").arg(FFileName), -1, -1);
    struct Frame {
        TFxnImporterBase* self;
        TFxnDataControlsLock lock;
        explicit Frame(TFxnImporterBase* s) : self(s) {
            if (IFxnDictionaries* d = dictionaries()) d->PauseLiveSpell();
        }
        ~Frame() {
            if (IFxnDictionaries* d = dictionaries()) d->UpdateLiveSpell();
        }
    };
    bool result = false;
    try {
        {
            Frame frame(this);
            result = DoImport();
        }
    } catch (...) {
        FActive = false;
        DoComplete();
        throw;
    }
    FActive = false;
    DoComplete();
    return result;
}

void TFxnImporterBase::LogStatus(const QString& aText, int aPos, int aMax) {
    processPendingMessages();
    FSvcFormWaitStatus->SetLog(aText, aPos, aMax);
    processPendingMessages();
}

void TFxnImporterBase::DoComplete() {
    if (OnComplete) OnComplete(this);
}

void TFxnImporterBase::ShowError(const QString& aMessage) {
    FSvcFormWaitStatus->ForceClose();
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, 0);
}

QString TFxnImporterBase::WorkFolder() {
    // Canonical, so that paths resolved inside it compare with it as written.
    if (!FOutputPath.isEmpty()) {
        if (!QDir().mkpath(FOutputPath)) return {};
        const QString p = QFileInfo(FOutputPath).canonicalFilePath();
        return p.isEmpty() ? QString() : p + u'/';
    }
    if (!FPrivateFolder) {
        FPrivateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                         QStringLiteral("/fxn-import-XXXXXX"));
        if (!FPrivateFolder->isValid()) {
            FPrivateFolder.reset();
            return {};
        }
    }
    return QFileInfo(FPrivateFolder->path()).canonicalFilePath() + u'/';
}

QString TFxnImporterBase::LinkTag(const QString& aKind, const QString& aParam1,
                                  const QString& aParam2) {
    return DelimitedTextJoin({aKind, aParam1, aParam2}, u',');
}

QString TFxnImporterBase::ResolveInside(const QString& aRoot, const QString& aRelative) {
    if (aRoot.isEmpty() || aRelative.isEmpty()) return {};
    const QString root = QFileInfo(aRoot).canonicalFilePath();
    if (root.isEmpty()) return {};
    QString rel = aRelative;
    rel.replace(u'\\', u'/');
    const QString joined = QDir::cleanPath(root + u'/' + rel);
    const QString real = QFileInfo(joined).canonicalFilePath();
    if (real.isEmpty()) return {};
    if (real != root && !real.startsWith(root + u'/')) return {};
    return real;
}

QStringList TFxnImporterBase::FindFilesNoCase(const QString& aFolder, const QString& aPatterns) {
    QList<QRegularExpression> patterns;
    for (const QString& p : aPatterns.split(u';', Qt::SkipEmptyParts))
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p.trimmed()),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList names = QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList out;
    for (const QString& n : names)
        for (const QRegularExpression& re : patterns)
            if (re.match(n).hasMatch()) {
                out << QDir(aFolder).filePath(n);
                break;
            }
    return out;
}

QString TFxnImporterBase::FindFirstFileNoCase(const QString& aFolder, const QString& aPatterns) {
    const QStringList all = FindFilesNoCase(aFolder, aPatterns);
    return all.isEmpty() ? QString() : all.first();
}

bool TFxnImporterBase::ReadFileCapped(const QString& aPath, qint64 aMaxBytes, QByteArray& aBytes) {
    QFile f(aPath);
    if (!QFileInfo(aPath).isFile() || !f.open(QIODevice::ReadOnly)) return false;
    if (f.size() > aMaxBytes) return false;
    aBytes = f.read(aMaxBytes + 1);
    return aBytes.size() <= aMaxBytes;
}

QString TFxnImporterBase::DecodeUtf8OrCp1252(const QByteArray& aBytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(aBytes);
    if (!utf8.hasError()) return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid()) return cp1252.decode(aBytes);
    return QString::fromLatin1(aBytes);
}

void TFxnImporterBase::PlaceTopic(const QString& aNewTopic, int aLevel,
                                  const QString& aPreviousTopic, int aPreviousLevel) {
    TFxnTopics& topics = TmodDataConnection::Instance()->Topics();
    const QString root = topics.GetProjectTopic();
    if (aPreviousLevel <= 0 || aPreviousTopic.isEmpty() || aPreviousTopic == root) return;
    if (aLevel < aPreviousLevel) {
        QString t = aPreviousTopic;
        for (int k = 0; k < aPreviousLevel - aLevel; ++k) {
            const QString parent = topics.GetTopicParent(t);
            if (parent.isEmpty() || parent == root) break;
            t = parent;
        }
        topics.MoveTopic(aNewTopic, t, ftamAdd);
    } else if (aLevel == aPreviousLevel) {
        topics.MoveTopic(aNewTopic, aPreviousTopic, ftamAdd);
    } else {
        topics.MoveTopic(aNewTopic, aPreviousTopic, ftamAddChild);
    }
}

void TFxnImporterBase::PlaceKeyword(const QString& aNewKeyword, int aLevel,
                                    const QString& aPreviousKeyword, int aPreviousLevel) {
    TFxnKeywords& keywords = TmodDataConnection::Instance()->Keywords();
    const QString root = keywords.GetProjectKeyword();
    if (aPreviousLevel <= 0 || aPreviousKeyword.isEmpty() || aPreviousKeyword == root) return;
    if (aLevel < aPreviousLevel) {
        QString k = aPreviousKeyword;
        for (int i = 0; i < aPreviousLevel - aLevel; ++i) {
            const QString parent = keywords.GetKeywordParent(k);
            if (parent.isEmpty() || parent == root) break;
            k = parent;
        }
        keywords.MoveKeyword(aNewKeyword, k, fkamAdd);
    } else if (aLevel == aPreviousLevel) {
        keywords.MoveKeyword(aNewKeyword, aPreviousKeyword, fkamAdd);
    } else {
        keywords.MoveKeyword(aNewKeyword, aPreviousKeyword, fkamAddChild);
    }
}

TFxnImporterBase::TempEditor::TempEditor(
    std::function<void(const QString&, const QString&, QString&)> aLinks)
    : FEditor(TFxnEditor::Instance().CreateTemporaryEditor()) {
    if (aLinks)
        FEditor->Document().RootEvents.OnReadHyperlink =
            [links = std::move(aLinks)](TCustomRVData&, const QString& target,
                                        const QString& extras, TRVLoadFormat, int&, QString& tag,
                                        QString&) { links(target, extras, tag); };
}

TFxnImporterBase::TempEditor::~TempEditor() {
    TFxnEditor::Instance().DestroyTemporaryEditor(FEditor);
}

}  // namespace fxn

// The importer base, its frame and the helpers the importers share.
#include "import/u_Cli_ImporterBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorProject.h"
#include "platform/container/Container.h"
#include "platform/html/HtmlTokenizer.h"
#include "richtext/RVEdit.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVReadBuilder.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// A function-local static returned by reference gives the getter and the setter one shared slot,
// set to null on first use, so it can be used at any point of program start-up.
IFxnImportWaitStatus*& installedWaitStatus() {
    static IFxnImportWaitStatus* installed = nullptr;
    return installed;
}

// Without an application object there is no event loop to serve, so the call does nothing. With
// one, event handlers run right here, in the middle of whatever import step reported its status.
void processPendingMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Null when there is no data connection, so callers test the result before using it.
IFxnDictionaries* dictionaries() {
    TmodDataConnection* c = TmodDataConnection::Instance();
    return c ? c->Dictionaries() : nullptr;
}

// The anchors of an item: its own, and those inside a table's cells (nested ones included).
void itemAnchors(TCustomRVItemInfo& anItem, QStringList& aNames) {
    // The item's own anchor comes before those of its cells. SplitPage keeps the first anchor of
    // each name, so this order matters when a name repeats.
    if (anItem.Checkpoint) aNames << anItem.Checkpoint->Name;
    auto* table = dynamic_cast<TRVTableItemInfo*>(&anItem);
    if (!table) return;
    for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c)
            if (TRVTableCellData* cell = table->Cell(r, c))
                IterateRVItems_Forward(*cell, [&](TCustomRVData& d, int itemNo) {
                    if (TRVCPInfo* cp = d.GetItemCheckpoint(itemNo)) aNames << cp->Name;
                    return true;
                });
}

}  // namespace

void TFxnImportWaitStatusHeadless::ForceClose() {
    CloseAllowed = true;
    Visible = false;
}

// Import opens with (-1, -1), which gives a marquee; (5, 3) does too, while (0, 0) counts as real
// progress. History takes the text after the substitution, so an empty line is recorded as "Please
// wait...".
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
    // Closing is forbidden only on the change from hidden to shown. A further message while
    // visible replaces the texts and leaves CloseAllowed as it was.
    if (!Visible) {
        Visible = true;
        CloseAllowed = false;
    }
}

TFxnImportWaitStatusHeadless& FxnImportWaitStatusHeadless() {
    static TFxnImportWaitStatusHeadless headless;
    return headless;
}

// The choice is made at each call, but an importer keeps the address it got in its constructor. A
// window installed later is not seen by importers that already exist, and the one they hold has to
// outlive them.
IFxnImportWaitStatus& FxnImportWaitStatus() {
    IFxnImportWaitStatus* w = installedWaitStatus();
    return w ? *w : FxnImportWaitStatusHeadless();
}

void FxnSetImportWaitStatus(IFxnImportWaitStatus* aWaitStatus) {
    installedWaitStatus() = aWaitStatus;
}

// Control characters are replaced one for one, so "A\nB" becomes "A B". Trimming comes before the
// cut, so leading blanks do not use up the allowed length, and a title of blanks alone ends up
// empty and gets the fallback.
QString FxnImportCaption(const QString& aTitle) {
    QString t = aTitle;
    for (QChar& c : t)
        if (c.unicode() < 32 || c.unicode() == 127) c = u' ';
    // A title longer than a caption may be is cut (a document's heading can be a page long).
    t = t.trimmed().left(kFxnTopicCaptionLength);
    return t.isEmpty() ? QStringLiteral("Untitled") : t;
}

// The member initializer saves the current root before the body replaces it. Nested scopes must
// therefore end in the reverse of the order they began, or an outer root would be put back too
// early.
TFxnPictureRootScope::TFxnPictureRootScope(const QString& aFolder)
    : FPrevious(TRVReadBuilder::PictureFileRoot()) {
    TRVReadBuilder::SetPictureFileRoot(aFolder);
}

TFxnPictureRootScope::~TFxnPictureRootScope() {
    TRVReadBuilder::SetPictureFileRoot(FPrevious);
}

// ---- the importer ----

TFxnImporterBase::TFxnImporterBase(const QString& aFileName) : FFileName(aFileName) {
    // The notification service is optional: its pointer stays null when none is registered, and
    // ShowError tests for that.
    FSvcFormWaitStatus = &FxnImportWaitStatus();
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliServiceUserNotification>())
        FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
}

// Defined here because the header only forward-declares QTemporaryDir, and the unique_ptr member
// needs the complete type to delete it.
TFxnImporterBase::~TFxnImporterBase() = default;

// DoImport supplies the work. On both ways out the order is the same: the frame is undone, FActive
// is cleared, then OnComplete is called, so the callback finds the importer inactive and the
// controls released.
bool TFxnImporterBase::Import() {
    FActive = true;
    LogStatus(QStringLiteral("Importing file %1").arg(FFileName), -1, -1);
    // Members are built before the constructor body and destroyed after the destructor body. Live
    // spelling is thus paused and updated while the data controls lock is held, and the lock,
    // declared before the picture scope, is the last to go.
    struct Frame {
        TFxnImporterBase* self;
        TFxnDataControlsLock lock;
        TFxnPictureImportScope pictures;  // one library item per distinct picture
        explicit Frame(TFxnImporterBase* s) : self(s) {
            if (IFxnDictionaries* d = dictionaries()) d->PauseLiveSpell();
        }
        // The dictionaries are looked up afresh instead of being kept from the constructor, so a
        // connection that went away during the import is simply skipped.
        ~Frame() {
            if (IFxnDictionaries* d = dictionaries()) d->UpdateLiveSpell();
        }
    };
    bool result = false;
    try {
        {
            // The inner block ends the frame before DoComplete runs. When DoImport throws,
            // unwinding destroys the frame before the handler is entered, which gives the same
            // order.
            Frame frame(this);
            result = DoImport();
        }
    } catch (...) {
        // OnComplete is called for a failed import too, before the same exception is passed on. A
        // callback that needs the outcome cannot get it from this call alone.
        FActive = false;
        DoComplete();
        throw;
    }
    FActive = false;
    DoComplete();
    return result;
}

// Events are processed before the update to clear what is waiting, and after it so that the new
// status can be painted before the next long step. Code reached through those events can run while
// an import is half done.
void TFxnImporterBase::LogStatus(const QString& aText, int aPos, int aMax) {
    processPendingMessages();
    FSvcFormWaitStatus->SetLog(aText, aPos, aMax);
    processPendingMessages();
}

void TFxnImporterBase::DoComplete() {
    if (OnComplete) OnComplete(this);
}

// The wait window goes first, through ForceClose because ShowMessage forbids ordinary closing, so
// that it is not left up beside the error. Without a notification service that is all that
// happens.
void TFxnImporterBase::ShowError(const QString& aMessage) {
    FSvcFormWaitStatus->ForceClose();
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, 0);
}

QString TFxnImporterBase::WorkFolder() {
    // Canonical, so that paths resolved inside it compare with it as written.
    if (!FOutputPath.isEmpty()) {
        // The folder has to be made before its canonical path is asked for, because Qt returns an
        // empty string for a path that does not exist.
        if (!QDir().mkpath(FOutputPath)) return {};
        const QString p = QFileInfo(FOutputPath).canonicalFilePath();
        return p.isEmpty() ? QString() : p + u'/';
    }
    // The private folder is made on first need and reused by later calls, so separate steps of one
    // import see each other's files. Setting an output path takes precedence over it.
    if (!FPrivateFolder) {
        FPrivateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                         QStringLiteral("/fxn-import-XXXXXX"));
        if (!FPrivateFolder->isValid()) {
            // Dropping the invalid object lets a later call try again instead of returning the
            // path of a folder that was never made.
            FPrivateFolder.reset();
            return {};
        }
    }
    return QFileInfo(FPrivateFolder->path()).canonicalFilePath() + u'/';
}

// The line is kept in Warnings first, so it is there for the caller even when no logging service
// is registered.
void TFxnImporterBase::LogWarning(const QString& aText) {
    Warnings << aText;
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliServiceLogging>())
        locator.resolve<IFxnCliServiceLogging>().LogWarning(aText, QStringLiteral("Import"));
}

void TFxnImporterBase::LogDeadLinks(int aDeadLinks) {
    if (aDeadLinks > 0)
        LogWarning(QStringLiteral("%1 links named a page neither imported nor beside the file: "
                                  "their texts stay without the link")
                       .arg(aDeadLinks));
}

// Store has to come first because only it can tell how many fragments were dropped. The log then
// shows the split's warnings, the dead links and the dropped anchors, in that order.
void TFxnImporterBase::StorePages(TFxnImportPages& aPages, const QStringList& aSplitWarnings,
                                  int aDeadLinks) {
    int dropped = 0;
    aPages.Store(dropped);
    for (const QString& w : aSplitWarnings) LogWarning(w);
    LogDeadLinks(aDeadLinks);
    if (dropped > 0)
        LogWarning(QStringLiteral("%1 links named an anchor no imported page defines: they lead "
                                  "to the page's top")
                       .arg(dropped));
}

// The editor's selection is the means of copying, so whatever was selected before is lost and the
// caret ends at the start. A range such as 3 to 2, or one reaching past the last item, skips the
// selection and yields the stream of an empty document in the editor's style; so does a selection
// that gives no bytes.
QByteArray TFxnImporterBase::SaveItemRange(TRVEditor& anEditor, int aFirst, int anOffsetFirst,
                                           int aLast, int anOffsetLast) {
    QByteArray stream;
    if (aLast >= aFirst && aFirst >= 0 && aLast < anEditor.Document().ItemCount()) {
        anEditor.SetSelection({aFirst, anOffsetFirst}, {aLast, anOffsetLast});
        stream = anEditor.SelectionAsRVF();
        anEditor.SetCaret(0, 0);
    }
    if (!stream.isEmpty()) return stream;
    TRVDocument empty(anEditor.Document().GetRVStyle());
    return SaveRVFToBytes(empty);
}

QString TFxnImporterBase::LinkTag(const QString& aKind, const QString& aParam1,
                                  const QString& aParam2) {
    return DelimitedTextJoin({aKind, aParam1, aParam2}, u',');
}

QString TFxnImporterBase::ResolveInside(const QString& aRoot, const QString& aRelative) {
    if (aRoot.isEmpty() || aRelative.isEmpty()) return {};
    // The root is made canonical as well, since the comparison below is between plain strings: a
    // root reached through a symbolic link would never match the resolved path of a file in it.
    const QString root = QFileInfo(aRoot).canonicalFilePath();
    if (root.isEmpty()) return {};
    // Backslashes count as separators. Because the root is always put in front, a path with a
    // leading slash such as "/img/a.png" is looked up below the root, not at the top of the file
    // system.
    QString rel = aRelative;
    rel.replace(u'\\', u'/');
    // cleanPath folds "." and ".." in the text; canonicalFilePath then follows symbolic links and
    // returns empty for a missing file. The test must use this last form, because a link inside
    // the root can point outside it.
    const QString joined = QDir::cleanPath(root + u'/' + rel);
    const QString real = QFileInfo(joined).canonicalFilePath();
    if (real.isEmpty()) return {};
    // The slash after the root matters. With root "/w/pkg", the path "../pkg2/x.htm" becomes
    // "/w/pkg2/x.htm", which starts with "/w/pkg" but not with "/w/pkg/". The root itself is
    // accepted, as for ".".
    if (real != root && !real.startsWith(root + u'/')) return {};
    return real;
}

// The converted wildcards are anchored to the whole name, so "*.htm" does not match "a.htm.bak".
// Results follow the names, not the order of the patterns: for "*.b;*.a" a file "1.a" comes before
// "2.b".
QStringList TFxnImporterBase::FindFilesNoCase(const QString& aFolder, const QString& aPatterns) {
    QList<QRegularExpression> patterns;
    for (const QString& p : aPatterns.split(u';', Qt::SkipEmptyParts))
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p.trimmed()),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList names = QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Comparing UTF-8 bytes gives the same order under every locale and file system; for example
    // "B" sorts before "a".
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList out;
    for (const QString& n : names)
        for (const QRegularExpression& re : patterns)
            if (re.match(n).hasMatch()) {
                out << QDir(aFolder).filePath(n);
                // One match is enough; without the break a file fitting two patterns would be
                // listed twice.
                break;
            }
    return out;
}

QString TFxnImporterBase::FindFirstFileNoCase(const QString& aFolder, const QString& aPatterns) {
    const QStringList all = FindFilesNoCase(aFolder, aPatterns);
    return all.isEmpty() ? QString() : all.first();
}

// Text pieces are joined until the title ends, since a title may arrive as several tokens. The
// search also stops at the body, so a page without a title is not scanned further. Line breaks and
// runs of blanks inside the title collapse to single blanks.
QString TFxnImporterBase::PageTitle(const QString& aPage) {
    QFile f(aPage);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = RVDecodeHTMLBytes(f.read(256 * 1024));
    html::Tokenizer tokenizer(text);
    html::Token t;
    bool inTitle = false;
    QString title;
    while (tokenizer.next(t)) {
        if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("title")) {
            inTitle = true;
        } else if (inTitle && t.kind == html::TokenKind::Text) {
            title += t.text;
        } else if (t.kind == html::TokenKind::EndTag && t.name == QLatin1String("title")) {
            break;
        } else if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("body")) {
            break;
        }
    }
    return title.simplified();
}

// The size test avoids loading a file known to be too big, and reading one byte more than allowed
// catches one that grew since. With a limit of 100 and a file now of 150 bytes, 101 are read and
// the result is false. In that case aBytes has already been overwritten, so it is to be used only
// after true.
bool TFxnImporterBase::ReadFileCapped(const QString& aPath, qint64 aMaxBytes, QByteArray& aBytes) {
    QFile f(aPath);
    if (!QFileInfo(aPath).isFile() || !f.open(QIODevice::ReadOnly)) return false;
    if (f.size() > aMaxBytes) return false;
    aBytes = f.read(aMaxBytes + 1);
    return aBytes.size() <= aMaxBytes;
}

QString TFxnImporterBase::DecodeUtf8OrCp1252(const QByteArray& aBytes) {
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next call. A text ending in the lone byte E9 thus fails as UTF-8 and is
    // read as "é" in Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(aBytes);
    if (!utf8.hasError()) return text;
    QStringDecoder cp1252("windows-1252");
    // Whether this codec exists depends on how Qt was built. Latin-1 differs from it only in the
    // bytes 80 to 9F.
    if (cp1252.isValid()) return cp1252.decode(aBytes);
    return QString::fromLatin1(aBytes);
}

// Needs a data connection, which is used without a test. With no previous topic, a previous level
// of zero or less, or the project root as the previous topic, the new topic stays where it was
// created.
void TFxnImporterBase::PlaceTopic(const QString& aNewTopic, int aLevel,
                                  const QString& aPreviousTopic, int aPreviousLevel) {
    TFxnTopics& topics = TmodDataConnection::Instance()->Topics();
    const QString root = topics.GetProjectTopic();
    if (aPreviousLevel <= 0 || aPreviousTopic.isEmpty() || aPreviousTopic == root) return;
    if (aLevel < aPreviousLevel) {
        QString t = aPreviousTopic;
        // Going from level 4 to level 2 climbs two parents, and the new topic then follows the one
        // reached. Where the outside file skipped levels the tree is shallower than the numbers
        // say, so the climb stops below the project root and the new topic does not land beside
        // the root.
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

// The same rule as PlaceTopic, applied to the keyword tree and its own root, so a change to the
// climbing in one usually belongs in the other.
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

// ---- pages shared among contents entries ----

namespace {

// The items from aFirst to aLast of a page moved into a document of their own, with the page's
// styles and the stream options of the editors.
std::unique_ptr<TRVDocument> takeItems(TRVDocument& aPage, int aFirst, int aLast) {
    // The share points to the page's style object and does not copy it, which is why the page's
    // editor must outlive the share.
    auto share = std::make_unique<TRVDocument>(aPage.GetRVStyle());
    TFxnEditorHelper::SetupEditorProperties(*share);
    share->Items.reserve(size_t(aLast - aFirst + 1));
    for (int k = aFirst; k <= aLast; ++k) {
        std::unique_ptr<TCustomRVItemInfo>& item = aPage.Items[size_t(k)];
        // The first item of a document has nothing before it to continue, so it must begin a
        // paragraph.
        if (share->Items.empty()) item->SetSameAsPrev(false);
        // Nested documents such as table cells keep a pointer to the document around them. Left
        // alone it would still name the page the item has been taken from.
        for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = share.get();
        // Moving leaves a null pointer in the page's item list. Nothing may walk the page from
        // here until SplitPage clears that list.
        share->Items.push_back(std::move(item));
    }
    return share;
}

}  // namespace

TFxnImportPages::TFxnImportPages() = default;

TFxnImportPages::~TFxnImportPages() = default;

void TFxnImportPages::AddEntry(const QString& aPage, const QString& anAnchor,
                               const QString& aTopicId) {
    auto it = FPageData.find(aPage);
    if (it == FPageData.end()) {
        // The hash has no order of its own, so the list records the order in which pages first
        // appear.
        FPages << aPage;
        it = FPageData.insert(aPage, Page());
    }
    it->Entries.push_back({anAnchor, aTopicId});
    // This is the way back from a topic to its page, by which links are resolved. It maps each
    // topic id to one page; adding the same id again replaces the earlier page.
    FTopicPage.insert(aTopicId, aPage);
}

// First in the order of adding, not by position on the page, so it can differ from TopTopic: when
// an entry for a later anchor is added before the one for the page top, this returns the former's
// topic.
QString TFxnImportPages::FirstTopic(const QString& aPage) const {
    auto it = FPageData.constFind(aPage);
    return it == FPageData.constEnd() || it->Entries.empty() ? QString()
                                                             : it->Entries.front().TopicId;
}

// Runs in stages: collect the anchors, match the entries to them, move the items between
// neighbouring starts into shares, and record which topic each anchor belongs to. A page without
// entries leaves the editor untouched.
void TFxnImportPages::SplitPage(const QString& aPage, TRVEditor& anEditor, QStringList& aWarnings) {
    auto it = FPageData.find(aPage);
    if (it == FPageData.end()) return;
    Page& page = *it;
    TRVDocument& doc = anEditor.Document();
    const int count = doc.ItemCount();
    // Every anchor at the start of the paragraph (or table) holding it, in page order.
    std::vector<std::pair<int, QString>> anchors;
    // Holds the first position of each name, while the vector keeps every occurrence in ascending
    // order for the pass at the end.
    QHash<QString, int> anchorAt;
    const auto found = [&](const QString& n, int at) {
        anchors.emplace_back(at, n);
        if (!anchorAt.contains(n)) anchorAt.insert(n, at);
        const QString folded = n.toLower();
        if (!page.AnchorsNoCase.contains(folded)) page.AnchorsNoCase.insert(folded, n);
    };
    int paraStart = 0;
    for (int k = 0; k < count; ++k) {
        // Splitting at paragraph starts keeps a paragraph in one piece. If items 3 to 5 form a
        // paragraph and item 4 carries the anchor, the topic begins at 3.
        if (doc.IsParaStart(k)) paraStart = k;
        QStringList names;
        itemAnchors(*doc.GetItem(k), names);
        for (const QString& n : names) found(n, paraStart);
    }
    // An anchor after the last item gets the position one past the end. An entry naming it has no
    // items to take.
    if (doc.EndCheckpoint) found(doc.EndCheckpoint->Name, count);
    const QString name = QFileInfo(aPage).fileName();
    struct Start {
        int Position;
        QString TopicId;
    };
    std::vector<Start> starts;
    QSet<QString> taken;
    std::vector<const Entry*> missing;
    for (Entry& e : page.Entries) {
        // an entry naming the anchor in another letter case only takes that anchor
        if (!e.Anchor.isEmpty() && !anchorAt.contains(e.Anchor))
            e.Anchor = page.AnchorsNoCase.value(e.Anchor.toLower(), e.Anchor);
        if (!e.Anchor.isEmpty() && !anchorAt.contains(e.Anchor)) {
            missing.push_back(&e);
            continue;
        }
        // The comparison uses the name as the page spells it, after the case adjustment above. An
        // empty anchor counts as a name too, so of two entries for the page top the second is the
        // repeated one.
        if (taken.contains(e.Anchor)) {
            const QString shown = e.Anchor.isEmpty() ? name : name + u'#' + e.Anchor;
            aWarnings << QStringLiteral("\"%1\" is named by an earlier entry: its topic is empty")
                             .arg(shown);
            // A null document marks a topic without text; Store writes the empty stream for it.
            FShares.emplace_back(e.TopicId, nullptr);
            continue;
        }
        taken.insert(e.Anchor);
        starts.push_back({e.Anchor.isEmpty() ? 0 : anchorAt.value(e.Anchor), e.TopicId});
    }
    // An entry whose anchor the page lacks gets an empty topic, unless no entry holds the page:
    // then the first one takes it whole, so no word is lost.
    for (size_t k = 0; k < missing.size(); ++k) {
        const bool takesPage = k == 0 && starts.empty();
        aWarnings << QStringLiteral("The page \"%1\" has no anchor \"%2\"%3")
                         .arg(name, missing[k]->Anchor,
                              takesPage ? QStringLiteral(": its topic holds the whole page")
                                        : QStringLiteral(": its topic is empty"));
        if (takesPage)
            starts.push_back({0, missing[k]->TopicId});
        else
            FShares.emplace_back(missing[k]->TopicId, nullptr);
    }
    // The code below reads the first start, so there has to be one.
    if (starts.empty()) return;
    std::stable_sort(starts.begin(), starts.end(),
                     [](const Start& a, const Start& b) { return a.Position < b.Position; });
    // If the first anchor stands at item 4, items 0 to 3 would otherwise belong to no share and be
    // lost when the page is cleared.
    starts.front().Position = 0;  // the page top belongs to the first topic
    page.TopTopic = starts.front().TopicId;
    for (size_t j = 0; j < starts.size(); ++j) {
        const int first = starts[j].Position;
        // A share ends just before the next start, and the last one runs to the end of the page.
        // With starts 0, 4 and 9 on a page of 12 items the shares are 0 to 3, 4 to 8 and 9 to 11.
        // When the end falls below the beginning there is nothing to move, and the share is null.
        const int last = (j + 1 < starts.size() ? starts[j + 1].Position : count) - 1;
        FShares.emplace_back(starts[j].TopicId,
                             last >= first ? takeItems(doc, first, last) : nullptr);
    }
    doc.Items.clear();  // every item went to a share
    anEditor.SetCaret(0, 0);
    // Each anchor goes to the topic whose share holds it: the last start at or before it, and
    // of equal starts the first (the others are empty).
    size_t j = 0;
    // Anchors and starts both ascend, so one pass suffices and j never moves back. With starts 0,
    // 4 and 9, an anchor at item 6 stops at the second start.
    for (const auto& [position, anchor] : anchors) {
        while (j + 1 < starts.size() && starts[j + 1].Position <= position) ++j;
        size_t holder = j;
        while (holder > 0 && starts[holder - 1].Position == starts[holder].Position) --holder;
        if (!page.AnchorTopics.contains(anchor))
            page.AnchorTopics.insert(anchor, starts[holder].TopicId);
    }
}

// Any topic of the page will do as aPageTopic; it only identifies the page, and the result is
// often another topic. Before the page is split its tables are empty, and so is the result.
QString TFxnImportPages::TopicOfAnchor(const QString& aPageTopic, const QString& anAnchor) const {
    auto p = FTopicPage.constFind(aPageTopic);
    if (p == FTopicPage.constEnd()) return {};
    const Page& page = FPageData[*p];
    if (anAnchor.isEmpty()) return page.TopTopic;
    return page.AnchorTopics.value(AnchorOnPage(aPageTopic, anAnchor));
}

// The exact spelling is tried first. On a page defining "Final" and then "final" each finds
// itself, while "FINAL" finds "Final", the earlier one.
QString TFxnImportPages::AnchorOnPage(const QString& aPageTopic, const QString& anAnchor) const {
    auto p = FTopicPage.constFind(aPageTopic);
    if (p == FTopicPage.constEnd() || anAnchor.isEmpty()) return {};
    const Page& page = FPageData[*p];
    if (page.AnchorTopics.contains(anAnchor)) return anAnchor;
    return page.AnchorsNoCase.value(anAnchor.toLower());
}

// Call it once every page is split, since links between pages are resolved here against all of
// them. The counter is added to, not reset, so the caller starts it at zero. With no open project
// nothing is written and the shares are kept.
void TFxnImportPages::Store(int& aDroppedFragments) {
    IFxnEditorProject* project = FxnEditorProject();
    if (!project) return;
    TRVStyle emptyStyle;
    TRVDocument emptyDoc(&emptyStyle);
    const QByteArray empty = SaveRVFToBytes(emptyDoc);
    for (auto& [topic, doc] : FShares) {
        if (!doc || doc->ItemCount() == 0) {
            project->SetTopicContent(topic, empty);
            continue;
        }
        IterateRVItems_Forward(*doc, [&](TCustomRVData& d, int itemNo) {
            TCustomRVItemInfo* item = d.GetItem(itemNo);
            // Only jump items with a tag can hold a link. Other items, and links whose target is
            // not a topic of these pages, stay as they are.
            if (item->Tag.isEmpty() || !item->GetBoolValueEx(rvbpJump, d.GetRVStyle())) return true;
            TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(item->Tag);
            if (info.Kind != TFxnHyperlinkKind::hlkTopic || !IsPageTopic(info.Param1)) return true;
            QString target = TopicOfAnchor(info.Param1, info.Param2);
            // The fragment is removed so the link leads to the page's top topic instead. If the
            // page has no top topic, because it was never split, the link keeps the topic it
            // named.
            if (target.isEmpty()) {
                ++aDroppedFragments;
                info.Param2.clear();
                target = TopicOfAnchor(info.Param1, QString());
            } else if (!info.Param2.isEmpty()) {
                // The anchor is rewritten to the page's own spelling, so a link to "FINAL" on a
                // page that defines "Final" is stored as "Final".
                info.Param2 = AnchorOnPage(info.Param1, info.Param2);
            }
            // Until now the link named whichever topic stood for the page. If it said T1 and the
            // anchor lies in the share of T3, it now says T3.
            if (!target.isEmpty()) info.Param1 = target;
            item->Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
            return true;
        });
        project->SetTopicContent(topic, SaveRVFToBytes(*doc));
        // Each share is freed as soon as it is written, so the memory in use shrinks as the import
        // is stored.
        doc.reset();
    }
    FShares.clear();
}

TFxnImporterBase::TempEditor::TempEditor(
    std::function<void(const QString&, const QString&, QString&)> aLinks)
    : FEditor(TFxnEditor::Instance().CreateTemporaryEditor()) {
    // With an empty function no handler is set. Otherwise it is moved into the editor's event and
    // receives the target, the extras and the tag to fill in; whatever it captured by reference
    // must live as long as pages are read.
    if (aLinks)
        FEditor->Document().RootEvents.OnReadHyperlink =
            [links = std::move(aLinks)](TCustomRVData&, const QString& target,
                                        const QString& extras, TRVLoadFormat, int&, QString& tag,
                                        QString&) { links(target, extras, tag); };
}

// Destroying the editor also ends the style that shares split from it use, so guards of split
// pages must stay alive until Store has run.
TFxnImporterBase::TempEditor::~TempEditor() {
    TFxnEditor::Instance().DestroyTemporaryEditor(FEditor);
}

}  // namespace fxn

// The welcome frame.
#include "shell/main/fr_Cli_Welcome.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_WelcomeLogic.h"
#include "platform/ui/Actions.h"

namespace fxn {
namespace {

// Builds the start page: recent projects, recent places, common tasks and a news column, with
// project files also accepted by drag and drop. Showing the frame refills the lists through
// UpdateContent and posts broadcasts; the one for the news comes back to event, which shows a
// notice while the feed is switched off and otherwise starts a download. The finished reply is
// parsed into items and a latest version, and DoDisplayRssContent writes them as styled text.
// Clicks and drops reach the project commands through the TmodGeneral instance and do nothing
// while there is none.
constexpr int kRecentShown = 3;
// The item data that marks a recent project whose file is gone.
constexpr int kMissingRole = Qt::UserRole + 2;

// The text styles of the news view: colour, bold, link.
struct NewsStyle {
    const char* Name;
    QRgb Color;  // 0: the default colour
    bool Bold;
};
// The first row is the fallback for unknown names, so the plain style has to stay on top.
const NewsStyle kNewsStyles[] = {
    {"Normal text", 0, false},     {"Link", 0x2B579A, false},
    {"Error", 0xA51B00, false},    {"Error Title", 0xA51B00, true},
    {"Warning", 0x734C00, false},  {"Warning Title", 0x734C00, true},
    {"Info", 0x325E1C, false},     {"RSS Title", 0x2B579A, true},
    {"RSS Body", 0, false},        {"RSS Date", 0, false},
    {"RSS More", 0x2B579A, false},
};

// Paragraph look: left/right indent, space before/after, border colour, background.
struct NewsParagraph {
    const char* Name;
    int Left, Right, Before, After;
    QRgb Border, Background;
};
// Looked up apart from the text styles, although names recur: "Error" here gives indents and a
// background, there a text colour. "Error Title" exists only as a text style; used as a paragraph
// it would fall back to "Normal".
const NewsParagraph kNewsParagraphs[] = {
    {"Normal", 0, 0, 0, 0, 0, 0},
    {"Error", 15, 10, 5, 5, 0xE62600, 0xFCF4F2},
    {"Warning", 15, 10, 5, 5, 0xE09600, 0xFDF8EE},
    {"Info", 15, 10, 5, 5, 0x77B259, 0xF3FAEF},
    {"RSS Title", 7, 5, 10, 5, 0x2B579A, 0},
    {"RSS Body", 0, 5, 0, 0, 0, 0},
    {"RSS Date", 0, 5, 0, 0, 0, 0},
    {"RSS More", 0, 5, 3, 15, 0, 0},
};

// Styles by name without regard to case; an unknown name falls back to the first.
template <class T, std::size_t N>
const T& styleNamed(const T (&table)[N], const QString& aName) {
    for (const T& s : table)
        if (aName.compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0) return s;
    return table[0];
}

QTextCharFormat charFormat(const QString& aStyle, const QString& aLink = QString()) {
    const NewsStyle& s = styleNamed(kNewsStyles, aStyle);
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    f.setFontPointSize(10);
    // QColor ignores the alpha byte of a QRgb, so the six-digit table values come out opaque. As 0
    // means no colour, pure black cannot be asked for in the table.
    if (s.Color) f.setForeground(QColor(s.Color));
    f.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
    // A run without an address stays ordinary text, so a news item with an empty link gets a title
    // that cannot be clicked.
    if (!aLink.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(aLink);
    }
    return f;
}

QTextBlockFormat blockFormat(const QString& aStyle) {
    const NewsParagraph& p = styleNamed(kNewsParagraphs, aStyle);
    QTextBlockFormat f;
    f.setLeftMargin(p.Left);
    f.setRightMargin(p.Right);
    f.setTopMargin(p.Before);
    f.setBottomMargin(p.After);
    f.setLineHeight(110, QTextBlockFormat::ProportionalHeight);
    // As with the text colour, 0 means none and leaves the view's own background.
    if (p.Background) f.setBackground(QColor(p.Background));
    return f;
}

// One paragraph of plain text runs (text, text style, link): never read as markup.
void addParagraph(QTextCursor& c, bool& first, const QString& aParagraph,
                  const QList<std::tuple<QString, QString, QString>>& aRuns) {
    // An empty document already holds one block, which the first paragraph uses; inserting one
    // there too would leave a blank line on top. The caller keeps the flag across its calls for
    // one document.
    if (!first) c.insertBlock();
    first = false;
    c.setBlockFormat(blockFormat(aParagraph));
    // insertText turns a line feed into a new block, so a body of several lines becomes several
    // paragraphs of the same look. An empty run list leaves a blank paragraph.
    for (const auto& [text, style, link] : aRuns) c.insertText(text, charFormat(style, link));
}

QString normalize(const QString& aText) {
    QString t = aText;
    // Pairs go first: "a\r\nb" becomes "a\nb", whereas replacing single carriage returns first
    // would give two line feeds.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return container::ServiceLocator::global().resolve<IFxnCliServiceUtils>().HTMLDecode(t);
}

}  // namespace

QString TFxnSiteAddresses::HomePage() {
    return QStringLiteral("https://www.folionix.com/");
}
QString TFxnSiteAddresses::Contact() {
    return QStringLiteral("https://www.folionix.com/contact/");
}
QString TFxnSiteAddresses::RssFeed() {
    return QStringLiteral("https://www.folionix.com/rss.xml");
}
// The version comes from the feed, so it is percent-encoded to remain a single query value:
// "2.0&x" is sent as "2.0%26x".
QString TFxnSiteAddresses::Download(const QString& aVersion) {
    return QStringLiteral("https://www.folionix.com/download/?version=%1")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(aVersion)));
}

TfrmWelcome::TfrmWelcome(QWidget* AOwner) : TfrmBase(AOwner) {
    setObjectName(QStringLiteral("frmWelcome"));
    FOptionsSettings = &container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    FeedAddress = TFxnSiteAddresses::RssFeed();
    // Without this Qt delivers no drag or drop events to the frame.
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* logo = new QLabel(QStringLiteral("<b>Folionix</b>"), this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    header->addWidget(logo);
    header->addStretch(1);
    for (const auto& [caption, url] :
         {std::pair{FxnTr("Home page"), TFxnSiteAddresses::HomePage()},
          std::pair{FxnTr("RSS feed"), TFxnSiteAddresses::RssFeed()}}) {
        auto* link = new QLabel(this);
        link->setTextFormat(Qt::PlainText);
        link->setText(caption);
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(url);
        link->setAccessibleName(caption);
        link->setProperty("url", url);
        link->installEventFilter(this);
        header->addWidget(link);
    }
    outer->addLayout(header);
    auto* body = new QHBoxLayout;
    pnlRecent = new QWidget(this);
    auto* left = new QVBoxLayout(pnlRecent);
    // Builds one captioned list in the left column. The buddy ties the caption to its list, and
    // adding both to the layout moves them under pnlRecent, so the fixed width set in resizeEvent
    // applies to them.
    auto list = [this, left](const QString& caption, const char* name) {
        auto* label = new QLabel(caption, this);
        left->addWidget(label);
        auto* w = new QListWidget(this);
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(caption);
        label->setBuddy(w);
        left->addWidget(w);
        return w;
    };
    backViewRecentProjects = list(FxnTr("Recent Projects"), "backViewRecentProjects");
    backViewRecentPlaces = list(FxnTr("Recent Places"), "backViewRecentPlaces");
    backViewCommonTasks = list(FxnTr("Common tasks"), "backViewCommonTasks");
    // The order of these rows is a contract: CommonTaskClicked picks the action by row number, so
    // a task added or moved here needs the same change in its table.
    for (const auto& [caption, hint] :
         {std::pair{FxnTr("New Project"), FxnTr("Create a new Folionix project")},
          std::pair{FxnTr("Open Project"), FxnTr("Open an existing Folionix project")},
          std::pair{FxnTr("Import..."), FxnTr("Import existing files")}}) {
        auto* item = new QListWidgetItem(caption, backViewCommonTasks);
        item->setToolTip(hint);
        item->setData(Qt::UserRole + 1, hint);
    }
    body->addWidget(pnlRecent);
    body->addStretch(1);
    pnlRight = new QWidget(this);
    auto* right = new QVBoxLayout(pnlRight);
    lblRssNews = new QLabel(FxnTr("News and Articles"), this);
    lblRssNews->setObjectName(QStringLiteral("lblRssNews"));
    right->addWidget(lblRssNews);
    rvRss = new QTextBrowser(this);
    rvRss->setObjectName(QStringLiteral("rvRss"));
    // The browser then still reports a clicked link through anchorClicked but does not navigate,
    // so the news stays in place and RssLinkClicked decides what happens.
    rvRss->setOpenLinks(false);
    rvRss->setReadOnly(true);
    rvRss->setAccessibleName(lblRssNews->text());
    lblRssNews->setBuddy(rvRss);
    right->addWidget(rvRss);
    body->addWidget(pnlRight);
    outer->addLayout(body, 1);
    // A recent project opens by Enter or a double click; a click only selects it, as in a list
    // of files.
    connect(backViewRecentProjects, &QListWidget::itemActivated, this,
            &TfrmWelcome::RecentProjectClicked);
    // Unlike the projects, places and tasks react to a single click.
    connect(backViewRecentPlaces, &QListWidget::itemClicked, this,
            &TfrmWelcome::RecentPlaceClicked);
    connect(backViewCommonTasks, &QListWidget::itemClicked, this, &TfrmWelcome::CommonTaskClicked);
    connect(rvRss, &QTextBrowser::anchorClicked, this, &TfrmWelcome::RssLinkClicked);
}

QString TfrmWelcome::GetCaption() {
    return FxnTr("Welcome to Folionix");
}

void TfrmWelcome::OnShow() {
    // Refreshes the lists by way of UpdateContent. It stands outside the try because the base logs
    // its own failures under its own name.
    TfrmBase::OnShow();
    try {
        if (CreationMode()) return;
        // Shown posts 0 and OnHide posts 1, so the two messages form a pair and have to be changed
        // together.
        PostMessageToAllForms(CM_ShowHidePanels, 0, 0);
        // Sent as a broadcast instead of a direct call: the frame's own event handler receives it
        // and updates the news.
        PostMessageToAllForms(CM_RefreshRssFeedDisplay, 0, 0);
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmWelcome.OnShow"));
    }
}

void TfrmWelcome::OnHide() {
    TfrmBase::OnHide();
    try {
        if (!CreationMode()) PostMessageToAllForms(CM_ShowHidePanels, 1, 0);
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmWelcome.OnHide"));
    }
}

void TfrmWelcome::UpdateContent() {
    TfrmBase::UpdateContent();
    // Runs on each real show through OnShow; the CM_RefreshHistory broadcast reaches the same
    // refresh while the frame stays up.
    DoRefreshHistory();
}

void TfrmWelcome::DoRefreshHistory() {
    // The projects with their folder and when they were last opened, a missing one marked.
    backViewRecentProjects->clear();
    // The file test, the current time and the home folder are handed in, so the entry logic does
    // not have to fetch them itself.
    for (const TFxnWelcomeEntry& e : TFxnWelcomeLogic::Entries(
             FOptionsSettings->GetRecentProjects(), kRecentShown,
             [](const QString& path) { return QFileInfo(path).isFile(); },
             QDateTime::currentDateTime(), QDir::homePath())) {
        auto* entry = new QListWidgetItem(e.Text(), backViewRecentProjects);
        entry->setToolTip(QDir::toNativeSeparators(e.Path));
        // The click handler works from this path and the missing mark, not from the displayed
        // text, so the text can change freely.
        entry->setData(Qt::UserRole, e.Path);
        entry->setData(kMissingRole, e.Missing);
        if (e.Missing) entry->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    }
    backViewRecentPlaces->clear();
    int shown = 0;
    for (const TFxnCliOptionsSettingsRecentItem& item : FOptionsSettings->GetRecentPlaces()) {
        // The count is tested before it is raised: with five places the fourth pass finds 3 and
        // stops, leaving three entries.
        if (shown++ >= kRecentShown) break;
        auto* entry = new QListWidgetItem(item.name, backViewRecentPlaces);
        entry->setToolTip(item.path);
        entry->setData(Qt::UserRole, item.path);
    }
}

void TfrmWelcome::RecentProjectClicked(QListWidgetItem* item) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!item || !general) return;
    // Copied out before anything else because DoRefreshHistory clears the list and with it deletes
    // the item.
    const QString path = item->data(Qt::UserRole).toString();
    // The mark dates from the last refresh, so the disk is asked again to catch a file that has
    // disappeared since.
    if (item->data(kMissingRole).toBool() || !QFileInfo(path).isFile()) {
        // A project that is gone is offered for removal, never opened.
        TFxnWelcomeEntry e;
        e.Path = path;
        e.Caption = QFileInfo(path).fileName();
        auto& notification =
            container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
        if (notification.NotifyUser(TFxnWelcomeLogic::RemovalQuestion(e),
                                    TMsgDlgType::mtConfirmation,
                                    {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) == mrYes) {
            // Only a Yes changes the stored list; the refresh then rebuilds the view from the
            // settings, so the two agree.
            FOptionsSettings->RemoveRecentProject(path);
            DoRefreshHistory();
        }
        return;
    }
    // The project is not closed yet, so the unsaved-changes guard still has to run, and no
    // migration is allowed from here.
    general->OpenProject(path, false, false);
}

void TfrmWelcome::RecentPlaceClicked(QListWidgetItem* item) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!item || !general) return;
    // The directory has to be set before OpenProject is called without a file name, or the choice
    // of place would come too late for it.
    general->OpenDialog().setDirectory(item->data(Qt::UserRole).toString());
    general->OpenProject();
}

void TfrmWelcome::CommonTaskClicked(QListWidgetItem* item) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!item || !general) return;
    // Indexed by the row of the common tasks list: row 1, "Open Project", triggers actnOpen.
    static const char* const kTasks[] = {"actnNewProject", "actnOpen", "actnImport"};
    const int row = backViewCommonTasks->row(item);
    // The upper bound is the length of the table above and has to grow with it.
    if (row < 0 || row >= 3) return;
    // Going through the action means a task obeys the same enabled state as the command; an
    // unknown or disabled action does nothing.
    if (QAction* a = general->Actions().action(QLatin1String(kTasks[row])); a && a->isEnabled())
        a->trigger();
}

void TfrmWelcome::dragEnterEvent(QDragEnterEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    // Only the first address decides, and it must be a local file. suffix() takes what follows the
    // last dot and case is ignored, so "Book.FXN" is accepted and "book.fxn.bak" is not. The
    // answer is kept for the move and drop events that follow.
    FDropAcceptFxn = !urls.isEmpty() && urls.first().isLocalFile() &&
                     QFileInfo(urls.first().toLocalFile())
                             .suffix()
                             .compare(QLatin1String("fxn"), Qt::CaseInsensitive) == 0;
    if (FDropAcceptFxn) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TfrmWelcome::dragMoveEvent(QDragMoveEvent* e) {
    // Reuses the decision made on entry, so the addresses are not examined again for every mouse
    // move.
    if (FDropAcceptFxn) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TfrmWelcome::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    TmodGeneral* general = TmodGeneral::Instance();
    // The addresses are read anew from the drop, so an empty list is checked again before first()
    // is used.
    if (!FDropAcceptFxn || urls.isEmpty() || !general) return;
    e->acceptProposedAction();
    try {
        // The guard is asked here, and OpenProject is then told that the project is already
        // closed, so the user is not asked about unsaved changes twice.
        if (general->CanCloseCurrentProject())
            general->OpenProject(urls.first().toLocalFile(), true, false);
    } catch (const std::exception& ex) {
        // Logged and not raised again, because Qt does not support exceptions leaving an event
        // handler.
        FSvcDebugLogging->LogException(ex, QStringLiteral("TfrmWelcome.dropTargetFxnDrop"));
    }
}

void TfrmWelcome::resizeEvent(QResizeEvent* e) {
    TfrmBase::resizeEvent(e);
    // Both columns get a third and the stretch between them takes the rest: a width of 1000 gives
    // 333 for each column.
    const int third = width() / 3;
    pnlRight->setFixedWidth(third);
    pnlRecent->setFixedWidth(third);
}

bool TfrmWelcome::event(QEvent* e) {
    // The type test makes the cast below valid. A broadcast counts as handled whatever its message
    // is, and an error in its handling ends in the log.
    if (e->type() == TFxnBroadcastEvent::EventType()) {
        const auto* b = static_cast<TFxnBroadcastEvent*>(e);
        try {
            if (b->Msg == CM_RefreshHistory) DoRefreshHistory();
            if (b->Msg == CM_RefreshRssFeedDisplay) DoUpdateRssContent();
        } catch (const std::exception& ex) {
            FSvcDebugLogging->LogException(ex, QStringLiteral("TfrmWelcome.WndProc"));
        }
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) return TfrmBase::event(e);
    return TfrmBase::event(e);
}

void TfrmWelcome::RssLinkClicked(const QUrl& aUrl) {
    const QString target = aUrl.toString();
    // "ShowRss" is not a real address but the marker that DoDisplayRssContent puts on its
    // activation link.
    if (target.compare(QLatin1String("ShowRss"), Qt::CaseInsensitive) == 0) {
        // Stored before the download, so later refreshes take the download branch of
        // DoUpdateRssContent as well.
        FOptionsSettings->SetShowRss(true);
        DownloadRssContent();
    } else if (target.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        QDesktopServices::openUrl(aUrl);
    } else {
        // Links in the news come from the feed, so one that starts differently, such as "file:",
        // is logged and not opened.
        FSvcDebugLogging->LogWarning(
            QStringLiteral("Unknown URL \"%1\" for item #%2").arg(target).arg(0));
    }
}

void TfrmWelcome::DoUpdateRssContent() {
    // While the setting is off no request is made; the notice with the activation link is shown
    // instead.
    if (FOptionsSettings->GetShowRss())
        DownloadRssContent();
    else
        DoDisplayRssContent({}, QString(), true);
}

void TfrmWelcome::DownloadRssContent() {
    if (!FNetwork) FNetwork = new QNetworkAccessManager(this);
    // Aborting makes the old reply emit finished, so its handler still runs and releases it; the
    // new request starts after that.
    if (FReply) FReply->abort();
    QNetworkRequest request{QUrl(FeedAddress)};
    // A transfer that stalls for this long is aborted and arrives in the finished handler as an
    // error.
    request.setTransferTimeout(kFeedTimeoutMs);
    request.setMaximumRedirectsAllowed(kFeedRedirectLimit);
    // Redirects may go from http to https but not back from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = FNetwork->get(request);
    FReply = reply;
    // The body is capped: a longer feed is abandoned.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 when the server announces no length, so the received count is tested
        // too. An announced length above the limit stops the transfer early.
        if (received > kFeedSizeLimit || total > kFeedSizeLimit) reply->abort();
    });
    // With the frame as context the connection ends when the frame is destroyed, so the handler
    // cannot run on a dead frame. Failures end in an empty list, which the display turns into its
    // error notice.
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        reply->deleteLater();
        QList<TFxnRssItem> items;
        QString latest;
        try {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // One byte more than the limit is requested, so a body of exactly the limit passes the
            // size test below, while a longer one yields limit + 1 bytes and is dropped. An error
            // or a status other than 200 counts as an empty body.
            const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200
                                         ? reply->read(kFeedSizeLimit + 1)
                                         : QByteArray();
            // The parser runs only on a body of acceptable size. If it fails partway, the warning
            // is logged and the items completed before that point are still displayed.
            if (!bytes.isEmpty() && bytes.size() <= kFeedSizeLimit &&
                !ParseRssFeed(bytes, items, latest))
                FSvcDebugLogging->LogWarning(QStringLiteral("Invalid RSS feed format"));
        } catch (const std::exception& e) {
            FSvcDebugLogging->LogException(e,
                                           QStringLiteral("TfrmWelcome.DownloadRssContentThread"));
            // Drops a partly filled list, so an exception leads to the error notice and not to
            // half the news.
            items.clear();
        }
        DoDisplayRssContent(items, latest, false);
    });
}

// Reads the feed as a stream and finds its way by nesting depth: the root is 1, the channel 2, an
// item or the latest version 3 and an item's fields 4. Both results are emptied first. Answers
// false for a document type declaration, malformed XML or a document without a second level; a
// well-formed feed with no items is still true.
bool TfrmWelcome::ParseRssFeed(const QByteArray& aBytes, QList<TFxnRssItem>& anItems,
                               QString& aLatestVersion) {
    anItems.clear();
    aLatestVersion.clear();
    QXmlStreamReader xml(aBytes);
    int depth = 0;
    bool channel = false;
    TFxnRssItem item;
    QString field;
    int itemDepth = -1;
    QSet<QString> seen;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) return false;  // no entity expansion from a feed
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString();
            if (depth == 2 && !channel) channel = true;
            // readElementText consumes the closing tag as well, so no end token will follow and
            // the depth has to be lowered here by hand.
            if (depth == 3 && channel && name == QLatin1String("latestversion"))
                aLatestVersion = xml.readElementText().trimmed(), --depth;
            else if (depth == 3 && channel && name == QLatin1String("item")) {
                // Starts from a blank item and an empty set of seen names, so nothing carries over
                // from the item before.
                item = TFxnRssItem();
                seen.clear();
                itemDepth = depth;
            } else if (itemDepth > 0 && depth == itemDepth + 1) {
                // Child elements are flattened into the text: "A <b>B</b>" gives "A B" instead of
                // a parse error.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // The closing tag is already consumed, as for the latest version; without this the
                // later fields of the item would appear one level too deep and be passed over.
                --depth;
                if (name == QLatin1String("title"))
                    item.Title = normalize(text);
                else if (name == QLatin1String("link"))
                    item.Url = text.trimmed();
                else if (name == QLatin1String("description"))
                    item.Body = normalize(text);
                else if (name == QLatin1String("pubDate"))
                    item.Date = text.trimmed();
                // Notes that the field was present, even when empty: an item with an empty
                // description is kept, one without a description is dropped.
                seen.insert(name);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Compared before the depth is lowered, because the closing tag of an item arrives
            // while the depth still equals that of its opening tag.
            if (itemDepth > 0 && depth == itemDepth) {
                // Marks that no item is open, so level 4 elements elsewhere in the channel are not
                // read as fields.
                itemDepth = -1;
                if (seen.contains(QStringLiteral("title")) &&
                    seen.contains(QStringLiteral("link")) &&
                    seen.contains(QStringLiteral("description")) &&
                    seen.contains(QStringLiteral("pubDate")))
                    anItems.append(item);
            }
            --depth;
        }
    }
    return !xml.hasError() && channel;
}

bool TfrmWelcome::IsNewerVersion(const QString& aVersion, const QString& aThan) {
    // Compares number by number, so 1.10 is newer than 1.9, where a text comparison would say the
    // opposite. A text without a leading number gives an empty version, which is not newer than
    // anything.
    return QVersionNumber::fromString(aVersion) > QVersionNumber::fromString(aThan);
}

// Rebuilds the whole view as one of three: the notice for a disabled feed, the error notice for an
// empty list, or the news, headed by an update notice when the feed names a newer version.
void TfrmWelcome::DoDisplayRssContent(const QList<TFxnRssItem>& anItems,
                                      const QString& aLatestVersion, bool isDisabled) {
    rvRss->clear();
    QTextCursor c(rvRss->document());
    bool first = true;
    try {
        // Tested before the empty list, because the disabled view is requested with an empty list
        // too and would otherwise show the error notice.
        if (isDisabled) {
            addParagraph(c, first, "Warning",
                         {{FxnTr("The RSS news feed is disabled"), "Warning Title", {}}});
            addParagraph(c, first, "Warning",
                         {{FxnTr("Please consider activating the RSS news feed to be informed "
                                 "about Folionix news and updates:") +
                               QLatin1Char(' '),
                           "Warning",
                           {}},
                          {FxnTr("Activate the RSS news feed."), "Link", "ShowRss"}});
            addParagraph(c, first, "Warning",
                         {{FxnTr("Folionix will then connect to its web-site to read the news."),
                           "Warning",
                           {}}});
        } else if (anItems.isEmpty()) {
            // An empty list is the sign of failure here, so a valid feed without complete items
            // leads to this notice as well.
            addParagraph(c, first, "Error",
                         {{FxnTr("An error occurred while requesting Folionix's RSS Feed"),
                           "Error Title",
                           {}}});
            addParagraph(
                c, first, "Error",
                {{FxnTr("Please make sure that you are connected to the Internet."), "Error", {}}});
            addParagraph(c, first, "Error",
                         {{FxnTr("You can stay informed about Folionix news by browsing the "
                                 "Folionix home page at") +
                               QLatin1Char(' '),
                           "Error",
                           {}},
                          {TFxnSiteAddresses::HomePage(), "Link", TFxnSiteAddresses::HomePage()}});
        } else {
            const QString own = ProgramVersionText;
            if (!aLatestVersion.isEmpty() && aLatestVersion != QLatin1String("0.0.0.0") &&
                IsNewerVersion(aLatestVersion, own)) {
                addParagraph(c, first, "Warning",
                             {{FxnTr("A new version is available"), "Warning Title", {}}});
                addParagraph(c, first, "Warning",
                             {{FxnTr("This version of Folionix is not up-to-date: a new version "
                                     "is available with new features and bug fixes.") +
                                   QLatin1Char(' '),
                               "Warning",
                               {}},
                              {FxnTr("Download the new version now."), "Link",
                               TFxnSiteAddresses::Download(aLatestVersion)}});
                // No runs: a blank paragraph that separates the notice from the first item.
                addParagraph(c, first, "RSS Body", {});
            }
            for (const TFxnRssItem& item : anItems) {
                // The title and the "Read more" line carry the same address. Title and body go in
                // as plain text, so markup inside them shows literally.
                addParagraph(c, first, "RSS Title", {{item.Title, "RSS Title", item.Url}});
                addParagraph(c, first, "RSS Body", {{item.Body, "RSS Body", {}}});
                addParagraph(c, first, "RSS More",
                             {{FxnTr("Read more") + QStringLiteral("..."), "RSS More", item.Url}});
            }
        }
    } catch (const std::exception& e) {
        // Records the arguments except the list itself, then raises the error again for the
        // caller.
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TfrmWelcome.DoDisplayRssContent(LIST, \"%1\", %2)")
                   .arg(aLatestVersion,
                        isDisabled ? QStringLiteral("True") : QStringLiteral("False")));
        throw;
    }
}

}  // namespace fxn

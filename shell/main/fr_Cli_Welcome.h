// The frame shown when no project is open: the common start tasks, the recent projects and
// places, opening a project file dropped on it, and the maker's news read in the background
// (bounded: 10 s, 1 MiB, at most 5 redirects and never from https to http; a feed with a DTD is
// refused; titles and bodies are shown as text, never as markup). Its show and hide tell the
// main window to hide and restore its panels (CM_ShowHidePanels).
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "shell/main/fr_Cli_Base.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

namespace fxn {

class IFxnCliOptionsSettings;

struct TFxnRssItem {
    QString Title;
    QString Body;
    QString Date;
    QString Url;
};

// The maker's addresses.
struct TFxnSiteAddresses {
    static QString HomePage();
    static QString RssFeed();
    static QString Download(const QString& aVersion);
    static QString Contact();
};

class TfrmWelcome : public TfrmBase {
    Q_OBJECT

public:
    static constexpr qint64 kFeedSizeLimit = 1 << 20;
    static constexpr int kFeedTimeoutMs = 10000;
    static constexpr int kFeedRedirectLimit = 5;

    explicit TfrmWelcome(QWidget* AOwner = nullptr);

    QString GetCaption() override;
    void OnShow() override;
    void OnHide() override;
    void UpdateContent() override;

    void DoRefreshHistory();
    void DoUpdateRssContent();
    void DownloadRssContent();
    void DoDisplayRssContent(const QList<TFxnRssItem>& anItems, const QString& aLatestVersion,
                             bool isDisabled);

    // Reads a feed: false for bytes that are not a feed (no channel, a DTD, broken XML); items
    // without a title, link, description and date are skipped.
    static bool ParseRssFeed(const QByteArray& aBytes, QList<TFxnRssItem>& anItems,
                             QString& aLatestVersion);
    // True when a a.b.c.d version is above another.
    static bool IsNewerVersion(const QString& aVersion, const QString& aThan);

    QListWidget* RecentProjects() const { return backViewRecentProjects; }
    QListWidget* RecentPlaces() const { return backViewRecentPlaces; }
    QListWidget* CommonTasks() const { return backViewCommonTasks; }
    QTextBrowser* NewsView() const { return rvRss; }
    // The feed's address (tests point it at a local server).
    QString FeedAddress;

protected:
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void RecentProjectClicked(QListWidgetItem* item);
    void RecentPlaceClicked(QListWidgetItem* item);
    void CommonTaskClicked(QListWidgetItem* item);
    void RssLinkClicked(const QUrl& aUrl);

    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    QListWidget* backViewRecentProjects;
    QListWidget* backViewRecentPlaces;
    QListWidget* backViewCommonTasks;
    QWidget* pnlRight;
    QWidget* pnlRecent;
    QLabel* lblRssNews;
    QTextBrowser* rvRss;
    QNetworkAccessManager* FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    bool FDropAcceptFxn = false;
};

}  // namespace fxn

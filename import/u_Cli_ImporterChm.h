// The CHM importer: a compiled help file unpacked in process (by an outside tool where chmlib
// cannot, or when the settings ask for the system's one) or an already decompiled help
// project; its contents and index sitemaps read into two trees, help contexts taken from the
// "#STRINGS" and "#IVB" files; on request one topic per contents entry (pages read through the
// HTML reader, links rewritten to topic links) and one keyword per index entry.
#pragma once

#include <QHash>
#include <QMap>

#include "import/u_Cli_ImporterBase.h"

namespace fxn {

enum TChmNodeType { ntTopic, ntUrl };

struct TChmTOCItem {
    TChmNodeType rType = ntTopic;
    QString sName;
    QString sUrl;             // contents entries: the page without its "#" part
    QString sAnchor;          // contents entries: the "#" part, as written
    QStringList aUrlList;     // index entries: every page, without "#" parts
    QStringList aAnchorList;  // index entries: the "#" part of each page, as written
    QString sAssociatedTopicId;
    int nHelpContext = -1;
};
using TChmTree = TFxnImportTree<TChmTOCItem>;

class TFxnImporterChm : public TFxnImporterBase {
public:
    explicit TFxnImporterChm(const QString& aFileName);

    void AddTocToProject(const QString& aParentTopic);
    // Runs after AddTocToProject, whose page map it uses; a keyword goes to the topic holding
    // its page's anchor. Each entry becomes a keyword under its parent entry's keyword, captioned
    // as written; an entry captioned exactly as an earlier sibling adds its topics to that one.
    void AddKeywordsToProject(const QString& aParentKeyword);

    const TChmTree& TocTree() const { return FTocTree; }
    const TChmTree& KeywordsTree() const { return FKeywordsTree; }

    // Reads sitemap bytes into a tree (index: pages into aUrlList); false when there is no UL.
    static bool ParseSitemap(const QByteArray& aBytes, bool isIndex, TChmTree& aTree);
    // The "#STRINGS" bytes as a map from byte offset to string.
    static QMap<qint64, QString> ParseStrings(const QByteArray& aBytes);
    // Reads the file's directory and checks every entry name and size; false with the reason
    // for no compiled help file, a name with a "." or ".." part, or a package past the limits.
    static bool CheckCompiledFile(const QString& aFileName, QString& aReason);
    // The tag the link rewriter gives a link read from a page of the topic aCurrentTopic: the
    // target resolves against the page's folder (".." included) like a browser does, letter case
    // of file names ignored as the help viewer does, the fragment kept as written. A page of the
    // help that no contents entry names gets a topic of its own, imported after the tree; empty
    // (the text stays, without the link) for a file outside the help, or one that is no page.
    QString RewriteLink(const QString& aTarget, const QString& anExtras,
                        const QString& aCurrentTopic);

protected:
    bool DoImport() override;

private:
    bool decompile(QString& anOutput);
    bool readSitemap(bool isIndex);
    bool readStrings();
    bool readIvb();

    // A linked page that no contents entry names: its topic, made at once, after the tree.
    QString linkedPageTopic(const QString& aKey, const QString& aFile);
    // Every file below the help's root by its page key (made once, when a link first needs it).
    void indexFiles(const QString& aRoot);

    QString FOutputFolder;                   // with a trailing "/"
    QString FOutputRoot;                     // the same, resolved, without the trailing "/"
    QHash<QString, QString> FFileToTopicId;  // page key (pageKey) -> topic id
    TFxnImportPages FPages;                  // the pages read, shared among their entries
    QString FCurrentPageFolder;              // the folder of the page being read
    int FDeadLinks = 0;                      // links dropped: their page is nowhere
    QMap<qint64, QString> FStringList;
    QHash<QString, QString> FDeadPaths;   // resolved link path -> "" (leads nowhere) or its key
    QStringList FLinkedPages;             // pages only links name, in link order
    QHash<QString, QString> FFilesByKey;  // page key -> the file's path below the root
    bool FFilesIndexed = false;
    QString FLastTopic;  // the topic made last (tree or linked page)
    int FTopLevel = 0;   // the level of the tree's top entries
    TChmTree FKeywordsTree;
    TChmTree FTocTree;
};

}  // namespace fxn

// The ePub importer: the package unpacked with capped sizes into a private folder, the package
// document found through "META-INF/container.xml", its manifest read for the navigation file,
// the navigation map read into a tree; on request one topic per navigation point with the
// content of its page, links between pages rewritten to topic links.
#pragma once

#include <QHash>
#include <memory>
#include <vector>

#include "import/u_Cli_ImporterBase.h"

namespace fxn {

struct TEPubTOCItem {
    QString sName;
    QString sUrl;  // as written, fragment included
    QString sAssociatedTopicId;
    int nHelpContext = -1;
};
using TEPubTree = TFxnImportTree<TEPubTOCItem>;

struct TEPubManifestItem {
    QString sId, sHref, sMediaType, sTopicId;
};

// A small element tree read with QXmlStreamReader: no external entity is ever loaded, depth and
// size are bounded.
struct TFxnXmlElement {
    QString Name;                        // local name
    QHash<QString, QString> Attributes;  // by local name
    QString Text;                        // the text directly inside
    std::vector<std::unique_ptr<TFxnXmlElement>> Children;
    const TFxnXmlElement* Child(const QString& aName) const;
    // The text of the element and all it holds.
    QString AllText() const;
};
// The document's top-level element, or none with the reason. A document type declaration is
// refused unless aAllowDtd.
std::unique_ptr<TFxnXmlElement> FxnReadXml(const QByteArray& aBytes, bool aAllowDtd,
                                           QString& anError);

class TFxnImporterEPub : public TFxnImporterBase {
public:
    explicit TFxnImporterEPub(const QString& aFileName);

    // Entries naming missing pages get no topic; spine pages no entry names follow at the end,
    // captioned by their titles (the whole tree when there is no navigation file).
    void AddTocToProject(const QString& aParentTopic);
    const TEPubTree& TocTree() const { return FTocTree; }
    const QHash<QString, TEPubManifestItem>& Manifest() const { return FManifestList; }

    // The package document's path named by container bytes ("" when none); the manifest of
    // package bytes (false when malformed); the navigation map of ncx bytes (false when none).
    static QString ParseContainer(const QByteArray& aBytes);
    static bool ParsePackage(const QByteArray& aBytes, QHash<QString, TEPubManifestItem>& aManifest,
                             bool& isMalformed);
    static bool ParseNavigation(const QByteArray& aBytes, TEPubTree& aTree);
    // The hrefs of the package's spine, in reading order (those the manifest names).
    static QStringList ParseSpine(const QByteArray& aBytes,
                                  const QHash<QString, TEPubManifestItem>& aManifest);
    QString RewriteLink(const QString& aTarget, const QString& anExtras,
                        const QString& aCurrentTopic);

protected:
    bool DoImport() override;

private:
    // False when the package cannot be unpacked; aLimit then says which cap it passed, if any.
    bool unpack(QString& aLimit);
    bool findPackage();
    bool readPackage();
    bool readNavigation();
    // The file below the output folder that aRelative names from aFolder, or empty.
    QString inside(const QString& aFolder, const QString& aRelative) const;

    QString FOutputFolder;  // with a trailing "/"
    QString FContentFile;
    QString FTocFile;
    TEPubTree FTocTree;
    QHash<QString, TEPubManifestItem> FManifestList;
    QStringList FSpine;  // the spine's pages, in reading order (full paths)
    QHash<QString, QString> FLinkCache;
    TFxnImportPages FPages;      // the pages read, shared among their entries
    QString FCurrentPageFolder;  // the folder of the page being read
    int FDeadLinks = 0;          // links dropped: their page is nowhere
};

}  // namespace fxn

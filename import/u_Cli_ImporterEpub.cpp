// The ePub importer.
#include "import/u_Cli_ImporterEpub.h"

#include <deque>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "platform/html/HtmlTokenizer.h"
#include "platform/zip/ZipArchive.h"
#include "richtext/RVHTMLReader.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MB. The cap is applied when a file is read and
// again in FxnReadXml.
constexpr qint64 kMaxXmlBytes = qint64(64) << 20;
// Elements own their children, so freeing a tree nests as deep as the XML did; this cap bounds it.
constexpr int kMaxXmlDepth = 256;

QString epubError(const QString& aReason) {
    return QStringLiteral("Error importing ePub file: %1").arg(aReason);
}

}  // namespace

// Looks at direct children and returns the first match. FxnReadXml stores names without their
// namespace prefix, so "opf:manifest" is found as "manifest".
const TFxnXmlElement* TFxnXmlElement::Child(const QString& aName) const {
    for (const auto& c : Children)
        if (c->Name == aName) return c.get();
    return nullptr;
}

// Uses a stack of its own, with children pushed last to first so that the first is taken next. For
// an element with the text "A", then a child holding "B", then the text "C", its own text is "AC"
// and the result is "ACB".
QString TFxnXmlElement::AllText() const {
    QString out;
    std::vector<const TFxnXmlElement*> stack{this};
    // Text directly inside comes first, then the children's in order (as labels hold it).
    while (!stack.empty()) {
        const TFxnXmlElement* e = stack.back();
        stack.pop_back();
        out += e->Text;
        for (auto it = e->Children.rbegin(); it != e->Children.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// Builds the tree as the reader moves on: open holds the path from the root to the element being
// read, so new elements and text go to its last entry. On failure it returns null with anError
// set, and a partly built tree is freed.
std::unique_ptr<TFxnXmlElement> FxnReadXml(const QByteArray& aBytes, bool aAllowDtd,
                                           QString& anError) {
    if (aBytes.size() > kMaxXmlBytes) {
        anError = QStringLiteral("The file is too large");
        return nullptr;
    }
    QXmlStreamReader reader(aBytes);
    std::unique_ptr<TFxnXmlElement> root;
    std::vector<TFxnXmlElement*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                if (!aAllowDtd) {
                    anError = QStringLiteral("A document type declaration is not allowed");
                    return nullptr;
                }
                break;
            case QXmlStreamReader::StartElement: {
                if (int(open.size()) >= kMaxXmlDepth) {
                    anError = QStringLiteral("The elements nest too deep");
                    return nullptr;
                }
                auto e = std::make_unique<TFxnXmlElement>();
                e->Name = reader.name().toString();
                for (const QXmlStreamAttribute& a : reader.attributes())
                    e->Attributes.insert(a.name().toString(), a.value().toString());
                // Taken before the move, as e is empty afterwards. The pointer stays valid because
                // moving a unique_ptr does not move the element.
                TFxnXmlElement* raw = e.get();
                if (open.empty()) {
                    if (root) {
                        anError = QStringLiteral("More than one top-level element");
                        return nullptr;
                    }
                    root = std::move(e);
                } else {
                    open.back()->Children.push_back(std::move(e));
                }
                open.push_back(raw);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!open.empty()) open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (!open.empty()) open.back()->Text += reader.text();
                break;
            default:
                break;
        }
    }
    // atEnd() is true after an error as well, so the end of the loop alone does not mean the XML
    // was well formed.
    if (reader.hasError()) {
        anError = reader.errorString();
        return nullptr;
    }
    if (!root) anError = QStringLiteral("No element");
    return root;
}

TFxnImporterEPub::TFxnImporterEPub(const QString& aFileName) : TFxnImporterBase(aFileName) {}

// The steps build on each other: unpack sets FOutputFolder, findPackage finds FContentFile there,
// readPackage fills FManifestList and FSpine from it, and readNavigation uses these to fill
// FTocTree. No topic is made here; AddTocToProject does that from the tree and the spine.
bool TFxnImporterEPub::DoImport() {
    if (!QFileInfo(FileName()).isFile()) {
        ShowError(QStringLiteral("Error importing file - Input file doesn't exist"));
        return false;
    }
    QString limit;
    if (!unpack(limit)) {
        // A package past a cap says which cap and by how much.
        ShowError(epubError(QStringLiteral("Can't decompile the ePub file") +
                            (limit.isEmpty() ? QString() : QStringLiteral(": ") + limit)));
        return false;
    }
    if (!findPackage()) {
        ShowError(epubError(QStringLiteral("Can't find the content.opf file")));
        return false;
    }
    if (!readPackage()) {
        ShowError(epubError(QStringLiteral("Can't process the content.opf file")));
        return false;
    }
    if (!readNavigation()) {
        ShowError(epubError(QStringLiteral("Can't process the table of contents file")));
        return false;
    }
    return true;
}

bool TFxnImporterEPub::unpack(QString& aLimit) {
    FOutputFolder = WorkFolder();
    if (FOutputFolder.isEmpty()) return false;
    try {
        zip::Limits limits;
        // At most 20000 entries, and 1 shifted left by 30, or 1,073,741,824 bytes (1 GB), in
        // total. A limit error puts its text in aLimit; after another failure that stays empty and
        // DoImport shows the bare message.
        limits.MaxEntries = 20000;
        limits.MaxTotalBytes = qint64(1) << 30;
        zip::ExtractAll(FileName(), FOutputFolder, limits);
        return true;
    } catch (const zip::ZipLimitError& e) {
        aLimit = QString::fromStdString(e.what());
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// Resolves aRelative, as written in a file of aFolder, from the output folder: with aFolder at
// "OEBPS/text", "../a.xhtml" is looked up as "OEBPS/text/../a.xhtml". The result is empty for an
// empty path or a name that is no file, which lets callers try one candidate after another.
QString TFxnImporterEPub::inside(const QString& aFolder, const QString& aRelative) const {
    if (aRelative.isEmpty()) return {};
    const QString rel = QDir(FOutputFolder).relativeFilePath(aFolder);
    const QString joined = rel == QLatin1String(".") ? aRelative : rel + u'/' + aRelative;
    const QString found = ResolveInside(FOutputFolder, joined);
    return QFileInfo(found).isFile() ? found : QString();
}

// Takes the first entry with both attributes whose media type contains "oebps-package", in upper
// or lower case. An empty result can mean bad XML as well as no such entry.
QString TFxnImporterEPub::ParseContainer(const QByteArray& aBytes) {
    QString error;
    auto doc = FxnReadXml(aBytes, false, error);
    if (!doc || doc->Name != QLatin1String("container")) return {};
    const TFxnXmlElement* rootfiles = doc->Child(QStringLiteral("rootfiles"));
    if (!rootfiles) return {};
    for (const auto& f : rootfiles->Children) {
        const auto type = f->Attributes.constFind(QStringLiteral("media-type"));
        const auto path = f->Attributes.constFind(QStringLiteral("full-path"));
        if (type == f->Attributes.constEnd() || path == f->Attributes.constEnd()) continue;
        if (type->contains(QLatin1String("oebps-package"), Qt::CaseInsensitive)) return *path;
    }
    return {};
}

bool TFxnImporterEPub::findPackage() {
    LogStatus(QStringLiteral("Looking for content.opf file") + QStringLiteral("..."), -1, -1);
    const QString container = inside(FOutputFolder, QStringLiteral("META-INF/container.xml"));
    QByteArray bytes;
    if (container.isEmpty() || !ReadFileCapped(container, kMaxXmlBytes, bytes)) return false;
    QString error;
    // Parsed here just to tell apart the causes of an empty ParseContainer result: bad XML ends
    // the import, while a container that names no package goes on to the usual places below.
    if (!FxnReadXml(bytes, false, error)) return false;
    FContentFile = inside(FOutputFolder, ParseContainer(bytes));
    if (FContentFile.isEmpty())
        FContentFile = inside(FOutputFolder, QStringLiteral("OEBPS/content.opf"));
    if (FContentFile.isEmpty()) FContentFile = inside(FOutputFolder, QStringLiteral("content.opf"));
    return !FContentFile.isEmpty();
}

// isMalformed is set when the XML reads but expected elements are missing; unreadable XML returns
// false with it unset. Entries are added to aManifest without clearing it, so readPackage empties
// it first.
bool TFxnImporterEPub::ParsePackage(const QByteArray& aBytes,
                                    QHash<QString, TEPubManifestItem>& aManifest,
                                    bool& isMalformed) {
    isMalformed = false;
    QString error;
    auto doc = FxnReadXml(aBytes, false, error);
    if (!doc) return false;
    const TFxnXmlElement* manifest = doc->Child(QStringLiteral("manifest"));
    if (doc->Name != QLatin1String("package") || !doc->Child(QStringLiteral("metadata")) ||
        !manifest) {
        isMalformed = true;
        return false;
    }
    for (const auto& item : manifest->Children) {
        const auto& a = item->Attributes;
        if (!a.contains(QStringLiteral("id")) || !a.contains(QStringLiteral("href")) ||
            !a.contains(QStringLiteral("media-type")))
            continue;
        TEPubManifestItem m;
        m.sId = a.value(QStringLiteral("id"));
        m.sHref = a.value(QStringLiteral("href"));
        m.sMediaType = a.value(QStringLiteral("media-type"));
        aManifest.insert(m.sId, m);
    }
    return true;
}

// The order of the itemref elements is the reading order, which the manifest's hash does not keep,
// so it is returned as a list. References to ids the manifest lacks are passed over.
QStringList TFxnImporterEPub::ParseSpine(const QByteArray& aBytes,
                                         const QHash<QString, TEPubManifestItem>& aManifest) {
    QString error;
    auto doc = FxnReadXml(aBytes, false, error);
    const TFxnXmlElement* spine = doc ? doc->Child(QStringLiteral("spine")) : nullptr;
    if (!spine) return {};
    QStringList out;
    for (const auto& ref : spine->Children) {
        if (ref->Name != QLatin1String("itemref")) continue;
        auto m = aManifest.constFind(ref->Attributes.value(QStringLiteral("idref")));
        if (m != aManifest.constEnd() && !m->sHref.isEmpty()) out << m->sHref;
    }
    return out;
}

bool TFxnImporterEPub::readPackage() {
    LogStatus(QStringLiteral("Processing content.opf file") + QStringLiteral("..."), -1, -1);
    FTocFile.clear();
    FManifestList.clear();
    QByteArray bytes;
    if (!ReadFileCapped(FContentFile, kMaxXmlBytes, bytes)) return false;
    bool malformed = false;
    const bool ok = ParsePackage(bytes, FManifestList, malformed);
    if (malformed) ShowError(epubError(QStringLiteral("Content.opf file is malformed")));
    FSpine.clear();
    const QString opfFolder = QFileInfo(FContentFile).absolutePath();
    if (ok)
        for (const QString& href : ParseSpine(bytes, FManifestList)) {
            // The address is tried as written and then percent-decoded, so "part%201.xhtml" can
            // find "part 1.xhtml". A page the spine names twice is kept at its first place.
            QString page = inside(opfFolder, href);
            if (page.isEmpty()) page = inside(opfFolder, QUrl::fromPercentEncoding(href.toUtf8()));
            if (!page.isEmpty() && !FSpine.contains(page)) FSpine << page;
        }
    return ok;
}

// A document type is allowed here, unlike in the other parsers, as NCX files commonly declare one.
// aTree is cleared at once, so a failure leaves it empty.
bool TFxnImporterEPub::ParseNavigation(const QByteArray& aBytes, TEPubTree& aTree) {
    aTree.Clear();
    QString error;
    auto doc = FxnReadXml(aBytes, true, error);
    if (!doc || doc->Name != QLatin1String("ncx") || doc->Children.empty()) return false;
    const TFxnXmlElement* navMap = doc->Child(QStringLiteral("navMap"));
    if (!navMap) return false;
    // Depth first, in document order: each navPoint under the entry of its enclosing one.
    struct Pending {
        const TFxnXmlElement* element;
        TEPubTree::Node* parent;
    };
    std::vector<Pending> stack;
    // Points go on the stack last to first. For points 1 (holding 1.1) and 2, taking 1 adds its
    // node and pushes 1.1 above 2, so the nodes are made as 1, 1.1, 2. A parent's node exists
    // before its children are taken, which is why Pending can hold it.
    for (auto it = navMap->Children.rbegin(); it != navMap->Children.rend(); ++it)
        if ((*it)->Name == QLatin1String("navPoint")) stack.push_back({it->get(), nullptr});
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        TEPubTree::Node* n = aTree.AddChild(p.parent);
        if (const TFxnXmlElement* label = p.element->Child(QStringLiteral("navLabel")))
            if (const TFxnXmlElement* text = label->Child(QStringLiteral("text")))
                n->Item.sName = text->AllText().trimmed();
        if (const TFxnXmlElement* content = p.element->Child(QStringLiteral("content")))
            n->Item.sUrl = content->Attributes.value(QStringLiteral("src"));
        for (auto it = p.element->Children.rbegin(); it != p.element->Children.rend(); ++it)
            if ((*it)->Name == QLatin1String("navPoint")) stack.push_back({it->get(), n});
    }
    return true;
}

// Looks for the navigation file under the manifest id "ncx", then at two usual places. With no
// such file but a spine it succeeds with an empty tree, and AddTocToProject makes the topics from
// the spine. A file that is found but can't be parsed fails the import even when there is a spine.
bool TFxnImporterEPub::readNavigation() {
    LogStatus(QStringLiteral("Processing content.opf file") + QStringLiteral("..."), -1, -1);
    FTocTree.Clear();
    const QString opfFolder = QFileInfo(FContentFile).absolutePath();
    auto ncx = FManifestList.constFind(QStringLiteral("ncx"));
    if (ncx != FManifestList.constEnd()) {
        FTocFile = inside(opfFolder, ncx->sHref);
        if (FTocFile.isEmpty())
            FTocFile = inside(opfFolder, QUrl::fromPercentEncoding(ncx->sHref.toUtf8()));
    }
    if (FTocFile.isEmpty()) FTocFile = inside(FOutputFolder, QStringLiteral("OEBPS/toc.ncx"));
    if (FTocFile.isEmpty()) FTocFile = inside(FOutputFolder, QStringLiteral("toc.ncx"));
    // Without a navigation file the spine gives the tree.
    if (FTocFile.isEmpty()) return !FSpine.isEmpty();
    QByteArray bytes;
    if (!ReadFileCapped(FTocFile, kMaxXmlBytes, bytes)) return false;
    return ParseNavigation(bytes, FTocTree);
}

// Makes topics for the navigation entries, then for spine pages without one, and reads the pages
// last. The topics come first because RewriteLink, called while a page is read, has to know the
// topics of pages read later.
void TFxnImporterEPub::AddTocToProject(const QString& aParentTopic) {
    TFxnDataControlsLock lock;
    TFxnTopics& topics = TmodDataConnection::Instance()->Topics();
    QString previousTopic = aParentTopic;
    const int initialLevel = topics.GetTopicLevel(aParentTopic);
    const QString navFolder =
        FTocFile.isEmpty() ? FOutputFolder : QFileInfo(FTocFile).absolutePath();
    // The page of an entry: its address without the fragment, from the navigation's folder.
    const auto pageOf = [&](const QString& anUrl) {
        QString url = anUrl;
        if (const qsizetype hash = url.indexOf(u'#'); hash >= 0) url = url.left(hash);
        QString page = inside(navFolder, url);
        if (page.isEmpty()) page = inside(FOutputFolder + QStringLiteral("OEBPS"), url);
        if (page.isEmpty()) page = inside(FOutputFolder, url);
        if (page.isEmpty()) page = inside(navFolder, QUrl::fromPercentEncoding(url.toUtf8()));
        return page;
    };
    const std::vector<TEPubTree::Node*> all = FTocTree.Walk();
    const int total = int(all.size());
    int index = 0, missing = 0;
    // New topics form a chain: a topic is placed by its level relative to previousTopic, whose
    // level is read before the new one is made. previousTopic then moves on to the new id.
    const auto create = [&](const QString& aCaption, int aLevel) {
        const int previousLevel = topics.GetTopicLevel(previousTopic);
        const QString id = topics.CreateTopic();
        PlaceTopic(id, aLevel, previousTopic, previousLevel);
        topics.SetTopicCaption(id, aCaption);
        previousTopic = id;
        return id;
    };
    for (TEPubTree::Node* n : all) {
        TEPubTOCItem& item = n->Item;
        LogStatus(QStringLiteral("Creating topic \"%1\"").arg(item.sName), index, total);
        ++index;
        const bool url = IsLikelyUrl(item.sUrl);
        const QString page = url ? QString() : pageOf(item.sUrl);
        if (!url && page.isEmpty()) {
            ++missing;  // an entry naming no page of the package gets no topic
            continue;
        }
        const QString caption = FxnImportCaption(item.sName);
        // The level counts from the parent: Depth 0 under a parent at level 1 gives 0 + 1 + 1 = 2,
        // the level the spine pages get below.
        const QString id = create(caption, n->Depth + initialLevel + 1);
        if (url) {
            topics.SetTopicKind(id, FxnTopicKindValue(TFxnTopicKind::Url));
            topics.SetTopicUrlLink(id, item.sUrl);
        } else {
            topics.SetTopicHelpId(id, caption);
            const qsizetype hash = item.sUrl.indexOf(u'#');
            // Entries may share a page: "ch1.xhtml" and "ch1.xhtml#s2" are both entered under the
            // same page, with an empty fragment and with "s2".
            FPages.AddEntry(page, hash < 0 ? QString() : item.sUrl.mid(hash + 1), id);
        }
        item.sAssociatedTopicId = id;
    }
    // Spine pages that no entry names follow at the end, in reading order.
    int added = 0;
    for (const QString& page : FSpine) {
        if (!FPages.FirstTopic(page).isEmpty()) continue;
        QString title = PageTitle(page);
        if (title.isEmpty()) title = QFileInfo(page).completeBaseName();
        const QString caption = FxnImportCaption(title);
        previousTopic = aParentTopic;  // top level, after what exists
        const QString id = create(caption, initialLevel + 1);
        topics.SetTopicHelpId(id, caption);
        FPages.AddEntry(page, QString(), id);
        ++added;
    }
    if (missing > 0 || added > 0)
        LogWarning(QStringLiteral("%1 navigation entries name no page of the package and got no "
                                  "topic; %2 pages of the reading order that no entry names "
                                  "were added at the end")
                       .arg(missing)
                       .arg(added));
    const TFxnPictureRootScope confined(FOutputFolder);
    const TFxnPictureImportScope pictures;
    QStringList warnings;
    index = 0;
    const int pageCount = int(FPages.Pages().size());
    // The editors hold the styles of the pages' items until they are stored.
    std::deque<TempEditor> editors;
    for (const QString& page : FPages.Pages()) {
        const QString topic = FPages.FirstTopic(page);
        LogStatus(QStringLiteral("Updating topic \"%1\"").arg(topics.GetTopicCaption(topic)), index,
                  pageCount);
        ++index;
        topics.SetCurrentTopic(topic);
        // Set before InsertFile, because RewriteLink resolves a relative address from this folder
        // while the page is being read.
        FCurrentPageFolder = QFileInfo(page).absolutePath();
        // A deque leaves its earlier elements in place as it grows at the end, so references to
        // editors already filled stay valid.
        TempEditor& editor = editors.emplace_back(
            [this, topic](const QString& target, const QString& extras, QString& tag) {
                if (!target.isEmpty()) tag = RewriteLink(target, extras, topic);
            });
        TFxnEditor::Instance().InsertFile(editor.get(), page);
        FPages.SplitPage(page, *editor.get(), warnings);
    }
    FCurrentPageFolder.clear();
    StorePages(FPages, warnings, FDeadLinks);
}

// Returns the tag for a link met in a page, or an empty one to drop it. A fragment stays in the
// current topic and web and mail addresses become URL links. A relative address is looked up as a
// page in FPages, then by file name among the navigation entries.
QString TFxnImporterEPub::RewriteLink(const QString& aTarget, const QString& anExtras,
                                      const QString& aCurrentTopic) {
    if (aTarget.startsWith(u'#'))
        return LinkTag(QStringLiteral("topiclink"), aCurrentTopic, aTarget.mid(1));
    if (IsLikelyUrl(aTarget) || IsValidMailtoLink(aTarget))
        return LinkTag(QStringLiteral("urltopic"), aTarget, anExtras);
    QString path = aTarget;
    QString fragment;
    // The fragment is cut first, then the query: "a.xhtml?x=1#s" gives the fragment "s" and the
    // path "a.xhtml".
    if (const qsizetype hash = path.indexOf(u'#'); hash >= 0) {
        fragment = path.mid(hash + 1);
        path = path.left(hash);
    }
    if (const qsizetype query = path.indexOf(u'?'); query >= 0) path = path.left(query);
    path.replace(u'\\', u'/');
    // The page the link names from the page being read, when it is one imported.
    QString file;
    if (!FCurrentPageFolder.isEmpty() && !path.isEmpty()) {
        file = inside(FCurrentPageFolder, path);
        if (file.isEmpty())
            file = inside(FCurrentPageFolder, QUrl::fromPercentEncoding(path.toUtf8()));
    }
    QString topic = file.isEmpty() ? QString() : FPages.FirstTopic(file);
    const QString document = path.mid(path.lastIndexOf(u'/') + 1);
    if (topic.isEmpty()) {
        // Results are cached by lower-case file name, empty ones too, so a name that is not found
        // costs one walk of the tree.
        auto cached = FLinkCache.constFind(document.toLower());
        if (cached != FLinkCache.constEnd()) {
            topic = *cached;
        } else {
            // An empty name is contained in every address, so without this test it would match the
            // first entry that has a topic.
            if (!document.isEmpty())
                for (TEPubTree::Node* n : FTocTree.Walk())
                    if (!n->Item.sAssociatedTopicId.isEmpty() &&
                        n->Item.sUrl.contains(document, Qt::CaseInsensitive)) {
                        topic = n->Item.sAssociatedTopicId;
                        break;
                    }
            FLinkCache.insert(document.toLower(), topic);
        }
    }
    if (topic.isEmpty()) {
        // A page that is nowhere in the package, or a file of it that is no imported page (a
        // style sheet, a font), keeps its text without the link: as a link to a file of its
        // own it would lead nowhere in any output.
        ++FDeadLinks;
        return QString();
    }
    return LinkTag(QStringLiteral("topiclink"), topic, fragment);
}

}  // namespace fxn

// The CHM importer.
#include "import/u_Cli_ImporterChm.h"

#include <algorithm>

#include <deque>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.Topics_Fast.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "import/u_Cli_ChmArchive.h"
#include "platform/container/Container.h"
#include "platform/html/HtmlTokenizer.h"
#include "richtext/RVHTMLReader.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Sitemaps of more than 64 MiB are not parsed: the capped read fails, which readSitemap reports
// for the contents but passes over silently for the index.
constexpr qint64 kMaxSitemapBytes = qint64(64) << 20;
// This 256 MiB cap covers "#STRINGS" and "#IVB". When either read fails the import goes on, and
// the contents entries keep their default help context of -1.
constexpr qint64 kMaxDataFileBytes = qint64(256) << 20;
constexpr int kToolTimeLimitMs = 300000;
// the files of a help's folder looked at for pages only links name (a compiled help holds at
// most 20,000; a decompiled project's folder may hold others)
constexpr int kMaxIndexedFiles = 100000;

// Cuts at the first "#", as hashPart does, so the two split an address without loss: "a.htm#b#c"
// gives "a.htm" here and "b#c" there. An address without "#" comes back whole.
QString withoutHash(const QString& anUrl) {
    const qsizetype hash = anUrl.indexOf(u'#');
    return hash < 0 ? anUrl : anUrl.left(hash);
}

// The "#" part of an address, as written.
QString hashPart(const QString& anUrl) {
    const qsizetype hash = anUrl.indexOf(u'#');
    return hash < 0 ? QString() : anUrl.mid(hash + 1);
}

// A page's path below the help's root as pages are looked up: "." and ".." parts resolved, in
// lower case (the help viewer ignores the case of file names).
QString pageKey(const QString& aPath) {
    // Percent escapes are not decoded here, so callers holding an address decode it first, while
    // indexFiles passes real file names as they are. For example "Html\..\Img/./A.htm" becomes
    // "img/a.htm". A path that resolves to the root itself gives an empty key, and one that climbs
    // above the root keeps its leading "..".
    QString p = aPath;
    p.replace(u'\\', u'/');
    p = QDir::cleanPath(p);
    while (p.startsWith(QLatin1String("./"))) p.remove(0, 2);
    while (p.startsWith(u'/')) p.remove(0, 1);
    return p == u'.' ? QString() : p.toLower();
}

// Whether a file is a page the HTML reader takes.
bool isPageFile(const QString& aFile) {
    // Only the suffix counts, in any letter case; the content is not looked at. RewriteLink relies
    // on this to keep linked pictures or downloads from becoming topics.
    const QString suffix = QFileInfo(aFile).suffix().toLower();
    return suffix == u"htm" || suffix == u"html" || suffix == u"xhtml";
}

IFxnCliOptionsSettings* optionsSettings() {
    auto& locator = container::ServiceLocator::global();
    return locator.isRegistered<IFxnCliOptionsSettings>()
               ? &locator.resolve<IFxnCliOptionsSettings>()
               : nullptr;
}

}  // namespace

TFxnImporterChm::TFxnImporterChm(const QString& aFileName) : TFxnImporterBase(aFileName) {}

// Works on the directory alone and unpacks nothing, so a bad file is refused before the work
// folder is emptied or written to. The first failing entry ends the check and leaves its
// explanation in aReason.
bool TFxnImporterChm::CheckCompiledFile(const QString& aFileName, QString& aReason) {
    // The directory as its chunks hold it, read without chmlib: its own enumeration misses
    // entries of files written by chmcmd, and opening a file whose compressed section is laid
    // out wrongly can crash it (the unpacking checks that layout before it opens the file).
    QList<TFxnChmEntry> entries;
    if (!TFxnChmArchive::ReadDirectory(aFileName, entries, aReason)) return false;
    qint64 bytes = 0;
    for (const TFxnChmEntry& e : entries) {
        const QString name = QString::fromUtf8(e.sName);
        // Compares whole path parts, so "a/../b" is refused while a name such as "a..b" passes
        // this test.
        if (name.split(u'/').contains(QLatin1String(".."))) {
            aReason = QStringLiteral("The entry \"%1\" climbs out of its folder").arg(name);
            return false;
        }
        // Applies to file entries only; other entries in the directory may have no relative path
        // without failing the check.
        if (TFxnChmArchive::IsFileEntry(e) && TFxnChmArchive::RelativePath(e.sName).isEmpty()) {
            aReason = QStringLiteral("The entry \"%1\" has no place in a folder").arg(name);
            return false;
        }
        // Each length is cut to one byte over the limit before it is added. A huge unsigned 64-bit
        // length would otherwise turn negative as qint64 and lower the sum. As the total is tested
        // after each addition, it cannot overflow either.
        bytes += qint64(std::min<quint64>(e.nLength, quint64(TFxnChmArchive::kMaxTotalBytes) + 1));
        if (bytes > TFxnChmArchive::kMaxTotalBytes) {
            aReason = QStringLiteral("The file holds too many or too large entries");
            return false;
        }
    }
    return true;
}

bool TFxnImporterChm::DoImport() {
    if (!QFileInfo(FileName()).isFile()) {
        ShowError(QStringLiteral("Error importing file - Input file doesn't exist"));
        return false;
    }
    QString output;
    if (!decompile(output)) {
        ShowError(QStringLiteral("Error importing CHM file - Can't decompile the CHM file") +
                  QStringLiteral("\r\n") + output);
        return false;
    }
    // The order matters: readIvb writes help contexts into the contents tree and finds its pages
    // through the string table, so both must be filled first. The results of the two sitemap reads
    // are not used here, because a missing index is no failure and the contents are judged by
    // their entry count below.
    readSitemap(false);
    if (readStrings()) readIvb();
    readSitemap(true);
    // Nothing read is no import (a damaged or cut file).
    if (FTocTree.Count() > 0) return true;
    // Without a .hhc file readSitemap has already shown its own error, so this message is kept for
    // a contents file that was found but gave no entries.
    if (!FindFirstFileNoCase(FOutputFolder, QStringLiteral("*.hhc")).isEmpty())
        ShowError(
            QStringLiteral("Error importing CHM file - The table of contents names no topic"));
    return false;
}

bool TFxnImporterChm::decompile(QString& anOutput) {
    LogStatus(QStringLiteral("Decompiling CHM file") + QStringLiteral("..."), -1, -1);
    // A project file is read where it lies: its own folder becomes the output folder, and the
    // return comes before the steps for compiled files, which check, empty and fill a work folder.
    if (QFileInfo(FileName()).suffix().compare(QLatin1String("hhp"), Qt::CaseInsensitive) == 0) {
        LogStatus(QStringLiteral("CHM file already decompiled"), -1, -1);
        FOutputFolder = QFileInfo(FileName()).absolutePath() + u'/';
        SetOutputPath(FOutputFolder);
        return true;
    }
    IFxnCliOptionsSettings* options = optionsSettings();
    const bool useSystem = options && options->GetChmDecompilerUseSystem();
    QString reason;
    if (!CheckCompiledFile(FileName(), reason)) {
        anOutput = reason;
        return false;
    }
    FOutputFolder = WorkFolder();
    if (FOutputFolder.isEmpty()) return false;
    // Files left in the folder could otherwise be picked up as this help's own, since the sitemaps
    // are found by pattern ("*.hhc", "*.hhk") and not by name.
    ResolveServiceFiles().DeleteDirectoryContent(FOutputFolder, false);
    const QString file = QFileInfo(FileName()).absoluteFilePath();
    // The built-in decompiler unpacks in this process and answers alone: no outside program
    // runs on a file from someone else unless the author chose the system decompiler.
    if (!useSystem) {
        if (TFxnChmArchive::ExtractAll(file, FOutputFolder, reason)) return true;
        // A failed unpacking may have written part of the files; they are removed so that no half
        // help stays behind.
        ResolveServiceFiles().DeleteDirectoryContent(FOutputFolder, false);
        anOutput = reason;
        return false;
    }
    const QString tool = GetSystemDirectoryPath() + QStringLiteral("extract_chmLib");
    if (!QFileInfo(tool).isExecutable()) {
        anOutput = reason;
        return false;
    }
    // Both paths are handed over absolute or cleaned because the tool runs with its own folder as
    // the working folder. cleanPath also drops the trailing "/" of FOutputFolder.
    return RunProgramAndWait(QFileInfo(tool).absolutePath(), tool,
                             {file, QDir::cleanPath(FOutputFolder)}, anOutput, std::nullopt, {},
                             kToolTimeLimitMs);
}

// Walks the tags once, with "current" as the entry last opened and pendingChild set between a UL
// and its first OBJECT. For a UL holding A, then a nested UL with B, then C: A is a top entry, B
// becomes its child, the closing UL goes back to A, and C is inserted after A.
bool TFxnImporterChm::ParseSitemap(const QByteArray& aBytes, bool isIndex, TChmTree& aTree) {
    aTree.Clear();
    const QString text = RVDecodeHTMLBytes(aBytes);
    html::Tokenizer tokenizer(text);
    html::Token t;
    bool started = false;
    TChmTree::Node* current = nullptr;
    bool pendingChild = false;
    while (tokenizer.next(t)) {
        if (t.kind != html::TokenKind::StartTag && t.kind != html::TokenKind::EndTag) continue;
        const bool start = t.kind == html::TokenKind::StartTag;
        // All before the first UL is skipped, so an OBJECT with general properties at the head of
        // the file makes no entry. That first UL does not set pendingChild, as there is no entry
        // yet to be a parent.
        if (!started) {
            started = start && t.name == QLatin1String("ul");
            continue;
        }
        if (start && t.name == QLatin1String("object")) {
            // At the first OBJECT current is still null, and that entry starts the top level.
            // Later ones follow current as siblings, or go below it when a UL has just opened.
            current = pendingChild ? aTree.AddChild(current) : aTree.InsertAfter(current);
            pendingChild = false;
        } else if (start && t.name == QLatin1String("param")) {
            // A PARAM ahead of the first OBJECT has no entry to belong to.
            if (!current) continue;
            // Parameter names are matched in any letter case; names other than "Name" and "Local"
            // are ignored.
            const QString name = t.attributeValue(u"name").toUpper();
            if (name == QLatin1String("NAME")) {
                // An index entry names its keyword first, then each of its pages ("Name" and
                // "Local" pairs): the keyword is the first name.
                if (!isIndex || current->Item.sName.isEmpty())
                    current->Item.sName = t.attributeValue(u"value");
            } else if (name == QLatin1String("LOCAL")) {
                const QString value = t.attributeValue(u"value");
                if (isIndex) {
                    // The two lists grow together, one item each per "Local", so the same position
                    // in both describes one page. AddKeywordsToProject depends on that.
                    current->Item.aUrlList << withoutHash(value);
                    current->Item.aAnchorList << hashPart(value);
                } else {
                    // In the contents an entry has one page; a repeated "Local" replaces the
                    // earlier one.
                    current->Item.sUrl = withoutHash(value);
                    current->Item.sAnchor = hashPart(value);
                }
            }
        } else if (t.name == QLatin1String("ul")) {
            if (start) {
                pendingChild = true;
            } else {
                // Going up is right only if the closing list held an entry. After an empty UL,
                // current is still the entry that would have been its parent, so only the pending
                // flag is cleared.
                if (!pendingChild && current) current = current->Parent;
                pendingChild = false;
            }
        }
    }
    return started;
}

bool TFxnImporterChm::readSitemap(bool isIndex) {
    LogStatus((isIndex ? QStringLiteral("Parsing keywords file")
                       : QStringLiteral("Parsing table of contents file")) +
                  QStringLiteral("..."),
              -1, -1);
    const QString file = FindFirstFileNoCase(
        FOutputFolder, isIndex ? QStringLiteral("*.hhk") : QStringLiteral("*.hhc"));
    QByteArray bytes;
    if (file.isEmpty() || !ReadFileCapped(file, kMaxSitemapBytes, bytes)) {
        // A help without an index is normal, so only a missing or unreadable contents file is
        // reported.
        if (!isIndex)
            ShowError(
                QStringLiteral("Error importing CHM file - Table of contents file doesn't exist"));
        return false;
    }
    return ParseSitemap(bytes, isIndex, isIndex ? FKeywordsTree : FTocTree);
}

// Keys are byte offsets, taken before decoding, because "#IVB" refers to strings by their byte
// position. The bytes 0, "ab", 0, "c", 0 give 0 -> "", 1 -> "ab" and 4 -> "c". Bytes after the
// last zero are an unfinished string and are left out.
QMap<qint64, QString> TFxnImporterChm::ParseStrings(const QByteArray& aBytes) {
    QMap<qint64, QString> out;
    qint64 begin = 0;
    for (qint64 i = 0; i < aBytes.size(); ++i) {
        if (aBytes[i] != '\0') continue;
        out.insert(begin, DecodeUtf8OrCp1252(aBytes.mid(begin, i - begin)));
        begin = i + 1;
    }
    return out;
}

bool TFxnImporterChm::readStrings() {
    LogStatus(QStringLiteral("Parsing string file") + QStringLiteral("..."), -1, -1);
    // Cleared before reading, so a failed read leaves no strings of an earlier run.
    FStringList.clear();
    QByteArray bytes;
    const QString file = FOutputFolder + QStringLiteral("#STRINGS");
    if (!ReadFileCapped(file, kMaxDataFileBytes, bytes)) return false;
    FStringList = ParseStrings(bytes);
    return true;
}

bool TFxnImporterChm::readIvb() {
    LogStatus(QStringLiteral("Parsing IVB file") + QStringLiteral("..."), -1, -1);
    const QString file = FindFirstFileNoCase(FOutputFolder, QStringLiteral("#IVB"));
    QByteArray bytes;
    if (file.isEmpty() || !ReadFileCapped(file, kMaxDataFileBytes, bytes)) return false;
    // The first four bytes come ahead of the records; a file with nothing after them is valid and
    // sets no help context.
    if (bytes.size() <= 4) return true;
    // The first contents entry of each page, in tree order.
    QHash<QString, TChmTree::Node*> firstOfPage;
    for (TChmTree::Node* n : FTocTree.Walk())
        if (!firstOfPage.contains(n->Item.sUrl)) firstOfPage.insert(n->Item.sUrl, n);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    // Records are 8 bytes, a little-endian context followed by a string offset. With 20 bytes they
    // start at 4 and 12; a cut record at the end is not read.
    for (qsizetype at = 4; at + 8 <= bytes.size(); at += 8) {
        const qint32 context = qFromLittleEndian<qint32>(p + at);
        const qint32 offset = qFromLittleEndian<qint32>(p + at + 4);
        auto s = FStringList.constFind(offset);
        // An offset must hit the start of a string; one pointing into the middle of a string is
        // skipped.
        if (s == FStringList.constEnd()) continue;
        // The string must equal the entry's page exactly, letter case included. If several records
        // name one page, the last one sets its context.
        if (TChmTree::Node* n = firstOfPage.value(*s)) n->Item.nHelpContext = context;
    }
    return true;
}

// Works in three passes: topics for the whole tree first, then the pages they name, then storing.
// All contents topics must exist before a page is read, since RewriteLink looks up link targets in
// FFileToTopicId.
void TFxnImporterChm::AddTocToProject(const QString& aParentTopic) {
    TFxnDataControlsLock lock;
    TmodDataConnection& c = *TmodDataConnection::Instance();
    TFxnTopics& topics = c.Topics();
    const QString root = topics.GetProjectTopic();
    // The parent topic stands in as the "previous" one, so PlaceTopic can put the first entry
    // below it by comparing levels.
    QString previousTopic = aParentTopic;
    const int initialLevel = topics.GetTopicLevel(aParentTopic);
    int previousLevel = initialLevel;
    const std::vector<TChmTree::Node*> all = FTocTree.Walk();
    const int total = int(all.size());
    int index = 0;
    for (TChmTree::Node* n : all) {
        TChmTOCItem& item = n->Item;
        LogStatus(QStringLiteral("Creating topic \"%1\"").arg(item.sName), index, total);
        ++index;
        const QString caption = FxnImportCaption(item.sName);
        // An entry with a web address becomes a topic holding that address. It gets no page key,
        // so links and index entries are not matched to it by file.
        const bool url = IsLikelyUrl(item.sUrl);
        const QString id =
            url ? c.Topics_Fast().CreateTopic_Fast(caption, 2, item.sUrl, QString(), -1)
                : c.Topics_Fast().CreateTopic_Fast(caption, 0, QString(), caption,
                                                   item.nHelpContext);
        // Under a parent at level 2, top entries get level 3 and their children level 4.
        const int level = n->Depth + initialLevel + 1;
        PlaceTopic(id, level, previousTopic, previousLevel);
        item.sAssociatedTopicId = id;
        const QString key = pageKey(QUrl::fromPercentEncoding(item.sUrl.toUtf8()));
        // The first entry naming a page keeps it; links and keywords start from that topic, and
        // the anchor may later lead to another entry's topic.
        if (!url && !FFileToTopicId.contains(key)) FFileToTopicId.insert(key, id);
        previousTopic = id;
        previousLevel = level;
    }
    // pages only links name follow the tree's last top entry
    for (TChmTree::Node* n = FTocTree.First(); n; n = n->Next)
        FLastTopic = n->Item.sAssociatedTopicId;
    FTopLevel = initialLevel + 1;
    // RewriteLink tests by prefix whether a target lies below this folder, so it must be set
    // before the first page is read. If it comes out empty, RewriteLink falls back to the cleaned
    // FOutputFolder.
    FOutputRoot = QFileInfo(FOutputFolder).canonicalFilePath();
    // Each page is read once and shared among the entries naming it.
    std::vector<TChmTree::Node*> firstOfPage;
    for (TChmTree::Node* n : all) {
        const TChmTOCItem& item = n->Item;
        const QString topic = item.sAssociatedTopicId;
        if (topic == root || FxnTopicKindOf(topics.GetTopicKind(topic)) != TFxnTopicKind::Normal)
            continue;
        // The name is tried as written first, so a file really called "a%20b.htm" is found before
        // the decoded "a b.htm" is tried.
        QString page = ResolveInside(FOutputFolder, item.sUrl);
        if (page.isEmpty())
            page = ResolveInside(FOutputFolder, QUrl::fromPercentEncoding(item.sUrl.toUtf8()));
        if (page.isEmpty() || !QFileInfo(page).isFile()) continue;  // its topic stays empty
        // Tested before AddEntry, which gives the page its first topic. firstOfPage thus gets one
        // node per distinct page, in the order of FPages, and the loop below uses it by the same
        // index for the progress text.
        if (FPages.FirstTopic(page).isEmpty()) firstOfPage.push_back(n);
        FPages.AddEntry(page, item.sAnchor, topic);
    }
    index = 0;
    const int pageCount = int(FPages.Pages().size());
    const TFxnPictureRootScope confined(FOutputFolder);
    const TFxnPictureImportScope pictures;
    QStringList warnings;
    // The editors hold the styles of the pages' items until they are stored.
    std::deque<TempEditor> editors;
    // Pages only links name join the list as they are found, after the contents' pages.
    for (qsizetype at = 0; at < FPages.Pages().size(); ++at) {
        // Copied, not referenced: reading the page can append linked pages to this very list,
        // which may move its items.
        const QString page = FPages.Pages()[at];
        const QString name = size_t(index) < firstOfPage.size()
                                 ? firstOfPage[size_t(index)]->Item.sName
                                 : QFileInfo(page).fileName();
        LogStatus(QStringLiteral("Updating topic \"%1\"").arg(name), index,
                  std::max(pageCount, int(FPages.Pages().size())));
        ++index;
        // Links of the page name it by its first topic; Store retargets them.
        const QString topic = FPages.FirstTopic(page);
        topics.SetCurrentTopic(topic);
        // Relative links resolve from here, so it must be set before InsertFile, during which the
        // callback calls RewriteLink.
        FCurrentPageFolder = QFileInfo(page).absolutePath();
        // A deque does not move its earlier editors as it grows. The callback takes the topic by
        // value because it outlives this turn of the loop inside its editor. An empty target
        // leaves the tag as it was.
        TempEditor& editor = editors.emplace_back(
            [this, topic](const QString& target, const QString& extras, QString& tag) {
                if (!target.isEmpty()) tag = RewriteLink(target, extras, topic);
            });
        TFxnEditor::Instance().InsertFile(editor.get(), page);
        FPages.SplitPage(page, *editor.get(), warnings);
    }
    // Without a current page, RewriteLink resolves relative targets from the help's root.
    FCurrentPageFolder.clear();
    if (!FLinkedPages.isEmpty())
        LogWarning(QStringLiteral("%1 pages that only links name (no contents entry) were imported "
                                  "after the contents")
                       .arg(FLinkedPages.size()));
    // Comes after the loop because links can lead to pages read later, and storing is what points
    // them to their final topics.
    StorePages(FPages, warnings, FDeadLinks);
}

void TFxnImporterChm::AddKeywordsToProject(const QString& aParentKeyword) {
    TFxnDataControlsLock lock;
    TmodDataConnection& c = *TmodDataConnection::Instance();
    TFxnKeywords& keywords = c.Keywords();
    // Captions are looked up in one index for the whole index file; an entry captioned as a
    // sibling made before it is that keyword (its topics join it), any other is kept as written.
    const TFxnKeywordsCaptionIndex captions(keywords);
    const std::vector<TChmTree::Node*> all = FKeywordsTree.Walk();
    // Walk gives a parent before its children, so the parent's keyword id is already here when a
    // child asks for it.
    QHash<const TChmTree::Node*, QString> made;
    made.reserve(qsizetype(all.size()));
    const int total = int(all.size());
    int index = 0;
    for (TChmTree::Node* n : all) {
        const TChmTOCItem& item = n->Item;
        LogStatus(QStringLiteral("Creating keyword \"%1\"").arg(item.sName), index, total);
        ++index;
        const QString parent = n->Parent ? made.value(n->Parent) : aParentKeyword;
        const QString id = keywords.AddKeyword(parent, FxnImportCaption(item.sName));
        // An entry that got no keyword is left out of the map and its pages are not linked to
        // anything.
        if (id.isEmpty()) continue;
        made.insert(n, id);
        for (qsizetype k = 0; k < item.aUrlList.size(); ++k) {
            QString topic =
                FFileToTopicId.value(pageKey(QUrl::fromPercentEncoding(item.aUrlList[k].toUtf8())));
            // On a page split among several entries: the topic holding the anchor.
            const QString anchor = item.aAnchorList.value(k);
            // Tries the topic holding the anchor, then the one holding the start of the page, and
            // otherwise keeps the page's first topic. A page that was not imported yields no topic
            // and is passed over.
            QString holder = FPages.TopicOfAnchor(topic, anchor);
            if (holder.isEmpty()) holder = FPages.TopicOfAnchor(topic, QString());
            if (!holder.isEmpty()) topic = holder;
            if (!topic.isEmpty()) c.TopicsKeywords().AssociateTopicWithKeyword(topic, id);
        }
    }
}

void TFxnImporterChm::indexFiles(const QString& aRoot) {
    // Set before the walk, so an empty folder is not searched again for each further link.
    FFilesIndexed = true;
    QDirIterator it(aRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    for (int n = 0; it.hasNext() && n < kMaxIndexedFiles; ++n) {
        // aRoot has no trailing "/", hence the extra one: with root "/tmp/w", the file
        // "/tmp/w/a/B.htm" gives "a/B.htm". The real letter case is kept as the value, since the
        // lower-case key may not open the file.
        const QString rel = it.next().mid(aRoot.size() + 1);
        const QString key = pageKey(rel);
        // Of files whose names differ only in letter case, the first one met is kept.
        if (!FFilesByKey.contains(key)) FFilesByKey.insert(key, rel);
    }
}

// Called from RewriteLink while another page is being read. It only makes the topic and queues the
// file; the loop in AddTocToProject reads it later, so linked pages can bring in further pages
// without nested reading.
QString TFxnImporterChm::linkedPageTopic(const QString& aKey, const QString& aFile) {
    TmodDataConnection& c = *TmodDataConnection::Instance();
    // A page without a title is named after its file, less the last suffix: "a.b.htm" gives "a.b".
    QString title = PageTitle(aFile);
    if (title.isEmpty()) title = QFileInfo(aFile).completeBaseName();
    const QString caption = FxnImportCaption(title);
    const QString id = c.Topics_Fast().CreateTopic_Fast(caption, 0, QString(), caption, -1);
    // The new topic goes next to the last top entry and then becomes the last one itself, so these
    // pages line up in the order links name them.
    PlaceTopic(id, FTopLevel, FLastTopic, FTopLevel);
    FLastTopic = id;
    // Entered before the page is read, so pages linking to each other, or twice to one page, find
    // this topic and do not make a second.
    FFileToTopicId.insert(aKey, id);
    FLinkedPages << aFile;
    FPages.AddEntry(aFile, QString(), id);
    return id;
}

// May add topics and pages as a side effect, and counts each dropped link in FDeadLinks, repeated
// ones included. An empty result tells the caller to drop the link.
QString TFxnImporterChm::RewriteLink(const QString& aTarget, const QString& anExtras,
                                     const QString& aCurrentTopic) {
    if (aTarget.startsWith(u'#'))
        return LinkTag(QStringLiteral("topiclink"), aCurrentTopic, aTarget.mid(1));
    if (IsLikelyUrl(aTarget) || IsValidMailtoLink(aTarget))
        return LinkTag(QStringLiteral("urltopic"), aTarget, anExtras);
    QString path = aTarget;
    QString fragment;
    // The fragment is cut before the query: "a.htm?x=1#top" leaves the path "a.htm" and the
    // fragment "top", while a "?" behind the "#" stays in the fragment.
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0) {
        fragment = path.mid(hash + 1);
        path = path.left(hash);
    }
    const qsizetype query = path.indexOf(u'?');
    if (query >= 0) path = path.left(query);
    path.replace(u'\\', u'/');
    // A target such as "?x=1" has no path left and means the page itself.
    if (path.isEmpty()) return LinkTag(QStringLiteral("topiclink"), aCurrentTopic, fragment);
    // another scheme (a program's own addresses): no page of the help
    if (QUrl(path).scheme().size() > 1) {
        ++FDeadLinks;
        return QString();
    }
    // as a browser resolves it: from the page's folder, or from the root for "/"
    const QString root = FOutputRoot.isEmpty() ? QDir::cleanPath(FOutputFolder) : FOutputRoot;
    const QString from =
        path.startsWith(u'/') || FCurrentPageFolder.isEmpty() ? root : FCurrentPageFolder;
    // Decoding comes after the cuts above, so "a%23b.htm" keeps its "#" as part of the file name.
    // From "/w/html", the link "../Img/My%20Page.htm" resolves to "/w/Img/My Page.htm", with the
    // key "img/my page.htm".
    const QString resolved =
        QDir::cleanPath(from + u'/' + QUrl::fromPercentEncoding(path.toUtf8()));
    auto known = FDeadPaths.constFind(resolved);
    QString key;
    if (known != FDeadPaths.constEnd()) {
        key = *known;
    } else {
        // a path outside the help's folder leads nowhere, whatever lies there
        if (resolved.startsWith(root + u'/')) key = pageKey(resolved.mid(root.size() + 1));
        // Stores the key and not a topic, as the topic may not exist yet. Paths outside the root
        // are stored with an empty key, so they are refused at once next time. The "/" in the
        // prefix test keeps "/w2/a.htm" from counting as below "/w".
        FDeadPaths.insert(resolved, key);
    }
    QString topic = key.isEmpty() ? QString() : FFileToTopicId.value(key);
    if (topic.isEmpty() && !key.isEmpty()) {
        // a page of the help no contents entry names (the file found in any letter case)
        if (!FFilesIndexed) indexFiles(root);
        // The key leads to the file's real name, which matters where the file system tells letter
        // cases apart. Anything that is not an existing page is then remembered as leading
        // nowhere.
        const QString file = ResolveInside(root, FFilesByKey.value(key));
        if (!file.isEmpty() && isPageFile(file) && QFileInfo(file).isFile())
            topic = linkedPageTopic(key, file);
        else
            FDeadPaths.insert(resolved, QString());
    }
    if (topic.isEmpty()) {
        ++FDeadLinks;
        return QString();
    }
    // The fragment goes along even if the page has no such anchor; it is not checked here.
    return LinkTag(QStringLiteral("topiclink"), topic, fragment);
}

}  // namespace fxn

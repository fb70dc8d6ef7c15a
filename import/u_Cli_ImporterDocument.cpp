// The document importer.
#include "import/u_Cli_ImporterDocument.h"

#include "richtext/RVReadBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "core/Fxn.Types.Uri.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_EditorReaders.h"
#include "richtext/RVFStream.h"
#include "richtext/RVFrontMatter.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// The largest document the editor reads (larger ones are refused unread).
constexpr qint64 kMaxDocumentBytes = qint64(256) << 20;

bool isJump(TCustomRVData& aData, TCustomRVItemInfo& anItem) {
    return anItem.GetBoolValueEx(rvbpJump, aData.GetRVStyle());
}

// Every checkpoint inside a table, cells nested included.
void tableAnchors(TCustomRVData& aData, QStringList& aNames) {
    IterateRVItems_Forward(aData, [&](TCustomRVData& d, int itemNo) {
        if (TRVCPInfo* cp = d.GetItemCheckpoint(itemNo)) aNames << cp->Name;
        return true;
    });
}

}  // namespace

// Inserting at the lower bound keeps the list sorted and skips a name already there.
// GetSectionWithAnchor searches it by halves, so a name appended out of order could be missed.
void TFxnImporterDocumentSection::AddAnchor(const QString& aName) {
    auto it = std::lower_bound(Anchors.begin(), Anchors.end(), aName);
    if (it == Anchors.end() || *it != aName) Anchors.insert(it, aName);
}

// With headings at items 0, 5 and 9, item 7 makes upper_bound stop at the section of 9, and the
// one before it, starting at 5, is the answer if its range reaches 7. Items must stay sorted by
// HeadingStart for this.
TFxnImporterDocumentSection* TFxnImporterDocumentSections::SectionOfItem(int anItemNo) const {
    if (Items.empty()) return nullptr;
    // Sections are in document order: the last one starting at or before the item.
    auto it = std::upper_bound(Items.begin(), Items.end(), anItemNo,
                               [](int n, const auto& s) { return n < s->HeadingStart; });
    if (it == Items.begin()) return Items.back().get();
    TFxnImporterDocumentSection* s = std::prev(it)->get();
    // An Empty section has SelEnd equal to SelStart, one past its heading, so its last own item is
    // SelStart - 1. An item beyond the range found falls to the last section.
    return anItemNo <= (s->Empty ? s->SelStart - 1 : s->SelEnd) ? s : Items.back().get();
}

// The item number decides whether the anchor is on the heading: with HeadingStart 4 and SelStart
// 6, items 4 and 5 are heading and 6 is body. An item outside the section, given to it as a
// fallback, fails this test.
void TFxnImporterDocumentSections::AddAnchorToSection(const QString& anAnchorName, int anItemNo) {
    if (TFxnImporterDocumentSection* s = SectionOfItem(anItemNo)) {
        s->AddAnchor(anAnchorName);
        if (anItemNo >= s->HeadingStart && anItemNo < s->SelStart)
            s->HeadingAnchors << anAnchorName;
    }
}

// Tries the sections in document order, so when two hold the same name the first wins. On null,
// fixAnchorsToSections sends the link to the section it stands in.
TFxnImporterDocumentSection* TFxnImporterDocumentSections::GetSectionWithAnchor(
    const QString& anAnchorName) const {
    for (const auto& s : Items)
        if (std::binary_search(s->Anchors.begin(), s->Anchors.end(), anAnchorName)) return s.get();
    return nullptr;
}

// Pairs font sizes 20 down to 12 with outline levels 1 to 9. The position in the list is the depth
// in the topic tree: size 20 or outline level 1 gives Level 0, size 19 or outline level 2 gives
// Level 1.
TFxnImporterDocument::TFxnImporterDocument(const QString& aFileName) : TFxnImporterBase(aFileName) {
    for (int i = 0; i < 9; ++i) SplitLevels.push_back({20 - i, i + 1});
}

// Reads the file into a temporary editor, gives headings anchors, stores the content whole or
// split, and last fills FImported. The topics have to exist before the front matter is applied, as
// it goes to the first of them.
bool TFxnImporterDocument::DoImport() {
    FAnchorsSubstitutions.clear();
    FSections.Items.clear();
    FWholeTopic.clear();
    FImported = {};
    FDroppedFragments = 0;
    if (!QFileInfo(FileName()).isFile()) {
        ShowError(QStringLiteral("Error importing file - Input file doesn't exist"));
        return false;
    }
    TFxnTopics& topics = TmodDataConnection::Instance()->Topics();
    FDeadLinks = 0;
    const QString folder = QFileInfo(FileName()).absolutePath();
    // A relative link to a page that is not beside the document keeps its text without the link.
    TempEditor editor([this, folder](const QString& target, const QString& extras, QString& tag) {
        if (!target.startsWith(u'#') && !IsLikelyUrl(target) && !IsValidMailtoLink(target) &&
            QUrl(target).scheme().isEmpty()) {
            // left() with a negative length returns the whole string, so a target without "#" or
            // "?" passes uncut. "a.html?x=1#top" becomes "a.html?x=1" and then "a.html".
            QString file = target.left(target.indexOf(u'#'));
            file = file.left(file.indexOf(u'?'));
            if (!file.isEmpty() && !QFileInfo::exists(QDir(folder).filePath(file)) &&
                !QFileInfo::exists(
                    QDir(folder).filePath(QUrl::fromPercentEncoding(file.toUtf8())))) {
                // The early return keeps DoOnReadHyperlink from filling the cleared tag again. The
                // count is reported once, by LogDeadLinks at the end.
                ++FDeadLinks;
                tag.clear();
                return;
            }
        }
        TFxnEditorHelper::DoOnReadHyperlink(target, extras, tag);
    });
    // Both link passes later take a topic link that names the project topic, or no topic, as one
    // within this document, so the project topic has to be current during the read.
    topics.SetCurrentTopic(topics.GetProjectTopic());
    // A soft break of a hard-wrapped file is a space, as CommonMark reads it.
    TRVMarkdownLoadOptions markdown = TRVMarkdownProperties::ProgramEditors().LoadOptions;
    markdown.Exclude(rvmdloKeepLineBreaks);
    const TFxnMarkdownReadScope scope(markdown);
    FxnClearDocumentReadError();
    TRVReadBuilder::TakePicturesFromOutside();
    const bool read = TFxnEditor::Instance().InsertFile(editor.get(), FileName());
    for (const QString& picture : TRVReadBuilder::TakePicturesFromOutside())
        LogWarning(QStringLiteral("The picture \"%1\" was read from outside the document's folder")
                       .arg(picture));
    if (!read) {
        // The author learns why: the reader's reason, else the file's size or its reading.
        QString why = FxnLastDocumentReadError();
        if (why.isEmpty())
            why = QFileInfo(FileName()).size() > kMaxDocumentBytes
                      ? QStringLiteral("The file is larger than %1 MB").arg(kMaxDocumentBytes >> 20)
                      : QStringLiteral("The file can't be read");
        ShowError(QStringLiteral("Error importing file - %1").arg(why));
        return false;
    }
    // Comes before either way of storing: both link passes look names up in FAnchorsSubstitutions,
    // and the split collects the checkpoints set here.
    doAddAnchorsToHeadings(*editor.get());
    if (Split) {
        splitDocument(*editor.get());
    } else {
        const QString topic = topics.CreateTopic();
        FWholeTopic = topic;
        topics.SetTopicCaption(topic, QFileInfo(FileName()).fileName());
        topics.SetCurrentTopic(topic);
        doFixAnchorsToSingleTopic(*editor.get(), topic);
        TFxnEditor::Instance().SetAsTopicContent(editor.get(), topic);
    }
    applyFrontMatter();
    // The canonical form has symbolic links and ".." resolved. FxnLinkImportedFiles brings a
    // link's target to the same form, so two spellings of one file meet.
    FImported.Path = QFileInfo(FileName()).canonicalFilePath();
    // An import that does not split leaves HeadingAnchors empty: its headings are still in the
    // text, so links to them keep their anchors.
    if (!FWholeTopic.isEmpty()) {
        FImported.Topics << FWholeTopic;
        IterateRVItems_Forward(editor->Document(), [&](TCustomRVData& d, int itemNo) {
            if (const TCustomRVItemInfo* item = d.GetItem(itemNo); item->Checkpoint)
                FImported.AnchorTopics.insert(item->Checkpoint->Name, FWholeTopic);
            return true;
        });
    }
    for (const auto& section : FSections.Items) {
        if (section->TopicId.isEmpty()) continue;
        FImported.Topics << section->TopicId;
        for (const QString& a : section->Anchors)
            if (!FImported.AnchorTopics.contains(a))
                FImported.AnchorTopics.insert(a, section->TopicId);
        for (const QString& a : section->HeadingAnchors) FImported.HeadingAnchors.insert(a);
    }
    LogDeadLinks(FDeadLinks);
    return true;
}

void FxnLinkImportedFiles(const std::vector<TFxnImportedFile>& aFiles) {
    IFxnEditorProject* project = FxnEditorProject();
    if (!project || aFiles.size() < 2) return;
    // The map points into aFiles, which stays unchanged during the call. Files with no path or no
    // topic are kept out, so a lookup of "" finds nothing and Topics.first() below has an entry to
    // return.
    QHash<QString, const TFxnImportedFile*> byPath;
    for (const TFxnImportedFile& f : aFiles)
        if (!f.Path.isEmpty() && !f.Topics.isEmpty()) byPath.insert(f.Path, &f);
    QHash<QString, QString> resolved;  // folder and link path -> the file, resolved ("": none)
    for (const TFxnImportedFile& from : aFiles) {
        const QString folder = QFileInfo(from.Path).absolutePath();
        for (const QString& topic : from.Topics) {
            // The style is declared before the document that points to it, so it is destroyed
            // after it.
            TRVStyle style;
            TRVDocument doc(&style);
            TFxnEditorHelper::SetupEditorProperties(doc);
            const QByteArray bytes = project->GetTopicContent(topic);
            if (bytes.isEmpty() || !LoadRVFFromBytes(doc, bytes)) continue;
            bool changed = false;
            IterateRVItems_Forward(doc, [&](TCustomRVData& d, int itemNo) {
                TCustomRVItemInfo* item = d.GetItem(itemNo);
                if (!isJump(d, *item)) return true;
                TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(item->Tag);
                if (info.Kind != TFxnHyperlinkKind::hlkInternetMail) return true;
                const QString target = info.Param1;
                if (target.isEmpty() || target.startsWith(u'#') || IsLikelyUrl(target) ||
                    IsValidMailtoLink(target) || !QUrl(target).scheme().isEmpty())
                    return true;
                const qsizetype hash = target.indexOf(u'#');
                const QString fragment = hash < 0 ? QString() : target.mid(hash + 1);
                QString path = hash < 0 ? target : target.left(hash);
                path = path.left(path.indexOf(u'?'));
                const QString key = folder + u'\n' + path;
                auto known = resolved.constFind(key);
                // A path that does not exist is cached as "", which spares the next lookup and
                // matches no entry of byPath.
                if (known == resolved.constEnd())
                    known = resolved.insert(
                        key,
                        QFileInfo(QDir(folder).filePath(QUrl::fromPercentEncoding(path.toUtf8())))
                            .canonicalFilePath());
                const TFxnImportedFile* to = byPath.value(*known);
                if (!to) return true;
                // A link "b.md#setup" leads to the topic holding "setup" and keeps the anchor when
                // it is in the text. If the anchor was on a heading that became a caption, it is
                // cleared. An unknown anchor leads to the file's first topic, also without an
                // anchor.
                QString anchor = fragment;
                QString holder = anchor.isEmpty() ? QString() : to->AnchorTopics.value(anchor);
                if (holder.isEmpty() || to->HeadingAnchors.contains(anchor)) anchor.clear();
                if (holder.isEmpty()) holder = to->Topics.first();
                TFxnHyperlinkInfo link;
                link.Kind = TFxnHyperlinkKind::hlkTopic;
                link.Param1 = holder;
                link.Param2 = anchor;
                item->Tag = TFxnEditorHelper::SetHyperlinkInfoToString(link);
                changed = true;
                return true;
            });
            if (changed) project->SetTopicContent(topic, SaveRVFToBytes(doc));
        }
    }
}

// Works on the trimmed, lower-case text one QChar at a time: "What's New in 2.0?" gives
// "whats-new-in-20". Blanks are not merged, so "Q & A" gives "q--a". Numbering repeated headings
// is left to doAddAnchorsToHeadings.
QString FxnGitHubSlug(const QString& aHeading) {
    QString slug;
    slug.reserve(aHeading.size());
    for (QChar c : aHeading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            slug += c;
        else if (c == u' ')
            slug += u'-';
    }
    return slug;
}

// Walks the document twice. The first walk collects the existing anchors, so that a name made in
// the second can't clash with one further down. The second handles a heading at its paragraph's
// first item and records other names that lead to it.
void TFxnImporterDocument::doAddAnchorsToHeadings(TRVEditor& anEditor) {
    TRVDocument& doc = anEditor.Document();
    TRVStyle* style = doc.GetRVStyle();
    const auto isHeading = [&](const TCustomRVItemInfo& item) {
        const int para = item.ParaNo;
        return para >= 0 && para < int(style->ParaStyles.size()) &&
               style->ParaStyles[size_t(para)].OutlineLevel > 0;
    };
    // The anchors the document defines: a heading's address as the web writes it (its GitHub
    // slug) leads to the heading only where no anchor of that name exists.
    QSet<QString> defined;
    IterateRVItems_Forward(doc, [&](TCustomRVData& d, int itemNo) {
        if (const TCustomRVItemInfo* item = d.GetItem(itemNo); item->Checkpoint)
            defined.insert(item->Checkpoint->Name);
        return true;
    });
    QHash<QString, int> slugs;  // slug -> headings so far that gave it
    IterateRVItems_Forward(doc, [&](TCustomRVData& d, int itemNo) {
        TCustomRVItemInfo* first = d.GetItem(itemNo);
        if (!d.IsParaStart(itemNo) || !isHeading(*first)) return true;
        // One anchor per heading: the first one it holds, else one named after its whole text.
        QString text;
        TCustomRVItemInfo* holder = nullptr;
        for (int k = itemNo; k < d.ItemCount() && (k == itemNo || !d.IsParaStart(k)); ++k) {
            TCustomRVItemInfo* item = d.GetItem(k);
            if (item->StyleNo >= 0) text += item->ItemText;
            if (!holder && item->Checkpoint) holder = item;
        }
        QString name = text;
        // "&" is replaced first, or the "&" of a new "&gt;" would be escaped again. "Q & A" ends
        // as "_Q_&amp;_A".
        name.replace(u'&', QLatin1String("&amp;"))
            .replace(u'>', QLatin1String("&gt;"))
            .replace(u'<', QLatin1String("&lt;"))
            .replace(u' ', u'_');
        name.prepend(u'_');
        QString anchor;
        if (holder) {
            anchor = holder->Checkpoint->Name;
            FAnchorsSubstitutions.insert(name.toLower(), anchor);
        } else {
            // a repeated heading's anchor is told apart, so that ids stay unique in a page
            anchor = name;
            // Three headings "Tips" without anchors get "_Tips", "_Tips_2" and "_Tips_3".
            for (int n = 2; defined.contains(anchor); ++n)
                anchor = name + u'_' + QString::number(n);
            defined.insert(anchor);
            first->Checkpoint = std::make_unique<TRVCPInfo>();
            first->Checkpoint->Name = anchor;
        }
        // The first "Tips" gives the slug "tips", the second "tips-1". A slug equal to a real
        // anchor or to a name already recorded is not added, so the earlier meaning stands.
        QString slug = FxnGitHubSlug(text);
        const int seen = slugs.value(slug);
        slugs.insert(slug, seen + 1);
        if (seen > 0) slug += u'-' + QString::number(seen);
        if (!slug.isEmpty() && !defined.contains(slug) &&
            !FAnchorsSubstitutions.contains(slug.toLower()))
            FAnchorsSubstitutions.insert(slug.toLower(), anchor);
        return true;
    });
}

void TFxnImporterDocument::applyFrontMatter() {
    const QString suffix = QFileInfo(FileName()).suffix().toLower();
    if (suffix != u"md" && suffix != u"markdown") return;
    QByteArray bytes;
    if (!ReadFileCapped(FileName(), kMaxDocumentBytes, bytes)) return;
    // These three bytes are the UTF-8 byte order mark, removed so that the text starts at the
    // first byte.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const TRVFrontMatter fm = RVReadFrontMatter(bytes);
    if (fm.Length == 0) return;
    TmodDataConnection& c = *TmodDataConnection::Instance();
    TFxnTopics& topics = c.Topics();
    // the file's first topic: the whole file, or the text before its first heading (named after
    // the file), else its first heading's
    QString topic = FWholeTopic;
    bool namedAfterFile = !topic.isEmpty();
    if (topic.isEmpty() && !FSections.Items.empty()) {
        const TFxnImporterDocumentSection& first = *FSections.Items.front();
        topic = first.TopicId;
        // splitDocument gives the file name as title to the text before the first heading. This
        // test tells that section from one whose caption is a heading, which "title" must not
        // replace.
        namedAfterFile = first.Title == QFileInfo(FileName()).fileName();
    }
    if (topic.isEmpty()) return;
    const QString title = fm.Value(QStringLiteral("title")).simplified();
    if (!title.isEmpty() && namedAfterFile) topics.SetTopicCaption(topic, FxnImportCaption(title));
    const QString description = fm.Value(QStringLiteral("description")).simplified();
    if (!description.isEmpty()) topics.SetTopicDescription(topic, description);
    // keywords and tags, as a list or one value of commas
    QStringList words;
    // "keywords: a, b" and "tags: b, c" give a, b and c. Repeats are found by exact spelling, so
    // "B" would be a fourth.
    for (const char* key : {"keywords", "tags"}) {
        const QStringList values = fm.Values(QString::fromLatin1(key));
        for (const QString& v : values)
            for (const QString& w : v.split(u',', Qt::SkipEmptyParts))
                if (!w.trimmed().isEmpty() && !words.contains(w.trimmed())) words << w.trimmed();
    }
    TFxnKeywords& keywords = c.Keywords();
    for (const QString& w : words) {
        const QString id = keywords.AddKeyword(keywords.GetProjectKeyword(), FxnImportCaption(w));
        if (!id.isEmpty()) c.TopicsKeywords().AssociateTopicWithKeyword(topic, id);
    }
}

// Links within the document get aTopicId; links to other topics are left as they are. A generated
// name or slug is exchanged for the anchor it stands for, so "tips" becomes "_Tips".
void TFxnImporterDocument::doFixAnchorsToSingleTopic(TRVEditor& anEditor, const QString& aTopicId) {
    const QString root = TmodDataConnection::Instance()->Topics().GetProjectTopic();
    IterateRVItems_Backward(anEditor.Document(), [&](TCustomRVData& d, int itemNo) {
        TCustomRVItemInfo* item = d.GetItem(itemNo);
        if (!isJump(d, *item)) return true;
        TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(item->Tag);
        if (info.Kind != TFxnHyperlinkKind::hlkTopic) return true;
        if (!info.Param1.isEmpty() && info.Param1 != root) return true;
        info.Param1 = aTopicId;
        auto sub = FAnchorsSubstitutions.constFind(info.Param2.toLower());
        if (sub != FAnchorsSubstitutions.constEnd()) info.Param2 = *sub;
        item->Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
        return true;
    });
}

// Gives the number scanSections compares with SplitLevels: the paragraph's outline level or the
// text's font size, by SplitMode. An index outside the style lists gives 0, which matches none of
// the default levels.
int TFxnImporterDocument::itemSize(TRVEditor& anEditor, int anItemNo) {
    TRVDocument& doc = anEditor.Document();
    TRVStyle* style = doc.GetRVStyle();
    TCustomRVItemInfo* item = doc.GetItem(anItemNo);
    if (SplitMode == smOutlineLevel) {
        const int para = item->ParaNo;
        return para >= 0 && para < int(style->ParaStyles.size())
                   ? style->ParaStyles[size_t(para)].OutlineLevel
                   : 0;
    }
    const int text = item->StyleNo >= 0 ? doc.GetActualTextStyle(*item) : 0;
    if (text < 0 || text >= int(style->TextStyles.size())) return 0;
    return style->TextStyles[size_t(text)].Size();
}

// Goes from the last item to the first, so that a heading knows where its content ends: e is the
// last item before the next heading. With ten items and headings at 4 and 8, the section of 8
// takes item 9, e becomes 7, and the section of 4 takes 5 to 7.
void TFxnImporterDocument::scanSections(TRVEditor& anEditor) {
    TRVDocument& doc = anEditor.Document();
    const int count = doc.ItemCount();
    int e = count - 1;
    for (int a = count - 1; a >= 0; --a) {
        const int size = itemSize(anEditor, a);
        int level = -1;
        for (size_t k = 0; k < SplitLevels.size(); ++k) {
            const int want =
                SplitMode == smOutlineLevel ? SplitLevels[k].OutlineLevel : SplitLevels[k].FontSize;
            if (want == size) {
                level = int(k);
                break;
            }
        }
        if (level < 0 || !doc.IsParaStart(a)) continue;
        QString title;
        int i = a;
        // Joins the following items of the same paragraph and size into the title. In font size
        // mode an item of another size ends the heading, and the rest goes to the section's
        // content.
        do {
            title += doc.GetItem(i)->StyleNo >= 0 ? doc.GetItemText(i) : QString();
            ++i;
        } while (i < count && !doc.IsParaStart(i) && itemSize(anEditor, i) == size);
        auto s = std::make_unique<TFxnImporterDocumentSection>();
        s->Level = level;
        s->HeadingStart = a;
        s->Title = title;
        s->SelStart = i;
        s->OffsetStart = 0;
        // No item lies between this heading and the next one or the document's end. SelEnd is set
        // equal to SelStart, as SectionOfItem expects.
        if (e < i) {
            s->Empty = true;
            s->SelEnd = i;
            s->OffsetEnd = 0;
        } else {
            s->SelEnd = e;
            s->OffsetEnd = anEditor.ItemEndOffset(e);
        }
        FSections.Items.insert(FSections.Items.begin(), std::move(s));
        e = a - 1;
    }
}

// Finds the sections, makes their topics, fixes the links, then saves. Topic ids have to exist
// before links can name them, and tags have to be final before the content is stored.
void TFxnImporterDocument::splitDocument(TRVEditor& anEditor) {
    TRVDocument& doc = anEditor.Document();
    if (doc.ItemCount() == 0) return;
    scanSections(anEditor);
    if (FSections.Items.empty()) return;
    // What comes before the first heading becomes a first topic named after the file.
    const int first = FSections.Items.front()->HeadingStart;
    bool content = false;
    // An item that is not text, such as a picture or a table, counts as content. Blank paragraphs
    // alone make no topic.
    for (int k = 0; k < first && !content; ++k)
        content = doc.GetItem(k)->StyleNo < 0 || !doc.GetItemText(k).trimmed().isEmpty();
    if (content) {
        auto s = std::make_unique<TFxnImporterDocumentSection>();
        s->Title = QFileInfo(FileName()).fileName();
        s->SelEnd = first - 1;
        s->OffsetEnd = anEditor.ItemEndOffset(first - 1);
        FSections.Items.insert(FSections.Items.begin(), std::move(s));
    }
    // Blank titles get a caption of their own, so every section keeps its place among the ids.
    QStringList lines;
    // Tabs give the depth: levels 0, 1 and 1 make one topic with two below it. One line per
    // section lets the ids be matched by position.
    for (const auto& s : FSections.Items)
        lines << QString(s->Level, u'\t') + FxnImportCaption(s->Title);
    QStringList ids;
    TmodDataConnection::Instance()->Topics().CreateMultipleTopics(lines, QString(), &ids);
    // Should fewer ids come back than lines were sent, the remaining sections keep an empty
    // TopicId, and saveSectionsContent and DoImport pass over them.
    for (size_t k = 0; k < FSections.Items.size() && k < size_t(ids.size()); ++k)
        FSections.Items[k]->TopicId = ids[qsizetype(k)];
    fixAnchorsToSections(anEditor);
    saveSectionsContent(anEditor);
    if (FDroppedFragments > 0)
        LogWarning(QStringLiteral("%1 links named an anchor no imported page defines: they lead "
                                  "to the topic holding the link")
                       .arg(FDroppedFragments));
}

// Takes two passes, as a link may name an anchor further down: the first hands anchors to
// sections, the second rewrites links. Item numbers inside a cell count from the cell's own start,
// so both use k, the table's place in the main document.
void TFxnImporterDocument::fixAnchorsToSections(TRVEditor& anEditor) {
    TRVDocument& doc = anEditor.Document();
    for (int k = 0; k < doc.ItemCount(); ++k) {
        TCustomRVItemInfo* item = doc.GetItem(k);
        if (item->Checkpoint) FSections.AddAnchorToSection(item->Checkpoint->Name, k);
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(item)) {
            QStringList names;
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) tableAnchors(*cell, names);
            for (const QString& n : names) FSections.AddAnchorToSection(n, k);
        }
    }
    // The item count lies past the last section's range, so SectionOfItem falls back to the last
    // section.
    if (doc.EndCheckpoint) FSections.AddAnchorToSection(doc.EndCheckpoint->Name, doc.ItemCount());
    // A link to an anchor goes to the section holding it (without the anchor when that is on
    // the heading, which becomes the caption); one to an anchor no section holds goes to the
    // section holding the link, without the anchor.
    const QString root = TmodDataConnection::Instance()->Topics().GetProjectTopic();
    const auto fix = [&](TCustomRVData& d, TCustomRVItemInfo& item, int aMainItem) {
        if (!isJump(d, item)) return;
        TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(item.Tag);
        if (info.Kind != TFxnHyperlinkKind::hlkTopic) return;
        if (!info.Param1.isEmpty() && info.Param1 != root) return;  // a link to another topic
        if (info.Param2.isEmpty()) {
            // "#", the document's top: its first topic (the root topic is never generated).
            for (const auto& s : FSections.Items)
                if (!s->TopicId.isEmpty()) {
                    info.Param1 = s->TopicId;
                    item.Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
                    break;
                }
            return;
        }
        // Sections list real anchors, so a slug such as "tips" has to become "_Tips" before the
        // search.
        auto sub = FAnchorsSubstitutions.constFind(info.Param2.toLower());
        if (sub != FAnchorsSubstitutions.constEnd()) info.Param2 = *sub;
        if (TFxnImporterDocumentSection* s = FSections.GetSectionWithAnchor(info.Param2)) {
            info.Param1 = s->TopicId;
            if (s->HeadingAnchors.contains(info.Param2)) info.Param2.clear();
        } else if (TFxnImporterDocumentSection* holder = FSections.SectionOfItem(aMainItem)) {
            info.Param1 = holder->TopicId;
            info.Param2.clear();
            ++FDroppedFragments;
        }
        item.Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
    };
    for (int k = 0; k < doc.ItemCount(); ++k) {
        TCustomRVItemInfo* item = doc.GetItem(k);
        fix(doc, *item, k);
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(item))
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c))
                        IterateRVItems_Forward(*cell, [&](TCustomRVData& d, int itemNo) {
                            fix(d, *d.GetItem(itemNo), k);
                            return true;
                        });
    }
}

// The range begins at SelStart, so the heading is left out: its text is already the topic's
// caption. An Empty section is saved as a range that ends before it starts.
void TFxnImporterDocument::saveSectionsContent(TRVEditor& anEditor) {
    IFxnEditorProject* project = FxnEditorProject();
    if (!project) return;
    for (const auto& s : FSections.Items) {
        if (s->TopicId.isEmpty()) continue;
        project->SetTopicContent(
            s->TopicId, s->Empty ? SaveItemRange(anEditor, 0, 0, -1, 0)
                                 : SaveItemRange(anEditor, s->SelStart, s->OffsetStart, s->SelEnd,
                                                 s->OffsetEnd));
    }
}

}  // namespace fxn

// The WinHelp importer.
#include "import/u_Cli_ImporterWinhelp.h"

#include <optional>

#include <QDir>
#include <QFileInfo>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVUtils.h"
#include "platform/container/Container.h"
#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"

namespace fxn {

namespace {

// Turns a WinHelp file into project topics. The external helpdeco tool unpacks it into the work
// folder; the HPJ file there gives project data, context numbers and the RTF files to read. For
// each RTF file, picture references become library items, topics are created from footnotes, jumps
// become topic links and contents are stored, in that order: the picture step shifts item numbers,
// which the later steps record and reuse. FTopicList, searched by help id, carries what is known
// of a topic between steps and files.
constexpr int kToolTimeLimitMs = 300000;
// Cap for the HPJ file and for each picture: 256 * 2^20 = 268,435,456 bytes. One that cannot be
// read under it is skipped and the import goes on.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;

bool isNote(const TCustomRVItemInfo* anItem) {
    return dynamic_cast<const TRVFootnoteItemInfo*>(anItem) != nullptr;
}

// Joins the note's text items, passing over those with a negative StyleNo; anything but a note
// gives an empty string.
QString noteText(const TCustomRVItemInfo* anItem) {
    auto* note = dynamic_cast<const TCustomRVNoteItemInfo*>(anItem);
    QString text;
    if (note && note->Document)
        for (int i = 0; i < note->Document->ItemCount(); ++i)
            if (note->Document->GetItem(i)->StyleNo >= 0) text += note->Document->GetItemText(i);
    return text;
}

bool isBlankText(const TCustomRVItemInfo* anItem) {
    return anItem->StyleNo >= 0 && anItem->ItemText.trimmed().isEmpty();
}

// A footnote's mark written in the text before it ("#", "$", "K").
bool isMarkBeforeNote(TRVDocument& aDoc, int anItemNo) {
    // At most one character counts as a mark, so longer text ends the header scan in createTopic.
    const TCustomRVItemInfo* item = aDoc.GetItem(anItemNo);
    return item->StyleNo >= 0 && item->ItemText.trimmed().size() <= 1 &&
           anItemNo + 1 < aDoc.ItemCount() && isNote(aDoc.GetItem(anItemNo + 1));
}

}  // namespace

// The form in which help ids are compared: white space and percent signs stripped from both ends,
// then lower case, so "%Intro% " and "intro" meet in one entry. Signs inside the id stay.
QString TFxnImporterWinhelpTopicInfoList::Key(const QString& aHelpTopicId) {
    QString k = aHelpTopicId;
    qsizetype b = 0, e = k.size();
    auto trimmed = [](QChar c) { return c.isSpace() || c == u'%'; };
    while (b < e && trimmed(k[b])) ++b;
    while (e > b && trimmed(k[e - 1])) --e;
    return k.mid(b, e - b).toLower();
}

int TFxnImporterWinhelpTopicInfoList::GetTopicIndex(const QString& aHelpTopicId) const {
    const QString key = Key(aHelpTopicId);
    for (size_t i = 0; i < Items.size(); ++i)
        if (Key(Items[i].Help_TopicId) == key) return int(i);
    return -1;
}

// The returned index holds until DoImport clears the list, because entries are only appended here;
// FFileTopics relies on that.
int TFxnImporterWinhelpTopicInfoList::CreateOrGetTopic(const QString& aHelpTopicId) {
    const int i = GetTopicIndex(aHelpTopicId);
    if (i >= 0) return i;
    TFxnImporterWinhelpTopicInfo info;
    info.Help_TopicId = aHelpTopicId.trimmed();
    Items.push_back(info);
    return int(Items.size()) - 1;
}

void TFxnImporterWinhelpTopicInfoList::SetTopic_Help_TopicName(const QString& anId,
                                                               const QString& aName) {
    Items[size_t(CreateOrGetTopic(anId))].Help_TopicName = aName;
}
void TFxnImporterWinhelpTopicInfoList::SetTopic_Help_TopicKeywords(const QString& anId,
                                                                   const QString& aKeywords) {
    // Appends, so several K footnotes of one topic add up: "print; setup;" adds "print" and
    // "setup", the empty last piece dropped.
    QStringList& list = Items[size_t(CreateOrGetTopic(anId))].Help_TopicKeywords;
    for (const QString& k : aKeywords.split(u';')) {
        const QString t = k.trimmed();
        if (!t.isEmpty()) list << t;
    }
}
void TFxnImporterWinhelpTopicInfoList::SetTopic_Help_TopicContextNb(const QString& anId,
                                                                    int aContext) {
    Items[size_t(CreateOrGetTopic(anId))].Help_TopicContextNb = aContext;
}
void TFxnImporterWinhelpTopicInfoList::SetTopic_FXN_TopicId(const QString& anId,
                                                            const QString& aTopicId) {
    Items[size_t(CreateOrGetTopic(anId))].FXN_TopicId = aTopicId;
}
void TFxnImporterWinhelpTopicInfoList::SetTopic_RVF_Title_Position(const QString& anId,
                                                                   int aStartItemNo) {
    Items[size_t(CreateOrGetTopic(anId))].RVF_Title_StartItemNo = aStartItemNo;
}

TFxnImporterWinhelp::TFxnImporterWinhelp(const QString& aFileName) : TFxnImporterBase(aFileName) {}

QString TFxnImporterWinhelp::DecompilerPath() {
    auto& locator = container::ServiceLocator::global();
    if (!locator.isRegistered<IFxnCliOptionsSettings>()) return {};
    return locator.resolve<IFxnCliOptionsSettings>().GetVendorsSystemPath() +
           QStringLiteral("helpdeco/helpdeco");
}

bool TFxnImporterWinhelp::DoImport() {
    if (!QFileInfo(FileName()).isFile()) {
        ShowError(QStringLiteral("Error importing file - Input file doesn't exist"));
        return false;
    }
    QString output;
    if (!doDecompileHlp(output)) {
        ShowError(QStringLiteral("Error importing HLP file - Can't decompile the HLP file") +
                  QStringLiteral("\r\n") + output);
        return false;
    }
    // State from an earlier run is dropped; the comma separates index levels unless the HPJ file
    // names other characters.
    FIndexSeparators = QStringLiteral(",");
    FTopicList.Items.clear();
    FRtfFiles.clear();
    // Must come before the RTF files: it fills the file list, the index separators and the context
    // numbers, which the RTF pass reads.
    doParseHPJFile();
    doParseRTFFiles();
    return true;
}

bool TFxnImporterWinhelp::doDecompileHlp(QString& anOutput) {
    LogStatus(QStringLiteral("Decompiling HLP file") + QStringLiteral("..."), -1, -1);
    const QString tool = DecompilerPath();
    if (tool.isEmpty() || !QFileInfo(tool).isExecutable()) return false;
    FOutputFolder = WorkFolder();
    if (FOutputFolder.isEmpty()) return false;
    // Emptied first, since later steps find pictures by wildcard and would pick up leftovers of
    // another import.
    ResolveServiceFiles().DeleteDirectoryContent(FOutputFolder, false);
    return RunProgramAndWait(FOutputFolder, tool, {QFileInfo(FileName()).absoluteFilePath()},
                             anOutput, std::nullopt, {}, kToolTimeLimitMs);
}

// Reads the file line by line, the last bracketed line deciding how those after it are taken.
// Without a readable file nothing is set, and doParseRTFFiles falls back on the RTF file named
// after the input.
void TFxnImporterWinhelp::doParseHPJFile() {
    QString file =
        FOutputFolder + QFileInfo(FileName()).completeBaseName() + QStringLiteral(".hpj");
    if (!QFileInfo(file).isFile())
        file = FindFirstFileNoCase(FOutputFolder, QStringLiteral("*.hpj"));
    QByteArray bytes;
    if (file.isEmpty() || !ReadFileCapped(file, kMaxFileBytes, bytes)) return;
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    QString section;
    for (QString line : DecodeUtf8OrCp1252(bytes).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(u'[')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        if (section == QLatin1String("OPTIONS")) {
            const QStringList parts = line.split(u'=');
            if (parts.size() < 2) continue;
            const QString& key = parts[0];
            const QString& value = parts[1];
            if (key == QLatin1String("TITLE")) {
                projects.SetProjectTitle(value);
            } else if (key == QLatin1String("COPYRIGHT")) {
                projects.SetProjectCopyright(value);
            } else if (key == QLatin1String("INDEX_SEPARATORS")) {
                QString v = value;
                // Surrounding quotes are not separators themselves; of what is left, addKeywords
                // splits at each single character.
                if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
                    v = v.mid(1, v.size() - 2);
                FIndexSeparators = v;
            }
        } else if (section == QLatin1String("FILES")) {
            FRtfFiles << line;
        } else if (section == QLatin1String("MAP")) {
            const QStringList parts = line.split(u' ');
            if (parts.size() < 2) continue;
            bool ok = false;
            const int context = parts[1].toInt(&ok);
            // Makes the entry before its topic exists; createTopic later finds it by the same id
            // and passes the number on. A number that does not parse is stored as -1.
            FTopicList.SetTopic_Help_TopicContextNb(parts[0], ok ? context : -1);
        }
    }
}

void TFxnImporterWinhelp::doParseRTFFiles() {
    const QString defaultFile =
        FOutputFolder + QFileInfo(FileName()).completeBaseName() + QStringLiteral(".rtf");
    bool defaultRead = false;
    // The keywords of every topic are looked up in one caption index.
    std::optional<TFxnKeywordsCaptionIndex> captions;
    if (TmodDataConnection* c = TmodDataConnection::Instance()) captions.emplace(c->Keywords());
    for (const QString& name : FRtfFiles) {
        const QString path = ResolveInside(FOutputFolder, name);
        if (path.isEmpty() || !QFileInfo(path).isFile()) break;
        // Compared without regard to case, so for "guide.hlp" a listed "GUIDE.RTF" counts as the
        // default file and its topics are not created twice.
        if (QFileInfo(path).absoluteFilePath().compare(QFileInfo(defaultFile).absoluteFilePath(),
                                                       Qt::CaseInsensitive) == 0)
            defaultRead = true;
        doParseRTFFile(path);
    }
    if (!defaultRead && QFileInfo(defaultFile).isFile()) doParseRTFFile(defaultFile);
}

void TFxnImporterWinhelp::doParseRTFFile(const QString& aFile) {
    if (!QFileInfo(aFile).isFile()) return;
    TempEditor editor(nullptr);
    TFxnEditor& facade = TFxnEditor::Instance();
    const TFxnPictureRootScope confined(FOutputFolder);
    if (!facade.InsertFile(editor.get(), aFile)) {
        const QString message =
            QStringLiteral("Error importing HLP file - RTF content file couldn't be loaded") +
            QStringLiteral(": \"%1\"").arg(QFileInfo(aFile).fileName());
        ShowError(message);
        // Neither doParseRTFFiles nor DoImport catches this, so no further RTF file is read and
        // the caller has to handle it.
        throw std::runtime_error(message.toStdString());
    }
    TRVDocument& doc = editor->Document();
    // Pictures: one library item each, every reference replaced by its placeholder.
    const QStringList pictures = FindFilesNoCase(FOutputFolder, QStringLiteral("*.bmp;*.wmf"));
    IFxnEditorProject* project = FxnEditorProject();
    for (int p = 0; p < pictures.size() && project; ++p) {
        const QFileInfo info(pictures[p]);
        LogStatus(QStringLiteral("Importing picture \"%1\"").arg(info.fileName()), p,
                  int(pictures.size()) - 1);
        QByteArray bytes;
        if (!ReadFileCapped(pictures[p], kMaxFileBytes, bytes)) continue;
        QString ext = info.suffix();
        // Bytes and extension are both taken from the conversion so that they stay matched; WMF
        // files go in as they are.
        if (ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
            const TFxnStoredPicture png = FxnPictureForLibrary(bytes, QStringLiteral("bmp"), true);
            bytes = png.Bytes;
            ext = png.Extension;
        }
        const QString id = project->CreateItem(info.completeBaseName(), 1, 1, ext, bytes);
        const QStringList refs = {QStringLiteral("{bmc %1}"), QStringLiteral("{bml %1}"),
                                  QStringLiteral("{bmr %1}"), QStringLiteral("{bmct %1}")};
        // From the start downwards; the reference text goes and the placeholder takes its place.
        for (int i = 0; i < doc.ItemCount(); ++i) {
            TCustomRVItemInfo* item = doc.GetItem(i);
            if (item->StyleNo < 0) continue;
            for (const QString& r : refs) {
                const QString ref = r.arg(info.fileName());
                const qsizetype at = item->ItemText.indexOf(ref, 0, Qt::CaseInsensitive);
                if (at < 0) continue;
                // Inserted before the reference, which then leaves the text after it.
                editor->SetCaret(i, int(at));
                facade.InsertLibraryItem(editor.get(), id, false);
                // In "See {bmc a.bmp} now" the reference starts at 4: the placeholder goes in
                // there, the item after it begins with the reference, and cutting that leaves "
                // now".
                const int rest = editor->Caret().ItemNo + 1;
                if (rest < doc.ItemCount() && doc.GetItem(rest)->StyleNo >= 0 &&
                    doc.GetItem(rest)->ItemText.startsWith(ref, Qt::CaseInsensitive))
                    doc.GetItem(rest)->ItemText.remove(0, ref.size());
                i = rest - 1;  // the rest of the text is searched again
                break;
            }
        }
    }
    // Topics.
    FFileTopics.clear();
    // start is the first item of the topic being gathered, mark the latest page break after it.
    // Only a footnote after a page break closes a topic, so a break alone does not split it. With
    // footnotes at 0 and 6 and a break at 5, the topic from 0 is created at 6 and the next one
    // starts at 5.
    int start = -1, mark = -1;
    const int count = doc.ItemCount();
    for (int i = 0; i < count; ++i) {
        const TCustomRVItemInfo* item = doc.GetItem(i);
        if (start < 0) {
            if (isNote(item)) start = i;
        } else {
            // Tested before the footnote, so that an item carrying both the break and the note
            // closes the topic at once.
            if (i > start && item->PageBreakBefore()) mark = i;
            if (isNote(item) && mark >= 0) {
                createTopic(*editor.get(), start, i);
                start = mark;
                mark = -1;
            }
        }
        // No footnote follows the last topic to close it, so the end of the document does, even
        // when the last item has just closed another.
        if (i == count - 1 && start >= 0) createTopic(*editor.get(), start, i);
    }
    // By now every topic of this file is in FTopicList with its id, so a jump can point forward as
    // well as back.
    convertJumps(*editor.get());
    storeContents(*editor.get());
}

// Reads the run of footnotes, marks and blank text from aStartItem as the topic's header and makes
// the topic from it. aDecidedAt serves only the progress message.
void TFxnImporterWinhelp::createTopic(TRVEditor& anEditor, int aStartItem, int aDecidedAt) {
    TRVDocument& doc = anEditor.Document();
    QString id, title;
    QStringList keywords;
    int k = aStartItem;
    for (; k < doc.ItemCount(); ++k) {
        const TCustomRVItemInfo* item = doc.GetItem(k);
        if (isNote(item)) {
            // The mark is the note's first character ("# id"), or written before the note.
            const QString text = noteText(item).trimmed();
            QChar kind;
            QString value;
            // "# intro" gives the kind "#" and the value "intro". Otherwise the whole note is the
            // value and the kind is the last character of the text item before it; without such an
            // item the note is ignored.
            if (text.size() >= 2 && QStringLiteral("#$Kk").contains(text[0]) && text[1].isSpace()) {
                kind = text[0];
                value = text.mid(2).trimmed();
            } else if (k > 0 && doc.GetItem(k - 1)->StyleNo >= 0) {
                const QString mark = doc.GetItemText(k - 1).trimmed();
                kind = mark.isEmpty() ? QChar() : mark.back();
                value = text;
            }
            if (kind == u'#')
                id = value;
            else if (kind == u'$')
                title = value;
            else if (kind == u'K' || kind == u'k')
                keywords << value;
            continue;
        }
        if (isBlankText(item) || isMarkBeforeNote(doc, k)) continue;
        break;
    }
    // Topics without a "#" footnote would otherwise all share the entry for the empty id.
    if (id.isEmpty()) id = NewItemId();
    LogStatus(QStringLiteral("Creating topic \"%1\"").arg(title) + QStringLiteral("..."),
              aDecidedAt, doc.ItemCount() - 1);
    const int index = FTopicList.CreateOrGetTopic(id);
    FTopicList.SetTopic_Help_TopicName(id, title);
    for (const QString& kw : keywords) FTopicList.SetTopic_Help_TopicKeywords(id, kw);
    // k stands at the first item past the header; -1, when the document ends before that, makes
    // storeContents skip the topic.
    FTopicList.SetTopic_RVF_Title_Position(id, k < doc.ItemCount() ? k : -1);
    TFxnTopics& topics = TmodDataConnection::Instance()->Topics();
    const QString topic = topics.CreateTopic();
    FTopicList.SetTopic_FXN_TopicId(id, topic);
    topics.SetTopicCaption(topic, FxnImportCaption(title));
    topics.SetTopicHelpId(topic, id);
    topics.SetTopicHelpContext(topic, FTopicList.Items[size_t(index)].Help_TopicContextNb);
    addKeywords(topic, FTopicList.Items[size_t(index)].Help_TopicKeywords);
    FFileTopics.push_back(index);
}

// Each keyword text becomes a path in the keyword tree, and the topic is attached to its last part
// alone: with "," as separator, "printing, setup" puts "setup" under "printing" and links the
// topic to "setup".
void TFxnImporterWinhelp::addKeywords(const QString& aTopicId, const QStringList& aKeywords) {
    TmodDataConnection& c = *TmodDataConnection::Instance();
    TFxnKeywords& kws = c.Keywords();
    for (const QString& text : aKeywords) {
        QStringList parts;
        QString part;
        for (QChar ch : text) {
            if (FIndexSeparators.contains(ch)) {
                parts << part;
                part.clear();
            } else {
                part += ch;
            }
        }
        if (!part.trimmed().isEmpty()) parts << part;
        QString parent = kws.GetProjectKeyword();
        // Each part under the one before, as written: the same part again is the same keyword.
        for (const QString& p : parts) {
            const QString kw = kws.AddKeyword(parent, p.trimmed());
            // An empty result ends the path; the topic is then attached to the deepest keyword
            // reached, or to none if that is still the root.
            if (kw.isEmpty()) break;
            parent = kw;
        }
        if (parent != kws.GetProjectKeyword())
            c.TopicsKeywords().AssociateTopicWithKeyword(aTopicId, parent);
    }
}

// A jump is an item followed directly by hidden text naming its target. The item gets a
// "topiclink" tag with the topic's id and, if it is visible text, a style with Jump set; an
// unknown target leaves it untouched.
void TFxnImporterWinhelp::convertJumps(TRVEditor& anEditor) {
    TRVDocument& doc = anEditor.Document();
    TRVStyle* style = doc.GetRVStyle();
    QHash<int, int> jumpStyles;  // text style -> its hyperlink copy
    for (int i = 0; i + 1 < doc.ItemCount(); ++i) {
        TCustomRVItemInfo* next = doc.GetItem(i + 1);
        if (next->StyleNo < 0) continue;
        const int ns = doc.GetActualTextStyle(*next);
        if (ns < 0 || ns >= int(style->TextStyles.size())) continue;
        const TRVTextOptions opts = style->TextStyles[size_t(ns)].Options;
        // Exactly the hidden option and no other: hidden text with further options is not taken
        // for a target.
        if (opts.Bits() != (std::uint64_t(1) << unsigned(rvteoHidden))) continue;
        QString target = next->ItemText;
        // The id lies after "#" and before ">": "main#intro>second" becomes "intro>second", then
        // "intro".
        const qsizetype hash = target.indexOf(u'#');
        if (hash >= 0) target = target.mid(hash + 1);
        const qsizetype gt = target.indexOf(u'>');
        if (gt >= 0) target = target.left(gt);
        target = target.trimmed();
        const int index = FTopicList.GetTopicIndex(target);
        if (index < 0) continue;
        TCustomRVItemInfo* item = doc.GetItem(i);
        item->Tag = DelimitedTextJoin(
            {QStringLiteral("topiclink"), FTopicList.Items[size_t(index)].FXN_TopicId}, u',');
        if (item->StyleNo >= 0) {
            const int s = doc.GetActualTextStyle(*item);
            if (s < 0 || s >= int(style->TextStyles.size())) continue;
            if (style->TextStyles[size_t(s)].Options.Has(rvteoHidden)) continue;
            auto found = jumpStyles.constFind(s);
            int js;
            if (found != jumpStyles.constEnd()) {
                js = *found;
            } else {
                // A copy, so that the style stays plain for text that is no jump; jumpStyles lets
                // later jumps in the same style reuse it.
                TFontInfo copy = style->TextStyles[size_t(s)];
                copy.Jump = true;
                style->TextStyles.push_back(copy);
                js = int(style->TextStyles.size()) - 1;
                jumpStyles.insert(s, js);
            }
            item->StyleNo = js;
        }
    }
}

// Stores, for each topic of this file, the items after its title up to the next topic, taken as
// RVF through the editor's selection. The end follows the rule of doParseRTFFile: a page break,
// then a footnote.
void TFxnImporterWinhelp::storeContents(TRVEditor& anEditor) {
    TRVDocument& doc = anEditor.Document();
    IFxnEditorProject* project = FxnEditorProject();
    if (!project) return;
    const int count = doc.ItemCount();
    int n = 0;
    for (int index : FFileTopics) {
        TFxnImporterWinhelpTopicInfo& t = FTopicList.Items[size_t(index)];
        LogStatus(
            QStringLiteral("Importing topic \"%1\"").arg(t.Help_TopicName) + QStringLiteral("..."),
            n++, int(FFileTopics.size()) - 1);
        if (t.FXN_TopicId.isEmpty() || t.RVF_Title_StartItemNo < 0 ||
            t.RVF_Title_StartItemNo >= count)
            continue;
        // With the title at 3, a break at 7 and a footnote at 8, end becomes 6 and items 4 to 6
        // are stored. Without such a pair the topic runs to the last item.
        int end = count - 1, breakAt = -1;
        for (int j = t.RVF_Title_StartItemNo + 1; j < count; ++j) {
            TCustomRVItemInfo* item = doc.GetItem(j);
            if (item->PageBreakBefore()) {
                breakAt = j;
                // Breaks inside the topic would otherwise go into its content. Clearing the one
                // that starts the next topic costs nothing: that topic's own scan begins after its
                // title, past this break.
                item->SetPageBreakBefore(false);
            }
            if (isNote(item) && breakAt >= 0) {
                end = breakAt - 1;
                break;
            }
        }
        const int first = t.RVF_Title_StartItemNo + 1;
        // Nothing follows the title, so no content is set.
        if (first > end) continue;
        anEditor.SetSelection({first, 0}, {end, anEditor.ItemEndOffset(end)});
        const QByteArray stream = anEditor.SelectionAsRVF();
        if (!stream.isEmpty()) project->SetTopicContent(t.FXN_TopicId, stream);
    }
    anEditor.SetCaret(0, 0);
}

}  // namespace fxn

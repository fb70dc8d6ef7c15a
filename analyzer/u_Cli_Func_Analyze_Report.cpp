/*
 * Turns what the reporters collected into tables that can be shown, filtered and exported. Each
 * page builder lays down its columns and then pushes rows whose cells follow the same order, so
 * columns and cells must be changed together. Readers find cells by the untranslated column name,
 * while captions and many cell texts are translated as the page is built. Filters are predicates
 * over a finished page, and the export writes its visible columns. Keyword details and similar
 * items also read from the shared data connection, which may be absent.
 */
#include "analyzer/u_Cli_Func_Analyze_Report.h"

#include <algorithm>
#include <stdexcept>
#include <QCoreApplication>
#include <QHash>

#include "core/Fxn.Types.Uri.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "platform/container/Container.h"
#include "platform/spreadsheet/Workbook.h"

namespace fxn {

namespace {

// Translates at the time of the call, so a page or filter keeps the language it was built in.
QString tr(const char* aText) {
    return QCoreApplication::translate("Analyzer", aText);
}

using Type = TFxnReportCellType;

// The name stays in the source language and only the caption is translated, so Cell lookups work
// in any language.
TFxnReportColumn text(const char* aCaption, bool aVisible = true) {
    return {QString::fromUtf8(aCaption), tr(aCaption), Type::ctText, aVisible, {}};
}
// Hidden by default: these columns carry positions and counts that code reads through Cell, and
// the export leaves them out.
TFxnReportColumn integer(const char* aName, bool aVisible = false) {
    return {QString::fromUtf8(aName), tr(aName), Type::ctInteger, aVisible, {}};
}
TFxnReportColumn image(const char* aCaption, QMap<int, QString> anImages) {
    return {QString::fromUtf8(aCaption), tr(aCaption), Type::ctImage, true, std::move(anImages)};
}
// The three hidden positions of a place.
void addPositions(std::vector<TFxnReportColumn>& aColumns) {
    // A builder that calls this must end each row with three cells in this same order.
    for (const char* name : {"LinearPos", "SelStart", "SelLength"})
        aColumns.push_back(integer(name));
}

// The keys are the kind numbers stored in the Kind cells. A number without an entry is shown as
// empty text. The unused items filter relies on 4 being the system variable.
QMap<int, QString> libraryKinds() {
    return {{1, tr("Picture")},         {2, tr("Movie")},    {3, tr("Document")},
            {4, tr("System variable")}, {5, tr("Variable")}, {6, tr("HTML code")},
            {7, tr("Snippet")},         {8, tr("Folder")},   {9, tr("Image map")},
            {10, tr("Barcode")},        {11, tr("Counter")}};
}

// The logging service is optional. It is resolved only when registered, and callers must test the
// result for null.
IFxnServiceDebugLogging* logging() {
    auto& locator = container::ServiceLocator::global();
    return locator.isRegistered<IFxnServiceDebugLogging>()
               ? &locator.resolve<IFxnServiceDebugLogging>()
               : nullptr;
}

// The caption of the topic or, when walked with snippets, the snippet holding a finding.
QString holderCaption(const TFxnAnalyzer& anEngine, const QString& anId) {
    // An id known as a topic is treated as a topic first, and an id that is neither also goes to
    // the topic lookup.
    if (!anEngine.IsTopic(anId) && anEngine.IsSnippet(anId))
        return anEngine.GetSnippetCaptionForLibItemId(anId);
    return anEngine.GetTopicCaptionForTopicId(anId);
}

// "Topic: CAPTION", "Snippet: CAPTION" or "Build: NAME" for the id of a place.
QString placeName(const TFxnAnalyzer& anEngine, const TFxnAnalyzerPlaceKey& aKey) {
    // Only "build" is decided by the key's kind. For anything else the id is looked up, because a
    // snippet is told from a topic by its id and not by the key's prefix.
    if (aKey.Kind == QLatin1String("build"))
        return tr("Build") + QStringLiteral(": ") + anEngine.GetBuildCaptionForBuildId(aKey.Id);
    const bool snippet = !anEngine.IsTopic(aKey.Id) && anEngine.IsSnippet(aKey.Id);
    return (snippet ? tr("Snippet") : tr("Topic")) + QStringLiteral(": ") +
           holderCaption(anEngine, aKey.Id);
}

// Text that is not a number gives -1, the same value a key uses for an absent position.
int toInt(const QString& aText) {
    bool ok = false;
    const int v = aText.toInt(&ok);
    return ok ? v : -1;
}

}  // namespace

QString FxnAnalyzerEmptyValueMark() {
    return u'<' + tr("Unknown").toLower() + u'>';
}

TFxnAnalyzerPlaceKey FxnAnalyzerReadPlaceKey(const QString& aKey) {
    TFxnAnalyzerPlaceKey key;
    const qsizetype scheme = aKey.indexOf(QLatin1String("://"));
    if (scheme < 0) return key;
    key.Kind = aKey.left(scheme);
    const QString rest = aKey.mid(scheme + 3);
    const qsizetype hash = rest.indexOf(u'#');
    key.Id = hash < 0 ? rest : rest.left(hash);
    if (hash < 0) return key;
    const QStringList parts = rest.mid(hash + 1).split(u'|');
    // The order must match the order in the key text. Missing parts stay at -1 and parts after the
    // third are ignored, so "12||4" gives 12, -1 and 4.
    int* fields[] = {&key.LinearPos, &key.SelStart, &key.SelLength};
    for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) *fields[i] = toInt(parts[i]);
    return key;
}

// Pages.

int TFxnReportPage::ColumnIndex(const QString& aName) const {
    // The match is exact, including case, and the first column of that name wins.
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name == aName) return int(i);
    return -1;
}

QVariant TFxnReportPage::Cell(size_t aRow, const QString& aName) const {
    const int c = ColumnIndex(aName);
    // An unknown column or a row past the end gives an invalid value, which reads as empty text or
    // 0. A misspelled column name therefore raises no error; it just looks like an empty cell.
    return c < 0 || aRow >= Rows.size() ? QVariant() : Rows[aRow][size_t(c)];
}

// Both indexes must be in range, since unlike Cell this does no check.
QString TFxnReportPage::DisplayText(size_t aRow, size_t aColumn) const {
    const QVariant& v = Rows[aRow][aColumn];
    if (Columns[aColumn].Type == Type::ctImage) return Columns[aColumn].ImageText(v.toInt());
    return v.toString();
}

// General information.

namespace {

struct GeneralRow {
    const char* name;  // none: a category row
    const char* caption;
};
// The order here is the order on the page. Every name that Fill uses must appear in this table, or
// SetValue throws.
constexpr GeneralRow kGeneralRows[] = {
    {nullptr, "Project"},
    {"rowProjectTitle", "Project title"},
    {"rowNbOfTopics", "Number of topics"},
    {"rowNbOfParagraphs", "Number of paragraphs"},
    {"rowNbOfWords", "Number of words"},
    {"rowNbOfCharacters", "Number of characters"},
    {"rowNbOfHyperlinks", "Number of hyperlinks"},
    {"rowNbOfAnchors", "Number of anchors"},
    {"rowNbOfKeywords", "Number of keywords"},
    {"rowNbOfConditions", "Number of conditions"},
    {nullptr, "Library items"},
    {"rowNbOfBarCodes", "Number of barcodes"},
    {"rowNbOfCounters", "Number of counters"},
    {"rowNbOfDocuments", "Number of documents"},
    {"rowNbOfHtml", "Number of HTML codes"},
    {"rowNbOfImageMaps", "Number of image maps"},
    {"rowNbOfMovies", "Number of movies"},
    {"rowNbOfPictures", "Number of pictures"},
    {"rowNbOfSnippets", "Number of snippets"},
    {"rowNbOfVariables", "Number of variables"},
};

}  // namespace

// Captions are translated once, here, so an existing object keeps its captions if the language
// changes later.
TFxnAnalyzerGeneralInformation::TFxnAnalyzerGeneralInformation() {
    for (const GeneralRow& r : kGeneralRows)
        FRows.push_back({r.name ? QString::fromLatin1(r.name) : QString(), tr(r.caption), {}});
    Clear();
}

// Category rows are left without a value, so only rows that can be filled show the mark.
void TFxnAnalyzerGeneralInformation::Clear() {
    for (Row& r : FRows)
        if (!r.Name.isEmpty()) r.Value = FxnAnalyzerEmptyValueMark();
}

// Category rows all have an empty name. Skipping them means an empty row name throws instead of
// writing into the first heading.
void TFxnAnalyzerGeneralInformation::SetValue(const QString& aRowName, const QString& aValue) {
    for (Row& r : FRows)
        if (!r.Name.isEmpty() && r.Name == aRowName) {
            r.Value = aValue;
            return;
        }
    throw std::runtime_error(
        QStringLiteral("Internal Error: Unknown row named \"%1\"").arg(aRowName).toStdString());
}

// An unknown name gives an empty string here, while SetValue throws for it.
QString TFxnAnalyzerGeneralInformation::Value(const QString& aRowName) const {
    for (const Row& r : FRows)
        if (!r.Name.isEmpty() && r.Name == aRowName) return r.Value;
    return {};
}

// Sets each named row of kGeneralRows: the title first, then the seventeen counts. Rows are found
// by name, so the order of the counts has no effect on the page. A count added here needs its row
// in the table too; a name that is missing there throws and leaves the rows before it already
// changed.
void TFxnAnalyzerGeneralInformation::Fill(const TFxnAnalyzer& anEngine,
                                          const TFxnAnalyzerReporterCounter& c,
                                          const TFxnAnalyzerReporterWordsAndSpelling& aWords,
                                          const QString& aProjectTitle) {
    SetValue(QStringLiteral("rowProjectTitle"), aProjectTitle);
    const std::pair<const char*, int> counts[] = {
        {"rowNbOfTopics", int(anEngine.TopicList().size())},
        {"rowNbOfParagraphs", c.ParagraphCount()},
        {"rowNbOfWords", aWords.WordCount()},
        {"rowNbOfCharacters", c.CharacterCount()},
        {"rowNbOfHyperlinks", c.LinkCount()},
        {"rowNbOfAnchors", c.AnchorCount()},
        {"rowNbOfKeywords", c.KeywordsCount()},
        {"rowNbOfConditions", c.ConditionsCount()},
        {"rowNbOfBarCodes", c.LibItemBarcodeCount()},
        {"rowNbOfCounters", c.LibItemCountersCount()},
        {"rowNbOfDocuments", c.LibItemDocumentCount()},
        {"rowNbOfHtml", c.LibItemHtmlCodeCount()},
        {"rowNbOfMovies", c.LibItemMovieCount()},
        {"rowNbOfPictures", c.LibItemPictureCount()},
        {"rowNbOfImageMaps", c.LibItemImageMapCount()},
        {"rowNbOfVariables", c.LibItemVariableCount()},
        {"rowNbOfSnippets", c.LibItemSnippetCount()},
    };
    for (const auto& [name, value] : counts)
        SetValue(QString::fromLatin1(name), QString::number(value));
}

// Copies the current values, so a page made before Fill shows the mark and does not change
// afterwards.
TFxnReportPage TFxnAnalyzerGeneralInformation::Page() const {
    TFxnReportPage page;
    page.Caption = tr("General information");
    page.HasCaptions = false;
    page.Columns = {text("Name"), text("Value")};
    for (const Row& r : FRows) page.Rows.push_back({r.Caption, r.Value});
    return page;
}

// The six grid pages.

TFxnReportPage FxnAnalyzerHyperlinksPage(const TFxnAnalyzer& anEngine,
                                         const TFxnAnalyzerReporterLinks& aLinks) {
    TFxnReportPage page;
    page.Caption = tr("Hyperlinks");
    // The Kind keys must equal the integer values of TFxnHyperlinkKind, because the row stores the
    // enum cast to int.
    page.Columns = {
        image(
            "Kind",
            {{0, tr("Topic")}, {1, tr("Navigation")}, {2, tr("Internet/E-Mail")}, {3, tr("File")}}),
        text("Caption"),
        text("Action"),
        text("Extra"),
        text("Topic"),
        text("Topic ID", false)};
    addPositions(page.Columns);
    using K = TFxnHyperlinkKind;
    // A link's kind, action and extra depend on its text alone, and links to one place repeat
    // (a topic's links often share a target): each text is read once.
    struct Target {
        int Kind;
        QString Action, Extra;
    };
    QHash<QString, Target> targets;
    // The returned reference points into the hash, and a later insert may move its entries. Use it
    // up before the next call, as the row loop does.
    auto targetOf = [&](const QString& aText) -> const Target& {
        auto it = targets.constFind(aText);
        if (it != targets.cend()) return *it;
        const TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(aText);
        QString action = info.Param1;
        // A topic link names its target by id. A known id becomes the topic's caption and an
        // unknown one the broken mark, which the broken links filter looks for. An empty id stays
        // empty, so that filter does not keep it.
        if (info.Kind == K::hlkTopic && !info.Param1.isEmpty())
            action = anEngine.IsTopic(info.Param1) ? anEngine.GetTopicCaptionForTopicId(info.Param1)
                                                   : FxnAnalyzerBrokenMark();
        QString extra;
        // The second parameter means something different for each kind, so it gets a label:
        // "intro" on a topic link becomes "Anchor: intro". Kinds other than topic and mail show it
        // bare.
        if (!info.Param2.isEmpty()) {
            if (info.Kind == K::hlkTopic)
                extra = tr("Anchor") + QStringLiteral(": ") + info.Param2;
            else if (info.Kind == K::hlkInternetMail)
                extra = (IsValidMailtoLink(info.Param1) ? tr("Subject") : tr("Target")) +
                        QStringLiteral(": ") + info.Param2;
            else
                extra = info.Param2;
        }
        return *targets.insert(aText, {int(info.Kind), action, extra});
    };
    page.Rows.reserve(aLinks.Links().size());
    for (const TFxnAnalyzerReporterLinkInfo& l : aLinks.Links()) {
        // The target is cached by link text, but the caption, holder and positions belong to this
        // one link and are read afresh.
        const Target& t = targetOf(l.Info);
        page.Rows.push_back({t.Kind, l.Caption, t.Action, t.Extra,
                             holderCaption(anEngine, l.TopicId), l.TopicId, l.LinearPos, l.SelStart,
                             l.SelLength});
    }
    return page;
}

TFxnReportPage FxnAnalyzerAnchorsPage(const TFxnAnalyzer& anEngine,
                                      const TFxnAnalyzerReporterLinks& aLinks) {
    TFxnReportPage page;
    page.Caption = tr("Anchors");
    // An anchor row carries LinearPos alone, so addPositions is not used here.
    page.Columns = {text("Name"), text("Topic"), text("Topic ID", false), integer("LinearPos")};
    page.Rows.reserve(aLinks.Anchors().size());
    for (const TFxnAnalyzerReporterLinkInfo& a : aLinks.Anchors())
        page.Rows.push_back(
            {a.Caption, holderCaption(anEngine, a.TopicId), a.TopicId, a.LinearPos});
    return page;
}

// Gives one row per place of use, so an item used in two topics fills two rows with the same id,
// kind, caption and source. An item without uses still gets one row.
TFxnReportPage FxnAnalyzerLibraryItemsPage(const TFxnAnalyzer& anEngine,
                                           const TFxnAnalyzerReporterLibraryItems& anItems) {
    TFxnReportPage page;
    page.Caption = tr("Library items");
    page.Columns = {
        text("Id", false),
        image("Kind", libraryKinds()),
        text("Caption"),
        image("Source", {{1, tr("Included")}, {2, tr("External file")}, {3, tr("URL")}}),
        text("Topic Id", false),
        text("Used by")};
    addPositions(page.Columns);
    // The reporter's dictionary has no order; rows go by caption, then id, so a page reads the
    // same on every run.
    std::vector<std::pair<const QString*, const TFxnAnalyzerReporterLibItemInfo*>> entries;
    // Only pointers into the reporter's dictionary are gathered; they hold as long as that
    // dictionary is not changed.
    for (auto it = anItems.LibItemList().cbegin(); it != anItems.LibItemList().cend(); ++it)
        entries.emplace_back(&it.key(), &it.value());
    // Captions that differ only in case count as equal and fall back to the id, which gives them a
    // fixed order.
    std::ranges::sort(entries, [](const auto& a, const auto& b) {
        const int c = a.second->Caption.compare(b.second->Caption, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : *a.first < *b.first;
    });
    for (const auto& [id, info] : entries) {
        const TFxnAnalyzerReporterLibItemInfo& i = *info;
        // The empty "Used by" cell is what marks an item as unused for the filter. The positions
        // are invalid values, not -1, as there is no place to point to.
        if (i.UsedInPlaces.isEmpty()) {
            page.Rows.push_back({*id, i.Kind, i.Caption, i.Source, QString(), QString(), QVariant(),
                                 QVariant(), QVariant()});
            continue;
        }
        // The "Topic Id" cell holds the whole place key, not the bare id as on the other pages, so
        // a reader must split it with FxnAnalyzerReadPlaceKey.
        for (const QString& place : i.UsedInPlaces) {
            const TFxnAnalyzerPlaceKey key = FxnAnalyzerReadPlaceKey(place);
            page.Rows.push_back({*id, i.Kind, i.Caption, i.Source, place, placeName(anEngine, key),
                                 key.LinearPos, key.SelStart, key.SelLength});
        }
    }
    return page;
}

TFxnReportPage FxnAnalyzerKeywordsPage(const TFxnAnalyzerReporterKeywords& aKeywords) {
    TFxnReportPage page;
    page.Caption = tr("Keywords");
    // The count column is hidden but needed: the unused keywords filter keeps the rows where it is
    // 0.
    page.Columns = {text("Id", false), text("Caption"), integer("Associated topics")};
    std::vector<const TFxnAnalyzerReporterKeywordsInfo*> rows;
    for (const TFxnAnalyzerReporterKeywordsInfo& k : aKeywords.KeywordsList()) rows.push_back(&k);
    // Sorts pointers, so the keyword entries with their topic lists are not copied. Equal captions
    // are ordered by id.
    std::ranges::sort(rows, [](auto* a, auto* b) {
        const int c = a->Caption.compare(b->Caption, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->Id < b->Id;
    });
    page.Rows.reserve(rows.size());
    for (const auto* k : rows)
        page.Rows.push_back({k->Id, k->Caption, int(k->UsedInTopics.size())});
    return page;
}

// Each early return still hands back the caption and columns, so a caller can show the empty page
// like any other.
TFxnReportPage FxnAnalyzerKeywordDetailPage(const TFxnAnalyzerReporterKeywords& aKeywords,
                                            const QString& aKeywordId) {
    TFxnReportPage page;
    page.Caption = tr("Linked topics");
    page.Columns = {text("Topic Id", false), text("Linked topics")};
    IFxnServiceDebugLogging* log = logging();
    if (aKeywordId.isEmpty()) {
        if (log)
            log->LogError(QStringLiteral(
                "Invalid keyword id in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired"));
        return page;
    }
    const auto it = aKeywords.KeywordsList().constFind(aKeywordId);
    if (it == aKeywords.KeywordsList().cend()) {
        if (log)
            log->LogError(QStringLiteral(
                "Unknown keyword id in TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired"));
        return page;
    }
    // Captions come from the data connection and not from the run. Without a connection the topic
    // rows remain, with empty captions.
    TmodDataConnection* c = TmodDataConnection::Instance();
    for (const QString& topic : it->UsedInTopics)
        page.Rows.push_back({topic, c ? c->Topics().GetTopicCaption(topic) : QString()});
    // Cell 1 is the caption. The stable sort leaves topics with equal captions in the order the
    // keyword lists them.
    std::ranges::stable_sort(page.Rows, [](const auto& a, const auto& b) {
        return a[1].toString().compare(b[1].toString(), Qt::CaseInsensitive) < 0;
    });
    return page;
}

TFxnReportPage FxnAnalyzerConditionsPage(const TFxnAnalyzer& anEngine,
                                         const TFxnAnalyzerReporterConditions& aConditions) {
    TFxnReportPage page;
    page.Caption = tr("Conditions");
    page.Columns = {text("Operation"), text("Condition"), text("Used by"), text("Topic Id", false)};
    addPositions(page.Columns);
    page.Rows.reserve(aConditions.Conditions().size());
    for (const TFxnAnalyzerReporterConditionInfo& c : aConditions.Conditions()) {
        // The place key is split so that "Topic Id" holds the bare id. A key without a scheme
        // gives an empty id and positions of -1.
        const TFxnAnalyzerPlaceKey key = FxnAnalyzerReadPlaceKey(c.UsedInTopic);
        page.Rows.push_back({c.Operation, c.Condition, holderCaption(anEngine, key.Id), key.Id,
                             key.LinearPos, key.SelStart, key.SelLength});
    }
    return page;
}

TFxnReportPage FxnAnalyzerSpellingPage(const TFxnAnalyzer& anEngine,
                                       const TFxnAnalyzerReporterWordsAndSpelling& aWords) {
    TFxnReportPage page;
    page.Caption = tr("Spelling");
    page.Columns = {text("Misspelled word"),   text("Found in"),  text("Topic Id", false),
                    text("Snippet Id", false), integer("ItemNo"), integer("StartOffs")};
    page.Rows.reserve(aWords.MisspelledWordList().size());
    // The spelling filters recognise a row by the start of this text, so the translated word must
    // stay in front.
    const QString inSnippet = tr("Snippet") + QStringLiteral(": ");
    const QString inTopic = tr("Topic") + QStringLiteral(": ");
    for (const TFxnRvItemSelection& w : aWords.MisspelledWordList()) {
        const bool snippet = w.Kind == amSnippets;
        const QString foundIn = snippet
                                    ? inSnippet + anEngine.GetSnippetCaptionForLibItemId(w.ItemId)
                                    : inTopic + anEngine.GetTopicCaptionForTopicId(w.ItemId);
        // Only one of the two id cells is filled, which tells a reader whether the word was found
        // in a topic or in a snippet.
        page.Rows.push_back({w.MisspelledWord, foundIn, snippet ? QString() : w.ItemId,
                             snippet ? w.ItemId : QString(), w.SelectionStart, w.SelectionLength});
    }
    return page;
}

// The general values are copied as they stand, so Fill has to come first for the page to show the
// run's numbers.
std::vector<TFxnReportPage> FxnAnalyzerAllPages(
    const TFxnAnalyzerGeneralInformation& aGeneral, const TFxnAnalyzer& anEngine,
    const TFxnAnalyzerReporterLinks& aLinks, const TFxnAnalyzerReporterLibraryItems& anItems,
    const TFxnAnalyzerReporterKeywords& aKeywords,
    const TFxnAnalyzerReporterConditions& aConditions,
    const TFxnAnalyzerReporterWordsAndSpelling& aWords) {
    std::vector<TFxnReportPage> pages;
    pages.push_back(aGeneral.Page());
    pages.push_back(FxnAnalyzerHyperlinksPage(anEngine, aLinks));
    pages.push_back(FxnAnalyzerAnchorsPage(anEngine, aLinks));
    pages.push_back(FxnAnalyzerLibraryItemsPage(anEngine, anItems));
    pages.push_back(FxnAnalyzerKeywordsPage(aKeywords));
    pages.push_back(FxnAnalyzerConditionsPage(anEngine, aConditions));
    pages.push_back(FxnAnalyzerSpellingPage(anEngine, aWords));
    return pages;
}

// Filters.

namespace {

// The column name and value are captured by copy, because the predicate outlives this call.
TFxnReportFilter equals(const char* aColumn, QString aValue) {
    return [column = QString::fromLatin1(aColumn), aValue](const TFxnReportPage& p, size_t r) {
        return p.Cell(r, column).toString() == aValue;
    };
}

TFxnReportFilter startsWith(const char* aColumn, QString aValue) {
    return [column = QString::fromLatin1(aColumn), aValue](const TFxnReportPage& p, size_t r) {
        return p.Cell(r, column).toString().startsWith(aValue);
    };
}

}  // namespace

// Each filter is meant for one page and names that page's columns. On a page without the column
// the cell reads as empty or 0, so the unused keywords filter would keep every row there.
TFxnReportFilter FxnAnalyzerFilter(TFxnAnalyzerFilter aFilter) {
    using F = TFxnAnalyzerFilter;
    switch (aFilter) {
        case F::afBrokenLinks:
            return equals("Action", FxnAnalyzerBrokenMark());
        case F::afUnusedLibraryItems:
            // System variables, kind 4, are not reported as unused even when no place refers to
            // them.
            return [](const TFxnReportPage& p, size_t r) {
                return p.Cell(r, QStringLiteral("Kind")).toInt() != 4 &&
                       p.Cell(r, QStringLiteral("Used by")).toString().isEmpty();
            };
        case F::afBrokenLibraryItems:
            return equals("Caption", FxnAnalyzerBrokenMark());
        case F::afUnusedKeywords:
            return [](const TFxnReportPage& p, size_t r) {
                return p.Cell(r, QStringLiteral("Associated topics")).toInt() == 0;
            };
        case F::afConditionIf:
            // The whole text is compared, so "IF" does not also keep the "IF NOT" rows.
            return equals("Operation", QStringLiteral("IF"));
        case F::afConditionIfNot:
            return equals("Operation", QStringLiteral("IF NOT"));
        case F::afConditionElse:
            return equals("Operation", QStringLiteral("ELSE"));
        case F::afConditionEnd:
            return equals("Operation", QStringLiteral("END"));
        case F::afSpellingTopics:
            // The prefix is translated when the filter is made and the cell when the page is
            // built. They match only if both happen under the same language.
            return startsWith("Found in", tr("Topic"));
        case F::afSpellingSnippets:
            return startsWith("Found in", tr("Snippet"));
    }
    // A value outside the enum gives an empty function, which FxnAnalyzerFilteredRows takes as no
    // filter.
    return {};
}

// Returns indexes into the page's rows, not copies: if rows 1 and 3 of four pass, the result is 1,
// 3. The indexes lose their meaning once the page's rows are rebuilt or reordered.
std::vector<size_t> FxnAnalyzerFilteredRows(const TFxnReportPage& aPage,
                                            const TFxnReportFilter& aFilter) {
    std::vector<size_t> rows;
    for (size_t r = 0; r < aPage.Rows.size(); ++r)
        if (!aFilter || aFilter(aPage, r)) rows.push_back(r);
    return rows;
}

// Similar items.

QStringList FxnAnalyzerSimilarItems(const QString& anItemId) {
    TmodDataConnection* c = TmodDataConnection::Instance();
    if (!c || anItemId.isEmpty()) return {};
    // Held until the function returns, so it spans all the library lookups below on both paths.
    TFxnDataControlsLock lock(data::dcgAll);
    TFxnLibraryItems& lib = c->LibraryItems();
    const int kind = lib.GetItemKind(anItemId);
    const int source = lib.GetItemSource(anItemId);
    const QString link = lib.GetItemUrlLink(anItemId);
    const QString file = lib.GetItemUrlFile(anItemId);
    const QString extension = lib.GetItemExtension(anItemId);
    QStringList set;
    // Sources 2 and 3, external file and URL, are compared by where they point and not by stored
    // content. Only items of the same kind are considered, and the item itself passes its own
    // tests, so it needs no separate add.
    if (source == 2 || source == 3) {
        for (const TFxnLibraryItemsInfo& i : lib.GetItemList({kind}))
            if (lib.GetItemSource(i.Id) == source && lib.GetItemExtension(i.Id) == extension &&
                (source == 2 ? lib.GetItemUrlFile(i.Id) == file : lib.GetItemUrlLink(i.Id) == link))
                set << i.Id;
        return set;
    }
    for (const TFxnLibraryItemsInfo& i : lib.GetItemsWithSameContent(anItemId, {anItemId}))
        set << i.Id;
    // Added by hand so that the result contains the item even when nothing else has the same
    // content.
    set << anItemId;
    return set;
}

// Workbook.

void FxnAnalyzerExportWorkbook(const QString& aFileName,
                               const std::vector<TFxnReportPage>& aPages) {
    spreadsheet::Workbook book(aFileName);
    for (const TFxnReportPage& page : aPages) {
        book.AddSheet(page.Caption);
        // Rows start again at 0 on each sheet. With captions, page row 0 lands on sheet row 1;
        // without them it lands on sheet row 0.
        int row = 0;
        if (page.HasCaptions) {
            int col = 0;
            for (const TFxnReportColumn& c : page.Columns)
                if (c.Visible) book.WriteCaption(row, col++, c.Caption);
            ++row;
        }
        for (size_t r = 0; r < page.Rows.size(); ++r, ++row) {
            // The sheet column advances only for visible columns, so hidden ones leave no gap. On
            // the library items page the visible columns 1, 2, 3 and 5 become sheet columns 0, 1,
            // 2 and 3, under captions counted the same way.
            int col = 0;
            for (size_t c = 0; c < page.Columns.size(); ++c) {
                if (!page.Columns[c].Visible) continue;
                const QVariant& v = page.Rows[r][c];
                // An integer cell without a value is written as empty text, as toInt would turn it
                // into a misleading 0.
                if (page.Columns[c].Type == Type::ctInteger && v.isValid())
                    book.WriteNumber(row, col, v.toInt());
                else
                    book.WriteText(row, col, page.DisplayText(r, c));
                ++col;
            }
        }
    }
    // Reached only after every sheet is written; an error raised earlier skips this call.
    book.Close();
}

}  // namespace fxn

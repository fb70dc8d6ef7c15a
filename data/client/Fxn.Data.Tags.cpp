// Custom and system tags over the API table of "tags", and the topic-tag links.
#include "data/client/Fxn.Data.Tags.h"

#include <algorithm>

#include "data/client/Fxn.Data.Projects.h"

namespace fxn {

using dataset::TDAFieldFilter;
using dataset::TDALocateOptions;

namespace {

// Keeps custom tags as rows of one table, with the system tags fixed in code, and keeps links to
// tags as rows of an id and a tag name. Operations on the main table go through Run, which
// switches the filter off inside the guard before the work begins, so searches and loops start
// from every row. Deleting a tag takes its own row first and its links after, in a separate
// guarded step for each link table. The topic class adds only field names, log texts and the root
// topic rule to the shared link code.
const QString kName = QStringLiteral("name");
const QString kTagName = QStringLiteral("tagName");

// The operation may hold %s places, so the argument list handed over beside the text must have one
// value for each, in the same order.
QString logText(const char* aOperation) {
    return QStringLiteral("TFxnTags.") + QLatin1String(aOperation);
}

}  // namespace

// ---- TFxnTags -----------------------------------------------------------------------------------

const QStringList& TFxnTags::SystemTags() {
    // Built at the first call and then shared by reference. The names stand in sorted order
    // because GetTagListSystem returns them as they are. A name added here can no longer be
    // created as a custom tag, and its links survive DeleteAllCustomTags.
    static const QStringList tags = {
        QStringLiteral("chm"),  QStringLiteral("code"),     QStringLiteral("epub"),
        QStringLiteral("html"), QStringLiteral("markdown"), QStringLiteral("mobi"),
        QStringLiteral("pdf"),  QStringLiteral("qthelp"),   QStringLiteral("word")};
    return tags;
}

bool TFxnTags::IsSystemTagName(const QString& aTagName) {
    // Trimmed before the search, so " PDF " matches "pdf". An empty or blank name matches nothing
    // and counts as not a system tag.
    return SystemTags().contains(meta_text::TrimBlanks(aTagName), Qt::CaseInsensitive);
}

QStringList TFxnTags::SortedTagList(const QStringList& aNames) {
    QStringList sorted = aNames;
    // The sort must be stable: names that differ only in case keep their incoming order, and that
    // order decides which spelling survives below. For example beta, Alpha, ALPHA becomes Alpha,
    // ALPHA, beta, and then Alpha, beta.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList unique;
    // Equal names are neighbours after the sort, so comparing with the last name kept is enough to
    // drop repeats.
    for (const QString& name : sorted)
        if (unique.isEmpty() || unique.last().compare(name, Qt::CaseInsensitive) != 0)
            unique << name;
    return unique;
}

TFxnTags::TFxnTags(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aTopicsTagsTable,
                   dataset::TDAMemTable* aBuildsTagsTable)
    : TFxnFuncBase(aDataTable),
      FTopicsTagsTable(aTopicsTagsTable),
      FBuildsTagsTable(aBuildsTagsTable) {}

void TFxnTags::DeleteLinks(const QString& aLogFmt, const QString& aTagName) {
    // The log text for deleting all tags has no %s place, so an empty name sends no argument.
    const QVariantList args = aTagName.isEmpty() ? QVariantList() : QVariantList{aTagName};
    for (dataset::TDAMemTable* links : {FTopicsTagsTable, FBuildsTagsTable}) {
        if (!links) continue;
        // The link table is handed to the guard as well, because the work moves that table's
        // cursor and filter and not those of FDataTable. Each link table has a guard call of its
        // own.
        RunGuarded(
            aLogFmt, args,
            [&] {
                if (aTagName.isEmpty()) {
                    // Links hidden by a filter have to be visited too, or they would outlive their
                    // tags.
                    links->SetFiltered(false);
                    links->First();
                    // Delete leaves the cursor on the following row, so Next is called only for a
                    // row that stays. With pdf, draft, word the loop steps over pdf, deletes
                    // draft, finds word as the current row and steps over it.
                    while (!links->Eof()) {
                        if (IsSystemTagName(links->Value(kTagName).toString()))
                            links->Next();
                        else
                            links->Delete();
                    }
                    return;
                }
                // The true flag makes the comparison ignore case, so deleting Draft also takes
                // links stored as draft.
                links->SetFilter({{kTagName, aTagName, true}});
                links->SetFiltered(true);
                links->First();
                while (!links->Eof()) links->Delete();
            },
            links);
    }
}

QStringList TFxnTags::CustomNames() {
    QStringList names;
    // Moves the table's cursor and sees only the rows the filter lets through, so it has to be
    // called from within Run. Names come in table order, unsorted and with any repeats.
    for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
        names << FDataTable->Value(kName).toString();
    return names;
}

QString TFxnTags::CreateTag(const QString& aTagName) {
    const QString name = meta_text::TrimBlanks(aTagName);
    QString result;
    Run(logText("CreateTag(\"%s\")"), {name}, [&] {
        // Returning here leaves the result empty, which is how the caller learns that the name was
        // refused.
        if (name.isEmpty() || IsSystemTagName(name)) return;
        // Searching without regard to case keeps Draft and draft from becoming two rows. The
        // spelling already stored is left as it is.
        if (!FDataTable->Locate(kName, {name}, TDALocateOptions{.CaseInsensitive = true})) {
            FDataTable->Append();
            FDataTable->SetValue(kName, name);
            FDataTable->Post();
        }
        result = name;
    });
    return result;
}

void TFxnTags::DeleteAllCustomTags() {
    const bool deleted = Run(logText("DeleteAllCustomTags"), {}, [&] {
        FDataTable->First();
        while (!FDataTable->Eof()) FDataTable->Delete();
    });
    // The empty name asks DeleteLinks for every link to a custom tag. Links go only after the run
    // over the tags has reported success, so a run that did not succeed leaves them in place.
    if (deleted) DeleteLinks(logText("DeleteAllCustomTags"), QString());
}

void TFxnTags::DeleteCustomTag(const QString& aTagName) {
    const QString name = meta_text::TrimBlanks(aTagName);
    bool deleted = false;
    Run(logText("DeleteCustomTag(\"%s\")"), {name}, [&] {
        if (!name.isEmpty() &&
            FDataTable->Locate(kName, {name}, TDALocateOptions{.CaseInsensitive = true})) {
            FDataTable->Delete();
            deleted = true;
        }
    });
    // The flag is set only after a row was found and deleted, so an unknown tag leaves the links
    // alone. It also ensures that the name is not empty here, which DeleteLinks would take as a
    // request to drop the links of all custom tags.
    if (deleted) DeleteLinks(logText("DeleteCustomTag(\"%s\")"), name);
}

int TFxnTags::GetTagCount(bool doIncludeSystemTags) {
    int count = 0;
    Run(logText("GetTagCount"), {}, [&] {
        // Three custom tags give 3, or 12 with the system tags. When the guard does not run the
        // work the count stays 0, even if system tags were asked for.
        count = FDataTable->RecordCount() +
                (doIncludeSystemTags ? static_cast<int>(SystemTags().size()) : 0);
    });
    return count;
}

QStringList TFxnTags::GetTagListAll() {
    QStringList list;
    // System names go in first, so the stable sort would keep their spelling if a custom row had
    // the same name in another case.
    Run(logText("GetTagListAll"), {}, [&] { list = SortedTagList(SystemTags() + CustomNames()); });
    return list;
}

QStringList TFxnTags::GetTagListCustom() {
    QStringList list;
    Run(logText("GetTagListCustom"), {}, [&] { list = SortedTagList(CustomNames()); });
    return list;
}

QStringList TFxnTags::GetTagListSystem() {
    return SystemTags();
}

bool TFxnTags::IsSystemTag(const QString& aTagName) {
    return IsSystemTagName(aTagName);
}

// ---- TFxnTagLinks -------------------------------------------------------------------------------

TFxnTagLinks::TFxnTagLinks(dataset::TDAMemTable* aDataTable, const char* aClassName,
                           const char* aIdField, dataset::TDAMemTable* aOwnerTable,
                           const char* aOwnerIdField, dataset::TDAMemTable* aTagsTable)
    : TFxnFuncBase(aDataTable),
      FClassName(QLatin1String(aClassName)),
      FIdField(QLatin1String(aIdField)),
      FOwnerTable(aOwnerTable),
      FOwnerIdField(QLatin1String(aOwnerIdField)),
      FTagsTable(aTagsTable) {}

bool TFxnTagLinks::MayLink(const QString&) const {
    return true;
}

QString TFxnTagLinks::LogText(const char* aOperation) const {
    return FClassName + QLatin1Char('.') + QLatin1String(aOperation);
}

bool TFxnTagLinks::OwnerExists(const QString& anId) {
    // Without an owner table that is present and active the owner counts as missing, so Associate
    // refuses the link.
    if (anId.isEmpty() || !FOwnerTable || !FOwnerTable->Active()) return false;
    TFxnFuncTableState state;
    // The search below moves the cursor of a table that others use. If its state cannot be saved,
    // the answer is false and the cursor is not touched.
    if (!SaveState(state, FOwnerTable)) return false;
    bool found = false;
    try {
        found =
            FOwnerTable->Locate(FOwnerIdField, {anId}, TDALocateOptions{.CaseInsensitive = false});
    } catch (...) {
        // The position is put back on the failing path too, and the exception then goes on to the
        // guard around the calling operation.
        RestoreState(state);
        throw;
    }
    RestoreState(state);
    return found;
}

bool TFxnTagLinks::TagExists(const QString& aTagName) {
    // System tags have no row in the tags table, so they are accepted before that table is looked
    // at, even when it is null or closed.
    if (TFxnTags::IsSystemTagName(aTagName)) return true;
    if (aTagName.isEmpty() || !FTagsTable || !FTagsTable->Active()) return false;
    return FTagsTable->Locate(kName, {aTagName}, TDALocateOptions{.CaseInsensitive = true});
}

QStringList TFxnTagLinks::Collect(const QString& aField, const QString& aValue,
                                  const QString& aResultField) {
    QStringList values;
    // An unknown field gives a negative index, which must not reach the cast to an unsigned type
    // below. Such a call takes the filter path instead.
    const int result = FDataTable->FieldIndex(aResultField);
    if (!FDataTable->Filtered() && result >= 0) {
        // Every row is visible: an index search that leaves the cursor's view as it is (setting
        // and clearing a filter rebuilt the whole view at each call).
        for (const auto& row : FDataTable->FindAll(aField, {aValue}))
            values << row->Current[static_cast<std::size_t>(result)].toString();
        return values;
    }
    // This replaces the filter of the link table and leaves it switched on. Run the method only
    // inside a guarded operation, which puts the filter back afterwards.
    FDataTable->SetFilter({{aField, aValue, false}});
    FDataTable->SetFiltered(true);
    for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
        values << FDataTable->Value(aResultField).toString();
    return values;
}

// Narrows the view to the rows that match and deletes from the top until none is left. No Next is
// needed, since each Delete brings up the following row. It leaves its filter on, so it too
// belongs inside Run.
void TFxnTagLinks::DeleteMatching(std::vector<TDAFieldFilter> aTerms) {
    FDataTable->SetFilter(std::move(aTerms));
    FDataTable->SetFiltered(true);
    FDataTable->First();
    while (!FDataTable->Eof()) FDataTable->Delete();
}

bool TFxnTagLinks::AreAssociated(const char* aOperation, const QString& anId,
                                 const QString& aTagName) {
    bool found = false;
    Run(LogText(aOperation), {anId, aTagName}, [&] {
        // Field names are joined with a semicolon and the values follow in the same order, here
        // idtopic;tagName with the id first. Swapping one side alone would compare ids with tag
        // names.
        found = FDataTable->Locate(FIdField + QLatin1Char(';') + kTagName, {anId, aTagName},
                                   TDALocateOptions{.CaseInsensitive = true});
    });
    return found;
}

bool TFxnTagLinks::Associate(const char* aOperation, const QString& anId, const QString& aTagName) {
    bool result = false;
    Run(LogText(aOperation), {anId, aTagName}, [&] {
        // The rule on the id comes first because it needs no table. Any failed check leaves the
        // result false and adds no row.
        if (!MayLink(anId) || !OwnerExists(anId) || !TagExists(aTagName)) return;
        // Set before the search for an existing link, so asking for a link that is already there
        // answers true without adding a second row.
        result = true;
        if (FDataTable->Locate(FIdField + QLatin1Char(';') + kTagName, {anId, aTagName},
                               TDALocateOptions{.CaseInsensitive = true}))
            return;
        FDataTable->Append();
        FDataTable->SetValue(FIdField, anId);
        FDataTable->SetValue(kTagName, aTagName);
        FDataTable->Post();
    });
    return result;
}

void TFxnTagLinks::DissociateAllForTagName(const char* aOperation, const QString& aTagName) {
    Run(LogText(aOperation), {aTagName}, [&] { DeleteMatching({{kTagName, aTagName, false}}); });
}

void TFxnTagLinks::DissociateAllForOwner(const char* aOperation, const QString& anId) {
    Run(LogText(aOperation), {anId}, [&] { DeleteMatching({{FIdField, anId, false}}); });
}

bool TFxnTagLinks::Dissociate(const char* aOperation, const QString& anId,
                              const QString& aTagName) {
    // Returns the outcome of the guarded run, so true does not tell whether such a link existed.
    return Run(LogText(aOperation), {anId, aTagName}, [&] {
        DeleteMatching({{FIdField, anId, false}, {kTagName, aTagName, false}});
    });
}

QStringList TFxnTagLinks::TagsOf(const char* aOperation, const QString& anId) {
    QStringList names;
    // OwnersOf is the mirror of this: the same search with the key field and the result field
    // exchanged.
    Run(LogText(aOperation), {anId}, [&] { names = Collect(FIdField, anId, kTagName); });
    return names;
}

QStringList TFxnTagLinks::OwnersOf(const char* aOperation, const QString& aTagName) {
    QStringList ids;
    Run(LogText(aOperation), {aTagName}, [&] { ids = Collect(kTagName, aTagName, FIdField); });
    return ids;
}

// ---- TFxnTopicsTags -----------------------------------------------------------------------------

TFxnTopicsTags::TFxnTopicsTags(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aTopicsTable,
                               dataset::TDAMemTable* aTagsTable)
    : TFxnTagLinks(aDataTable, "TFxnTopicsTags", "idtopic", aTopicsTable, "idtopics", aTagsTable) {}

bool TFxnTopicsTags::MayLink(const QString& anId) const {
    // Associate asks this before it searches the topics table, so the root topic is refused
    // whether or not it has a row there.
    return anId != QLatin1String(kFxnRootTopicId);
}

bool TFxnTopicsTags::AreTopicAndTagAssociated(const QString& aTopicId, const QString& aTagName) {
    // LogText puts the class name in front, and the two %s places take the topic id and then the
    // tag name.
    return AreAssociated("AreTopicAndTagAssociated(\"%s\", \"%s\")", aTopicId, aTagName);
}
bool TFxnTopicsTags::AssociateTopicWithTag(const QString& aTopicId, const QString& aTagName) {
    return Associate("AssociateTopicWithTag(\"%s\", \"%s\")", aTopicId, aTagName);
}
void TFxnTopicsTags::DissociateAllForTag(const QString& aTagName) {
    DissociateAllForTagName("DissociateAllForTag(\"%s\")", aTagName);
}
void TFxnTopicsTags::DissociateAllForTopic(const QString& aTopicId) {
    DissociateAllForOwner("DissociateAllForTopic(\"%s\")", aTopicId);
}
bool TFxnTopicsTags::DissociateTopicFromTag(const QString& aTopicId, const QString& aTagName) {
    return Dissociate("DissociateTopicFromTag(\"%s\", \"%s\")", aTopicId, aTagName);
}
QStringList TFxnTopicsTags::GetTagsAssociatedWithTopic(const QString& aTopicId) {
    return TagsOf("GetTagsAssociatedWithTopic(\"%s\")", aTopicId);
}
QStringList TFxnTopicsTags::GetTopicsAssociatedWithTag(const QString& aTagName) {
    return OwnersOf("GetTopicsAssociatedWithTag(\"%s\")", aTagName);
}

}  // namespace fxn

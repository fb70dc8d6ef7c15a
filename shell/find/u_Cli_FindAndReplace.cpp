// The rules of the find and replace window.
#include "shell/find/u_Cli_FindAndReplace.h"

#include <exception>
#include <optional>

#include "core/Fxn.Cli.Regex.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVLinear.h"

namespace fxn {

namespace {

// Turns the window's input into a query and a replacement and runs them, either one match at a
// time in the live editor or in bulk over topics. FindNext and Replace go through step, FindAll
// and ReplaceAll through bulk. Each run builds its Query once and hands it down, so a pattern is
// not compiled again for every topic. Long runs let window events in between, and those can reach
// CloseOrAbort; the loops therefore check FLengthySearchCount and FAborted afterwards. Regular
// expression errors travel up as exceptions and become messages in step and bulk.
constexpr int kNormalTopicKind = 0;
constexpr qint64 kEventInterval = 100;  // ms between pending-event runs inside a long step

// Freezes the data-aware controls for a scope.
class Freeze {
public:
    explicit Freeze(IFxnFindProject& aProject) : FProject(aProject) {
        FProject.FreezeControls(true);
    }
    // Thaws on every way out of the scope, early returns and exceptions included, so each freeze
    // is matched by one thaw.
    ~Freeze() { FProject.FreezeControls(false); }
    // A copy would thaw a second time for a single freeze.
    Freeze(const Freeze&) = delete;
    Freeze& operator=(const Freeze&) = delete;

private:
    IFxnFindProject& FProject;
};

// Puts the topic's caption into the message. SearchProject and bulk catch the plain error and
// throw this one in its place, because only they know which topic was being searched.
EFxnRegexTooComplex tooComplex(const QString& aTopicCaption) {
    return EFxnRegexTooComplex(
        FxnTr("The regular expression is too complex to search the topic \"%1\".")
            .arg(aTopicCaption));
}

}  // namespace

// An empty id matches nothing; without that check an item with an empty name would count as a use
// of it.
bool FxnIsLibraryItemUse(const TCustomRVItemInfo& anItem, const QString& aLibraryItemId) {
    if (aLibraryItemId.isEmpty()) return false;
    if (auto* placeholder = dynamic_cast<const TFxnRVItemFromLib*>(&anItem))
        return placeholder->LibItemId().compare(aLibraryItemId, Qt::CaseInsensitive) == 0;
    // Pictures carry the library id in their item text, so that is compared. In other styles the
    // text is not an id and must not match by chance.
    if (anItem.StyleNo == rvsPicture || anItem.StyleNo == rvsHotPicture)
        return anItem.ItemText.compare(aLibraryItemId, Qt::CaseInsensitive) == 0;
    return false;
}

TFxnFindTopicContent FxnEditorFindTopicContent() {
    return {
        [] { return TFxnEditor::Instance().CreateTemporaryEditor(); },
        [](TRVEditor* e) { TFxnEditor::Instance().DestroyTemporaryEditor(e); },
        [](TRVEditor& e, const QString& id) {
            // SearchProject loads one topic after another into the same editor, so the previous
            // content has to go before the next is inserted.
            TFxnEditor::Instance().Clear(&e);
            TFxnEditor::Instance().InsertTopicContent(&e, id);
            // Leaves any table cell being edited and puts the caret at the start of the document.
            e.SetEditedCell(nullptr);
            e.SetCaret(0, 0);
        },
        [](TRVEditor& e, const QString& id) { TFxnEditor::Instance().SetAsTopicContent(&e, id); },
        [](TRVEditor& e, const QString& id) {
            TFxnEditor::Instance().InsertLibraryItem(&e, id, false);
        },
    };
}

// What the find page looks for, made once per run.
struct TFxnFindAndReplaceLogic::Query {
    // Decides which members below are filled: Text for the text page, Regex and Pattern for the
    // regular expression page, Item for the library page.
    TFxnFindPage Page = TFxnFindPage::Text;
    std::unique_ptr<TRVTextQuery> Text;
    // Shared, because the pattern query searches with it and a replacement's ForMatch later reads
    // the groups from it.
    std::shared_ptr<TFxnRegexSearch> Regex;
    std::unique_ptr<TRVPatternQuery> Pattern;
    TRVItemPredicate Item;
    // Null on the library page, where neither Text nor Pattern is set. searchTopic passes this
    // along with Item, so just one of the two is usable in a run.
    const TRVSearchQuery* LinearQuery() const {
        return Text ? static_cast<const TRVSearchQuery*>(Text.get()) : Pattern.get();
    }
};

TFxnFindAndReplaceLogic::TFxnFindAndReplaceLogic(IFxnFindProject& aProject, IFxnFindHost& aHost,
                                                 TFxnFindTopicContent aContent)
    : FProject(aProject), FHost(aHost), FContent(std::move(aContent)) {}

TFxnFindAndReplaceLogic::~TFxnFindAndReplaceLogic() = default;

// Direction counts on the text page only. With SearchForward off on the regular expression page,
// Down is still true, which fits findInEditor: it hands the direction to the text search alone.
TFxnFindOptions TFxnFindAndReplaceLogic::GetSearchOptions() const {
    return {FInput.MatchCase, FInput.MatchWord,
            FInput.SearchForward || FInput.FindPage != TFxnFindPage::Text};
}

// Gives the first refusal that applies: the field of the chosen find page, then, for a single
// topic, whether there is a topic to search. Fields of the other pages are ignored even when
// empty.
QString TFxnFindAndReplaceLogic::SearchInputError() {
    switch (FInput.FindPage) {
        case TFxnFindPage::Text:
            if (FInput.FindText.isEmpty())
                return FxnTr("The text to find is empty. Specify which text to find.");
            break;
        case TFxnFindPage::RegularExpression:
            if (FInput.FindRegEx.isEmpty())
                return FxnTr(
                    "The regular expression to find is empty. Specify which regular "
                    "expression to find.");
            break;
        case TFxnFindPage::LibraryItem:
            if (FInput.FindLibraryItem.isEmpty())
                return FxnTr(
                    "No library items have been selected. Select a library item to "
                    "find.");
            break;
    }
    if (!FInput.EntireProject) {
        Freeze freeze(FProject);
        const QString topic = FProject.CurrentTopic();
        // The empty id is tested first, so TopicKind is never asked about it.
        if (topic.isEmpty() || topic.compare(FProject.ProjectTopic(), Qt::CaseInsensitive) == 0 ||
            FProject.TopicKind(topic) != kNormalTopicKind)
            return FxnTr(
                "No topic is currently selected or the topic does not contain any "
                "content. Select a topic with content to perform the search.");
    }
    return {};
}

bool TFxnFindAndReplaceLogic::CheckSearchInput() {
    const QString error = SearchInputError();
    if (error.isEmpty()) return true;
    FHost.NotifyError(error);
    return false;
}

std::unique_ptr<TFxnFindAndReplaceLogic::Query> TFxnFindAndReplaceLogic::makeQuery() const {
    auto q = std::make_unique<Query>();
    q->Page = FInput.FindPage;
    switch (FInput.FindPage) {
        case TFxnFindPage::Text:
            q->Text =
                std::make_unique<TRVTextQuery>(FInput.FindText, FInput.MatchCase, FInput.MatchWord);
            break;
        case TFxnFindPage::RegularExpression: {
            // The second argument asks for ignoring case, hence the negation. MatchWord has no
            // effect on this page.
            auto re = std::make_shared<TFxnRegexSearch>(FInput.FindRegEx, !FInput.MatchCase);
            q->Regex = re;
            // The lambda holds its own reference to the search object, which keeps it alive as
            // long as the pattern query.
            q->Pattern = std::make_unique<TRVPatternQuery>(
                [re](const QString& s, int from, int& start, int& length) {
                    return re->Search(s, from, start, length);
                });
            break;
        }
        case TFxnFindPage::LibraryItem: {
            // A copy, so the predicate stays valid and unchanged if the input is edited while
            // events run.
            const QString id = FInput.FindLibraryItem;
            q->Item = [id](const TCustomRVItemInfo& item) { return FxnIsLibraryItemUse(item, id); };
            break;
        }
    }
    return q;
}

std::unique_ptr<TRVReplacement> TFxnFindAndReplaceLogic::makeReplacement(
    const Query& aQuery) const {
    // An empty ReplaceText still makes a replacement, one with empty text. Null comes back only
    // for the library page without an item: a single step then just searches on, and a bulk run
    // searches as a plain find does.
    if (FInput.ReplacePage == TFxnReplacePage::Text) {
        auto replacement = std::make_unique<TRVReplacement>(RVTextReplacement(FInput.ReplaceText));
        // Only a pattern match gets its text expanded; after a text or library query the
        // replacement text goes in literally.
        if (aQuery.Regex) {
            // The match is found again at its start, which gives the same groups.
            replacement->ForMatch = [re = aQuery.Regex, pattern = FInput.ReplaceText](
                                        const QString& text, int start, int length) {
                // Expand works on the groups of the latest Search, so the match is repeated first.
                // For a match at 12 of length 5, the repeat must give at = 12 and found = 5;
                // otherwise the text is inserted unexpanded.
                int at = 0, found = 0;
                if (re->Search(text, start, at, found) && at == start && found == length)
                    return RVTextReplacement(re->Expand(text, pattern));
                return RVTextReplacement(pattern);
            };
        }
        return replacement;
    }
    if (FInput.ReplaceLibraryItem.isEmpty()) return nullptr;
    const QString id = FInput.ReplaceLibraryItem;
    // Copied into the lambda, so the replacement does not depend on this object.
    TFxnInsertLibraryItem insert = FContent.InsertLibraryItem;
    // U+FFFC, the object replacement character, stands in as the text of the inserted item, which
    // has none of its own.
    return std::make_unique<TRVReplacement>(
        TRVReplacement{[insert, id](TRVEditor& e) { insert(e, id); }, QString(QChar(0xFFFC)), {}});
}

bool TFxnFindAndReplaceLogic::findInEditor(TRVEditor& anEditor, const Query& aQuery, bool aDown) {
    switch (aQuery.Page) {
        case TFxnFindPage::Text:
            return RVFindText(anEditor, *aQuery.Text, aDown);
        case TFxnFindPage::RegularExpression:
            // Every outcome but NotFound counts as found and keeps the step on this topic.
            return RVFindPattern(anEditor, *aQuery.Pattern) != TRVFindOutcome::NotFound;
        case TFxnFindPage::LibraryItem:
            return RVFindItem(anEditor, aQuery.Item);
    }
    return false;
}

// ---- single steps ------------------------------------------------------------------------------

bool TFxnFindAndReplaceLogic::findNextInCurrentTopic(const Query& aQuery,
                                                     const TFxnFindOptions& anOptions,
                                                     bool aReplace) {
    // One step: replaces the selection when asked, then looks for the next match. A first Replace
    // without a selection only finds; the second replaces that match and finds the one after it.
    // False also means the topic cannot be searched, which makes FindNextInProject move on.
    const QString topic = FProject.CurrentTopic();
    TRVEditor* editor = FHost.LiveEditor();
    if (topic.isEmpty() || FProject.TopicKind(topic) != kNormalTopicKind || !editor) return false;
    if (aReplace && editor->SelectionExists())
        if (const std::unique_ptr<TRVReplacement> r = makeReplacement(aQuery)) {
            if (r->ForMatch) {
                // ForMatch needs the match as a position in the document's linear text, so both
                // are read before the replacement alters the document.
                int start = 0, length = 0;
                RVSelectionLinear(*editor, start, length);
                RVReplaceSelection(
                    *editor,
                    r->ForMatch(TRVLinearPositions(editor->Document()).Text(), start, length),
                    !anOptions.Down);
            } else {
                RVReplaceSelection(*editor, *r, !anOptions.Down);
            }
            // Reported before searching on, because the step may find nothing more and return
            // false although it has changed the topic.
            FHost.LiveEditorChanged();
        }
    if (!findInEditor(*editor, aQuery, anOptions.Down)) return false;
    FHost.LiveEditorSelected();
    return true;
}

bool TFxnFindAndReplaceLogic::FindNextInCurrentTopic(const TFxnFindOptions& anOptions,
                                                     bool aReplace) {
    return findNextInCurrentTopic(*makeQuery(), anOptions, aReplace);
}

bool TFxnFindAndReplaceLogic::FindNextInProject(const TFxnFindOptions& anOptions, bool aReplace) {
    // An invalid pattern throws here, before the lengthy search begins.
    const std::unique_ptr<Query> query = makeQuery();
    BeginLengthySearch();
    // Ends the lengthy search on each return and when a search throws.
    struct End {
        TFxnFindAndReplaceLogic& L;
        ~End() { L.EndLengthySearch(); }
    } end{*this};
    for (;;) {
        if (findNextInCurrentTopic(*query, anOptions, aReplace)) return true;
        QString next;
        {
            Freeze freeze(FProject);
            const QString current = FProject.CurrentTopic();
            next = anOptions.Down ? FProject.NextTopic(current) : FProject.PreviousTopic(current);
            // No neighbour, the project topic or its parent all end the search. It does not wrap
            // round to the other end of the project.
            if (next.isEmpty() || next.compare(FProject.ProjectTopic(), Qt::CaseInsensitive) == 0 ||
                next.compare(QLatin1String(kRootParentId), Qt::CaseInsensitive) == 0)
                return false;
        }
        // The freeze has ended with its scope, so the controls can follow the change of topic.
        // Events run before the live editor is asked for again.
        FProject.SetCurrentTopic(next);
        FHost.ProcessEvents();
        // Searching up has to enter a topic from its end, so the caret goes behind the last item:
        // with 5 items, behind item 4. An empty document gives -1 and is left alone.
        if (!anOptions.Down && FProject.TopicKind(next) == kNormalTopicKind)
            if (TRVEditor* editor = FHost.LiveEditor()) {
                editor->SetEditedCell(nullptr);
                const int last = editor->Document().ItemCount() - 1;
                if (last >= 0) editor->SetCaret(last, editor->ItemEndOffset(last));
            }
        // An abort during ProcessEvents sets the count to 0, which stops the search before the new
        // topic is looked at.
        if (FLengthySearchCount < 1) return false;
    }
}

// ---- bulk runs ---------------------------------------------------------------------------------

bool TFxnFindAndReplaceLogic::tick() {
    // An invalid timer, as bulk leaves it, makes the first call run events at once. After that, a
    // call at 40 ms only reads the flag and one at 100 ms runs events. The restart comes after
    // them, so their own time does not count.
    if (!FTick.isValid() || FTick.elapsed() >= kEventInterval) {
        FHost.ProcessEvents();
        FTick.restart();
    }
    return !FAborted;
}

void TFxnFindAndReplaceLogic::searchTopic(const IFxnFindProject::Topic& aTopic, bool aReplace,
                                          const Query& aQuery, const TRVReplacement* aReplacement,
                                          TRVEditor& anEditor, TFxnFindResultList& aResults) {
    // Topics of other kinds add no results and are not loaded.
    if (aTopic.Kind != kNormalTopicKind) return;
    const QString& id = aTopic.Id;
    // The topic in the editor is replaced there, as one step Undo takes back; the others in
    // their stored copies.
    TRVEditor* live = aReplace ? FHost.LiveEditor() : nullptr;
    // live stays null for a plain find, so even the topic on screen is then searched in its stored
    // copy.
    if (live && id.compare(FProject.CurrentTopic(), Qt::CaseInsensitive) != 0) live = nullptr;
    TRVEditor& searched = live ? *live : anEditor;
    if (!live) FContent.Load(anEditor, id);
    std::vector<TRVSearchHit> hits;
    bool changed = false;
    std::exception_ptr error;
    {
        // Only the live editor needs an undo step. The block closes it before the host is told of
        // the change and the content is saved.
        std::optional<TRVEditor::UndoStep> step;
        if (live) step.emplace(*live, TRVUndoKind::Insert);
        try {
            // No events run while the editor's own document is searched: a key typed into it
            // would move the matches still to replace.
            changed = RVSearchAll(
                searched, aQuery.LinearQuery(), aQuery.Item, aReplace ? aReplacement : nullptr,
                [this, live] { return live ? !FAborted : tick(); }, hits);
        } catch (...) {
            // What was found before the error is replaced.
            error = std::current_exception();
            // The call threw before its result was assigned, so whether anything changed is worked
            // out from the hits.
            changed = aReplace && !hits.empty();
        }
        if (step) step->SetChanged(changed);
    }
    for (const TRVSearchHit& h : hits)
        aResults.push_back({id, aTopic.Caption, h.Line, h.Column, h.Start, h.Length});
    if (live) {
        FHost.LiveEditorChanged();
        FChangedLive = true;
    }
    // The live editor is saved through the host, a loaded copy is written back to its topic. An
    // unchanged topic is not stored and does not mark the project modified.
    if (changed) {
        if (live)
            FHost.SaveContentToDb();
        else
            FContent.Store(anEditor, id);
        FProject.MarkModified();
    }
    if (error) std::rethrow_exception(error);
}

void TFxnFindAndReplaceLogic::SearchTopic(const QString& aTopicId, bool aReplace,
                                          TFxnFindResultList& aResults) {
    const std::unique_ptr<Query> query = makeQuery();
    const std::unique_ptr<TRVReplacement> replacement = makeReplacement(*query);
    Freeze freeze(FProject);
    TRVEditor* editor = FContent.CreateEditor();
    // Destroys the temporary editor even when the search throws, and does so before the controls
    // thaw, since locals go in reverse order.
    struct Release {
        TFxnFindTopicContent& C;
        TRVEditor* E;
        ~Release() { C.DestroyEditor(E); }
    } release{FContent, editor};
    searchTopic({aTopicId, FProject.TopicCaption(aTopicId), FProject.TopicKind(aTopicId)}, aReplace,
                *query, replacement.get(), *editor, aResults);
}

void TFxnFindAndReplaceLogic::SearchProject(bool aReplace, TFxnFindResultList& aResults) {
    BeginLengthySearch();
    // Declared first and so destroyed last: the editor is gone and the controls are thawed before
    // the progress bar is hidden, events run and the count drops.
    struct End {
        TFxnFindAndReplaceLogic& L;
        ~End() {
            L.FHost.HideProgress();
            L.FHost.ProcessEvents();
            L.EndLengthySearch();
        }
    } end{*this};
    if (!CheckSearchInput()) return;
    const std::unique_ptr<Query> query = makeQuery();
    const std::unique_ptr<TRVReplacement> replacement = makeReplacement(*query);
    Freeze freeze(FProject);
    // The list is taken once, so the loop and the progress maximum work from the same topics
    // throughout the run.
    const std::vector<IFxnFindProject::Topic> topics = FProject.Topics();
    FHost.ShowProgress(int(topics.size()));
    FHost.ProcessEvents();
    TRVEditor* editor = FContent.CreateEditor();
    struct Release {
        TFxnFindTopicContent& C;
        TRVEditor* E;
        ~Release() { C.DestroyEditor(E); }
    } release{FContent, editor};
    int position = 0;
    for (const IFxnFindProject::Topic& topic : topics) {
        // Checked before each topic, after the events of the previous one; matches gathered up to
        // an abort stay in aResults.
        if (FLengthySearchCount < 1) break;
        try {
            searchTopic(topic, aReplace, *query, replacement.get(), *editor, aResults);
        } catch (const EFxnRegexTooComplex&) {
            throw tooComplex(topic.Caption);
        }
        // Skipped topics count too, so with 3 topics the bar goes 1, 2, 3 and reaches its maximum.
        FHost.SetProgress(++position);
        FHost.ProcessEvents();
        // Events have just run, so the interval starts afresh for the next topic.
        FTick.restart();
    }
}

// ---- commands ----------------------------------------------------------------------------------

void TFxnFindAndReplaceLogic::step(bool aReplace) {
    if (!CheckSearchInput()) return;
    bool found = false;
    try {
        found = FInput.EntireProject ? FindNextInProject(GetSearchOptions(), aReplace)
                                     : FindNextInCurrentTopic(GetSearchOptions(), aReplace);
    } catch (const EFxnRegexError& e) {
        FHost.NotifyError(e.Message());
        return;
    }
    // Replace ends without this message, as the same step may still have replaced a selection. The
    // text holds %s, which arg() does not fill, hence replace().
    if (!found && !aReplace)
        FHost.NotifyInformation(FxnTr("%s has finished searching the project.")
                                    .replace(QStringLiteral("%s"), QStringLiteral("Folionix")));
}

void TFxnFindAndReplaceLogic::FindNext() {
    step(false);
}

void TFxnFindAndReplaceLogic::Replace() {
    step(true);
}

// Runs over the whole scope, then shows the results whether or not an error occurred. The window
// closes only after a run without an error, so the input can be corrected.
void TFxnFindAndReplaceLogic::bulk(bool aReplace) {
    if (!CheckSearchInput()) return;
    // Typing done in the editor since the window was shown is stored before the copies are read.
    FHost.SaveContentToDb();
    TFxnFindResultList results;
    QString error;
    // Reset here as well as in BeginLengthySearch, because the single-topic path does not call
    // that and would stop at once on the flag of an earlier abort.
    FAborted = false;
    FChangedLive = false;
    FTick.invalidate();
    try {
        if (FInput.EntireProject) {
            SearchProject(aReplace, results);
        } else {
            const QString topic = FProject.CurrentTopic();
            try {
                SearchTopic(topic, aReplace, results);
            } catch (const EFxnRegexTooComplex&) {
                // SearchProject names the topic itself; SearchTopic lets the plain error through,
                // so the caption is added here.
                throw tooComplex(FProject.TopicCaption(topic));
            }
        }
    } catch (const EFxnRegexError& e) {
        error = e.Message();
    }
    FHost.ShowResults(std::move(results));
    // A topic changed in the editor keeps its steps to take back; otherwise the editor shows
    // the stored copy, which the run may have changed.
    if (!FChangedLive) FHost.ReloadTopicContent();
    if (!error.isEmpty()) {
        FHost.NotifyError(error);
        return;
    }
    FHost.CloseWindow();
}

void TFxnFindAndReplaceLogic::FindAll() {
    bulk(false);
}

void TFxnFindAndReplaceLogic::ReplaceAll() {
    bulk(true);
}

void TFxnFindAndReplaceLogic::CloseOrAbort() {
    if (FLengthySearchCount < 1)
        FHost.CloseWindow();
    else
        AbortLengthySearch();
}

void TFxnFindAndReplaceLogic::BeginLengthySearch() {
    // Only the outermost run clears the flag, when the count goes from 0 to 1.
    if (FLengthySearchCount == 0) FAborted = false;
    ++FLengthySearchCount;
    FHost.UpdateActions();
}

void TFxnFindAndReplaceLogic::EndLengthySearch() {
    // An abort sets the count to 0 while the run's own end is still to come: begin gives 1, abort
    // 0, end max(0, -1) = 0. At -1 the next begin would reach only 0 and look idle.
    FLengthySearchCount = std::max(0, FLengthySearchCount - 1);
    FHost.UpdateActions();
}

void TFxnFindAndReplaceLogic::AbortLengthySearch() {
    // The count stops the loops from topic to topic, FAborted stops the search inside one. The run
    // itself ends later, when it next checks them.
    FLengthySearchCount = 0;
    FAborted = true;
    FHost.UpdateActions();
}

}  // namespace fxn

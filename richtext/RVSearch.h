// Searching a document of the editing layer: plain text (case, whole word), a pattern over the
// linear text (the matcher is given by the caller), and items picked by a predicate; one step
// from the caret that selects what it finds, or every match of a document at once with an
// optional replacement. Positions are the linear positions of RVLinear.
//
// A match lies in one part of the document (the main text or one table cell) and never spans a
// table; a pattern's match that does is reported but not selected, and the search goes on after
// it. A line feed of the searched text matches a line start.
#pragma once

#include <functional>
#include <vector>
#include <QString>

#include "richtext/RVEdit.h"

namespace fxn {

// What a search over the linear text looks for.
class TRVSearchQuery {
public:
    virtual ~TRVSearchQuery() = default;
    // The first match starting at or after `from`; false when there is none.
    virtual bool Next(const QString& aText, int aFrom, int& aStart, int& aLength) const = 0;
    // Whether a match across parts is reported (passed over) rather than skipped.
    virtual bool ReportsAcrossParts() const { return false; }
};

// Plain text: case-insensitive unless asked, whole words when asked (no letter, digit, mark or
// "_" on either side). CR LF and CR in the text count as one line feed.
class TRVTextQuery : public TRVSearchQuery {
public:
    TRVTextQuery(const QString& aText, bool aMatchCase, bool aWholeWord);
    bool Next(const QString& aText, int aFrom, int& aStart, int& aLength) const override;
    // The last match ending at or before `to`.
    bool Previous(const QString& aText, int aTo, int& aStart, int& aLength) const;
    bool IsEmpty() const { return FText.isEmpty(); }

private:
    bool wholeWordAt(const QString& aText, int aStart) const;
    QString FText;
    Qt::CaseSensitivity FCase;
    bool FWholeWord;
};

// A pattern: the matcher answers the first non-empty match at or after a position and throws
// when it cannot (an invalid or too complex pattern).
class TRVPatternQuery : public TRVSearchQuery {
public:
    using Matcher = std::function<bool(const QString&, int, int&, int&)>;
    explicit TRVPatternQuery(Matcher aMatcher) : FMatcher(std::move(aMatcher)) {}
    bool Next(const QString& aText, int aFrom, int& aStart, int& aLength) const override {
        return FMatcher(aText, aFrom, aStart, aLength);
    }
    bool ReportsAcrossParts() const override { return true; }

private:
    Matcher FMatcher;
};

// Items found by what they are (library placeholders, pictures named by an id).
using TRVItemPredicate = std::function<bool(const TCustomRVItemInfo&)>;

// One step from the caret: downward from the selection's end, upward before its start; the
// match is selected in its cell. False when nothing is found.
bool RVFindText(TRVEditor& anEditor, const TRVTextQuery& aQuery, bool aDown);
// One step of a pattern downward from the caret.
enum class TRVFindOutcome { NotFound, Selected, Passed };
TRVFindOutcome RVFindPattern(TRVEditor& anEditor, const TRVSearchQuery& aQuery);
// One step of the item walk in document order: from the selection's end item (the next one
// when the end offset is past its start), through table cells row by row; the item found is
// selected whole in its cell.
bool RVFindItem(TRVEditor& anEditor, const TRVItemPredicate& aPredicate);

// The linear start and length of the selection, and the caret's line and column (1-based: a
// line for every line start, cell mark and table end before the caret).
void RVSelectionLinear(TRVEditor& anEditor, int& aStart, int& aLength);
void RVCaretLineColumn(TRVEditor& anEditor, int& aLine, int& aColumn);
// Selects a linear range; false when its ends lie in different parts.
bool RVSelectLinear(TRVEditor& anEditor, int aStart, int aLength);

// What goes in place of a match: the editing done on the selection, and the linear text it
// leaves (a line feed per line start, U+FFFC per other item).
struct TRVReplacement {
    std::function<void(TRVEditor&)> Apply;
    QString LinearText;
    // When set, the replacement of each match is made from it: the searched linear text and
    // the match's start and length (a pattern's groups put back into the replacing text).
    std::function<TRVReplacement(const QString&, int, int)> ForMatch;
};
// The replacement by a text (a line feed starts a paragraph; empty deletes).
TRVReplacement RVTextReplacement(const QString& aText);
// Replaces the selection; the caret goes before the replacement when asked, else after it.
void RVReplaceSelection(TRVEditor& anEditor, const TRVReplacement& aReplacement, bool aCaretBefore);

// One match of a whole-document search: where it stood when it was found (earlier
// replacements applied) and the caret's line and column after it.
struct TRVSearchHit {
    int Start = 0;
    int Length = 0;
    int Line = 1;
    int Column = 1;
};

// Every match of the document from its start, downward, in one pass: by the query, or by the
// item predicate when the query is null. Hits are appended as they are found; with a
// replacement, every selectable match is replaced (matches passed over stay) and the search
// goes on after it, as repeated single steps would. aTick runs after each match and stops the
// search by answering false. Answers whether the document changed. An error of the query ends
// the search: what was found before it is kept, and replaced, and the error passes on.
bool RVSearchAll(TRVEditor& anEditor, const TRVSearchQuery* aQuery,
                 const TRVItemPredicate& anItemPredicate, const TRVReplacement* aReplacement,
                 const std::function<bool()>& aTick, std::vector<TRVSearchHit>& aHits);

}  // namespace fxn

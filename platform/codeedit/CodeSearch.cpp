// Plain-text search and replace over a document.
#include "platform/codeedit/CodeSearch.h"

#include <algorithm>

#include <QTextDocument>

namespace fxn::codeedit {

namespace {

QTextDocument::FindFlags Flags(const SearchOptions& o) {
    QTextDocument::FindFlags f;
    if (o.CaseSensitive) f |= QTextDocument::FindCaseSensitively;
    if (o.WholeWords) f |= QTextDocument::FindWholeWords;
    if (o.Backward) f |= QTextDocument::FindBackward;
    return f;
}

// The occurrence from aFrom in the direction asked, inside [aStart, aEnd]. Backward, an
// occurrence must end by aFrom too, so it never overlaps what was replaced after it.
QTextCursor Find(QTextDocument* aDoc, int aFrom, const QString& aText, const SearchOptions& o,
                 int aStart, int aEnd) {
    if (aText.isEmpty() || !aDoc) return QTextCursor();
    if (o.Backward) aEnd = std::min(aEnd, aFrom);
    while (true) {
        QTextCursor found = aDoc->find(aText, aFrom, Flags(o));
        if (found.isNull() || found.selectionStart() < aStart) return QTextCursor();
        if (found.selectionEnd() <= aEnd) return found;
        if (!o.Backward || found.selectionStart() >= aFrom) return QTextCursor();
        aFrom = found.selectionStart();  // try further back: strictly less each time
    }
}

}  // namespace

QTextCursor CodeSearch::FindNext(const QTextCursor& caret, const QString& text,
                                 const SearchOptions& options) {
    QTextDocument* doc = caret.document();
    if (!doc) return QTextCursor();
    int start = 0, end = doc->characterCount();
    int from = options.Backward ? caret.selectionStart() : caret.selectionEnd();
    if (options.SelectionOnly) {
        if (!caret.hasSelection()) return QTextCursor();
        start = caret.selectionStart();
        end = caret.selectionEnd();
        from = options.Backward ? end : start;
    }
    return Find(doc, from, text, options, start, end);
}

ReplaceResult CodeSearch::Replace(QTextCursor& caret, const QString& text,
                                  const QString& replacement, const SearchOptions& options,
                                  const std::function<ReplaceAnswer(const QTextCursor&)>& aAsk) {
    ReplaceResult result;
    QTextDocument* doc = caret.document();
    if (!doc || text.isEmpty()) return result;
    if (options.SelectionOnly && !caret.hasSelection()) return result;
    // The bounds follow the edits: cursors move with the text.
    QTextCursor startMark(doc), endMark(doc);
    int from;
    if (options.SelectionOnly) {
        startMark.setPosition(caret.selectionStart());
        endMark.setPosition(caret.selectionEnd());
        from = options.Backward ? caret.selectionEnd() : caret.selectionStart();
    } else {
        startMark.setPosition(0);
        endMark.movePosition(QTextCursor::End);
        from = options.Backward ? caret.selectionStart() : caret.selectionEnd();
    }
    bool all = false;
    bool joined = false;  // the replacements so far form one undo step
    QTextCursor bulk(doc);
    bool bulkOpen = false;
    while (true) {
        const int end = options.SelectionOnly ? endMark.position() : doc->characterCount();
        QTextCursor found = Find(doc, from, text, options, startMark.position(), end);
        if (found.isNull()) break;
        ++result.Found;
        const int foundStart = found.selectionStart();
        caret = found;
        if (found.selectedText() == replacement) {
            // Nothing would change: skipped without a question.
            from = options.Backward ? foundStart : found.selectionEnd();
            continue;
        }
        ReplaceAnswer answer = all ? ReplaceAnswer::Yes : aAsk(found);
        if (answer == ReplaceAnswer::YesToAll) {
            all = true;
            answer = ReplaceAnswer::Yes;
        }
        if (answer == ReplaceAnswer::Cancel) break;
        if (answer == ReplaceAnswer::No) {
            from = options.Backward ? foundStart : found.selectionEnd();
            continue;
        }
        if (all) {
            // "Yes to All": the rest go into one edit block left open to the end, so the
            // document is laid out once and not after each replacement.
            if (!bulkOpen) {
                if (joined)
                    bulk.joinPreviousEditBlock();
                else
                    bulk.beginEditBlock();
                bulkOpen = true;
            }
            found.insertText(replacement);
        } else {
            if (joined)
                found.joinPreviousEditBlock();
            else
                found.beginEditBlock();
            found.insertText(replacement);
            found.endEditBlock();
        }
        joined = true;
        ++result.Replaced;
        // Forward: on after the inserted text; backward: before where it starts.
        from = options.Backward ? foundStart : foundStart + int(replacement.size());
        caret = QTextCursor(doc);
        caret.setPosition(foundStart);
        caret.setPosition(foundStart + int(replacement.size()), QTextCursor::KeepAnchor);
        if (options.Backward && from == 0) break;
    }
    if (bulkOpen) bulk.endEditBlock();
    return result;
}

}  // namespace fxn::codeedit

// Plain-text search and replace over a code editor's document: case, whole words, the selection
// only, backward, always from the caret. Replacing offers each occurrence in turn and goes on
// after the inserted text, so a replacement that holds the searched text never loops; all the
// replacements of one call are one undo step.
#pragma once

#include <functional>

#include <QString>
#include <QTextCursor>

class QTextDocument;

namespace fxn::codeedit {

struct SearchOptions {
    bool CaseSensitive = false;
    bool WholeWords = false;
    bool SelectionOnly = false;
    bool Backward = false;
};

enum class ReplaceAnswer { Yes, No, Cancel, YesToAll };

struct ReplaceResult {
    int Found = 0;
    int Replaced = 0;
};

class CodeSearch {
public:
    // The next occurrence from the caret (after the selection forward, before it backward),
    // selected; a null cursor when there is none. With SelectionOnly the search stays inside the
    // caret's selection.
    static QTextCursor FindNext(const QTextCursor& caret, const QString& text,
                                const SearchOptions& options);

    // Offers every occurrence from the caret onward to aAsk (the cursor selects it); an
    // occurrence already equal to the replacement is skipped without asking. Yes replaces, No
    // skips, YesToAll replaces it and the rest without asking, Cancel stops. The caret ends on
    // the last occurrence offered or replaced.
    static ReplaceResult Replace(QTextCursor& caret, const QString& text,
                                 const QString& replacement, const SearchOptions& options,
                                 const std::function<ReplaceAnswer(const QTextCursor&)>& aAsk);
};

}  // namespace fxn::codeedit

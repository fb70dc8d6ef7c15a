// Compiled regular expressions over UTF-16 text (PCRE2): the anchored matcher of the link
// recognisers, and the bounded search of find and replace.
#pragma once

#include <QString>

#include "platform/container/Exception.h"

namespace fxn {

class TFxnRegex {
public:
    // Compiles the pattern; caseless when asked. An invalid pattern matches nothing.
    TFxnRegex(const QString& pattern, bool caseless);
    ~TFxnRegex();
    TFxnRegex(const TFxnRegex&) = delete;
    TFxnRegex& operator=(const TFxnRegex&) = delete;
    // True when the pattern matches at the start of the text.
    bool MatchesAtStart(const QString& text) const;

private:
    void* code_ = nullptr;
};

// A pattern that cannot be compiled (PCRE2's message and the offset in the pattern), and a
// search stopped by one of the limits below.
FXN_DECLARE_EXCEPTION(EFxnRegexError, Exception);
FXN_DECLARE_EXCEPTION(EFxnRegexTooComplex, EFxnRegexError);

// A search pattern of find and replace: Unicode properties, "^" and "$" at every line, caseless
// unless asked otherwise, only non-empty matches. Each call is bounded (match limit, depth limit,
// heap limit), so no pattern can hang the program; JIT-compiled when the platform has it.
class TFxnRegexSearch {
public:
    static constexpr int kMaxPatternLength = 65535;
    static constexpr unsigned kMatchLimit = 10'000'000;
    static constexpr unsigned kDepthLimit = 10'000;
    static constexpr unsigned kHeapLimitKiB = 64 * 1024;

    // Throws EFxnRegexError for an invalid or over-long pattern.
    TFxnRegexSearch(const QString& pattern, bool caseless);
    ~TFxnRegexSearch();
    TFxnRegexSearch(const TFxnRegexSearch&) = delete;
    TFxnRegexSearch& operator=(const TFxnRegexSearch&) = delete;

    // The first non-empty match starting at or after `from` (UTF-16 units); false when none.
    // Throws EFxnRegexTooComplex when a limit ends the search.
    bool Search(const QString& subject, int from, int& start, int& length) const;
    // The replacement of the last match Search found in subject: \1 to \9 stand for its groups
    // (empty when a group took no part), \0 for the whole match, two backslashes for one; any
    // other character, a backslash before another one too, stands for itself.
    QString Expand(const QString& subject, const QString& replacement) const;

private:
    void* code_ = nullptr;
    void* context_ = nullptr;
    void* jitStack_ = nullptr;
    void* matchData_ = nullptr;
};

}  // namespace fxn

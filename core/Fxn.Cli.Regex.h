// A compiled regular expression over UTF-16 text (PCRE2), for the link recognisers.
#pragma once

#include <QString>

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

}  // namespace fxn

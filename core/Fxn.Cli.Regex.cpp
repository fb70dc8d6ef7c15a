// A compiled regular expression over UTF-16 text (PCRE2).
#include "core/Fxn.Cli.Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace fxn {

TFxnRegex::TFxnRegex(const QString& pattern, bool caseless) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = PCRE2_UTF | PCRE2_ANCHORED | (caseless ? PCRE2_CASELESS : 0);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), pattern.size(), options,
                          &error, &offset, nullptr);
}

TFxnRegex::~TFxnRegex() {
    if (code_) pcre2_code_free(static_cast<pcre2_code*>(code_));
}

bool TFxnRegex::MatchesAtStart(const QString& text) const {
    if (!code_) return false;
    auto* code = static_cast<pcre2_code*>(code_);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.utf16()), text.size(), 0, 0,
                               md, nullptr);
    pcre2_match_data_free(md);
    return rc >= 0;
}

}  // namespace fxn

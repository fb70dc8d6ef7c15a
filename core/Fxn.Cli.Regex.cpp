// Compiled regular expressions over UTF-16 text (PCRE2).
#include "core/Fxn.Cli.Regex.h"

// Wraps PCRE2 in two classes for QString text, whose 16-bit units are passed without conversion
// because the width is set before the header is read. TFxnRegex answers only whether a pattern
// matches at the start and turns a failure into false, while TFxnRegexSearch throws. In the
// latter, Search leaves the group offsets in matchData_ and Expand reads them from there, so
// Expand belongs directly after a successful Search on the same subject.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace fxn {

// The error code and offset are dropped: a failed compile leaves code_ null, which MatchesAtStart
// tests.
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

// The match data lives for one call, so nothing is kept between calls. An empty match counts too:
// "a*" matches at the start of "b".
bool TFxnRegex::MatchesAtStart(const QString& text) const {
    if (!code_) return false;
    auto* code = static_cast<pcre2_code*>(code_);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.utf16()), text.size(), 0, 0,
                               md, nullptr);
    pcre2_match_data_free(md);
    // Negative results cover both no match and errors, such as malformed UTF-16 in the text; both
    // answer false.
    return rc >= 0;
}

// ---- TFxnRegexSearch ---------------------------------------------------------------------------

namespace {

QString errorText(int code) {
    PCRE2_UCHAR buffer[256];
    // The size is passed in code units, not bytes. A negative result means that no complete
    // message was available, and the bare number is shown instead.
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return n > 0 ? QString(reinterpret_cast<const QChar*>(buffer), n) : QString::number(code);
}

}  // namespace

// Both throws come before any PCRE2 object is stored in a member, which matters because the
// destructor does not run for an object whose constructor throws.
TFxnRegexSearch::TFxnRegexSearch(const QString& pattern, bool caseless) {
    if (pattern.size() > kMaxPatternLength)
        throw EFxnRegexError(QStringLiteral("The regular expression is longer than %1 characters.")
                                 .arg(kMaxPatternLength));
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Text typed by people may hold lone surrogates: they never match, they never fail.
    const uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_MATCH_INVALID_UTF |
                             (caseless ? PCRE2_CASELESS : 0);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                                     PCRE2_SIZE(pattern.size()), options, &error, &offset, nullptr);
    if (!code)
        throw EFxnRegexError(QStringLiteral("The regular expression is invalid at position %1: %2.")
                                 .arg(qulonglong(offset) + 1)
                                 .arg(errorText(error)));
    code_ = code;
    auto* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    pcre2_set_heap_limit(context, kHeapLimitKiB);
    context_ = context;
    // Any other result leaves the pattern to PCRE2's interpreter. The JIT stack starts at 32 KiB
    // and may grow to 1 MiB; the context only refers to it, so jitStack_ keeps the ownership.
    if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
        pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (stack) {
            pcre2_jit_stack_assign(context, nullptr, stack);
            jitStack_ = stack;
        }
    }
    matchData_ = pcre2_match_data_create_from_pattern(code, nullptr);
}

// jitStack_ may still be null here; PCRE2's free functions accept that.
TFxnRegexSearch::~TFxnRegexSearch() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
    pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jitStack_));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
    pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// The whole subject is passed with an offset, so lookbehind and "^" still see the text before
// from: "^b" does not match in "ab" from 1. Empty matches are rejected inside PCRE2, which then
// tries further on: "a*" in "baa" from 0 gives start 1, length 2. On false, start and length are
// left untouched.
bool TFxnRegexSearch::Search(const QString& subject, int from, int& start, int& length) const {
    if (from < 0 || from > subject.size()) return false;
    auto* md = static_cast<pcre2_match_data*>(matchData_);
    const int rc =
        pcre2_match(static_cast<pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(subject.utf16()),
                    PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), PCRE2_NOTEMPTY, md,
                    static_cast<pcre2_match_context*>(context_));
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    // EFxnRegexTooComplex derives from EFxnRegexError, so a caller that tells them apart must
    // catch it first.
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
        rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
        rc == PCRE2_ERROR_NOMEMORY)
        throw EFxnRegexTooComplex(QStringLiteral("The regular expression is too complex."));
    if (rc < 0) throw EFxnRegexError(errorText(rc));
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(md);
    // A lookaround may place the reported start after the end; such a match is not a range.
    if (v[1] <= v[0]) return false;
    start = int(v[0]);
    length = int(v[1] - v[0]);
    return true;
}

// With "(a)(b)" matched in "ab", the replacement "\2\1" gives "ba": group 2 lies at v[4] and v[5],
// group 1 at v[2] and v[3].
QString TFxnRegexSearch::Expand(const QString& subject, const QString& replacement) const {
    auto* md = static_cast<pcre2_match_data*>(matchData_);
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(md);
    const int groups = int(pcre2_get_ovector_count(md));
    QString out;
    out.reserve(replacement.size());
    for (int i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
        const bool digit = next.unicode() >= u'0' && next.unicode() <= u'9';
        // A backslash at the very end has a null next character and is copied as it stands.
        if (c != u'\\' || !(digit || next == u'\\')) {
            out += c;
            continue;
        }
        ++i;
        if (next == u'\\') {
            out += next;
            continue;
        }
        // Only one digit is read, so "\12" is group 1 followed by the character 2.
        const int group = next.unicode() - '0';
        // The count includes the whole match as group 0: a pattern with two groups has 3, and "\3"
        // yields nothing.
        if (group >= groups) continue;
        const PCRE2_SIZE from = v[2 * group], to = v[2 * group + 1];
        if (from == PCRE2_UNSET || to <= from || to > PCRE2_SIZE(subject.size())) continue;
        out += QStringView(subject).mid(qsizetype(from), qsizetype(to - from));
    }
    return out;
}

}  // namespace fxn

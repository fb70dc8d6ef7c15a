// Script lexer: tokens of code, and in HTML filter mode the text chunks and echo markers between
// "<%" and "%>", every token keeping its line and column in the original document.
#include "platform/script/ScriptLexer.h"

#include <algorithm>
#include <QSet>

namespace fxn::script {

// Splits script text into tokens and reports errors through a callback. tokenize builds a Lexer
// and calls run, which lexes the whole source as code or, in HTML mode, alternates document text
// with the code between the markers. Both ways lead to lexCode, which skips blanks, comments and
// excluded text and passes number and string literals to helpers that return the offset after what
// they consumed. Offsets refer to the full source, so positions need no adjustment per block. An
// error throws LexError, which run catches before it appends Eof. The word table is in lower case,
// so callers must pass lower case.
bool isReservedWord(const QString& lower) {
    static const QSet<QString> words = {
        "and",         "array",      "as",        "begin",   "case",      "class",   "const",
        "constructor", "destructor", "div",       "do",      "downto",    "else",    "end",
        "except",      "finally",    "for",       "forward", "function",  "if",      "implies",
        "in",          "inherited",  "interface", "is",      "mod",       "nil",     "not",
        "of",          "on",         "or",        "out",     "procedure", "program", "property",
        "raise",       "record",     "repeat",    "set",     "shl",       "shr",     "then",
        "to",          "try",        "type",      "until",   "uses",      "var",     "while",
        "xor",         "with",       "goto",      "label"};
    return words.contains(lower);
}

namespace {

// Carries no data because fail has already reported the message; it just unwinds to run.
struct LexError {};

class Lexer {
public:
    Lexer(const QString& src, bool html, const LexReport& report)
        : s_(src), n_(int(src.size())), html_(html), report_(report) {
        lineStarts_.push_back(0);
        // Records where each line starts, taking CR, LF and CRLF as one break each: "a\r\nb" gives
        // the starts 0 and 3.
        for (int k = 0; k < n_; ++k) {
            QChar c = s_[k];
            if (c == '\r') {
                if (k + 1 < n_ && s_[k + 1] == '\n') ++k;
                lineStarts_.push_back(k + 1);
            } else if (c == '\n') {
                lineStarts_.push_back(k + 1);
            }
        }
    }

    // Call once per Lexer, since the token list is moved out at the end. Tokens gathered before an
    // error are still returned.
    std::vector<Token> run() {
        try {
            if (html_)
                runHtml();
            else
                lexCode(0, n_);
            // Tested after all the code is read, because a conditional may open in one script
            // block and close in a later one. The innermost open one is reported.
            if (!conds_.empty()) fail(conds_.back().at, QStringLiteral("Missing \"{$ENDIF}\""));
        } catch (LexError&) {
        }
        Token eof;
        eof.kind = Tok::Eof;
        position(std::min(pos_, n_), eof);
        out_.push_back(eof);
        return std::move(out_);
    }

private:
    // The source and the report callback are held by reference, so both must outlive the Lexer.
    const QString& s_;
    int n_;
    bool html_;
    const LexReport& report_;
    std::vector<int> lineStarts_;
    std::vector<Token> out_;
    // Conditional compilation: defined symbols (upper case) and one entry per open {$IF..}:
    // whether its branch is taken, and whether the enclosing text was active.
    QStringList defines_;
    struct Cond {
        // outer is fixed when the directive opens; {$ELSE} changes taken and sawElse but leaves
        // outer alone.
        bool taken, outer, sawElse;
        int at;
    };
    std::vector<Cond> conds_;
    // Looking at the last entry is enough, because its outer flag already sums up the levels
    // around it.
    bool active() const { return conds_.empty() || (conds_.back().taken && conds_.back().outer); }
    int pos_ = 0;

    // Line and column of an offset.
    void position(int off, Token& t) const {
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), off);
        int line = int(it - lineStarts_.begin());
        t.line = line;
        t.col = off - lineStarts_[line - 1] + 1;
    }
    [[noreturn]] void fail(int off, const QString& msg) {
        Token t;
        position(off, t);
        report_(true, t.line, t.col, msg);
        throw LexError{};
    }
    void warn(int off, const QString& msg) {
        Token t;
        position(off, t);
        report_(false, t.line, t.col, msg);
    }

    // Emits text between blocks as Text tokens and wraps the code of "<%=" in EchoBegin and
    // EchoEnd, so the consumer can tell an expression to print from plain statements.
    void runHtml() {
        int p = 0;
        while (p < n_) {
            int open = int(s_.indexOf(QStringLiteral("<%"), p));
            int textEnd = open < 0 ? n_ : open;
            if (textEnd > p) {
                Token t;
                t.kind = Tok::Text;
                t.text = s_.mid(p, textEnd - p);
                position(p, t);
                out_.push_back(t);
            }
            if (open < 0) break;
            // Searching from open + 2 keeps the "%" of "<%>" from serving as the closing marker
            // too. The first "%>" ends the block, even inside a string or comment.
            int close = int(s_.indexOf(QStringLiteral("%>"), open + 2));
            if (close < 0) fail(open, QStringLiteral("Unterminated script block"));
            bool echo = open + 2 < n_ && s_[open + 2] == '=';
            int codeStart = open + (echo ? 3 : 2);
            if (echo) {
                Token t;
                t.kind = Tok::EchoBegin;
                position(open, t);
                out_.push_back(t);
            }
            lexCode(codeStart, close);
            if (echo) {
                Token t;
                t.kind = Tok::EchoEnd;
                position(close, t);
                out_.push_back(t);
            }
            p = close + 2;
        }
        pos_ = n_;
    }

    static bool isIdentStart(QChar c) { return c.isLetter() || c == '_'; }
    static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

    // Lexes code in [from, to).
    void lexCode(int from, int to) {
        int p = from;
        // Lookahead past the range yields a null character, so a token cannot run into the closing
        // "%>" or the text after it.
        auto at = [&](int k) -> QChar { return k < to ? s_[k] : QChar(0); };
        while (true) {
            // Blanks and comments
            while (p < to) {
                QChar c = s_[p];
                if (c.isSpace() || c.unicode() < 32) {
                    ++p;
                } else if (c == '/' && at(p + 1) == '/') {
                    while (p < to && s_[p] != '\n' && s_[p] != '\r') ++p;
                } else if (c == '{') {
                    // Brace comments do not nest: the first "}" ends them, and it must lie inside
                    // the range. Comments are handled before the active() test so that {$ELSE} and
                    // {$ENDIF} are still seen within excluded text.
                    int start = p;
                    int e = int(s_.indexOf('}', p + 1));
                    if (e < 0 || e >= to) fail(start, QStringLiteral("Unterminated comment"));
                    if (at(p + 1) == '$') directive(start, s_.mid(p + 2, e - p - 2));
                    p = e + 1;
                } else if (c == '(' && at(p + 1) == '*') {
                    int start = p;
                    // Starting at p + 2 means "(*)" opens a comment and does not close it.
                    int e = int(s_.indexOf(QStringLiteral("*)"), p + 2));
                    if (e < 0 || e + 2 > to) fail(start, QStringLiteral("Unterminated comment"));
                    p = e + 2;
                } else if (!active()) {
                    // Text excluded by a conditional directive: skipped up to the next directive.
                    if (c == '\'') {
                        // A quoted piece is skipped whole, so a brace inside it does not start a
                        // comment or directive. Without a closing quote the rest of the range is
                        // skipped.
                        int e = int(s_.indexOf('\'', p + 1));
                        p = e < 0 || e >= to ? to : e + 1;
                    } else {
                        ++p;
                    }
                } else {
                    break;
                }
            }
            if (p >= to) break;
            Token t;
            // Taken before anything is consumed, so the token of an &name points at the ampersand.
            position(p, t);
            QChar c = s_[p];
            if (c == '&' && isIdentStart(at(p + 1))) {
                // &begin: a keyword used as a plain name
                int b = ++p;
                while (p < to && isIdentChar(s_[p])) ++p;
                t.kind = Tok::Ident;
                t.text = s_.mid(b, p - b);
                t.lower = t.text.toLower();
                // reserved stays false here, and isKeyword refuses escaped tokens.
                t.escaped = true;
            } else if (isIdentStart(c)) {
                int b = p;
                while (p < to && isIdentChar(s_[p])) ++p;
                t.kind = Tok::Ident;
                t.text = s_.mid(b, p - b);
                t.lower = t.text.toLower();
                t.reserved = isReservedWord(t.lower);
            } else if (c.isDigit() || (c == '$' && at(p + 1).isLetterOrNumber())) {
                p = number(p, to, t);
            } else if (c == '\'' || c == '"' || c == '#') {
                p = stringLit(p, to, t);
            } else {
                // Pairs are tried before single characters; otherwise ":=" would come out as ":"
                // and "=".
                static const char* two[] = {":=", "+=", "-=", "*=", "/=", "<>", "<=", ">=", ".."};
                t.kind = Tok::Sym;
                bool found = false;
                for (const char* sym : two) {
                    if (c == QLatin1Char(sym[0]) && at(p + 1) == QLatin1Char(sym[1])) {
                        t.text = QString::fromLatin1(sym);
                        p += 2;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    if (QStringLiteral("+-*/=<>()[].,;:@").contains(c)) {
                        t.text = QString(c);
                        ++p;
                    } else {
                        fail(p, QStringLiteral("Invalid character \"%1\"").arg(c));
                    }
                }
            }
            out_.push_back(std::move(t));
        }
        pos_ = to;
    }

    // body is the comment text after the "$". Name and argument are upper-cased, so {$ifdef debug}
    // matches {$DEFINE Debug}.
    void directive(int at, const QString& body) {
        QString name = body.section(' ', 0, 0).trimmed().toUpper();
        QString arg = body.section(' ', 1).trimmed().toUpper();
        if (name == "IFDEF" || name == "IFNDEF") {
            if (conds_.size() >= 64)
                fail(at, QStringLiteral("Conditional directives nested too deeply"));
            bool def = defines_.contains(arg);
            // active() is evaluated before the push and so describes the enclosing text. Inside an
            // excluded branch outer is false, which keeps both halves of a nested conditional
            // excluded whatever its symbol says.
            conds_.push_back({name == "IFDEF" ? def : !def, active(), false, at});
            return;
        }
        if (name == "ELSE" || name == "ENDIF") {
            if (conds_.empty())
                fail(at, QStringLiteral("\"{$%1}\" without \"{$IFDEF}\"").arg(name));
            if (name == "ENDIF") {
                conds_.pop_back();
            } else {
                if (conds_.back().sawElse) fail(at, QStringLiteral("Second \"{$ELSE}\""));
                conds_.back().taken = !conds_.back().taken;
                conds_.back().sawElse = true;
            }
            return;
        }
        // Conditionals are handled above even in excluded text, to keep the nesting balanced; the
        // directives below take effect in active text alone.
        if (!active()) return;
        if (name == "DEFINE") {
            if (!defines_.contains(arg)) defines_.append(arg);
            return;
        }
        if (name == "UNDEF") {
            defines_.removeAll(arg);
            return;
        }
        if (name == "I" || name == "INCLUDE")
            fail(at, QStringLiteral("Include files are not supported"));
        // A warning does not throw, so lexing goes on after the directive.
        warn(at, QStringLiteral("Unknown directive \"%1\"").arg(name));
    }

    // Reads one literal at p into t and returns the offset after it. The prefixes "$" and "0x"
    // select base 16 and "0b" base 2.
    int number(int p, int to, Token& t) {
        auto at = [&](int k) -> QChar { return k < to ? s_[k] : QChar(0); };
        int b = p;
        int base = 10;
        if (s_[p] == '$') {
            base = 16;
            ++p;
        } else if (s_[p] == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X') &&
                   at(p + 2).isLetterOrNumber()) {
            base = 16;
            p += 2;
        } else if (s_[p] == '0' && (at(p + 1) == 'b' || at(p + 1) == 'B') &&
                   (at(p + 2) == '0' || at(p + 2) == '1')) {
            base = 2;
            p += 2;
        }
        if (base != 10) {
            uint64_t v = 0;
            int digits = 0;
            // 16 hex or 64 binary digits fill 64 bits exactly, so the digit count alone rules out
            // overflow of v.
            int limit = base == 16 ? 16 : 64;
            while (p < to && s_[p].isLetterOrNumber()) {
                int d = QString(s_[p]).toInt(nullptr, 16);
                bool okDigit =
                    base == 16 ? isxdigit(s_[p].toLatin1()) : (s_[p] == '0' || s_[p] == '1');
                if (!okDigit) fail(p, QStringLiteral("Invalid number"));
                // Leading zeros do not count towards the limit: 20 zeros followed by 1 are one
                // digit.
                if (v == 0 && d == 0 && digits == 0) {
                    ++p;
                    continue;
                }
                if (++digits > limit) fail(b, QStringLiteral("Integer constant too large"));
                v = v * uint64_t(base) + uint64_t(d);
                ++p;
            }
            t.kind = Tok::Int;
            // The full bit pattern is accepted, so $FFFFFFFFFFFFFFFF becomes -1.
            t.ival = int64_t(v);
            t.text = s_.mid(b, p - b);
            return p;
        }
        while (p < to && s_[p].isDigit()) ++p;
        bool isFloat = false;
        // A digit must follow the point, so "1..5" gives 1, ".." and 5.
        if (at(p) == '.' && at(p + 1).isDigit()) {
            isFloat = true;
            ++p;
            while (p < to && s_[p].isDigit()) ++p;
        }
        // The exponent is consumed if a digit follows its optional sign. "2e" leaves p at the "e",
        // which the check at the end rejects.
        if (at(p) == 'e' || at(p) == 'E') {
            int q = p + 1;
            if (at(q) == '+' || at(q) == '-') ++q;
            if (at(q).isDigit()) {
                isFloat = true;
                p = q;
                while (p < to && s_[p].isDigit()) ++p;
            }
        }
        t.text = s_.mid(b, p - b);
        if (isFloat) {
            t.kind = Tok::Float;
            t.fval = t.text.toDouble();
        } else {
            bool ok = false;
            t.kind = Tok::Int;
            // Decimal integers must fit the signed range: 9223372036854775807 passes and one more
            // is refused.
            t.ival = t.text.toLongLong(&ok);
            if (!ok) fail(b, QStringLiteral("Integer constant too large"));
        }
        // Rejects "12abc" as a whole, where it would otherwise become a number followed by a name.
        if (p < to && isIdentStart(s_[p])) fail(p, QStringLiteral("Invalid number"));
        return p;
    }

    // Joins adjacent quoted pieces and character codes into one Str token: 'a'#13#10'b' is a
    // single string of four characters.
    int stringLit(int p, int to, Token& t) {
        auto at = [&](int k) -> QChar { return k < to ? s_[k] : QChar(0); };
        QString v;
        while (p < to) {
            QChar c = s_[p];
            if (c == '\'' || c == '"') {
                int start = p;
                ++p;
                while (true) {
                    if (p >= to) fail(start, QStringLiteral("Unterminated string"));
                    QChar d = s_[p];
                    // Single-quoted text must end on its own line; double-quoted text may span
                    // lines.
                    if (c == '\'' && (d == '\n' || d == '\r'))
                        fail(start, QStringLiteral("Unterminated string"));
                    // A doubled quote stands for one quote character, so 'it''s' yields it's.
                    if (d == c) {
                        if (at(p + 1) == c) {
                            v += c;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    v += d;
                    ++p;
                }
            } else if (c == '#') {
                int start = p;
                ++p;
                uint64_t code = 0;
                int digits = 0;
                if (at(p) == '$') {
                    ++p;
                    while (p < to && isxdigit(s_[p].toLatin1())) {
                        code = code * 16 + uint64_t(QString(s_[p]).toInt(nullptr, 16));
                        // Stopping after a few digits keeps code far below the 64-bit limit; the
                        // range check below then judges the value.
                        if (++digits > 8) break;
                        ++p;
                    }
                } else {
                    while (p < to && s_[p].isDigit() && s_[p].unicode() < 128) {
                        code = code * 10 + uint64_t(s_[p].unicode() - '0');
                        if (++digits > 10) break;
                        ++p;
                    }
                }
                // 0x10FFFF is the last Unicode code point. A "#" with no digits fails here as
                // well.
                if (digits == 0 || code > 0x10FFFF)
                    fail(start, QStringLiteral("Invalid character code"));
                char32_t cp = char32_t(code);
                // A code point above 0xFFFF adds two UTF-16 units to the string.
                v += QString::fromUcs4(&cp, 1);
            } else {
                break;
            }
        }
        t.kind = Tok::Str;
        t.text = v;
        return p;
    }
};

}  // namespace

std::vector<Token> tokenize(const QString& source, bool htmlFilter, const LexReport& report) {
    Lexer lx(source, htmlFilter, report);
    return lx.run();
}

}  // namespace fxn::script

// The tokenizers of the languages: one table-driven scanner for the languages that share the
// usual rules (words, numbers, strings, comments, symbols), and scanners of their own for
// markup, style sheets, INI, JSON and TeX.
#include <cctype>
#include <map>
#include <QHash>
#include <QSet>

#include "platform/syntax/Syntax.h"

namespace fxn::syntax {

namespace {

// Builds a word set from a blank-separated list. lower must be true for a language with
// caseSensitive off, because next() lower-cases the scanned word before the lookup and a capital
// in the set would then not match.
QSet<QString> words(const char* list, bool lower) {
    QSet<QString> out;
    for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
        out.insert(lower ? w.toLower() : w);
    return out;
}

bool isIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The scanner's categories; each language names the attribute of each it has.
enum Cat {
    // The values index kFallback, Rules::names and GenericTokenizer::attr_, so the order here and
    // in kFallback must stay in step, and cCount must stay last.
    cComment,
    cString,
    cNumber,
    cIdent,
    cKeyword,
    cKeyword2,
    cKeyword3,
    cSymbol,
    cSpace,
    cPreproc,
    cVariable,
    cChar,
    cFloat,
    cHex,
    cOctal,
    cBrackets,
    cDoc,
    cLabel,
    cCount
};
// Where a language has no attribute for a category, the category falls back to another.
const Cat kFallback[cCount] = {cIdent,   cIdent,  cIdent,  cIdent,   cIdent,   cKeyword,
                               cKeyword, cIdent,  cSymbol, cComment, cIdent,   cString,
                               cNumber,  cNumber, cNumber, cSymbol,  cComment, cIdent};

struct Rules {
    // Attribute name per category, null where the language names none. The pointers are kept, not
    // the text, so they must point to string literals or other lasting text.
    const char* names[cCount] = {};
    QStringList lineComments;
    QStringList firstWordComments;  // a comment when the line's first word (any case)
    QList<QPair<QString, QString>> blocks;
    QString docOpen;       // a block comment that is documentation
    QString preprocBlock;  // a block opener that makes a directive ("{$")
    QString quotes = QStringLiteral("\"");
    // Whether a backslash hides the character after it in a string. When it is off, a doubled
    // quote stands for one quote instead, as in Pascal and SQL.
    bool backslash = true;
    bool multiline = false;  // strings of the quotes may go on over lines
    QString multilineQuote;  // a quote whose strings go on over lines (template "`")
    bool triple = false;     // Python's triple quotes, documentation
    // Null means there is none. A run it opens ends with the line at the latest and leaves no
    // state behind.
    QChar charQuote;         // a quote of single characters
    bool caseSensitive = true;
    QSet<QString> keywords, keywords2, keywords3;
    QString preproc;  // a line beginning with this is a directive
    QString varPrefixes;
    QString brackets;
    bool pascalHex = false;
    bool vbHex = false;
    bool labels = false;  // "name:" at the start of a line
    bool cOctal = false;
    QString identExtra;
};

// What a line leaves open for the next. At most one of block and string is open; doc and
// preprocBlock tell the colour of the open block, and tripleString whether three quotes are needed
// to close the string.
struct State {
    int block = -1;  // open block comment
    bool doc = false;
    bool preprocBlock = false;
    QChar string;  // open multi-line string
    bool tripleString = false;
};

// Scans one line at a time by the tables in Rules. Line first finishes what the last line left
// open, then tries the rules bound to the line's start, then calls next() for one token after
// another until the end. The runs reach the result through put(), which turns categories into
// attribute indexes.
class GenericTokenizer : public Tokenizer {
public:
    // Works out once which attribute index serves a category. A category without a name, or with a
    // name the language does not list, follows kFallback: Eiffel lists no "Number", so numbers
    // take the index of "Identifier", 2. guard bounds the walk, because cIdent falls back to
    // itself and would loop for ever if "Identifier" were missing too; the result is then
    // attribute 0.
    GenericTokenizer(const Language& lang, const Rules& rules) : r_(rules) {
        for (int c = 0; c < cCount; ++c) {
            int cat = c, guard = 0;
            int index = -1;
            while (index < 0 && guard++ < 6) {
                if (r_.names[cat])
                    index = int(lang.Attributes.indexOf(QString::fromLatin1(r_.names[cat])));
                if (index < 0) cat = kFallback[cat];
            }
            attr_[c] = index < 0 ? 0 : index;
        }
    }

    // Packs the state into one number: block + 1 in bits 0 to 7, the three flags in bits 8 to 10,
    // and the open quote's place in quotes plus 2 from bit 11 up. JavaScript with an open "`"
    // (place 2) gives 4 << 11 = 8192. New fields must stay below bit 24, because MultiTokenizer
    // keeps its own number there.
    int SaveState() const override {
        const int quote = st_.string.isNull() ? 0 : int(r_.quotes.indexOf(st_.string)) + 2;
        return (st_.block + 1) | (st_.doc ? 1 << 8 : 0) | (st_.preprocBlock ? 1 << 9 : 0) |
               (st_.tripleString ? 1 << 10 : 0) | quote << 11;
    }
    // The reverse of SaveState. A number that names no block or no quote of this language leaves
    // that part closed, so it does not index past the tables. Zero gives the state of a fresh
    // tokenizer.
    void RestoreState(int v) override {
        st_ = State();
        st_.block = (v & 0xFF) - 1;
        if (st_.block >= int(r_.blocks.size())) st_.block = -1;
        st_.doc = v & 1 << 8;
        st_.preprocBlock = v & 1 << 9;
        st_.tripleString = v & 1 << 10;
        const int quote = (v >> 11) - 2;
        if (quote >= 0 && quote < r_.quotes.size()) st_.string = r_.quotes[quote];
    }

    std::vector<Token> Line(const QString& s) override {
        out_.clear();
        const int n = int(s.size());
        int i = 0;
        // Go on with what the last line left open.
        if (st_.block >= 0) {
            // An open block resumes here, coloured by the flags openBlock left. Without its closer
            // the whole line belongs to it and the block stays open; an empty line then gives no
            // token.
            const QString& close = r_.blocks[st_.block].second;
            const int end = int(s.indexOf(close));
            const Cat cat = st_.preprocBlock ? cPreproc : st_.doc ? cDoc : cComment;
            if (end < 0) return put(0, n, cat), out_;
            put(0, end + int(close.size()), cat);
            i = end + int(close.size());
            st_.block = -1;
        } else if (!st_.string.isNull()) {
            i = scanString(s, 0, st_.string, st_.tripleString, st_.tripleString ? cDoc : cString);
        }
        // The rules bound to the line's start apply only while i is 0. In a line that began inside
        // a comment or string, the code behind it is not at the start.
        const int firstNonBlank = firstNonSpace(s);
        if (i == 0 && !r_.preproc.isEmpty() && s.mid(firstNonBlank).startsWith(r_.preproc)) {
            // A directive takes the rest of the line whole: "  #define X 1" gives two blanks as
            // cSpace and eleven characters as cPreproc, with no look at strings or comments in it.
            put(0, firstNonBlank, cSpace);
            put(firstNonBlank, n - firstNonBlank, cPreproc);
            return out_;
        }
        if (i == 0 && !r_.firstWordComments.isEmpty()) {
            for (const QString& w : r_.firstWordComments) {
                const QString rest = s.mid(firstNonBlank);
                // The word must end here too: "REM copy" and a bare "rem" are comments, "remark"
                // is not.
                if (rest.startsWith(w, Qt::CaseInsensitive) &&
                    (rest.size() == w.size() || !isIdentPart(rest[w.size()]))) {
                    put(0, firstNonBlank, cSpace);
                    put(firstNonBlank, n - firstNonBlank, cComment);
                    return out_;
                }
            }
        }
        // A label needs a name with the colon directly after it. "entry:" is one token with its
        // colon, and next() goes on behind it; "define void" stops at the blank and is scanned as
        // usual.
        if (i == 0 && r_.labels) {
            int k = firstNonBlank;
            while (k < n && (isIdentPart(s[k]) || s[k] == u'.' || s[k] == u'$')) ++k;
            if (k > firstNonBlank && k < n && s[k] == u':') {
                put(0, firstNonBlank, cSpace);
                put(firstNonBlank, k + 1 - firstNonBlank, cLabel);
                i = k + 1;
            }
        }
        while (i < n) i = next(s, i);
        return out_;
    }

private:
    static int firstNonSpace(const QString& s) {
        int k = 0;
        while (k < s.size() && s[k].isSpace()) ++k;
        return k;
    }

    // Joins a run to the last token when it touches it and has the same attribute index. So a
    // string's opening quote and its rest become one token, and so do neighbours whose categories
    // fell back to one attribute. Empty runs are dropped.
    void put(int start, int length, Cat cat) {
        if (length <= 0) return;
        const int a = attr_[cat];
        if (!out_.empty() && out_.back().Attribute == a &&
            out_.back().Start + out_.back().Length == start)
            out_.back().Length += length;
        else
            out_.push_back({start, length, a});
    }

    // Scans a string from i (after or at the opening quote, as the caller left it) to its end.
    int scanString(const QString& s, int i, QChar q, bool triple, Cat cat) {
        const int n = int(s.size());
        const int start = i;
        const QString close = triple ? QString(3, q) : QString(q);
        int k = i;
        while (k < n) {
            // Skips the character after the backslash, whatever it is, so an escaped quote does
            // not close the string. At the line's end k may pass n; the token below is measured
            // from n.
            if (r_.backslash && s[k] == u'\\') {
                k += 2;
                continue;
            }
            if (s.mid(k, close.size()) == close) {
                // Two quotes in a row stand for one inside the string: in 'it''s' the scan meets a
                // quote at 3, sees another at 4, goes on from 5 and closes at 6. Triple strings
                // and languages with backslash escapes close at once instead.
                if (!r_.backslash && !triple && k + 1 < n && s[k + 1] == q) {  // doubled quote
                    k += 2;
                    continue;
                }
                st_.string = QChar();
                put(start, k + int(close.size()) - start, cat);
                return k + int(close.size());
            }
            ++k;
        }
        k = qMin(k, n);
        put(start, n - start, cat);
        // No closer on this line. Triple strings, strings of multiline languages and those of
        // multilineQuote stay open for the next line. Other strings end with the line, so one
        // forgotten quote does not colour the rest of the text.
        const bool goesOn = triple || r_.multiline ||
                            (!r_.multilineQuote.isEmpty() && r_.multilineQuote.contains(q));
        st_.string = goesOn ? q : QChar();
        st_.tripleString = triple && goesOn;
        return n;
    }

    // Scans one token at i and returns the place after it, which must lie beyond i, or Line would
    // not end. The order of the tests matters: a directive or documentation opener comes before
    // the plain block opener it starts with, triple quotes before single ones, and numbers and
    // variables before names and symbols.
    int next(const QString& s, int i) {
        const int n = int(s.size());
        const QChar c = s[i];
        if (c.isSpace()) {
            int k = i;
            while (k < n && s[k].isSpace()) ++k;
            put(i, k - i, cSpace);
            return k;
        }
        for (const QString& lc : r_.lineComments)
            if (s.mid(i, lc.size()) == lc) {
                put(i, n - i, cComment);
                return n;
            }
        // "{$" also starts with "{", so this test must precede the plain blocks, or a directive
        // would be coloured as a comment. The block found supplies the closer "}".
        if (!r_.preprocBlock.isEmpty() && s.mid(i, r_.preprocBlock.size()) == r_.preprocBlock) {
            for (int b = 0; b < r_.blocks.size(); ++b)
                if (r_.preprocBlock.startsWith(r_.blocks[b].first))
                    return openBlock(s, i, b, cPreproc);
        }
        if (!r_.docOpen.isEmpty() && s.mid(i, r_.docOpen.size()) == r_.docOpen &&
            s.mid(i, r_.docOpen.size() + 1) != r_.docOpen + u'/') {
            for (int b = 0; b < r_.blocks.size(); ++b)
                if (r_.docOpen.startsWith(r_.blocks[b].first)) return openBlock(s, i, b, cDoc);
        }
        for (int b = 0; b < r_.blocks.size(); ++b)
            if (s.mid(i, r_.blocks[b].first.size()) == r_.blocks[b].first)
                return openBlock(s, i, b, cComment);
        // Without this test first, three quotes would be read as an empty string and then an
        // opening quote. They are put as cDoc and join the text that scanString adds.
        if (r_.triple && (s.mid(i, 3) == QString(3, u'"') || s.mid(i, 3) == QString(3, u'\''))) {
            put(i, 3, cDoc);  // the opening quotes belong to the string
            return scanString(s, i + 3, c, true, cDoc);
        }
        if (r_.quotes.contains(c)) {
            // The opening quote is put here and the scan starts behind it, because scanString
            // would take a quote at its start for the closer.
            put(i, 1, cString);
            return scanString(s, i + 1, c, false, cString);
        }
        if (!r_.charQuote.isNull() && c == r_.charQuote) {
            // A backslash takes the next character with it: in '\'' the scan goes from 1 to 3 and
            // ends at the quote there, four characters in all. Without a closer the run ends with
            // the line.
            int k = i + 1;
            while (k < n && s[k] != r_.charQuote) k += (s[k] == u'\\') ? 2 : 1;
            k = qMin(k + 1, n);
            put(i, k - i, cChar);
            return k;
        }
        // A leading dot counts only with a digit behind it, so ".5" is a number. "$" needs a hex
        // digit and "&" an H behind it, or they fall through to the later rules.
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit()) ||
            (r_.pascalHex && c == u'$' && i + 1 < n && isxdigit(s[i + 1].toLatin1())) ||
            (r_.vbHex && c == u'&' && i + 1 < n && (s[i + 1] == u'H' || s[i + 1] == u'h')))
            return number(s, i);
        if (r_.varPrefixes.contains(c) && i + 1 < n &&
            (isIdentStart(s[i + 1]) || s[i + 1] == u'{')) {
            // "${name}" runs to its closing brace, or to the line's end without one; a bare name
            // runs as a word does. The prefix belongs to the token. A prefix with neither behind
            // it falls through to the rules below.
            int k = i + 1;
            if (s[k] == u'{') {
                while (k < n && s[k] != u'}') ++k;
                k = qMin(k + 1, n);
            } else {
                while (k < n && (isIdentPart(s[k]) || r_.identExtra.contains(s[k]))) ++k;
            }
            put(i, k - i, cVariable);
            return k;
        }
        if (isIdentStart(c) || r_.identExtra.contains(c)) {
            int k = i;
            while (k < n && (isIdentPart(s[k]) || r_.identExtra.contains(s[k]))) ++k;
            const QString w = r_.caseSensitive ? s.mid(i, k - i) : s.mid(i, k - i).toLower();
            Cat cat = cIdent;
            // A word in several sets takes the first that holds it, and one in none stays cIdent.
            if (r_.keywords.contains(w))
                cat = cKeyword;
            else if (r_.keywords2.contains(w))
                cat = cKeyword2;
            else if (r_.keywords3.contains(w))
                cat = cKeyword3;
            put(i, k - i, cat);
            return k;
        }
        // One character at a time; put() joins neighbours of the same attribute, so "+=" still
        // comes out as one token.
        put(i, 1, r_.brackets.contains(c) ? cBrackets : cSymbol);
        return i + 1;
    }

    int openBlock(const QString& s, int i, int b, Cat cat) {
        const QString& close = r_.blocks[b].second;
        const int from = i + int(r_.blocks[b].first.size());
        const int end = int(s.indexOf(close, from));
        if (end < 0) {
            st_.block = b;
            st_.doc = cat == cDoc;
            st_.preprocBlock = cat == cPreproc;
            put(i, int(s.size()) - i, cat);
            return int(s.size());
        }
        put(i, end + int(close.size()) - i, cat);
        return end + int(close.size());
    }

    // Covers a whole literal: prefix, digits, fraction, exponent and suffix letters. next() has
    // checked that a digit, a dot with a digit, or a hex prefix stands at i.
    int number(const QString& s, int i) {
        const int n = int(s.size());
        int k = i;
        Cat cat = cNumber;
        const auto hexRun = [&](int from) {
            int e = from;
            while (e < n && (isxdigit(s[e].toLatin1()) || s[e] == u'_')) ++e;
            return e;
        };
        if (s[k] == u'$' || s[k] == u'&') {
            k = hexRun(k + (s[k] == u'&' ? 2 : 1));
            cat = cHex;
        } else if (s[k] == u'0' && k + 1 < n && (s[k + 1] == u'x' || s[k + 1] == u'X')) {
            k = hexRun(k + 2);
            cat = cHex;
        } else {
            while (k < n && (s[k].isDigit() || s[k] == u'_')) ++k;
            // A dot followed by another dot is a range, so "1..5" gives the number 1 and leaves
            // both dots. A single dot makes a float, even with no digit behind it.
            if (k < n && s[k] == u'.' && !(k + 1 < n && s[k + 1] == u'.')) {
                cat = cFloat;
                ++k;
                while (k < n && s[k].isDigit()) ++k;
            }
            // An "e" is an exponent only with a digit behind it, or a sign and a digit: "1e-5" is
            // one float, while in "1e-x" the letter is taken as a suffix and the "-" is left.
            if (k < n && (s[k] == u'e' || s[k] == u'E') && k + 1 < n &&
                (s[k + 1].isDigit() ||
                 ((s[k + 1] == u'+' || s[k + 1] == u'-') && k + 2 < n && s[k + 2].isDigit()))) {
                cat = cFloat;
                k += 2;
                while (k < n && s[k].isDigit()) ++k;
            }
            // A leading zero with more behind it is octal where the language asks for it: "017"
            // is, a plain "0" is not. This must come after the float tests, since "0.5" starts
            // with 0 as well.
            if (cat == cNumber && r_.cOctal && s[i] == u'0' && k - i > 1) cat = cOctal;
        }
        while (k < n && (s[k].isLetter())) ++k;  // suffixes (u, L, f)
        put(i, k - i, cat);
        return k;
    }

    // A reference, not a copy: the rules passed in must outlive the tokenizer. Those in
    // rulesTable() live as long as the process.
    const Rules& r_;
    int attr_[cCount];
    State st_;
    std::vector<Token> out_;
};

// ------------------------------------------------------------------------- markup (HTML, XML)

struct MarkupNames {
    // Indexes into the language's attribute list. createHtml and createXml fill the struct by
    // position, so a new member must be added at the same place in both.
    int comment, text, space, symbol, tagKnown, tagUnknown, attrName, nsAttrName, attrValue,
        nsAttrValue, entity, pi, cdata, doctype;
};

// A state machine over seven modes. Text leads into a tag or one of the sections, a tag leads into
// quoted values and back, and the closers lead back to Text. The mode outlives the line, so a
// comment, tag or value may run over many lines.
class MarkupTokenizer : public Tokenizer {
public:
    MarkupTokenizer(MarkupNames names, QSet<QString> knownTags)
        : a_(names), known_(std::move(knownTags)) {}

    // Mode in bits 0 to 2, the single quote in bit 3, the namespace flag in bit 4: an open value
    // in single quotes is 2 | 8 = 10.
    int SaveState() const override {
        return int(mode_) | (quote_ == u'\'' ? 8 : 0) | (ns_ ? 16 : 0);
    }
    void RestoreState(int v) override {
        // Three bits can hold 7, but the modes end at 6, so the value is bounded to Doctype.
        mode_ = Mode(qBound(0, v & 7, int(Doctype)));
        quote_ = (v & 8) ? u'\'' : u'"';
        ns_ = v & 16;
    }

    std::vector<Token> Line(const QString& s) override {
        out_.clear();
        const int n = int(s.size());
        int i = 0;
        // A helper takes the text from i in its mode and returns a later place, changing mode_
        // where its piece ends. An empty line gives no token and leaves the mode.
        while (i < n) {
            switch (mode_) {
                case Comment:
                    i = until(s, i, QStringLiteral("-->"), a_.comment);
                    break;
                case Cdata:
                    i = until(s, i, QStringLiteral("]]>"), a_.cdata);
                    break;
                case Pi:
                    i = until(s, i, QStringLiteral("?>"), a_.pi);
                    break;
                case Doctype:
                    i = until(s, i, QStringLiteral(">"), a_.doctype);
                    break;
                case Value:
                    i = value(s, i);
                    break;
                case Tag:
                    i = tag(s, i);
                    break;
                case Text:
                    i = text(s, i);
                    break;
            }
        }
        return out_;
    }

private:
    enum Mode { Text, Tag, Value, Comment, Cdata, Pi, Doctype };

    void put(int start, int length, int attr) {
        if (length <= 0) return;
        if (!out_.empty() && out_.back().Attribute == attr &&
            out_.back().Start + out_.back().Length == start)
            out_.back().Length += length;
        else
            out_.push_back({start, length, attr});
    }
    // Colours up to and including the closer and returns to Text. Without the closer the rest of
    // the line is coloured and mode_ stays, so the next line resumes in the same mode.
    int until(const QString& s, int i, const QString& close, int attr) {
        const int end = int(s.indexOf(close, i));
        if (end < 0) {
            put(i, int(s.size()) - i, attr);
            return int(s.size());
        }
        put(i, end + int(close.size()) - i, attr);
        mode_ = Text;
        return end + int(close.size());
    }
    int text(const QString& s, int i) {
        const int n = int(s.size());
        // Sets the mode before calling until(), because until() leaves it alone when the section
        // stays open and resets it to Text when it closes. The search starts behind the opener.
        const auto section = [&](int openLength, Mode mode, const QString& close, int attr) {
            put(i, openLength, attr);
            mode_ = mode;
            return until(s, i + openLength, close, attr);
        };
        // The longer openers come first: "<!--" and "<![CDATA[" also begin with "<!" and would
        // otherwise be taken for a DOCTYPE.
        if (s.mid(i, 4) == u"<!--") return section(4, Comment, QStringLiteral("-->"), a_.comment);
        if (s.mid(i, 9) == u"<![CDATA[") return section(9, Cdata, QStringLiteral("]]>"), a_.cdata);
        if (s.mid(i, 2) == u"<?") return section(2, Pi, QStringLiteral("?>"), a_.pi);
        if (s.mid(i, 2) == u"<!") return section(2, Doctype, QStringLiteral(">"), a_.doctype);
        if (s[i] == u'<') {
            int k = i + 1;
            if (k < n && s[k] == u'/') ++k;
            // "</div>" gives "</" as a symbol and "div" as a name, then tag() takes the ">". A "<"
            // with no name behind it switches to Tag as well.
            put(i, k - i, a_.symbol);
            int e = k;
            while (e < n && (isIdentPart(s[e]) || s[e] == u'-' || s[e] == u':' || s[e] == u'.'))
                ++e;
            const QString name = s.mid(k, e - k).toLower();
            // An empty set of known tags counts all names as known; createXml passes one, since
            // XML has no fixed tag names.
            put(k, e - k, known_.isEmpty() || known_.contains(name) ? a_.tagKnown : a_.tagUnknown);
            mode_ = Tag;
            return e;
        }
        if (s[i] == u'&') {
            int k = i + 1;
            while (k < n && (isIdentPart(s[k]) || s[k] == u'#')) ++k;
            if (k < n && s[k] == u';') ++k;
            put(i, k - i, a_.entity);
            return k;
        }
        int k = i;
        if (s[k].isSpace()) {
            while (k < n && s[k].isSpace()) ++k;
            put(i, k - i, a_.space);
            return k;
        }
        while (k < n && s[k] != u'<' && s[k] != u'&' && !s[k].isSpace()) ++k;
        put(i, k - i, a_.text);
        return k;
    }
    int tag(const QString& s, int i) {
        const int n = int(s.size());
        const QChar c = s[i];
        if (c.isSpace()) {
            int k = i;
            while (k < n && s[k].isSpace()) ++k;
            put(i, k - i, a_.space);
            return k;
        }
        if (c == u'>' || (c == u'/' && i + 1 < n && s[i + 1] == u'>') ||
            (c == u'?' && i + 1 < n && s[i + 1] == u'>')) {
            const int len = c == u'>' ? 1 : 2;
            put(i, len, a_.symbol);
            mode_ = Text;
            return i + len;
        }
        if (c == u'=') {
            put(i, 1, a_.symbol);
            return i + 1;
        }
        if (c == u'"' || c == u'\'') {
            // The quote is remembered, so the other kind may stand inside the value and the value
            // may close on a later line. value() is told that i is the opening quote, or it would
            // end on it at once.
            quote_ = c;
            mode_ = Value;
            return value(s, i, true);
        }
        int k = i;
        while (k < n && !s[k].isSpace() && s[k] != u'=' && s[k] != u'>' && s[k] != u'/' &&
               s[k] != u'"' && s[k] != u'\'')
            ++k;
        // A "/" with no ">" behind it stops the loop before its first step. Taking one character
        // keeps Line moving.
        if (k == i) k = i + 1;
        const QString name = s.mid(i, k - i);
        // Kept until the next name, so the quoted value after the "=" gets the namespace colour as
        // well, even on a later line.
        ns_ = name.startsWith(u"xmlns");
        put(i, k - i, ns_ ? a_.nsAttrName : a_.attrName);
        return k;
    }
    int value(const QString& s, int i, bool opening = false) {
        const int n = int(s.size());
        // On a line that continues a value, i is already inside it and is tested itself; on an
        // opening quote the search starts one later.
        int k = opening ? i + 1 : i;
        while (k < n && s[k] != quote_) ++k;
        const int attr = ns_ ? a_.nsAttrValue : a_.attrValue;
        if (k < n) {
            put(i, k + 1 - i, attr);
            mode_ = Tag;
            return k + 1;
        }
        put(i, n - i, attr);
        return n;
    }

    MarkupNames a_;
    QSet<QString> known_;
    Mode mode_ = Text;
    QChar quote_;
    bool ns_ = false;
    std::vector<Token> out_;
};

// ------------------------------------------------------------------------------- style sheets

class CssTokenizer : public Tokenizer {
public:
    // Maps attribute names to indexes, so Line can use names. Three facts carry over lines: inside
    // a comment, inside a property's value, and how deep in braces. Words are coloured by them: p
    // { color: red } gives ReservedWord at depth 0, Property at depth 1, and Value after the
    // colon.
    explicit CssTokenizer(const Language& l) {
        for (int k = 0; k < l.Attributes.size(); ++k) idx_[l.Attributes[k]] = k;
    }
    int SaveState() const override {
        // Bit 0 is the comment, bit 1 the value, bits 2 to 9 the brace depth, cut to 255 to fit.
        // One brace deep in a value is 2 | 4 = 6.
        return (inComment_ ? 1 : 0) | (inValue_ ? 2 : 0) | qMin(depth_, 255) << 2;
    }
    void RestoreState(int v) override {
        inComment_ = v & 1;
        inValue_ = v & 2;
        depth_ = v >> 2 & 0xFF;
    }

    std::vector<Token> Line(const QString& s) override {
        out_.clear();
        const int n = int(s.size());
        int i = 0;
        // Built on the first call and shared by the tokenizers of this class. A word before the
        // colon that is not here is coloured UndefinedProperty.
        static const QSet<QString> kProperties = words(
            "color background background-color background-image border border-color border-width "
            "border-style border-radius margin margin-top margin-left margin-right margin-bottom "
            "padding padding-top padding-left padding-right padding-bottom font font-family "
            "font-size "
            "font-weight font-style width height max-width min-width max-height min-height display "
            "position top left right bottom float clear overflow text-align text-decoration "
            "line-height list-style z-index opacity cursor content white-space vertical-align flex "
            "flex-direction justify-content align-items grid transition transform box-shadow",
            true);
        while (i < n) {
            if (inComment_) {
                const int end = int(s.indexOf(u"*/", i));
                const int stop = end < 0 ? n : end + 2;
                put(i, stop - i, "Comment");
                if (end >= 0) inComment_ = false;
                i = stop;
                continue;
            }
            const QChar c = s[i];
            if (c.isSpace()) {
                int k = i;
                while (k < n && s[k].isSpace()) ++k;
                put(i, k - i, "Space");
                i = k;
            } else if (s.mid(i, 2) == u"/*") {
                inComment_ = true;
                put(i, 2, "Comment");
                i += 2;
            } else if (c == u'"' || c == u'\'') {
                int k = i + 1;
                while (k < n && s[k] != c) k += s[k] == u'\\' ? 2 : 1;
                k = qMin(k + 1, n);
                put(i, k - i, "String");
                i = k;
            } else if (c == u'@') {
                int k = i + 1;
                while (k < n && (isIdentPart(s[k]) || s[k] == u'-')) ++k;
                put(i, k - i, "AtRules");
                i = k;
            } else if (c == u'{' || c == u'}' || c == u';' || c == u':' || c == u',') {
                // Both braces and the semicolon end a value, so a last declaration without ";" is
                // closed by "}". The depth stops at 0, so a stray "}" does not upset the rules
                // after it.
                if (c == u'{') ++depth_, inValue_ = false;
                if (c == u'}') depth_ = qMax(0, depth_ - 1), inValue_ = false;
                if (c == u';') inValue_ = false;
                // The colon opens a value only inside braces; in the selector a:hover at depth 0
                // it is just a symbol.
                if (c == u':' && depth_ > 0) inValue_ = true;
                put(i, 1, "Symbol");
                ++i;
            } else if (c == u'!' && s.mid(i, 10).compare(u"!important", Qt::CaseInsensitive) == 0) {
                put(i, 10, "Important");
                i += 10;
            } else if (c == u'#' && inValue_) {
                // In a value "#" starts a colour and takes the hex digits: "#ff0000" is one token.
                // Outside a value "#" reaches the last branch and is coloured alone.
                int k = i + 1;
                while (k < n && isxdigit(s[k].toLatin1())) ++k;
                put(i, k - i, "ColorValue");
                i = k;
            } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit() && inValue_)) {
                int k = i;
                while (k < n && (s[k].isDigit() || s[k] == u'.')) ++k;
                while (k < n && (s[k].isLetter() || s[k] == u'%')) ++k;
                put(i, k - i, "Number");
                i = k;
            } else if (isIdentStart(c) || c == u'-') {
                int k = i;
                while (k < n && (isIdentPart(s[k]) || s[k] == u'-')) ++k;
                const QString w = s.mid(i, k - i);
                const char* attr = "Text";
                // Before the colon inside braces a word is a property, after it a value, and
                // outside braces it is ReservedWord. The lookup is lower-cased because the set is.
                if (depth_ > 0 && !inValue_)
                    attr = kProperties.contains(w.toLower()) ? "Property" : "UndefinedProperty";
                else if (depth_ > 0)
                    attr = "Value";
                else
                    attr = "ReservedWord";
                put(i, k - i, attr);
                i = k;
            } else {
                put(i, 1, depth_ > 0 ? (inValue_ ? "Value" : "Symbol") : "Attribute");
                ++i;
            }
        }
        return out_;
    }

private:
    void put(int start, int length, const char* name) {
        // A name the language does not list falls to index 0, its first attribute.
        const int a = idx_.value(QString::fromLatin1(name), 0);
        if (length <= 0) return;
        if (!out_.empty() && out_.back().Attribute == a &&
            out_.back().Start + out_.back().Length == start)
            out_.back().Length += length;
        else
            out_.push_back({start, length, a});
    }
    QHash<QString, int> idx_;
    bool inComment_ = false, inValue_ = false;
    int depth_ = 0;
    std::vector<Token> out_;
};

// ------------------------------------------------------------------- INI, JSON and TeX lines

class LineRulesTokenizer : public Tokenizer {
public:
    // These formats keep no state between lines: the class inherits SaveState, which gives 0, so a
    // line can be coloured alone. kind_ picks the method, and that method must cover its line
    // completely, because the exporters write out token text and nothing else.
    enum Kind { Ini, Json, Tex };
    LineRulesTokenizer(const Language& l, Kind kind) : kind_(kind) {
        for (int k = 0; k < l.Attributes.size(); ++k) idx_[l.Attributes[k]] = k;
    }
    std::vector<Token> Line(const QString& s) override {
        out_.clear();
        switch (kind_) {
            case Ini:
                ini(s);
                break;
            case Json:
                json(s);
                break;
            case Tex:
                tex(s);
                break;
        }
        return out_;
    }

private:
    void put(int start, int length, const char* name) {
        const int a = idx_.value(QString::fromLatin1(name), 0);
        if (length <= 0) return;
        if (!out_.empty() && out_.back().Attribute == a &&
            out_.back().Start + out_.back().Length == start)
            out_.back().Length += length;
        else
            out_.push_back({start, length, a});
    }
    int spaces(const QString& s, int i) {
        int k = i;
        while (k < s.size() && s[k].isSpace()) ++k;
        put(i, k - i, "Space");
        return k;
    }
    // Cases are tried by the first character after the blanks: comment, section, then key and
    // value; a line without "=" is text. In "timeout = 30" the key takes eight characters with its
    // trailing blank, then come "=", a blank and the number.
    void ini(const QString& s) {
        const int n = int(s.size());
        int i = spaces(s, 0);
        if (i >= n) return;
        if (s[i] == u';' || s[i] == u'#') return put(i, n - i, "Comment");
        if (s[i] == u'[') {
            const int end = int(s.indexOf(u']', i));
            const int stop = end < 0 ? n : end + 1;
            put(i, stop - i, "Section");
            return put(stop, n - stop, "Text");
        }
        const int eq = int(s.indexOf(u'=', i));
        if (eq < 0) return put(i, n - i, "Text");
        put(i, eq - i, "Key");
        put(eq, 1, "Symbol");
        int k = spaces(s, eq + 1);
        // Trimmed for the number test, while the token reaches to the line's end. An empty value
        // fails the test, and put() drops the empty run.
        const QString value = s.mid(k).trimmed();
        bool isNumber = false;
        value.toDouble(&isNumber);
        if (value.startsWith(u'"'))
            put(k, n - k, "String");
        else
            put(k, n - k, isNumber ? "Number" : "Text");
    }
    void json(const QString& s) {
        const int n = int(s.size());
        int i = 0;
        while (i < n) {
            const QChar c = s[i];
            if (c.isSpace()) {
                i = spaces(s, i);
            } else if (c == u'"') {
                int k = i + 1;
                while (k < n && s[k] != u'"') k += s[k] == u'\\' ? 2 : 1;
                k = qMin(k + 1, n);
                // Looks past blanks for a colon to tell a key from a value: in {"a": "b"} the
                // first string is an Attribute and the second a Value. The look ends with the
                // line, and the blanks are coloured on the next round.
                int after = k;
                while (after < n && s[after].isSpace()) ++after;
                put(i, k - i, after < n && s[after] == u':' ? "Attribute" : "Value");
                i = k;
            } else if (c.isDigit() || c == u'-') {
                int k = i + 1;
                while (k < n && (s[k].isDigit() || s[k] == u'.' || s[k] == u'e' || s[k] == u'E' ||
                                 s[k] == u'+' || s[k] == u'-'))
                    ++k;
                put(i, k - i, "Number");
                i = k;
            } else if (c.isLetter()) {
                int k = i;
                while (k < n && s[k].isLetter()) ++k;
                put(i, k - i, "ReservedWord");
                i = k;
            } else {
                put(i, 1, "Symbol");
                ++i;
            }
        }
    }
    void tex(const QString& s) {
        const int n = int(s.size());
        int i = 0;
        while (i < n) {
            const QChar c = s[i];
            // An escaped percent sign does not come here: the backslash branch takes it with its
            // command, so it starts no comment.
            if (c == u'%') return put(i, n - i, "Comment");
            if (c == u'$') {
                const int end = int(s.indexOf(u'$', i + 1));
                const int stop = end < 0 ? n : end + 1;
                put(i, stop - i, "MathMode");
                i = stop;
            } else if (c == u'\\') {
                int k = i + 1;
                while (k < n && s[k].isLetter()) ++k;
                // A command is a backslash with letters, or with one other character: "\alpha"
                // stops before a digit, and "\%" is two characters.
                if (k == i + 1 && k < n) ++k;
                put(i, k - i, "TeX-Command");
                i = k;
            } else if (c == u'[' || c == u']') {
                put(i++, 1, "SquareBracket");
            } else if (c == u'(' || c == u')') {
                put(i++, 1, "RoundBracket");
            } else if (c.isSpace()) {
                i = spaces(s, i);
            } else {
                // The stop characters have branches of their own above, so the run takes at least
                // the character it started on.
                int k = i;
                while (k < n && !QStringLiteral("%$\\[]() \t").contains(s[k])) ++k;
                put(i, k - i, "Text");
                i = k;
            }
        }
    }

    Kind kind_;
    QHash<QString, int> idx_;
    std::vector<Token> out_;
};

// COBOL in its fixed form: sequence number area, indicator, areas A and B, tag area.
class CobolTokenizer : public Tokenizer {
public:
    // Cuts the line by fixed columns and gives only columns 8 to 72 to the generic scanner. The
    // state is the generic scanner's, so comment lines pass without touching it.
    CobolTokenizer(const Language& l, const Rules& r) : generic_(l, r) {
        for (int k = 0; k < l.Attributes.size(); ++k) idx_[l.Attributes[k]] = k;
    }
    int SaveState() const override { return generic_.SaveState(); }
    void RestoreState(int v) override { generic_.RestoreState(v); }

    std::vector<Token> Line(const QString& s) override {
        std::vector<Token> out;
        const int n = int(s.size());
        const auto add = [&](int start, int length, const char* name) {
            if (length > 0)
                out.push_back({start, length, idx_.value(QString::fromLatin1(name), 0)});
        };
        // Places count from 0: 0 to 5 are the sequence area, 6 the indicator, 7 to 71 the body, 72
        // on the tag area. Shorter lines lose the parts they do not reach.
        add(0, qMin(6, n), "SequenceNumberArea");
        if (n <= 6) return out;
        const QChar ind = s[6];
        if (ind == u'*' || ind == u'/') {
            add(6, qMin(n, 72) - 6, "Comment");
        } else {
            add(6, 1, ind == u'D' || ind == u'd' ? "DebuggingLines" : "IndicatorArea");
            const QString body = s.mid(7, qMin(n, 72) - 7);
            for (Token t : generic_.Line(body)) {
                // The generic scanner counted from the body's start; adding 7 brings the token
                // back to the line's places.
                t.Start += 7;
                out.push_back(t);
            }
            // A word that begins in area A (columns 8 to 11) names a division, section or
            // paragraph.
            if (body.size() > 0 && !body[0].isSpace()) {
                // Place 7 is the first of the body. COBOL lists no "Symbol", so "-" and "." fall
                // back to Identifier and put() has joined "MAIN-PARA." into one token, which is
                // recoloured as a whole. A keyword there keeps its colour.
                for (Token& t : out)
                    if (t.Start == 7 && t.Attribute == idx_.value("Identifier"))
                        t.Attribute = idx_.value("Area_A_Identifier");
            }
        }
        if (n > 72) add(72, n - 72, "TagArea");
        return out;
    }

private:
    GenericTokenizer generic_;
    QHash<QString, int> idx_;
};

// ------------------------------------------------------------------------ the language table

QStringList attrs(const char* list) {
    return QString::fromLatin1(list).split(u',', Qt::SkipEmptyParts);
}

struct Spec {
    const char* name;
    const char* friendly;
    const char* attributes;
};

const char* const kCKeywords =
    "auto break case char const continue default do double else enum extern float for goto if "
    "inline int long register return short signed sizeof static struct switch typedef union "
    "unsigned void volatile while bool class delete friend namespace new operator private "
    "protected "
    "public template this throw try catch typename using virtual nullptr constexpr override final "
    "explicit mutable noexcept static_cast dynamic_cast reinterpret_cast const_cast true false";

// Built once on first use and kept to the end of the process. Tokenizers hold references to its
// entries, and map entries do not move when others are added. The key must equal the language's
// Name, by which createGeneric and createCobol look it up.
std::map<QString, Rules>& rulesTable() {
    static std::map<QString, Rules> t = [] {
        std::map<QString, Rules> m;
        // Overwrites the given entries of names and leaves the others, so a language calls basic()
        // first and then names what differs from it.
        auto names = [](Rules& r, std::initializer_list<std::pair<Cat, const char*>> list) {
            for (const auto& [cat, name] : list) r.names[cat] = name;
        };
        // A name here need not exist in the language: GenericTokenizer looks it up in the
        // attribute list and falls back when it is absent, as for "String" in MS-DOS_Batch.
        const auto basic = [&](Rules& r) {
            names(r, {{cComment, "Comment"},
                      {cString, "String"},
                      {cNumber, "Number"},
                      {cIdent, "Identifier"},
                      {cKeyword, "ReservedWord"},
                      {cSymbol, "Symbol"},
                      {cSpace, "Space"}});
        };
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "InternalFunction"}, {cKeyword3, "SystemValue"}});
            r.lineComments = {"#"};
            r.keywords = words(
                "BEGIN END function getline if else while for do break continue next exit return "
                "delete in printf print",
                false);
            r.keywords2 = words(
                "length substr index split sub gsub match sprintf int sqrt exp log sin cos atan2 "
                "rand srand tolower toupper system close",
                false);
            r.keywords3 = words(
                "NR NF FS OFS RS ORS FILENAME FNR ARGC ARGV ENVIRON SUBSEP RSTART RLENGTH CONVFMT "
                "OFMT",
                false);
            // "$name" is a variable in next(), while "$1" is a symbol and a number, because a
            // digit cannot begin a name. AWK names no cVariable, so it takes the colour of
            // identifiers.
            r.varPrefixes = "$";
            m["AWK"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword, "Key"}});
            r.quotes = "'";
            // Quotes inside a string are doubled here, so a backslash must stay an ordinary
            // character: with escapes on, 'C:\' would run past its closing quote.
            r.backslash = false;
            r.caseSensitive = false;
            r.keywords = words("object inherited inline end item", true);
            m["BorlandForms"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "Booleanvalue"}, {cPreproc, "Preprocessor"}});
            r.quotes = "\"'";
            r.backslash = false;
            r.caseSensitive = false;
            r.lineComments = {"*>"};
            r.keywords = words(
                "identification division program-id environment configuration data working-storage "
                "section procedure perform until varying from by to move add subtract multiply "
                "divide compute display accept if else end-if end-perform stop run pic picture "
                "value values is not and or goback call using copy replace evaluate when other "
                "end-evaluate file fd select assign open close read write rewrite",
                true);
            r.keywords2 = words("true false", true);
            m["COBOL"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cPreproc, "Preprocessor"}, {cKeyword2, "DataType"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.quotes = "\"";
            // No cChar is named here, so characters take the colour of strings. The separate quote
            // still matters, because '"' must not open a string.
            r.charQuote = u'\'';
            r.preproc = "#";
            r.keywords = words(
                "abstract as base break case catch checked class const continue default delegate "
                "do else enum event explicit extern false finally fixed for foreach goto if "
                "implicit in interface internal is lock namespace new null operator out override "
                "params private protected public readonly ref return sealed sizeof stackalloc "
                "static struct switch this throw true try typeof unchecked unsafe using virtual "
                "void volatile while var async await get set",
                false);
            r.keywords2 = words(
                "bool byte char decimal double float int long object sbyte short string uint ulong "
                "ushort dynamic",
                false);
            m["CSharp"] = r;
        }
        {
            Rules r;
            basic(r);
            // Gives colours of their own to kinds that elsewhere may fall back: floats, hex and
            // octal to numbers, characters to strings, brackets to symbols.
            names(r, {{cPreproc, "Preprocessor"},
                      {cChar, "Character"},
                      {cFloat, "Float"},
                      {cHex, "Hexadecimal"},
                      {cOctal, "Octal"},
                      {cBrackets, "Brackets"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.charQuote = u'\'';
            r.preproc = "#";
            r.brackets = "()[]{}";
            r.cOctal = true;
            r.keywords = words(kCKeywords, false);
            m["CandCPlusPlus"] = r;
        }
        {
            Rules r;
            basic(r);
            // Eiffel calls its symbols "OperatorAndSymbols"; without that entry "Symbol" would be
            // looked up, missed and coloured as identifiers.
            names(r, {{cKeyword, "ReservedWord"},
                      {cKeyword2, "BasicTypes"},
                      {cKeyword3, "Predefined"},
                      {cSymbol, "OperatorAndSymbols"}});
            r.lineComments = {"--"};
            r.backslash = false;
            r.caseSensitive = false;
            r.keywords = words(
                "class feature do end if then else elseif from until loop inherit create deferred "
                "local require ensure invariant is once external frozen expanded redefine rename "
                "select export undefine obsolete check debug retry rescue when inspect variant "
                "agent attached detachable",
                true);
            r.keywords2 =
                words("integer boolean character real double string any none pointer", true);
            r.keywords3 = words("current precursor true false void", true);
            m["Eiffel"] = r;
        }
        {
            Rules r;
            basic(r);
            r.lineComments = {"!"};
            r.quotes = "\"'";
            r.backslash = false;
            r.caseSensitive = false;
            r.keywords = words(
                "program end subroutine function module use implicit none integer real double "
                "precision complex logical character dimension parameter call return if then else "
                "elseif endif do enddo while continue stop print write read format open close "
                "allocate deallocate contains type intent in out inout",
                true);
            m["Fortran"] = r;
        }
        {
            Rules r;
            basic(r);
            r.lineComments = {"--"};
            r.blocks = {{"{-", "-}"}};
            r.keywords = words(
                "case class data default deriving do else if import in infix infixl infixr "
                "instance let module newtype of then type where qualified as hiding",
                false);
            m["Haskell"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r,
                  {{cPreproc, "Preprocessor"}, {cKeyword2, "Directive"}, {cKeyword3, "Section"}});
            r.lineComments = {";", "//"};
            r.blocks = {{"{", "}"}, {"(*", "*)"}};
            r.preproc = "#";
            r.backslash = false;
            r.caseSensitive = false;
            r.keywords = words(
                "begin end procedure function var const type if then else for to do while repeat "
                "until case of try except finally and or not result true false",
                true);
            r.keywords2 = words(
                "appname appversion defaultdirname defaultgroupname outputdir outputbasefilename "
                "source destdir flags filename parameters compression solidcompression",
                true);
            m["InnoSetupScript"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cDoc, "Documentation"}, {cSymbol, "Symbol"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.docOpen = "/**";
            r.quotes = "\"'";
            r.keywords = words(
                "abstract assert boolean break byte case catch char class const continue default "
                "do double else enum extends final finally float for goto if implements import "
                "instanceof int interface long native new package private protected public return "
                "short static strictfp super switch synchronized this throw throws transient try "
                "void volatile while true false null var record",
                false);
            m["Java"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "NonreservedKeyword"}, {cKeyword3, "SpecialVariable"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.quotes = "\"'`";
            // The backtick is in quotes as well, which is what makes next() start a string on it;
            // this entry lets that string go on over lines.
            r.multilineQuote = "`";
            r.keywords = words(
                "break case catch class const continue debugger default delete do else export "
                "extends finally for function if import in instanceof new return super switch this "
                "throw try typeof var void while with yield let static async await of true false "
                "null",
                false);
            r.keywords2 = words("get set undefined NaN Infinity arguments", false);
            r.keywords3 = words("window document console navigator location", false);
            m["JavaScript"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "Instructions"},
                      {cKeyword3, "BasicTypes"},
                      {cLabel, "Label"},
                      {cVariable, "Identifier"}});
            r.lineComments = {";"};
            r.labels = true;
            r.varPrefixes = "%@";
            // Keeps dotted names whole: "@llvm.memcpy" is one token, prefix included.
            r.identExtra = ".";
            r.keywords = words(
                "define declare global constant private internal external target datalayout triple "
                "attributes align to nsw nuw inbounds type opaque zeroinitializer undef null true "
                "false",
                false);
            r.keywords2 = words(
                "ret br switch add sub mul udiv sdiv urem srem and or xor shl lshr ashr alloca "
                "load store getelementptr icmp fcmp phi call select trunc zext sext bitcast fadd "
                "fsub fmul fdiv",
                false);
            r.keywords3 =
                words("void i1 i8 i16 i32 i64 i128 float double label metadata ptr", false);
            m["LLVM IR"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword, "Key"}, {cVariable, "Variable"}});
            r.lineComments = {"::"};
            // "@rem" needs its own entry, because the comparison starts at the first character
            // that is not blank.
            r.firstWordComments = {"rem", "@rem"};
            r.caseSensitive = false;
            r.quotes = "";
            r.varPrefixes = "%";
            r.keywords = words(
                "echo set if else goto call exit for in do not exist errorlevel defined shift "
                "pause cls cd copy del move mkdir rmdir setlocal endlocal off on",
                true);
            m["MS-DOS_Batch"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "Directive"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.keywords = words(
                "model package class block connector record type function equation algorithm end "
                "extends parameter constant input output discrete flow if then else elseif for "
                "loop while when import within public protected initial der true false and or not",
                false);
            r.keywords2 = words("annotation", false);
            m["Modelica"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cPreproc, "Preprocessor"},
                      {cFloat, "Float"},
                      {cHex, "Hexadecimal"},
                      {cChar, "Character"},
                      {cKeyword2, "DataType"}});
            r.lineComments = {"//"};
            // Two comment forms with their own closers: a "}" inside (* *) does not end it, even
            // on a later line, because the state keeps the block's number.
            r.blocks = {{"{", "}"}, {"(*", "*)"}};
            r.preprocBlock = "{$";
            r.quotes = "'";
            r.backslash = false;
            // "$FF" is a hex number; without the switch "$" would be a symbol and "FF" an
            // identifier.
            r.pascalHex = true;
            r.caseSensitive = false;
            r.keywords = words(
                "and array as begin case class const constructor destructor div do downto else end "
                "except file finally for function goto if implementation in inherited interface is "
                "label mod nil not object of or out packed procedure program property raise record "
                "repeat set shl shr then to try type unit until uses var while with xor private "
                "protected public published override virtual",
                true);
            r.keywords2 = words(
                "integer cardinal byte word boolean char string real double single extended "
                "pointer int64 widestring ansistring variant",
                true);
            m["ObjectPascal"] = r;
            // The script language: the same Pascal, its own words, and "..." strings that go
            // on over lines.
            Rules script = r;
            // The copy keeps comments, directives, hex numbers and data types, and replaces the
            // quotes and the keywords. Strings in single quotes still end with the line.
            script.quotes = "'\"";
            script.multilineQuote = "\"";
            script.keywords = words(
                "and array as begin case class const constructor destructor div do downto else "
                "end except finally for forward function if implies in inherited interface is "
                "mod nil not of on or out procedure program property raise record repeat set shl "
                "shr then to try type until uses var while xor abstract break continue default "
                "exit lazy overload override private protected public published read sar step "
                "virtual write",
                true);
            // Stored under a name that is not in kEntries: FindLanguage does not give it, and
            // ScriptLanguage() is the way to it.
            m["ScriptLanguage"] = script;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cDoc, "Documentation"}, {cVariable, "Variable"}});
            r.lineComments = {"//", "#"};
            r.blocks = {{"/*", "*/"}};
            r.docOpen = "/**";
            r.quotes = "\"'";
            r.varPrefixes = "$";
            r.caseSensitive = false;
            r.keywords = words(
                "abstract and array as break case catch class clone const continue declare default "
                "do echo else elseif empty enddeclare endfor endforeach endif endswitch endwhile "
                "extends final finally fn for foreach function global if implements include "
                "include_once instanceof interface isset list namespace new or print private "
                "protected public require require_once return static switch throw trait try unset "
                "use var while xor yield true false null",
                true);
            m["PHP"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cVariable, "Variable"}, {cKeyword2, "Pragma"}});
            r.lineComments = {"#"};
            r.quotes = "\"'";
            // A prefix counts with a name or "{" directly behind it, so "$a % 3" keeps "%" as a
            // symbol.
            r.varPrefixes = "$@%";
            r.keywords = words(
                "my our local sub if elsif else unless while until for foreach do last next redo "
                "return package require use no print printf and or not eq ne lt gt le ge cmp",
                false);
            r.keywords2 = words("strict warnings utf8 constant vars lib", false);
            m["Perl"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "NonreservedKeyword"},
                      {cKeyword3, "SystemFunctionsAndVariables"},
                      {cHex, "Hexadecimal"},
                      {cOctal, "Octal"},
                      {cFloat, "Float"},
                      {cDoc, "Documentation"}});
            r.lineComments = {"#"};
            r.quotes = "\"'";
            // Needed besides quotes: next() then tests for three quotes first and colours these
            // strings as documentation, open over lines until the three quotes return.
            r.triple = true;
            r.keywords = words(
                "and as assert async await break class continue def del elif else except finally "
                "for from global if import in is lambda nonlocal not or pass raise return try "
                "while with yield False None True",
                false);
            r.keywords2 = words("self cls match case", false);
            r.keywords3 = words(
                "print len range open str int float list dict set tuple abs min max sum sorted "
                "enumerate zip map filter isinstance super __name__ __init__ __main__",
                false);
            m["Python"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cPreproc, "Preprocessor"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.preproc = "#";
            r.keywords = words(
                "ACCELERATORS BITMAP BEGIN END CAPTION CONTROL DIALOG DIALOGEX FONT ICON MENU "
                "MENUITEM POPUP STRINGTABLE VERSIONINFO STYLE EXSTYLE PUSHBUTTON DEFPUSHBUTTON "
                "LTEXT RTEXT CTEXT EDITTEXT GROUPBOX FILEVERSION PRODUCTVERSION BLOCK VALUE",
                false);
            m["Resource"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "SecondReservedWord"}, {cVariable, "Identifier"}});
            r.lineComments = {"#"};
            r.quotes = "\"'";
            r.keywords = words(
                "alias and begin break case class def defined? do else elsif end ensure false for "
                "if in module next nil not or redo rescue retry return self super then true undef "
                "unless until when while yield",
                false);
            r.keywords2 = words(
                "attr_accessor attr_reader attr_writer include extend require require_relative "
                "puts print raise lambda proc loop",
                false);
            m["Ruby"] = r;
        }
        {
            Rules r;
            basic(r);
            // SQL has no plain "ReservedWord" in its list, so keywords must be named "Key" here,
            // or they would fall back to identifiers.
            names(r, {{cKeyword, "Key"},
                      {cKeyword2, "DataType"},
                      {cKeyword3, "Function"},
                      {cVariable, "Variable"}});
            r.lineComments = {"--"};
            r.blocks = {{"/*", "*/"}};
            r.quotes = "'";
            r.backslash = false;
            r.caseSensitive = false;
            r.varPrefixes = "@:";
            r.keywords = words(
                "select from where and or not insert into values update set delete create table "
                "drop alter index view join inner left right outer on group by order having as "
                "distinct union all exists in is null like between case when then else end primary "
                "key foreign references default begin commit rollback",
                true);
            r.keywords2 = words(
                "int integer varchar char text date datetime timestamp numeric decimal float real "
                "boolean blob",
                true);
            r.keywords3 =
                words("count sum avg min max coalesce upper lower substr length now cast", true);
            m["SQL"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "SecondReservedWord"},
                      {cKeyword3, "Widget-Keywords"},
                      {cVariable, "Variable"}});
            r.lineComments = {"#"};
            r.varPrefixes = "$";
            r.keywords = words(
                "after append array break catch cd close concat continue else elseif eof error "
                "eval exec exit expr for foreach format gets glob global if incr info join lappend "
                "lindex linsert list llength lrange lreplace lsearch lsort namespace open proc "
                "puts read regexp regsub rename return scan seek set source split string subst "
                "switch tell time trace unset update uplevel upvar variable while",
                false);
            r.keywords2 = words("package require namespace", false);
            r.keywords3 = words(
                "button canvas checkbutton entry frame label listbox menu menubutton message "
                "radiobutton scale scrollbar text toplevel pack grid place bind wm destroy",
                false);
            m["TclTk"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "SecondReservedWord"}, {cVariable, "Variable"}});
            r.lineComments = {"#"};
            // A backtick opens a string like the other quotes, so a command in backticks is one
            // token; it ends with the line, as multilineQuote is not set.
            r.quotes = "\"'`";
            r.varPrefixes = "$";
            r.keywords = words(
                "if then else elif fi case esac for while until do done in function select return "
                "break continue exit local export readonly shift",
                false);
            r.keywords2 = words(
                "echo printf read cd pwd test set unset source alias eval exec trap wait kill",
                false);
            m["UNIXShellScript"] = r;
        }
        {
            Rules r;
            basic(r);
            // This language lists "Directive" for its directives; with no name given, cPreproc
            // would fall back to the colour of comments.
            names(r, {{cKeyword2, "SecondReservedWord"}, {cPreproc, "Directive"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.quotes = "\"'";
            r.preproc = "#";
            r.caseSensitive = false;
            r.keywords = words(
                "class extends var local function event state simulated native static final if "
                "else for foreach while do until switch case default break continue return new "
                "none self super true false defaultproperties replication reliable unreliable",
                true);
            r.keywords2 =
                words("int float byte bool string name vector rotator object actor pawn", true);
            m["Unreal"] = r;
        }
        {
            Rules r;
            basic(r);
            r.lineComments = {"'"};
            // "Rem" counts at the line's start alone; after another statement it is scanned as a
            // word.
            r.firstWordComments = {"rem"};
            r.backslash = false;
            // "&HFF" is one number, while "&" without an H behind it stays a symbol, as in joining
            // strings.
            r.vbHex = true;
            r.caseSensitive = false;
            r.keywords = words(
                "and as boolean byref byte byval call case class const dim do double each else "
                "elseif end enum exit false for function get if in integer is let long loop me mod "
                "new next not nothing object on or private property public redim resume return "
                "select set single static step string sub then to true type until variant wend "
                "while with xor",
                true);
            m["VisualBasic"] = r;
        }
        {
            Rules r;
            basic(r);
            names(r, {{cKeyword2, "DataType"}, {cKeyword3, "Extended"}});
            r.lineComments = {"//"};
            r.blocks = {{"/*", "*/"}};
            r.keywords = words(
                "interface partial dictionary enum callback typedef attribute readonly const "
                "static getter setter deleter stringifier inherit optional required includes "
                "namespace mixin iterable maplike setlike async constructor",
                false);
            r.keywords2 = words(
                "any boolean byte octet short long float double unsigned unrestricted DOMString "
                "ByteString USVString object void undefined sequence record Promise",
                false);
            r.keywords3 = words(
                "Exposed SecureContext LegacyNoInterfaceObject Replaceable SameObject NewObject "
                "Default Global",
                false);
            m["Web IDL"] = r;
        }
        {
            Rules r;
            basic(r);
            r.lineComments = {";", "#"};
            r.quotes = "\"'";
            r.caseSensitive = false;
            // Instructions, registers and data directives share one set and so one colour.
            r.keywords = words(
                "mov add sub mul imul div idiv inc dec and or xor not shl shr push pop call ret "
                "jmp je jne jz jnz jg jl jge jle cmp test lea nop int eax ebx ecx edx esi edi esp "
                "ebp rax rbx rcx rdx rsi rdi rsp rbp al ah bl bh cl ch dl dh section global extern "
                "db dw dd dq",
                true);
            m["x86Assembly"] = r;
        }
        return m;
    }();
    return t;
}

// at() throws when no rules are stored under the language's name, so a row of kEntries with this
// function needs its block in rulesTable().
std::unique_ptr<Tokenizer> createGeneric(const Language& l) {
    return std::make_unique<GenericTokenizer>(l, rulesTable().at(l.Name));
}
std::unique_ptr<Tokenizer> createCobol(const Language& l) {
    return std::make_unique<CobolTokenizer>(l, rulesTable().at(l.Name));
}
std::unique_ptr<Tokenizer> createCss(const Language& l) {
    return std::make_unique<CssTokenizer>(l);
}
// The INI, JSON and TeX functions differ in the kind alone. They exist because Language::Create is
// a plain function pointer, which can carry no kind of its own.
std::unique_ptr<Tokenizer> createIni(const Language& l) {
    return std::make_unique<LineRulesTokenizer>(l, LineRulesTokenizer::Ini);
}
std::unique_ptr<Tokenizer> createJson(const Language& l) {
    return std::make_unique<LineRulesTokenizer>(l, LineRulesTokenizer::Json);
}
std::unique_ptr<Tokenizer> createTex(const Language& l) {
    return std::make_unique<LineRulesTokenizer>(l, LineRulesTokenizer::Tex);
}
// Looks up attribute indexes by name and passes them by position. HTML gives namespace names and
// values the colours of ordinary ones, and colours processing instructions and DOCTYPE as comments
// and CDATA as text, since its list has no attributes for them. The names must match the HTML row
// in kEntries: a miss gives -1, which no fallback catches.
std::unique_ptr<Tokenizer> createHtml(const Language& l) {
    const auto at = [&](const char* n) {
        return int(l.Attributes.indexOf(QString::fromLatin1(n)));
    };
    static const QSet<QString> kTags = words(
        "html head body title meta link style script div span p a img ul ol li table tr td th "
        "thead tbody tfoot h1 h2 h3 h4 h5 h6 br hr b i u em strong code pre form input button "
        "select option textarea label iframe video audio source nav header footer section article "
        "aside main figure figcaption blockquote dl dt dd small sub sup",
        true);
    return std::make_unique<MarkupTokenizer>(
        MarkupNames{at("Comment"), at("Text"), at("Space"), at("Symbol"), at("ReservedWord"),
                    at("UnknownWord"), at("Identifier"), at("Identifier"), at("Value"), at("Value"),
                    at("EscapeAmpersand"), at("Comment"), at("Text"), at("Comment")},
        kTags);
}
// Both tag colours are ElementName, and the empty set makes all names known. Unlike HTML, XML has
// separate attributes for namespaces and for the kinds of section.
std::unique_ptr<Tokenizer> createXml(const Language& l) {
    const auto at = [&](const char* n) {
        return int(l.Attributes.indexOf(QString::fromLatin1(n)));
    };
    return std::make_unique<MarkupTokenizer>(
        MarkupNames{at("Comment"), at("Text"), at("Whitespace"), at("Symbol"), at("ElementName"),
                    at("ElementName"), at("AttributeName"), at("NamespaceAttributeName"),
                    at("AttributeValue"), at("NamespaceAttributeValue"), at("EntityReference"),
                    at("ProcessingInstruction"), at("CDATA-Section"), at("DOCTYPE-Section")},
        QSet<QString>());
}

// A row of the table as plain literals. Languages() turns it into a Language and splits the
// attribute text at its commas, so a name may hold blanks or hyphens but no comma.
struct Entry {
    const char* name;
    const char* friendly;
    const char* attributes;
    std::unique_ptr<Tokenizer> (*create)(const Language&);
};

// Row order is the order of Languages(). The order of a row's attributes gives the indexes that
// tokens carry, so adding a name in the middle moves the ones after it. The names are also what
// rulesTable() and the special tokenizers look up, so a name changed here must be changed there
// too.
const Entry kEntries[] = {
    {"AWK", "AWK",
     "Comment,Identifier,InternalFunction,ReservedWord,Number,Space,String,Symbol,SystemValue",
     createGeneric},
    {"BorlandForms", "Borland Forms", "Comment,Identifier,Key,Number,Space,String,Symbol",
     createGeneric},
    {"COBOL", "COBOL",
     "Comment,Identifier,Area_A_Identifier,Preprocessor,ReservedWord,Number,Booleanvalue,Space,"
     "String,SequenceNumberArea,IndicatorArea,TagArea,DebuggingLines",
     createCobol},
    {"CSharp", "C#",
     "Assembler,Comment,Identifier,IllegalChar,ReservedWord,Number,Space,String,Symbol,"
     "Preprocessor,DataType",
     createGeneric},
    {"CandCPlusPlus", "C/C++",
     "Assembler,Brackets,Comment,Identifier,IllegalChar,ReservedWord,Number,Character,Float,"
     "Hexadecimal,Octal,Space,String,Symbol,Preprocessor",
     createGeneric},
    {"CascadingStyleSheet", "Cascading Style Sheet",
     "Comment,Property,ReservedWord,Attribute,AtRules,UndefinedProperty,Important,Space,ColorValue,"
     "Number,String,Symbol,Text,Value",
     createCss},
    {"Eiffel", "Eiffel",
     "BasicTypes,Comment,Identifier,ReservedWord,Lace,OperatorAndSymbols,Predefined,ResultValue,"
     "Space,String",
     createGeneric},
    {"Fortran", "Fortran", "Comment,Identifier,ReservedWord,Number,Space,String,Symbol",
     createGeneric},
    {"HTML", "HTML",
     "Comment,Identifier,ReservedWord,Space,Symbol,Text,UnknownWord,Value,EscapeAmpersand",
     createHtml},
    {"Haskell", "Haskell", "Comment,Identifier,ReservedWord,Number,Space,String,Symbol",
     createGeneric},
    {"INI", "INI", "Comment,Text,Section,Key,Number,Space,String,Symbol", createIni},
    {"InnoSetupScript", "Inno Setup Script",
     "Comment,Identifier,IllegalChar,ReservedWord,Number,Space,String,Directive,Symbol,"
     "Preprocessor,Section",
     createGeneric},
    {"JSON", "JSON", "Attribute,ReservedWord,Number,Space,Symbol,Value", createJson},
    {"Java", "Java",
     "Comment,Documentation,Identifier,InvalidSymbol,ReservedWord,Number,Space,String,Symbol",
     createGeneric},
    {"JavaScript", "JavaScript",
     "Comment,Identifier,SpecialVariable,ReservedWord,NonreservedKeyword,Event,Number,Space,String,"
     "Symbol,Template",
     createGeneric},
    {"LLVM IR", "LLVM Intermediate Representation",
     "Booleanvalue,Comment,Constant,Identifier,Instructions,ReservedWord,Label,Number,Space,String,"
     "BasicTypes",
     createGeneric},
    {"MS-DOS_Batch", "MS-DOS Batch", "Comment,Identifier,Key,Number,Space,Variable", createGeneric},
    {"Modelica", "Modelica", "Comment,Directive,Identifier,ReservedWord,Number,Space,String,Symbol",
     createGeneric},
    {"ObjectPascal", "Object Pascal",
     "Assembler,Comment,Preprocessor,Identifier,ReservedWord,Number,Float,Hexadecimal,Space,String,"
     "Character,Symbol,DataType",
     createGeneric},
    {"PHP", "PHP",
     "Comment,Documentation,Identifier,ReservedWord,Number,Space,String,Symbol,Variable",
     createGeneric},
    {"Perl", "Perl",
     "Comment,Identifier,IllegalChar,ReservedWord,Number,Operator,Pragma,Space,String,Symbol,"
     "Variable",
     createGeneric},
    {"Python", "Python",
     "Comment,Identifier,ReservedWord,NonreservedKeyword,SystemFunctionsAndVariables,Number,"
     "Hexadecimal,Octal,Float,Space,String,Documentation,Symbol,SyntaxError",
     createGeneric},
    {"Resource", "Resource",
     "Comment,Preprocessor,Identifier,ReservedWord,Number,Space,String,Symbol", createGeneric},
    {"Ruby", "Ruby",
     "Comment,Identifier,ReservedWord,SecondReservedWord,Number,Space,String,Symbol",
     createGeneric},
    {"SQL", "SQL",
     "Comment,ConditionalComment,ConsoleOutput,DataType,DefaultPackages,DelimitedIdentifier,"
     "Exception,Function,Identifier,Key,Number,PLSQL-ReservedWord,Space,SQLPlus-Command,String,"
     "Symbol,ProcName,TableName,Variable",
     createGeneric},
    {"TclTk", "Tcl/Tk",
     "Comment,Identifier,ReservedWord,SecondReservedWord,Tix-Keywords,Widget-Keywords,Number,Space,"
     "String,Symbol,Options,Variable,PathName",
     createGeneric},
    {"TeX", "TeX", "Comment,Text,MathMode,Space,TeX-Command,SquareBracket,RoundBracket", createTex},
    {"UNIXShellScript", "UNIX Shell Script",
     "Comment,Identifier,ReservedWord,SecondReservedWord,Number,Space,String,Symbol,Variable",
     createGeneric},
    {"Unreal", "Unreal",
     "Comment,Identifier,IllegalChar,ReservedWord,SecondReservedWord,Number,Space,String,"
     "SingleQuotedString,Symbol,Directive",
     createGeneric},
    {"VisualBasic", "Visual Basic", "Comment,Identifier,ReservedWord,Number,Space,String,Symbol",
     createGeneric},
    {"Web IDL", "Web IDL",
     "Arguments,Comment,Extended,Identifier,ReservedWord,Number,Space,String,Symbol,DataType",
     createGeneric},
    {"XML", "XML",
     "ElementName,Text,Whitespace,EntityReference,ProcessingInstruction,CDATA-Section,Comment,"
     "DOCTYPE-Section,AttributeName,NamespaceAttributeName,AttributeValue,NamespaceAttributeValue,"
     "Symbol",
     createXml},
    {"x86Assembly", "x86 Assembly", "Comment,Identifier,ReservedWord,Number,Space,String,Symbol",
     createGeneric},
};

}  // namespace

const std::vector<Language>& Languages() {
    // Built once and not changed afterwards, so the pointers that FindLanguage returns and
    // highlighters keep stay valid to the end of the process.
    static const std::vector<Language> list = [] {
        std::vector<Language> v;
        for (const Entry& e : kEntries)
            v.push_back({QString::fromLatin1(e.name), QString::fromUtf8(e.friendly),
                         attrs(e.attributes), e.create});
        return v;
    }();
    return list;
}

namespace {

// The template page: HTML with style sheets, scripts and "<% %>" script blocks, each coloured
// by its own language. The markers are found without regard to case and coloured as HTML; the
// line state carries the open scheme and that tokenizer's own state.
struct Scheme {
    const char* name;
    const char* start;
    const char* end;
    int language;  // 0 HTML, 1 CSS, 2 JavaScript, 3 the script language
};
// A start marker must match the text whole, so "<script src=...>" opens no script part and stays
// HTML; a tag with attributes needs a row of its own. The row number plus one goes into the saved
// state.
const Scheme kSchemes[] = {
    {"CSS Full", "<style type=\"text/css\">", "</style>", 1},
    {"CSS", "<style>", "</style>", 1},
    {"JS Full", "<script language=\"JavaScript\" type=\"text/javascript\">", "</script>", 2},
    {"JS Light", "<script type=\"text/javascript\">", "</script>", 2},
    {"JS", "<script>", "</script>", 2},
    {"Pascal", "<%", "%>", 3},
};
constexpr int kSchemeCount = int(std::size(kSchemes));

// FindLanguage's result is used without a test, so these three names must stay in kEntries. The
// numbers are those of kSchemes, with 0 for the page's own HTML.
const Language& PartLanguage(int aIndex) {
    switch (aIndex) {
        case 1:
            return *FindLanguage(QStringLiteral("CascadingStyleSheet"));
        case 2:
            return *FindLanguage(QStringLiteral("JavaScript"));
        case 3:
            return ScriptLanguage();
        default:
            return *FindLanguage(QStringLiteral("HTML"));
    }
}

// Splits a line at the markers and gives the pieces to four tokenizers, one per language. Markers
// win over what the HTML tokenizer has open, because they are found in the raw text before it sees
// the piece. One part is active at a time, which is why one saved state is enough.
class MultiTokenizer : public Tokenizer {
public:
    explicit MultiTokenizer(const Language&) {
        // The offsets stack the attribute lists one after another: HTML has 9, CSS 14 and
        // JavaScript 11, so they start at 0, 9, 23 and 34. "JS.ReservedWord", place 3 in its own
        // list, becomes 26. TemplatePageLanguage() must list the names in the same order.
        int offset = 0;
        for (int i = 0; i < 4; ++i) {
            const Language& l = PartLanguage(i);
            parts_[i] = l.Create(l);
            offsets_[i] = offset;
            offset += int(l.Attributes.size());
        }
    }

    std::vector<Token> Line(const QString& line) override {
        std::vector<Token> out;
        qsizetype pos = 0;
        // A pass handles one marker or the rest of the line, since a line may hold several parts,
        // such as "a <% x %> b <% y %>". The test at the end of the loop stops it when a marker
        // ends the line.
        while (pos <= line.size()) {
            if (scheme_ < 0) {
                // The earliest start marker; at one place the first scheme in order.
                qsizetype best = -1;
                int which = -1;
                for (int i = 0; i < kSchemeCount; ++i) {
                    const qsizetype at =
                        line.indexOf(QLatin1String(kSchemes[i].start), pos, Qt::CaseInsensitive);
                    if (at >= 0 && (best < 0 || at < best)) {
                        best = at;
                        which = i;
                    }
                }
                if (which < 0) {
                    add(out, 0, line.mid(pos), pos);
                    break;
                }
                const qsizetype markerEnd = best + qsizetype(qstrlen(kSchemes[which].start));
                // The start marker is coloured together with the HTML before it, so the HTML
                // tokenizer sees "<style>" as a tag.
                add(out, 0, line.mid(pos, markerEnd - pos), pos);
                scheme_ = which;
                // The part's tokenizer is reused, so what an earlier part left open, such as a
                // comment cut off by its end marker, must be cleared.
                parts_[kSchemes[which].language]->RestoreState(0);
                pos = markerEnd;
            } else {
                const Scheme& sc = kSchemes[scheme_];
                // A search in the raw text: an end marker closes the part even inside a string or
                // comment of the part's language.
                const qsizetype at = line.indexOf(QLatin1String(sc.end), pos, Qt::CaseInsensitive);
                if (at < 0) {
                    add(out, sc.language, line.mid(pos), pos);
                    break;
                }
                add(out, sc.language, line.mid(pos, at - pos), pos);
                const qsizetype markerEnd = at + qsizetype(qstrlen(sc.end));
                // "<%" leaves the HTML tokenizer inside a tag, so it is reset to plain text before
                // the end marker. For the same reason SaveState need not keep the HTML state while
                // a part is open.
                parts_[0]->RestoreState(0);
                add(out, 0, line.mid(at, markerEnd - at), at);
                scheme_ = -1;
                pos = markerEnd;
            }
            if (pos >= line.size()) break;
        }
        return out;
    }

    // (scheme + 1) in the top bits, the open part's own state below.
    int SaveState() const override {
        const int part = scheme_ < 0 ? 0 : kSchemes[scheme_].language;
        // An open "<script>" (row 4) with an unfinished template string gives 5 << 24 | 8192. The
        // mask keeps a part's state out of the scheme's bits.
        return ((scheme_ + 1) << 24) | (parts_[part]->SaveState() & 0xFFFFFF);
    }
    void RestoreState(int v) override {
        scheme_ = ((v >> 24) & 0x7F) - 1;
        // A scheme number beyond the table is taken as none, and the lower bits are then read as
        // an HTML state. The other parts are not restored: they are reset when a marker leads into
        // them.
        if (scheme_ >= kSchemeCount) scheme_ = -1;
        const int part = scheme_ < 0 ? 0 : kSchemes[scheme_].language;
        parts_[part]->RestoreState(v & 0xFFFFFF);
    }

private:
    // Runs a piece through its part and moves the tokens to the line's places and the page's
    // attribute list. For JavaScript starting at place 8, a keyword at 2 with attribute 3 becomes
    // start 10, attribute 26. An empty piece gives no tokens and leaves the part's state.
    void add(std::vector<Token>& out, int part, const QString& text, qsizetype start) {
        if (text.isEmpty()) return;
        for (Token t : parts_[part]->Line(text)) {
            t.Start += int(start);
            t.Attribute += offsets_[part];
            out.push_back(t);
        }
    }

    std::unique_ptr<Tokenizer> parts_[4];
    int offsets_[4] = {};
    int scheme_ = -1;
};

std::unique_ptr<Tokenizer> createMulti(const Language& l) {
    return std::make_unique<MultiTokenizer>(l);
}

}  // namespace

// Joins prefix and name, as in "JS.Comment", in the order of PartLanguage(), on which the offsets
// in MultiTokenizer rest. The prefix keeps apart names that several languages share, such as
// Comment, both for IndexOf and for the INI sections.
const Language& TemplatePageLanguage() {
    static const Language language = [] {
        QStringList attributes;
        const char* const prefixes[] = {"HTML", "CSS", "JS", "Pascal"};
        for (int i = 0; i < 4; ++i)
            for (const QString& a : PartLanguage(i).Attributes)
                attributes << QString::fromLatin1(prefixes[i]) + QLatin1Char('.') + a;
        return Language{QStringLiteral("TemplatePage"), QStringLiteral("Template page"), attributes,
                        createMulti};
    }();
    return language;
}

std::unique_ptr<Highlighter> NewTemplatePageHighlighter() {
    auto h = std::make_unique<Highlighter>(TemplatePageLanguage());
    // Red is the lowest byte, so 0xFF0000 is blue and 0x800000 navy. Attributes not listed keep
    // kNoColor.
    const std::pair<const char*, std::int32_t> colours[] = {
        // JavaScript: comments green, keywords purple, strings blue, symbols teal.
        {"JS.Comment", 0x008000},
        {"JS.ReservedWord", 0x800080},
        {"JS.String", 0xFF0000},
        {"JS.Symbol", 0x808000},
        // The script language as the script editor shows it.
        {"Pascal.Comment", 0x008000},
        {"Pascal.Preprocessor", 0x808000},
        {"Pascal.ReservedWord", 0x800000},
        {"Pascal.String", 0xFF0000},
        {"Pascal.Character", 0xFF0000}};
    // A name that is not found is skipped, so a renamed attribute loses its colour without an
    // error.
    for (const auto& [name, colour] : colours)
        if (const int i = h->IndexOf(QLatin1String(name)); i >= 0)
            h->Attributes()[size_t(i)].Foreground = colour;
    return h;
}

namespace {}  // namespace

// The name must equal the key in rulesTable(), where createGeneric looks it up. The attribute list
// is the same as that of ObjectPascal, whose category names the script rules take over.
const Language& ScriptLanguage() {
    static const Language language{
        QStringLiteral("ScriptLanguage"), QStringLiteral("Folionix Script"),
        attrs("Assembler,Comment,Preprocessor,Identifier,ReservedWord,Number,Float,Hexadecimal,"
              "Space,String,Character,Symbol,DataType"),
        createGeneric};
    return language;
}

// The language object is static, so the highlighter's pointer to it stays valid however long the
// caller keeps it.
std::unique_ptr<Highlighter> NewScriptHighlighter() {
    auto h = std::make_unique<Highlighter>(ScriptLanguage());
    // Comments green, directives teal, keywords navy, strings blue (red in the lowest byte).
    const std::pair<const char*, std::int32_t> colours[] = {{"Comment", 0x008000},
                                                            {"Preprocessor", 0x808000},
                                                            {"ReservedWord", 0x800000},
                                                            {"String", 0xFF0000},
                                                            {"Character", 0xFF0000}};
    for (const auto& [name, colour] : colours)
        if (const int i = h->IndexOf(QLatin1String(name)); i >= 0)
            h->Attributes()[size_t(i)].Foreground = colour;
    return h;
}

// A linear search with exact comparison: "json" does not find "JSON". The script language and the
// template page are not in this list and have functions of their own.
const Language* FindLanguage(const QString& name) {
    for (const Language& l : Languages())
        if (l.Name == name) return &l;
    return nullptr;
}

}  // namespace fxn::syntax

// Script lexer: turns a source (or an HTML-filtered document) into tokens with their positions.
#pragma once

#include <functional>
#include <vector>
#include <QString>

namespace fxn::script {

enum class Tok { Eof, Ident, Int, Float, Str, Sym, Text, EchoBegin, EchoEnd };

struct Token {
    Tok kind = Tok::Eof;
    QString text;   // identifier as written, string value, symbol, text chunk
    QString lower;  // identifiers: lower case
    int64_t ival = 0;
    double fval = 0;
    int line = 1, col = 1;
    bool reserved = false;
    bool escaped = false;  // &name: a name even where it spells a keyword
};

// Reports a lexical message: isError, line, column, text.
using LexReport = std::function<void(bool, int, int, const QString&)>;

// Tokenises the whole source. On a lexical error the report is called with isError and the token
// list ends there (with Eof).
std::vector<Token> tokenize(const QString& source, bool htmlFilter, const LexReport& report);

bool isReservedWord(const QString& lower);

// Whether t is the keyword w (lower case): an &name never is.
inline bool isKeyword(const Token& t, const char* w) {
    return t.kind == Tok::Ident && !t.escaped && t.lower == QLatin1String(w);
}

}  // namespace fxn::script

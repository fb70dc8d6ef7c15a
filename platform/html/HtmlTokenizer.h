// The HTML tokenizer: cuts HTML text into text, tags with their attributes, comments, PHP and
// ASP blocks, script and style contents and declarations, each with its source text.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace fxn::html {

enum class TokenKind {
    Text,         // character data outside markup
    StartTag,     // <name attr="value" ...> or <name ... />
    EndTag,       // </name>
    Comment,      // <!-- ... -->
    Php,          // <?php ... ?>
    Asp,          // <% ... %>, only when Options::aspBlocks is set
    Script,       // the raw content of a script element
    Style,        // the raw content of a style element
    Declaration,  // <!DOCTYPE ...>, <![CDATA[...]]>, <?xml ...?> and other <!...> or <?...>
};

struct Attribute {
    QString name;      // lower-cased
    QString value;     // references decoded as the options say
    QString rawValue;  // as written, without its quotes
    bool hasValue = false;
};

// One piece of the input. `source` is the piece exactly as written; `text` is:
// - Text: the characters, references decoded as the options say;
// - tags: what stands between "<" and ">" as written ("br class=x", "/p");
// - Comment, Php, Asp, Declaration: what stands inside the delimiters as written;
// - Script, Style: the raw content.
struct Token {
    TokenKind kind = TokenKind::Text;
    QString text;
    QString source;
    QString name;  // tags: lower-cased element name
    QList<Attribute> attributes;
    bool selfClosing = false;  // start tag ending in "/>"
    qsizetype position = 0;    // offset of `source` in the input

    // The first attribute of that (lower-case) name, or null.
    const Attribute* attribute(QStringView attributeName) const;
    // The first attribute's value, empty when there is none.
    QString attributeValue(QStringView attributeName) const;
};

// Options of one parse; nothing of them is shared between parses.
struct Options {
    bool aspBlocks = false;  // "<% ... %>" is a block; off: it is text
    bool phpBlocks = true;   // "<?php ... ?>" is a block; off: a declaration
    // Named references ("&amp;", "&eacute;") stay as written in text and attribute values.
    bool keepNamedReferences = false;
    // Numeric references ("&#233;", "&#xE9;") stay as written in text and attribute values.
    bool keepNumericReferences = false;
};

// Pulls tokens from a text that must outlive the tokenizer. Every input, however malformed, is
// cut into tokens whose sources, joined, give the input back; the work is linear in its length.
class Tokenizer {
public:
    explicit Tokenizer(QStringView input, Options options = {});
    // A temporary text would be gone before the first token: refused at compile time.
    Tokenizer(QString&& input, Options options = {}) = delete;

    // Fills the next token; false at the end of the input.
    bool next(Token& token);

private:
    bool readMarkup(Token& token);
    bool readStartTag(Token& token);
    bool readEndTag(Token& token);
    bool readDeclaration(Token& token);
    bool readDelimited(Token& token, TokenKind kind, qsizetype openLength, QStringView close);
    void readRawContent(Token& token);
    bool restAsText(Token& token);
    void finish(Token& token, TokenKind kind, qsizetype end);
    // The decoded form of a text as written (the same string when nothing decodes).
    QString textOf(const QString& aWritten) const;

    QStringView input_;
    Options options_;
    qsizetype pos_ = 0;
    TokenKind rawKind_ = TokenKind::Text;  // Script or Style after such a start tag
    bool inRaw_ = false;
};

// Decodes the character references of a text as the options say; malformed references stay.
QString DecodeReferences(QStringView text, const Options& options = {});

// The code of a tag: "<name attr=\"value\">" with every value quoted from its raw form (a double
// quote inside a value written as "&quot;"), "</name>" for an end tag.
QString TagCode(const Token& tag);

}  // namespace fxn::html

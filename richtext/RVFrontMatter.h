// YAML front matter of Markdown files: the metadata block some documentation tools put first
// (a line "---", "key: value" lines, a line "---" or "..."). It is read as metadata, never as
// text of the document.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace fxn {

struct TRVFrontMatter {
    // The bytes the block takes at the start of the file (its closing line included); 0 when
    // the file opens with none.
    qsizetype Length = 0;
    // The top-level keys in file order, each with its value: one entry for a plain value, one
    // per item for a list ("[a, b]" or "- a" lines); quotes taken off, folded lines joined.
    QList<QPair<QString, QStringList>> Fields;
    // The value of a key (letter case ignored), its items joined by ", "; "" when absent.
    QString Value(const QString& key) const;
    // The items of a key (letter case ignored); empty when absent.
    QStringList Values(const QString& key) const;
};

// Reads the front matter the bytes open with. Only a block at the very start counts, and only
// when every line of it is YAML mapping material (a "key: value" line, an indented line or list
// item belonging to the key before, a comment, a blank line) with at least one key: "---", "Foo",
// "---" is a thematic break and a setext heading, as CommonMark reads it. Linear in the bytes.
TRVFrontMatter RVReadFrontMatter(const QByteArray& markdown);

}  // namespace fxn

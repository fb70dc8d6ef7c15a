// Rich-text Markdown input: the Markdown reader. It parses CommonMark with the GFM table and
// footnote extensions (cmark-gfm) and reads the tree into the items of a target document
// (appended at its end) over the target's style collections.
//
// Load options (TRVMarkdownProperties::LoadOptions): rvmdloCollapseWhitespace collapses blank
// runs in text, rvmdloCollapseWhitespaceInCodeSpans in code spans too; rvmdloKeepLineBreaks
// makes soft breaks line breaks; rvmdloEnforceListLevels gives a nested list the next level of
// its parent's list style; rvmdloBasePathLinks joins relative link targets to the file's folder.
// Headings use the "heading N" templates of the target when it has them. Inline "<br>" is a
// line break, other inline tags are dropped with their text kept; HTML blocks go through the
// HTML reader. Pictures are read from files (relative to the base folder) only when their bytes are
// a picture format we know; a remote picture is never fetched (its alternative text stays).
//
// Safe on untrusted text: at most 64 MiB; the table extension stays off when a text's longest
// run of "|" on one line times its "|" in all passes 50 million (its parse costs columns times
// cells); the tree is walked without recursion.
#pragma once

#include <QByteArray>
#include <QString>

#include "richtext/RVData.h"
#include "richtext/RVMarkdown.h"

namespace fxn {

// base: the folder that relative pictures and (with rvmdloBasePathLinks) links start from.
// YAML front matter at the file's start (RVFrontMatter.h) is left out of the text.
bool RVLoadMarkdownFromBytes(TCustomRVData& target, const QByteArray& markdown, QString& error,
                             const TRVMarkdownProperties& props = {}, const QString& base = {});
bool RVLoadMarkdownFromFile(TCustomRVData& target, const QString& fileName, QString& error,
                            const TRVMarkdownProperties& props = {});

// The table extension's guard: true when tables may be parsed in this text.
bool RVMarkdownTablesAffordable(const QByteArray& markdown);

}  // namespace fxn

// Rich-text HTML input: the HTML reader. It cuts HTML with the tree's HTML tokenizer
// (platform/html) and reads it into the items of a target document (appended at its end) over
// the target's style collections.
//
// What it reads: paragraphs, headings (on the "heading N" templates), alignment and indents,
// text formatting (b, i, u, s, sub, sup, code, font, and CSS "style" attributes and <style> rules
// with type, class and id selectors), links and anchors, line breaks and rules, lists with their
// levels and start numbers, tables with spans, widths and cell colours (nested as deep as the
// native stream allows), pictures ("data:" pictures decoded, files read below the base folder
// only when their bytes are a picture format we know, remote ones never fetched: their
// alternative text stays). Scripts, styles' other rules, forms and objects are dropped. The
// default font and the link colour come from the target's "Normal" and "Hyperlink" templates.
//
// The character set: a byte-order mark, else a "meta" charset, else the XML declaration, else
// UTF-8 when the bytes are valid UTF-8, else Windows-1252. At most 64 MiB; elements nest at most
// 256 deep (deeper ones add no formatting); time is linear.
#pragma once

#include <QByteArray>
#include <QString>

#include "richtext/RVData.h"

namespace fxn {

class TRVReadBuilder;

bool RVLoadHTMLFromBytes(TCustomRVData& target, const QByteArray& html, QString& error,
                         const QString& base = {});
bool RVLoadHTMLFromFile(TCustomRVData& target, const QString& fileName, QString& error);
// An HTML fragment read by another reader into its own document (Markdown HTML blocks).
// anIndent (pixels) indents every paragraph of the fragment (a block inside a list item).
void RVReadHTMLFragment(TRVReadBuilder& builder, const QString& html, const QString& base,
                        int anIndent = 0);

// The text of HTML bytes by their character set (see above).
QString RVDecodeHTMLBytes(const QByteArray& html);

}  // namespace fxn

// Rich-text DOCX output: the WordprocessingML of a document body (main document, header,
// footer, note). Paragraphs open at every item that neither continues the line nor follows a
// line break; paragraphs and runs carry the properties in which their styles differ from a
// default paragraph and text style (the document defaults of the styles part); hyperlinks go
// through the part's relationship catalog ("hrId" + number), a target starting with "#" becoming an
// anchor; checkpoints become bookmarks; line and page breaks become `w:br`.
#pragma once

#include <QByteArray>
#include <QString>

#include "richtext/RVDocX.h"

namespace fxn {

// Text conversions: characters XML cannot hold (controls other than TAB, U+FFFE, U+FFFF and
// unpaired surrogates) become "?"; then UTF-8 with "&", ">" and "<" escaped.
QByteArray MakeOOXMLText(const QString& s);
// As MakeOOXMLText, also escaping the double quote and the apostrophe.
QByteArray MakeOOXMLAttrText(const QString& s);
// A relationship target or anchor: escaped as an attribute, with LF, CR and space (and, unless
// percentEncoded, "%" and "+") percent-encoded.
QByteArray MakeOOXMLURL(const QString& s, bool percentEncoded);
// "RRGGBB", or "auto" for window text and none when allowAuto.
QByteArray OOXMLColor(TColor color, bool allowAuto);
// An element holding text, with xml:space "preserve" when it starts or ends with a space.
QByteArray OOXMLTextElement(const char* name, const QString& text);
// Paragraph properties that differ from a default paragraph (alignment, outline level, indents,
// spacing); empty when none.
QByteArray OOXMLParaProperties(const TRVStyle& style, const TParaInfo& para);
// Run properties of a text style, differences to the base style only; empty when none.
QByteArray OOXMLRunProperties(const TFontInfo& font, const TFontInfo& base);

// The body of a document; root: a whole part (declaration, root element, section properties).
void SaveOOXMLDocumentToStream(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                               bool root, TColor color);

}  // namespace fxn

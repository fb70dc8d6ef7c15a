// Rich-text HTML output: conversion of document text to HTML text (escapes, spaces, UTF-8 or a
// code page), attribute escaping, colours, character set names and the final text encoding.
//
// Plain functions from text to bytes: no state, never fail. Code pages are converted with iconv
// ("CP<number>"); characters a code page cannot hold become "?".
//
// Symbol fonts ("Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "Webdings") are written as
// their glyphs (RVSymbolFonts.h): characters in UTF-8, entities or references otherwise.
#pragma once

#include <QByteArray>
#include <QString>

#include "richtext/RVTypes.h"

namespace fxn {

// Symbol font number (0..4) of a font name, compared without regard to case; -1 for others.
int RVSymbolFontNo(const QString& fontName);

// The HTML form of a run of document text. code: the text is HTML to be copied; nextSpace: the
// next item continues the line and begins with a space or is a tab; lineEnd: the item is last of
// its line; lineStart: the item starts a line; utf8: UTF-8 output, else plain ASCII with numeric
// character references.
QByteArray RVMakeHTMLText(const QString& text, const QString& fontName, bool code, bool nextSpace,
                          bool lineEnd, bool lineStart, bool utf8);

// Escaping for attribute values (UTF-16 in, UTF-16 out).
QString RVEscapeHTMLAttr(const QString& text);
// title="<escaped hint>"
QString RVMakeHTMLTitleAttr(const QString& hint);
// "#rrggbb" (quoted with the flag); empty for clNone. System colours resolve to their RGB value.
QByteArray RVHTMLColor(TColor color, bool quoted = false);
// RGB value of a colour (system colours resolved to the usual desktop values).
TColor RVColorToRGB(TColor color);
// Encoding of a UTF-16 text for output: UTF-8, or the code page (0 means Windows-1252).
QByteArray RVEncodeHTML(const QString& text, bool utf8, int codePage);
QByteArray RVEncodeToCodePage(const QString& text, int codePage);
// Character set name of a font character set ("Windows-1251" for 204), empty when unknown.
QByteArray RVCharsetName(int charset);

}  // namespace fxn

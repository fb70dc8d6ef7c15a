// Code paragraphs: preformatted text (program code, shell sessions) kept as it stands, in one
// paragraph style every reader makes and every writer recognises. A code block is one paragraph
// whose lines are line breaks; its language, when the source names one, rides on the paragraph
// style.
#pragma once

#include <QString>

#include "richtext/RVStyle.h"

namespace fxn {

// The paragraph template of code in documents with style templates.
inline const QString RVCodeTemplateName = QStringLiteral("HTML Preformatted");
// The font of code text.
inline const QString RVCodeFontName = QStringLiteral("Courier New");
// The shade behind code paragraphs.
constexpr TColor RVCodeBackColor = 0xF4F4F4;

// Whether a paragraph style is code: marked so by a reader, or of the code template.
bool RVIsCodePara(const TRVStyle& style, int paraNo);
// Whether a paragraph's properties carry the mark readers give code.
bool RVHasCodeMark(const TCustomRVParaInfo& para);
// The language of a code paragraph ("" when none is known).
QString RVCodeLanguage(const TRVStyle& style, int paraNo);
// A language name as outputs may carry it (a class name, an info string): letters, digits and
// "+#._-", at most 32 characters; anything else gives "".
QString RVSafeCodeLanguage(const QString& language);
// Makes a paragraph style code: no wrap, shaded, marked with its language.
void RVMakeCodePara(TParaInfo& para, const QString& language);
// Whether a paragraph style's name in a document names code ("Preformatted Text", "Source
// Code", "HTML Preformatted", "Code", "Verbatim").
bool RVIsCodeStyleName(const QString& name);
// Whether a font name is fixed-pitch (the code font, or a well-known monospaced family).
bool RVIsFixedPitchFont(const QString& fontName);

}  // namespace fxn

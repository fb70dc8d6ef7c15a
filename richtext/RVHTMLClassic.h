// Rich-text HTML output: the classic form without a style sheet. Text styles become font, b, i,
// u, s, sub and sup elements relative to text style 0, paragraphs carry align and dir
// attributes, list levels the type attribute, the body its colour, background and four margins.
// The document walk is the HTML writer's (RVHTML.h), switched by the saving state's CSSVersion
// flag; these are the classic entry points and the font tags.
#pragma once

#include <QIODevice>
#include <QString>

#include "richtext/RVHTML.h"

namespace fxn {

// HTML font size (1..7) of a point size.
int RVHTMLFontSize(int points);
// The opening and closing font tags of style s against the base style b; relative: only what
// differs from b (UTF-16, to be encoded by the caller).
QString RVOpenFontTag(const TRVHTMLSavingData& sd, const TCustomRVFontInfo& s,
                      const TCustomRVFontInfo& b, bool relative);
QString RVCloseFontTag(const TRVHTMLSavingData& sd, const TCustomRVFontInfo& s,
                       const TCustomRVFontInfo& b, bool relative);
// The same for a list level's marker font (no sub- or superscript).
QString RVOpenFontTag3(const TRVHTMLSavingData& sd, const TRVMarkerFont& font,
                       const TCustomRVFontInfo& b, bool useFontName);
QString RVCloseFontTag3(const TRVHTMLSavingData& sd, const TRVMarkerFont& font,
                        const TCustomRVFontInfo& b, bool useFontName);

// A whole document in the classic form into a stream; path: folder for picture files.
bool RVSaveHTMLToStreamClassic(TRVDocument& doc, QIODevice& stream, const QString& path,
                               const QString& title, const QString& imgPrefix,
                               TRVSaveOptions options);
// The same into a file (replaced only when the save succeeds).
bool RVSaveHTMLClassic(TRVDocument& doc, const QString& fileName, const QString& title,
                       const QString& imgPrefix, TRVSaveOptions options);

}  // namespace fxn

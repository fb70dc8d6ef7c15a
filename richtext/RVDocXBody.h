// Rich-text DOCX output: the WordprocessingML of a document body (main document, header,
// footer, note, table cell, text box). Paragraphs open at every item that neither continues the
// line nor follows a line break; paragraphs and runs carry the properties in which their styles
// differ from their style templates (with templates) or from a default paragraph and text style
// (the document defaults of the styles part); list paragraphs refer to their numbering instance;
// hyperlinks go through the part's relationship catalog ("hrId" + number), a target starting
// with "#" becoming an anchor; checkpoints become bookmarks; line and page breaks become `w:br`;
// pictures become DrawingML with their media in the package; tables, notes, sidenotes and text
// boxes are written by their own builders.
//
// Items of the program's own kinds (not known here) write themselves through the item
// operations of RVItem.h: SaveOOXMLBeforeRun (markup before the run, inside the paragraph),
// GetAdditionalOOXMLRunProperties (extra run-property elements), SaveOOXML (the run's content)
// and SaveOOXMLAfterRun (closing what the first opened). Each receives the part's stream, the
// document, the item number, the saving state and whether the item sits inside a hidden item;
// markup is UTF-8 and written unescaped. An item whose rvbpDocXInRun is false is a block item:
// only its SaveOOXML is called, between paragraphs.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "richtext/RVData.h"

namespace fxn {

class TRVDocXSavingData;
struct TRVDocXParts;

// Text conversions: "?" for characters XML cannot hold (controls but TAB, U+FFFE, U+FFFF,
// unpaired surrogates), UTF-8, "&", ">" and "<" escaped; the attribute form escapes quotes too;
// the multi-line form keeps LF and CR.
QByteArray MakeOOXMLText(const QString& s);
QByteArray MakeOOXMLAttrText(const QString& s);
QByteArray MakeOOXMLMultiLineText(const QString& s);
// A relationship target: escaped, with LF, CR and space (and, unless percentEncoded, "%" and
// "+") percent-encoded.
QByteArray MakeOOXMLURL(const QString& s, bool percentEncoded);
// Six upper-case hexadecimal digits red, green, blue; "auto" for window text and none when
// allowed.
QByteArray OOXMLColor(TColor color, bool allowAuto);
// Element builders.
QByteArray OOXMLOnOffProp(const char* name, bool on);
QByteArray OOXMLValProp(const char* name, const QByteArray& value);
QByteArray OOXMLIntProp(const char* name, qint64 value);
QByteArray OOXMLFontsProp(const QString& fontName);
// Keeps its blanks (xml:space) when they begin or end the text, or always given `preserve`.
QByteArray OOXMLTextElement(const char* name, const QString& text, bool preserve = false);
// The text of a run, a label's or a field's: its tabs as <w:tab/>, its line breaks (LF, CR,
// CR LF, U+2028) as <w:br/>, the rest in <w:t> elements.
QByteArray OOXMLRunText(const QString& text, bool preserve = false);

// Units of a style sheet's lengths (null style: pixels at 96 per inch).
qint64 OOXMLTwips(const TRVStyle* style, int length);
qint64 OOXMLEMU(const TRVStyle* style, int length);

// The run-property elements of a text style for the properties in the set.
QByteArray OOXMLFontInfoProps(const TRVStyle& style, const TCustomRVFontInfo& f,
                              TRVFontInfoProperties props);
// The paragraph-property elements of a paragraph style for the properties in the set; tabs at
// or before minTab are cleared; inherited: the template's tabs, or null.
QByteArray OOXMLParaInfoProps(const TRVStyle& style, const TCustomRVParaInfo& p,
                              TRVParaInfoProperties props, int minTab,
                              const std::vector<TRVTabInfo>* inherited);
// The run properties of a list level's font (all of them with templates, else what differs
// from Arial 10 pt in window text).
QByteArray OOXMLMarkerFontProps(const TRVMarkerFont& font, bool useTemplates);

// A bookmark for a checkpoint: the name with every character but letters and digits made "_",
// cut at 43; empty for a checkpoint without name.
QByteArray OOXMLCheckpoint(const TRVCPInfo* cp, TRVDocXSavingData& sd);
// The owner's extra markup for a place (the root events' OnSaveDocXExtra), empty without one.
QByteArray OOXMLExtraCode(TCustomRVData& data, int area, TCustomRVItemInfo* obj, int index1,
                          int index2);

// A picture as DrawingML: inline, or anchored at the left or right (VAlign rvvaLeft, rvvaRight).
// Sizes and distances in EMU.
struct TRVDocXPicture {
    QByteArray MediaName, RelId;
    TColor Background = clNone;
    qint64 BorderEMU = 0, HSpacing = 0, VSpacing = 0, Width = 0, Height = 0;
    int Id = 0;
    TRVVAlign VAlign = rvvaBaseline;
    QString Name, Alt;
};
QByteArray OOXMLPictureDrawing(const TRVDocXPicture& p);

// True for the kinds this writer knows (text and the built-in items); the others write
// themselves through the item operations.
bool RVDocXIsBuiltInKind(int styleNo);

// The final section properties of the main part: header and footer references, footnote
// numbering, page size and margins when the document parameters are saved.
QByteArray OOXMLSectionProperties(TCustomRVData& data, TRVDocXSavingData& sd);

// Writes a body. root: a whole header or footer part (declaration and root element); inCell: a
// table cell (an empty paragraph closes a cell ending in a table); hiddenParent: everything is
// hidden.
void SaveOOXMLDocumentToStream(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                               bool root, bool inCell, bool hiddenParent);
// Writes the main part: declaration, root element, the background colour, the body made of the
// items of root given in parts (RVDocX.h), each written on from the one before, and the section
// properties.
void SaveOOXMLMainPartToStream(TCustomRVData& root, const TRVDocXParts& parts, QByteArray& out,
                               TRVDocXSavingData& sd, TColor color);

}  // namespace fxn

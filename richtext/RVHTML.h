// Rich-text HTML output: the document writer (HTML 4.01 or XHTML 1.0 with CSS).
//
// A page is a head with a style sheet (RVCSS.h), a body with one block element per paragraph,
// lists as nested ul/ol elements, text runs as span elements of class "rvtsN", hyperlinks,
// checkpoint anchors, items written by the item writers (RVHTMLItems.h), and the notes after the
// content. With rvsoMiddleOnly only the content is written (the form the topic editor stores).
// Lines end with CR LF.
//
// Choices of this implementation:
// * Hyperlinks are numbered in document order for the link id handed to OnWriteHyperlink.
// * When the hyperlink extras are still the item's raw hint, they are written as a title
//   attribute, so that the attribute text is well-formed.
// * A relative picture prefix is relative to Path; an absolute one (a rooted path) is used as is.
// * The classic form without a style sheet is in RVHTMLClassic.h.
// * Not written: page backgrounds, progress, owner paragraph and
//   extra code callbacks (the model has no such events).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "richtext/RVCSS.h"
#include "richtext/RVData.h"
#include "richtext/RVGraphic.h"

namespace fxn {

enum TRVSaveOption {
    rvsoOverrideImages,
    rvsoFirstOnly,
    rvsoMiddleOnly,
    rvsoLastOnly,
    rvsoDefault0Style,
    rvsoNoHypertextImageBorders,
    rvsoImageSizes,
    rvsoForceNonTextCSS,
    rvsoUseCheckpointsNames,
    rvsoMarkersAsText,
    rvsoInlineCSS,
    rvsoNoDefCSSStyle,
    rvsoUseItemImageFileNames,
    rvsoXHTML,
    rvsoUTF8,
    rvsoHeaderFooter,
    rvsoDirAttributes  // class styles: directions as dir attributes (e-books forbid the CSS one)
};
using TRVSaveOptions = TRVSet<TRVSaveOption>;

// A picture saved during one save call, reused by later items.
struct TRVSharedImageSaveInfo {
    int ImageList = -1;  // image list tag, -1 for none
    int ImageIndex = -1;
    const TRVGraphicObject* Graphic = nullptr;
    TColor BackColor = clNone;
    QString Location;
};

// State of one save call, shared by the document, its sub-documents and its items.
class TRVHTMLSavingData {
public:
    TRVHTMLSavingData();

    std::vector<TRVSaveOptions> FOldSaveOptionsArray;
    std::vector<TRVSharedImageSaveInfo> FSharedImages;
    TRVHTMLListCSSList FListBullets;
    std::vector<int> FListIndexes;
    QString Path, imgSavePrefix, CPPrefix, Title, ExtraStyles, ExternalCSS;
    int LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
    int ImgSaveNo = 0;
    TColor CurrentFileColor = clNone;
    TRVSaveOptions SaveOptions;
    bool UseCSS = true;
    // The page background of the whole-document write (style 0 = no picture, 1 stretched,
    // 2 tiled, 3 tiled and scrolled, 4 centred, 5..8 top-left, top-right, bottom-left,
    // bottom-right); only the page head reads it, sub-documents have none.
    int BackgroundStyle = 0;
    TRVGraphic BackgroundImage;
    bool CSSVersion = true;
    bool PercentEncodedURL = false;  // targets are already percent-encoded
    QByteArray Indent, IndentStep = " ", CSSIndentStep = " ";
    int Level = 0;
    int JumpCounter = 0;
    // Position of each sequence item (notes included) in document order from the absolute root.
    std::map<const TCustomRVItemInfo*, int> SeqPositions;
    // Optional location question for pictures (document, item number, path, background colour,
    // location, do-default). itemNo -1 for backgrounds.
    std::function<void(TCustomRVData&, int, const QString&, TColor, QString&, bool&)>
        OnHTMLSaveImage;

    bool Has(TRVSaveOption o) const { return SaveOptions.Has(o); }
    QByteArray GetEndingSlash() const { return Has(rvsoXHTML) ? " /" : ""; }
    QByteArray GetStrAttrVal(const QByteArray& value) const;
    QByteArray GetIntAttrVal(int value) const { return GetStrAttrVal(QByteArray::number(value)); }
    QByteArray GetNoValueAttribute(const QByteArray& name) const;
    QByteArray AddAttribute(const QByteArray& name, const QByteArray& value,
                            const QByteArray& def) const;
    QByteArray AddIntAttribute(const QByteArray& name, int value, int def) const;
    QByteArray AddStrAttribute(const TRVStyle& style, const QByteArray& name, const QString& value,
                               const QString& def) const;
    QByteArray AddColorAttribute(const QByteArray& name, TColor color) const;
    QByteArray Encode(const TRVStyle& style, const QString& text) const;
    // " border=0 " (or " ") then, with rvsoImageSizes and without noSize, "width=W height=H ".
    QByteArray GetExtraIMGStr(int width, int height, bool noSize) const;
    void StoreSaveOptions() { FOldSaveOptionsArray.push_back(SaveOptions); }
    void RestoreSaveOptions();
    void BeginSavingSubDoc(bool changeIndent);
    void EndSavingSubDoc(bool changeIndent);
    void IncIndent() { Indent += IndentStep; }
    void DecIndent() { Indent.chop(IndentStep.size()); }
    void IncLastListIndex() {
        if (!FListIndexes.empty()) ++FListIndexes.back();
    }
    TRVSaveCSSOptions GetCSSOptions() const;
};

// Writes one document in the CSS form; pageColor clNone for none. False without a style
// collection or when writing failed.
bool RVSaveHTMLDataToStream(TCustomRVData& data, QIODevice& stream, TColor pageColor,
                            TRVHTMLSavingData& sd);

// The entry for a whole document: creates the saving state and writes the page (or the part the
// options select). path: folder for picture files.
bool RVSaveHTMLToStreamEx(TRVDocument& doc, QIODevice& stream, const QString& path,
                          const QString& title, const QString& imgPrefix,
                          const QString& extraStyles, const QString& externalCSS,
                          const QString& cpPrefix, TRVSaveOptions options,
                          TRVHTMLSavingData* state = nullptr);
// The same into a file; Path is the file's folder.
bool RVSaveHTMLEx(TRVDocument& doc, const QString& fileName, const QString& title,
                  const QString& imgPrefix, const QString& extraStyles, const QString& externalCSS,
                  const QString& cpPrefix, TRVSaveOptions options);

// The options the topic editor uses (0x5124).
constexpr std::uint64_t RVEditorHTMLOptionBits = 0x5124;

}  // namespace fxn

// Plays page records into the content stream of the current PDF page: a stack of drawing states
// (transform, clip, pen, brush, font), pens and brushes written when they change, shapes and
// paths, arcs as Bézier curves, pictures as reused image XObjects, text-out records, glyph runs
// at their exact positions, and outline, bookmark and link comments. TPdfDocumentGDI offers a
// QPainter per page and plays it when the page is finished.
#pragma once

#include <memory>
#include <optional>
#include <vector>
#include <QPainter>

#include "pdf/PdfCanvas.h"
#include "platform/pagerecord/PageRecord.h"
#include "platform/pagerecord/PageRecorder.h"

namespace fxn {

enum TPdfCanvasRenderMetaFileTextClipping {
    tcClipReference,
    tcClipExplicit,
    tcAlwaysClip,
    tcNeverClip
};
enum TPdfGDIComment { pgcOutline, pgcBookmark, pgcLink, pgcLinkNoBorder };

// The player of one rendering. Device pixels become points by 72 / the record's resolution
// times the scale; records with non-finite numbers, or drawn under a transform of zero scale,
// draw nothing. A restore without a save is ignored; saves nest without limit.
class TPdfEnum {
public:
    TPdfEnum(TPdfCanvas& canvas, const pagerecord::TPageRecord& record, double scaleX,
             double scaleY, double xOff, double yOff, TPdfTextPositioning positioning,
             double kerningBottom, double kerningTop, TPdfCanvasRenderMetaFileTextClipping clip);
    // Writes "q", every record, then "Q" (also when a record fails, the error is re-raised).
    void Play();
    TPdfCanvas& Canvas;

private:
    struct Written {
        int64_t stroke = -1, fill = -1;
        double width = -1;
        int dash = -1;
        int cap = -1;
        int fillAlpha = 255, strokeAlpha = 255;
    };
    struct State {
        QTransform transform;
        pagerecord::SetPen pen;
        pagerecord::SetBrush brush;
        pagerecord::SetFont font;
        Written written;
    };
    struct Visitor;
    QPointF ToPdf(const QPointF& device) const;
    QPointF Map(const QPointF& p) const { return ToPdf(state_.transform.map(p)); }
    bool Degenerate() const;
    void PenStep();
    void FillColour(uint32_t argb);
    // Writes the fill or stroke alpha of a colour when it changes, through a graphics state of
    // the page's resources (archiving output stays opaque).
    void Alpha(bool stroke, uint32_t argb);
    void Finish(bool fill, bool stroke, bool evenOdd = true);
    void EmitPath(const QPainterPath& path, bool fill, bool stroke);
    void EmitPoints(const std::vector<QPointF>& points, bool close);
    void Text(const pagerecord::TextOut& r);
    void Glyphs(const pagerecord::GlyphRun& r);
    // The glyphs of a run in the font's Type0 form, inside a text object with its font set.
    void WriteGlyphs(const pagerecord::GlyphRun& r, TPdfFontTrueType& main,
                     const TPdfSystemFont& sys, double size, double skew);
    // Makes a font the page's font at a size and writes it (inside the text object).
    void UseFont(TPdfFont* font, double size);
    // The text object shared by glyph runs: opened (q, cm, BT) for the current transform, or
    // kept when it has that transform; closed (ET, Q) before anything else is drawn.
    void OpenText();
    void CloseText();
    void Picture(const pagerecord::Picture& r);
    void Comment(const pagerecord::Comment& r);
    // Marked content in a tagged document: BDC with the element's marked-content id, BMC (or
    // BDC with its kind) for an artifact, written before the first record that draws, and EMC;
    // a mark closed before anything is drawn is left out (its element is not made), what a page
    // leaves open is closed at its end.
    void Mark(const pagerecord::Mark& r);
    void WritePendingMark();
    void WriteCm(const QTransform& userToDevice);

    const pagerecord::TPageRecord& record_;
    double fx_, fy_, xOff_, yOff_, pageHeight_;
    TPdfTextPositioning positioning_;
    double kerningBottom_, kerningTop_;
    TPdfCanvasRenderMetaFileTextClipping clipping_;
    State state_;
    std::vector<State> stack_;
    int marks_ = 0;  // marked-content sequences open
    std::optional<pagerecord::Mark> pendingMark_;
    // The writer's font for the face of the last glyph run.
    struct RunFont {
        bool known = false;
        TPdfFontStyles style = 0;
        int faceIndex = 0;
        QString family, file;
        TPdfFont* font = nullptr;
        TPdfFontTrueType* main = nullptr;
        TPdfSystemFont* sys = nullptr;
        bool sameFace = false;
    } runFont_;
    struct OpenTextObject {
        bool open = false;
        QTransform transform;
        Written saved;  // what was written before it
        TPdfFont* font = nullptr;
        double size = 0;
    } text_;
};

// Plays a page record onto the canvas's current page (ScaleY 0 means ScaleY = ScaleX).
void RenderMetaFile(TPdfCanvas& canvas, const pagerecord::TPageRecord& MF, double ScaleX = 1,
                    double ScaleY = 0, double XOff = 0, double YOff = 0,
                    TPdfTextPositioning TextPositioning = tpSetTextJustification,
                    double KerningHScaleBottom = 99, double KerningHScaleTop = 101,
                    TPdfCanvasRenderMetaFileTextClipping TextClipping = tcClipReference);

// A document whose pages are drawn with QPainter: VCLCanvas records the current page, which is
// kept deflated once the next page is added and played when it is flushed or saved.
class TPdfDocumentGDI : public TPdfDocument {
public:
    using TPdfDocument::TPdfDocument;
    ~TPdfDocumentGDI() override;
    TPdfPage* AddPage() override;
    // A painter on the current page's record, in pixels at the document's screen resolution
    // (EPdfInvalidOperation "GetPage" without a page). Owned by the document.
    QPainter* VCLCanvas();
    QSize VCLCanvasSize() const;
    void SaveToStream(QIODevice* stream, const QDateTime& ForceModDate = {}) override;
    void SaveToStreamDirectPageFlush(bool FlushCurrentPageNow = false) override;

    TPdfTextPositioning UseMetaFileTextPositioning = tpSetTextJustification;
    TPdfCanvasRenderMetaFileTextClipping UseMetaFileTextClipping = tcClipReference;
    double KerningHScaleBottom = 99, KerningHScaleTop = 101;

private:
    // Closes the painter of the page drawn and hands its record over.
    pagerecord::TPageRecord EndDrawing();
    void FinishPage();
    void Play(const pagerecord::TPageRecord& record);
    void RenderPage(size_t index);
    std::vector<QByteArray> compressed_;  // one per page, empty once played
    std::unique_ptr<pagerecord::TPageRecorder> recorder_;
    std::unique_ptr<QPainter> painter_;
    size_t played_ = 0;
};

}  // namespace fxn

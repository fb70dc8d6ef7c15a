// A paint device that turns whatever QPainter draws on it into page records (TPageRecord).
// Code that has shaped glyphs of its own adds them as glyph runs through AddGlyphRun.
#pragma once

#include <memory>
#include <QPaintDevice>

#include "platform/pagerecord/PageRecord.h"

class QPainter;

namespace fxn::pagerecord {

class TPageRecordEngine;

class TPageRecorder : public QPaintDevice {
public:
    // A page of the given size in pixels at a resolution (dots per inch).
    TPageRecorder(QSizeF sizePixels, int dpi);
    ~TPageRecorder() override;
    QPaintEngine* paintEngine() const override;

    // Adds a glyph run drawn by painter (which must be active on this device): the painter's
    // transform, clip and state are written first, so the run's positions are in the painter's
    // coordinates. Pixel size and positions are those coordinates.
    void AddGlyphRun(QPainter& painter, GlyphRun run);
    // Adds a comment at the painter's current coordinates.
    void AddComment(QPainter& painter, Comment comment);
    // Adds a structure mark (tagged content) where the drawing has got to.
    void AddMark(Mark mark) { record_.Add(std::move(mark)); }

    // The records drawn so far.
    const TPageRecord& Record() const { return record_; }
    // Hands the finished record over and starts an empty one of the same size.
    TPageRecord Take();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class TPageRecordEngine;
    TPageRecord record_;
    std::unique_ptr<TPageRecordEngine> engine_;
};

// The recorder of a painter's device, none when the painter does not draw on one.
TPageRecorder* RecorderOf(QPainter& painter);

}  // namespace fxn::pagerecord

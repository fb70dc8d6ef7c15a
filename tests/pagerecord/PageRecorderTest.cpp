// The page recorder: what QPainter calls become as records, the painter's state written only
// where something is drawn under it; structure marks where the drawing has got to, and back
// from the record's bytes.
#include <gtest/gtest.h>

#include <functional>
#include <QGuiApplication>
#include <QPainter>

#include "platform/pagerecord/PageRecorder.h"

namespace fxn::pagerecord {
namespace {

// One letter per record kind, in the order of the variant.
QByteArray Kinds(const TPageRecord& record) {
    static const char kLetters[] = "SRTCPBFLrEaypHIXGMK";
    static_assert(sizeof kLetters - 1 == std::variant_size_v<Record>);
    QByteArray out;
    for (const Record& r : record.records) out += kLetters[r.index()];
    return out;
}

TPageRecord Recorded(const std::function<void(QPainter&, TPageRecorder&)>& draw) {
    TPageRecorder recorder(QSizeF(800, 600), 96);
    {
        QPainter p(&recorder);
        draw(p, recorder);
    }
    return recorder.Take();
}

GlyphRun OneGlyph() {
    GlyphRun g;
    g.glyphs = {1};
    g.positions = {QPointF(20, 20)};
    g.clusters = {QStringLiteral("a")};
    return g;
}

// S save, R restore, T transform, C clip, P pen, B brush, L line, r rectangle, G glyph run,
// M comment, K structure mark.
TEST(PageRecorder, StateIsWrittenWhereSomethingIsDrawn) {
    struct Case {
        const char* name;
        std::function<void(QPainter&, TPageRecorder&)> draw;
        const char* kinds;
    } cases[] = {
        {"clips replaced before drawing write nothing",
         [](QPainter& p, TPageRecorder&) {
             for (int k = 0; k < 3; ++k) {
                 p.save();
                 p.setClipRect(QRectF(10 * k, 10, 50, 50));
                 p.restore();
             }
             p.save();
             p.setClipRect(QRectF(10, 10, 50, 50));
             p.drawLine(QLineF(0, 0, 5, 5));
             p.restore();
             p.drawLine(QLineF(0, 0, 5, 5));
         },
         "SCPBLRPBL"},
        {"a clip under a clip: the clip of the drawing",
         [](QPainter& p, TPageRecorder&) {
             p.setClipRect(QRectF(0, 0, 400, 400));
             p.save();
             p.setClipRect(QRectF(10, 10, 50, 50), Qt::IntersectClip);
             p.drawRect(QRectF(0, 0, 20, 20));
             p.restore();
             p.drawRect(QRectF(0, 0, 20, 20));
         },
         "SCPBrRSCPBrR"},
        {"pen and brush written when they change, at the drawing",
         [](QPainter& p, TPageRecorder&) {
             p.setPen(Qt::red);
             p.setPen(Qt::blue);
             p.drawLine(QLineF(0, 0, 5, 5));
             p.drawLine(QLineF(0, 0, 5, 5));
             p.setBrush(Qt::green);
             p.drawRect(QRectF(0, 0, 20, 20));
         },
         "PBLLBr"},
        {"glyph runs and comments take the clip and transform of their painter",
         [](QPainter& p, TPageRecorder& rec) {
             p.setClipRect(QRectF(10, 10, 50, 50));
             p.translate(5, 5);
             rec.AddGlyphRun(p, OneGlyph());
             rec.AddComment(p, Comment{});
             p.setClipping(false);
             rec.AddGlyphRun(p, OneGlyph());
         },
         "SCTPBGMRTPBG"},
        {"structure marks stand where the drawing has got to, the state left for the drawing",
         [](QPainter& p, TPageRecorder& rec) {
             rec.AddMark({Mark::Begin, {{"P", 1}}, {}});
             p.setPen(Qt::red);
             p.drawLine(QLineF(0, 0, 5, 5));
             rec.AddMark({Mark::End, {}, {}});
             rec.AddMark({Mark::Artifact, {}, {}});
             p.drawLine(QLineF(0, 0, 5, 5));
             rec.AddMark({Mark::End, {}, {}});
         },
         "KPBLKKLK"},
    };
    for (const Case& c : cases) EXPECT_EQ(Kinds(Recorded(c.draw)), QByteArray(c.kinds)) << c.name;
}

// The clip written is the painter's, in device pixels, and the pen its colour and width.
TEST(PageRecorder, ClipAndPenAsThePainterHasThem) {
    const TPageRecord record = Recorded([](QPainter& p, TPageRecorder&) {
        p.save();
        p.setClipRect(QRectF(0, 0, 10, 10));
        p.restore();
        p.translate(100, 50);
        p.setClipRect(QRectF(10, 20, 30, 40));
        p.setPen(QPen(QColor(255, 0, 0), 2.5));
        p.drawLine(QLineF(0, 0, 5, 5));
    });
    int clips = 0;
    for (const Record& r : record.records) {
        if (const auto* clip = std::get_if<IntersectClipRect>(&r)) {
            ++clips;
            EXPECT_EQ(clip->rect, QRectF(110, 70, 30, 40));
        }
        if (const auto* pen = std::get_if<SetPen>(&r)) {
            EXPECT_EQ(pen->color, 0xFFFF0000u);
            EXPECT_EQ(pen->width, 2.5);
        }
    }
    EXPECT_EQ(clips, 1);
}

// A structure mark's path, key and alternative text come back from the record's bytes; a kind
// past the known ones reads as the last.
TEST(PageRecord, StructureMarksKeepTheirPathThroughTheBytes) {
    TPageRecord record;
    record.Add(Mark{Mark::Begin, {{"Table", 7}, {"TR", 0}, {"TH", 0xFFFFFFFFFFFFFFFFull}}, {}});
    record.Add(Mark{Mark::Begin, {{"Figure", 3}}, QStringLiteral("A map of the \u00E9tages")});
    record.Add(Mark{Mark::Artifact, {{"Pagination", 0}}, {}});
    record.Add(Mark{Mark::End, {}, {}});
    TPageRecord back;
    ASSERT_TRUE(back.LoadCompressed(record.Compressed()));
    ASSERT_EQ(back.records.size(), 4u);
    const auto& table = std::get<Mark>(back.records[0]);
    EXPECT_EQ(table.path,
              (std::vector<Mark::Step>{{"Table", 7}, {"TR", 0}, {"TH", 0xFFFFFFFFFFFFFFFFull}}));
    EXPECT_EQ(std::get<Mark>(back.records[1]).alt, QStringLiteral("A map of the \u00E9tages"));
    EXPECT_EQ(std::get<Mark>(back.records[2]).kind, Mark::Artifact);
    EXPECT_EQ(std::get<Mark>(back.records[3]).kind, Mark::End);
    EXPECT_EQ(back.Save(), record.Save());
    // The last record: its kind's index, the mark's kind, an empty path and a null text.
    QByteArray bytes = record.Save();
    const qsizetype kind = bytes.size() - 9;
    ASSERT_EQ(bytes[kind - 1], char(std::variant_size_v<Record> - 1));
    ASSERT_EQ(bytes[kind], char(Mark::End));
    bytes[kind] = char(9);
    ASSERT_TRUE(back.Load(bytes));
    EXPECT_EQ(std::get<Mark>(back.records.back()).kind, Mark::Artifact);
}

}  // namespace
}  // namespace fxn::pagerecord

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

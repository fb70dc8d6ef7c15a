// Page records: stable byte form and its deflated variant.
#include "platform/pagerecord/PageRecord.h"

#include <QBuffer>
#include <QDataStream>

namespace fxn::pagerecord {

namespace {

// Turns a page into one flat byte stream and back. Save writes a header, then for each record a
// byte with its index in the Record variant, followed by the fields Writer puts out; Load reads
// the index, builds an empty record of that kind and lets Reader fill it. Fields carry no tags, so
// Writer and Reader must handle the same fields in the same order and widths, or everything after
// the difference is misread.
constexpr quint32 kMagic = 0x46585052;  // "FXPR"
// Load accepts exactly this number, so any change of layout, a reordering of Record's alternatives
// included, needs a new value here to keep old bytes from being misread.
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxCount = 1u << 24;  // records, points or glyphs of one page

// Reads a count and checks it against the bound (the stream fails past it).
bool ReadCount(QDataStream& in, quint32& n) {
    in >> n;
    // The failed status stays set through later reads, so Load's check after each record catches
    // it even though the Reader method has simply returned. A count of 16777216 passes, 16777217
    // fails.
    if (n > kMaxCount) in.setStatus(QDataStream::ReadCorruptData);
    return in.status() == QDataStream::Ok;
}

void Put(QDataStream& out, const QPointF& p) {
    out << p.x() << p.y();
}
void Get(QDataStream& in, QPointF& p) {
    double x = 0, y = 0;
    in >> x >> y;
    p = QPointF(x, y);
}
void Put(QDataStream& out, const QRectF& r) {
    out << r.x() << r.y() << r.width() << r.height();
}
void Get(QDataStream& in, QRectF& r) {
    double x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    r = QRectF(x, y, w, h);
}
void Put(QDataStream& out, const std::vector<QPointF>& v) {
    out << quint32(v.size());
    for (const QPointF& p : v) Put(out, p);
}
void Get(QDataStream& in, std::vector<QPointF>& v) {
    quint32 n = 0;
    if (!ReadCount(in, n)) return;
    v.resize(n);
    for (QPointF& p : v) Get(in, p);
}

// One function per record kind and direction, chosen by overloads.
struct Writer {
    QDataStream& out;
    void operator()(const SaveState&) {}
    void operator()(const RestoreState&) {}
    void operator()(const SetTransform& r) { out << r.transform; }
    void operator()(const IntersectClipRect& r) { Put(out, r.rect); }
    void operator()(const SetPen& r) {
        out << r.color << r.width << quint8(r.style) << quint8(r.cap);
    }
    void operator()(const SetBrush& r) { out << r.color << r.null; }
    void operator()(const SetFont& r) {
        out << r.family << r.pixelSize << qint32(r.weight) << r.italic << r.underline
            << r.strikeOut;
    }
    void operator()(const Line& r) {
        Put(out, r.line.p1());
        Put(out, r.line.p2());
    }
    void operator()(const Rectangle& r) { Put(out, r.rect); }
    void operator()(const Ellipse& r) { Put(out, r.rect); }
    void operator()(const Arc& r) {
        Put(out, r.rect);
        out << r.startAngle << r.sweepAngle << quint8(r.kind);
    }
    void operator()(const Polyline& r) { Put(out, r.points); }
    void operator()(const Polygon& r) {
        Put(out, r.points);
        out << r.winding;
    }
    void operator()(const Path& r) {
        out << quint32(r.elements.size());
        // Each element takes 49 bytes whatever its type: one for the type and 16 for each of the
        // three points. Reader can then read all elements alike.
        for (const PathElement& e : r.elements) {
            out << quint8(e.type);
            for (const QPointF& p : e.p) Put(out, p);
        }
        out << r.winding << r.fill << r.stroke;
    }
    void operator()(const Picture& r) {
        out << r.image;
        Put(out, r.source);
        Put(out, r.target);
        out << r.hasTransparentColor << r.transparentColor;
    }
    void operator()(const TextOut& r) {
        out << r.text;
        Put(out, r.reference);
        out << quint8(r.align) << r.baseline << quint32(r.advances.size());
        for (double a : r.advances) out << a;
        Put(out, r.rect);
        out << r.flags << r.color;
    }
    void operator()(const GlyphRun& r) {
        out << r.fontFile << qint32(r.faceIndex) << r.family << r.bold << r.italic
            << r.syntheticBold << r.syntheticItalic << r.pixelSize << r.color << r.rightToLeft
            << quint32(r.glyphs.size());
        // The glyph count governs all three lists: missing positions go out as (0, 0), missing
        // clusters as empty strings, and surplus ones are left out. With 3 glyphs and 2 positions
        // the third glyph is written at (0, 0), and after loading all three vectors have length 3.
        for (size_t k = 0; k < r.glyphs.size(); ++k) {
            out << r.glyphs[k];
            Put(out, k < r.positions.size() ? r.positions[k] : QPointF());
            out << (k < r.clusters.size() ? r.clusters[k] : QString());
        }
    }
    void operator()(const Comment& r) {
        out << quint8(r.kind) << qint32(r.level) << r.text;
        Put(out, r.position);
        Put(out, r.rect);
    }
    void operator()(const Mark& r) {
        out << quint8(r.kind) << quint32(r.path.size());
        for (const Mark::Step& s : r.path) out << s.type << quint64(s.key);
        out << r.alt;
    }
};

struct Reader {
    QDataStream& in;
    void operator()(SaveState&) {}
    void operator()(RestoreState&) {}
    void operator()(SetTransform& r) { in >> r.transform; }
    void operator()(IntersectClipRect& r) { Get(in, r.rect); }
    void operator()(SetPen& r) {
        quint8 style = 0, cap = 0;
        in >> r.color >> r.width >> style >> cap;
        // A byte past the last enumerator is lowered to it, so a stored 9 becomes 5, DashDotDot. A
        // style or cap added at the end of its enum needs this bound moved, or it would load as
        // the former last one.
        r.style = PenStyle(std::min<quint8>(style, quint8(PenStyle::DashDotDot)));
        r.cap = PenCap(std::min<quint8>(cap, quint8(PenCap::Round)));
    }
    void operator()(SetBrush& r) { in >> r.color >> r.null; }
    void operator()(SetFont& r) {
        qint32 weight = 400;
        in >> r.family >> r.pixelSize >> weight >> r.italic >> r.underline >> r.strikeOut;
        r.weight = weight;
    }
    void operator()(Line& r) {
        QPointF a, b;
        Get(in, a);
        Get(in, b);
        r.line = QLineF(a, b);
    }
    void operator()(Rectangle& r) { Get(in, r.rect); }
    void operator()(Ellipse& r) { Get(in, r.rect); }
    void operator()(Arc& r) {
        quint8 kind = 0;
        Get(in, r.rect);
        in >> r.startAngle >> r.sweepAngle >> kind;
        r.kind = Arc::Kind(std::min<quint8>(kind, Arc::Pie));
    }
    void operator()(Polyline& r) { Get(in, r.points); }
    void operator()(Polygon& r) {
        Get(in, r.points);
        in >> r.winding;
    }
    void operator()(Path& r) {
        quint32 n = 0;
        if (!ReadCount(in, n)) return;
        r.elements.resize(n);
        for (PathElement& e : r.elements) {
            quint8 type = 0;
            in >> type;
            e.type = PathElement::Type(std::min<quint8>(type, PathElement::Close));
            for (QPointF& p : e.p) Get(in, p);
        }
        in >> r.winding >> r.fill >> r.stroke;
    }
    void operator()(Picture& r) {
        in >> r.image;
        Get(in, r.source);
        Get(in, r.target);
        in >> r.hasTransparentColor >> r.transparentColor;
    }
    void operator()(TextOut& r) {
        quint8 align = 0;
        quint32 n = 0;
        in >> r.text;
        Get(in, r.reference);
        in >> align >> r.baseline;
        r.align = TextOut::Align(std::min<quint8>(align, TextOut::Right));
        if (!ReadCount(in, n)) return;
        r.advances.resize(n);
        for (double& a : r.advances) in >> a;
        Get(in, r.rect);
        in >> r.flags >> r.color;
    }
    void operator()(GlyphRun& r) {
        qint32 face = 0;
        quint32 n = 0;
        in >> r.fontFile >> face >> r.family >> r.bold >> r.italic >> r.syntheticBold >>
            r.syntheticItalic >> r.pixelSize >> r.color >> r.rightToLeft;
        r.faceIndex = face;
        if (!ReadCount(in, n)) return;
        r.glyphs.resize(n);
        r.positions.resize(n);
        r.clusters.resize(n);
        // Stops at the first failed read, so a truncated run does not go through the rest of n;
        // Load then sees the status and drops the record.
        for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
            in >> r.glyphs[k];
            Get(in, r.positions[k]);
            in >> r.clusters[k];
        }
    }
    void operator()(Comment& r) {
        quint8 kind = 0;
        qint32 level = 0;
        in >> kind >> level >> r.text;
        r.kind = Comment::Kind(std::min<quint8>(kind, Comment::LinkNoBorder));
        r.level = level;
        Get(in, r.position);
        Get(in, r.rect);
    }
    void operator()(Mark& r) {
        quint8 kind = 0;
        quint32 n = 0;
        in >> kind;
        r.kind = Mark::Kind(std::min<quint8>(kind, Mark::Artifact));
        if (!ReadCount(in, n)) return;
        r.path.resize(n);
        for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
            quint64 key = 0;
            in >> r.path[k].type >> key;
            r.path[k].key = key;
        }
        in >> r.alt;
    }
};

// A record of the kind with the given index (default-constructed).
template <size_t I = 0>
Record MakeRecord(size_t index) {
    // Turns the run-time index into a compile-time alternative by trying I = 0, 1, 2 and so on;
    // index 4 ends at SetPen. The if constexpr ends the recursion, since in_place_index past the
    // last alternative would not compile.
    if constexpr (I < std::variant_size_v<Record>) {
        if (index == I) return Record(std::in_place_index<I>);
        return MakeRecord<I + 1>(index);
    } else {
        return Record();
    }
}

}  // namespace

// The header takes 32 bytes: magic, version, two doubles of size, dpi and the record count. A page
// with a single SaveState is 33 bytes, as that record is only its kind byte.
QByteArray TPageRecord::Save() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins how Qt types such as QString, QImage and QTransform are encoded, whatever later Qt the
    // program is built with; Load must set the same version and precision.
    out.setVersion(QDataStream::Qt_6_4);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << kMagic << kVersion << size.width() << size.height() << qint32(dpi)
        << quint32(records.size());
    for (const Record& r : records) {
        out << quint8(r.index());
        std::visit(Writer{out}, r);
    }
    return bytes;
}

bool TPageRecord::Load(const QByteArray& data) {
    // Cleared first so that each failing return below leaves no records. Size and dpi keep their
    // former values on failure, since they are assigned only at the end.
    records.clear();
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint32 magic = 0, version = 0, n = 0;
    double w = 0, h = 0;
    qint32 res = 0;
    in >> magic >> version >> w >> h >> res;
    if (magic != kMagic || version != kVersion || !ReadCount(in, n)) return false;
    std::vector<Record> loaded;
    for (quint32 k = 0; k < n; ++k) {
        quint8 kind = 0;
        in >> kind;
        // The status is tested along with the kind because a read past the end gives 0, which
        // would pass for a SaveState, a record with no fields of its own to fail on.
        if (in.status() != QDataStream::Ok || kind >= std::variant_size_v<Record>) return false;
        Record r = MakeRecord(kind);
        std::visit(Reader{in}, r);
        if (in.status() != QDataStream::Ok) return false;
        loaded.push_back(std::move(r));
    }
    records = std::move(loaded);
    size = QSizeF(w, h);
    dpi = res;
    return true;
}

QByteArray TPageRecord::Compressed() const {
    // Kept only until the page is played: the fastest level.
    return qCompress(Save(), 1);
}

bool TPageRecord::LoadCompressed(const QByteArray& data) {
    const QByteArray raw = qUncompress(data);
    // qUncompress returns an empty array for data it cannot inflate, and Save's output is never
    // shorter than its header, so empty means failure. Load is not called then, so the records are
    // cleared here to give the same result as a failed Load.
    if (raw.isEmpty()) {
        records.clear();
        return false;
    }
    return Load(raw);
}

}  // namespace fxn::pagerecord

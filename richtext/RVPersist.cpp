// The binary property stream: writer and bounds-checked reader.
#include "richtext/RVPersist.h"

#include <cstring>

namespace fxn {

namespace {
// Caps the recursion of SkipValue, so that a damaged stream of list tags inside list tags ends in
// ERVPersistError and not in an exhausted stack.
constexpr int kMaxDepth = 64;
}

// The length goes out as one byte, so longer input is cut to its first 255 bytes without an error.
// Empty input gives a single zero byte, which is what ends a set.
void TRVPersistWriter::WriteShortString(const QByteArray& s) {
    QByteArray t = s.left(255);
    data_.append(char(t.size()));
    data_.append(t);
}

void TRVPersistWriter::WritePropName(const QByteArray& name) {
    WriteShortString(name);
}

// Tries the ranges from narrow to wide. 200 is past the int8 limit of 127, so it goes out as tag 3
// followed by C8 00.
void TRVPersistWriter::WriteInteger(std::int64_t v) {
    auto put = [&](std::uint64_t x, int n) {
        // Low byte first. Taking the low n bytes of the two's complement form keeps negative
        // values intact: -2 in one byte is FE.
        for (int i = 0; i < n; ++i) data_.append(char((x >> (8 * i)) & 0xFF));
    };
    if (v >= -128 && v <= 127) {
        WriteValue(vaInt8), put(std::uint64_t(v), 1);
    } else if (v >= -32768 && v <= 32767) {
        WriteValue(vaInt16), put(std::uint64_t(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        WriteValue(vaInt32), put(std::uint64_t(v), 4);
    } else {
        WriteValue(vaInt64), put(std::uint64_t(v), 8);
    }
}

void TRVPersistWriter::WriteString(const QString& s) {
    // The two plain string tags are read back as Latin-1, so they are used only when each
    // character is at most 127. One character above that sends the whole string out as UTF-8.
    bool ascii = true;
    for (QChar c : s)
        if (c.unicode() > 127) ascii = false;
    auto put32 = [&](std::uint32_t n) {
        for (int i = 0; i < 4; ++i) data_.append(char((n >> (8 * i)) & 0xFF));
    };
    if (ascii) {
        QByteArray b = s.toLatin1();
        if (b.size() <= 255) {
            WriteValue(vaString);
            data_.append(char(b.size()));
        } else {
            WriteValue(vaLString);
            put32(std::uint32_t(b.size()));
        }
        data_.append(b);
    } else {
        QByteArray b = s.toUtf8();
        WriteValue(vaUTF8String);
        put32(std::uint32_t(b.size()));
        data_.append(b);
    }
}

void TRVPersistWriter::WriteIdent(const QByteArray& ident) {
    WriteValue(vaIdent);
    WriteShortString(ident);
}

// Members must not be empty: an empty one is written as the zero byte that ends the set, and a
// reader would take the members after it for the next property.
void TRVPersistWriter::WriteSet(const QList<QByteArray>& members) {
    WriteValue(vaSet);
    for (const QByteArray& m : members) WriteShortString(m);
    data_.append(char(0));
}

void TRVPersistWriter::WriteBinary(const QByteArray& bytes) {
    WriteValue(vaBinary);
    std::uint32_t n = std::uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i) data_.append(char((n >> (8 * i)) & 0xFF));
    data_.append(bytes);
}

void TRVPersistWriter::WriteDouble(double v) {
    WriteValue(vaDouble);
    char b[8];
    std::memcpy(b, &v, 8);
    data_.append(b, 8);
}

void TRVPersistWriter::WriteComponentHeader(const QByteArray& className, const QByteArray& name) {
    WriteShortString(className);
    WriteShortString(name);
}

// Checks without moving the position, so callers advance pos_ themselves afterwards. Comparing n
// with the remaining count avoids a sum of position and length that could overflow.
void TRVPersistReader::Need(int n) const {
    if (n < 0 || n > Remaining()) throw ERVPersistError("Stream read error");
}

TValueType TRVPersistReader::NextValue() const {
    Need(1);
    return TValueType(uchar(data_[pos_]));
}

TValueType TRVPersistReader::ReadValue() {
    TValueType t = NextValue();
    ++pos_;
    return t;
}

// The tag is consumed even when it does not match, so the position is already past it when the
// exception leaves.
void TRVPersistReader::Expect(TValueType t) {
    if (ReadValue() != t) throw ERVPersistError("Invalid property value");
}

QByteArray TRVPersistReader::ReadShortString() {
    Need(1);
    int n = uchar(data_[pos_++]);
    Need(n);
    QByteArray s = data_.mid(pos_, n);
    pos_ += n;
    return s;
}

namespace {
// Does no bounds check, so callers call Need for the n bytes first. The uchar cast stops a byte
// such as FE from being sign-extended over the higher bytes of the result.
std::uint64_t readLE(const QByteArray& d, int pos, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(uchar(d[pos + i])) << (8 * i);
    return v;
}
}  // namespace

std::int64_t TRVPersistReader::ReadInteger() {
    TValueType t = ReadValue();
    int n = t == vaInt8 ? 1 : t == vaInt16 ? 2 : t == vaInt32 ? 4 : t == vaInt64 ? 8 : 0;
    if (!n) throw ERVPersistError("Invalid property value");
    Need(n);
    std::uint64_t v = readLE(data_, pos_, n);
    pos_ += n;
    // readLE returns an unsigned value, and the cast to the stored width brings the sign back: the
    // int8 byte FE arrives as 254 and becomes -2.
    switch (n) {
        case 1:
            return std::int8_t(v);
        case 2:
            return std::int16_t(v);
        case 4:
            return std::int32_t(v);
        default:
            return std::int64_t(v);
    }
}

bool TRVPersistReader::ReadBoolean() {
    TValueType t = ReadValue();
    if (t == vaTrue) return true;
    if (t == vaFalse) return false;
    throw ERVPersistError("Invalid property value");
}

QString TRVPersistReader::ReadString() {
    TValueType t = ReadValue();
    int n = 0;
    switch (t) {
        case vaString:
            Need(1);
            n = uchar(data_[pos_++]);
            break;
        case vaLString:
        case vaUTF8String:
        case vaWString: {
            Need(4);
            // The length stays in 64 bits until it has been checked. A count of 80000000 hex wide
            // characters doubles to 100000000 hex bytes and is refused, where a 32-bit value would
            // wrap to 0.
            std::uint64_t len = readLE(data_, pos_, 4);
            pos_ += 4;
            if (t == vaWString) len *= 2;
            if (len > std::uint64_t(Remaining())) throw ERVPersistError("Stream read error");
            n = int(len);
            break;
        }
        default:
            throw ERVPersistError("Invalid property value");
    }
    Need(n);
    QByteArray b = data_.mid(pos_, n);
    pos_ += n;
    if (t == vaUTF8String) return QString::fromUtf8(b);
    if (t == vaWString) return QString(reinterpret_cast<const QChar*>(b.constData()), n / 2);
    return QString::fromLatin1(b);
}

// Some identifiers are stored as a bare tag with no text, so those tags are turned back into their
// names: tag 9 gives "True".
QByteArray TRVPersistReader::ReadIdent() {
    TValueType t = ReadValue();
    switch (t) {
        case vaIdent:
            return ReadShortString();
        case vaFalse:
            return "False";
        case vaTrue:
            return "True";
        case vaNil:
            return "nil";
        case vaNull:
            return "Null";
        default:
            throw ERVPersistError("Invalid property value");
    }
}

QList<QByteArray> TRVPersistReader::ReadSet() {
    Expect(vaSet);
    QList<QByteArray> out;
    // Reads at most 4096 short strings, the closing empty one included, so a set may hold up to
    // 4095 members.
    for (int guard = 0; guard < 4096; ++guard) {
        QByteArray m = ReadShortString();
        if (m.isEmpty()) return out;
        out.append(m);
    }
    throw ERVPersistError("Invalid property value");
}

QByteArray TRVPersistReader::ReadBinary() {
    Expect(vaBinary);
    Need(4);
    std::uint64_t len = readLE(data_, pos_, 4);
    pos_ += 4;
    if (len > std::uint64_t(Remaining())) throw ERVPersistError("Stream read error");
    QByteArray b = data_.mid(pos_, int(len));
    pos_ += int(len);
    return b;
}

double TRVPersistReader::ReadDouble() {
    TValueType t = ReadValue();
    if (t == vaDouble) {
        Need(8);
        double v;
        std::memcpy(&v, data_.constData() + pos_, 8);
        pos_ += 8;
        return v;
    }
    if (t == vaSingle) {
        Need(4);
        float v;
        std::memcpy(&v, data_.constData() + pos_, 4);
        pos_ += 4;
        return v;
    }
    if (t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64) {
        // Steps back onto the tag, because ReadInteger reads it again to learn the width.
        --pos_;
        return double(ReadInteger());
    }
    throw ERVPersistError("Invalid property value");
}

// On a mismatch the position stays where it was, so the caller can try to read the same bytes as
// something else.
bool TRVPersistReader::ReadSignature() {
    if (Remaining() < 4 || std::memcmp(data_.constData() + pos_, "TPF0", 4) != 0) return false;
    pos_ += 4;
    return true;
}

void TRVPersistReader::ReadComponentHeader(QByteArray& className, QByteArray& name) {
    Need(1);
    uchar b = uchar(data_[pos_]);
    // A first byte from F0 to FF is a flags prefix; a lower one is already the length of the class
    // name and must stay unread. Bit 2 announces an integer, which has to be consumed before the
    // class name can be read.
    if ((b & 0xF0) == 0xF0) {
        ++pos_;
        if (b & 2) ReadInteger();  // child position
    }
    className = ReadShortString();
    name = ReadShortString();
}

// Walks the value by its structure, recursing for nested values whose returned bytes are dropped.
// The outermost call cuts the whole span from its own start, closing null tags included.
QByteArray TRVPersistReader::SkipValue() {
    if (++depth_ > kMaxDepth) throw ERVPersistError("Stream read error");
    int start = pos_;
    TValueType t = ReadValue();
    auto skip = [&](int n) {
        Need(n);
        pos_ += n;
    };
    switch (t) {
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil:
            break;
        case vaList:
            while (NextValue() != vaNull) SkipValue();
            ++pos_;
            break;
        case vaInt8:
            skip(1);
            break;
        case vaInt16:
            skip(2);
            break;
        case vaInt32:
        case vaSingle:
            skip(4);
            break;
        case vaInt64:
        case vaDouble:
        case vaCurrency:
        case vaDate:
            skip(8);
            break;
        case vaExtended:
            skip(10);
            break;
        case vaString:
        case vaIdent:
            Need(1);
            // The length byte is still unread here, hence the extra one: "abc" skips 4 bytes.
            skip(uchar(data_[pos_]) + 1);
            break;
        case vaLString:
        case vaUTF8String:
        case vaBinary:
        case vaWString: {
            Need(4);
            std::uint64_t len = readLE(data_, pos_, 4);
            pos_ += 4;
            if (t == vaWString) len *= 2;
            if (len > std::uint64_t(Remaining())) throw ERVPersistError("Stream read error");
            pos_ += int(len);
            break;
        }
        case vaSet:
            // Needs no counter: each pass consumes at least the length byte, so a set without its
            // end runs into the end of the data and throws.
            for (;;) {
                QByteArray m = ReadShortString();
                if (m.isEmpty()) break;
            }
            break;
        case vaCollection:
            // Each item is an optional integer, a list tag and name and value pairs up to a null
            // tag. A further null tag in place of an item ends the collection.
            while (NextValue() != vaNull) {
                TValueType n = NextValue();
                if (n == vaInt8 || n == vaInt16 || n == vaInt32) ReadInteger();
                Expect(vaList);
                while (NextValue() != vaNull) {
                    ReadShortString();
                    SkipValue();
                }
                ++pos_;
            }
            ++pos_;
            break;
        default:
            throw ERVPersistError("Invalid property value");
    }
    --depth_;
    return data_.mid(start, pos_ - start);
}

}  // namespace fxn

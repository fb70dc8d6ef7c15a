// The binary remoting message and its codec.
#include "platform/remoting/Message.h"

#include <optional>
#include "platform/container/DateTimeDays.h"
#include "platform/remoting/BinaryIO.h"

namespace fxn::remoting {

namespace {
// Turns a RemoteMessage into bytes and back. EncodeMessage writes the header and hands the named
// values to writeFields, which calls WriteValue; decode reads the same parts in the same order
// through readFields and ReadValue, which call each other for nested structs. Nothing in the bytes
// marks where a part starts, so a change to what one side writes or to its order needs the same
// change on the other. Malformed input found here ends in EROMessageFormatError.
constexpr char kMagic[4] = {'F', 'X', 'N', 'M'};
constexpr std::uint8_t kVersion = 1;

// The count covers the trailing stream too, so two fields and a `last` give 3 and the reader sees
// three ordinary values.
void writeFields(BinaryWriter& w, const std::vector<Field>& fields, TrailingBytes* last) {
    w.u32(static_cast<std::uint32_t>(fields.size() + (last ? 1 : 0)));
    for (const Field& f : fields) {
        w.utf8(f.name);
        WriteValue(w, f.value);
    }
    if (!last) return;
    // As WriteValue writes a Binary value, its count filled in once the stream is written.
    w.utf8(last->name);
    w.u8(static_cast<std::uint8_t>(Kind::Binary));
    // The stream's length is unknown until it is written, so a zero holds the place of its count
    // and u32At overwrites it afterwards.
    const qsizetype count = w.size();
    w.u32(0);
    // An offset from the start of the writer's buffer, so it includes any prefix that
    // EncodeMessage put there.
    last->at = w.size();
    last->write(w);
    last->written = w.size() - last->at;
    w.u32At(count, static_cast<std::uint32_t>(last->written));
}

// About the bytes a value takes (exact for byte streams, a guess for text), to size a buffer.
qsizetype payloadSize(const Value& v) {
    // The 5 is the kind tag (1) and the count (4). An array of three Int32 with a type name of 4
    // characters is put at 16 + 4 + 3 * (16 + 16) = 116 bytes, well above the 28 it takes.
    switch (v.kind()) {
        case Kind::Binary:
            return 5 + v.bytesSize();
        case Kind::WideString:
        case Kind::Utf8String:
            return 5 + 2 * v.textSize();
        case Kind::Struct:
        case Kind::Array: {
            qsizetype n = 16 + v.typeName().size();
            for (const Value& item : v.items()) n += 16 + payloadSize(item);
            return n;
        }
        default:
            return 16;
    }
}

std::vector<Field> readFields(BinaryReader& r, int depth, bool sharedBytes) {
    std::uint32_t n = r.u32();
    // Checked before the reserve below, since n comes from the message and would otherwise decide
    // how much memory is allocated.
    r.checkCount(n, 5);  // empty name (4) + tag (1)
    std::vector<Field> fields;
    fields.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        Field f;
        f.name = r.utf8();
        f.value = ReadValue(r, depth, sharedBytes);
        fields.push_back(std::move(f));
    }
    return fields;
}
}  // namespace

// Searches in order, so the first of several equal names wins. The pointer leads into `values` and
// is good only until that vector changes.
const Value* RemoteMessage::find(const QString& name) const {
    for (const Field& f : values)
        if (f.name == name) return &f.value;
    return nullptr;
}

// Writes the kind tag first, as ReadValue chooses by it how to read the rest. Structs and arrays
// call this method again for each item.
void WriteValue(BinaryWriter& w, const Value& v) {
    w.u8(static_cast<std::uint8_t>(v.kind()));
    switch (v.kind()) {
        case Kind::Null:
        case Kind::Variant:
            break;
        case Kind::Boolean:
            w.u8(v.toBool() ? 1 : 0);
            break;
        case Kind::Int32:
            w.i32(v.toInt32());
            break;
        case Kind::Int64:
            w.i64(v.toInt64());
            break;
        case Kind::Double:
        case Kind::DateTime:
            w.f64(v.toDouble());
            break;
        case Kind::Enum:
            w.utf8(v.typeName());
            w.u32(v.toEnum());
            break;
        case Kind::WideString:
            w.utf16(v.toString());
            break;
        case Kind::Utf8String:
            w.utf8(v.toString());
            break;
        case Kind::Binary:
            w.bytes(v.toBinary());
            break;
        case Kind::Struct: {
            w.utf8(v.typeName());
            w.u32(static_cast<std::uint32_t>(v.items().size()));
            // Names and items are parallel lists matched by index. Count, then name and value in
            // turn, is the layout of writeFields, which lets ReadValue read members with
            // readFields.
            for (std::size_t i = 0; i < v.items().size(); ++i) {
                w.utf8(v.memberNames()[i]);
                WriteValue(w, v.items()[i]);
            }
            break;
        }
        case Kind::Array:
            w.utf8(v.typeName());
            w.u32(static_cast<std::uint32_t>(v.items().size()));
            for (const Value& item : v.items()) WriteValue(w, item);
            break;
    }
}

Value ReadValue(BinaryReader& r, int depth, bool sharedBytes) {
    // The values of a message start at depth 0 and each enclosing struct or array adds 1, so a
    // value inside 32 containers is still read and one inside 33 is refused.
    if (depth > kMaxValueDepth)
        throw EROMessageFormatError(QStringLiteral("The message nests values too deeply"));
    auto kind = static_cast<Kind>(r.u8());
    switch (kind) {
        case Kind::Null:
            return Value::Null();
        case Kind::Boolean: {
            std::uint8_t b = r.u8();
            // Only 0 and 1 are accepted, the two bytes that WriteValue produces.
            if (b > 1) throw EROMessageFormatError(QStringLiteral("Invalid Boolean value"));
            return Value::Boolean(b == 1);
        }
        case Kind::Int32:
            return Value::Int32(r.i32());
        case Kind::Int64:
            return Value::Int64(r.i64());
        case Kind::Double:
            return Value::Double(r.f64());
        case Kind::DateTime: {
            // A Double takes whatever number arrives, while a DateTime has to pass the range check
            // before a Value is made of it.
            double days = r.f64();
            if (!IsDateTimeDays(days))
                throw EROMessageFormatError(QStringLiteral("Invalid DateTime value"));
            return Value::DateTime(days);
        }
        case Kind::Enum: {
            // Read into a local first: C++ does not fix the order in which arguments are
            // evaluated, so two reads within one call could take the ordinal before the name.
            QString type = r.utf8();
            return Value::Enum(type, r.u32());
        }
        case Kind::WideString:
            return Value::WideString(r.utf16());
        case Kind::Utf8String:
            return Value::Utf8String(r.utf8());
        case Kind::Binary:
            return Value::Binary(sharedBytes ? r.sharedBytes() : r.bytes());
        case Kind::Struct: {
            Value s = Value::Struct(r.utf8());
            for (Field& f : readFields(r, depth + 1, sharedBytes))
                s.addMember(f.name, std::move(f.value));
            return s;
        }
        case Kind::Array: {
            QString type = r.utf8();
            std::uint32_t n = r.u32();
            // The smallest item is a Null, a lone tag byte, hence 1. As in readFields, the check
            // has to come before the reserve.
            r.checkCount(n, 1);
            std::vector<Value> items;
            items.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i)
                items.push_back(ReadValue(r, depth + 1, sharedBytes));
            return Value::Array(type, std::move(items));
        }
        case Kind::Variant:
            break;
    }
    // Reached by a Variant tag and by any byte that matches no enumerator, as the switch has no
    // default.
    throw EROMessageFormatError(
        QStringLiteral("Unknown value kind %1").arg(static_cast<int>(kind)));
}

QByteArray EncodeMessage(const RemoteMessage& m, qsizetype prefix, TrailingBytes* last) {
    BinaryWriter w;
    // Byte streams are most of a large message: the buffer takes them without growing.
    qsizetype size = prefix + 256;
    for (const Field& f : m.values) size += f.name.size() + payloadSize(f.value);
    // The 9 is the name's count (4), the kind tag (1) and the stream's count (4).
    if (last) size += last->name.size() + 9 + last->size;
    w.reserve(size);
    for (qsizetype i = 0; i < prefix; ++i) w.u8(0);
    w.raw(kMagic, 4);
    w.u8(kVersion);
    w.u8(static_cast<std::uint8_t>(m.kind));
    QByteArray id = m.clientId.toRfc4122();
    w.raw(id.constData(), id.size());
    w.utf8(m.library);
    w.utf8(m.service);
    w.utf8(m.operation);
    // The class name and text are written for this kind alone, and decode tests the same
    // condition. In other kinds, whatever these two members hold is not sent.
    if (m.kind == RemoteMessageKind::Exception) {
        w.utf8(m.exceptionClass);
        w.utf16(m.exceptionMessage);
    }
    writeFields(w, m.values, last);
    return w.take();
}

namespace {
// `views` does two jobs: its value goes to the reader, and its mere presence makes Binary values
// come from sharedBytes() instead of bytes(). Without it they are copies.
RemoteMessage decode(const QByteArray& bytes, std::optional<ViewParts> views) {
    BinaryReader r(bytes, views.value_or(ViewParts::Copied));
    QByteArray magic = r.raw(4);
    // The length is given because kMagic has no terminating zero.
    if (magic != QByteArray(kMagic, 4))
        throw EROMessageFormatError(QStringLiteral("The block does not hold a remoting message"));
    if (r.u8() != kVersion)
        throw EROMessageFormatError(QStringLiteral("Unsupported message version"));
    RemoteMessage m;
    std::uint8_t kind = r.u8();
    // Tested before the cast, so m.kind always holds a declared enumerator. The bounds follow
    // RemoteMessageKind and must move with it.
    if (kind < 1 || kind > 4) throw EROMessageFormatError(QStringLiteral("Unknown message kind"));
    m.kind = static_cast<RemoteMessageKind>(kind);
    m.clientId = QUuid::fromRfc4122(r.raw(16));
    m.library = r.utf8();
    m.service = r.utf8();
    m.operation = r.utf8();
    if (m.kind == RemoteMessageKind::Exception) {
        m.exceptionClass = r.utf8();
        m.exceptionMessage = r.utf16();
    }
    m.values = readFields(r, 0, views.has_value());
    // A block must end exactly where its last value does; one byte more refuses the whole message.
    if (!r.atEnd())
        throw EROMessageFormatError(QStringLiteral("Bytes follow the end of the message"));
    return m;
}

}  // namespace

RemoteMessage DecodeMessage(const QByteArray& bytes) {
    return decode(bytes, std::nullopt);
}

RemoteMessage DecodeMessage(const QByteArray& bytes, ViewParts views) {
    return decode(bytes, views);
}

// Client id, library, service and operation are taken from the request, so the answer names the
// call that failed.
RemoteMessage ExceptionMessage(const RemoteMessage& request, const QString& className,
                               const QString& text, std::vector<Field> fields) {
    RemoteMessage m;
    m.kind = RemoteMessageKind::Exception;
    m.clientId = request.clientId;
    m.library = request.library;
    m.service = request.service;
    m.operation = request.operation;
    m.exceptionClass = className;
    m.exceptionMessage = text;
    m.values = std::move(fields);
    return m;
}

}  // namespace fxn::remoting

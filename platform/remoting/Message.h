// The binary remoting message: a request names library, service and operation and carries its
// arguments; a response carries "Result" and the out arguments; an exception message carries the
// error's class name, text and published fields. Messages are never compressed.
//
// Layout (little-endian): "FXNM", version u8 (1), kind u8, client id (16 bytes, RFC 4122 order),
// library, service and operation (u32 byte count + UTF-8 each), then for an exception the class
// name (UTF-8) and the text (UTF-16), then a u32 count of named values: name (UTF-8), kind tag
// u8 and the value. Values: Boolean u8; Int32 i32; Int64 i64; Double and DateTime f64; Enum type
// name + u32 ordinal; WideString u32 code units + UTF-16LE; Utf8String and Binary u32 bytes;
// Struct type name + u32 count + named values; Array type name + u32 count + values.
#pragma once

#include <functional>
#include <vector>
#include <QUuid>
#include "platform/remoting/BinaryIO.h"
#include "platform/remoting/Errors.h"
#include "platform/remoting/Value.h"

namespace fxn::remoting {

enum class RemoteMessageKind : std::uint8_t { Request = 1, Response = 2, Exception = 3, Event = 4 };

struct RemoteMessage {
    RemoteMessageKind kind = RemoteMessageKind::Request;
    QUuid clientId;
    QString library;
    QString service;
    QString operation;
    QString exceptionClass;     // exception messages
    QString exceptionMessage;   // exception messages
    std::vector<Field> values;  // arguments, results or published fields, in order

    // The named value, or nullptr.
    const Value* find(const QString& name) const;
};

// Nesting deeper than this is refused when reading (a forged block cannot exhaust the stack).
constexpr int kMaxValueDepth = 32;

// A byte stream that goes last in a message, written by `write` straight into the message's
// buffer: a large stream (a save's update) is not built apart and copied in. `size` is about
// the bytes it takes, to size the buffer; the encoder notes where the bytes went.
struct TrailingBytes {
    QString name;
    qsizetype size = 0;
    std::function<void(BinaryWriter&)> write;
    qsizetype at = -1;      // set by the encoder: where the bytes start in the encoded buffer
    qsizetype written = 0;  // and how many there are
};

// The encoded message, after `prefix` zero bytes left for a block's or frame's length field
// (filled in by the caller), in one buffer sized beforehand. With `last`, its stream follows the
// message's values as one more value of kind Binary: the bytes are those of the message with
// Value::Binary of the same stream appended.
QByteArray EncodeMessage(const RemoteMessage& message, qsizetype prefix = 0,
                         TrailingBytes* last = nullptr);
// Raises EROMessageFormatError for anything that is not exactly one well-formed message. Byte
// streams are copies, or with `views` parts of `bytes` (BinaryReader::sharedBytes).
RemoteMessage DecodeMessage(const QByteArray& bytes);
RemoteMessage DecodeMessage(const QByteArray& bytes, ViewParts views);

void WriteValue(BinaryWriter& w, const Value& v);
// Byte streams read as copies, or as r.sharedBytes() when `sharedBytes`.
Value ReadValue(BinaryReader& r, int depth = 0, bool sharedBytes = false);

// Builds the exception message for an error raised while serving `request`.
RemoteMessage ExceptionMessage(const RemoteMessage& request, const QString& className,
                               const QString& text, std::vector<Field> fields = {});

}  // namespace fxn::remoting

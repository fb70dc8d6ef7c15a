// The per-user settings tree and its file.
#include "platform/settings/RegistryStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace fxn::settings {

namespace {

constexpr char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

}  // namespace

namespace {

// Names of ASCII letters compare position by position (ASCII folds to ASCII, one unit for one);
// from the first unit beyond ASCII the folded forms are compared.
bool sameFolded(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = x[i], d = y[i];
        if ((c | d) >= 0x80) return foldedName(a) == foldedName(b);
        if (c != d && asciiLower(c) != asciiLower(d)) return false;
    }
    if (a.size() == b.size()) return true;
    // An ASCII name and a longer one with the same start: equal only if what follows folds to
    // nothing, which no character does; beyond ASCII lengths may change, so fold.
    const QString& longer = a.size() > b.size() ? a : b;
    for (qsizetype i = n; i < longer.size(); ++i)
        if (longer[i].unicode() >= 0x80) return foldedName(a) == foldedName(b);
    return false;
}

using NameIndex = QHash<FoldedKey, std::size_t>;
constexpr std::size_t kNoPlace = std::size_t(-1);
// Lists shorter than this are searched in place: a key of a few values or subkeys (most keys)
// has no index to build, copy or keep in memory.
constexpr std::size_t kIndexedFrom = 9;

const QString& nameOf(const RegistryValue& v) {
    return v.name;
}
const QString& nameOf(const std::unique_ptr<RegistryKey>& k) {
    return k->name();
}

// The place of the name in the list, or kNoPlace.
template <class List>
std::size_t placeOf(const List& list, const NameIndex& index, const QString& name) {
    if (list.size() < kIndexedFrom) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (sameFolded(nameOf(list[i]), name)) return i;
        return kNoPlace;
    }
    const auto it = index.constFind(FoldedKey{name});
    return it == index.cend() ? kNoPlace : *it;
}

// The index of the whole list (none for a short one).
template <class List>
void rebuildIndex(const List& list, NameIndex& index) {
    index.clear();
    if (list.size() < kIndexedFrom) return;
    index.reserve(qsizetype(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) index.insert(FoldedKey{nameOf(list[i])}, i);
}

// After an element was appended to the list.
template <class List>
void indexAppended(const List& list, NameIndex& index) {
    if (list.size() < kIndexedFrom) return;
    if (list.size() == kIndexedFrom)
        rebuildIndex(list, index);
    else
        index.insert(FoldedKey{nameOf(list.back())}, list.size() - 1);
}

}  // namespace

bool operator==(const FoldedKey& a, const FoldedKey& b) {
    return sameFolded(a.name, b.name);
}

// The hash of the folded form: for ASCII, of its lower case made on the stack.
size_t qHash(const FoldedKey& key, size_t seed) {
    const QString& s = key.name;
    constexpr qsizetype kOnStack = 128;
    if (s.size() <= kOnStack) {
        char16_t lower[kOnStack];
        const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
        char16_t high = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            high |= u[i];
            lower[i] = asciiLower(u[i]);
        }
        if (high < 0x80) return qHash(QStringView(lower, s.size()), seed);
    }
    return qHash(QStringView(foldedName(s)), seed);
}

RegistryKey::RegistryKey(QString name) : d(new Data) {
    d->name = std::move(name);
}

RegistryKey::~RegistryKey() = default;

// A key's own copy: its values and indexes, and handles of its subkeys (shared until changed).
RegistryKey::Data::Data(const Data& other)
    : QSharedData(other),
      name(other.name),
      values(other.values),
      valueIndex(other.valueIndex),
      keyIndex(other.keyIndex) {
    keys.reserve(other.keys.size());
    for (const auto& k : other.keys) keys.push_back(std::make_unique<RegistryKey>(*k));
}

void RegistryKey::reserveValues(std::size_t n) {
    Data& x = *d;
    x.values.reserve(x.values.size() + n);
    if (x.values.size() + n >= kIndexedFrom) x.valueIndex.reserve(qsizetype(x.values.size() + n));
}

void RegistryKey::takeValues(std::vector<RegistryValue>&& values) {
    Data& x = *d;
    if (!x.values.empty()) {
        for (RegistryValue& v : values) {
            RegistryValue& slot = valueSlot(v.name);
            slot.type = v.type;
            slot.text = std::move(v.text);
            slot.number = v.number;
        }
        return;
    }
    x.values = std::move(values);
    x.valueIndex.clear();
    const bool indexed = x.values.size() >= kIndexedFrom;
    if (indexed) x.valueIndex.reserve(qsizetype(x.values.size()));
    // Names seen again are folded into their first place; the rest close up.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < x.values.size(); ++i) {
        RegistryValue& v = x.values[i];
        std::size_t first = kNoPlace;
        if (indexed) {
            const qsizetype known = x.valueIndex.size();
            std::size_t& at = x.valueIndex[FoldedKey{v.name}];
            if (x.valueIndex.size() == known)
                first = at;
            else
                at = kept;
        } else {
            for (std::size_t k = 0; k < kept && first == kNoPlace; ++k)
                if (sameFolded(x.values[k].name, v.name)) first = k;
        }
        if (first != kNoPlace) {
            RegistryValue& earlier = x.values[first];
            earlier.type = v.type;
            earlier.text = std::move(v.text);
            earlier.number = v.number;
            continue;
        }
        if (kept != i) x.values[kept] = std::move(v);
        ++kept;
    }
    x.values.erase(x.values.begin() + static_cast<std::ptrdiff_t>(kept), x.values.end());
    if (kept < kIndexedFrom) x.valueIndex.clear();
}

// The value of that name, appended (as a string) when there is none.
RegistryValue& RegistryKey::valueSlot(const QString& name) {
    Data& x = *d;
    std::size_t at = placeOf(x.values, x.valueIndex, name);
    if (at == kNoPlace) {
        at = x.values.size();
        x.values.push_back({name, ValueType::String, QString(), 0});
        indexAppended(x.values, x.valueIndex);
    }
    return x.values[at];
}

const RegistryValue* RegistryKey::value(const QString& name) const {
    const Data& x = *d;
    const std::size_t at = placeOf(x.values, x.valueIndex, name);
    return at == kNoPlace ? nullptr : &x.values[at];
}

QString RegistryKey::readString(const QString& name, const QString& defaultValue) const {
    const RegistryValue* v = value(name);
    return v && v->type == ValueType::String ? v->text : defaultValue;
}

qint32 RegistryKey::readInteger(const QString& name, qint32 defaultValue) const {
    const RegistryValue* v = value(name);
    return v && v->type == ValueType::Integer ? v->number : defaultValue;
}

void RegistryKey::writeString(const QString& name, const QString& text) {
    RegistryValue& v = valueSlot(name);
    v.type = ValueType::String;
    v.text = text;
    v.number = 0;
}

void RegistryKey::writeInteger(const QString& name, qint32 number) {
    RegistryValue& v = valueSlot(name);
    v.type = ValueType::Integer;
    v.text.clear();
    v.number = number;
}

bool RegistryKey::deleteValue(const QString& name) {
    const std::size_t at = placeOf(d.constData()->values, d.constData()->valueIndex, name);
    if (at == kNoPlace) return false;
    Data& x = *d;
    x.values.erase(x.values.begin() + static_cast<std::ptrdiff_t>(at));
    rebuildIndex(x.values, x.valueIndex);
    return true;
}

void RegistryKey::clearValues() {
    if (d.constData()->values.empty()) return;
    Data& x = *d;
    x.values.clear();
    x.valueIndex.clear();
}

QStringList RegistryKey::valueNames() const {
    QStringList names;
    for (const RegistryValue& v : d->values) names << v.name;
    return names;
}

const RegistryKey* RegistryKey::subKey(const QString& name) const {
    const Data& x = *d;
    const std::size_t at = placeOf(x.keys, x.keyIndex, name);
    return at == kNoPlace ? nullptr : x.keys[at].get();
}

RegistryKey* RegistryKey::subKey(const QString& name) {
    const std::size_t at = placeOf(d.constData()->keys, d.constData()->keyIndex, name);
    if (at == kNoPlace) return nullptr;
    // This key's own copy first, so the handle returned is not shared with another tree.
    return d->keys[at].get();
}

RegistryKey& RegistryKey::createSubKey(const QString& name) {
    Data& x = *d;
    std::size_t at = placeOf(x.keys, x.keyIndex, name);
    if (at == kNoPlace) {
        at = x.keys.size();
        x.keys.push_back(std::make_unique<RegistryKey>(name));
        indexAppended(x.keys, x.keyIndex);
    }
    return *x.keys[at];
}

bool RegistryKey::addSubKey(RegistryKey&& key) {
    Data& x = *d;
    if (placeOf(x.keys, x.keyIndex, key.name()) != kNoPlace) return false;
    x.keys.push_back(std::make_unique<RegistryKey>(std::move(key)));
    indexAppended(x.keys, x.keyIndex);
    return true;
}

bool RegistryKey::deleteSubKey(const QString& name) {
    const std::size_t at = placeOf(d.constData()->keys, d.constData()->keyIndex, name);
    if (at == kNoPlace) return false;
    Data& x = *d;
    x.keys.erase(x.keys.begin() + static_cast<std::ptrdiff_t>(at));
    rebuildIndex(x.keys, x.keyIndex);
    return true;
}

QStringList RegistryKey::keyNames() const {
    QStringList names;
    for (const auto& k : d->keys) names << k->name();
    return names;
}

QStringList RegistryKey::splitPath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

const RegistryKey* RegistryKey::openKey(const QString& path) const {
    const RegistryKey* k = this;
    for (const QString& part : splitPath(path)) {
        k = k->subKey(part);
        if (!k) return nullptr;
    }
    return k;
}

RegistryKey* RegistryKey::openKey(const QString& path) {
    // Each key on the way gets its own copy, as a change through the answer may follow.
    RegistryKey* k = this;
    for (const QString& part : splitPath(path)) {
        k = k->subKey(part);
        if (!k) return nullptr;
    }
    return k;
}

RegistryKey& RegistryKey::createKey(const QString& path) {
    RegistryKey* k = this;
    for (const QString& part : splitPath(path)) k = &k->createSubKey(part);
    return *k;
}

bool RegistryKey::deleteKey(const QString& path) {
    QStringList parts = splitPath(path);
    if (parts.isEmpty()) return false;
    const QString last = parts.takeLast();
    RegistryKey* parent = openKey(parts.join(QLatin1Char('\\')));
    return parent && parent->deleteSubKey(last);
}

void RegistryKey::replaceKey(const QString& path, const RegistryKey& content) {
    QStringList parts = splitPath(path);
    RegistryKey* target = this;
    if (!parts.isEmpty()) {
        const QString last = parts.takeLast();
        target = &createKey(parts.join(QLatin1Char('\\'))).createSubKey(last);
    }
    const QString keep = target->name();
    *target = content;
    if (target->name() != keep) target->d->name = keep;
}

void RegistryKey::clear() {
    if (d.constData()->ref.loadRelaxed() > 1) {
        // Shared: a fresh key of the same name, instead of a copy that is then emptied.
        QString name = d.constData()->name;
        d = new Data;
        d->name = std::move(name);
        return;
    }
    Data& x = *d;
    x.values.clear();
    x.keys.clear();
    x.valueIndex.clear();
    x.keyIndex.clear();
}

bool RegistryKey::operator==(const RegistryKey& other) const {
    if (d == other.d) return true;
    const Data& a = *d;
    const Data& b = *other.d;
    if (a.name != b.name || a.values.size() != b.values.size() || a.keys.size() != b.keys.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const RegistryValue& x = a.values[i];
        const RegistryValue& y = b.values[i];
        if (x.name != y.name || x.type != y.type || x.text != y.text || x.number != y.number)
            return false;
    }
    for (std::size_t i = 0; i < a.keys.size(); ++i)
        if (!(*a.keys[i] == *b.keys[i])) return false;
    return true;
}

// ---- the file ----------------------------------------------------------------------------------

namespace {

const char kFormat[] = "folionix-registry";

std::function<void()>& beforeRenameHook() {
    static std::function<void()> hook;
    return hook;
}

// The file's text, written straight from the tree (the same JSON a document object would give,
// without building one) through a cursor into one buffer: a save of a big tree costs one pass.
class TextWriter {
public:
    explicit TextWriter(qsizetype expected) {
        out_.resize(std::max<qsizetype>(expected, 256));
        w_ = out_.data();
        end_ = w_ + out_.size();
    }
    template <std::size_t N>
    void literal(const char (&text)[N]) {
        room(N - 1);
        std::memcpy(w_, text, N - 1);
        w_ += N - 1;
    }
    void put(char c) {
        room(1);
        *w_++ = c;
    }
    void number(qint32 v) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        room(end - digits);
        std::memcpy(w_, digits, std::size_t(end - digits));
        w_ += end - digits;
    }
    // A JSON string: ASCII that needs no escape, the common case, goes straight from the text.
    void string(const QString& text) {
        const qsizetype n = text.size();
        room(n + 2);
        *w_++ = '"';
        const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = u[i];
            if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\') break;
            *w_++ = char(c);
        }
        if (i < n) escaped(QStringView(text).mid(i).toUtf8());
        put('"');
    }
    QByteArray take() {
        out_.resize(w_ - out_.data());
        return std::move(out_);
    }

private:
    void room(qsizetype n) {
        if (end_ - w_ < n) grow(n);
    }
    void grow(qsizetype n) {
        const qsizetype used = w_ - out_.data();
        out_.resize(std::max(out_.size() * 2, used + n));
        w_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    void escaped(const QByteArray& utf8) {
        room(6 * utf8.size());
        for (const char b : utf8) {
            const uchar c = uchar(b);
            if (c == '"' || c == '\\') {
                *w_++ = '\\';
                *w_++ = char(c);
            } else if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                std::memcpy(w_, code, 6);
                w_ += 6;
            } else {
                *w_++ = char(c);
            }
        }
    }

    QByteArray out_;
    char* w_;
    char* end_;
};

void appendKey(TextWriter& out, const RegistryKey& key) {
    out.literal("{\"name\":");
    out.string(key.name());
    if (!key.values().empty()) {
        out.literal(",\"values\":[");
        bool first = true;
        for (const RegistryValue& v : key.values()) {
            if (!first) out.put(',');
            first = false;
            out.literal("{\"name\":");
            out.string(v.name);
            if (v.type == ValueType::String) {
                out.literal(",\"string\":");
                out.string(v.text);
            } else {
                out.literal(",\"integer\":");
                out.number(v.number);
            }
            out.put('}');
        }
        out.put(']');
    }
    if (!key.subKeys().empty()) {
        out.literal(",\"keys\":[");
        bool first = true;
        for (const auto& k : key.subKeys()) {
            if (!first) out.put(',');
            first = false;
            appendKey(out, *k);
        }
        out.put(']');
    }
    out.put('}');
}

// About the size of a key's text when its names and texts are ASCII without escapes, so that the
// text is written into one buffer.
qsizetype textSize(const RegistryKey& key) {
    qsizetype n = 40 + key.name().size();
    for (const RegistryValue& v : key.values()) n += 40 + v.name.size() + v.text.size();
    for (const auto& k : key.subKeys()) n += textSize(*k);
    return n;
}

QByteArray fileText(const RegistryKey& root) {
    TextWriter out(64 + textSize(root));
    out.literal("{\"format\":\"");
    out.literal(kFormat);
    out.literal("\",\"version\":1,\"root\":");
    appendKey(out, root);
    out.put('}');
    return out.take();
}

// Bytes that go into a string as they are: all but the quote, the backslash and controls.
struct PlainBytes {
    bool is[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 256; ++c) is[c] = c != '"' && c != '\\';
    }
    constexpr bool operator[](uchar c) const { return is[c]; }
};
constexpr PlainBytes kPlain;

// The file's reader: one pass over the text straight into the tree, without a document object.
// It reads what the document reader read before it: any well-formed JSON (UTF-8, nesting up to
// 1024 levels) whose top object has "format" "folionix-registry"; in a key, "name", "values" and
// "keys" in any order, members of other names and values of other types ignored (an element that
// is no object is an empty one); a value with "integer" is an integer (0 unless integral, cut to
// 32 bits), else a string ("" unless "string" is a string); a member given twice counts once, the
// last one; subkeys of one name are merged.
class TreeReader {
public:
    explicit TreeReader(const QByteArray& text)
        : p_(text.constData()), end_(text.constData() + text.size()) {}

    // False for text that is not well-formed JSON or not a settings file.
    bool read(RegistryKey& root) {
        ws();
        if (!peek('{')) return false;
        bool formatOk = false;
        bool haveRoot = false;
        RegistryKey tree;
        if (!object(0, [&](QByteArrayView member) {
                if (member == "format") {
                    QString f;
                    bool isString = false;
                    if (!stringOrSkip(1, f, isString)) return false;
                    formatOk = isString && f == QLatin1String(kFormat);
                    return true;
                }
                if (member == "root") {
                    tree = RegistryKey();
                    haveRoot = true;
                    return keyOrSkip(1, tree);
                }
                return skip(1);
            }))
            return false;
        ws();
        if (p_ != end_ || !formatOk) return false;
        root = haveRoot ? tree : RegistryKey();
        return true;
    }

private:
    static constexpr int kMaxDepth = 1024;

    void ws() {
        const char* q = p_;
        while (q < end_ && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r')) ++q;
        p_ = q;
    }
    bool peek(char c) const { return p_ < end_ && *p_ == c; }
    bool take(char c) {
        ws();
        if (!peek(c)) return false;
        ++p_;
        return true;
    }

    // An object; onMember reads (or skips) each member's value.
    template <class F>
    bool object(int depth, F&& onMember) {
        if (depth > kMaxDepth || !take('{')) return false;
        ws();
        if (peek('}')) {
            ++p_;
            return true;
        }
        for (;;) {
            ws();
            QByteArrayView name;
            if (!peek('"') || !stringBytes(name) || !take(':')) return false;
            ws();
            if (!onMember(name)) return false;
            if (take(',')) continue;
            return take('}');
        }
    }

    template <class F>
    bool array(int depth, F&& onElement) {
        if (depth > kMaxDepth || !take('[')) return false;
        ws();
        if (peek(']')) {
            ++p_;
            return true;
        }
        for (;;) {
            ws();
            if (!onElement()) return false;
            if (take(',')) continue;
            return take(']');
        }
    }

    // A key object (or, for any other value, an empty key).
    bool keyOrSkip(int depth, RegistryKey& key) {
        if (!peek('{')) return skip(depth);
        QString name;
        std::vector<RegistryKey> subKeys;
        std::vector<RegistryValue> values;
        bool ok = object(depth, [&](QByteArrayView member) {
            if (member == "name") {
                bool isString = false;
                return stringOrSkip(depth + 1, name, isString);
            }
            if (member == "values") {
                values.clear();
                if (!peek('[')) return skip(depth + 1);
                return array(depth + 1, [&] { return valueOrSkip(depth + 2, values); });
            }
            if (member == "keys") {
                subKeys.clear();
                if (!peek('[')) return skip(depth + 1);
                return array(depth + 1, [&] {
                    subKeys.emplace_back();
                    return keyOrSkip(depth + 2, subKeys.back());
                });
            }
            return skip(depth + 1);
        });
        if (!ok) return false;
        key = RegistryKey(std::move(name));
        key.takeValues(std::move(values));
        for (RegistryKey& sub : subKeys)
            if (!key.addSubKey(std::move(sub))) merge(*key.subKey(sub.name()), sub);
        return true;
    }

    // Subkeys of one name become one key: a new one is taken whole, a repeated one merged.
    static void merge(RegistryKey& into, const RegistryKey& from) {
        if (into.values().empty() && into.subKeys().empty()) {
            into.replaceKey(QString(), from);
            return;
        }
        for (const RegistryValue& v : from.values()) {
            if (v.type == ValueType::Integer)
                into.writeInteger(v.name, v.number);
            else
                into.writeString(v.name, v.text);
        }
        for (const auto& k : from.subKeys()) merge(into.createSubKey(k->name()), *k);
    }

    // One element of "values": its name and its string or integer.
    bool valueOrSkip(int depth, std::vector<RegistryValue>& values) {
        if (!peek('{')) {
            if (!skip(depth)) return false;
            values.push_back({QString(), ValueType::String, QString(), 0});
            return true;
        }
        if (compactStringValue(values)) return true;
        QString name, text;
        bool isInteger = false;
        qint64 number = 0;
        const bool ok = object(depth, [&](QByteArrayView member) {
            bool isString = false;
            if (member == "name") return stringOrSkip(depth + 1, name, isString);
            if (member == "string") {
                if (!stringOrSkip(depth + 1, text, isString)) return false;
                if (!isString) text.clear();
                return true;
            }
            if (member == "integer") {
                isInteger = true;
                return integerOrSkip(depth + 1, number);
            }
            return skip(depth + 1);
        });
        if (!ok) return false;
        if (isInteger)
            values.push_back(
                {std::move(name), ValueType::Integer, QString(), static_cast<qint32>(number)});
        else
            values.push_back({std::move(name), ValueType::String, std::move(text), 0});
        return true;
    }

    // A string value in the form the writer gives it, {"name":"...","string":"..."}, read
    // without the general walk of an object. Anything else (blanks, other members or another
    // order, escapes, bytes that are not UTF-8) is left to that walk: false, nothing read.
    bool compactStringValue(std::vector<RegistryValue>& values) {
        static constexpr char kHead[] = "{\"name\":\"";
        static constexpr char kMiddle[] = "\",\"string\":\"";
        const auto at = [this](const char* q, const char* text, std::size_t n) {
            return std::size_t(end_ - q) >= n && std::memcmp(q, text, n) == 0;
        };
        const auto plain = [this](const char*& q, uchar& high) {
            while (q < end_ && kPlain[uchar(*q)]) high |= uchar(*q++);
        };
        const char* q = p_;
        if (!at(q, kHead, sizeof kHead - 1)) return false;
        const char* name = q += sizeof kHead - 1;
        uchar nameHigh = 0;
        plain(q, nameHigh);
        const char* nameEnd = q;
        if (!at(q, kMiddle, sizeof kMiddle - 1)) return false;
        const char* text = q += sizeof kMiddle - 1;
        uchar textHigh = 0;
        plain(q, textHigh);
        const char* textEnd = q;
        if (!at(q, "\"}", 2)) return false;
        QString n, t;
        if (!finish(QByteArrayView(name, nameEnd - name), nameHigh < 0x80, &n) ||
            !finish(QByteArrayView(text, textEnd - text), textHigh < 0x80, &t))
            return false;
        p_ = q + 2;
        values.push_back({std::move(n), ValueType::String, std::move(t), 0});
        return true;
    }

    // A string value, or any other value skipped (then the text is "").
    bool stringOrSkip(int depth, QString& out, bool& isString) {
        out.clear();
        isString = peek('"');
        return isString ? string(out) : skip(depth);
    }

    // A number that is an integer (0 for any other value).
    bool integerOrSkip(int depth, qint64& out) {
        out = 0;
        if (p_ < end_ && (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))) {
            bool integral = false;
            double d = 0;
            qint64 i = 0;
            if (!number(integral, i, d)) return false;
            if (integral)
                out = i;
            else if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 &&
                     d < 9223372036854775808.0)
                out = static_cast<qint64>(d);
            return true;
        }
        return skip(depth);
    }

    bool number(bool& integral, qint64& i, double& d) {
        const char* start = p_;
        if (peek('-')) ++p_;
        if (peek('0')) {
            ++p_;
        } else {
            if (!(p_ < end_ && *p_ >= '1' && *p_ <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        bool plain = true;
        if (peek('.')) {
            plain = false;
            ++p_;
            if (!(p_ < end_ && *p_ >= '0' && *p_ <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (peek('e') || peek('E')) {
            plain = false;
            ++p_;
            if (peek('+') || peek('-')) ++p_;
            if (!(p_ < end_ && *p_ >= '0' && *p_ <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        // Integers of up to 18 digits, the common case, need no copy of their text.
        const char* digits = *start == '-' ? start + 1 : start;
        if (plain && p_ - digits <= 18) {
            qint64 v = 0;
            for (const char* q = digits; q < p_; ++q) v = v * 10 + (*q - '0');
            i = digits == start ? v : -v;
            integral = true;
            return true;
        }
        const QByteArray token(start, p_ - start);
        bool ok = false;
        i = plain ? token.toLongLong(&ok) : 0;
        integral = ok;
        if (!integral) d = token.toDouble();
        return true;
    }

    // A string at the cursor (the opening quote included), as text.
    bool string(QString& out) {
        QByteArrayView bytes;
        return stringBytes(bytes, &out);
    }

    // A string at the cursor (the opening quote included), unescaped, as bytes: a view of the
    // text itself when it holds no escape, else of a buffer that the next string reuses. With text
    // given, also decoded into it. False for a bad string or bytes that are not UTF-8.
    bool stringBytes(QByteArrayView& out, QString* text = nullptr) {
        if (!peek('"')) return false;
        ++p_;
        const char* run = p_;
        // The common case: no escape.
        uchar high = 0;
        const char* q = p_;  // a local cursor stays in a register
        while (q < end_ && kPlain[uchar(*q)]) high |= uchar(*q++);
        p_ = q;
        if (peek('"')) {
            out = QByteArrayView(run, p_ - run);
            ++p_;
            return finish(out, high < 0x80, text);
        }
        QByteArray& bytes = scratch_;
        bytes.resize(0);  // keeps the buffer
        bytes.append(run, p_ - run);
        while (p_ < end_) {
            const uchar c = uchar(*p_++);
            if (c == '"') {
                out = bytes;
                return finish(out, false, text);
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                bytes += char(c);
                continue;
            }
            if (p_ >= end_) return false;
            const char e = *p_++;
            switch (e) {
                case '"':
                    bytes += '"';
                    break;
                case '\\':
                    bytes += '\\';
                    break;
                case '/':
                    bytes += '/';
                    break;
                case 'b':
                    bytes += '\b';
                    break;
                case 'f':
                    bytes += '\f';
                    break;
                case 'n':
                    bytes += '\n';
                    break;
                case 'r':
                    bytes += '\r';
                    break;
                case 't':
                    bytes += '\t';
                    break;
                case 'u': {
                    char32_t u = 0;
                    if (!hex4(u)) return false;
                    if (u >= 0xD800 && u < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' &&
                        p_[1] == 'u') {
                        const char* back = p_;
                        p_ += 2;
                        char32_t low = 0;
                        if (hex4(low) && low >= 0xDC00 && low < 0xE000)
                            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                        else
                            p_ = back;
                    }
                    // A lone surrogate has no UTF-8 form: it becomes the replacement character.
                    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
                    bytes += QString::fromUcs4(&u, 1).toUtf8();
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // Checks the bytes of a string and decodes them when asked: ASCII needs no check.
    static bool finish(QByteArrayView bytes, bool ascii, QString* text) {
        if (!ascii) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(utf8.decode(bytes));
            if (utf8.hasError()) return false;
        }
        if (text) *text = ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        return true;
    }

    bool hex4(char32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *p_++;
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= char32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Any value, checked and passed over.
    bool skip(int depth) {
        ws();
        if (depth > kMaxDepth || p_ >= end_) return false;
        switch (*p_) {
            case '{':
                return object(depth, [&](QByteArrayView) { return skip(depth + 1); });
            case '[':
                return array(depth, [&] { return skip(depth + 1); });
            case '"': {
                QByteArrayView ignored;
                return stringBytes(ignored);
            }
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default: {
                bool integral = false;
                qint64 i = 0;
                double d = 0;
                return number(integral, i, d);
            }
        }
    }

    bool word(const char* w) {
        const qsizetype n = qsizetype(std::strlen(w));
        if (end_ - p_ < n || std::memcmp(p_, w, std::size_t(n)) != 0) return false;
        p_ += n;
        return true;
    }

    const char* p_;
    const char* end_;
    QByteArray scratch_;  // the unescaped bytes of the last string that had escapes
};

// Bytes outside strings can only be ASCII in a text that reads, so checking every string checks
// the whole text.
bool readTree(const QByteArray& text, RegistryKey& root) {
    return TreeReader(text).read(root);
}

enum class ReadResult { Ok, Missing, Corrupt };

// What tells one state of the file from another: every save renames a new file (a new inode) over
// the old one, and an edit in place changes its size or times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp stampOf(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The last tree parsed or saved per file, with the stamp of the file it came from: reading a file
// that has not changed since costs a stat and a copy instead of a parse.
struct ParsedFile {
    FileStamp stamp;
    RegistryKey root;
};

// Never destroyed: settings are also saved by objects destroyed at the program's exit.
std::mutex& parsedFilesMutex() {
    static auto* m = new std::mutex;
    return *m;
}

QHash<QString, ParsedFile>& parsedFiles() {
    static auto* files = new QHash<QString, ParsedFile>;
    return *files;
}

bool cachedTree(const QString& path, const FileStamp& stamp, RegistryKey& root) {
    std::lock_guard<std::mutex> guard(parsedFilesMutex());
    const auto it = parsedFiles().constFind(path);
    if (it == parsedFiles().cend() || !(it->stamp == stamp)) return false;
    root = it->root;
    return true;
}

void rememberTree(const QString& path, const FileStamp& stamp, const RegistryKey& root) {
    std::lock_guard<std::mutex> guard(parsedFilesMutex());
    parsedFiles().insert(path, ParsedFile{stamp, root});
}

void forgetTree(const QString& path) {
    std::lock_guard<std::mutex> guard(parsedFilesMutex());
    parsedFiles().remove(path);
}

ReadResult readFile(const QString& path, RegistryKey& root, QString* error) {
    root = RegistryKey();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && cachedTree(path, stampOf(st), root))
        return ReadResult::Ok;
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return ReadResult::Corrupt;
    }
    // Read straight into one buffer of the file's size (one more byte sees the end).
    QByteArray data;
    struct stat opened {};
    const qsizetype expected =
        ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) ? qsizetype(opened.st_size) : 0;
    data.resize(qBound<qsizetype>(65536, expected + 1, qsizetype(1) << 30));
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + used, std::size_t(data.size() - used));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += n;
    }
    data.resize(used);
    // The stamp of the very file that was read.
    const bool stamped = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!readTree(data, root)) {
        root = RegistryKey();
        if (error) *error = QStringLiteral("unreadable settings file: ") + path;
        forgetTree(path);
        return ReadResult::Corrupt;
    }
    if (stamped) rememberTree(path, stampOf(st), root);
    return ReadResult::Ok;
}

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

void syncFolder(const QString& folder) {
    int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// A save writes "<file>.save-XXXXXX" (mkstemp) and renames it over the file.
constexpr const char* kTempInfix = ".save-";

std::chrono::milliseconds& lockWaitLimit() {
    static std::chrono::milliseconds limit{5000};
    return limit;
}

// Holds an exclusive flock on a file for its lifetime; gives up after the wait limit.
class FileLock {
public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + lockWaitLimit();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                timedOut_ = errno == EWOULDBLOCK;
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    bool held() const { return fd_ >= 0; }
    bool timedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool timedOut_ = false;
};

// Removes temporary files a save killed before its rename left beside the file. Only called
// under the lock, when no other save can have one open.
void removeStaleTemporaries(const QFileInfo& info) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QString prefix = info.fileName() + QLatin1String(kTempInfix);
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({prefix + QStringLiteral("??????")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        if (pattern.match(name.mid(prefix.size())).hasMatch())
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

}  // namespace

QString RegistryStore::defaultFilePath() {
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/folionix/registry.json");
}

bool RegistryStore::parseText(const QByteArray& text, RegistryKey& root) {
    root = RegistryKey();
    if (readTree(text, root)) return true;
    root = RegistryKey();
    return false;
}

QByteArray RegistryStore::formatText(const RegistryKey& root) {
    return fileText(root);
}

void RegistryStore::setLockWaitLimit(std::chrono::milliseconds limit) {
    lockWaitLimit() = limit;
}

void RegistryStore::setBeforeRenameHook(std::function<void()> hook) {
    beforeRenameHook() = std::move(hook);
}

RegistryKey RegistryStore::read(QString* error) const {
    RegistryKey root;
    readFile(filePath_, root, error);
    return root;
}

bool RegistryStore::edit(const std::function<void(RegistryKey& root)>& change,
                         QString* error) const {
    const QFileInfo info(filePath_);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    FileLock lock(filePath_ + QStringLiteral(".lock"));
    if (!lock.held()) {
        if (error)
            *error = lock.timedOut() ? QStringLiteral(
                                           "The settings file %1 is locked by another process; "
                                           "gave up waiting after %2 ms.")
                                           .arg(filePath_)
                                           .arg(lockWaitLimit().count())
                                     : QStringLiteral("cannot lock ") + filePath_;
        return false;
    }
    removeStaleTemporaries(info);
    RegistryKey root;
    const ReadResult state = readFile(filePath_, root, nullptr);
    if (state == ReadResult::Corrupt) {
        // Keep what we could not read, so that replacing it loses nothing for good.
        const QString aside = filePath_ + QStringLiteral(".corrupt");
        ::rename(QFile::encodeName(filePath_).constData(), QFile::encodeName(aside).constData());
        root = RegistryKey();
    }
    const RegistryKey before = root;  // shared: costs nothing
    change(root);
    // A change that leaves the tree as it is on disk has nothing to write.
    if (state == ReadResult::Ok && root == before) return true;

    const QByteArray data = fileText(root);

    QByteArray tmpl =
        QFile::encodeName(filePath_ + QLatin1String(kTempInfix) + QStringLiteral("XXXXXX"));
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error) *error = QStringLiteral("cannot create a temporary file beside ") + filePath_;
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    ::close(fd);
    try {
        if (!written) throw std::runtime_error("cannot write the temporary settings file");
        if (beforeRenameHook()) beforeRenameHook()();
        if (::rename(tmpl.constData(), QFile::encodeName(filePath_).constData()) != 0)
            throw std::runtime_error(std::strerror(errno));
    } catch (const std::exception& e) {
        ::unlink(tmpl.constData());
        if (error) *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    syncFolder(folder);
    // Still under the lock: the file is the one just written, so the next read needs no parse.
    struct stat st {};
    if (::stat(QFile::encodeName(filePath_).constData(), &st) == 0)
        rememberTree(filePath_, stampOf(st), root);
    else
        forgetTree(filePath_);
    return true;
}

}  // namespace fxn::settings

// The object layer of the PDF writer.
#include "pdf/PdfObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <QTemporaryFile>

#include "pdf/PdfDocument.h"
#include "pdf/PdfEncryption.h"
#include "pdf/PdfFonts.h"

namespace fxn {

namespace {

// Unicode values of the code page 1252 bytes 0x80 to 0x9F (0 where the code page has none).
const char16_t kWinAnsi80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const char kHex[] = "0123456789ABCDEF";

// The decimal digits of a value into out, least significant first; their count.
int ReversedDigits(uint64_t value, char* out) {
    // The loop body runs before the test, so 0 yields the single digit "0" rather than nothing.
    // The largest 64-bit value has 20 digits, which fits the 24 and 32 byte arrays the callers
    // pass.
    int n = 0;
    do {
        out[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    return n;
}

// The classic default colours of the system colour indexes (0x00BBGGRR).
const int32_t kSystemColours[31] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xF0F0F0};

}  // namespace

// Bytes below 0x80 and from 0xA0 up equal their Unicode value; the range between goes through a
// linear search of kWinAnsi80. U+20AC is found at k = 0 and becomes byte 0x80. On false, byte is
// left unset, so callers must test the result before using it.
bool PdfCharToWinAnsi(char32_t c, uint8_t& byte) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = uint8_t(c);
        return true;
    }
    for (int k = 0; k < 32; ++k)
        if (kWinAnsi80[k] && kWinAnsi80[k] == c) {
            byte = uint8_t(0x80 + k);
            return true;
        }
    return false;
}

// The inverse of PdfCharToWinAnsi. A byte without a character in the code page, such as 0x81,
// comes back as 0.
char16_t PdfWinAnsiToChar(uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) return kWinAnsi80[byte - 0x80];
    return byte;
}

QByteArray PdfToWinAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // Iterating over UCS-4 makes a surrogate pair one character, so a character outside the basic
    // plane becomes one '?' and not two.
    for (char32_t c : text.toUcs4()) {
        uint8_t b;
        out.append(PdfCharToWinAnsi(c, b) ? char(b) : '?');
    }
    return out;
}

QString PdfFromWinAnsi(const QByteArray& text) {
    QString out;
    out.reserve(text.size());
    for (char c : text) out.append(QChar(PdfWinAnsiToChar(uint8_t(c))));
    return out;
}

namespace {

// Converts with iconv; false when the conversion is not available.
bool Iconv(const char* to, const char* from, const QByteArray& in, QByteArray& out) {
    // The descriptor is the only resource here that needs closing by hand; once it is open, the
    // loop leaves by break alone so that iconv_close is reached.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    // Room for four output bytes per input byte plus a margin; the surplus is cut off below, once
    // dst shows how much was written.
    out.resize(in.size() * 4 + 8);
    char* src = const_cast<char*>(in.constData());
    char* dst = out.data();
    size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // iconv advances src and dst itself up to the place where it stopped. A result other than
        // -1 means the whole input was consumed.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
        // EILSEQ is an invalid or unconvertible sequence and EINVAL one cut short at the end of
        // the input; both are stepped over. After another error, such as a full output buffer, the
        // text converted so far is kept and the function still returns true.
        if (errno != EILSEQ && errno != EINVAL) break;
        ++src, --srcLeft;  // an unmappable byte is dropped
        // The skipped byte leaves a question mark in its place, so a bad byte between A and B
        // gives "A?B".
        if (dstLeft) *dst++ = '?', --dstLeft;
    }
    out.resize(qsizetype(dst - out.data()));
    iconv_close(cd);
    return true;
}

}  // namespace

// Goes through UTF-8 with an iconv name such as "CP1251". Code page 1252 uses the built-in table,
// which also serves as the fallback when iconv does not know the requested page.
QString PdfFromCodePage(const QByteArray& text, int codePage) {
    QByteArray utf8;
    if (codePage == 1252 ||
        !Iconv("UTF-8", ("CP" + QByteArray::number(codePage)).constData(), text, utf8))
        return PdfFromWinAnsi(text);
    return QString::fromUtf8(utf8);
}

// Mirrors PdfFromCodePage, with the same fallback: if iconv cannot open the code page, the text is
// written as code page 1252 and characters outside that become '?'.
QByteArray PdfToCodePage(const QString& text, int codePage) {
    QByteArray out;
    if (codePage == 1252 ||
        !Iconv(("CP" + QByteArray::number(codePage)).constData(), "UTF-8", text.toUtf8(), out))
        return PdfToWinAnsi(text);
    return out;
}

// ---- objects

void TPdfObject::WriteBody(TPdfWrite& w) {
    // Tells the document which numbered object is being written, since strings and streams are
    // encrypted with a key for the current object. A direct object has no number and leaves the
    // setting alone, so its strings use the key of the object that contains it. Overrides must
    // therefore call this before they write content.
    if (FObjectNumber >= 1 && w.Doc()) w.Doc()->SetCurrentObject(FObjectNumber, FGenerationNumber);
}

// The type follows from the number: 1 and up makes the object indirect, anything lower makes it
// direct again. Virtual objects set their type in their constructor instead.
void TPdfObject::SetObjectNumber(int value) {
    FObjectNumber = value;
    if (value >= 1) {
        FObjectType = otIndirectObject;
    } else {
        FObjectType = otDirectObject;
    }
}

// Writes the object as it appears inside another one: a direct object in full, an indirect or
// virtual one as a reference such as "12 0 R".
void TPdfObject::WriteTo(TPdfWrite& w) {
    if (FObjectType == otDirectObject) {
        WriteBody(w);
    } else {
        w.Add(int64_t(FObjectNumber)).Add(' ').Add(int64_t(FGenerationNumber)).Add(" R");
    }
}

// Writes the definition that references point to, "12 0 obj" through "endobj". Only a registered
// object qualifies, because a direct one has no number and a virtual one has no content of its
// own.
void TPdfObject::WriteValueTo(TPdfWrite& w) {
    if (FObjectType != otIndirectObject) throw EPdfInvalidOperation(QStringLiteral("WriteValueTo"));
    w.Add(int64_t(FObjectNumber)).Add(' ').Add(int64_t(FGenerationNumber)).Add(" obj\n");
    WriteBody(w);
    w.Add("\nendobj\n");
}

void TPdfNull::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add("null");
}

void TPdfBoolean::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add(Value ? "true" : "false");
}

void TPdfNumber::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add(int64_t(Value));
}

void TPdfReal::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add(Value);
}

void TPdfText::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add('(').AddEscapeContent(Value).Add(')');
}

// Chooses the form for the whole string: a literal in code page 1252 if each character fits,
// otherwise UTF-16 in hex. One character that does not fit is enough to switch, so nothing may be
// written to w before the loop has ended.
void TPdfTextUTF8::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    const QString text = QString::fromUtf8(Value);
    QByteArray ansi;
    ansi.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        uint8_t b;
        if (!PdfCharToWinAnsi(c, b)) {
            // Starts again from the full text, not from the characters still to come; the partly
            // filled ansi buffer is dropped.
            w.AddToUnicodeHex(text);
            return;
        }
        ansi.append(char(b));
    }
    w.Add('(').AddEscapeContent(ansi).Add(')');
}

void TPdfRawText::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add(Value);
}

// Uses AddEscape directly where TPdfText uses AddEscapeContent, so this string stays unencrypted
// even in an encrypted document.
void TPdfClearText::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add('(').AddEscape(Value.constData(), Value.size()).Add(')');
}

void TPdfName::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add('/').AddEscapeName(Value);
}

TPdfVirtualObject::TPdfVirtualObject(int objectNumber) {
    FObjectNumber = objectNumber;
    FObjectType = otVirtualObject;
}

// ---- arrays

TPdfArray::TPdfArray(TPdfObjectMgr* registry, std::initializer_list<int> values)
    : FObjectMgr(registry) {
    for (int v : values) AddItem(std::make_unique<TPdfNumber>(v));
}

TPdfArray::TPdfArray(TPdfObjectMgr* registry, const uint16_t* values, int count)
    : FObjectMgr(registry) {
    for (int k = 0; k < count; ++k) AddItem(std::make_unique<TPdfNumber>(values[k]));
}

std::unique_ptr<TPdfArray> TPdfArray::CreateNames(TPdfObjectMgr* registry,
                                                  std::initializer_list<const char*> names) {
    auto a = std::make_unique<TPdfArray>(registry);
    for (const char* n : names) a->AddItem(std::make_unique<TPdfName>(n));
    return a;
}

std::unique_ptr<TPdfArray> TPdfArray::CreateReals(TPdfObjectMgr* registry,
                                                  std::initializer_list<double> values) {
    auto a = std::make_unique<TPdfArray>(registry);
    for (double v : values) a->AddItem(std::make_unique<TPdfReal>(v));
    return a;
}

void TPdfArray::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add('[');
    for (size_t k = 0; k < FArray.size(); ++k) {
        TPdfObject* item = FArray[k].get();
        // The blank separates tokens that would otherwise run together: 1 and 2 must become "1 2",
        // not "12". Items that open with a delimiter do without it.
        if (k > 0 && !item->StartsWithDelimiter()) w.Add(' ');
        item->WriteTo(w);
    }
    w.Add(']');
}

// Takes ownership of a direct item. A registered one is replaced by a virtual object with its
// number, and the smart pointer gives it up undeleted. Returns the index of the new item.
int TPdfArray::AddItem(std::unique_ptr<TPdfObject> item) {
    if (!item) throw EPdfInvalidValue(QStringLiteral("AddItem"));
    if (item->ObjectType() != otDirectObject) {
        FArray.push_back(std::make_unique<TPdfVirtualObject>(item->ObjectNumber()));
        item.release();  // owned by its registry entry
    } else {
        FArray.push_back(std::move(item));
    }
    return int(FArray.size()) - 1;
}

// The raw pointer form appends references to registered objects. A direct item is accepted only if
// the array already holds it, and then its present index is returned; taking any other would leave
// its ownership unclear, so that throws.
int TPdfArray::AddItem(TPdfObject* item) {
    if (!item) throw EPdfInvalidValue(QStringLiteral("AddItem"));
    if (item->ObjectType() != otDirectObject) {
        FArray.push_back(std::make_unique<TPdfVirtualObject>(item->ObjectNumber()));
        return int(FArray.size()) - 1;
    }
    for (size_t k = 0; k < FArray.size(); ++k)
        if (FArray[k].get() == item) return int(k);
    throw EPdfInvalidValue(QStringLiteral("AddItem"));
}

void TPdfArray::InsertItem(int index, std::unique_ptr<TPdfObject> item) {
    if (!item) throw EPdfInvalidValue(QStringLiteral("InsertItem"));
    // An index out of range is moved to the nearest end: -1 inserts at the front, and a value past
    // the end appends.
    index = std::clamp(index, 0, int(FArray.size()));
    if (item->ObjectType() != otDirectObject) {
        FArray.insert(FArray.begin() + index,
                      std::make_unique<TPdfVirtualObject>(item->ObjectNumber()));
        item.release();
    } else {
        FArray.insert(FArray.begin() + index, std::move(item));
    }
}

void TPdfArray::InsertItem(int index, TPdfObject* item) {
    if (!item) throw EPdfInvalidValue(QStringLiteral("InsertItem"));
    index = std::clamp(index, 0, int(FArray.size()));
    if (item->ObjectType() != otDirectObject) {
        FArray.insert(FArray.begin() + index,
                      std::make_unique<TPdfVirtualObject>(item->ObjectNumber()));
        return;
    }
    // A direct item that is already in the array stays where it is; index has no effect on it.
    for (auto& p : FArray)
        if (p.get() == item) return;
    throw EPdfInvalidValue(QStringLiteral("InsertItem"));
}

// Looks through virtual objects to the real one in the registry. The result is null if the array
// has no registry or the object is no longer held there, so callers must check. An index out of
// range throws from at().
TPdfObject* TPdfArray::Items(int index) const {
    TPdfObject* item = FArray.at(size_t(index)).get();
    if (item->ObjectType() == otVirtualObject)
        return FObjectMgr ? FObjectMgr->GetObject(item->ObjectNumber()) : nullptr;
    return item;
}

// Sees names stored directly in the array; a reference to a registered name is not followed. The
// pointer stays owned by the array.
TPdfName* TPdfArray::FindName(const QByteArray& name) const {
    for (auto& p : FArray)
        if (auto* n = dynamic_cast<TPdfName*>(p.get()); n && n->Value == name) return n;
    return nullptr;
}

// Removes the first match only; a name that occurs twice needs two calls.
bool TPdfArray::RemoveName(const QByteArray& name) {
    for (auto it = FArray.begin(); it != FArray.end(); ++it)
        if (auto* n = dynamic_cast<TPdfName*>(it->get()); n && n->Value == name) {
            FArray.erase(it);
            return true;
        }
    return false;
}

// ---- dictionaries

TPdfDictionaryElement::TPdfDictionaryElement(const QByteArray& key,
                                             std::unique_ptr<TPdfObject> value, bool internal)
    : FKey(key), FValue(std::move(value)), FIsInternal(internal) {
    if (!FValue) throw EPdfInvalidValue(QStringLiteral("TPdfDictionaryElement"));
}

// Writes the entries without the enclosing brackets, so that callers can put text written ahead or
// a second dictionary between them. Duplicate keys across the two dictionaries are not merged.
void TPdfDictionary::WriteEntries(TPdfWrite& w, TPdfDictionary* secondary) {
    for (auto& e : FArray) {
        // Internal entries can be looked up with Find but never reach the output.
        if (e->FIsInternal) continue;
        e->FKey.WriteBody(w);
        // Without the blank a number would become part of the key: "/Count 3" would read as the
        // name Count3.
        if (!e->FValue->StartsWithDelimiter()) w.Add(' ');
        e->FValue->WriteTo(w);
    }
    // The null argument keeps this to one level: a secondary dictionary cannot bring in a further
    // one.
    if (secondary) secondary->WriteEntries(w, nullptr);
}

// The start of the dictionary's text: a plain "<<", or the stored bytes, which already begin with
// "<<" and hold the entries written earlier. A negative size means nothing has been stored yet.
QByteArray TPdfDictionary::opening(TPdfDocument* doc) const {
    if (FWrittenAhead.Size < 0) return QByteArrayLiteral("<<");
    if (!doc) throw EPdfInvalidOperation(QStringLiteral("TPdfAheadStore"));
    return doc->AheadStore().Get(FWrittenAhead);
}

void TPdfDictionary::WriteBody(TPdfWrite& w) {
    TPdfObject::WriteBody(w);
    w.Add(opening(w.Doc()));
    WriteEntries(w, nullptr);
    w.Add(">>");
}

// Moves the entries out of memory as finished text in the document's store, leaving out the
// closing ">>". Entries added later follow that text in WriteBody. Once stored, entries can no
// longer be found, replaced or removed by key, since Find and RemoveItem look at FArray alone.
void TPdfDictionary::WriteAhead(TPdfDocument* doc) {
    // Nothing has been added since the last call, so the stored span still holds the complete
    // text.
    if (FArray.empty() && FWrittenAhead.Size >= 0) return;
    TPdfWrite text(doc);
    TPdfObject::WriteBody(text);  // the object whose key encrypts the strings
    text.Add(opening(doc));
    WriteEntries(text, nullptr);
    // The new text begins with what opening returned, so it contains the earlier entries too and
    // the new span replaces the old one. The old bytes stay in the store unused.
    FWrittenAhead = doc->AheadStore().Put(text.ToPDFString());
    FArray.clear();
    FArray.shrink_to_fit();
}

TPdfDictionaryElement* TPdfDictionary::Find(const QByteArray& key) const {
    for (auto& e : FArray)
        if (e->FKey.Value == key) return e.get();
    return nullptr;
}

void TPdfDictionary::AddItem(const QByteArray& key, std::unique_ptr<TPdfObject> value,
                             bool internal) {
    if (!value) throw EPdfInvalidValue(QStringLiteral("TPdfDictionaryElement"));
    // Replaces an existing entry, which moves the key to the end of the list. The null check comes
    // first, so a rejected value leaves the old entry in place.
    RemoveItem(key);
    if (value->ObjectType() != otDirectObject) {
        // The number has to be read before release, which empties the pointer.
        int number = value->ObjectNumber();
        value.release();  // owned by its registry entry
        value = std::make_unique<TPdfVirtualObject>(number);
    }
    FArray.push_back(std::make_unique<TPdfDictionaryElement>(key, std::move(value), internal));
}

// For objects the registry already owns: just a reference is stored. A direct object is refused
// because nothing would own it.
void TPdfDictionary::AddItem(const QByteArray& key, TPdfObject* registered) {
    if (!registered || registered->ObjectType() == otDirectObject)
        throw EPdfInvalidValue(QStringLiteral("TPdfDictionaryElement"));
    RemoveItem(key);
    FArray.push_back(std::make_unique<TPdfDictionaryElement>(
        key, std::make_unique<TPdfVirtualObject>(registered->ObjectNumber()), false));
}

void TPdfDictionary::AddItem(const QByteArray& key, const char* name) {
    AddItem(key, std::make_unique<TPdfName>(name));
}

void TPdfDictionary::AddItem(const QByteArray& key, int32_t value) {
    AddItem(key, std::make_unique<TPdfNumber>(value));
}

void TPdfDictionary::AddItemText(const QByteArray& key, const QByteArray& text) {
    AddItem(key, std::make_unique<TPdfText>(text));
}

void TPdfDictionary::AddItemTextUTF8(const QByteArray& key, const QByteArray& utf8) {
    AddItem(key, std::make_unique<TPdfTextUTF8>(utf8));
}

void TPdfDictionary::AddItemTextString(const QByteArray& key, const QString& text) {
    AddItem(key, std::make_unique<TPdfTextString>(text));
}

// Resolves a reference to the registered object, so callers need not know how a value is stored.
// Null means the key is missing, there is no registry, or the registry no longer holds the object.
TPdfObject* TPdfDictionary::ValueByName(const QByteArray& key) const {
    TPdfDictionaryElement* e = Find(key);
    if (!e) return nullptr;
    TPdfObject* v = e->FValue.get();
    if (v->ObjectType() == otVirtualObject)
        return FObjectMgr ? FObjectMgr->GetObject(v->ObjectNumber()) : nullptr;
    return v;
}

// The typed lookups return null both for a missing key and for a value of another type. TPdfNumber
// and TPdfReal are looked up separately, so callers must ask for the type that was stored.
TPdfNumber* TPdfDictionary::PdfNumberByName(const QByteArray& key) const {
    return dynamic_cast<TPdfNumber*>(ValueByName(key));
}
TPdfText* TPdfDictionary::PdfTextByName(const QByteArray& key) const {
    return dynamic_cast<TPdfText*>(ValueByName(key));
}
TPdfReal* TPdfDictionary::PdfRealByName(const QByteArray& key) const {
    return dynamic_cast<TPdfReal*>(ValueByName(key));
}
TPdfName* TPdfDictionary::PdfNameByName(const QByteArray& key) const {
    return dynamic_cast<TPdfName*>(ValueByName(key));
}
TPdfDictionary* TPdfDictionary::PdfDictionaryByName(const QByteArray& key) const {
    return dynamic_cast<TPdfDictionary*>(ValueByName(key));
}
TPdfArray* TPdfDictionary::PdfArrayByName(const QByteArray& key) const {
    return dynamic_cast<TPdfArray*>(ValueByName(key));
}
TPdfBoolean* TPdfDictionary::PdfBooleanByName(const QByteArray& key) const {
    return dynamic_cast<TPdfBoolean*>(ValueByName(key));
}

// A missing key, a value of another type and an empty text all give an empty result here.
QByteArray TPdfDictionary::PdfTextValueByName(const QByteArray& key) const {
    TPdfText* t = PdfTextByName(key);
    return t ? t->Value : QByteArray();
}

QByteArray TPdfDictionary::PdfTextUTF8ValueByName(const QByteArray& key) const {
    auto* t = dynamic_cast<TPdfTextUTF8*>(ValueByName(key));
    return t ? t->Value : QByteArray();
}

QString TPdfDictionary::PdfTextStringValueByName(const QByteArray& key) const {
    auto* t = dynamic_cast<TPdfTextUTF8*>(ValueByName(key));
    return t ? QString::fromUtf8(t->Value) : QString();
}

void TPdfDictionary::RemoveItem(const QByteArray& key) {
    for (auto it = FArray.begin(); it != FArray.end(); ++it)
        if ((*it)->FKey.Value == key) {
            // An indirect object belongs to its registry entry; letting the element delete it
            // would leave the registry with a dangling pointer.
            if ((*it)->FValue->ObjectType() == otIndirectObject) (*it)->FValue.release();
            FArray.erase(it);
            return;
        }
}

QByteArray TPdfDictionary::TypeOf() const {
    TPdfName* n = PdfNameByName("Type");
    return n ? n->Value : QByteArray();
}

// ---- bytes written ahead

TPdfAheadStore::TPdfAheadStore() = default;
TPdfAheadStore::~TPdfAheadStore() = default;

// Appends the bytes and returns where they lie. The first call picks the storage: a temporary
// file, or memory if the file cannot be opened. Later calls keep to it, because spans are offsets
// into that one storage.
TPdfAheadStore::Span TPdfAheadStore::Put(const QByteArray& bytes) {
    if (!FFile && FEnd == 0) {
        auto file = std::make_unique<QTemporaryFile>();
        if (file->open()) FFile = std::move(file);
    }
    // Taken before FEnd moves on. Storing 5 bytes and then 3 gives the spans {0, 5} and {5, 3}.
    Span span{FEnd, qint32(bytes.size())};
    if (FFile) {
        // Reads move the position: writes go at the end.
        if ((FFile->pos() != FEnd && !FFile->seek(FEnd)) || FFile->write(bytes) != bytes.size())
            throw EPdfInvalidOperation(QStringLiteral("TPdfAheadStore"));
    } else {
        FMemory.append(bytes);
    }
    // Reached only after a successful write, so a failed one does not advance the recorded end.
    FEnd += bytes.size();
    return span;
}

// Reads a span that Put returned. A short read throws, since truncated text would damage the PDF
// unnoticed. In file mode this moves the file position, which Put corrects before it writes.
QByteArray TPdfAheadStore::Get(Span span) {
    if (span.Size <= 0) return {};
    if (!FFile) return FMemory.mid(span.At, span.Size);
    QByteArray bytes;
    if (!FFile->seek(span.At) || (bytes = FFile->read(span.Size)).size() != span.Size)
        throw EPdfInvalidOperation(QStringLiteral("TPdfAheadStore"));
    return bytes;
}

// ---- writer

TPdfWrite::TPdfWrite(TPdfDocument* doc, PdfPipeline* dest, qint64 destPosition)
    : FDest(dest), FDestPosition(destPosition), FDoc(doc) {}

// Writes into the writer's own FMemory through a pipeline it owns; this is the form whose result
// ToPDFString returns.
TPdfWrite::TPdfWrite(TPdfDocument* doc)
    : FOwnDest(std::make_unique<PdfPipelineBuffer>(FMemory)), FDestPosition(0), FDoc(doc) {
    FDest = FOwnDest.get();
}

TPdfWrite::~TPdfWrite() = default;

// Passes the buffered bytes on and empties the buffer. FDestPosition counts bytes already handed
// to FDest, so it lags behind while Buf holds data.
void TPdfWrite::Save() {
    if (B > Buf) {
        FDest->Write(Buf, B - Buf);
        FDestPosition += B - Buf;
        B = Buf;
    }
}

// The flush is needed because FMemory lacks whatever is still in Buf.
QByteArray TPdfWrite::ToPDFString() {
    Save();
    return FMemory;
}

// Drops both the buffered and the stored bytes and starts again at position 0. Offsets taken
// earlier no longer apply.
void TPdfWrite::Clear() {
    B = Buf;
    FMemory.clear();
    FMemory.squeeze();
    FDestPosition = 0;
}

TPdfWrite& TPdfWrite::Add(int64_t value) {
    Room(24);
    if (value >= 0 && value < 10) {
        *B++ = char('0' + value);
        return *this;
    }
    const bool negative = value < 0;
    char digits[24];
    // Adding 1 before negating keeps the smallest int64_t from overflowing, since its magnitude
    // does not fit the signed type. For -15: -(-14) + 1 = 15.
    int n = ReversedDigits(negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value), digits);
    if (negative) *B++ = '-';
    while (n) *B++ = digits[--n];
    return *this;
}

// Pads with zeros to a fixed width and adds a blank, as the cross-reference table needs: 15 with
// 10 digits gives "0000000015 ". Negative values are written as 0, and a longer number is not cut.
TPdfWrite& TPdfWrite::Add(int64_t value, int digitCount) {
    Room(16 + digitCount);
    char digits[24];
    int n = ReversedDigits(uint64_t(std::max<int64_t>(value, 0)), digits);
    for (int k = n; k < digitCount; ++k) *B++ = '0';
    while (n) *B++ = digits[--n];
    *B++ = ' ';
    return *this;
}

TPdfWrite& TPdfWrite::Add(const char* text) {
    return Add(text, qint64(std::strlen(text)));
}

TPdfWrite& TPdfWrite::Add(const char* data, qint64 len) {
    if (len <= 0) return *this;
    // Flushing first keeps the order of the output. If the data exceeds even the empty buffer, it
    // goes straight to the destination without a copy.
    if (BEnd - B < len) {
        Save();
        if (BEnd - B < len) {
            FDest->Write(data, len);
            FDestPosition += len;
            return *this;
        }
    }
    std::memcpy(B, data, size_t(len));
    B += len;
    return *this;
}

TPdfWrite& TPdfWrite::Add(double value) {
    Room(32);
    const double scaled = std::round(value * 100.0);
    if (!std::isfinite(scaled)) return Add('0');  // no number to write
    // Beyond this size the scaled value approaches the limit of int64_t, so Qt formats the number
    // instead.
    if (std::fabs(scaled) > 9e17) {
        Add(QByteArray::number(value, 'f', 2));
        return *this;
    }
    int64_t cents = int64_t(scaled);
    if (cents < 0) {
        *B++ = '-';
        cents = -cents;
    }
    Add(int64_t(cents / 100));
    const int frac = int(cents % 100);
    if (frac) {
        *B++ = '.';
        *B++ = char('0' + frac / 10);
        // The tens digit is needed even when it is 0, as in ".05"; the last digit is left out when
        // it is 0.
        if (frac % 10) *B++ = char('0' + frac % 10);
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddWithSpace(double value) {
    // Cuts off before rounding: 0.007 becomes "0 " here, while Add would round it to 0.01.
    if (std::fabs(value) < 0.01) return Add("0 ");
    return Add(value).Add(' ');
}

TPdfWrite& TPdfWrite::AddWithSpace(double value, int decimals) {
    // value * 10^decimals rounded to the nearest integer, digits written straight into the
    // buffer. That is the correctly rounded result unless the product lies so near a half that
    // its own rounding error could decide: those, huge and non-finite values go through Qt's
    // formatting (which rounds an exact half away from zero).
    static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals >= 0 && decimals <= 9) {
        const double scaled = std::fabs(value * kPow10[decimals]);
        const double whole = std::floor(scaled);
        // The bound of 1e15 keeps the product within the range where a double still has a
        // fractional part. The second test compares the distance from a half with a tolerance that
        // grows with the value. NaN fails the first comparison and so takes the slow path too.
        if (scaled < 1e15 && std::fabs(scaled - whole - 0.5) > scaled * 0x1p-50) {
            const uint64_t n = uint64_t(whole) + (scaled - whole > 0.5 ? 1 : 0);
            Room(48);
            if (n != 0 && value < 0) *B++ = '-';  // no "-0.000000"
            char digits[32];
            int count = ReversedDigits(n, digits);
            while (count <= decimals) digits[count++] = '0';
            while (count > decimals) *B++ = digits[--count];
            if (decimals > 0) *B++ = '.';
            while (count > 0) *B++ = digits[--count];
            *B++ = ' ';
            return *this;
        }
    }
    QByteArray text = QByteArray::number(value, 'f', decimals);
    // True when the characters after the minus sign are just zeros and points, so the number has
    // rounded to zero.
    if (text.startsWith('-') && text.count('0') + text.count('.') == text.size() - 1)
        text.remove(0, 1);  // no "-0.000000"
    return Add(text).Add(' ');
}

TPdfWrite& TPdfWrite::AddHex(const QByteArray& bytes) {
    for (char c : bytes) {
        Room(2);
        *B++ = kHex[uint8_t(c) >> 4];
        *B++ = kHex[uint8_t(c) & 15];
    }
    return *this;
}

// Reverses the byte order of each pixel, from blue, green, red in memory to red, green, blue in
// the output. increment is the distance between pixels, so 4 skips a fourth byte.
TPdfWrite& TPdfWrite::AddRGB(const uint8_t* pixels, int increment, int count) {
    for (int k = 0; k < count; ++k, pixels += increment) {
        Room(3);
        *B++ = char(pixels[2]);
        *B++ = char(pixels[1]);
        *B++ = char(pixels[0]);
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddColorStr(int32_t colour) {
    // A negative value stands for a system colour, with the index in its low byte; the remainder
    // keeps the lookup inside the table. 0x80000005 selects entry 5, white, and is written as "1 1
    // 1 ".
    if (colour < 0) colour = kSystemColours[(colour & 0xFF) % 31];
    // Red is the lowest byte, so shifting upwards yields the order red, green, blue. 0x0000FF
    // gives "1 0 0 ".
    AddWithSpace((colour & 0xFF) / 255.0);
    AddWithSpace(((colour >> 8) & 0xFF) / 255.0);
    AddWithSpace(((colour >> 16) & 0xFF) / 255.0);
    return *this;
}

TPdfWrite& TPdfWrite::AddIso8601(const QDateTime& dt) {
    return Add(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1());
}

// Big-endian, highest byte first, as cross-reference streams require. Only the low byteSize bytes
// are kept: 0x0123 in 2 bytes is 01 23, and -1 fills the field with FF.
TPdfWrite& TPdfWrite::AddIntegerBin(int64_t value, int byteSize) {
    Room(16);
    for (int k = byteSize - 1; k >= 0; --k) *B++ = char((uint64_t(value) >> (8 * k)) & 0xFF);
    return *this;
}

// Escapes the content of a literal string. It goes by length, so zero bytes, which encrypted text
// may contain, do not end it.
TPdfWrite& TPdfWrite::AddEscape(const char* data, qint64 len) {
    for (qint64 k = 0; k < len; ++k) {
        if (B >= BEnd) Save();
        const char c = data[k];
        switch (c) {
            case 0:
                *B++ = '\\', *B++ = '0', *B++ = '0', *B++ = '0';
                break;
            case 8:
                *B++ = '\\', *B++ = 'b';
                break;
            case 9:
                *B++ = '\\', *B++ = 't';
                break;
            case 10:
                *B++ = '\\', *B++ = 'n';
                break;
            case 12:
                *B++ = '\\', *B++ = 'f';
                break;
            // A bare carriage return in a literal string is read back as a line feed, which would
            // change the text and ruin encrypted bytes.
            case 13:
                *B++ = '\\', *B++ = 'r';
                break;
            case '(':
            case ')':
            case '\\':
                *B++ = '\\', *B++ = c;
                break;
            default:
                *B++ = c;
        }
    }
    return *this;
}

// Encryption comes before escaping, because a reader undoes them in the opposite order. It works
// on a copy, leaving the caller's text as it was. The key depends on the object last announced by
// TPdfObject::WriteBody.
TPdfWrite& TPdfWrite::AddEscapeContent(const QByteArray& text) {
    if (FDoc && FDoc->Encryption() && !text.isEmpty()) {
        QByteArray copy(text.size(), Qt::Uninitialized);
        FDoc->Encryption()->EncryptBuffer(reinterpret_cast<const uint8_t*>(text.constData()),
                                          reinterpret_cast<uint8_t*>(copy.data()), text.size());
        return AddEscape(copy.constData(), copy.size());
    }
    return AddEscape(text.constData(), text.size());
}

// Writes bytes a name cannot hold as # and two hex digits: "A B" becomes "A#20B". The # itself is
// escaped so that it is not taken for an escape. A zero byte ends the name.
TPdfWrite& TPdfWrite::AddEscapeName(const QByteArray& name) {
    for (char ch : name) {
        const uint8_t c = uint8_t(ch);
        if (c == 0) break;
        if (B >= BEnd) Save();
        if (c < 32 || c > 126 || std::strchr("#%()/<>[]{}", c)) {
            *B++ = '#';
            *B++ = kHex[c >> 4];
            *B++ = kHex[c & 15];
        } else {
            *B++ = char(c);
        }
    }
    return *this;
}

TPdfWrite& TPdfWrite::AddEscapeText(const QByteArray& text, TPdfFont* font) {
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        if (c == 0) break;
        if (B >= BEnd) Save();
        // The no-break space is written as an ordinary one. This precedes AddUsedWinAnsiChar, so
        // the font records the character that is really output.
        if (c == 160) c = ' ';
        if (c == '(' || c == ')' || c == '\\') *B++ = '\\';
        *B++ = char(c);
        if (font) font->AddUsedWinAnsiChar(c);
    }
    return *this;
}

// Writes UTF-16BE in hex after the byte order mark FEFF, which tells readers that the string is
// Unicode.
TPdfWrite& TPdfWrite::AddToUnicodeHex(const QString& text) {
    if (FDoc && FDoc->Encryption()) {
        QByteArray bytes;
        bytes.reserve(2 + 2 * text.size());
        // The mark is part of the string and must be encrypted with it, so the bytes are collected
        // first and encrypted in place as one piece. The plain path can write "FEFF" directly.
        bytes.append(char(0xFE)).append(char(0xFF));
        for (QChar c : text) bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        FDoc->Encryption()->EncryptBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        return Add('<').AddHex(bytes).Add('>');
    }
    Add("<FEFF");
    AddUnicodeHex(reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
    return Add('>');
}

TPdfWrite& TPdfWrite::AddUnicodeHex(const char16_t* units, int count) {
    for (int k = 0; k < count; ++k) AddHex4(units[k]);
    return *this;
}

// ---- streams

TPdfStream::TPdfStream(TPdfDocument* doc, TPdfObjectMgr* registry)
    : FDoc(doc), FAttributes(registry), FWriter(std::make_unique<TPdfWrite>(doc)) {
    // A placeholder until WriteBody knows the final size.
    FAttributes.AddItem("Length", 0);
    if (doc && doc->CompressionMethod() == cmFlateDecode) FFilter = "FlateDecode";
}

// The registry owns the new stream and gives it a number; the pointer returned must not be
// deleted.
TPdfStream* TPdfStream::Create(TPdfDocument* doc) {
    return doc->Xref()->Register(std::make_unique<TPdfStream>(doc, doc->Xref()));
}

// Takes the content out of the writer so that it can be compressed before WriteBody needs it.
// False means the data is not to be deflated; it is still held in FAhead and written as it is.
// Content added to the writer after this call is not output, because WriteBody uses FAhead and
// then clears the writer.
bool TPdfStream::TakeDataAhead(PdfDeflateThread& deflater) {
    FAhead = std::make_unique<Ahead>();
    FAhead->data = FWriter->ToPDFString();
    FWriter->Clear();
    if (!deflates(FAhead->data)) return false;
    FAhead->deflated = deflater.Deflate(FAhead->data);
    return true;
}

void TPdfStream::WriteBody(TPdfWrite& w) {
    // Must come first: ObjectKeyStream further down depends on the current object number.
    TPdfObject::WriteBody(w);
    QByteArray data, body;
    bool compress = false;
    if (FAhead) {
        // Moving it into a local ends the stored state, while the data stays alive until the
        // deflated result has been fetched.
        const std::unique_ptr<Ahead> ahead = std::move(FAhead);
        data = ahead->data;
        compress = ahead->deflated.valid();
        // Waits here if the compression is still running.
        body = compress ? ahead->deflated.get() : data;
    } else {
        data = FWriter->ToPDFString();
        compress = deflates(data);
        body = compress ? PdfDeflateThread::DeflateNow(data) : data;
    }
    QByteArray filter = FFilter;
    // The filter entry must match the bytes: naming a filter for data that was not deflated would
    // make the stream unreadable.
    if (!compress) filter.clear();
    const bool encrypt = !data.isEmpty() && FDoc && FDoc->Encryption() && !FDoNotEncrypt;
    // The data goes through deflate, then RC4, into the bytes written (whose length comes first).
    QByteArray out;
    if (encrypt) {
        PdfPipelineBuffer sink(out);
        PdfPipelineRC4 rc4(&sink, FDoc->Encryption()->ObjectKeyStream());
        rc4.Write(body.constData(), body.size());
        rc4.Finish();
    } else {
        out = body;
    }
    // Set only now because the length must be that of the bytes after compression and encryption.
    // AddItem replaces the placeholder from the constructor.
    FAttributes.AddItem("Length", int32_t(out.size()));
    if (!filter.isEmpty()) FAttributes.AddItem("Filter", filter.constData());
    w.Add("<<");
    FAttributes.WriteEntries(w, FSecondaryAttributes);
    w.Add(">>");
    // The line break before "endstream" is not counted in Length.
    w.Add("\nstream\n").Add(out).Add("\nendstream");
    FWriter->Clear();
}

// Collects dictionaries in a separate writer, since the table of numbers and offsets that goes
// before them is complete only once the last one has been added.
TPdfObjectStream::TPdfObjectStream(TPdfDocument* doc)
    : TPdfXObject(doc, doc->Xref()), FAddingStream(std::make_unique<TPdfWrite>(doc)) {
    FAttributes.AddItem("Type", "ObjStm");
    FDoNotEncrypt = true;
}

int TPdfObjectStream::AddObject(TPdfObject* object) {
    // The offset is taken before the body is written, so it points at the object's first byte,
    // counted from the start of the collected objects.
    FObjects.emplace_back(object->ObjectNumber(), FAddingStream->Position());
    object->WriteBody(*FAddingStream);
    return int(FObjects.size()) - 1;
}

int TPdfObjectStream::AddWrittenAhead(int objectNumber, const QByteArray& text) {
    FObjects.emplace_back(objectNumber, FAddingStream->Position());
    // Text written ahead lacks its closing brackets, so they are added here.
    FAddingStream->Add(text).Add(">>");
    return int(FObjects.size()) - 1;
}

// Puts the table in front of the objects. With object 5 at offset 0 and object 7 at offset 20 the
// table is "5 0 7 20 ", so N is 2 and First is 9. The base class then compresses and writes the
// result.
void TPdfObjectStream::WriteBody(TPdfWrite& w) {
    FAttributes.AddItem("N", int32_t(FObjects.size()));
    for (auto& [number, offset] : FObjects)
        FWriter->Add(int64_t(number)).Add(' ').Add(int64_t(offset)).Add(' ');
    FAttributes.AddItem("First", int32_t(FWriter->Position()));
    FWriter->Add(FAddingStream->ToPDFString());
    FAddingStream->Clear();
    TPdfStream::WriteBody(w);
}

// ---- registry and trailer

TPdfXref::TPdfXref() {
    // Entry 0 is reserved in a PDF and holds no object. Having it in the list makes an object's
    // number equal to its index.
    TPdfXrefEntry head;
    head.ByteOffset = 0;
    FXrefEntries.push_back(std::move(head));
}

// Takes ownership and assigns the next free number, which turns the object indirect. Only direct
// objects are accepted, so none can be registered twice. The returned pointer stays valid when the
// list grows, because the entries hold objects by pointer.
TPdfObject* TPdfXref::AddObject(std::unique_ptr<TPdfObject> object) {
    if (!object || object->ObjectType() != otDirectObject || object->GenerationNumber() != 0)
        throw EPdfInvalidOperation(QStringLiteral("AddObject"));
    TPdfXrefEntry e;
    object->SetObjectNumber(int(FXrefEntries.size()));
    e.Value = std::move(object);
    FXrefEntries.push_back(std::move(e));
    return FXrefEntries.back().Value.get();
}

// Null is returned for a number out of range, for entry 0 and for a dictionary freed by
// FreeWrittenAhead.
TPdfObject* TPdfXref::GetObject(int objectNumber) const {
    if (objectNumber < 0 || objectNumber >= int(FXrefEntries.size())) return nullptr;
    return FXrefEntries[size_t(objectNumber)].Value.get();
}

// Deletes a dictionary whose entries are all in the store and keeps just its span. Objects of
// another type, or dictionaries with entries still pending, are left alone. Pointers to a freed
// dictionary become invalid, though references by number still work.
void TPdfXref::FreeWrittenAhead(int objectNumber) {
    std::unique_ptr<TPdfObject>& value = FXrefEntries[size_t(objectNumber)].Value;
    auto* dict = dynamic_cast<TPdfDictionary*>(value.get());
    if (!dict || dict->ItemCount() > 0 || dict->WrittenAhead().Size < 0) return;
    // Records usually arrive in whatever order objects are finished; comparing with the last one
    // is enough to notice a break. Freeing 5, 9, then 7 clears the flag at 7.
    if (!FWrittenAhead.empty() && FWrittenAhead.back().ObjectNumber > objectNumber)
        FWrittenAheadSorted = false;
    const TPdfAheadStore::Span span = dict->WrittenAhead();
    FWrittenAhead.push_back({span.At, span.Size, objectNumber});
    value.reset();
}

std::optional<TPdfAheadStore::Span> TPdfXref::WrittenAhead(int objectNumber) {
    // Sorting waits until a lookup needs it, so a run of frees costs one sort. The binary search
    // below relies on this order.
    if (!FWrittenAheadSorted) {
        std::sort(FWrittenAhead.begin(), FWrittenAhead.end(),
                  [](const auto& a, const auto& b) { return a.ObjectNumber < b.ObjectNumber; });
        FWrittenAheadSorted = true;
    }
    auto it = std::lower_bound(FWrittenAhead.begin(), FWrittenAhead.end(), objectNumber,
                               [](const auto& a, int n) { return a.ObjectNumber < n; });
    if (it == FWrittenAhead.end() || it->ObjectNumber != objectNumber) return std::nullopt;
    return TPdfAheadStore::Span{it->At, it->Size};
}

// Does for a freed dictionary what WriteValueTo does for one in memory, adding the ">>" that the
// stored text lacks.
void TPdfXref::WriteWrittenAhead(TPdfWrite& w, int objectNumber) {
    const std::optional<TPdfAheadStore::Span> span = WrittenAhead(objectNumber);
    if (!span || !w.Doc()) throw EPdfInvalidOperation(QStringLiteral("WriteWrittenAhead"));
    const TPdfXrefEntry& e = FXrefEntries[size_t(objectNumber)];
    w.Add(int64_t(objectNumber)).Add(' ').Add(int64_t(e.GenerationNumber())).Add(" obj\n");
    w.Add(w.Doc()->AheadStore().Get(*span)).Add(">>").Add("\nendobj\n");
}

void TPdfXref::WriteTo(TPdfWrite& w) {
    w.Add("xref\n0 ").Add(int64_t(FXrefEntries.size())).Add('\n');
    for (auto& e : FXrefEntries) {
        // Each entry must be 20 bytes long, since readers compute its position: 10 digits and a
        // blank, 5 digits and a blank, a one-letter type, then a blank and a line feed.
        w.Add(e.ByteOffset, 10).Add(int64_t(e.GenerationNumber()), 5).Add(e.EntryType()).Add(" \n");
    }
}

TPdfTrailer::TPdfTrailer(TPdfXref* registry) : FAttributes(registry), FXRef(registry) {
    // Creates the number object that WriteTo later updates in place; WriteTo uses it without a
    // null check, so the entry must remain a TPdfNumber.
    FAttributes.AddItem("Size", 0);
}

// Switches from the plain table to a cross-reference stream and packs dictionaries into an object
// stream. Call it when the dictionaries to be packed are complete, since their text is captured
// here.
void TPdfTrailer::ToCrossReference(TPdfDocument* doc) {
    FCrossReference = TPdfStream::Create(doc);
    FCrossReference->FDoNotEncrypt = true;
    // The trailer's entries are written into the stream's own dictionary, as there is no separate
    // trailer in this form.
    FCrossReference->FSecondaryAttributes = &FAttributes;
    FAttributes.AddItem("Type", "XRef");
    // With encryption no object stream is made; FObjectStream is then not set here, and WriteTo
    // allows for that.
    if (doc->Encryption()) return;
    FObjectStream = FXRef->Register(std::make_unique<TPdfObjectStream>(doc));
    for (int k = 1; k < FXRef->ItemCount(); ++k) {
        TPdfXrefEntry& e = FXRef->Items(k);
        // The object already has a position in the file and must not be stored a second time.
        if (e.ByteOffset >= 1) continue;
        // A freed dictionary has no object any more, but its stored text can be packed directly.
        if (!e.Value) {
            if (const auto span = FXRef->WrittenAhead(k)) {
                e.SetObjectStreamIndex(
                    FObjectStream->AddWrittenAhead(k, doc->AheadStore().Get(*span)));
            }
            continue;
        }
        // PDF does not allow streams inside an object stream. This also skips the cross-reference
        // stream and the object stream themselves, which are registered by now.
        if (dynamic_cast<TPdfStream*>(e.Value.get())) continue;
        if (!dynamic_cast<TPdfDictionary*>(e.Value.get())) continue;
        e.SetObjectStreamIndex(FObjectStream->AddObject(e.Value.get()));
    }
}

// Expects XrefAddress to be set to the position where this output begins, since both the field
// widths and the startxref line use it.
void TPdfTrailer::WriteTo(TPdfWrite& w) {
    FAttributes.PdfNumberByName("Size")->Value = FXRef->ItemCount();
    if (!FCrossReference) {
        FXRef->WriteTo(w);
        w.Add("trailer\n");
        FAttributes.WriteBody(w);
    } else {
        // The width must hold the largest offset; each limit lies below what the width can store,
        // 65535 for 2 bytes and 16777215 for 3. The same field also carries the object stream's
        // number in entries of type 2.
        const int offsetWidth = XrefAddress <= 59999 ? 2 : XrefAddress <= 13421771 ? 3 : 4;
        const int count = FObjectStream ? FObjectStream->ObjectCount() : 0;
        // Sized by the number of packed objects, whose highest index is count - 1.
        const int indexWidth = count <= 254 ? 1 : count <= 65534 ? 2 : 3;
        FAttributes.AddItem("W",
                            std::make_unique<TPdfArray>(
                                nullptr, std::initializer_list<int>{1, offsetWidth, indexWidth}));
        // The stream lists itself, so its own position must be known before the rows are built.
        FXRef->Items(FCrossReference->ObjectNumber()).ByteOffset = XrefAddress;
        TPdfWrite& data = FCrossReference->Writer();
        // The row for entry 0: type 0, next free object 0, and a generation with each byte FF.
        data.AddIntegerBin(0, 1).AddIntegerBin(0, offsetWidth).AddIntegerBin(-1, indexWidth);
        for (int k = 1; k < FXRef->ItemCount(); ++k) {
            TPdfXrefEntry& e = FXRef->Items(k);
            // Type 2 rows give the object stream's number and the index within it; type 1 rows
            // give a file offset and a generation. With widths 1, 2, 1 an object at offset 0x0123
            // becomes 01 01 23 00.
            if (e.ObjectStreamIndex() >= 0) {
                data.AddIntegerBin(2, 1)
                    .AddIntegerBin(FObjectStream->ObjectNumber(), offsetWidth)
                    .AddIntegerBin(e.ObjectStreamIndex(), indexWidth);
            } else {
                data.AddIntegerBin(1, 1)
                    .AddIntegerBin(e.ByteOffset, offsetWidth)
                    .AddIntegerBin(e.GenerationNumber(), indexWidth);
            }
        }
        // Comes last because writing consumes the rows and the attributes, including W and Size
        // set above.
        FCrossReference->WriteValueTo(w);
    }
    w.Add("\nstartxref\n").Add(int64_t(XrefAddress)).Add("\n%%EOF\n");
}

}  // namespace fxn

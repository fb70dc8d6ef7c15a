// The object layer of the PDF writer: the values of the PDF syntax, the buffered byte writer
// with its number and string formats, object numbering, the cross-reference forms and trailer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>
#include <QByteArray>
#include <QFile>
#include <QDateTime>
#include <QString>

#include "pdf/PdfPipeline.h"
#include "platform/container/Exception.h"

namespace fxn {

// Misuse of the writer: a call in the wrong state (EPdfInvalidOperation) or a bad argument
// (EPdfInvalidValue); the message names the call or the value.
FXN_DECLARE_EXCEPTION(EPdfInvalidOperation, Exception);
FXN_DECLARE_EXCEPTION(EPdfInvalidValue, Exception);

class TPdfDocument;
class TPdfFont;
class TPdfWrite;
class TPdfObjectMgr;

// Format levels, in order; the level selects the header and the cross-reference form.
enum TPdfFileFormat { pdf13, pdf14, pdf15, pdf16 };
enum TPdfObjectType { otDirectObject, otIndirectObject, otVirtualObject };
enum TPdfCompressionMethod { cmNone, cmFlateDecode };

// Code page 1252 (WinAnsi): the byte of a character, false when it has none; and back.
bool PdfCharToWinAnsi(char32_t c, uint8_t& byte);
char16_t PdfWinAnsiToChar(uint8_t byte);
// Converts UTF-16 text to code page 1252; characters without a byte become '?'.
QByteArray PdfToWinAnsi(const QString& text);
QString PdfFromWinAnsi(const QByteArray& text);
// Text of another 8-bit code page (a Windows code page number, converted with iconv); 1252 and
// an unknown code page use the WinAnsi conversions above.
QString PdfFromCodePage(const QByteArray& text, int codePage);
QByteArray PdfToCodePage(const QString& text, int codePage);

// Base of every PDF value. Direct objects are written where they are used; indirect objects
// (object number 1 or more) are written once as "n g obj ... endobj" and referred to as "n g R".
class TPdfObject {
public:
    TPdfObject() = default;
    TPdfObject(const TPdfObject&) = delete;
    TPdfObject& operator=(const TPdfObject&) = delete;
    virtual ~TPdfObject() = default;

    // Writes the value form. The base records an indirect object as the document's current
    // object (its number and generation select the encryption key); overrides call it first.
    virtual void WriteBody(TPdfWrite& w);
    // True when the written form starts with a delimiter, so that no space is needed before it.
    virtual bool StartsWithDelimiter() const { return false; }

    // Writes the body of a direct object, or a reference to an indirect or virtual one.
    void WriteTo(TPdfWrite& w);
    // Writes the definition "n g obj\n" body "\nendobj\n"; raises EPdfInvalidOperation
    // "WriteValueTo" for an object that is not indirect.
    void WriteValueTo(TPdfWrite& w);
    // Lets the object be written at the next page flush instead of at the end.
    void ForceSaveNow() { FSaveAtTheEnd = false; }

    int ObjectNumber() const { return FObjectNumber; }
    // A number of 1 or more makes the object indirect; any other makes it direct.
    void SetObjectNumber(int value);
    int GenerationNumber() const { return FGenerationNumber; }
    TPdfObjectType ObjectType() const { return FObjectType; }

    TPdfObjectType FObjectType = otDirectObject;
    int FObjectNumber = -1;
    int FGenerationNumber = 0;
    bool FSaveAtTheEnd = false;
};

// The simple values: null, boolean, integer.
class TPdfNull : public TPdfObject {
public:
    void WriteBody(TPdfWrite& w) override;
};

class TPdfBoolean : public TPdfObject {
public:
    explicit TPdfBoolean(bool value) : Value(value) {}
    void WriteBody(TPdfWrite& w) override;
    bool Value;
};

class TPdfNumber : public TPdfObject {
public:
    explicit TPdfNumber(int32_t value) : Value(value) {}
    void WriteBody(TPdfWrite& w) override;
    int32_t Value;
};

// A real written with at most two decimals.
class TPdfReal : public TPdfObject {
public:
    explicit TPdfReal(double value) : Value(value) {}
    void WriteBody(TPdfWrite& w) override;
    double Value;
};

// An 8-bit string in the document's code page, written as an escaped literal string.
class TPdfText : public TPdfObject {
public:
    explicit TPdfText(QByteArray value) : Value(std::move(value)) {}
    void WriteBody(TPdfWrite& w) override;
    bool StartsWithDelimiter() const override { return true; }
    QByteArray Value;
};

// A UTF-8 string: a literal string when every character is in code page 1252, else a UTF-16
// hexadecimal string.
class TPdfTextUTF8 : public TPdfObject {
public:
    explicit TPdfTextUTF8(QByteArray utf8) : Value(std::move(utf8)) {}
    void WriteBody(TPdfWrite& w) override;
    bool StartsWithDelimiter() const override { return true; }
    QByteArray Value;
};

// A text created from and read back as UTF-16, written as TPdfTextUTF8.
class TPdfTextString : public TPdfTextUTF8 {
public:
    explicit TPdfTextString(const QString& text) : TPdfTextUTF8(text.toUtf8()) {}
    QString Text() const { return QString::fromUtf8(Value); }
};

// Bytes written verbatim (pre-built syntax such as "<</Marked true>>").
class TPdfRawText : public TPdfText {
public:
    using TPdfText::TPdfText;
    void WriteBody(TPdfWrite& w) override;
    bool StartsWithDelimiter() const override { return false; }
};

// A literal string that is never encrypted (the "O" and "U" values of the encryption).
class TPdfClearText : public TPdfText {
public:
    TPdfClearText(const char* data, int len) : TPdfText(QByteArray(data, len)) {}
    void WriteBody(TPdfWrite& w) override;
};

// A name, given without its slash.
class TPdfName : public TPdfText {
public:
    using TPdfText::TPdfText;
    void WriteBody(TPdfWrite& w) override;
};

// A reference to the indirect object of the given number.
class TPdfVirtualObject : public TPdfObject {
public:
    explicit TPdfVirtualObject(int objectNumber);
};

// Registry of indirect objects by number.
class TPdfObjectMgr {
public:
    virtual ~TPdfObjectMgr() = default;
    // Registers a direct object: it becomes indirect and owned by the registry; returns it.
    virtual TPdfObject* AddObject(std::unique_ptr<TPdfObject> object) = 0;
    // The registered object of a number, none when the number is unknown.
    virtual TPdfObject* GetObject(int objectNumber) const = 0;
    template <class T>
    T* Register(std::unique_ptr<T> object) {
        T* raw = object.get();
        AddObject(std::move(object));
        return raw;
    }
};

class TPdfArray : public TPdfObject {
public:
    explicit TPdfArray(TPdfObjectMgr* registry = nullptr) : FObjectMgr(registry) {}
    TPdfArray(TPdfObjectMgr* registry, std::initializer_list<int> values);
    TPdfArray(TPdfObjectMgr* registry, const uint16_t* values, int count);
    static std::unique_ptr<TPdfArray> CreateNames(TPdfObjectMgr* registry,
                                                  std::initializer_list<const char*> names);
    static std::unique_ptr<TPdfArray> CreateReals(TPdfObjectMgr* registry,
                                                  std::initializer_list<double> values);

    void WriteBody(TPdfWrite& w) override;
    bool StartsWithDelimiter() const override { return true; }

    // Appends a new direct item, owned by the array; returns its index.
    int AddItem(std::unique_ptr<TPdfObject> item);
    // Adds an existing object: an indirect or virtual object is stored as a new reference (so
    // the same object added twice gives two references); a direct item already in the array
    // returns its index; a direct object not in the array raises EPdfInvalidValue "AddItem".
    int AddItem(TPdfObject* item);
    // Inserts at an index with the same rules; nothing when a direct item is already present.
    void InsertItem(int index, std::unique_ptr<TPdfObject> item);
    void InsertItem(int index, TPdfObject* item);
    // The item; a reference is resolved through the registry (none without a registry).
    TPdfObject* Items(int index) const;
    int ItemCount() const { return int(FArray.size()); }
    // The first name item with that value, or none; RemoveName frees it and tells if found.
    TPdfName* FindName(const QByteArray& name) const;
    bool RemoveName(const QByteArray& name);
    TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

private:
    std::vector<std::unique_ptr<TPdfObject>> FArray;
    TPdfObjectMgr* FObjectMgr;
};

// Bytes written ahead of their place in the file, kept in a temporary file until the end writes
// them (in memory when no temporary file can be made): a long document's pages and links would
// otherwise hold their text in memory to the end.
class TPdfAheadStore {
public:
    // Where a piece is kept; a size of -1 for none.
    struct Span {
        qint64 At = 0;
        qint32 Size = -1;
    };
    TPdfAheadStore();
    ~TPdfAheadStore();
    Span Put(const QByteArray& bytes);
    // Raises EPdfInvalidOperation "TPdfAheadStore" when the file cannot be read back.
    QByteArray Get(Span span);

private:
    std::unique_ptr<QFile> FFile;
    QByteArray FMemory;
    qint64 FEnd = 0;
};

class TPdfDictionary;

struct TPdfDictionaryElement {
    // Raises EPdfInvalidValue "TPdfDictionaryElement" without a value.
    TPdfDictionaryElement(const QByteArray& key, std::unique_ptr<TPdfObject> value, bool internal);
    TPdfName FKey;
    std::unique_ptr<TPdfObject> FValue;
    bool FIsInternal;
};

class TPdfDictionary : public TPdfObject {
public:
    explicit TPdfDictionary(TPdfObjectMgr* registry = nullptr) : FObjectMgr(registry) {}
    void WriteBody(TPdfWrite& w) override;
    bool StartsWithDelimiter() const override { return true; }
    // Writes the entries of this dictionary and then those of secondary (no brackets).
    void WriteEntries(TPdfWrite& w, TPdfDictionary* secondary);
    // Writes the entries so far into the document's store of bytes written ahead and drops them;
    // later writes give those bytes and then the entries added since (references to the
    // dictionary stay as they are). A key written ahead must not be set again.
    void WriteAhead(TPdfDocument* doc);
    // Where the text written ahead waits (a size of -1 before any).
    TPdfAheadStore::Span WrittenAhead() const { return FWrittenAhead; }

    // Sets a key: an existing entry is removed first and the new one appended, so entries keep
    // the order of their last insertion. An internal entry is never written.
    void AddItem(const QByteArray& key, std::unique_ptr<TPdfObject> value, bool internal = false);
    // Sets a key to a reference to a registered object (EPdfInvalidValue when it is not).
    void AddItem(const QByteArray& key, TPdfObject* registered);
    void AddItem(const QByteArray& key, const char* name);
    void AddItem(const QByteArray& key, int32_t value);
    void AddItemText(const QByteArray& key, const QByteArray& text);
    void AddItemTextUTF8(const QByteArray& key, const QByteArray& utf8);
    void AddItemTextString(const QByteArray& key, const QString& text);

    // The value of a key, references resolved; none when absent.
    TPdfObject* ValueByName(const QByteArray& key) const;
    TPdfNumber* PdfNumberByName(const QByteArray& key) const;
    TPdfText* PdfTextByName(const QByteArray& key) const;
    TPdfReal* PdfRealByName(const QByteArray& key) const;
    TPdfName* PdfNameByName(const QByteArray& key) const;
    TPdfDictionary* PdfDictionaryByName(const QByteArray& key) const;
    TPdfArray* PdfArrayByName(const QByteArray& key) const;
    TPdfBoolean* PdfBooleanByName(const QByteArray& key) const;
    QByteArray PdfTextValueByName(const QByteArray& key) const;
    QByteArray PdfTextUTF8ValueByName(const QByteArray& key) const;
    QString PdfTextStringValueByName(const QByteArray& key) const;
    // Removes and frees an entry (nothing when absent).
    void RemoveItem(const QByteArray& key);
    // The "Type" name, empty when absent.
    QByteArray TypeOf() const;
    const TPdfDictionaryElement& Items(int index) const { return *FArray[size_t(index)]; }
    int ItemCount() const { return int(FArray.size()); }
    TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }
    void SetObjectMgr(TPdfObjectMgr* registry) { FObjectMgr = registry; }

private:
    TPdfDictionaryElement* Find(const QByteArray& key) const;
    std::vector<std::unique_ptr<TPdfDictionaryElement>> FArray;
    // "<<" or the text written ahead.
    QByteArray opening(TPdfDocument* doc) const;
    TPdfObjectMgr* FObjectMgr;
    TPdfAheadStore::Span FWrittenAhead;
};

// Buffered writer of PDF syntax. It writes to a pipeline stage it does not own, or, created
// without one, collects the bytes in memory (the data of a stream). Every Add returns the
// writer so that calls chain.
class TPdfWrite {
public:
    // Writes to dest; destPosition is dest's position at creation (for Position).
    TPdfWrite(TPdfDocument* doc, PdfPipeline* dest, qint64 destPosition = 0);
    // Collects in memory.
    explicit TPdfWrite(TPdfDocument* doc);
    ~TPdfWrite();
    TPdfWrite(const TPdfWrite&) = delete;
    TPdfWrite& operator=(const TPdfWrite&) = delete;

    // Flushes the buffer to the destination.
    void Save();
    // Bytes written so far, flushed plus buffered.
    qint64 Position() const { return FDestPosition + (B - Buf); }
    // Everything written (in-memory writers only).
    QByteArray ToPDFString();
    // Drops what an in-memory writer collected.
    void Clear();
    TPdfDocument* Doc() const { return FDoc; }

    TPdfWrite& Add(char c) {
        if (B >= BEnd) Save();
        *B++ = c;
        return *this;
    }
    TPdfWrite& Add(int64_t value);
    TPdfWrite& Add(int value) { return Add(int64_t(value)); }
    // Zero-padded to digitCount digits and one space; a negative value is written as 0.
    TPdfWrite& Add(int64_t value, int digitCount);
    TPdfWrite& Add(const char* text);
    TPdfWrite& Add(const QByteArray& text) { return Add(text.constData(), text.size()); }
    TPdfWrite& Add(const char* data, qint64 len);
    // Rounded to two decimals, trailing zeros and a bare point dropped ("1.5", "2", "1.25").
    TPdfWrite& Add(double value);
    // "0 " for a magnitude below 0.01, else Add(double) and a space.
    TPdfWrite& AddWithSpace(double value);
    // Exactly decimals decimals and a space.
    TPdfWrite& AddWithSpace(double value, int decimals);
    TPdfWrite& AddWithSpace(int value) { return Add(int64_t(value)).Add(' '); }
    // Two upper-case hexadecimal digits per byte.
    TPdfWrite& AddHex(const QByteArray& bytes);
    TPdfWrite& AddHex4(uint16_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        Room(4);
        B[0] = kDigits[(value >> 12) & 15];
        B[1] = kDigits[(value >> 8) & 15];
        B[2] = kDigits[(value >> 4) & 15];
        B[3] = kDigits[value & 15];
        B += 4;
        return *this;
    }
    // Pixels in blue-green-red memory order written as red, green, blue.
    TPdfWrite& AddRGB(const uint8_t* pixels, int increment, int count);
    // A colour 0x00BBGGRR as three reals with spaces, red first; a negative value is the
    // system colour of its low byte.
    TPdfWrite& AddColorStr(int32_t colour);
    // yyyy-mm-ddThh:nn:ss, no fraction and no zone.
    TPdfWrite& AddIso8601(const QDateTime& dt);
    // The byteSize low bytes of value, most significant first.
    TPdfWrite& AddIntegerBin(int64_t value, int byteSize);
    // A literal string's bytes with the PDF escapes (no brackets, never encrypted).
    TPdfWrite& AddEscape(const char* data, qint64 len);
    // As AddEscape, the bytes first encrypted with the current object's key when the document
    // is encrypted.
    TPdfWrite& AddEscapeContent(const QByteArray& text);
    // A name's bytes with delimiters, controls and bytes above 126 as #xx.
    TPdfWrite& AddEscapeName(const QByteArray& name);
    // Content-stream text for a WinAnsi font: brackets and backslash escaped, byte 160 as a
    // space, stops at a zero byte; every byte is added to the font's used set.
    TPdfWrite& AddEscapeText(const QByteArray& text, TPdfFont* font);
    // "<FEFF" + UTF-16 units + ">", the byte string encrypted when the document is.
    TPdfWrite& AddToUnicodeHex(const QString& text);
    // Four hexadecimal digits per UTF-16 unit.
    TPdfWrite& AddUnicodeHex(const char16_t* units, int count);

    // Glyph-run state of the text output.
    enum AddGlyphFont { fNone, fMain, fFallBack };
    AddGlyphFont fAddGlyphFont = fNone;

private:
    void Room(int n) {
        if (BEnd - B < n) Save();
    }
    char Buf[512];
    char* B = Buf;
    char* BEnd = Buf + sizeof Buf - 4;  // the 4-byte guard
    PdfPipeline* FDest;
    std::unique_ptr<PdfPipelineBuffer> FOwnDest;
    QByteArray FMemory;
    qint64 FDestPosition;
    TPdfDocument* FDoc;
};

// A stream: attribute dictionary and data collected by its writer. Written compressed with
// deflate when its filter is FlateDecode and the data is longer than 99 bytes.
class TPdfStream : public TPdfObject {
public:
    // A stream of the document, unregistered; the filter follows the document's compression.
    explicit TPdfStream(TPdfDocument* doc, TPdfObjectMgr* registry = nullptr);
    // A new stream registered in the document's registry (owned by it).
    static TPdfStream* Create(TPdfDocument* doc);
    void WriteBody(TPdfWrite& w) override;
    // For a write later: takes the data collected so far out of the writer and, when it is to be
    // deflated, starts that on the thread; true when it did. The next WriteBody writes this data
    // (the stream must not change in between).
    bool TakeDataAhead(PdfDeflateThread& deflater);
    // The attribute dictionary ("Length" is set when written) and the writer collecting the data
    // (emptied once the stream is written). FFilter is "FlateDecode" or empty;
    // FSecondaryAttributes are written after the stream's own entries (not owned);
    // FDoNotEncrypt leaves the data in clear in an encrypted document.
    TPdfDictionary& Attributes() { return FAttributes; }
    TPdfWrite& Writer() { return *FWriter; }
    QByteArray FFilter;
    TPdfDictionary* FSecondaryAttributes = nullptr;
    bool FDoNotEncrypt = false;
    // A page's contents, which nothing reaches but its page's reference once it is written: a
    // document written page by page frees it then.
    bool FFreeOnceWritten = false;

protected:
    TPdfDocument* FDoc;
    TPdfDictionary FAttributes;
    std::unique_ptr<TPdfWrite> FWriter;

private:
    bool deflates(const QByteArray& data) const {
        return FFilter == "FlateDecode" && data.size() > 99;
    }
    struct Ahead {
        QByteArray data;
        std::future<QByteArray> deflated;  // none when the data is written as it is
    };
    std::unique_ptr<Ahead> FAhead;
};

// Base of images, forms and the object stream.
class TPdfXObject : public TPdfStream {
public:
    using TPdfStream::TPdfStream;
};

// The object stream of a PDF 1.5 file: the bodies of dictionaries written back to back.
class TPdfObjectStream : public TPdfXObject {
public:
    explicit TPdfObjectStream(TPdfDocument* doc);
    // Writes the object's body into the stream; returns the object's index.
    int AddObject(TPdfObject* object);
    // The same for a dictionary freed once written ahead, from its text.
    int AddWrittenAhead(int objectNumber, const QByteArray& text);
    int ObjectCount() const { return int(FObjects.size()); }
    void WriteBody(TPdfWrite& w) override;

private:
    std::vector<std::pair<int, qint64>> FObjects;
    std::unique_ptr<TPdfWrite> FAddingStream;
};

// An entry of the table: 16 bytes, as a long document keeps one for each of its tens of
// thousands of objects to the end. Every object is at generation 0 (a file is written once);
// the free head is the one entry at offset 0. An object in the object stream is written by
// then: its offset holds its index in the stream, beyond any offset in a file.
struct TPdfXrefEntry {
    qint64 ByteOffset = -1;  // -1 while not written
    std::unique_ptr<TPdfObject> Value;

    char EntryType() const { return ByteOffset == 0 ? 'f' : 'n'; }
    int GenerationNumber() const { return ByteOffset == 0 ? 65535 : 0; }
    // The index in the object stream, -1 for an object that is not in it.
    int ObjectStreamIndex() const {
        return ByteOffset >= kInObjectStream ? int(ByteOffset - kInObjectStream) : -1;
    }
    void SetObjectStreamIndex(int index) { ByteOffset = kInObjectStream + index; }

private:
    static constexpr qint64 kInObjectStream = qint64(1) << 48;
};

// The registry: entry n holds object n; entry 0 is the free head.
class TPdfXref : public TPdfObjectMgr {
public:
    TPdfXref();
    // Raises EPdfInvalidOperation "AddObject" for no object or one that is not direct or not at
    // generation 0.
    TPdfObject* AddObject(std::unique_ptr<TPdfObject> object) override;
    TPdfObject* GetObject(int objectNumber) const override;
    // The entry of an object number (the number must be below ItemCount).
    TPdfXrefEntry& Items(int index) { return FXrefEntries[size_t(index)]; }
    int ItemCount() const { return int(FXrefEntries.size()); }
    // Writes the classic table "xref\n0 n\n" and one 20-byte line per entry.
    void WriteTo(TPdfWrite& w);
    // Frees a registered dictionary wholly written ahead: only where its text waits is kept (a
    // long document's links would otherwise keep their objects to the end).
    void FreeWrittenAhead(int objectNumber);
    // Where the text of a dictionary freed so waits, none for any other object.
    std::optional<TPdfAheadStore::Span> WrittenAhead(int objectNumber);
    // Writes the definition of a dictionary freed so: the text and the dictionary's end.
    void WriteWrittenAhead(TPdfWrite& w, int objectNumber);

private:
    // Where the text of a freed dictionary waits: 16 bytes each, in a deque so that tens of
    // thousands of links neither leave a doubled vector's spare room nor copy it.
    struct WrittenAheadEntry {
        qint64 At;
        qint32 Size;
        int ObjectNumber;
    };
    std::deque<WrittenAheadEntry> FWrittenAhead;  // sorted by object number when looked in
    bool FWrittenAheadSorted = true;
    // A deque: a long document's table grows without copying itself or doubling its room.
    std::deque<TPdfXrefEntry> FXrefEntries;
};

// The trailer dictionary, the cross-reference form and the end of the file.
class TPdfTrailer {
public:
    explicit TPdfTrailer(TPdfXref* registry);
    // The trailer dictionary ("Size", "Root", "Info", "ID", "Encrypt").
    TPdfDictionary& Attributes() { return FAttributes; }
    // Switches to a cross-reference stream; unless encrypted, moves every unwritten dictionary
    // into a new object stream.
    void ToCrossReference(TPdfDocument* doc);
    // Writes the cross-reference section at the writer's position, the trailer and the end.
    void WriteTo(TPdfWrite& w);
    // The offset of the cross-reference section; the cross-reference and object streams (none
    // for the classic table, and no object stream when encrypted).
    qint64 XrefAddress = 0;
    TPdfStream* CrossReference() const { return FCrossReference; }
    TPdfObjectStream* ObjectStream() const { return FObjectStream; }

private:
    TPdfDictionary FAttributes;
    TPdfStream* FCrossReference = nullptr;
    TPdfObjectStream* FObjectStream = nullptr;
    TPdfXref* FXRef;
};

}  // namespace fxn

// Encryption of PDF files with the standard security handler.
#include "pdf/PdfEncryption.h"

#include "pdf/PdfDocument.h"

namespace fxn {

namespace {

// The standard's password padding string.
const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// A password in code page 1252, cut or padded to 32 bytes.
QByteArray PadPassword(const QString& password) {
    // Cutting first leaves at most 32 bytes, so the number of padding bytes added next is never
    // negative. A password of 6 bytes takes the first 26 padding bytes; an empty one becomes the
    // padding string itself.
    QByteArray p = PdfToWinAnsi(password).left(32);
    p.append(reinterpret_cast<const char*>(kPadding), 32 - p.size());
    return p;
}

// Each call starts the key stream anew from the key. RC4 xors the data with that stream, so the
// output has the length of the input and the same call also decrypts.
QByteArray Rc4(const QByteArray& key, const QByteArray& data) {
    QByteArray out(data.size(), Qt::Uninitialized);
    PdfRC4 rc4(key);
    rc4.Apply(reinterpret_cast<const uint8_t*>(data.constData()),
              reinterpret_cast<uint8_t*>(out.data()), data.size());
    return out;
}

// The 19 further RC4 passes of revision 3, each with the key's bytes xor the pass number.
QByteArray Rc4Passes(const QByteArray& key, QByteArray data) {
    for (int pass = 1; pass <= 19; ++pass) {
        // Each pass starts from the original key, not from the previous pass's: a key byte 0x28 is
        // 0x2B in pass 3. Callers do the pass with the unchanged key themselves beforehand.
        QByteArray k = key;
        for (auto& c : k) c = char(uint8_t(c) ^ pass);
        data = Rc4(k, data);
    }
    return data;
}

}  // namespace

std::unique_ptr<TPdfEncryption> TPdfEncryption::New(TPdfEncryptionLevel level,
                                                    const QString& userPassword,
                                                    const QString& ownerPassword,
                                                    TPdfEncryptionPermissions permissions) {
    // Any other level gives none, which the document takes as a plain file.
    if (level != elRC4_40 && level != elRC4_128) return nullptr;
    return std::make_unique<TPdfEncryptionRC4MD5>(level, permissions, userPassword, ownerPassword);
}

TPdfEncryption::TPdfEncryption(TPdfEncryptionLevel level, TPdfEncryptionPermissions permissions,
                               const QString& userPassword, const QString& ownerPassword,
                               const char* className)
    : fLevel(level), fPermissions(permissions), fUserPassword(userPassword) {
    // An empty user password is accepted and gets padded later; only the owner password is
    // required.
    if (ownerPassword.isEmpty())
        throw EPdfInvalidOperation(
            QStringLiteral("%1 expect a non void owner password").arg(QLatin1String(className)));
    fOwnerPassword = ownerPassword;
}

TPdfEncryption::~TPdfEncryption() = default;

TPdfEncryptionRC4MD5::TPdfEncryptionRC4MD5(TPdfEncryptionLevel level,
                                           TPdfEncryptionPermissions permissions,
                                           const QString& userPassword,
                                           const QString& ownerPassword)
    : TPdfEncryption(level, permissions, userPassword, ownerPassword, "TPdfEncryptionRC4MD5") {}

void TPdfEncryptionRC4MD5::AttachDocument(TPdfDocument* doc) {
    TPdfEncryption::AttachDocument(doc);
    const bool r3 = fLevel == elRC4_128;
    const int n = r3 ? 16 : 5;
    // Permission bits 3, 4, 5, 6, 9, 10, 11, 12 (counted from 1).
    static const int kBits[8] = {3, 4, 5, 6, 9, 10, 11, 12};
    // The bits set from the start are the reserved ones, with bits 1 and 2 left clear. For 40
    // bits, bits 9 to 12 are set already, so the last four permissions change nothing there. For
    // 128 bits, granting only the first permission gives 0xFFFFF0C4.
    uint32_t p = r3 ? 0xFFFFF0C0u : 0xFFFFFFC0u;
    for (int k = 0; k < 8; ++k)
        if (fPermissions & (1u << k)) p |= 1u << (kBits[k] - 1);
    // The top bit is set, so the number is written as negative: 0xFFFFF0C4 becomes -3900.
    fFlags = int32_t(p);
    doc->RaiseFileFormat(pdf14);

    const QByteArray user = PadPassword(fUserPassword);
    const QByteArray owner = PadPassword(fOwnerPassword);
    // "O"
    QByteArray digest = PdfPipelineMD5::Of(owner);
    if (r3)
        for (int k = 0; k < 50; ++k) digest = PdfPipelineMD5::Of(digest);
    const QByteArray ownerKey = digest.left(n);
    // The owner entry holds the padded user password, encrypted under a key made from the owner
    // password alone. It must exist before the document key, whose seed contains it.
    fOwnerPass = Rc4(ownerKey, user);
    if (r3) fOwnerPass = Rc4Passes(ownerKey, fOwnerPass);
    // The document key.
    QByteArray seed = user + fOwnerPass;
    // The permissions go in least significant byte first, so changing them changes the document
    // key as well.
    for (int k = 0; k < 4; ++k) seed.append(char((p >> (8 * k)) & 0xFF));
    seed.append(doc->FileID());
    digest = PdfPipelineMD5::Of(seed);
    if (r3)
        for (int k = 0; k < 50; ++k) digest = PdfPipelineMD5::Of(digest.left(n));
    fInternalKey = digest.left(n);
    // "U"
    const QByteArray padding(reinterpret_cast<const char*>(kPadding), 32);
    if (r3) {
        QByteArray u =
            Rc4Passes(fInternalKey, Rc4(fInternalKey, PdfPipelineMD5::Of(padding + doc->FileID())));
        // The MD5 result has 16 bytes and the entry needs 32, so it is doubled to fill the length
        // written below.
        fUserPass = u + u;
    } else {
        fUserPass = Rc4(fInternalKey, padding);
    }
    auto dict = std::make_unique<TPdfDictionary>(doc->Xref());
    dict->AddItem("Filter", "Standard");
    dict->AddItem("V", r3 ? 2 : 1);
    dict->AddItem("R", r3 ? 3 : 2);
    dict->AddItem("Length", r3 ? 128 : 40);
    dict->AddItem("P", fFlags);
    dict->AddItem("O", std::make_unique<TPdfClearText>(fOwnerPass.constData(), 32));
    dict->AddItem("U", std::make_unique<TPdfClearText>(fUserPass.constData(), 32));
    doc->SetEncryptionObject(std::move(dict));
    // No object has the number -1, so the first string or stream after attaching derives its key
    // from the new document key rather than reusing a cached one.
    fLastObjectNumber = fLastGenerationNumber = -1;
}

PdfRC4 TPdfEncryptionRC4MD5::ObjectKeyStream() {
    const int number = fDoc->CurrentObjectNumber();
    const int generation = fDoc->CurrentGenerationNumber();
    if (number != fLastObjectNumber || generation != fLastGenerationNumber) {
        // The object key: MD5 of the document key, 3 bytes of the number and 2 of the
        // generation, least significant first; n + 5 bytes of it (at most 16).
        QByteArray seed = fInternalKey;
        for (int k = 0; k < 3; ++k) seed.append(char((number >> (8 * k)) & 0xFF));
        for (int k = 0; k < 2; ++k) seed.append(char((generation >> (8 * k)) & 0xFF));
        // A 5-byte document key gives a 10-byte object key; a 16-byte one would give 21 and is
        // held to 16.
        fLastRC4Key =
            PdfRC4(PdfPipelineMD5::Of(seed).left(std::min(16, int(fInternalKey.size()) + 5)));
        fLastObjectNumber = number;
        fLastGenerationNumber = generation;
    }
    return fLastRC4Key;
}

void TPdfEncryptionRC4MD5::EncryptBuffer(const uint8_t* src, uint8_t* dst, qint64 len) {
    // Working on a copy leaves the cached cipher at the start of its stream, so each buffer of the
    // same object is encrypted from the first key stream byte, as a reader expects.
    PdfRC4 fresh = ObjectKeyStream();
    fresh.Apply(src, dst, len);
}

}  // namespace fxn

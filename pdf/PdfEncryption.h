// Encryption of PDF files with the standard security handler: RC4 with a 40-bit key
// (revision 2) or a 128-bit key (revision 3), keys derived with MD5.
#pragma once

#include <cstdint>
#include <memory>
#include <QByteArray>
#include <QString>

#include "pdf/PdfPipeline.h"

namespace fxn {

class TPdfDocument;
class TPdfDictionary;

enum TPdfEncryptionLevel { elNone, elRC4_40, elRC4_128 };

enum TPdfEncryptionPermission {
    epPrinting,
    epGeneralEditing,
    epContentCopy,
    epAuthoringComment,
    epFillingForms,
    epContentExtraction,
    epDocumentAssembly,
    epPrintingHighResolution
};
// A set of permissions: bit n stands for the permission of value n.
using TPdfEncryptionPermissions = unsigned;
constexpr TPdfEncryptionPermissions PdfPermission(TPdfEncryptionPermission p) {
    return 1u << p;
}
constexpr TPdfEncryptionPermissions PDF_PERMISSION_ALL = 0xFF;

// The protection of a document: level, permissions and the two passwords. The passwords are
// kept only in memory and used only to derive the "O" and "U" values and the key; they are never
// logged or written anywhere else.
class TPdfEncryption {
public:
    // A new encryption object for an RC4 level, none for elNone (or any other level). An empty
    // owner password raises EPdfInvalidOperation "TPdfEncryptionRC4MD5 expect a non void owner
    // password".
    static std::unique_ptr<TPdfEncryption> New(TPdfEncryptionLevel level,
                                               const QString& userPassword,
                                               const QString& ownerPassword,
                                               TPdfEncryptionPermissions permissions);
    virtual ~TPdfEncryption();
    // Encrypts len bytes for the document's current object (src and dst may be the same).
    virtual void EncryptBuffer(const uint8_t* src, uint8_t* dst, qint64 len) = 0;
    // The key stream of the document's current object, at its start (every string and stream of
    // an object is encrypted from the start).
    virtual PdfRC4 ObjectKeyStream() = 0;
    // Called by the document when it starts: derives the values and adds "Encrypt".
    virtual void AttachDocument(TPdfDocument* doc) { fDoc = doc; }

    TPdfEncryptionLevel Level() const { return fLevel; }
    int32_t Flags() const { return fFlags; }
    QByteArray InternalKey() const { return fInternalKey; }

protected:
    TPdfEncryption(TPdfEncryptionLevel level, TPdfEncryptionPermissions permissions,
                   const QString& userPassword, const QString& ownerPassword,
                   const char* className);
    TPdfEncryptionLevel fLevel;
    int32_t fFlags = 0;
    QByteArray fInternalKey;
    TPdfEncryptionPermissions fPermissions;
    QString fUserPassword;
    QString fOwnerPassword;
    TPdfDocument* fDoc = nullptr;
};

class TPdfEncryptionRC4MD5 : public TPdfEncryption {
public:
    TPdfEncryptionRC4MD5(TPdfEncryptionLevel level, TPdfEncryptionPermissions permissions,
                         const QString& userPassword, const QString& ownerPassword);
    void EncryptBuffer(const uint8_t* src, uint8_t* dst, qint64 len) override;
    PdfRC4 ObjectKeyStream() override;
    void AttachDocument(TPdfDocument* doc) override;
    QByteArray UserPass() const { return fUserPass; }
    QByteArray OwnerPass() const { return fOwnerPass; }

private:
    int fLastObjectNumber = -1;
    int fLastGenerationNumber = -1;
    QByteArray fUserPass, fOwnerPass;
    PdfRC4 fLastRC4Key;
};

}  // namespace fxn

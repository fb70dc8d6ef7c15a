// Encryption: permission values, key derivation inputs, what is and is not encrypted.
#include <gtest/gtest.h>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

TEST(PdfEncryption, LevelsAndPermissionValues) {
    // No encryption is expressed as a null object, not as an object that does nothing.
    EXPECT_EQ(TPdfEncryption::New(elNone, "u", "o", 0), nullptr);
    // The value is a signed 32-bit number with the reserved bits set. At 40 bits no permission
    // gives -64, and printing adds 4 to make -60. At 128 bits the base is -3904, and content
    // extraction adds 512 to make -3392.
    struct Case {
        TPdfEncryptionLevel level;
        TPdfEncryptionPermissions permissions;
        int32_t p;
        const char* dictionary;
    } cases[] = {
        {elRC4_40, PdfPermission(epPrinting), -60, "/Filter/Standard/V 1/R 2/Length 40/P -60"},
        {elRC4_40, 0, -64, "/V 1/R 2/Length 40/P -64"},
        {elRC4_128, 0, int32_t(0xFFFFF0C0), "/V 2/R 3/Length 128/P -3904"},
        {elRC4_128, PDF_PERMISSION_ALL, -4, "/V 2/R 3/Length 128/P -4"},
        {elRC4_128, PdfPermission(epContentExtraction), int32_t(0xFFFFF2C0), "/P -3392"},
    };
    for (const Case& c : cases) {
        TPdfDocument doc(false, 0, false, TPdfEncryption::New(c.level, "u", "o", c.permissions));
        EXPECT_EQ(doc.Encryption()->Flags(), c.p);
        EXPECT_EQ(doc.FileFormat(), pdf14);
        // The key length is in bytes: 5 for 40 bits and 16 for 128 bits.
        EXPECT_EQ(doc.Encryption()->InternalKey().size(), c.level == elRC4_40 ? 5 : 16);
        EXPECT_TRUE(
            Body(*doc.Trailer()->Attributes().ValueByName("Encrypt")).contains(c.dictionary))
            << c.dictionary;
        // The standard handler mixes the file identifier into the key, so an encrypted document
        // must have an /ID. A plain one gets neither entry.
        EXPECT_NE(doc.Trailer()->Attributes().ValueByName("ID"), nullptr);
    }
    TPdfDocument plain;
    EXPECT_EQ(plain.Trailer()->Attributes().ValueByName("ID"), nullptr);
    EXPECT_EQ(plain.Trailer()->Attributes().ValueByName("Encrypt"), nullptr);
}

TEST(PdfEncryption, EmptyOwnerPasswordIsRefused) {
    // The exception is caught by hand because its message is checked too. FAIL covers the case
    // where nothing is thrown.
    try {
        TPdfEncryption::New(elRC4_128, "user", "", 0);
        FAIL() << "no error";
    } catch (const EPdfInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "TPdfEncryptionRC4MD5 expect a non void owner password");
    }
}

TEST(PdfEncryption, SameInputsGiveTheSameValues) {
    TPdfDocument doc(false, 0, false, TPdfEncryption::New(elRC4_128, "u", "o", 0));
    TPdfEncryptionRC4MD5 a(elRC4_128, 0, "user", "owner"), b(elRC4_128, 0, "user", "owner");
    // The first password has 36 characters and the second is its first 32, so both must lead to
    // one key.
    TPdfEncryptionRC4MD5 cut(elRC4_128, 0, QString(32, 'x') + "tail", "owner");
    TPdfEncryptionRC4MD5 exact(elRC4_128, 0, QString(32, 'x'), "owner");
    // All four are attached to one document because its identifier goes into the key. With a
    // document each, equal passwords could still give different values.
    for (TPdfEncryptionRC4MD5* e : {&a, &b, &cut, &exact}) e->AttachDocument(&doc);
    EXPECT_EQ(a.OwnerPass(), b.OwnerPass());
    EXPECT_EQ(a.UserPass(), b.UserPass());
    EXPECT_EQ(a.InternalKey(), b.InternalKey());
    EXPECT_EQ(a.UserPass().size(), 32);
    EXPECT_EQ(a.UserPass().left(16), a.UserPass().mid(16));  // revision 3 writes the value twice
    EXPECT_EQ(cut.InternalKey(), exact.InternalKey());       // cut after 32 characters
    // An empty user password is allowed, unlike an empty owner password, and gives a key of its
    // own.
    TPdfEncryptionRC4MD5 empty(elRC4_40, 0, "", "owner"), other(elRC4_40, 0, "x", "owner");
    empty.AttachDocument(&doc);
    other.AttachDocument(&doc);
    EXPECT_NE(empty.InternalKey(), other.InternalKey());
}

// The RC4 key is derived per object, and each string starts the key stream afresh. Title and
// author are in the same dictionary, so equal text gives equal bytes.
TEST(PdfEncryption, StringsOfOneObjectStartFromTheSameKeyStream) {
    TPdfDocument doc(false, 0, false, TPdfEncryption::New(elRC4_128, "u", "owner", 0));
    doc.Info()->SetTitle("same text");
    doc.Info()->SetAuthor("same text");
    doc.Info()->SetSubject(QString::fromUtf8("Ωμέγα"));
    doc.AddPage();
    const QByteArray file = Save(doc);
    const qsizetype t = file.indexOf("/Title("), a = file.indexOf("/Author(");
    ASSERT_GT(t, 0);
    ASSERT_GT(a, 0);
    // 7 and 8 are the lengths of "/Title(" and "/Author(", and 9 is the length of the text. Should
    // a byte be escaped, both slices still match, being cut alike.
    const QByteArray title = file.mid(t + 7, 9), author = file.mid(a + 8, 9);
    EXPECT_EQ(title, author);
    EXPECT_NE(title, "same text");
    EXPECT_FALSE(file.contains("same text"));
    EXPECT_TRUE(file.contains("/Subject<"));  // encrypted UTF-16 is written as hexadecimal
    // This is the byte order mark and the first letter, U+03A9, as they would appear unencrypted.
    EXPECT_FALSE(file.contains("FEFF03A9"));
}

// Here 1.5 output keeps the cross-reference stream but leaves out object streams. The
// cross-reference stream is marked as not encrypted, since a reader needs it to find the
// encryption dictionary.
TEST(PdfEncryption, EncryptedCrossReferenceStreamWithoutObjectStream) {
    TPdfDocument doc(false, 0, false, TPdfEncryption::New(elRC4_40, "u", "owner", 0));
    doc.SetGeneratePDF15File(true);
    doc.AddPage();
    const QByteArray file = Save(doc);
    EXPECT_TRUE(file.contains("/Type/XRef"));
    EXPECT_FALSE(file.contains("/ObjStm"));
    EXPECT_EQ(doc.Trailer()->ObjectStream(), nullptr);
    EXPECT_TRUE(doc.Trailer()->CrossReference()->FDoNotEncrypt);
}

// Object layer: number and string formats, containers, streams, numbering, cross-references.
#include <gtest/gtest.h>
#include <QThread>
#include <atomic>
#include <numeric>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

// A double added without a decimal count is rounded to two places and loses its trailing zeros:
// 0.999 rounds to 1.00 and comes out as 1, and -0.001 rounds to zero and drops its sign. With an
// explicit count the zeros stay, as in 1.500000. AddColorStr takes red from the low byte: 0x80FF00
// has red 0, green 255 and blue 128, and 128/255 is written as 0.5.
TEST(PdfWrite, NumberFormats) {
    struct Case {
        std::function<void(TPdfWrite&)> fill;
        const char* expected;
    } cases[] = {
        {[](TPdfWrite& w) { w.Add(1.5); }, "1.5"},
        {[](TPdfWrite& w) { w.Add(2.0); }, "2"},
        {[](TPdfWrite& w) { w.Add(1.25); }, "1.25"},
        {[](TPdfWrite& w) { w.Add(0.999); }, "1"},
        {[](TPdfWrite& w) { w.Add(-1.5); }, "-1.5"},
        {[](TPdfWrite& w) { w.Add(-0.001); }, "0"},
        {[](TPdfWrite& w) { w.Add(1.20); }, "1.2"},
        {[](TPdfWrite& w) { w.AddWithSpace(0.004); }, "0 "},
        {[](TPdfWrite& w) { w.AddWithSpace(-0.004); }, "0 "},
        {[](TPdfWrite& w) { w.AddWithSpace(1.5); }, "1.5 "},
        {[](TPdfWrite& w) { w.AddWithSpace(2.0); }, "2 "},
        {[](TPdfWrite& w) { w.AddWithSpace(0.5); }, "0.5 "},
        {[](TPdfWrite& w) { w.AddWithSpace(1.5, 6); }, "1.500000 "},
        {[](TPdfWrite& w) { w.AddWithSpace(-0.0000001, 6); }, "0.000000 "},
        {[](TPdfWrite& w) { w.Add(int64_t(-5), 10); }, "0000000000 "},
        {[](TPdfWrite& w) { w.Add(int64_t(42), 5); }, "00042 "},
        {[](TPdfWrite& w) { w.Add(0).Add(' ').Add(999).Add(' ').Add(1000).Add(' ').Add(-7); },
         "0 999 1000 -7"},
        {[](TPdfWrite& w) { w.AddWithSpace(12); }, "12 "},
        {[](TPdfWrite& w) { w.AddHex(QByteArray("\x01\xAB", 2)).AddHex4(0x3A9); }, "01AB03A9"},
        {[](TPdfWrite& w) { w.AddIntegerBin(0x010203, 2); }, "\x02\x03"},
        {[](TPdfWrite& w) { w.AddColorStr(0x0000FF); }, "1 0 0 "},
        {[](TPdfWrite& w) { w.AddColorStr(0x80FF00); }, "0 1 0.5 "},
        {[](TPdfWrite& w) { w.AddIso8601(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9))); },
         "2024-03-01T08:05:09"},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.fill), QByteArray(c.expected)) << c.expected;
}

// Fixed decimals are correctly rounded, an exact half away from zero, as Qt's 'f' format: the
// hard cases by hand, then values of every kind of ending against Qt.
TEST(PdfWrite, FixedDecimalsRoundAsQtDoes) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.03125, 4, "0.0313 "},  // exact half: away from zero
        {-1915.90625, 4, "-1915.9063 "},
        {0.125, 2, "0.13 "},
        {0.00015, 4, "0.0001 "},  // just below the half in binary
        {2.675, 2, "2.67 "},
        {-0.00004, 4, "0.0000 "},  // no minus before zero
        {-0.00006, 4, "-0.0001 "},
        {0.0625, 4, "0.0625 "},
        {770, 4, "770.0000 "},
        {2.5, 0, "3 "},
        {-7.4, 0, "-7 "},
        {1e17, 2, "100000000000000000.00 "},
        {0.1234567891, 9, "0.123456789 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written([&](TPdfWrite& w) { w.AddWithSpace(c.value, c.decimals); }),
                  QByteArray(c.expected))
            << c.value;
    // Qt keeps the minus of a value that rounds to zero, while the writer leaves it out, so it is
    // removed here before comparing. "-0.0000" has 7 characters, 5 zeros and 1 point; 5 + 1 equals
    // 7 - 1, so no other digit follows the sign. "-0.0001" gives 4 + 1 and keeps its minus.
    const auto qt = [](double v, int decimals) {
        QByteArray text = QByteArray::number(v, 'f', decimals);
        if (text.startsWith('-') && text.count('0') + text.count('.') == text.size() - 1)
            text.remove(0, 1);
        return text + ' ';
    };
    for (int decimals : {0, 2, 4, 6}) {
        // Among the 64ths, k = 2 gives 0.03125, an exact half at four decimals, k = 8 gives 0.125,
        // one at two decimals, and k = 32 gives 0.5, one at none. Negative k checks that halves
        // move away from zero on that side too.
        for (int k = -3000; k <= 3000; ++k) {
            // Multiples of 1/64 (many exact halves), of 0.00001 and a spread of other values.
            for (double v : {k / 64.0, k * 0.00001, k * 1.37e-3 + k * k * 0.0173}) {
                const QByteArray ours = Written([&](TPdfWrite& w) { w.AddWithSpace(v, decimals); });
                ASSERT_EQ(ours, qt(v, decimals)) << v << " " << decimals;
            }
        }
    }
}

TEST(PdfWrite, EscapesNamesAndLiteralStrings) {
    // A hash introduces an escape inside a name, so a literal one has to be written as #23, or a
    // reader would take what follows it for hex digits.
    TPdfName name(QByteArray("a b#c"));
    EXPECT_EQ(Body(name), "/a b#23c");
    TPdfName high(QByteArray("\xE9(x)/"));
    EXPECT_EQ(Body(high), "/#E9#28x#29#2F");
    // The length is given because the data holds a zero byte, at which construction from a plain C
    // string would stop. Three octal digits for the zero keep a digit after it from being read as
    // part of the escape.
    const QByteArray raw("a\0\b\t\n\f\r()\\z", 11);
    TPdfText text(raw);
    EXPECT_EQ(Body(text), QByteArray("(a\\000\\b\\t\\n\\f\\r\\(\\)\\\\z)"));
}

TEST(PdfWrite, TextStringsUseWinAnsiOrUtf16) {
    TPdfTextString latin(QString::fromUtf8("café €"));
    EXPECT_EQ(Body(latin), QByteArray("(caf\xE9 \x80)"));
    // One character outside WinAnsi turns the whole string into big-endian UTF-16 behind the mark
    // FEFF, so the plain a becomes 0061 as well.
    TPdfTextString greek(QString::fromUtf8("aΩ"));
    EXPECT_EQ(Body(greek), "<FEFF006103A9>");
    // U+10300 needs a surrogate pair: 0x10300 - 0x10000 = 0x300, whose upper ten bits are 0 and
    // lower ten 0x300, giving D800 and DC00 + 300 = DF00.
    TPdfTextString astral(QString::fromUcs4(U"\U00010300", 1));
    EXPECT_EQ(Body(astral), "<FEFFD800DF00>");
}

TEST(PdfWrite, LongOutputCrossesTheBuffer) {
    QByteArray big(3000, 'x');
    const QByteArray out = Written([&](TPdfWrite& w) {
        // The numbers and their spaces make 20 + 270 + 1200 = 1490 bytes. Whatever is still
        // gathered from them has to leave ahead of the block of 3000, or the order would break.
        for (int k = 0; k < 400; ++k) w.Add(k).Add(' ');
        w.Add(big).AddEscape("(a)", 3);
    });
    QByteArray expected;
    for (int k = 0; k < 400; ++k) expected += QByteArray::number(k) + ' ';
    expected += big + "\\(a\\)";
    EXPECT_EQ(out, expected);
}

TEST(PdfObjects, DictionaryKeepsOrderOfLastInsertionAndHidesInternals) {
    TPdfXref xref;
    TPdfDictionary d(&xref);
    d.AddItem("Type", "Font");
    d.AddItem("Size", 3);
    d.AddItem("Arr", std::make_unique<TPdfArray>(&xref, std::initializer_list<int>{1, 2}));
    d.AddItemText("S", "x");
    // Hidden is an ordinary entry despite its key, and is written. The third argument on the next
    // line keeps Secret out of the output, while a lookup by name still finds it.
    d.AddItem("Hidden", 5);
    d.AddItem("Secret", std::make_unique<TPdfNumber>(9), true);
    // Adding a key again drops the old entry and appends the new one, so Type moves from the front
    // to the end.
    d.AddItem("Type", "Page");
    EXPECT_EQ(Body(d), "<</Size 3/Arr[1 2]/S(x)/Hidden 5/Type/Page>>");
    EXPECT_EQ(d.TypeOf(), "Page");
    EXPECT_EQ(d.PdfNumberByName("Secret")->Value, 9);
    d.RemoveItem("Hidden");
    d.RemoveItem("Absent");
    EXPECT_EQ(d.ValueByName("Hidden"), nullptr);
}

TEST(PdfObjects, ArraysReferToIndirectObjects) {
    TPdfXref xref;
    // The table takes ownership and hands back a plain pointer. The array therefore holds
    // references to the dictionary, written 1 0 R, and Items follows them back to the object.
    auto* indirect = xref.Register(std::make_unique<TPdfDictionary>(&xref));
    TPdfArray a(&xref);
    EXPECT_EQ(a.AddItem(indirect), 0);
    EXPECT_EQ(a.AddItem(indirect), 1);
    const int direct = a.AddItem(std::make_unique<TPdfName>("N"));
    EXPECT_EQ(a.AddItem(a.Items(direct)), direct);  // the same direct object once
    a.AddItem(std::make_unique<TPdfName>("M"));
    a.AddItem(std::make_unique<TPdfNumber>(7));
    EXPECT_EQ(Body(a), "[1 0 R 1 0 R/N/M 7]");
    EXPECT_EQ(a.Items(0), indirect);
    EXPECT_TRUE(a.RemoveName("N"));
    EXPECT_FALSE(a.RemoveName("N"));
    EXPECT_EQ(a.ItemCount(), 4);
    // A plain pointer hands over no ownership, so a direct object that the array does not hold yet
    // is refused.
    TPdfNumber loose(1);
    EXPECT_THROW(a.AddItem(&loose), EPdfInvalidValue);
}

TEST(PdfObjects, RegistryNumbersObjectsAndRejectsMisuse) {
    TPdfXref xref;
    // Entry 0 heads the list of free entries, which is why a new table already counts one and the
    // first registered object gets number 1.
    EXPECT_EQ(xref.ItemCount(), 1);
    EXPECT_EQ(xref.Items(0).EntryType(), 'f');
    auto* first = xref.Register(std::make_unique<TPdfNull>());
    EXPECT_EQ(first->ObjectNumber(), 1);
    EXPECT_EQ(first->ObjectType(), otIndirectObject);
    EXPECT_EQ(xref.GetObject(1), first);
    EXPECT_EQ(xref.GetObject(2), nullptr);
    EXPECT_THROW(xref.AddObject(nullptr), EPdfInvalidOperation);
    auto numbered = std::make_unique<TPdfNumber>(1);
    numbered->SetObjectNumber(5);
    EXPECT_THROW(xref.AddObject(std::move(numbered)), EPdfInvalidOperation);
    // A direct object has no number for the "1 0 obj" kind of header, so writing it as an indirect
    // one throws.
    TPdfNumber direct(3);
    TPdfWrite w(nullptr);
    EXPECT_THROW(direct.WriteValueTo(w), EPdfInvalidOperation);
    EXPECT_THROW(TPdfDictionaryElement("K", nullptr, false), EPdfInvalidValue);
    TPdfWrite out(nullptr);
    first->WriteValueTo(out);
    EXPECT_EQ(out.ToPDFString(), "1 0 obj\nnull\nendobj\n");
}

TEST(PdfObjects, ClassicTableAnnouncesEveryEntry) {
    TPdfXref xref;
    for (int k = 0; k < 12; ++k) xref.Register(std::make_unique<TPdfNull>());
    xref.Items(3).ByteOffset = 1234;
    const QByteArray table = Written([&](TPdfWrite& w) { xref.WriteTo(w); });
    ASSERT_TRUE(table.startsWith("xref\n0 13\n0000000000 65535 f \n"));
    // The head "xref\n0 13\n" takes 5 + 5 = 10 bytes and an entry 20: ten digits, space, five
    // digits, space, type letter, space, newline. Readers rely on this width to jump to an entry;
    // entry 3 starts at 10 + 3 * 20 = 70.
    EXPECT_EQ(table.size(), 10 + 13 * 20);
    EXPECT_EQ(table.mid(10 + 3 * 20, 20), "0000001234 00000 n \n");
}

TEST(PdfObjects, StreamsAreCompressedFromOneHundredBytes) {
    TPdfDocument doc;
    TPdfStream small(&doc, doc.Xref());
    small.Writer().Add(QByteArray(99, 'a'));
    EXPECT_EQ(Body(small), "<</Length 99>>\nstream\n" + QByteArray(99, 'a') + "\nendstream");

    TPdfStream large(&doc, doc.Xref());
    large.Writer().Add(QByteArray(100, 'a'));
    const QByteArray body = Body(large);
    ASSERT_TRUE(body.contains("/Filter/FlateDecode")) << body.constData();
    // The data begins 7 bytes after the start of the first "stream\n". The end is searched from
    // the back, as compressed bytes may hold any sequence.
    const qsizetype start = body.indexOf("stream\n") + 7, end = body.lastIndexOf("\nendstream");
    const QByteArray data = body.mid(start, end - start);
    EXPECT_EQ(body.mid(0, body.indexOf(">>") + 2),
              "<</Length " + QByteArray::number(data.size()) + "/Filter/FlateDecode>>");
    EXPECT_EQ(Inflate(data), QByteArray(100, 'a'));
    EXPECT_EQ(uint8_t(data[0]), 0x78);  // zlib header

    doc.SetCompressionMethod(cmNone);
    TPdfStream plain(&doc, doc.Xref());
    plain.Writer().Add(QByteArray(200, 'b'));
    EXPECT_FALSE(Body(plain).contains("Filter"));
}

TEST(PdfPipeline, DeflateStageRefusesALevelZlibDoesNotKnow) {
    QByteArray out;
    // The stages are chained: flate compresses into buffer, which puts the bytes into out, so each
    // has to outlive the one that writes to it.
    PdfPipelineBuffer buffer(out);
    EXPECT_THROW(PdfPipelineFlate(&buffer, 10), EPdfInvalidValue);
    PdfPipelineFlate flate(&buffer, 9);
    const QByteArray data(300, 'z');
    flate.Write(data.constData(), data.size());
    // Deflate holds data back until it is finished; without this call out would lack the end of
    // the zlib stream.
    flate.Finish();
    EXPECT_EQ(Inflate(out), data);
}

TEST(PdfPipeline, StepsRunInTurnAndAFailureStopsThem) {
    PdfStepThread steps(2);
    std::vector<int> ran;
    for (int k = 0; k < 20; ++k) steps.Post([&ran, k] { ran.push_back(k); });
    // The vector has no lock: this thread reads it after Sync, which waits for the posted steps.
    steps.Sync();
    std::vector<int> order(20);
    std::iota(order.begin(), order.end(), 0);
    EXPECT_EQ(ran, order);
    // A failing step: the steps after it are dropped, the next call raises its error once.
    steps.Post([] { throw EPdfInvalidOperation(QStringLiteral("disk full")); });
    std::atomic<int> after{0};
    bool raised = false;
    // The worker may reach the failing step while others are still being posted or once Sync
    // waits, so the error can come out of either call and the try block covers both.
    try {
        for (int k = 0; k < 50; ++k) steps.Post([&after] { ++after; });
        steps.Sync();
    } catch (const EPdfInvalidOperation& e) {
        raised = QString::fromUtf8(e.what()).contains(QStringLiteral("disk full"));
    }
    EXPECT_TRUE(raised);
    EXPECT_LT(after.load(), 50);
    steps.Sync();  // raised once
    steps.Post([&ran] { ran.push_back(-1); });
    steps.Sync();
    EXPECT_EQ(ran.back(), -1);
}

TEST(PdfPipeline, DeflatedAsideAsDeflatedAtOnce) {
    const QByteArray data = QByteArray("BT /F1 12 Tf (every page) Tj ET\n").repeated(400);
    PdfDeflateThread deflater;
    std::vector<std::future<QByteArray>> results;
    // results[k] belongs to levels[k] below, so both lists need the same order.
    for (int level : {1, 7, 9}) results.push_back(deflater.Deflate(data, level));
    const int levels[] = {1, 7, 9};
    for (size_t k = 0; k < results.size(); ++k) {
        const QByteArray aside = results[k].get();
        EXPECT_EQ(aside, PdfDeflateThread::DeflateNow(data, levels[k]));
        EXPECT_EQ(Inflate(aside), data);
    }
    // Dropped with work waiting: nothing hangs.
    auto waiting = std::make_unique<PdfStepThread>();
    // The sleep keeps the worker busy, so that the empty steps are likely to be still queued when
    // reset destroys the thread.
    waiting->Post([] { QThread::msleep(20); });
    for (int k = 0; k < 10; ++k) waiting->Post([] {});
    waiting.reset();
}

TEST(PdfObjects, CrossReferenceStreamWidths) {
    struct Case {
        qint64 address;
        const char* widths;
    } cases[] = {{59999, "/W[1 2 1]"},
                 {60000, "/W[1 3 1]"},
                 {13421771, "/W[1 3 1]"},
                 {13421772, "/W[1 4 1]"}};
    // The middle width is the byte count of the offset field, and it grows before the field is
    // full: two bytes reach 65535, yet 60000 already takes three; three reach 16777215, yet
    // 13421772 takes four.
    for (const Case& c : cases) {
        TPdfDocument doc;
        doc.SetGeneratePDF15File(true);
        doc.Trailer()->ToCrossReference(&doc);
        doc.Trailer()->XrefAddress = c.address;
        const QByteArray out = Written([&](TPdfWrite& w) { doc.Trailer()->WriteTo(w); }, &doc);
        EXPECT_TRUE(out.contains(c.widths)) << c.address;
        EXPECT_TRUE(out.contains("/Type/XRef")) << c.address;
        EXPECT_TRUE(out.endsWith("startxref\n" + QByteArray::number(c.address) + "\n%%EOF\n"));
    }
}

TEST(PdfObjects, ObjectStreamHoldsDictionariesOnly) {
    TPdfDocument doc;
    doc.SetGeneratePDF15File(true);
    doc.AddPage();
    const QByteArray file = Save(doc);
    EXPECT_TRUE(file.startsWith("%PDF-1.5\n%\xF1\xF2\xF3\xF4\n"));
    EXPECT_TRUE(file.contains("/Type/ObjStm"));
    EXPECT_TRUE(file.contains("/Type/XRef"));
    EXPECT_FALSE(file.contains("\nxref\n"));
    // The page's content stream stays a top-level object; the catalog moves in.
    EXPECT_EQ(doc.Xref()->Items(doc.Canvas()->Contents()->ObjectNumber()).ObjectStreamIndex(), -1);
    EXPECT_GE(doc.Xref()->Items(1).ObjectStreamIndex(), 0);
}

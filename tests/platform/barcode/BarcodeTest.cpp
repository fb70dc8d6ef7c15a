// The barcode layer: what each symbology draws, checked by module patterns worked by hand and
// by reading the pictures back with zbarimg.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/barcode/Barcode.h"

namespace {

using namespace fxn::barcode;

// The argc, name and argv statics must live as long as the application object, because Qt keeps a
// reference to argc and uses argv after construction. A process may hold one application object
// only, so the tests share this one: the first call builds it and later calls return it.
QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "test_platform_barcode";
    static char* argv[] = {name, nullptr};
    static QGuiApplication a(argc, argv);
    return a;
}

// The symbol's modules from its first bar to its last as 1 (dark) and 0, one per module.
std::string modulePattern(const Symbol& s) {
    // The start values make the minimum and maximum work for the first rectangle. With no
    // rectangles at all, first stays far above last, the sampling loop never runs and the result
    // is an empty string.
    double first = 1e9, last = 0;
    for (const QRectF& r : s.Modules) {
        first = std::min(first, r.left());
        last = std::max(last, r.right());
    }
    std::string out;
    // Samples are taken in the middle of each module, so a rounding error at an edge cannot flip a
    // bit. Rectangles from 0 to 1 and from 2 to 4 are sampled at 0.5, 1.5, 2.5 and 3.5 and give
    // "1011".
    for (double x = first + 0.5; x < last; x += 1) {
        bool dark = false;
        // Only the horizontal extent counts, so the pattern describes linear symbols that stand
        // upright. A bar drawn as one wide rectangle gives several 1s, just as adjoining narrow
        // ones would.
        for (const QRectF& r : s.Modules) dark |= r.left() <= x && x < r.right();
        out += dark ? '1' : '0';
    }
    return out;
}

// The text zbarimg reads from the picture (empty when it reads none).
QString zbar(const QImage& anImage) {
    // The directory and the picture in it are removed when this function returns, so zbarimg has
    // to finish before that.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("symbol.png"));
    // This text equals none of the expected readings, so a failed save shows up as itself in the
    // comparison and not as an unreadable symbol.
    if (!anImage.save(file, "PNG")) return QStringLiteral("(not saved)");
    QProcess p;
    // With --raw the output is the bare text without the name of the symbology. The two -S
    // switches turn on the UPC readers, so those symbols come back with their own 12 and 8 digits.
    p.start(QStringLiteral("zbarimg"),
            {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Supca.enable"),
             QStringLiteral("-Supce.enable"), file});
    // The outcome is not looked at here: if zbarimg cannot be started or prints nothing in 20
    // seconds, the output is empty and the caller's comparison fails. Trimming then removes the
    // line end that follows the text.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(Barcode, EverySymbologyDrawsItsText) {
    app();
    struct Case {
        Symbology Kind;
        const char* Text;
        const char* Read;  // what zbarimg reads back, or nullptr when zbar has no reader
    };
    // The EAN and UPC rows give the text without its check digit and expect it in the reading. For
    // 9638507 the weights 3, 1, 3, 1, 3, 1, 3 add up to 27+6+9+8+15+0+21 = 86, and 4 more reach
    // the next multiple of ten, hence 96385074.
    const Case cases[] = {
        {Symbology::Code11, "123-45", nullptr},
        {Symbology::Code39, "CODE 39", "CODE 39"},
        // zbar reads the pairs of full ASCII as they stand.
        {Symbology::Code39Extended, "Code 39", "C+O+D+E 39"},
        {Symbology::Code93, "CODE-93", "CODE-93"},
        {Symbology::Code93Extended, "Code 93 ext", "Code 93 ext"},
        {Symbology::Code128, "Code 128 / x", "Code 128 / x"},
        {Symbology::EAN8, "9638507", "96385074"},
        {Symbology::EAN13, "400638133393", "4006381333931"},
        {Symbology::Interleaved2Of5, "123456", "123456"},
        {Symbology::MSI, "1234", nullptr},
        {Symbology::QRCode, "Héllo QR", "Héllo QR"},
        {Symbology::UPCA, "03600029145", "036000291452"},
        {Symbology::UPCE, "0123456", "01234565"},
    };
    for (const Case& c : cases) {
        Options o;
        o.Kind = c.Kind;
        o.Text = QString::fromUtf8(c.Text);
        // This governs the optional check characters, which would otherwise turn up in the
        // readings. The EAN and UPC rows expect their check digit even with it off.
        o.Checksum = false;
        QString error;
        const QImage image = Render(o, &error);
        ASSERT_FALSE(image.isNull()) << c.Text << " " << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        // Rows without a reader are only checked for a picture and no error. The bars of Code 11
        // and MSI are compared in a test of their own further down.
        if (c.Read) EXPECT_EQ(zbar(image), QString::fromUtf8(c.Read)) << c.Text;
    }
}

TEST(Barcode, QrCodeModesAndRotationsReadBack) {
    app();
    struct Case {
        QrMode Mode;
        const char* Text;
    };
    // Each text stays inside the character set of its mode: digits alone, then capitals with the
    // nine signs the alphanumeric mode allows (the space is one of them), then lower case and
    // quotes, which need bytes.
    const Case cases[] = {
        {QrMode::Numeric, "0123456789"},
        {QrMode::AlphaNumeric, "HELLO WORLD $%*+-./:"},
        {QrMode::Byte, "lower case | and \"quotes\""},
    };
    for (const Case& c : cases)
        for (int rotation : {0, 90, -90, 180}) {
            // Kind is not set, so this test relies on the default symbology of Options.
            Options o;
            o.Text = QString::fromUtf8(c.Text);
            o.QrCompaction = c.Mode;
            o.Rotation = rotation;
            EXPECT_EQ(zbar(Render(o)), o.Text) << c.Text << " " << rotation;
        }
}

TEST(Barcode, LinearSymbolsTurnAndStillRead) {
    app();
    for (int rotation : {0, 90, -90, 180}) {
        Options o;
        o.Kind = Symbology::Code128;
        o.Text = QStringLiteral("TURN-%1").arg(rotation);
        o.Rotation = rotation;
        const QImage image = Render(o);
        // The second Options leaves the rotation at its default, so this is the size of the
        // unturned picture. It is worked out anew on each pass, because the text contains the
        // angle and its length changes the width.
        const QSize upright = RenderSize(Encode(o), Options{.Kind = o.Kind, .Text = o.Text});
        // A quarter turn swaps width and height. The remainder is 0 for 0 and 180, and 90 or -90
        // for the other two, so the negative angle takes the transposed branch as well.
        EXPECT_EQ(image.size(), rotation % 180 == 0 ? upright : upright.transposed()) << rotation;
        EXPECT_EQ(zbar(image), o.Text) << rotation;
    }
}

TEST(Barcode, Code11AndMsiFollowTheirModulePatterns) {
    app();
    // Code 11: start/stop 1011001, "1" 1101011, a narrow gap between characters.
    // MSI: start 110, each bit 100 (0) or 110 (1), stop 1001; "1" is 0001.
    struct Case {
        Symbology Kind;
        const char* Text;
        double Ratio;
        const char* Pattern;
    };
    // The ratio stretches only the wide elements. The start 1011001 is narrow, narrow, wide, wide,
    // narrow: 7 modules at ratio 2, and 101110001 with 9 modules at ratio 3. The whole symbol
    // grows from 23 to 29 modules, while the gaps between characters stay one module wide.
    const Case cases[] = {
        {Symbology::Code11, "1", 2,
         "1011001"
         "0"
         "1101011"
         "0"
         "1011001"},
        {Symbology::Code11, "1", 3,
         "101110001"
         "0"
         "111010111"
         "0"
         "101110001"},
        {Symbology::MSI, "1", 2,
         "110"
         "100100100110"
         "1001"},
    };
    for (const Case& c : cases) {
        Options o;
        o.Kind = c.Kind;
        o.Text = QString::fromLatin1(c.Text);
        o.Ratio = c.Ratio;
        // A check character would stand between the data and the stop pattern and lengthen the
        // expected strings.
        o.Checksum = false;
        const Symbol s = Encode(o);
        ASSERT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
        EXPECT_EQ(modulePattern(s), c.Pattern) << c.Text << " " << c.Ratio;
    }
}

TEST(Barcode, RatioThreeIsMeasuredInThePicture) {
    app();
    Options o;
    o.Kind = Symbology::Code39;
    o.Text = QStringLiteral("A");
    o.Checksum = false;
    // Two pixels per module and a ratio of 3 make narrow elements 2 pixels and wide ones 6, the
    // two widths expected below.
    o.ModuleSize = 2;
    o.Ratio = 3;
    const QImage image = Render(o);
    // Runs of dark and light pixels along the middle row, between the first and last bar.
    std::vector<int> runs;
    const int y = image.height() / 3;
    bool dark = false;
    int run = 0;
    bool started = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool d = qGray(image.pixel(x, y)) < 128;
        // Skips the light margin on the left, so that counting begins at the first bar.
        if (!started && !d) continue;
        started = true;
        if (d == dark) {
            ++run;
        } else {
            // At the first dark pixel nothing has been counted yet, and this test keeps an empty
            // run out of the list. The run still open when the row ends is not stored, which
            // leaves out the light margin on the right.
            if (run) runs.push_back(run);
            dark = d;
            run = 1;
        }
    }
    ASSERT_FALSE(runs.empty());
    const int narrow = *std::min_element(runs.begin(), runs.end());
    std::vector<int> wide;
    // Runs of four or more narrow widths are set aside. With a narrow width of 2, runs of 3 to 7
    // pixels are kept and each of them must be exactly 6, so a ratio rendered as 2.5 would fail
    // with 5.
    for (int r : runs)
        if (r > narrow && r < 4 * narrow) wide.push_back(r);
    EXPECT_EQ(narrow, 2);
    ASSERT_FALSE(wide.empty());
    for (int w : wide) EXPECT_EQ(w, 6);
    EXPECT_EQ(zbar(image), QStringLiteral("A"));
}

TEST(Barcode, TextsTheSymbologyCannotEncodeAreRefused) {
    app();
    struct Case {
        Symbology Kind;
        const char* Text;
        int QrVersion;
        QrMode Mode;
    };
    // Each row breaks one rule: a foreign character, a wrong length, a wrong check digit, an empty
    // text or a lack of room. The last text has 49 characters, while a version 1 QR code holds 17
    // bytes at most.
    const Case cases[] = {
        {Symbology::EAN13, "40063813339A", 0, QrMode::Byte},
        {Symbology::EAN13, "12", 0, QrMode::Byte},  // zint would make it an add-on
        {Symbology::EAN8, "123456", 0, QrMode::Byte},
        {Symbology::EAN8, "96385075", 0, QrMode::Byte},  // wrong check digit
        {Symbology::Code39, "lower", 0, QrMode::Byte},
        {Symbology::Code93, "abc", 0, QrMode::Byte},
        {Symbology::UPCA, "0360002914", 0, QrMode::Byte},
        {Symbology::Interleaved2Of5, "12A4", 0, QrMode::Byte},
        {Symbology::Code128, "", 0, QrMode::Byte},
        {Symbology::QRCode, "abc", 0, QrMode::Numeric},
        {Symbology::QRCode, "abc", 0, QrMode::AlphaNumeric},
        {Symbology::QRCode, "far too long for the smallest version of them all", 1, QrMode::Byte},
    };
    for (const Case& c : cases) {
        Options o;
        o.Kind = c.Kind;
        o.Text = QString::fromLatin1(c.Text);
        o.QrVersion = c.QrVersion;
        o.QrCompaction = c.Mode;
        QString error;
        // A refusal has two parts, a null picture and a message, and a caller may rely on either.
        EXPECT_TRUE(Render(o, &error).isNull()) << c.Text;
        EXPECT_FALSE(error.isEmpty()) << c.Text;
    }
}

}  // namespace

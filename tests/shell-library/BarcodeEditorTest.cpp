// The barcode editor: the settings string and its rows, the picture made from them, and the
// dialog's OK and Cancel.
#include <QBuffer>
#include <QImage>
#include <QPushButton>

#include "LibraryFixture.h"
#include "platform/ui/PropertyGrid.h"
#include "shell/editor/u_Cli_BarcodeSettings.h"
#include "shell/editor/w_Cli_EditorBarcode.h"

namespace librarytest {
namespace {

using namespace fxn;

// The exact text Write gives for untouched settings. It is compared as a whole, so the order of
// the pairs, the defaults and the capitals of True and False all count. The symbology is stored by
// its id, QRCode, while the row's value reads "QR Code".
const char* const kDefaults =
    "symbology=QRCode|text=|showtext=False|fontsize=13|color=0|rotation=0|modulesize=2|"
    "sizeversion=Auto|compactionmode=Byte|errorcorrection=M|widenarrowratio=2|checksum=True";

TEST(BarcodeSettings, AnEmptyStringGivesTheDefaultsAndWritesAllTwelvePairs) {
    TFxnBarcodeSettings s;
    s.Load(QString());
    EXPECT_EQ(s.Value("symbology").toString(), QStringLiteral("QR Code"));
    EXPECT_EQ(s.Write(), QLatin1String(kDefaults));
    // A written string reads back to itself.
    TFxnBarcodeSettings again;
    again.Load(s.Write());
    EXPECT_EQ(again.Write(), s.Write());
}

TEST(BarcodeSettings, ValuesAreKeptToTheirRows) {
    struct Case {
        const char* Settings;
        const char* Row;
        QVariant Expected;
    };
    // Numbers out of range go to the nearest bound (99 becomes 30, 2 becomes 6), and 2.54 comes
    // back as 2.5. What can't be read, or isn't among a row's choices, gives the row's default:
    // "big" gives 13, "checksum=no" stays true. Names and symbology ids match in any case. A part
    // without an equals sign is skipped, and a pair is split at its first one, so "text=a=b" keeps
    // "a=b".
    const Case cases[] = {
        {"SYMBOLOGY=codeean13", "symbology", QStringLiteral("EAN-13")},
        {"FontSize=99", "fontsize", 30},
        {"fontsize=2", "fontsize", 6},
        {"fontsize=big", "fontsize", 13},
        {"modulesize=0", "modulesize", 1},
        {"modulesize=20", "modulesize", 20},
        {"widenarrowratio=7", "widenarrowratio", 3.0},
        {"widenarrowratio=2.54", "widenarrowratio", 2.5},
        {"widenarrowratio=nan", "widenarrowratio", 2.0},
        {"rotation=45", "rotation", QStringLiteral("0")},
        {"rotation=-90", "rotation", QStringLiteral("-90")},
        {"showtext=true", "showtext", true},
        {"showtext=maybe", "showtext", false},
        {"checksum=no", "checksum", true},
        {"sizeversion=Version 41", "sizeversion", QStringLiteral("Auto")},
        {"sizeversion=Version 40", "sizeversion", QStringLiteral("Version 40")},
        {"errorcorrection=X", "errorcorrection", QStringLiteral("M")},
        {"color=255", "color", 255},
        {"color=-5", "color", 0},
        {"text= spaced |", "text", QStringLiteral(" spaced ")},
        {"nonsense|text=a=b", "text", QStringLiteral("a=b")},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so that no value of an earlier string can pass for the
        // result.
        TFxnBarcodeSettings s;
        s.Load(QLatin1String(c.Settings));
        EXPECT_EQ(s.Value(QLatin1String(c.Row)), c.Expected) << c.Settings;
    }
}

TEST(BarcodeSettings, TextWithDelimitersAndQuotesSurvives) {
    for (const char* text : {"A|B", "say \"hi\"", "|\"|", "line\nbreak", ""}) {
        TFxnBarcodeSettings s;
        // The text is set directly and not loaded, because a bare bar in a settings string would
        // end the pair. Write has to quote such a pair so that Load finds the same text again.
        s.SetValue("text", QString::fromUtf8(text));
        TFxnBarcodeSettings back;
        back.Load(s.Write());
        EXPECT_EQ(back.Value("text").toString(), QString::fromUtf8(text)) << text;
    }
}

TEST(BarcodeSettings, AnUnknownSymbologyFailsTheLoad) {
    TFxnBarcodeSettings s;
    s.Load(QStringLiteral("symbology=Code39|text=KEEP"));
    try {
        // Load has to refuse the unknown id before it takes over any pair: the text read at the
        // end is still KEEP from the first load, not "other".
        s.Load(QStringLiteral("symbology=Aztec|text=other"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Internal Error: Unknown barcode Id \"Aztec\""));
    }
    EXPECT_EQ(s.Value("text").toString(), QStringLiteral("KEEP"));
}

TEST(BarcodeSettings, RowsShowForTheirSymbologies) {
    // Rows: font size, the three QR rows with their heading, ratio and checksum.
    struct Case {
        const char* Id;
        bool FontSize, Qr, Ratio;
    };
    // The checksum row has no column of its own, as it shows for the same symbologies as the
    // ratio. The four EAN and UPC codes hide even the font size.
    const Case cases[] = {
        {"QRCode", true, true, false},         {"Code39", true, false, true},
        {"Code39Extended", true, false, true}, {"Interleaved2Of5", true, false, true},
        {"Code11", true, false, false},        {"Code128", true, false, false},
        {"CodeEAN8", false, false, false},     {"CodeEAN13", false, false, false},
        {"CodeUPCA", false, false, false},     {"CodeUPCE", false, false, false},
        {"CodeMSI", true, false, false},
    };
    for (const Case& c : cases) {
        TFxnBarcodeSettings s;
        s.Load(QStringLiteral("symbology=") + QLatin1String(c.Id));
        EXPECT_EQ(s.IsRowVisible("fontsize"), c.FontSize) << c.Id;
        for (const char* row : {"sizeversion", "compactionmode", "errorcorrection"})
            EXPECT_EQ(s.IsRowVisible(QLatin1String(row)), c.Qr) << c.Id << " " << row;
        // The heading shows as soon as one group below it does: for QRCode through its three rows,
        // for Code39 through ratio and checksum. Code128 has neither, so its heading is hidden
        // too.
        EXPECT_EQ(s.IsRowVisible("Specific properties"), c.Qr || c.Ratio) << c.Id;
        EXPECT_EQ(s.IsRowVisible("widenarrowratio"), c.Ratio) << c.Id;
        EXPECT_EQ(s.IsRowVisible("checksum"), c.Ratio) << c.Id;
        EXPECT_TRUE(s.IsRowVisible("text")) << c.Id;
    }
}

TEST(BarcodeSettings, BlackBarsAreOpaqueNearBlackAndTheStringKeepsColourZero) {
    TFxnBarcodeSettings s;
    s.Load(QStringLiteral("symbology=Code128|text=BARS"));
    QString error;
    const QByteArray png = s.PngOrError(error);
    ASSERT_FALSE(png.isEmpty()) << error.toStdString();
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255) << x << "," << y;
            // Each pixel must be either pure white or exactly (8, 8, 8), so a smoothed edge with
            // grey in between fails as well.
            if (p != qRgb(255, 255, 255)) {
                ASSERT_EQ(p, qRgb(8, 8, 8)) << x << "," << y;
                ++dark;
            }
        }
    // An entirely white picture would pass the loop, so at least one bar pixel is asked for.
    EXPECT_GT(dark, 0);
    EXPECT_TRUE(s.Write().contains(QLatin1String("|color=0|")));
}

TEST(BarcodeSettings, AColourOtherThanBlackIsDrawnAsIs) {
    TFxnBarcodeSettings s;
    s.Load(QStringLiteral("symbology=QRCode|text=blue|color=16711680"));  // blue in the high byte
    QString error;
    // The error isn't looked at here: without a picture the image is null, its height is 0, both
    // loops are skipped and the check for blue fails.
    const QImage image = QImage::fromData(s.PngOrError(error), "PNG");
    bool blue = false;
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x)
            blue = image.pixel(x, y) == qRgb(0, 0, 255);
    EXPECT_TRUE(blue);
}

TEST(BarcodeSettings, AnUnencodableTextGivesTheReasonAndNoPicture) {
    // One text for each kind of refusal: a letter in a digits-only code, lower case in Code 39, no
    // text at all, and letters in a QR code limited to numbers.
    for (const char* settings :
         {"symbology=CodeEAN13|text=12345678901A", "symbology=Code39|text=lower",
          "symbology=QRCode|text=", "symbology=QRCode|text=abc|compactionmode=Numeric"}) {
        TFxnBarcodeSettings s;
        s.Load(QLatin1String(settings));
        QString error;
        EXPECT_TRUE(s.PngOrError(error).isEmpty()) << settings;
        EXPECT_FALSE(error.isEmpty()) << settings;
    }
}

class BarcodeEditor : public Library {};

TEST_F(BarcodeEditor, CancelAnswersNoPictureAndKeepsTheString) {
    TwinEditorBarcode editor(window.get());
    QString data = QStringLiteral("symbology=Code39|text=KEEP");
    // The steps are handed over before the dialog opens, because EditBarcodeAndGeneratePNG returns
    // only once the dialog is closed. The same order holds in the tests below.
    shelltest::whenModal([&](QWidget*) {
        editor.grdProperties->SetValue("text", QStringLiteral("CHANGED"));
        editor.btnCancel->click();
    });
    EXPECT_FALSE(editor.EditBarcodeAndGeneratePNG(data).has_value());
    // The caller's string is passed by reference, so it has to be checked as well as the answer:
    // the edit in the grid must not reach it.
    EXPECT_EQ(data, QStringLiteral("symbology=Code39|text=KEEP"));
}

TEST_F(BarcodeEditor, OkWritesEveryPairAndAnswersThePicture) {
    TwinEditorBarcode editor(window.get());
    QString data;
    shelltest::whenModal([&](QWidget*) {
        // The empty string passed in gives the defaults, hence a QR code: its size row is there
        // and the checksum row is not.
        EXPECT_TRUE(editor.grdProperties->IsRowVisible("sizeversion"));
        EXPECT_FALSE(editor.grdProperties->IsRowVisible("checksum"));
        editor.Settings().SetValue("text", QStringLiteral("https://example.org/a|b"));
        editor.btnOK->click();
    });
    const std::optional<QByteArray> png = editor.EditBarcodeAndGeneratePNG(data);
    ASSERT_TRUE(png.has_value());
    EXPECT_FALSE(QImage::fromData(*png, "PNG").isNull());
    // The address typed above has no equals sign of its own, so twelve of them mean twelve pairs.
    EXPECT_EQ(data.count(QLatin1Char('=')), 12);
    // The bar in the address forces quotes, and they enclose the whole pair, name included.
    EXPECT_TRUE(data.contains(QLatin1String("\"text=https://example.org/a|b\"")));
    EXPECT_TRUE(shown.empty());
}

TEST_F(BarcodeEditor, OkOnAnUnencodableTextTellsWhyAndStaysOpen) {
    TwinEditorBarcode editor(window.get());
    QString data = QStringLiteral("symbology=CodeEAN8|text=12");
    bool stayed = false;
    shelltest::whenModal([&](QWidget*) {
        EXPECT_FALSE(editor.barCode->Error().isEmpty());
        editor.btnOK->click();
        // Read between the two clicks, since the dialog is closed after Cancel and could no longer
        // show that OK left it open.
        stayed = editor.isVisible();
        editor.btnCancel->click();
    });
    EXPECT_FALSE(editor.EditBarcodeAndGeneratePNG(data).has_value());
    EXPECT_TRUE(stayed);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Msg, QStringLiteral("EAN-8 takes 7 or 8 digits."));
}

TEST_F(BarcodeEditor, ChangingTheSymbologyInTheGridShowsItsRows) {
    TwinEditorBarcode editor(window.get());
    editor.grdProperties->SetValue("symbology", QStringLiteral("Code 39"));
    // The test sends the signal itself after setting the value, so that the dialog reacts as it
    // does to an edit in the grid.
    emit editor.grdProperties->ValueChanged("symbology", QStringLiteral("Code 39"));
    EXPECT_TRUE(editor.grdProperties->IsRowVisible("checksum"));
    EXPECT_FALSE(editor.grdProperties->IsRowVisible("sizeversion"));
    // The grid knows the heading by this name, while the settings are asked for "Specific
    // properties".
    EXPECT_TRUE(editor.grdProperties->IsRowVisible("catSpecificproperties"));
    EXPECT_EQ(editor.Settings().Kind(), barcode::Symbology::Code39);
}

}  // namespace
}  // namespace librarytest

// The picker, the barcode editor and the image map editor as assistive technology sees them:
// every interactive control has a name. Each window is also grabbed into a PNG beside the test
// (shots/), for looking at.
#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "LibraryFixture.h"
#include "platform/barcode/Barcode.h"
#include "shell/library/Fxn.Cli.Forms.LibItems.Select.h"
#include "shell/editor/w_Cli_EditorBarcode.h"
#include "shell/editor/w_Cli_ImageMap.h"
#include "shell/library/w_Cli_LibraryItem.h"

namespace librarytest {
namespace {

using namespace fxn;

// The interactive controls without a name under a window.
QStringList unnamed(QWidget* aWindow) {
    QStringList out;
    // The lambda goes through a std::function that it captures by reference, since a lambda has no
    // name of its own to call itself by. The depth limit ends a branch below level 40 even if the
    // tree leads back into itself.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
        if (!a || depth > 40) return;
        const QAccessible::State s = a->state();
        const QAccessible::Role r = a->role();
        // Graphic and Client are in the list because a focusable widget that paints itself often
        // reports one of these general roles; without them it would pass unchecked.
        const bool interactive =
            s.focusable && !s.invisible &&
            (r == QAccessible::PushButton || r == QAccessible::CheckBox ||
             r == QAccessible::ComboBox || r == QAccessible::EditableText ||
             r == QAccessible::SpinBox || r == QAccessible::Table || r == QAccessible::Tree ||
             r == QAccessible::List || r == QAccessible::Graphic || r == QAccessible::Client);
        // A name made of blanks counts as missing. Each entry is the role's number and the object
        // name, so a nameless push button btnX gives "43 btnX"; an element without a QObject gives
        // the number alone.
        if (interactive && a->text(QAccessible::Name).trimmed().isEmpty())
            out << QStringLiteral("%1 %2").arg(int(r)).arg(a->object() ? a->object()->objectName()
                                                                       : QString());
        // Children are walked whether or not their parent was interactive or visible, so a control
        // deep inside plain containers is still reached.
        for (int i = 0; i < a->childCount(); ++i) walk(a->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(aWindow), 0);
    return out;
}

void shoot(QWidget* aWindow, const char* aName) {
    QDir().mkpath(QStringLiteral("shots"));
    aWindow->grab().save(QStringLiteral("shots/%1.png").arg(QLatin1String(aName)));
}

class NewWindows : public Library {};

TEST_F(NewWindows, EveryInteractiveControlHasAName) {
    item("Alpha", kFxnLibKindVariable);
    item("Beta", kFxnLibKindVariable);
    // The cast is to a reference, so another implementation behind the interface throws
    // std::bad_cast here instead of leaving a null pointer for the lines below.
    auto& picker = dynamic_cast<TwinLibItemSelect&>(
        container::ServiceLocator::global().resolve<IFxnCliFormLibItemSelect>());
    // The callback is set before the call that opens the dialog, because that call holds the test
    // until the dialog closes. Its last step must therefore be the click on Cancel.
    shelltest::whenModal([&](QWidget*) {
        settle();
        EXPECT_EQ(unnamed(&picker), QStringList());
        shoot(&picker, "picker");
        picker.btnCancel->click();
    });
    picker.SelectLibraryItem(kFxnLibKindVariable);

    // The editor lives on the stack although it has a parent: it is destroyed before the window
    // and takes itself off the window's child list, so it is not deleted twice.
    TwinEditorBarcode barcode(window.get());
    QString data = QStringLiteral("symbology=Code39|text=HELLO 39|showtext=True");
    shelltest::whenModal([&](QWidget*) {
        settle();
        EXPECT_EQ(unnamed(&barcode), QStringList());
        shoot(&barcode, "barcode-editor");
        barcode.btnCancel->click();
    });
    barcode.EditBarcodeAndGeneratePNG(data);

    TwinImageMap map(window.get());
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 220, 240));
    QByteArray png;
    // The map editor is given encoded PNG bytes, not a QImage, so the picture is written into
    // memory through a buffer over png.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    picture.save(&b, "PNG");
    shelltest::whenModal([&](QWidget*) {
        // A shape is made current before the walk, so the names are checked in the state in which
        // a shape is being edited.
        map.SelectShape(0);
        settle();
        EXPECT_EQ(unnamed(&map), QStringList());
        shoot(&map, "image-map-editor");
        map.btnCancel->click();
    });
    // Three entries, R, C and P, of which the last two end in an empty field. The compiler joins
    // the two literals into one string, so the first part has to end with its bar: "10|150|" and
    // "90|190" become "10|150|90|190".
    map.EditImageMap(png, QStringLiteral("R|20|20|120|80|Home|#top|C|200|100|40|Ball||P|3|10|150|"
                                         "90|190|40|120|Tri|"));
}

// The item dialog on an image map, a barcode and a picture: the page of each, named and grabbed.
TEST_F(NewWindows, TheItemDialogsMapBarcodeAndPicturePages) {
    QImage picture(240, 150, QImage::Format_RGB32);
    picture.fill(QColor(230, 240, 250));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&picture).fillRect(QRect(150, 20, 70, 110), QColor(90, 140, 90));
    const QString file = path("harbour.png");
    // The file is the content of both the image map and the picture item, so the test stops here
    // if it can't be written.
    ASSERT_TRUE(picture.save(file, "PNG"));
    const QString map = item("Harbour", kFxnLibKindImageMap);
    lib().SetItemContentFromFile(map, file);
    lib().SetItemExtension(map, QStringLiteral("png"));
    connection->LibraryItemsMeta().SetItemMetaStringValue(
        map, QStringLiteral("imagemap"),
        QStringLiteral(
            "R|20|20|120|80|Quay|#quay|C|185|75|30|Park||P|3|10|140|60|100|110|140|Pier|"));
    // A barcode as its editor leaves it: the settings and the symbol's picture.
    const QString code = item("Parcel", kFxnLibKindBarcode);
    connection->LibraryItemsMeta().SetItemMetaStringValue(
        code, QStringLiteral("barcode"),
        QStringLiteral("symbology=Code128|text=PARCEL-0042|showtext=True"));
    const QString symbol = path("parcel.png");
    // Kind, text and caption setting repeat the values stored under "barcode" above; keep the two
    // alike, or the picture would no longer belong to the settings.
    ASSERT_TRUE(barcode::Render({.Kind = barcode::Symbology::Code128,
                                 .Text = QStringLiteral("PARCEL-0042"),
                                 .ShowText = true})
                    .save(symbol, "PNG"));
    lib().SetItemContentFromFile(code, symbol);
    lib().SetItemExtension(code, QStringLiteral("png"));
    settle();
    // One dialog object serves all three cases, so each pass after the first also checks that the
    // page of the item before has given way.
    TwinLibraryItem& dialog = FxnLibraryItemDialog();
    struct Case {
        QString Item;
        const char* Shot;
        QWidget* Page;
    };
    const QString logo = item("Logo", kFxnLibKindPicture);
    lib().SetItemContentFromFile(logo, file);
    lib().SetItemExtension(logo, QStringLiteral("png"));
    const Case cases[] = {{map, "item-dialog-image-map", dialog.lblImageMap},
                          {code, "item-dialog-barcode", dialog.imgBarcode},
                          {logo, "item-dialog-picture", dialog.imgIncluded}};
    for (const Case& c : cases) {
        // Capturing c by reference is enough, because the callback runs inside EditLibraryItem
        // below, in the same pass of the loop.
        shelltest::whenModal([&](QWidget*) {
            settle();
            // isVisible() is true when the widget and all its ancestors are shown, so a control on
            // a page that isn't current fails here.
            EXPECT_TRUE(c.Page->isVisible()) << c.Shot;
            EXPECT_EQ(unnamed(&dialog), QStringList()) << c.Shot;
            shoot(&dialog, c.Shot);
            dialog.btnCancel->click();
        });
        dialog.EditLibraryItem(c.Item);
    }
}

}  // namespace
}  // namespace librarytest

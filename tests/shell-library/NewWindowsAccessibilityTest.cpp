// The picker, the barcode editor and the image map editor as assistive technology sees them:
// every interactive control has a name. Each window is also grabbed into a PNG beside the test
// (shots/), for looking at.
#include <QAccessible>
#include <QBuffer>
#include <QPushButton>
#include <QDir>

#include "LibraryFixture.h"
#include "shell/Fxn.Cli.Forms.LibItems.Select.h"
#include "shell/w_Cli_EditorBarcode.h"
#include "shell/w_Cli_ImageMap.h"

namespace librarytest {
namespace {

using namespace fxn;

// The interactive controls without a name under a window.
QStringList unnamed(QWidget* aWindow) {
    QStringList out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
        if (!a || depth > 40) return;
        const QAccessible::State s = a->state();
        const QAccessible::Role r = a->role();
        const bool interactive =
            s.focusable && !s.invisible &&
            (r == QAccessible::PushButton || r == QAccessible::CheckBox ||
             r == QAccessible::ComboBox || r == QAccessible::EditableText ||
             r == QAccessible::SpinBox || r == QAccessible::Table || r == QAccessible::Tree ||
             r == QAccessible::List || r == QAccessible::Graphic || r == QAccessible::Client);
        if (interactive && a->text(QAccessible::Name).trimmed().isEmpty())
            out << QStringLiteral("%1 %2").arg(int(r)).arg(
                       a->object() ? a->object()->objectName() : QString());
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
    auto& picker = dynamic_cast<TwinLibItemSelect&>(
        container::ServiceLocator::global().resolve<IFxnCliFormLibItemSelect>());
    shelltest::whenModal([&](QWidget*) {
        settle();
        EXPECT_EQ(unnamed(&picker), QStringList());
        shoot(&picker, "picker");
        picker.btnCancel->click();
    });
    picker.SelectLibraryItem(kFxnLibKindVariable);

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
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    picture.save(&b, "PNG");
    shelltest::whenModal([&](QWidget*) {
        map.SelectShape(0);
        settle();
        EXPECT_EQ(unnamed(&map), QStringList());
        shoot(&map, "image-map-editor");
        map.btnCancel->click();
    });
    map.EditImageMap(png, QStringLiteral("R|20|20|120|80|Home|#top|C|200|100|40|Ball||P|3|10|150|"
                                         "90|190|40|120|Tri|"));
}

}  // namespace
}  // namespace librarytest

// The colour box.
#include "platform/ui/ColorBox.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <memory>

namespace fxn::ui {
namespace {

// Offers named colours, custom colours and a dialog in one combo box and keeps the choice in
// color_, from which showCurrent() sets the row and the text. Items carry a kind, and where they
// have one a colour, under two user roles; the kind steers both lookup and picking. A list pick,
// typed text and the dialog all end in color_ and then ColorChosen, while SetColor() alone emits
// no ColorChosen. Colours are kept opaque, so comparing plain RGB is enough to find a row.
struct NamedColor {
    const char* Name;
    QRgb Rgb;
};
// The 16 colours of HTML 4, in the order of its table.
constexpr NamedColor kHtmlColors[] = {
    {"Black", 0x000000},  {"Silver", 0xC0C0C0}, {"Gray", 0x808080},   {"White", 0xFFFFFF},
    {"Maroon", 0x800000}, {"Red", 0xFF0000},    {"Purple", 0x800080}, {"Fuchsia", 0xFF00FF},
    {"Green", 0x008000},  {"Lime", 0x00FF00},   {"Olive", 0x808000},  {"Yellow", 0xFFFF00},
    {"Navy", 0x000080},   {"Blue", 0x0000FF},   {"Teal", 0x008080},   {"Aqua", 0x00FFFF}};

// Must be Qt::UserRole, because that is where addItem() and insertItem() put their data argument.
constexpr int kRoleColor = Qt::UserRole;
constexpr int kRoleKind = Qt::UserRole + 1;
// An item left without a kind would read as kNamed, since toInt() of a missing value gives 0.
enum ItemKind { kNamed, kCustom, kDefault, kMore };

QIcon swatch(const QColor& color) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x80, 0x80, 0x80));
    if (color.isValid()) p.setBrush(color);
    // The one-pixel pen adds a pixel to the width and height, so 13 fills the 14-pixel square.
    p.drawRect(0, 0, 13, 13);
    if (!color.isValid()) p.drawLine(1, 12, 12, 1);
    return QIcon(pixmap);
}

}  // namespace

const QStringList& ColorBox::HtmlColorNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const auto& c : kHtmlColors) list << QLatin1String(c.Name);
        return list;
    }();
    return names;
}

QString ColorBox::ColorText(const QColor& color) {
    if (!color.isValid()) return {};
    // rgb() carries alpha in its top byte and the table does not: 0xFFFF0000 becomes 0xFF0000 and
    // matches "Red". A colour outside the table, such as 0x0A0B0C, is padded to six digits:
    // "#0A0B0C".
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const auto& c : kHtmlColors)
        if (c.Rgb == rgb) return QLatin1String(c.Name);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

QColor ColorBox::ParseColor(const QString& text) {
    const QString t = text.trimmed();
    for (const auto& c : kHtmlColors)
        if (t.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) return QColor(c.Rgb);
    if (t.size() == 7 && t[0] == QLatin1Char('#')) {
        bool ok = false;
        const uint rgb = t.mid(1).toUInt(&ok, 16);
        if (ok) return QColor(QRgb(rgb));
    }
    return {};
}

ColorBox::ColorBox(QWidget* parent, bool allowDefault)
    : QComboBox(parent), allowDefault_(allowDefault) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setAccessibleName(tr("Color"));
    lineEdit()->setAccessibleName(tr("Color"));
    filling_ = true;
    if (allowDefault_) {
        addItem(swatch({}), tr("Default color"));
        setItemData(count() - 1, kDefault, kRoleKind);
    }
    for (const auto& c : kHtmlColors) {
        addItem(swatch(QColor(c.Rgb)), QLatin1String(c.Name), QColor(c.Rgb));
        setItemData(count() - 1, kNamed, kRoleKind);
    }
    addItem(tr("More Colors..."));
    setItemData(count() - 1, kMore, kRoleKind);
    filling_ = false;
    // Without the default entry no row stands for an invalid colour, so the box starts at black.
    color_ = allowDefault_ ? QColor() : QColor(Qt::black);
    showCurrent();
    // activated comes only from the user's choice, so setting the index in code does not reach
    // picked().
    connect(this, qOverload<int>(&QComboBox::activated), this, &ColorBox::picked);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &ColorBox::typed);
}

int ColorBox::indexOfColor(const QColor& color) const {
    for (int i = 0; i < count(); ++i) {
        const int kind = itemData(i, kRoleKind).toInt();
        if (!color.isValid() && kind == kDefault) return i;
        // The kind test matters: an invalid colour reads as black through rgb(), so "Default
        // color" on top would otherwise be taken for Black.
        if (color.isValid() && (kind == kNamed || kind == kCustom) &&
            itemData(i, kRoleColor).value<QColor>().rgb() == color.rgb())
            return i;
    }
    return -1;
}

// With the default entry and no customs there are 18 rows: the new colour goes in at 17 and "More
// Colors..." moves to 18.
int ColorBox::addCustom(const QColor& color) {
    // Custom colours stand after the 16, before "More Colors...".
    const int at = count() - 1;
    filling_ = true;
    insertItem(at, swatch(color), ColorText(color), color);
    setItemData(at, kCustom, kRoleKind);
    filling_ = false;
    return at;
}

bool ColorBox::SetColor(const QColor& color) {
    if (!color.isValid() && !allowDefault_) return false;
    const QColor opaque = color.isValid() ? QColor(color.rgb()) : QColor();
    // An invalid colour gets here only with the default entry present, so it is found and never
    // added as a custom one.
    if (indexOfColor(opaque) < 0) addCustom(opaque);
    color_ = opaque;
    showCurrent();
    return true;
}

void ColorBox::showCurrent() {
    // Keeps the box's own index and text signals quiet, as this only brings the display in line
    // with color_.
    const QSignalBlocker block(this);
    setCurrentIndex(indexOfColor(color_));
    setEditText(color_.isValid() ? ColorText(color_) : tr("Default color"));
}

void ColorBox::picked(int index) {
    if (filling_ || index < 0) return;
    const int kind = itemData(index, kRoleKind).toInt();
    if (kind == kMore) {
        // The pick has already put "More Colors..." in the field; the current colour goes back
        // first, so a cancelled dialog leaves it shown.
        showCurrent();
        ChooseMoreColors();
        return;
    }
    color_ = kind == kDefault ? QColor() : itemData(index, kRoleColor).value<QColor>();
    showCurrent();
    emit ColorChosen(color_);
}

void ColorBox::typed() {
    const QString text = currentText().trimmed();
    if (allowDefault_ && text.compare(tr("Default color"), Qt::CaseInsensitive) == 0) {
        if (color_.isValid()) {
            color_ = QColor();
            emit ColorChosen(color_);
        }
        showCurrent();
        return;
    }
    const QColor parsed = ParseColor(text);
    // editingFinished also comes when the field loses the focus, so unchanged text must not be
    // reported as a choice. Typing "red" while Red is current just restores "Red".
    if (!parsed.isValid() || parsed == color_) {
        showCurrent();
        return;
    }
    SetColor(parsed);
    emit ColorChosen(color_);
}

void ColorBox::ChooseMoreColors() {
    // Owns only a dialog made here, freed on each way out; one given through SetColorDialog()
    // stays with its owner.
    std::unique_ptr<QColorDialog> own;
    QColorDialog* dialog = dialog_;
    if (!dialog) {
        own = std::make_unique<QColorDialog>(this);
        own->setOption(QColorDialog::DontUseNativeDialog);
        dialog = own.get();
    }
    dialog->setCurrentColor(color_.isValid() ? color_ : QColor(Qt::black));
    if (dialog->exec() != QDialog::Accepted) return;
    SetColor(dialog->selectedColor());
    emit ColorChosen(color_);
}

}  // namespace fxn::ui

// The barcode editor.
#include "shell/editor/w_Cli_EditorBarcode.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/PropertyGrid.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Edits the settings of a barcode in a property grid beside a live preview and yields a PNG
// picture. FSettings is the master copy: a grid change is written to it, ShowRows pushes values
// and visibility back into the grid, and ApplyToPreview encodes the result. FUpdateCount is raised
// during bulk changes, so values pushed into the grid do not return as edits and the preview is
// not redrawn halfway. EditBarcodeAndGeneratePNG loads the text, runs the dialog and returns the
// picture AcceptBarcode left in FPng.
constexpr int kHeaderImage = 261;

// A colour setting is one integer with red in the lowest byte, the reverse of QRgb. For example
// 0xFF8000 gives red 0, green 128 and blue 255.
QColor colorOfSetting(int aValue) {
    return QColor(aValue & 0xFF, (aValue >> 8) & 0xFF, (aValue >> 16) & 0xFF);
}
// The inverse of colorOfSetting. Alpha is dropped, and an invalid colour becomes 0, which reads
// back as black. Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
int settingOfColor(const QColor& aColor) {
    return aColor.isValid() ? aColor.red() | (aColor.green() << 8) | (aColor.blue() << 16) : 0;
}

// Makes the grid's key for a category, so "Bar Text" would become "catBarText". The constructor
// and ShowRows both build the key from the untranslated caption; a translated one would miss the
// row.
QString categoryName(const QString& aCaption) {
    return QStringLiteral("cat") + QString(aCaption).remove(QLatin1Char(' '));
}

}  // namespace

TFxnBarcodePreview::TFxnBarcodePreview(QWidget* aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("barCode"));
    setAccessibleName(FxnTr("Barcode"));
    setMinimumSize(220, 160);
    // Without the automatic fill a child widget would not paint the white Window colour set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TFxnBarcodePreview::SetOptions(const barcode::Options& anOptions) {
    FOptions = anOptions;
    // The symbol is encoded once here and paintEvent only draws the stored result. A failure
    // travels in its Error, which is painted in place of the bars and read out as the description.
    FSymbol = barcode::Encode(anOptions);
    setAccessibleDescription(FSymbol.Error);
    update();
}

void TFxnBarcodePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    if (!FSymbol.Error.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, FSymbol.Error);
        return;
    }
    barcode::Paint(painter, area, FSymbol, FOptions, FOptions.Color);
}

TwinEditorBarcode::TwinEditorBarcode(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winEditorBarcode"));
    setWindowTitle(FxnTr("Barcode Editor"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    header = new ui::DialogHeader(
        this, FxnTr("Specify Barcode or QR Code properties"),
        FxnTr("Click OK to validate. Hit ESC or Cancel to discard any changes."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage));
    root->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* split = new QSplitter(Qt::Horizontal, this);
    grdProperties = new ui::PropertyGrid(split);
    grdProperties->setObjectName(QStringLiteral("grdProperties"));
    grdProperties->setAccessibleName(FxnTr("Properties"));
    grdProperties->SetCaptionWidth(150);
    barCode = new TFxnBarcodePreview(split);
    split->setStretchFactor(1, 1);
    split->setSizes({320, 300});
    body->addWidget(split, 1);

    using K = ui::PropertyKind;
    grdProperties->BeginUpdate();
    QString category;
    for (const TFxnBarcodeRow& r : TFxnBarcodeSettings::Rows()) {
        // A heading is added whenever the category differs from the previous row's, so rows of one
        // category must stand together in Rows() or the heading would be added twice.
        if (category != QLatin1String(r.Category)) {
            category = QLatin1String(r.Category);
            grdProperties->AddCategory(categoryName(category), FxnTr(r.Category));
        }
        ui::PropertyRow row{.Name = QLatin1String(r.Name), .Caption = FxnTr(r.Caption)};
        const QVariant value = FSettings.Value(row.Name);
        switch (r.Kind) {
            case TFxnBarcodeRowKind::Choice:
                row.Kind = K::Choice;
                row.Choices = TFxnBarcodeSettings::Choices(row.Name);
                row.Value = value;
                break;
            case TFxnBarcodeRowKind::Memo:
                row.Kind = K::Memo;
                row.Value = value;
                break;
            case TFxnBarcodeRowKind::Check:
                row.Kind = K::Check;
                row.Value = value;
                break;
            case TFxnBarcodeRowKind::Integer:
                row.Kind = K::Integer;
                row.Minimum = r.Minimum;
                row.Maximum = r.Maximum;
                row.Value = value;
                break;
            case TFxnBarcodeRowKind::Color:
                row.Kind = K::Color;
                row.Value = colorOfSetting(value.toInt());
                break;
            case TFxnBarcodeRowKind::Decimal:
                row.Kind = K::Decimal;
                row.Minimum = r.Minimum;
                row.Maximum = r.Maximum;
                row.Step = r.Step;
                row.Decimals = 1;
                row.Value = value;
                break;
        }
        grdProperties->AddRow(row);
    }
    grdProperties->EndUpdate();

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(FxnTr("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAccessibleName(FxnTr("OK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(FxnTr("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(FxnTr("Cancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { AcceptBarcode(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    body->addWidget(buttons);
    root->addLayout(body, 1);

    connect(grdProperties, &ui::PropertyGrid::ValueChanged, this,
            [this](const QString& aName, const QVariant& aValue) {
                // Stops the signals ShowRows causes by setting values; they would otherwise count
                // as user edits and call ShowRows again.
                if (FUpdateCount > 0) return;
                FChanged = true;
                // The grid hands colours over as QColor while the settings keep integers; other
                // values pass unchanged.
                FSettings.SetValue(aName, aValue.typeId() == QMetaType::QColor
                                              ? QVariant(settingOfColor(aValue.value<QColor>()))
                                              : aValue);
                ShowRows();
                ApplyToPreview();
            });
    resize(680, 440);
    setMinimumSize(560, 360);
    KeepFormSize();
    ShowRows();
    ApplyToPreview();
}

void TwinEditorBarcode::EndUpdate() {
    // The count stops at 0 even after an unmatched call. The preview is refreshed only when the
    // outermost update ends, because ApplyToPreview returns while the count is above 0.
    FUpdateCount = std::max(0, FUpdateCount - 1);
    ApplyToPreview();
}

void TwinEditorBarcode::ShowRows() {
    BeginUpdate();
    for (const TFxnBarcodeRow& r : TFxnBarcodeSettings::Rows()) {
        const QString name = QLatin1String(r.Name);
        const QVariant v = FSettings.Value(name);
        grdProperties->SetValue(
            name, r.Kind == TFxnBarcodeRowKind::Color ? QVariant(colorOfSetting(v.toInt())) : v);
        grdProperties->SetRowVisible(name, FSettings.IsRowVisible(name));
    }
    for (const QString& c : TFxnBarcodeSettings::Categories())
        grdProperties->SetRowVisible(categoryName(c), FSettings.IsRowVisible(c));
    // Lowers the count without EndUpdate, so the preview is left alone here; the callers refresh
    // it themselves once the rows are in.
    FUpdateCount = std::max(0, FUpdateCount - 1);
}

void TwinEditorBarcode::ApplyToPreview() {
    if (FUpdateCount > 0) return;
    barCode->SetOptions(FSettings.Options());
}

std::optional<QByteArray> TwinEditorBarcode::EditBarcodeAndGeneratePNG(QString& aBarcodeData) {
    // Holds the preview back until load and rows are both done. The count goes to 1 here, to 2 and
    // back to 1 inside ShowRows, and EndUpdate takes it to 0 and draws once.
    BeginUpdate();
    try {
        FSettings.Load(aBarcodeData);
    } catch (...) {
        // The count must come down on failure too, or later grid edits would be ignored and the
        // preview would stay frozen. The exception then goes on to the caller.
        EndUpdate();
        throw;
    }
    ShowRows();
    EndUpdate();
    // Drops the picture of an earlier run; AcceptBarcode makes the new one before it accepts.
    FPng.clear();
    FChanged = false;
    if (exec() != QDialog::Accepted) return std::nullopt;
    aBarcodeData = FSettings.Write();
    return FPng;
}

bool TwinEditorBarcode::AcceptBarcode() {
    // Comes before the picture is made, so that a value still being edited in the grid is part of
    // it.
    grdProperties->CommitEditing();
    QString error;
    FPng = FSettings.PngOrError(error);
    // An empty picture means failure. The reason is shown if a notification service is registered,
    // and the dialog stays open either way because accept is not reached.
    if (FPng.isEmpty()) {
        if (auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
            svc->NotifyUser(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
        return false;
    }
    accept();
    return true;
}

}  // namespace fxn

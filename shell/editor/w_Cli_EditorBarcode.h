// The barcode editor "winEditorBarcode": the twelve settings of a barcode item in a property
// grid beside a live preview. Every rule is TFxnBarcodeSettings' (u_Cli_BarcodeSettings); the
// dialog binds the grid and draws the preview.
//
// Choices made here:
// - A text the symbology cannot encode shows the encoder's reason in the preview; OK then shows
//   it as an error and keeps the dialog open.
#pragma once

#include <optional>

#include "core/Fxn.Cli.Forms.h"
#include "shell/editor/u_Cli_BarcodeSettings.h"

class QPushButton;

namespace fxn {

namespace ui {
class DialogHeader;
class PropertyGrid;
}  // namespace ui

// The preview: the symbol at its own size (smaller when it does not fit), or the reason it
// cannot be drawn.
class TFxnBarcodePreview : public QWidget {
    Q_OBJECT
public:
    explicit TFxnBarcodePreview(QWidget* aParent = nullptr);
    void SetOptions(const barcode::Options& anOptions);
    const QString& Error() const { return FSymbol.Error; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    barcode::Options FOptions;
    barcode::Symbol FSymbol;
};

class TwinEditorBarcode : public TFxnForm {
    Q_OBJECT
public:
    explicit TwinEditorBarcode(QWidget* aParent = nullptr);

    // Loads aBarcodeData, shows the dialog; on OK writes the rows back into aBarcodeData and
    // answers the PNG picture, on Cancel answers nothing and leaves aBarcodeData unchanged.
    // Raises the settings' internal errors (an unknown symbology id) before showing.
    std::optional<QByteArray> EditBarcodeAndGeneratePNG(QString& aBarcodeData);

    TFxnBarcodeSettings& Settings() { return FSettings; }
    // The OK button: the picture made, or the reason told and the dialog kept.
    bool AcceptBarcode();

    ui::DialogHeader* header = nullptr;
    ui::PropertyGrid* grdProperties = nullptr;
    TFxnBarcodePreview* barCode = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // The rows into the grid (values and visibility).
    void ShowRows();
    // The rows into the preview, unless a bulk change is running.
    void ApplyToPreview();

    TFxnBarcodeSettings FSettings;
    QByteArray FPng;
    int FUpdateCount = 0;
    bool FChanged = false;
};

}  // namespace fxn

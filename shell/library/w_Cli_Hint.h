// The library item preview "winHint": a small frameless window beside the library tree showing
// the hovered item's caption with its kind icon, a thumbnail of a picture (or the kind's large
// icon) and its description. It never takes the focus, hides 5 seconds after it was shown and
// as soon as the mouse enters it. Thumbnails come from TFxnLibraryThumbnails
// (u_Cli_LibraryPreview).
//
// Choices made here:
// - A tool-tip window shown without activation, with the main window as its transient parent.
// - While a thumbnail is being made the picture shows a spinner of our own.
#pragma once

#include <QWidget>

#include <memory>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.HintManager.h"

class QLabel;
class QTimer;

namespace fxn {

class TFxnLibraryThumbnails;
class TmodDataConnection;

// The program's hint window: it registers itself with the hint manager, which shows it.
class TwinHint : public QWidget, public IFxnHintWindow {
    Q_OBJECT
public:
    explicit TwinHint(QWidget* aMainWindow);
    ~TwinHint() override;

    void SetTitle(const QString& aTitle) override;
    void SetSubTitle(const QString& aSubTitle) override;
    // Places the window beside the node (screen coordinates) inside the tree's bounds and shows
    // it without activating it.
    void ShowHintWindow(const QRect& aCallerBoundsRect, const QRect& aCallerRect) override;
    void SetLibraryItem(const QString& anItemId, int anItemKind, int anItemSource) override;
    void HideHintWindow() override { HideHint(); }
    void HideHint();
    // The project whose items are shown (the library panel's).
    void SetConnection(TmodDataConnection* aConnection) { FConnection = aConnection; }

    TFxnLibraryThumbnails& Thumbnails() { return *FThumbnails; }
    QLabel* imgTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* imgPreview = nullptr;
    QLabel* lblSubtitle = nullptr;
    QTimer* tmrAutoHide = nullptr;
    bool Loading() const { return FLoading; }

protected:
    void enterEvent(QEnterEvent* anEvent) override;
    void paintEvent(QPaintEvent* anEvent) override;

private:
    int Side() const;
    void ShowKindIcon(int aKind);
    void ShowPicture(const QImage& anImage);
    void ShowSpinner();

    TmodDataConnection* FConnection = nullptr;
    std::unique_ptr<TFxnLibraryThumbnails> FThumbnails;
    QString FLibraryItemId;
    int FLibraryItemKind = -1;
    int FLibraryItemSource = -1;
    int FCurrentTypeIconIndex = -1;
    bool FLoading = false;
    QTimer* FSpinner = nullptr;
    int FSpinnerStep = 0;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    TFxnEventProc<QStringList> FOnDeletion, FOnInvalidation;
    TFxnEventProc<> FOnBeforeClose;
    IFxnCliServiceHintManager* FSvcHintManager = nullptr;
};

// The preview the program made (none before or after it).
TwinHint* FxnLibraryPreview();

}  // namespace fxn

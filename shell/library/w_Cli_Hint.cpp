// The library item preview window.
#include "shell/library/w_Cli_Hint.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/library/u_Cli_LibraryPreview.h"
#include "platform/graphics/Picture.h"

namespace fxn {

namespace {
// Shows a small window with the title, kind icon and preview of a library item. SetLibraryItem
// chooses the preview: a kind icon, the linked file's picture, a cached thumbnail, or a spinner
// that runs until FThumbnails delivers. ShowHintWindow places the window and starts the countdown
// to hiding, and HideHint stops the timers and cancels the running thumbnail. The window registers
// itself in gHint and with the hint manager, and library events drop thumbnails that are out of
// date.
QPointer<TwinHint> gHint;
}

// Null until a window is built and again once it is destroyed, because the guarded pointer clears
// itself; callers must test it.
TwinHint* FxnLibraryPreview() {
    return gHint.data();
}

TwinHint::TwinHint(QWidget* aMainWindow)
    : QWidget(aMainWindow, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("winHint"));
    // Together with the missing focus policy this leaves the keyboard focus where it was when the
    // window appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(2);
    auto* header = new QHBoxLayout;
    imgTitle = new QLabel(this);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    header->addWidget(imgTitle);
    header->addWidget(lblTitle, 1);
    root->addLayout(header);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumSize(16, 16);
    // Ignoring the size hint keeps a large pixmap from stretching the window; the layout alone
    // decides the room that ShowPicture scales to.
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    root->addWidget(imgPreview, 1);
    lblSubtitle = new QLabel(this);
    lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    root->addWidget(lblSubtitle);
    tmrAutoHide = new QTimer(this);
    tmrAutoHide->setInterval(5000);
    tmrAutoHide->setSingleShot(true);
    connect(tmrAutoHide, &QTimer::timeout, this, [this] { HideHint(); });
    FSpinner = new QTimer(this);
    // Twelve steps of 80 ms make one turn of the spinner in just under a second.
    FSpinner->setInterval(80);
    connect(FSpinner, &QTimer::timeout, this, [this] {
        ++FSpinnerStep;
        ShowSpinner();
    });
    FThumbnails =
        std::make_unique<TFxnLibraryThumbnails>([this](const QString& anId, QString& oExtension) {
            // The connection is looked up at each read, not when the reader is made; without one
            // the item has no bytes and no extension.
            if (!FConnection) return QByteArray();
            TFxnLibraryItems& items = FConnection->LibraryItems();
            oExtension = items.GetItemExtension(anId);
            const std::unique_ptr<QBuffer> content = items.GetItemContent(anId);
            return content ? content->data() : QByteArray();
        });
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    if (FSvcEvents) {
        // An empty id list empties the whole cache, which the project close handler below relies
        // on.
        auto drop = [this](const QStringList& ids) { FThumbnails->Invalidate(ids); };
        FOnDeletion = FSvcEvents->OnLibraryItemCacheDeletionNeeded().Add(drop);
        FOnInvalidation = FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Add(drop);
        FOnBeforeClose =
            FSvcEvents->OnBeforeProjectClose().Add([this] { FThumbnails->Invalidate({}); });
    }
    resize(Side(), Side());
    gHint = this;
    FSvcHintManager = FxnResolveIfRegistered<IFxnCliServiceHintManager>();
    if (FSvcHintManager) FSvcHintManager->SetHintWindow(this);
}

TwinHint::~TwinHint() {
    // A newer window may have registered meanwhile, and its entry must stay.
    if (FSvcHintManager && FSvcHintManager->HintWindow() == this)
        FSvcHintManager->SetHintWindow(nullptr);
    // The handlers capture this window and use FThumbnails, so they must be gone before its
    // members are destroyed.
    if (FSvcEvents) {
        FSvcEvents->OnLibraryItemCacheDeletionNeeded().Remove(FOnDeletion);
        FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Remove(FOnInvalidation);
        FSvcEvents->OnBeforeProjectClose().Remove(FOnBeforeClose);
    }
}

int TwinHint::Side() const {
    const QScreen* s = screen();
    const qreal dpi = s ? s->logicalDotsPerInch() : 96.0;
    // At 120 dots per inch the side is 250, at 144 it is 300.
    return int(kFxnLibraryPreviewSide * dpi / 96.0);
}

void TwinHint::SetTitle(const QString& aTitle) {
    lblTitle->setText(aTitle);
    // A hidden label takes no room in the layout, so an item without a title leaves more for the
    // preview.
    lblTitle->setVisible(!aTitle.isEmpty());
}

void TwinHint::SetSubTitle(const QString& aSubTitle) {
    lblSubtitle->setText(aSubTitle);
    lblSubtitle->setVisible(!aSubTitle.isEmpty());
}

void TwinHint::ShowHintWindow(const QRect& aCallerBoundsRect, const QRect& aCallerRect) {
    // Starting a running timer restarts it, so each showing gets the full five seconds.
    tmrAutoHide->start();
    // The window is top-level, so its geometry is in screen coordinates; both rectangles passed in
    // must be too, to match this edge.
    const int mainLeft = parentWidget() ? parentWidget()->frameGeometry().left() : 0;
    setGeometry(FxnLibraryPreviewPlacement(aCallerBoundsRect, aCallerRect, mainLeft, Side()));
    show();
    raise();
}

void TwinHint::HideHint() {
    tmrAutoHide->stop();
    FSpinner->stop();
    FThumbnails->Cancel();
    hide();
}

void TwinHint::ShowKindIcon(int aKind) {
    FSpinner->stop();
    FLoading = false;
    // The icon keeps its share of the window: 128 at side 200, 160 at side 250.
    const int side = int(128 * Side() / double(kFxnLibraryPreviewSide));
    imgPreview->setPixmap(
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, FxnLibraryPreviewKindIcon(aKind))
            .pixmap(side, side));
}

void TwinHint::ShowPicture(const QImage& anImage) {
    FSpinner->stop();
    FLoading = false;
    const QSize room = imgPreview->size().isEmpty() ? QSize(Side(), Side()) : imgPreview->size();
    QImage shown = anImage;
    // Pictures are only scaled down. In a room of 192 by 150, one of 400 by 100 becomes 192 by 48,
    // while one of 32 by 32 stays as it is.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgPreview->setPixmap(QPixmap::fromImage(shown));
}

void TwinHint::ShowSpinner() {
    FLoading = true;
    const int size = 32;
    QPixmap spinner(size, size);
    spinner.fill(Qt::transparent);
    QPainter p(&spinner);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size / 2.0, size / 2.0);
    // Twelve strokes 30 degrees apart close the circle. Opacity runs from 40 to 40 + 11 * 18 =
    // 238, and FSpinnerStep shifts which stroke is the brightest.
    for (int i = 0; i < 12; ++i) {
        QColor c = palette().color(QPalette::ToolTipText);
        c.setAlpha(40 + ((i + FSpinnerStep) % 12) * 18);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -8), QPointF(0, -14));
        p.rotate(30);
    }
    // The painter must release the pixmap before the label takes it.
    p.end();
    imgPreview->setPixmap(spinner);
}

void TwinHint::SetLibraryItem(const QString& anItemId, int anItemKind, int anItemSource) {
    // Stored before any request, because the thumbnail callback compares its id with this one.
    FLibraryItemId = anItemId;
    FLibraryItemKind = anItemKind;
    FLibraryItemSource = anItemSource;
    const int icon = FxnLibraryPreviewKindIcon(anItemKind);
    if (icon != FCurrentTypeIconIndex) {
        FCurrentTypeIconIndex = icon;
        imgTitle->setPixmap(
            shell::FxnImageListIcon(shell::TFxnImageListKind::Small, icon).pixmap(16, 16));
    }
    // Done for every kind, so that a thumbnail of the previous item cannot replace the icon or
    // file picture shown next.
    FThumbnails->Cancel();
    if (!FxnLibraryPreviewIsPicture(anItemKind) || anItemSource == kFxnLibSourceUrl) {
        ShowKindIcon(anItemKind);
        return;
    }
    if (anItemSource == kFxnLibSourceFile) {
        const QString file =
            FConnection ? FConnection->LibraryItems().GetItemUrlFileAbsolute(anItemId) : QString();
        // Read as every picture is: under the decoding limits, an SVG from its sanitised copy.
        QFile in(file);
        // An empty path, a folder or an unreadable file ends as a null image, which shows the
        // fallback icon below.
        const QImage image = QFileInfo(file).isFile() && in.open(QIODevice::ReadOnly)
                                 ? graphics::DecodeScaled(in.readAll(), Side())
                                 : QImage();
        if (image.isNull()) {
            FSpinner->stop();
            FLoading = false;
            imgPreview->setPixmap(
                shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 9).pixmap(128, 128));
        } else {
            ShowPicture(image);
        }
        return;
    }
    QImage cached;
    const QString id = anItemId;
    if (FThumbnails->Request(
            id, Side(),
            [this, id](const QImage& thumbnail) {
                // The item may have changed or the window been hidden since the request. The
                // thumbnail is already cached by then, so the next hover finds it.
                if (id == FLibraryItemId && isVisible()) ShowPicture(thumbnail);
            },
            &cached)) {
        ShowPicture(cached);
        return;
    }
    // The spinner can safely start after Request, since the result arrives through the event queue
    // and never inside that call; ShowPicture then stops it.
    FSpinnerStep = 0;
    ShowSpinner();
    FSpinner->start();
}

void TwinHint::enterEvent(QEnterEvent* anEvent) {
    QWidget::enterEvent(anEvent);
    // The window gives way as soon as the mouse reaches it, so it does not stay over what lies
    // beneath.
    HideHint();
}

void TwinHint::paintEvent(QPaintEvent* anEvent) {
    QWidget::paintEvent(anEvent);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the adjustment the right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace fxn

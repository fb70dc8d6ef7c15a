// The image map editor.
#include "shell/editor/w_Cli_ImageMap.h"

#include <algorithm>
#include <cstdlib>

#include <QActionGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/editor/w_Cli_Hyperlink.h"
#include "platform/graphics/Picture.h"

namespace fxn {

namespace {

using K = TFxnImageMapShape::TKind;

constexpr int kHeaderImage = 196;
// The index of a shape item in the editor's list.
constexpr int kShapeIndexKey = 0;

// The look of every shape: a red-pink fill, half transparent.
QBrush shapeBrush() {
    // Alpha 125 of 255 lets about half of the picture show through, so the author still sees what
    // lies under a shape.
    return QBrush(QColor(255, 128, 128, 125));
}
QPen shapePen() {
    // A cosmetic pen keeps its width in screen pixels, so the outline looks the same at every zoom
    // of the view.
    QPen pen(QColor(200, 40, 40));
    pen.setCosmetic(true);
    return pen;
}

// Builds the scene item for one shape, with the geometry in scene coordinates and the item's own
// position left at the origin. The caller owns the result until it adds it to a scene. anIndex
// must be the shape's place in the logic's list, as clicks, drags and deletions find the shape
// through it.
QGraphicsItem* makeItem(const TFxnMapShape& s, int anIndex) {
    QAbstractGraphicsShapeItem* item = nullptr;
    switch (s.Kind) {
        case K::Rectangle:
            item = new QGraphicsRectItem(QRectF(s.Box));
            break;
        case K::Circle:
            item = new QGraphicsEllipseItem(QRectF(s.Box));
            break;
        case K::Polygon:
            item = new QGraphicsPolygonItem(QPolygonF(s.Points));
            break;
    }
    // The item is used right after the switch, so a new kind needs its own case above, and a
    // branch in placeItem and geometryOf too.
    item->setBrush(shapeBrush());
    item->setPen(shapePen());
    item->setData(kShapeIndexKey, anIndex);
    item->setToolTip(s.Title);
    return item;
}

// The picture, the resize handles and the rubber shape carry no index, so data() gives an invalid
// QVariant for them. The loops over the scene rely on this to leave them alone.
bool isShapeItem(const QGraphicsItem* anItem) {
    return anItem->data(kShapeIndexKey).isValid();
}

// A shape item put where the shape stands (its own position back at the origin).
void placeItem(QGraphicsItem* anItem, const TFxnMapShape& s) {
    // Boxes and points are scene coordinates, and an item draws them relative to its position.
    // With a leftover position of (5, 0), a box starting at x 10 would show at 15.
    anItem->setPos(0, 0);
    if (auto* r = qgraphicsitem_cast<QGraphicsRectItem*>(anItem))
        r->setRect(QRectF(s.Box));
    else if (auto* e = qgraphicsitem_cast<QGraphicsEllipseItem*>(anItem))
        e->setRect(QRectF(s.Box));
    else if (auto* p = qgraphicsitem_cast<QGraphicsPolygonItem*>(anItem))
        p->setPolygon(QPolygonF(s.Points));
}

// Handles are squares of this side on the screen, whatever the zoom, and are caught this many
// pixels around their centre.
constexpr int kHandleSide = 7;
// More than half of kHandleSide (3.5), so a press slightly outside the drawn square still catches
// the handle.
constexpr int kHandleReach = 5;

// The shape's box or points where the item stands now.
void geometryOf(const QGraphicsItem* anItem, QRect& aBox, QPolygon& aPoints) {
    // Adds the item's position to its stored geometry and rounds to whole units: a box at (10, 10)
    // dragged by (5, -3) comes back at (15, 7) with its size kept. Only one output is written,
    // aBox for rectangles and circles or aPoints for polygons; the other stays as passed.
    if (auto* r = qgraphicsitem_cast<const QGraphicsRectItem*>(anItem))
        aBox = r->mapRectToScene(r->rect()).toRect();
    else if (auto* e = qgraphicsitem_cast<const QGraphicsEllipseItem*>(anItem))
        aBox = e->mapRectToScene(e->rect()).toRect();
    else if (auto* p = qgraphicsitem_cast<const QGraphicsPolygonItem*>(anItem))
        aPoints = p->mapToScene(p->polygon()).toPolygon();
}

// Makes one number field and adds it to the form, whose widget becomes its parent.
QSpinBox* spin(QFormLayout* aForm, const char* aName, const QString& aLabel) {
    auto* s = new QSpinBox;
    s->setObjectName(QLatin1String(aName));
    // A QSpinBox starts with the range 0 to 99 and clamps setValue to it, so a shape at 250 would
    // show as 99, and negative positions could not be shown at all.
    s->setRange(-100000, 100000);
    // Screen readers get the label without its separator: "Top :" becomes "Top".
    s->setAccessibleName(QString(aLabel).remove(QLatin1String(" :")));
    aForm->addRow(aLabel, s);
    return s;
}

}  // namespace

TFxnImageMapView::TFxnImageMapView(QWidget* aParent) : QGraphicsView(aParent) {
    setObjectName(QStringLiteral("imgEditor"));
    setAccessibleName(FxnTr("Image map"));
    viewport()->setAccessibleName(FxnTr("Image map"));
    setDragMode(QGraphicsView::RubberBandDrag);
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change when the mouse merely passes over a handle.
    setMouseTracking(true);
}

// Replaces the drawn handles with new ones. The view keeps raw pointers to these items and deletes
// them itself, so other code must not delete them or clear the scene behind its back. The points
// are stored even without a scene; only the drawing is skipped then.
void TFxnImageMapView::SetHandles(const std::vector<QPoint>& aHandles) {
    for (QGraphicsItem* item : FHandleItems) delete item;
    FHandleItems.clear();
    FHandles = aHandles;
    if (!scene()) return;
    QPen pen(QColor(200, 40, 40));
    pen.setCosmetic(true);
    for (const QPoint& p : FHandles) {
        auto* item =
            new QGraphicsRectItem(-kHandleSide / 2.0, -kHandleSide / 2.0, kHandleSide, kHandleSide);
        // The square is built around (0, 0), from -3.5 to 3.5, so its position is its centre.
        // Ignoring the view's transformation then keeps it 7 pixels wide at every zoom.
        item->setPos(p);
        item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        item->setPen(pen);
        item->setBrush(Qt::white);
        // Shapes have the default height 0 and the picture -1, so handles are drawn above both.
        item->setZValue(1);
        scene()->addItem(item);
        FHandleItems.push_back(item);
    }
}

// Picks the nearest handle in reach, measured as the larger of the horizontal and vertical
// distances. With a reach of 5, an offset of (4, -5) is a hit and (6, 0) is not; with two handles
// at distances 3 and 2 the second wins, and on a tie the lower index stays.
int TFxnImageMapView::HandleAt(const QPoint& aViewportPos) const {
    int best = -1, bestDistance = 0;
    for (int i = 0; i < int(FHandles.size()); ++i) {
        // Handles are kept in scene coordinates but compared in viewport pixels, so the reach does
        // not shrink or grow with the zoom.
        const QPoint d = mapFromScene(QPointF(FHandles[size_t(i)])) - aViewportPos;
        const int distance = std::max(std::abs(d.x()), std::abs(d.y()));
        if (distance <= kHandleReach && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Drops whatever was half drawn or being dragged before the new tool starts, so a polygon begun
// with a few clicks is lost on a change of tool.
void TFxnImageMapView::SetTool(TTool aTool) {
    // Set before the item flags change: an item that stops being selectable is deselected, and the
    // editor's answer to that signal asks Tool() whether to show handles.
    FTool = aTool;
    FDrawing = false;
    FDraggedHandle = -1;
    FPolygon.clear();
    delete FRubber;
    FRubber = nullptr;
    setDragMode(aTool == TTool::Select ? QGraphicsView::RubberBandDrag : QGraphicsView::NoDrag);
    if (scene())
        for (QGraphicsItem* item : scene()->items())
            if (isShapeItem(item)) {
                // Covers only the items present now; RebuildItems sets the flags of those it makes
                // later.
                item->setFlag(QGraphicsItem::ItemIsMovable, aTool == TTool::Select);
                item->setFlag(QGraphicsItem::ItemIsSelectable, aTool == TTool::Select);
            }
}

QPoint TFxnImageMapView::scenePoint(QMouseEvent* event) const {
    return mapToScene(event->position().toPoint()).toPoint();
}

void TFxnImageMapView::mousePressEvent(QMouseEvent* event) {
    if (FTool == TTool::Select && event->button() == Qt::LeftButton) {
        // Handles are tried before the scene sees the press. Returning here keeps the base class
        // from changing the selection or starting a rubber band, so the shape being resized stays
        // selected.
        FDraggedHandle = HandleAt(event->position().toPoint());
        if (FDraggedHandle >= 0) return;
    }
    if (FTool == TTool::Select || event->button() != Qt::LeftButton || !scene()) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    const QPoint p = scenePoint(event);
    if (FTool == TTool::Polygon) {
        // Points stay inside the picture.
        const QRect picture = scene()->sceneRect().toRect();
        // For a 200 by 100 picture the limits are 0 to 199 and 0 to 99, as QRect's right and
        // bottom are the last pixels inside: a click at (250, -5) gives (199, 0).
        FPolygon << QPoint(std::clamp(p.x(), picture.left(), picture.right()),
                           std::clamp(p.y(), picture.top(), picture.bottom()));
        // The preview is made anew from all the points so far at each click. FDrawing stays false
        // for polygons, so moving the mouse or releasing the button does not touch it.
        delete FRubber;
        auto* rubber = new QGraphicsPolygonItem(QPolygonF(FPolygon));
        rubber->setPen(shapePen());
        scene()->addItem(rubber);
        FRubber = rubber;
        return;
    }
    // Rectangles and circles are drawn in one drag: the press fixes a corner, moves reshape
    // FRubber, and the release makes the shape.
    FStart = p;
    FDrawing = true;
    // The two branches have different pointer types; the cast gives the conditional expression
    // their common base.
    auto* rubber = FTool == TTool::Circle
                       ? static_cast<QAbstractGraphicsShapeItem*>(new QGraphicsEllipseItem)
                       : new QGraphicsRectItem;
    rubber->setPen(shapePen());
    scene()->addItem(rubber);
    FRubber = rubber;
}

void TFxnImageMapView::mouseMoveEvent(QMouseEvent* event) {
    if (FDraggedHandle >= 0) {
        // The logic behind the signal decides how the shape follows; the view only reports which
        // handle it is and where the mouse stands in the scene.
        emit HandleDragged(FDraggedHandle, scenePoint(event), false);
        return;
    }
    if (FTool == TTool::Select)
        viewport()->setCursor(HandleAt(event->position().toPoint()) >= 0 ? Qt::SizeAllCursor
                                                                         : Qt::ArrowCursor);
    if (!FDrawing || !FRubber) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    const QPoint p = scenePoint(event);
    QRect box = QRect(FStart, p).normalized();
    // The preview of a circle takes its height from the width: dragging from (10, 10) to (39, 21)
    // spans 30 by 12 and shows as 30 by 30.
    if (FTool == TTool::Circle) box.setHeight(box.width());
    // Only the cast matching the item made by the press succeeds.
    if (auto* r = qgraphicsitem_cast<QGraphicsRectItem*>(FRubber)) r->setRect(box);
    if (auto* e = qgraphicsitem_cast<QGraphicsEllipseItem*>(FRubber)) e->setRect(box);
}

void TFxnImageMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (FDraggedHandle >= 0) {
        const int handle = FDraggedHandle;
        // Cleared before the signal, as the receiver may rebuild the items and handles and the
        // drag must be over by then.
        FDraggedHandle = -1;
        emit HandleDragged(handle, scenePoint(event), true);
        return;
    }
    if (FTool == TTool::Select) {
        // The scene finishes its own move or selection first, so the receiver reads final
        // positions and can replace the items.
        QGraphicsView::mouseReleaseEvent(event);
        // Sent after every release with the select tool, a plain click included; the receiver
        // checks whether something really moved.
        emit ShapesMoved();
        return;
    }
    if (!FDrawing) return;
    FDrawing = false;
    delete FRubber;
    FRubber = nullptr;
    QRect box = QRect(FStart, scenePoint(event)).normalized();
    // QRect counts both end pixels, so a click without movement spans 1 by 1 and is dropped. A
    // thin drag of 1 by 30 passes, as both sides must be under 2.
    if (box.width() < 2 && box.height() < 2) return;
    // The kind is read from FTool before the signal, because the editor answers ShapeDrawn by
    // switching back to the select tool.
    TFxnMapShape shape{.Kind = FTool == TTool::Circle ? K::Circle : K::Rectangle, .Box = box};
    emit ShapeDrawn(shape);
}

// Ends a polygon. Qt sends the second press of a double click here instead of to mousePressEvent,
// so it adds no point of its own.
void TFxnImageMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (FTool != TTool::Polygon) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    delete FRubber;
    FRubber = nullptr;
    QPolygon points = FPolygon;
    FPolygon.clear();
    // The double click's first press added its point already.
    if (points.size() >= 2 && points[points.size() - 1] == points[points.size() - 2])
        points.removeLast();
    // The count is taken after the repeated point is gone: (10,10), (50,10), (50,40), (50,40)
    // leaves three points and makes a shape, while (10,10), (50,10), (50,10) leaves two and is
    // dropped, with the polygon tool still on.
    if (points.size() >= 3) emit ShapeDrawn(TFxnMapShape{.Kind = K::Polygon, .Points = points});
}

// Builds the dialog, then wires it. User actions go to FLogic, and the scene and panel are
// refreshed from FLogic, so the logic stays the one source of the shapes.
TwinImageMap::TwinImageMap(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winImageMap"));
    setWindowTitle(FxnTr("Image map editor"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    header = new ui::DialogHeader(
        this, FxnTr("Create / Edit image map"), FxnTr("Create shapes and edit their properties."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage));
    root->addWidget(header);

    lstTools = new QToolBar(this);
    lstTools->setObjectName(QStringLiteral("lstTools"));
    lstTools->setAccessibleName(FxnTr("Tools"));
    lstTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An action group is exclusive, so checking one tool unchecks the others. Delete stays out of
    // it, being a command and not a mode.
    auto* tools = new QActionGroup(this);
    // Appends to the toolbar, so the order of the calls below is the order on screen.
    auto tool = [this, tools](const char* aName, const char* aCaption, const char* aHint) {
        QAction* a = lstTools->addAction(FxnTr(aCaption));
        a->setObjectName(QLatin1String(aName));
        a->setToolTip(FxnTr(aHint));
        a->setCheckable(true);
        tools->addAction(a);
        return a;
    };
    lstTools->addWidget(new QLabel(FxnTr("Manage shapes") + QLatin1Char(':')));
    actSelect = tool("actSelect", "Select", "Select, move and resize shapes");
    actDelete = lstTools->addAction(FxnTr("Delete"));
    actDelete->setObjectName(QStringLiteral("actDelete"));
    actDelete->setToolTip(FxnTr("Remove the selected shapes"));
    lstTools->addSeparator();
    lstTools->addWidget(new QLabel(FxnTr("Create shapes") + QLatin1Char(':')));
    actRectangle = tool("actRectangle", "Rectangle", "Create a rectangle shape");
    actCircle = tool("actCircle", "Circle", "Create a circle shape");
    actPolygon = tool("actPolygon", "Polygon", "Create a polygon shape");
    root->addWidget(lstTools);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 4, 10, 4);
    FScene = new QGraphicsScene(this);
    imgEditor = new TFxnImageMapView(this);
    imgEditor->setScene(FScene);
    body->addWidget(imgEditor, 1);

    auto* panel = new QVBoxLayout;
    auto* listForm = new QFormLayout;
    cmbShapeList = new QComboBox(this);
    cmbShapeList->setObjectName(QStringLiteral("cmbShapeList"));
    cmbShapeList->setAccessibleName(FxnTr("Shape"));
    listForm->addRow(FxnTr("Shape :"), cmbShapeList);
    panel->addLayout(listForm);
    grpShape = new QWidget(this);
    auto* shapeForm = new QFormLayout(grpShape);
    shapeForm->setContentsMargins(0, 0, 0, 0);
    edTitle = new QLineEdit(grpShape);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setAccessibleName(FxnTr("Title"));
    shapeForm->addRow(FxnTr("Title :"), edTitle);
    edLink = new QPushButton(FxnTr("Click to change..."), grpShape);
    edLink->setObjectName(QStringLiteral("edLink"));
    edLink->setAccessibleName(FxnTr("Link to"));
    edLink->setFlat(true);
    edLink->setStyleSheet(QStringLiteral("text-align: left; color: palette(link);"));
    shapeForm->addRow(FxnTr("Link to :"), edLink);
    grpRectangle = new QGroupBox(FxnTr("Rectangle"), grpShape);
    auto* rectForm = new QFormLayout(grpRectangle);
    edRectTop = spin(rectForm, "edRectTop", FxnTr("Top :"));
    edRectLeft = spin(rectForm, "edRectLeft", FxnTr("Left :"));
    edRectBottom = spin(rectForm, "edRectBottom", FxnTr("Bottom :"));
    edRectRight = spin(rectForm, "edRectRight", FxnTr("Right :"));
    shapeForm->addRow(grpRectangle);
    grpCircle = new QGroupBox(FxnTr("Circle"), grpShape);
    auto* circleForm = new QFormLayout(grpCircle);
    edCircleTop = spin(circleForm, "edCircleTop", FxnTr("Top :"));
    edCircleRadius = spin(circleForm, "edCircleRadius", FxnTr("Radius :"));
    // Narrows the shared range: positions may be negative, a radius may not.
    edCircleRadius->setMinimum(0);
    edCircleLeft = spin(circleForm, "edCircleLeft", FxnTr("Left :"));
    shapeForm->addRow(grpCircle);
    panel->addWidget(grpShape);
    panel->addStretch(1);
    auto* panelWidget = new QWidget(this);
    panelWidget->setLayout(panel);
    panelWidget->setFixedWidth(240);
    body->addWidget(panelWidget);
    root->addLayout(body, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(10, 0, 10, 10);
    btnOK = buttons->addButton(FxnTr("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAccessibleName(FxnTr("OK"));
    btnCancel = buttons->addButton(FxnTr("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(FxnTr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);

    using T = TFxnImageMapView::TTool;
    // triggered does not fire for setChecked, so code that checks a tool's action must also call
    // UseTool, as onShow, AddShape and DeleteSelected do.
    connect(actSelect, &QAction::triggered, this, [this] { UseTool(T::Select); });
    connect(actRectangle, &QAction::triggered, this, [this] { UseTool(T::Rectangle); });
    connect(actCircle, &QAction::triggered, this, [this] { UseTool(T::Circle); });
    connect(actPolygon, &QAction::triggered, this, [this] { UseTool(T::Polygon); });
    connect(actDelete, &QAction::triggered, this, [this] {
        if (FInitFinished) DeleteSelected();
    });
    connect(imgEditor, &TFxnImageMapView::ShapeDrawn, this, &TwinImageMap::AddShape);
    connect(imgEditor, &TFxnImageMapView::ShapesMoved, this, &TwinImageMap::ShapesMoved);
    connect(imgEditor, &TFxnImageMapView::HandleDragged, this, &TwinImageMap::HandleDragged);
    connect(FScene, &QGraphicsScene::selectionChanged, this, &TwinImageMap::SelectionChanged);
    // activated fires only for a choice by the user, so the setCurrentIndex in ShowPanel does not
    // come back here.
    connect(cmbShapeList, &QComboBox::activated, this, &TwinImageMap::SelectShape);
    // textEdited ignores setText, so filling the panel does not write the title back. Only the
    // tooltip changes with a title, so the items are not rebuilt at each keystroke.
    connect(edTitle, &QLineEdit::textEdited, this, [this](const QString& aText) {
        FLogic.SetTitle(aText);
        for (QGraphicsItem* item : FScene->items())
            if (isShapeItem(item) && item->data(kShapeIndexKey).toInt() == FLogic.Selected())
                item->setToolTip(FxnImageMapCut(aText));
    });
    connect(edLink, &QPushButton::clicked, this, &TwinImageMap::EditLink);
    // Binds one number field to one setter of the logic. valueChanged also fires for setValue, so
    // FLock tells a change by the user from ShowPanel filling the field.
    auto field = [this](QSpinBox* aBox, void (TFxnImageMapEditorLogic::*aSet)(int)) {
        connect(aBox, &QSpinBox::valueChanged, this, [this, aSet](int aValue) {
            if (FLock) return;
            (FLogic.*aSet)(aValue);
            RebuildItems(FLogic.Selected());
        });
    };
    field(edRectTop, &TFxnImageMapEditorLogic::SetTop);
    field(edRectLeft, &TFxnImageMapEditorLogic::SetLeft);
    field(edRectBottom, &TFxnImageMapEditorLogic::SetBottom);
    field(edRectRight, &TFxnImageMapEditorLogic::SetRight);
    // Circle and rectangle share the setters for top and left; the logic applies them to the
    // selected shape.
    field(edCircleTop, &TFxnImageMapEditorLogic::SetTop);
    field(edCircleLeft, &TFxnImageMapEditorLogic::SetLeft);
    field(edCircleRadius, &TFxnImageMapEditorLogic::SetRadius);

    resize(820, 560);
    setMinimumSize(640, 420);
    KeepFormSize();
    // Comes last because it fills most of the widgets made above and reaches the view through
    // ShowHandles.
    ShowPanel();
}

// The scene goes after the editor's fields: its items' last selection changes reach nobody.
TwinImageMap::~TwinImageMap() {
    // FScene is a child object, deleted by the base class destructor when FLogic no longer exists.
    // A selection change sent then would run SelectionChanged on destroyed members.
    FScene->disconnect(this);
}

void TwinImageMap::onShow() {
    // From here on the drawing tools and Delete work; before the first show UseTool accepts only
    // Select.
    FInitFinished = true;
    actSelect->setChecked(true);
    UseTool(TFxnImageMapView::TTool::Select);
}

// Runs one editing session; after true the caller reads the result with GetImageMapText. An empty
// anImage keeps the picture already in the scene. A map text that fails to load is reported, but
// the editor still opens with the shapes the logic holds.
bool TwinImageMap::EditImageMap(const QByteArray& anImage, const QString& aMapData) {
    if (!anImage.isEmpty()) {
        const QImage picture = graphics::Decode(anImage);
        delete FPicture;
        FPicture = FScene->addPixmap(QPixmap::fromImage(picture));
        // Keeps the picture under the shapes, whose height is 0.
        FPicture->setZValue(-1);
        // One scene unit is one picture pixel with the origin at the top left, so shape
        // coordinates are picture coordinates. The view also clamps polygon points to this
        // rectangle.
        FScene->setSceneRect(QRectF(QPointF(0, 0), picture.size()));
        FLogic.SetPictureRect(QRect(QPoint(0, 0), picture.size()));
    }
    if (!FLogic.Load(aMapData))
        if (auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
            svc->NotifyUser(FxnTr(kFxnImageMapReadError), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                            -1);
    RebuildItems(-1);
    actSelect->setChecked(true);
    UseTool(TFxnImageMapView::TTool::Select);
    return exec() == QDialog::Accepted;
}

bool TwinImageMap::DoLoadImageMapFromText(QGraphicsScene& aScene, const QString& aData) {
    for (QGraphicsItem* item : aScene.items())
        if (isShapeItem(item)) delete item;
    // A temporary logic parses the text, so this works on any scene without an open editor. The
    // items get no movable or selectable flag and serve for display only.
    TFxnImageMapEditorLogic logic;
    const bool complete = logic.Load(aData);
    int index = 0;
    // Shapes read before an error are still shown; the return value tells that the text was not
    // complete.
    for (const TFxnMapShape& s : logic.Shapes()) aScene.addItem(makeItem(s, index++));
    if (!complete)
        if (auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
            svc->NotifyUser(FxnTr(kFxnImageMapReadError), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                            -1);
    return complete;
}

// Draws on a scene of its own and gives an empty pixmap for a null picture. Source and target have
// the picture's size, so nothing is scaled.
QPixmap TwinImageMap::DrawImageMap(const QImage& aPicture, const QString& aData) {
    if (aPicture.isNull()) return {};
    QGraphicsScene scene;
    scene.addPixmap(QPixmap::fromImage(aPicture))->setZValue(-1);
    scene.setSceneRect(QRectF(QPointF(0, 0), aPicture.size()));
    DoLoadImageMapFromText(scene, aData);
    QPixmap out(aPicture.size());
    // White shows wherever the picture is transparent; a new pixmap's content is undefined until
    // filled.
    out.fill(Qt::white);
    QPainter painter(&out);
    scene.render(&painter, QRectF(out.rect()), scene.sceneRect());
    return out;
}

void TwinImageMap::UseTool(TFxnImageMapView::TTool aTool) {
    if (!FInitFinished && aTool != TFxnImageMapView::TTool::Select) return;
    // The tool changes first, as ShowHandles asks the view for it and shows handles for Select
    // only.
    imgEditor->SetTool(aTool);
    ShowHandles();
}

void TwinImageMap::DeleteSelected() {
    // The indexes are gathered first and removed in one call, since they count in the list as it
    // stands now. With 1 and 3 selected, removing 1 alone would turn 3 into 2.
    std::vector<int> selected;
    for (QGraphicsItem* item : FScene->selectedItems())
        if (isShapeItem(item)) selected.push_back(item->data(kShapeIndexKey).toInt());
    FLogic.Remove(selected);
    // Gives the remaining items fresh indexes; the old ones no longer match the logic's list.
    RebuildItems(-1);
    actSelect->setChecked(true);
    UseTool(TFxnImageMapView::TTool::Select);
}

void TwinImageMap::AddShape(const TFxnMapShape& aShape) {
    const int index = FLogic.Add(aShape);
    actSelect->setChecked(true);
    // Switched before the rebuild, because RebuildItems makes items movable only when the view's
    // tool is already Select.
    UseTool(TFxnImageMapView::TTool::Select);
    RebuildItems(index);
}

void TwinImageMap::SelectionChanged() {
    // Deleting, clearing and selecting items in code also raises this signal; those callers hold
    // FLock and bring the logic up to date themselves.
    if (FLock) return;
    std::vector<int> selected;
    for (QGraphicsItem* item : FScene->selectedItems())
        if (isShapeItem(item)) selected.push_back(item->data(kShapeIndexKey).toInt());
    FLogic.SetSelection(selected);
    ShowPanel();
}

void TwinImageMap::SelectShape(int anIndex) {
    if (anIndex < 0 || anIndex >= int(FLogic.Shapes().size())) return;
    // Clearing and selecting would otherwise report twice, first with nothing selected. Under the
    // lock both stay silent, and one call to SelectionChanged reports the result.
    ++FLock;
    FScene->clearSelection();
    for (QGraphicsItem* item : FScene->items())
        if (isShapeItem(item) && item->data(kShapeIndexKey).toInt() == anIndex)
            item->setSelected(true);
    --FLock;
    SelectionChanged();
}

// Throws away the shape items and makes new ones from FLogic, with the item index equal to the
// list position again. At most one shape stays selected; -1 selects none. Pointers to shape items
// held from before are invalid afterwards.
void TwinImageMap::RebuildItems(int aSelected) {
    // A counter and not a flag, so that locked sections may nest.
    ++FLock;
    for (QGraphicsItem* item : FScene->items())
        if (isShapeItem(item)) delete item;
    int index = 0;
    const bool select = imgEditor->Tool() == TFxnImageMapView::TTool::Select;
    for (const TFxnMapShape& s : FLogic.Shapes()) {
        QGraphicsItem* item = makeItem(s, index);
        item->setFlag(QGraphicsItem::ItemIsMovable, select);
        // Set whatever the tool, since setSelected has no effect on an item that is not
        // selectable.
        item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        FScene->addItem(item);
        if (index == aSelected) item->setSelected(true);
        ++index;
    }
    --FLock;
    // The scene's selection signals were ignored under the lock, so the logic is told directly.
    FLogic.SetSelection(aSelected < 0 ? std::vector<int>{} : std::vector<int>{aSelected});
    ShowPanel();
}

void TwinImageMap::ShapesMoved() {
    bool moved = false;
    for (QGraphicsItem* item : FScene->items()) {
        // Items are made at the origin, so a position other than (0, 0) means the user dragged
        // this one. The rebuild below puts positions back to zero; otherwise the same move would
        // be added again at the next release.
        if (!isShapeItem(item) || item->pos().isNull()) continue;
        QRect box;
        QPolygon points;
        geometryOf(item, box, points);
        FLogic.SetGeometry(item->data(kShapeIndexKey).toInt(), box, points);
        moved = true;
    }
    if (moved)
        RebuildItems(FLogic.Selected());
    else
        ShowHandles();
}

void TwinImageMap::HandleDragged(int aHandle, const QPoint& aTo, bool aDropped) {
    const int index = FLogic.Selected();
    if (index < 0) return;
    if (aDropped) {
        // Only the drop changes FLogic; the moves before it left the stored shape as it was when
        // the drag began.
        if (FLogic.Resize(index, aHandle, aTo))
            RebuildItems(index);
        else
            ShowHandles();
        return;
    }
    // While dragging, the shape and its handles follow on a copy of the rules.
    TFxnImageMapEditorLogic preview = FLogic;
    // Each move starts again from the stored shape, so the steps of a drag do not add up.
    preview.Resize(index, aHandle, aTo);
    const TFxnMapShape& shape = preview.Shapes()[size_t(index)];
    for (QGraphicsItem* item : FScene->items())
        if (isShapeItem(item) && item->data(kShapeIndexKey).toInt() == index)
            placeItem(item, shape);
    imgEditor->SetHandles(preview.Handles(index));
}

void TwinImageMap::ShowHandles() {
    imgEditor->SetHandles(imgEditor->Tool() == TFxnImageMapView::TTool::Select
                              ? FLogic.Handles(FLogic.Selected())
                              : std::vector<QPoint>{});
}

// Copies the logic's state into the panel. It runs after each change of selection or geometry and
// ends by refreshing the handles.
void TwinImageMap::ShowPanel() {
    const TFxnImageMapEditorLogic::TPanel p = FLogic.Panel();
    ++FLock;
    const QStringList entries = FLogic.ShapeList();
    QStringList shown;
    for (int i = 0; i < cmbShapeList->count(); ++i) shown << cmbShapeList->itemText(i);
    // The list is refilled only when its texts differ, so a mere change of selection leaves the
    // entries in place.
    if (shown != entries) {
        cmbShapeList->clear();
        cmbShapeList->addItems(entries);
    }
    // Set after any refill, because filling an empty combo box makes its first entry current.
    cmbShapeList->setCurrentIndex(p.ShapeIndex);
    grpShape->setVisible(p.ShapeGroup);
    grpRectangle->setVisible(p.RectangleGroup);
    grpCircle->setVisible(p.CircleGroup);
    // A focused title keeps its text and caret while the user types, unless no shape is shown and
    // the field must be emptied.
    if (!edTitle->hasFocus() || !p.ShapeGroup) edTitle->setText(p.Title);
    edLink->setText(p.ShapeGroup ? p.LinkLabel : FxnTr("Click to change..."));
    edLink->setToolTip(edLink->text());
    // Without FLock each setValue would write back into the logic and rebuild the scene while the
    // other fields still hold the previous shape's values. Both groups are filled, whichever of
    // them is visible.
    edRectTop->setValue(p.Top);
    edRectLeft->setValue(p.Left);
    edRectBottom->setValue(p.Bottom);
    edRectRight->setValue(p.Right);
    edCircleTop->setValue(p.Top);
    edCircleLeft->setValue(p.Left);
    edCircleRadius->setValue(p.Radius);
    --FLock;
    ShowHandles();
}

// Edits the selected shape's link in the hyperlink dialog; without a selected shape it does
// nothing.
void TwinImageMap::EditLink() {
    const int index = FLogic.Selected();
    if (index < 0) return;
    // A pending edit of the focused field first.
    if (QWidget* focused = focusWidget())
        if (auto* box = qobject_cast<QSpinBox*>(focused)) box->interpretText();
    TwinHyperlink dialog(this);
    QString text;
    // Read after the pending edit, which may change the shape and rebuild the items. The index
    // still holds, as that rebuild keeps the order and the selection.
    QString target = FLogic.Shapes()[size_t(index)].Link;
    // The first argument hides the displayed text, which a shape does not have, so text is only a
    // placeholder. An empty link opens the dialog for inserting, any other for editing; when not
    // confirmed, the link stays as it was.
    if (!dialog.Process(false, target.isEmpty(), text, target)) return;
    FLogic.SetLink(target);
    ShowPanel();
}

}  // namespace fxn

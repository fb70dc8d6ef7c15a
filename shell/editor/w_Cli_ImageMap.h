// The image map editor "winImageMap": the picture with its clickable shapes, the tools to
// select, delete and draw rectangles, circles and polygons, and the panel with the selected
// shape's title, link and position. Every rule is TFxnImageMapEditorLogic's
// (u_Cli_ImageMapEditor); the shapes are items of a QGraphicsScene over the picture.
//
// Choices made here:
// - Shapes move by dragging; the only selected shape shows its resize handles (rectangle
//   corners, the circle's radius point, polygon points), and its size changes by dragging one
//   or through the panel's fields.
// - A polygon is drawn point by point with clicks and ended by a double click (at least three
//   points; fewer are dropped).
#pragma once

#include <QGraphicsView>

#include "core/Fxn.Cli.Forms.h"
#include "shell/editor/u_Cli_ImageMapEditor.h"

class QAction;
class QComboBox;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolBar;

namespace fxn {

namespace ui {
class DialogHeader;
}

// The drawing surface: hands the shapes drawn with the current tool to the editor.
class TFxnImageMapView : public QGraphicsView {
    Q_OBJECT
public:
    enum class TTool { Select, Rectangle, Circle, Polygon };
    explicit TFxnImageMapView(QWidget* aParent = nullptr);
    void SetTool(TTool aTool);
    TTool Tool() const { return FTool; }
    // The resize handles shown, in scene coordinates (none: no handle).
    void SetHandles(const std::vector<QPoint>& aHandles);
    const std::vector<QPoint>& Handles() const { return FHandles; }
    // The handle under a point of the viewport, else -1.
    int HandleAt(const QPoint& aViewportPos) const;

signals:
    void ShapeDrawn(const fxn::TFxnMapShape& aShape);
    void ShapesMoved();
    // A handle dragged to a scene point: while dragging (aDropped false), then once dropped.
    void HandleDragged(int aHandle, const QPoint& aTo, bool aDropped);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint scenePoint(QMouseEvent* event) const;
    TTool FTool = TTool::Select;
    QPoint FStart;
    bool FDrawing = false;
    QGraphicsItem* FRubber = nullptr;
    QPolygon FPolygon;
    std::vector<QPoint> FHandles;
    std::vector<QGraphicsItem*> FHandleItems;
    int FDraggedHandle = -1;
};

class TwinImageMap : public TFxnForm {
    Q_OBJECT
public:
    explicit TwinImageMap(QWidget* aParent = nullptr);
    ~TwinImageMap() override;

    // Loads the picture (when given) and the shapes, shows the editor; true for OK.
    bool EditImageMap(const QByteArray& anImage, const QString& aMapData);
    QString GetImageMapText() const { return FLogic.Text(); }

    // Removes every shape of the scene and makes those of the text (the picture stays); false,
    // after telling the author when the notification service is there, for a malformed text.
    static bool DoLoadImageMapFromText(QGraphicsScene& aScene, const QString& aData);
    // The picture with the shapes of the text drawn on it (the library item dialog's page).
    static QPixmap DrawImageMap(const QImage& aPicture, const QString& aData);

    TFxnImageMapEditorLogic& Logic() { return FLogic; }
    // The editor's operations as the tools and panel run them.
    void UseTool(TFxnImageMapView::TTool aTool);
    void DeleteSelected();
    void AddShape(const TFxnMapShape& aShape);
    // The scene's selection into the logic, then the panel.
    void SelectionChanged();
    void SelectShape(int anIndex);

    ui::DialogHeader* header = nullptr;
    QToolBar* lstTools = nullptr;
    QAction* actSelect = nullptr;
    QAction* actDelete = nullptr;
    QAction* actRectangle = nullptr;
    QAction* actCircle = nullptr;
    QAction* actPolygon = nullptr;
    TFxnImageMapView* imgEditor = nullptr;
    QComboBox* cmbShapeList = nullptr;
    QWidget* grpShape = nullptr;
    QLineEdit* edTitle = nullptr;
    QPushButton* edLink = nullptr;
    QWidget* grpRectangle = nullptr;
    QSpinBox* edRectTop = nullptr;
    QSpinBox* edRectLeft = nullptr;
    QSpinBox* edRectBottom = nullptr;
    QSpinBox* edRectRight = nullptr;
    QWidget* grpCircle = nullptr;
    QSpinBox* edCircleTop = nullptr;
    QSpinBox* edCircleRadius = nullptr;
    QSpinBox* edCircleLeft = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void onShow() override;

private:
    // The shapes of the logic into the scene (selection kept by index).
    void RebuildItems(int aSelected);
    void ShowPanel();
    void ShapesMoved();
    void EditLink();
    // A handle of the selected shape dragged: the shape follows, the logic takes the drop.
    void HandleDragged(int aHandle, const QPoint& aTo, bool aDropped);
    // The handles of the selected shape, when the select tool is on.
    void ShowHandles();

    TFxnImageMapEditorLogic FLogic;
    QGraphicsScene* FScene = nullptr;
    QGraphicsPixmapItem* FPicture = nullptr;
    bool FInitFinished = false;
    int FLock = 0;
};

}  // namespace fxn

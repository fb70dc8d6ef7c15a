// A colour gallery in a popup menu: a no-colour button that stays down while chosen, groups of
// square swatches in columns (each group with an optional header, hidden groups allowed) and a
// "more colours" button. It only shows and reports choices; what the colours are is the caller's.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace fxn::ui {

class ColorGallery : public QObject {
    Q_OBJECT

public:
    // Builds into the menu: the no-colour button, the gallery, the more-colours button.
    ColorGallery(QMenu* menu, int columns, int swatchSize, const QString& noColorCaption,
                 const QString& moreColorsCaption);

    // Adds a group; answers its index.
    int addGroup(const QString& header, bool headerVisible, bool visible = true);
    void setGroupVisible(int group, bool visible);
    bool isGroupVisible(int group) const;
    void setGroupHeaderVisible(int group, bool visible);
    // Adds a swatch of colour (not drawn when paint is invalid) with its caption and tag.
    QToolButton* addSwatch(int group, const QColor& paint, const QString& caption, quint32 tag);
    int swatchCount(int group) const;
    QToolButton* swatch(int group, int index) const;
    // The selected swatch, or nullptr.
    QToolButton* selected() const { return selected_; }
    void select(QToolButton* swatch);

    QAction* noColorAction() const { return noColor_; }
    QAction* moreColorsAction() const { return moreColors_; }
    void setNoColorLook(const QString& caption, const QColor& swatch);

signals:
    void swatchClicked(quint32 tag);
    void noColorClicked();
    void moreColorsClicked();

private:
    struct Group {
        QLabel* header = nullptr;
        QWidget* body = nullptr;
        QGridLayout* grid = nullptr;
        QList<QToolButton*> swatches;
    };
    QMenu* menu_;
    QWidget* panel_;
    QVBoxLayout* layout_;
    int columns_;
    int swatchSize_;
    QList<Group> groups_;
    QAction* noColor_;
    QAction* moreColors_;
    QToolButton* selected_ = nullptr;
};

}  // namespace fxn::ui

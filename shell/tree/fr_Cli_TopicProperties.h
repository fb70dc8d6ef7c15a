// The "Topic properties" panel: the current topic's system properties, aliases, page break flag
// and custom properties in a property grid, each edit written at once; a toolbar adds, renames
// and deletes custom properties. Its rules are TFxnTopicPropertiesLogic's (u_Cli_TopicProperties).
// The panel registry makes it for the role "topicproperties"; its dock panel owns it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Fxn.Cli.Forms.h"
#include "shell/tree/u_Cli_TopicProperties.h"

class QAction;
class QToolBar;

namespace fxn {

namespace ui {
class PropertyGrid;
}
class TmodDataConnection;

class IFxnCliFrameTopicPropertiesPanel : public virtual IFxnFrame {};

class TfrmTopicProperties : public TFxnFrame, public IFxnCliFrameTopicPropertiesPanel {
    Q_OBJECT

public:
    // The data connection is asked at every use (none while no project is open).
    TfrmTopicProperties(QWidget* aParent, std::function<TmodDataConnection*()> aConnection);
    ~TfrmTopicProperties() override;

    void FocusContent() override;
    // Shows the rows of the current topic again.
    void RefreshProperties();
    QString CurrentTopicId() const { return FCurrentTopicId; }

    ui::PropertyGrid* grdCustomTopicProperties = nullptr;
    QToolBar* tbProperties = nullptr;
    QAction* actnTopicCustomPropertyAdd = nullptr;
    QAction* actnTopicCustomPropertyRename = nullptr;
    QAction* actnTopicCustomPropertyDelete = nullptr;

private:
    void edited(const QString& aName, const QVariant& aValue);
    void editAliases();
    void addProperty();
    void renameProperty();
    void deleteProperty();
    void updateActions();
    void showError(const QString& aMessage);
    const TFxnTopicPropertiesLogic::Row* row(const QString& aName) const;

    std::unique_ptr<IFxnTopicPropertiesStore> FStore;
    std::unique_ptr<TFxnTopicPropertiesLogic> FLogic;
    std::vector<TFxnTopicPropertiesLogic::Row> FRows;
    QString FCurrentTopicId;
    QString FCurrentlyEditedCustomProperty;
    std::vector<std::function<void()>> FUnsubscribe;
};

// Registers the panel for the role "topicproperties" of the panel registry.
void RegisterTopicPropertiesPanel(std::function<TmodDataConnection*()> aConnection);

}  // namespace fxn

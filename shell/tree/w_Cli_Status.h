// The status list dialog "Manage statuses": the project's statuses in a grid (caption and colour),
// added, deleted and moved in a working copy that OK writes in one batch.
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"

class QAction;
class QLineEdit;

namespace fxn {

class IFxnStatusListStore;
class TFxnStatusListLogic;
namespace ui {
class GridView;
}

class TwinStatus : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinStatus(IFxnStatusListStore& aStore, QWidget* aParent = nullptr);
    ~TwinStatus() override;

    TFxnStatusListLogic& Logic() { return *FLogic; }
    ui::GridView* Grid() const { return grdStatus; }
    QLineEdit* StatusEdit() const { return edStatus; }
    void actnAddExecute();
    void actnDeleteExecute();
    void actnMoveExecute(bool anUp);

protected:
    void done(int aResult) override;

private:
    void fill(int aCurrentRow);
    void updateActions();

    std::unique_ptr<TFxnStatusListLogic> FLogic;
    QLineEdit* edStatus = nullptr;
    ui::GridView* grdStatus = nullptr;
    QAction* actnAdd = nullptr;
    QAction* actnDelete = nullptr;
    QAction* actnMoveUp = nullptr;
    QAction* actnMoveDown = nullptr;
    bool FFilling = false;
};

}  // namespace fxn

// The topic properties panel.
#include "shell/tree/fr_Cli_TopicProperties.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/PropertyGrid.h"
#include "shell/main/u_Cli_Panels.h"
#include "shell/main/w_Cli_ListEditor.h"

namespace fxn {

namespace {

// Shows the current topic's rows in a property grid and writes edits back through the logic
// object, with a toolbar for custom properties. Service events drive it: a change of topic stores
// the new id and rebuilds the rows, while an event for a single value patches one cell. FRows
// holds the rows last fetched; the grid reports only row names, so its callbacks look their row up
// there. The custom property on the focused row is remembered separately, since rename and delete
// work on it and are enabled by it. Exceptions from cell edits and toolbar actions end in an error
// message.
constexpr int kCaptionWidth = 101;

IFxnCliServiceEvents& events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

}  // namespace

// The logic keeps working on the store it is given here, so FStore is declared before FLogic: it
// is built first and destroyed last.
TfrmTopicProperties::TfrmTopicProperties(QWidget* aParent,
                                         std::function<TmodDataConnection*()> aConnection)
    : TFxnFrame(aParent),
      FStore(std::make_unique<TFxnTopicPropertiesConnectionStore>(std::move(aConnection))),
      FLogic(std::make_unique<TFxnTopicPropertiesLogic>(*FStore)) {
    setObjectName(QStringLiteral("frmTopicProperties"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbProperties = new QToolBar(this);
    tbProperties->setObjectName(QStringLiteral("tbTopicProperties"));
    tbProperties->setWindowTitle(FxnTr("Topic properties"));
    tbProperties->setAccessibleName(FxnTr("Topic properties"));
    auto action = [this](const char* name, const QString& caption,
                         void (TfrmTopicProperties::*f)()) {
        QAction* a = tbProperties->addAction(caption);
        a->setObjectName(QLatin1String(name));
        // Qt does not support exceptions leaving a slot, so a failing command is caught here and
        // shown as a message.
        connect(a, &QAction::triggered, this, [this, f] {
            try {
                (this->*f)();
            } catch (const std::exception& e) {
                showError(QString::fromUtf8(e.what()));
            }
        });
        return a;
    };
    actnTopicCustomPropertyAdd = action("actnTopicCustomPropertyAdd", FxnTr("Add custom property"),
                                        &TfrmTopicProperties::addProperty);
    actnTopicCustomPropertyRename =
        action("actnTopicCustomPropertyRename", FxnTr("Rename custom property"),
               &TfrmTopicProperties::renameProperty);
    tbProperties->addSeparator();
    actnTopicCustomPropertyDelete =
        action("actnTopicCustomPropertyDelete", FxnTr("Delete custom property"),
               &TfrmTopicProperties::deleteProperty);
    layout->addWidget(tbProperties);
    grdCustomTopicProperties = new ui::PropertyGrid(this);
    grdCustomTopicProperties->setObjectName(QStringLiteral("grdCustomTopicProperties"));
    grdCustomTopicProperties->setAccessibleName(FxnTr("Topic properties"));
    grdCustomTopicProperties->SetCaptionWidth(kCaptionWidth);
    layout->addWidget(grdCustomTopicProperties, 1);
    connect(grdCustomTopicProperties, &ui::PropertyGrid::ValueChanged, this,
            [this](const QString& name, const QVariant& value) {
                try {
                    edited(name, value);
                } catch (const std::exception& e) {
                    showError(QString::fromUtf8(e.what()));
                }
            });
    connect(grdCustomTopicProperties, &ui::PropertyGrid::ButtonClicked, this,
            [this](const QString& name, int) {
                if (name == QLatin1String(TFxnTopicPropertiesLogic::kAliases)) editAliases();
            });
    // The remembered name is cleared before the new row is looked at. Moving from a custom
    // property to a system row or a category therefore leaves it empty, and updateActions disables
    // rename and delete.
    connect(grdCustomTopicProperties, &ui::PropertyGrid::CurrentRowChanged, this,
            [this](const QString& name) {
                FCurrentlyEditedCustomProperty.clear();
                if (const TFxnTopicPropertiesLogic::Row* r = row(name))
                    if (r->Tag == TFxnTopicPropertiesLogic::kTagCustom)
                        FCurrentlyEditedCustomProperty = r->Caption;
                updateActions();
            });

    IFxnCliServiceEvents& ev = events();
    // Each subscription stores its own removal, so the destructor needs no list of events. The
    // event is captured by reference, so the events service must outlive the panel.
    auto add = [this](auto& anEvent, auto aHandler) {
        auto proc = anEvent.Add(aHandler);
        FUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
    };
    // Ids are compared without regard to case. With no current topic the answer is false even for
    // an empty id, so two empty ids do not count as a match.
    auto isCurrent = [this](const QString& id) {
        return !FCurrentTopicId.isEmpty() && id.compare(FCurrentTopicId, Qt::CaseInsensitive) == 0;
    };
    // The id is stored first because RefreshProperties reads it from the field.
    add(ev.OnUICurrentTopicChanged(), [this](const QString&, const QString& aCurrent) {
        FCurrentTopicId = aCurrent;
        RefreshProperties();
    });
    // An empty id is taken as a change that may concern any topic, so it refreshes too; a change
    // to another topic is ignored.
    add(ev.OnTopicCustomPropertiesChanged(), [this, isCurrent](const QString& id) {
        if (id.isEmpty() || isCurrent(id)) RefreshProperties();
    });
    // This handler and the next two replace one value instead of rebuilding the grid, so the
    // focused row and the remembered custom property stay as they are.
    add(ev.OnTopicDescriptionChanged(),
        [this, isCurrent](const QString& id, const QString&, const QString& aNew) {
            if (isCurrent(id))
                grdCustomTopicProperties->SetValue(
                    QLatin1String(TFxnTopicPropertiesLogic::kDescription), aNew);
        });
    add(ev.OnTopicHelpIdChanged(),
        [this, isCurrent](const QString& id, const QString&, const QString& aNew) {
            if (isCurrent(id))
                grdCustomTopicProperties->SetValue(QLatin1String(TFxnTopicPropertiesLogic::kHelpId),
                                                   aNew);
        });
    add(ev.OnTopicHelpContextChanged(), [this, isCurrent](const QString& id, int, int aNew) {
        if (isCurrent(id))
            grdCustomTopicProperties->SetValue(
                QLatin1String(TFxnTopicPropertiesLogic::kHelpContext), aNew);
    });
    // The first fill runs without a current topic; it also gives the toolbar actions their initial
    // enabled state.
    RefreshProperties();
}

TfrmTopicProperties::~TfrmTopicProperties() {
    // The handlers capture this, so they must be gone from the events before the panel's members
    // are destroyed.
    for (auto& unsubscribe : FUnsubscribe) unsubscribe();
}

void TfrmTopicProperties::FocusContent() {
    if (grdCustomTopicProperties->isVisible()) grdCustomTopicProperties->setFocus();
}

// Finds a row by its exact name, or returns null. The pointer leads into FRows and is valid only
// until RefreshProperties replaces that list.
const TFxnTopicPropertiesLogic::Row* TfrmTopicProperties::row(const QString& aName) const {
    for (const TFxnTopicPropertiesLogic::Row& r : FRows)
        if (r.Name == aName) return &r;
    return nullptr;
}

void TfrmTopicProperties::RefreshProperties() {
    using Kind = TFxnTopicPropertiesLogic::Kind;
    // Read before Clear, since the name is needed below to put the focus back.
    const QString current = grdCustomTopicProperties->CurrentRow();
    // While the store is closed the logic is asked with an empty id, whatever topic was current
    // last.
    FRows = FLogic->Rows(FStore->IsOpen() ? FCurrentTopicId : QString());
    ui::PropertyGrid& grid = *grdCustomTopicProperties;
    grid.BeginUpdate();
    grid.Clear();
    for (const TFxnTopicPropertiesLogic::Row& r : FRows) {
        if (r.RowKind == Kind::Category) {
            grid.AddCategory(r.Name, r.Caption);
            continue;
        }
        ui::PropertyRow p;
        p.Name = r.Name;
        p.Caption = r.Caption;
        p.Value = r.Value;
        switch (r.RowKind) {
            case Kind::Integer:
                p.Kind = ui::PropertyKind::Integer;
                p.Minimum = 0;
                // The largest signed 32-bit value; negative numbers are excluded by the minimum of
                // 0.
                p.Maximum = 2147483647;
                break;
            case Kind::Check:
                p.Kind = ui::PropertyKind::Check;
                break;
            // The alias list cannot be typed into the cell; its button leads through ButtonClicked
            // to editAliases.
            case Kind::Aliases:
                p.Kind = ui::PropertyKind::ReadOnly;
                p.Buttons = {FxnTr("Edit...")};
                break;
            default:
                p.Kind = ui::PropertyKind::Text;
        }
        grid.AddRow(p);
    }
    grid.EndUpdate();
    // The remembered property may no longer exist, for example after a delete. It is set again
    // only if a row with the old name is still there and is a custom one.
    FCurrentlyEditedCustomProperty.clear();
    if (const TFxnTopicPropertiesLogic::Row* r = row(current)) {
        grid.SetCurrentRow(current);
        if (r->Tag == TFxnTopicPropertiesLogic::kTagCustom)
            FCurrentlyEditedCustomProperty = r->Caption;
    }
    updateActions();
}

void TfrmTopicProperties::edited(const QString& aName, const QVariant& aValue) {
    const TFxnTopicPropertiesLogic::Row* r = row(aName);
    if (!r || FCurrentTopicId.isEmpty()) return;
    // Edit returns the value to display, which replaces what the user typed in the cell.
    const QVariant shown = FLogic->Edit(FCurrentTopicId, *r, aValue);
    grdCustomTopicProperties->SetValue(aName, shown);
}

void TfrmTopicProperties::editAliases() {
    if (FCurrentTopicId.isEmpty() || !FStore->IsOpen()) return;
    // The dialog changes this local list, so cancelling leaves the stored aliases untouched.
    QStringList list = FStore->Aliases(FCurrentTopicId);
    TwinListEditor editor(this);
    if (editor.EditList(&list) != QDialog::Accepted) return;
    grdCustomTopicProperties->SetValue(QLatin1String(TFxnTopicPropertiesLogic::kAliases),
                                       FLogic->SetAliases(FCurrentTopicId, list));
}

void TfrmTopicProperties::addProperty() {
    QString name;
    if (!ui::InputBox::Ask(this, FxnTr("New custom property"),
                           FxnTr("Specify the name of the new custom property") + QLatin1Char(':'),
                           name))
        return;
    // The logic reports a refused name as a text; an empty text means success. The grid is not
    // touched here: rows are rebuilt by the handler of OnTopicCustomPropertiesChanged.
    const QString error = FLogic->AddCustomProperty(FCurrentTopicId, name);
    if (!error.isEmpty()) showError(error);
}

void TfrmTopicProperties::renameProperty() {
    if (FCurrentTopicId.isEmpty() || FCurrentlyEditedCustomProperty.isEmpty()) return;
    QString name;
    if (!ui::InputBox::Ask(this, FxnTr("Rename custom property"),
                           FxnTr("Specify the new name of the property") + QLatin1Char(':'), name))
        return;
    const QString error =
        FLogic->RenameCustomProperty(FCurrentTopicId, FCurrentlyEditedCustomProperty, name);
    if (!error.isEmpty()) showError(error);
}

void TfrmTopicProperties::deleteProperty() {
    if (FCurrentTopicId.isEmpty() || FCurrentlyEditedCustomProperty.isEmpty()) return;
    const int answer =
        container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
            TFxnTopicPropertiesLogic::DeleteQuestion(FCurrentlyEditedCustomProperty),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1);
    // Any answer but Yes, including a closed dialog, keeps the property.
    if (answer == mrYes)
        FLogic->DeleteCustomProperty(FCurrentTopicId, FCurrentlyEditedCustomProperty);
}

// Adding needs only an open store, while rename and delete also need a custom property on the
// focused row. Call this after each change of FCurrentlyEditedCustomProperty.
void TfrmTopicProperties::updateActions() {
    const bool open = FStore->IsOpen();
    actnTopicCustomPropertyAdd->setEnabled(open);
    actnTopicCustomPropertyRename->setEnabled(open && !FCurrentlyEditedCustomProperty.isEmpty());
    actnTopicCustomPropertyDelete->setEnabled(open && !FCurrentlyEditedCustomProperty.isEmpty());
}

void TfrmTopicProperties::showError(const QString& aMessage) {
    container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
        aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
}

void RegisterTopicPropertiesPanel(std::function<TmodDataConnection*()> aConnection) {
    // The factory runs after this function has returned, so it holds its own copy of the
    // connection function and hands a copy to each panel it makes.
    shell::RegisterShellPanel(QStringLiteral("topicproperties"), [aConnection](QWidget* parent) {
        return new TfrmTopicProperties(parent, aConnection);
    });
}

}  // namespace fxn

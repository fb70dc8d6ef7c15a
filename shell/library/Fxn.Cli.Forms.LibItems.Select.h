// The library item picker "winLibItemSelect": a modal list of the library items of one kind,
// from which the author chooses one. One hidden instance for the program, resolved from the
// service locator (IFxnCliFormLibItemSelect); every call clears and refills the list, so no
// selection or filter survives from one call to the next.
//
// TFxnLibItemSelectLogic holds the rules (which rows, in what order, what the call answers);
// TwinLibItemSelect binds them to a grid.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "core/Fxn.Cli.Forms.h"
#include "data/client/Fxn.Data.LibraryItems.h"

namespace fxn {

namespace container {
class Container;
}
namespace ui {
class DialogHeader;
class GridView;
}  // namespace ui

class IFxnCliFormLibItemSelect : public virtual IFxnForm {
public:
    // Shows the items of exactly that kind; answers the id of the chosen one, or "" for Cancel,
    // a closed window or OK with no row selected.
    virtual QString SelectLibraryItem(int anItemKind) = 0;
};

// The items of the library for the picker: the items of the listed kinds, by caption.
using TFxnLibItemSelectSource = std::function<TFxnLibraryItemsInfoArray(int anItemKind)>;

class TFxnLibItemSelectLogic {
public:
    struct TRow {
        QString Id;
        QString Caption;
        int Kind = -1;
    };

    explicit TFxnLibItemSelectLogic(TFxnLibItemSelectSource aSource)
        : FSource(std::move(aSource)) {}

    // The rows of a call: the items whose kind is exactly anItemKind, by caption (ascending,
    // ignoring case; equal captions keep the source's order).
    const std::vector<TRow>& Fill(int anItemKind);
    const std::vector<TRow>& Rows() const { return FRows; }
    // What the call answers: the first selected row's id after OK, else "".
    QString Result(bool isAccepted, const QList<int>& aSelectedRows) const;

    // The grid's text when there are no rows.
    static QString EmptyText();

private:
    TFxnLibItemSelectSource FSource;
    std::vector<TRow> FRows;
};

class TwinLibItemSelect : public TFxnForm, public IFxnCliFormLibItemSelect {
    Q_OBJECT

public:
    explicit TwinLibItemSelect(TFxnLibItemSelectSource aSource, QWidget* aParent = nullptr);

    QString SelectLibraryItem(int anItemKind) override;

    TFxnLibItemSelectLogic& Logic() { return FLogic; }

    ui::DialogHeader* header = nullptr;
    ui::GridView* grdLibItems = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TFxnLibItemSelectLogic FLogic;
};

namespace forms_libitems_select {
// Registers TwinLibItemSelect as IFxnCliFormLibItemSelect (one instance, made on the first
// resolve), listing the items of the open project.
void RegisterTypes(container::Container& c);
// The same over another item source (tests).
void RegisterTypes(container::Container& c, TFxnLibItemSelectSource aSource);
}  // namespace forms_libitems_select

}  // namespace fxn

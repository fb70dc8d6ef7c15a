// A document in an editing control that is the action panel's default editor.
#pragma once

#include <QApplication>
#include <QStringList>
#include <memory>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVActions.h"

namespace fxn::test {

struct ActionsFixture {
    TRVStyle style;
    TRVDocument doc{&style};
    TRVEditor editor{doc};
    TRVEditFormat format{editor};
    TRVEditControl control;
    TRVAControlPanel panel;
    TRVActions actions{panel};

    explicit ActionsFixture(const QStringList& paragraphs = {"alpha beta", "gamma"}) {
        for (const QString& p : paragraphs) doc.AddText(p, 0, 0);
        editor.SetUndoLimit(-1);
        control.resize(500, 300);
        control.SetEditor(&editor);
        panel.SetDefaultControl(&control);
        // No dialog shows unless a test gives its runner.
        actions.Dialogs = {};
    }
    // A 2 x 2 table after the paragraphs, the caret in its first cell.
    TRVTableItemInfo* addTable() {
        editor.SetCaret(doc.ItemCount() - 1, editor.ItemEndOffset(doc.ItemCount() - 1));
        editor.InsertTable(2, 2);
        control.Format();
        for (auto& item : doc.Items)
            if (auto* t = dynamic_cast<TRVTableItemInfo*>(item.get())) return t;
        return nullptr;
    }
};

}  // namespace fxn::test

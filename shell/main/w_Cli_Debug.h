// The debug window (Ctrl+Shift+Alt+D): the last object a panel asked to inspect (its class, names
// and geometry) and the last style the editor reported, for the program's own developers.
#pragma once

#include "core/Fxn.Cli.Forms.h"

class QLabel;

namespace fxn {

class TwinDebug : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinDebug(QWidget* aParent);
    // Shows what was inspected last.
    void Refresh();
    // The text of an inspected object, and of a reported style.
    static QString ObjectText(const QObject* anObject);
    static QString StyleText(int aTextStyle, int aParaStyle, int aListStyle);

    QLabel* lblObject = nullptr;
    QLabel* lblStyle = nullptr;
};

// Keeps the last inspected object and style from now on, and opens the window on request.
void JoinDebugWindow();
// The window once it was opened.
TwinDebug* FxnDebugWindow();
// Raises the inspection of a widget whenever it or one of its children takes the focus.
void FxnInspectOnFocus(QWidget* aWidget);

}  // namespace fxn

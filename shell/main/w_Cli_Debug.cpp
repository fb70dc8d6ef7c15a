// The debug window.
#include "shell/main/w_Cli_Debug.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Remembers the last inspected object and style in one shared record and shows them in a single
// tool window. JoinDebugWindow must run first: its handlers fill the record whether or not the
// window exists, so a window opened later shows what came before. FxnInspectOnFocus feeds the same
// path by raising the inspect event, and TwinDebug::Refresh turns the record into text. The object
// is held by a QPointer, which becomes null when the object is destroyed.
struct Inspected {
    QPointer<QObject> Object;
    bool HasStyle = false;
    int TextStyle = -1, ParaStyle = -1, ListStyle = -1;
};
Inspected& inspected() {
    static Inspected i;
    return i;
}
// Becomes null by itself when the window is destroyed, for instance with its parent; the next
// request then builds a new one.
QPointer<TwinDebug> gWindow;

}  // namespace

TwinDebug* FxnDebugWindow() {
    return gWindow;
}

TwinDebug::TwinDebug(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winDebug"));
    setWindowTitle(FxnTr("Debug"));
    setWindowFlag(Qt::Tool);
    setModal(false);
    auto* form = new QFormLayout(this);
    lblObject = new QLabel(this);
    lblObject->setObjectName(QStringLiteral("lblObject"));
    // Object names are shown as they are; the default automatic format could read one as markup.
    lblObject->setTextFormat(Qt::PlainText);
    lblObject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblObject->setAccessibleName(FxnTr("Object :"));
    lblStyle = new QLabel(this);
    lblStyle->setObjectName(QStringLiteral("lblStyle"));
    lblStyle->setTextFormat(Qt::PlainText);
    lblStyle->setAccessibleName(FxnTr("Current style :"));
    form->addRow(FxnTr("Object :"), lblObject);
    form->addRow(FxnTr("Current style :"), lblStyle);
    resize(420, 160);
    KeepFormSize();
}

QString TwinDebug::ObjectText(const QObject* anObject) {
    // Also reached when the inspected object has been destroyed since, as its QPointer then gives
    // null.
    if (!anObject) return FxnTr("(none)");
    QStringList lines{QString::fromLatin1(anObject->metaObject()->className())};
    lines << QStringLiteral("name: ") + anObject->objectName();
    if (auto* w = qobject_cast<const QWidget*>(anObject)) {
        lines << QStringLiteral("accessible name: ") + w->accessibleName();
        const QRect g = w->geometry();
        lines << QStringLiteral("geometry: %1,%2 %3x%4")
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height());
    }
    return lines.join(QLatin1Char('\n'));
}

QString TwinDebug::StyleText(int aTextStyle, int aParaStyle, int aListStyle) {
    return QStringLiteral("text %1, paragraph %2, list %3")
        .arg(aTextStyle)
        .arg(aParaStyle)
        .arg(aListStyle);
}

void TwinDebug::Refresh() {
    const Inspected& i = inspected();
    lblObject->setText(ObjectText(i.Object));
    lblStyle->setText(i.HasStyle ? StyleText(i.TextStyle, i.ParaStyle, i.ListStyle)
                                 : FxnTr("(none)"));
}

void JoinDebugWindow() {
    auto& events = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    // The subscriptions last as long as the events themselves: once per events service.
    static IFxnCliServiceEvents* joined = nullptr;
    // A second call with the same service would add the handlers again and run each twice per
    // event.
    if (joined == &events) return;
    joined = &events;
    events.OnDebugInspectObject().Add([](QObject* anObject) {
        inspected().Object = anObject;
        if (gWindow) gWindow->Refresh();
    });
    events.OnDebugInspectCurrentStyle().Add([](int aText, int aPara, int aList) {
        Inspected& i = inspected();
        i.HasStyle = true;
        i.TextStyle = aText;
        i.ParaStyle = aPara;
        i.ListStyle = aList;
        if (gWindow) gWindow->Refresh();
    });
    events.OnDebugWindowNeeded().Add([] {
        if (!gWindow) {
            IFxnCliMainWindow* main = FxnMainWindow();
            // With no main window to serve as parent the request is dropped, and a later one tries
            // again.
            if (!main) return;
            gWindow = new TwinDebug(main->Window());
        }
        gWindow->Refresh();
        gWindow->show();
        gWindow->raise();
    });
}

void FxnInspectOnFocus(QWidget* aWidget) {
    // aWidget is also the connection's context, so Qt removes the handler when the widget is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(qApp, &QApplication::focusChanged, aWidget, [aWidget](QWidget*, QWidget* now) {
        // Focus moving from one child to another reports again, and what is reported is aWidget,
        // not the child. The pointer is null when no widget takes the focus.
        if (now && (now == aWidget || aWidget->isAncestorOf(now)))
            container::ServiceLocator::global()
                .resolve<IFxnCliServiceEvents>()
                .OnDebugInspectObject()
                .Invoke(aWidget);
    });
}

}  // namespace fxn

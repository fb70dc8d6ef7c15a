// What frames, panels, commands and dialogs ask of the program's main window, so that none of
// them includes the main window's header: the current topic and keyword, the tool panels by
// role, the ribbon's controls and menus, the status bar, the frames of the editor panel, the zoom
// and the busy state. The shell's main window implements it and hands itself over while it lives
// (SetFxnMainWindow); everything else reaches it through FxnMainWindow().
#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>

class QDockWidget;
class QMenu;
class QObject;
class QStatusBar;
class QWidget;

namespace fxn {

class TFxnFrame;

class IFxnCliMainWindow {
public:
    virtual ~IFxnCliMainWindow() = default;

    // The window itself: the owner of dialogs and the target of its messages.
    virtual QWidget* Window() = 0;

    // The current topic and keyword; setting one that differs tells every subscriber and has the
    // window process it once the caller's handler returned.
    virtual QString CurrentIdTopic() const = 0;
    virtual void SetCurrentIdTopic(const QString& anId) = 0;
    virtual QString CurrentIdKeyword() const = 0;
    virtual void SetCurrentIdKeyword(const QString& anId) = 0;
    // While set, focus changes in the topic tree leave the current topic alone (a dialog that
    // moves the topics table to let the author pick a topic sets it).
    virtual bool TocChangeLocked() const = 0;
    virtual void SetTocChangeLocked(bool aValue) = 0;
    // Asks the topic tree to focus its first node; without a tree the project's topic becomes
    // current.
    virtual void FocusFirstTopic(bool doExpandAll) = 0;
    // Runs aHandler(id, previousId) whenever the current topic changes, and aHandler(expandAll)
    // whenever the first topic is to be focused, until aContext goes (or the connection is cut).
    virtual QMetaObject::Connection OnCurrentTopicChanged(
        QObject* aContext, std::function<void(const QString&, const QString&)> aHandler) = 0;
    virtual QMetaObject::Connection OnFocusFirstTopicRequested(
        QObject* aContext, std::function<void(bool)> aHandler) = 0;

    // The tool panel of a role ("toc", "library", "keywords", "findresults", "topicproperties");
    // nullptr for another role.
    virtual QDockWidget* Panel(const QString& aRole) const = 0;
    // A ribbon control by name (the topic tools' text and spin boxes, the galleries), and the
    // drop-down menu of an action by the action's name; nullptr when there is none.
    virtual QWidget* RibbonControl(const QString& aName) const = 0;
    virtual QMenu* RibbonMenu(const QString& anActionName) const = 0;
    virtual QStatusBar* StatusBar() const = 0;

    // The frame the editor panel shows, and the frame of a role ("welcome", "projectoptions",
    // "topiceditor"; made on first use).
    virtual TFxnFrame* CurrentFrame() const = 0;
    virtual TFxnFrame* FrameForRole(const QString& aRole) = 0;

    // The zoom of the status bar (10 to 500).
    virtual int ZoomLevel() const = 0;
    virtual void SetZoomLevel(int aValue) = 0;

    // Busy: the window takes no input. Calls nest; the outermost end gives input back.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    virtual bool IsBusy() const = 0;

    // The picture tools show the width and height of the picture at the editor's caret again
    // (it was resized in the text); a window without them does nothing.
    virtual void UpdatePictureInfo_WidthAndHeight() {}
};

// The main window while it lives, else nullptr (a headless run, a test without one).
IFxnCliMainWindow* FxnMainWindow();
// The window hands itself over when made and nullptr when it goes.
void SetFxnMainWindow(IFxnCliMainWindow* aWindow);

}  // namespace fxn

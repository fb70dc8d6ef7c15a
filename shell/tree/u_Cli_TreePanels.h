// Registration of the tree panels: the table of contents (role "toc") and the keyword index (role
// "keywords"), made with the program's tree commands and the current-topic host.
//
// Choices made here:
// - The host is the stand-in state (TFxnCliTocState) until the main window sets itself as host
//   (SetFxnTocHost); the panels ask the host set at each call, so they may be made first.
// - The panels are bound to stores over the running data connection when they are made, and
//   again (BindTreePanelTables) once the connection exists; a bound panel stays as it is.
#pragma once

class QPoint;
class QWidget;

namespace fxn {

class IFxnCliTocHost;
class TmodGeneral;
class IFxnCliMainWindow;

// Registers the two panel factories with the shell's panel registry.
void RegisterTreePanels();
// Binds the topic and keyword panels to stores over the running data connection.
void BindTreePanelTables();
// Makes the main window the panels' host (its current topic; a focused node makes a topic
// current there) and the source of the large image list the library's placeholder frame draws
// from. The tree commands become the handlers of their actions
// when the command module exists.
void JoinTreePanelsToMainWindow(IFxnCliMainWindow& aMain);
// The main window goes: the panels fall back to the stand-in host.
void LeaveTreePanels(const IFxnCliMainWindow& aMain);
// Makes the tree commands (FxnTreeCommands) the handlers of the topic, keyword and history
// actions of the command module.
void RegisterTreeCommandActions(TmodGeneral& aGeneral);

// Pops up the context menu of the dock panel holding a frame (the commands of its tree, their
// states brought up to date) at a place on the screen.
void FxnShowPanelContextMenu(QWidget* aFrame, const QPoint& aGlobalPos);

// The host the panels are made with; the stand-in state unless another was set.
IFxnCliTocHost& FxnTocHost();
// Sets the host of the panels (not owned; nullptr goes back to the stand-in).
void SetFxnTocHost(IFxnCliTocHost* aHost);

}  // namespace fxn

// Registration of the tree panels: the table of contents (role "toc") and the keyword index (role
// "keywords"), made with the program's tree commands and the current-topic host.
//
// Choices made here:
// - The host is the stand-in state (TFxnCliTocState) until the main window sets itself as host
//   (SetFxnTocHost) before the panels are made.
#pragma once

namespace fxn {

class IFxnCliTocHost;
class TwinMain;

// Registers the two panel factories with the shell's panel registry.
void RegisterTreePanels();
// Makes the main window the panels' host (its current topic; a focused node makes a topic
// current there) and the source of the large image list the library's placeholder frame draws
// from; call before the panels are made.
void JoinTreePanelsToMainWindow(TwinMain& aMain);

// The host the panels are made with; the stand-in state unless another was set.
IFxnCliTocHost& FxnTocHost();
// Sets the host for panels made from now on (not owned; nullptr goes back to the stand-in).
void SetFxnTocHost(IFxnCliTocHost* aHost);

}  // namespace fxn

// The start-up and shutdown stages of the shell around the application run: FinishLoading runs
// once the data modules (and in a graphical run the main window) exist, StartUnloading after the
// message loop or a headless command ended.
//
// Choices made here:
// - So far the shell has no secondary forms and no main window of its own, and the program's
//   rich-text item kinds and picture handler join with the topic editor: FinishLoading finishes
//   the command module only.
#pragma once

namespace fxn {

// The second start-up stage: finishes the command module (TmodGeneral) when it exists.
void FinishLoading();
// The shutdown counterpart; does nothing.
void StartUnloading();

}  // namespace fxn

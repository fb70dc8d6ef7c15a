// Completion lists of text fields that never hold the pointer: a click anywhere reaches what it
// is on, and the list closes when its field loses the focus.
#pragma once

#include <QObject>

class QCompleter;

namespace fxn::ui {

// A popup completion list takes the pointer while it shows: the click that closes it is lost
// to the button or box it was meant for. An adopted list shows as a window that takes neither
// pointer nor keyboard; its field keeps the focus and hands it the keys that walk and choose
// (Up, Down, Page Up, Page Down, Return, Enter); Escape closes the list only. It closes when the
// field loses the focus, or its window moves, goes or loses the activation.
void AdoptCompletionList(QCompleter* completer);

// Adopts the completion lists of every file dialog of the program when the dialog shows (the
// file name field of Qt's own dialog). Installed once on the application.
void AdoptFileDialogCompletionLists();

}  // namespace fxn::ui

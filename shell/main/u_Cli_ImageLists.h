// The program's image lists, drawn from the shell's own SVG icons (shell/icons, built in as
// resources): the small (16 px) and large (32 px) lists of commands and window headers, the topic
// icons of the table of contents and the keyword icons. Indexes are fixed: other parts of the
// program name icons by them.
//
// Choices made here:
// - The small and large lists hold an icon at every index the program names (up to 280); an
//   index with no icon of its own shows the neutral icon (index 0). Every command names its
//   image in its row of the command set (m_Cli_General); the ribbon, menus and toolbars show it.
// - The topic list holds 43 icons: 0 closed, 1 open, 8 page, 42 project; the others are pages
//   marked in distinct colours, for the author's choice of a topic icon.
// - The library list's index is the item's kind (0 the top-level node); 12 and 13 are the
//   overlays of an external file and an address, drawn over the kinds that have a source in
//   extra icons from 14 on (FxnLibraryImageIndex picks one).
// - Every icon keeps its SVG text (the image list type writes it out again).
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

#include "platform/graphics/ImageList.h"

namespace fxn::shell {

enum class TFxnImageListKind { Small, Large, Topics, Keywords, Library };

inline constexpr int kTopicIconClosed = 0;
inline constexpr int kTopicIconOpen = 1;
inline constexpr int kTopicIconPage = 8;
inline constexpr int kTopicIconProject = 42;
inline constexpr int kTopicIconCount = 43;
inline constexpr int kKeywordIconRoot = 0;
inline constexpr int kKeywordIconKeyword = 1;
inline constexpr int kKeywordIconLinked = 2;
inline constexpr int kLargeImageLibraryItem = 32;
inline constexpr int kLibraryOverlayFile = 12;
inline constexpr int kLibraryOverlayUrl = 13;
// The library icon of an item of that kind and source (the top-level node shows image 0).
int FxnLibraryImageIndex(int aKind, int aSource, bool isTopLevel);
inline constexpr int kCommandImageCount = 281;
// The neutral icon of a command without an image of its own.
inline constexpr int kCommandImageNeutral = 0;

// The list, made on first use (needs a Qt application for drawing, not for the SVG texts).
const graphics::ImageList& FxnImageList(TFxnImageListKind aKind);
// An icon of the list drawn by QtSvg at the list's size and twice it; null out of range.
QIcon FxnImageListIcon(TFxnImageListKind aKind, int anIndex);
std::vector<QIcon> FxnImageListIcons(TFxnImageListKind aKind);
// A command's icon: the small image at 16 and 32 pixels and the large one at 32 and 64.
QIcon FxnActionIcon(int anImageIndex);

}  // namespace fxn::shell

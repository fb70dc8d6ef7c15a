// Guards for what documents from other people put into outputs: link addresses that would run a
// script, anchor names that must stand as ids, and characters XML cannot hold.
#pragma once

#include <QString>

namespace fxn {

// Whether a link address runs a script or carries its own content when followed: the schemes
// "javascript:", "vbscript:" and "data:" in any case, blanks and control characters anywhere
// before the colon ignored, percent escapes decoded. Writers put such a link's text without the
// link.
bool RVIsScriptAddress(const QString& target);

// An anchor name as a valid id: letters, digits, "_", "-" and "." stay, every other character
// becomes "_", and a name that does not begin with a letter or "_" gets a leading "_". Valid
// names come back unchanged, so a name and the links that point at it map alike.
QString RVValidAnchorName(const QString& name);

// The text without the control characters XML 1.0 forbids (all below U+0020 but tab, line feed
// and carriage return) and without U+FFFE and U+FFFF.
QString RVRemoveXMLControls(const QString& text);

}  // namespace fxn

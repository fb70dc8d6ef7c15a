// SVG documents from other people: a copy that can be rendered and published without reading
// anything outside its own bytes and without running anything in a browser.
#pragma once

#include <QByteArray>
#include <QString>

namespace fxn::graphics {

// The document rewritten element by element, keeping what draws: every reference (`href` or
// `xlink:href`) that is neither a fragment of the document itself ("#id") nor a `data:` address
// of a raster picture (PNG, JPEG, GIF, BMP, WebP) is dropped, as is every `url(...)` to outside
// the document and `@import` in style; `<script>`, `<foreignObject>`, embedded frames, objects
// and media, event attributes (`on...`), animations that set a reference or an event, elements
// and attributes of other vocabularies (XHTML among them), the document type with its entities
// and processing instructions are left out. Linear in the document's size, with no recursion.
// Empty, with the reason in error when given, when the bytes are not a well-formed SVG document.
QByteArray SanitizeSvg(const QByteArray& data, QString* error = nullptr);

}  // namespace fxn::graphics

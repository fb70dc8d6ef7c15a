// A player of Windows metafiles (WMF, with or without the placeable header, and EMF): draws the
// common records (lines, shapes, paths, text, bitmaps) onto any QPainter, so a metafile stays
// vectors where the painter keeps vectors. Records it does not know are skipped; every record's
// length is checked against the bytes left, and a metafile that cannot be played gives false.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace fxn::graphics {

// The picture size in pixels at 96 DPI (from the placeable header or the EMF header); invalid
// when the data is no metafile.
QSize MetafileSize(const QByteArray& data);

// Plays the metafile stretched over the target rectangle. False when the data is no metafile or
// is damaged (a record runs past the end, no end record).
bool PlayMetafile(const QByteArray& data, QPainter& painter, const QRectF& target);

// Renders the metafile at its own size onto a transparent 32-bit image; a null image on failure
// or when the size is over the decode limits.
QImage RenderMetafile(const QByteArray& data);

}  // namespace fxn::graphics

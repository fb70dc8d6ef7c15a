// Archiving output (PDF/A-1, conformance level B): the sRGB output intent and the XMP metadata
// packet that mirrors the document information.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace fxn {

// A monitor-class sRGB ICC profile (version 2.1, RGB data, XYZ connection space).
QByteArray PdfSRGBProfile();

// The values the XMP packet mirrors.
struct PdfXmpInfo {
    QDateTime CreateDate, ModifyDate;
    QString CreatorTool, Title, Author, Subject, Keywords, Producer;
};

// One XMP packet in UTF-8, without line breaks, claiming PDF/A-1 conformance level B (the writer
// tags no structure, so level A cannot be met). Dates are written in UTC with "Z".
QByteArray PdfXmpPacket(const PdfXmpInfo& info);

// The producer named in the information dictionary and the metadata.
extern const char* const kPdfProducer;

}  // namespace fxn

// Rich-text document model: pictures as the documents hold them, and the registry of graphic
// class names that the native stream writes before a picture's data.
//
// A picture keeps the bytes of its saved form exactly as read or given, so that a document writes
// its pictures back byte for byte; the format and pixel size are read from those bytes. A
// deferred picture knows only its format and pixel size: its bytes are fetched each time they
// are asked for (to paint or save it) and never kept.
#pragma once

#include <functional>
#include <memory>
#include <QByteArray>
#include <QSize>
#include <QString>

#include "platform/graphics/Picture.h"

namespace fxn {

class TRVGraphicObject {
public:
    TRVGraphicObject(QString className, QByteArray data);
    // A deferred picture of a format and pixel size whose bytes `load` gives.
    TRVGraphicObject(graphics::PictureFormat format, QSize size, std::function<QByteArray()> load);
    // A picture from bytes, its class name chosen from the detected format.
    static std::shared_ptr<TRVGraphicObject> FromData(const QByteArray& data);

    const QString& ClassName() const { return className_; }
    // The bytes (of a deferred picture: fetched now, not kept).
    QByteArray Data() const { return load_ ? load_() : data_; }
    bool Deferred() const { return bool(load_); }
    graphics::PictureFormat Format() const { return format_; }
    QSize Size() const { return size_; }
    int Width() const { return size_.isValid() ? size_.width() : 0; }
    int Height() const { return size_.isValid() ? size_.height() : 0; }
    bool Empty() const { return load_ ? !size_.isValid() : data_.isEmpty(); }

private:
    QString className_;
    QByteArray data_;
    graphics::PictureFormat format_;
    QSize size_;
    std::function<QByteArray()> load_;
};
using TRVGraphic = std::shared_ptr<TRVGraphicObject>;

// Graphic classes by name. Registered at start: "TPngImage" (PNG), "TJPEGImage" (JPEG),
// "TGIFImage" and "TJvGifImage" (GIF), "TBitmap" (BMP), "TIcon" (ICO), "TMetafile" (WMF and
// EMF). A name that is not registered is unknown to the reader.
class TRVGraphicClasses {
public:
    static void Register(const QString& className, graphics::PictureFormat format);
    // True when the class is registered; format receives its format.
    static bool Find(const QString& className, graphics::PictureFormat* format = nullptr);
    // The class name written for a format (the first registered name).
    static QString ClassNameFor(graphics::PictureFormat format);
};

}  // namespace fxn

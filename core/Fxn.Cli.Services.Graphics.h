// The picture and colour rules several parts of the program share: recognising a picture from
// its first bytes, naming and measuring pictures, converting them to PNG or JPEG for output,
// rendering metafiles, drawing the placeholder frame of a library item, an image-list icon as
// SVG text, and darkening or lightening colours.
#pragma once

#include <cstdint>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QString>

#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Services.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"

class QPainter;

namespace fxn {

namespace graphics {
class ImageList;
}
class IFxnServiceDebugLogging;

FXN_DECLARE_EXCEPTION(EFxnGraphics, Exception);

// Picture classes by the names the program's documents use for them.
extern const char* const kGraphicClassBitmap;    // "TBitmap"
extern const char* const kGraphicClassJpeg;      // "TJPEGImage"
extern const char* const kGraphicClassPng;       // "TPngImage"
extern const char* const kGraphicClassGif;       // "TGIFImage"
extern const char* const kGraphicClassIcon;      // "TIcon"
extern const char* const kGraphicClassMetafile;  // "TMetafile" (WMF and EMF)
extern const char* const kGraphicClassImaging;   // "TWICImage" (TIFF, and any format by content)

enum class TFxnDrawingStyle : std::uint8_t { dsNormal, dsSelected, dsFocus, dsTransparent };

class IFxnCliServiceGraphics : public virtual IFxnCliService {
public:
    virtual TColor ColorDarken(TColor aColor, std::uint8_t aPercent) = 0;
    virtual TColor ColorLighten(TColor aColor, std::uint8_t aPercent) = 0;
    virtual TColor ColorDarkenOrLighten(TColor aColor, std::uint8_t aPercent) = 0;
    virtual bool ConvertPictureToJpeg(QBuffer* aStream) = 0;
    virtual void DrawLibItemFrame(QPainter* aCanvas, const QString& aTitle,
                                  const QString& aDescription, int aLeft, int aTop, int aWidth,
                                  int aHeight, int aCurrentDpi,
                                  const graphics::ImageList* anImageList, int anImageIndex,
                                  TColor aBackgroundColor, TColor aLineColor, TColor aFontColor,
                                  TFxnDrawingStyle aDrawingStyle, bool doTextAtBottom) = 0;
    virtual bool EmfWmfToBitmap(QBuffer* aStream, QImage& aBitmap) = 0;
    virtual bool FindGraphicClass(const char* aBuffer, qint64 aBufferSize, QString& aGraphicClass,
                                  QString& anExtension) = 0;
    virtual bool FindGraphicClass(QIODevice* aStream, QString& aGraphicClass,
                                  QString& anExtension) = 0;
    // A picture given by its class name and its bytes.
    virtual QString FindGraphicExtension(const QString& aGraphicClass, const QByteArray& aData) = 0;
    virtual bool GetGraphiSize(const QString& aGraphicClass, const QByteArray& aData, int& aWidth,
                               int& aHeight) = 0;
    virtual bool GetGraphiSize(QIODevice* aStream, int& aWidth, int& aHeight) = 0;
    virtual QString ImageListItemToSvgString(const graphics::ImageList* anImageList,
                                             int anIndex) = 0;
    virtual QString OptimizePicture(const QString& anExtension, QBuffer* aStream) = 0;
};

class TFxnCliServiceGraphics : public TFxnCliService, public IFxnCliServiceGraphics {
public:
    FXN_CLASS_NAME(TFxnCliServiceGraphics)
    void inject(container::Container& c);

    TColor ColorDarken(TColor aColor, std::uint8_t aPercent) override;
    TColor ColorLighten(TColor aColor, std::uint8_t aPercent) override;
    TColor ColorDarkenOrLighten(TColor aColor, std::uint8_t aPercent) override;
    bool ConvertPictureToJpeg(QBuffer* aStream) override;
    void DrawLibItemFrame(QPainter* aCanvas, const QString& aTitle, const QString& aDescription,
                          int aLeft, int aTop, int aWidth, int aHeight, int aCurrentDpi,
                          const graphics::ImageList* anImageList, int anImageIndex,
                          TColor aBackgroundColor, TColor aLineColor, TColor aFontColor,
                          TFxnDrawingStyle aDrawingStyle, bool doTextAtBottom) override;
    bool EmfWmfToBitmap(QBuffer* aStream, QImage& aBitmap) override;
    bool FindGraphicClass(const char* aBuffer, qint64 aBufferSize, QString& aGraphicClass,
                          QString& anExtension) override;
    bool FindGraphicClass(QIODevice* aStream, QString& aGraphicClass,
                          QString& anExtension) override;
    QString FindGraphicExtension(const QString& aGraphicClass, const QByteArray& aData) override;
    bool GetGraphiSize(const QString& aGraphicClass, const QByteArray& aData, int& aWidth,
                       int& aHeight) override;
    bool GetGraphiSize(QIODevice* aStream, int& aWidth, int& aHeight) override;
    QString ImageListItemToSvgString(const graphics::ImageList* anImageList, int anIndex) override;
    QString OptimizePicture(const QString& anExtension, QBuffer* aStream) override;

private:
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    // Reused by DrawLibItemFrame.
    QFont FFont;
};

namespace services_graphics {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

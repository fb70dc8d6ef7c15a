// Library item extras: caption filter, pictures as graphics, variables by name.
#include "data/client/Fxn.Data.LibraryItemsEx.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "core/Fxn.Cli.Services.Graphics.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Turns library items into pictures for the rich-text editor and the build output, and writes
// pictures and variable values back. The request for an item's picture branches on the item's
// source: linked files and embedded content go through the same byte recognition, while links and
// deleted items are only drawn as a frame. The helpers below ask the running build which family it
// belongs to, since that decides between a real picture, a frame, a single white pixel and
// nothing. Reads and writes of items go through the library items object passed in at creation,
// which must outlive this one.
constexpr TColor kWindowText = TColor(0xFF000008);
// The low byte is red: 0xECF6FD reads from the right as FD, F6, EC, which is 253, 246, 236.
constexpr TColor kFrameBack = 0xECF6FD;    // RGB (253, 246, 236)
constexpr TColor kFrameLine = 0xA3D7EB;    // RGB (235, 215, 163)
constexpr TColor kDeletedLine = 0xB2B2F2;  // RGB (242, 178, 178)
constexpr TColor kDeletedFont = 0x0000FF;  // pure red

bool generatorRunning() {
    return FxnBuildRunning();
}
// Asks the running build directly, so callers test generatorRunning() first, as both helpers below
// do.
TFxnGeneratorFamily family() {
    return FxnRunningBuild().Family();
}
bool htmlBuildRunning() {
    if (!generatorRunning()) return false;
    const TFxnGeneratorFamily f = family();
    return f == gfHtml || f == gfChm || f == gfEPub;
}
bool printing() {
    return generatorRunning() && (family() == gfPaginated || family() == gfWord);
}

// The log callback is optional; without one the text is dropped.
void logWarning(const QString& aText) {
    if (FxnRunningBuild().Log) FxnRunningBuild().Log(aText, ltWarning);
}
void logException(const std::exception& e) {
    if (FxnRunningBuild().LogException) FxnRunningBuild().LogException(e);
}

// Encodes the image as BMP in memory, so drawn pictures travel in the same form as loaded ones: a
// class name plus bytes.
TRVGraphic bitmapOf(const QImage& anImage) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    anImage.save(&out, "BMP");
    return std::make_shared<TRVGraphicObject>(QString::fromLatin1(kGraphicClassBitmap), bytes);
}

TRVGraphic onePixel() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return bitmapOf(image);
}

}  // namespace

// The function-local static gives the process one source, created on first use. It is returned by
// reference so that the shell can assign it; an unset source tests false in placeholder().
TFxnImageListSource& FxnLargeImageListSource() {
    static TFxnImageListSource source;
    return source;
}

TFxnLibraryItemsEx::TFxnLibraryItemsEx(dataset::TDAMemTable* aDataTable,
                                       TFxnLibraryItems& aLibraryItems)
    : TFxnFuncBase(aDataTable), FLibraryItems(aLibraryItems) {
    // Looked up once and kept for the object's lifetime; both picture helpers below use it.
    FSvcGraphics = &container::ServiceLocator::global().resolve<IFxnCliServiceGraphics>();
}

QString TFxnLibraryItemsEx::FilterCaptionString(const QString& aCaption) {
    return FilterLibraryCaptionString(aCaption);
}

// Has two ways to fail, which callers must keep apart: empty or unrecognised bytes answer null,
// while recognised bytes without a usable width or height throw.
TRVGraphic TFxnLibraryItemsEx::graphicFromBytes(const QByteArray& aBytes) {
    QString graphicClass, extension;
    if (aBytes.isEmpty() ||
        !FSvcGraphics->FindGraphicClass(aBytes.constData(), aBytes.size(), graphicClass, extension))
        return nullptr;
    auto graphic = std::make_shared<TRVGraphicObject>(graphicClass, aBytes);
    if (graphic->Width() < 1 || graphic->Height() < 1)
        throw Exception(QStringLiteral("The picture cannot be read"));
    return graphic;
}

TRVGraphic TFxnLibraryItemsEx::placeholder(const QString& aTitle, const QString& aDescription,
                                           bool aDeleted, int aWidth, int aHeight) {
    // Each side falls back on its own: a request for 500 by 0 draws 500 by 200.
    const int w = aWidth < 1 ? 320 : aWidth;
    const int h = aHeight < 1 ? 200 : aHeight;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const TFxnImageListSource& source = FxnLargeImageListSource();
    const graphics::ImageList* icons = source ? source() : nullptr;
    FSvcGraphics->DrawLibItemFrame(
        &p, aTitle, aDescription, 0, 0, w - 1, h - 1, 96, icons, kFxnLibFrameImageIndex, kFrameBack,
        aDeleted ? kDeletedLine : kFrameLine, aDeleted ? kDeletedFont : kWindowText,
        TFxnDrawingStyle::dsNormal, false);
    // Painting has to be finished before the image is encoded on the next line.
    p.end();
    return bitmapOf(image);
}

// The HTML check comes before any table access. Inside the guarded lambda a return leaves only the
// lambda, so every branch assigns the captured result first; a branch that assigns nothing would
// answer null.
TRVGraphic TFxnLibraryItemsEx::GetItemContentGraphic(const QString& anItemId,
                                                     int anEditorDisplayWidth,
                                                     int anEditorDisplayHeight) {
    if (htmlBuildRunning()) return nullptr;
    TRVGraphic result;
    RunGuarded(
        QStringLiteral("TFxnLibraryItemsEx.GetItemContentGraphic(\"%s\", %d, %d)"),
        {anItemId, anEditorDisplayWidth, anEditorDisplayHeight}, [&] {
            const QString caption = FLibraryItems.GetItemCaption(anItemId);
            const int source = FLibraryItems.GetItemSource(anItemId);
            const QString picture = FxnTr("Picture");
            const auto frame = [&](const QString& aTitle, const QString& aDescription) {
                return placeholder(aTitle, aDescription, false, anEditorDisplayWidth,
                                   anEditorDisplayHeight);
            };
            // Gives a title such as "FILE NOT FOUND: Logo (Picture)". The three values go into one
            // arg() call, so a caption that itself contains "%1" is not substituted again. The
            // line below the title shows the link from GetItemUrlFile, not the absolute path that
            // was tried.
            const auto fileFrame = [&](const char* aState) {
                return frame(
                    QStringLiteral("%1: %2 (%3)").arg(FxnTr(aState).toUpper(), caption, picture),
                    FLibraryItems.GetItemUrlFile(anItemId));
            };
            switch (source) {
                case kFxnLibSourceFile: {
                    const QString path = FLibraryItems.GetItemUrlFileAbsolute(anItemId);
                    // isFile() is false for a folder, so a link to a directory is handled as a
                    // missing file.
                    const bool exists = !path.isEmpty() && QFileInfo(path).isFile();
                    if (!exists) {
                        if (printing()) {
                            // The caption is put in after translation, because the text with "%s"
                            // is the lookup key.
                            logWarning(
                                FxnTr("An error occurred while including external library item "
                                      "\"%s\". The linked file doesn't exist on this system.")
                                    .replace(QLatin1String("%s"), caption));
                            result = onePixel();
                        } else {
                            result = fileFrame("File Not Found");
                        }
                        return;
                    }
                    try {
                        QFile file(path);
                        // Throwing sends a file that exists but cannot be opened to the same
                        // handler as a damaged picture, so both are logged and shown as "Invalid".
                        if (!file.open(QIODevice::ReadOnly))
                            throw Exception(QStringLiteral("Cannot open \"%1\": %2")
                                                .arg(path, file.errorString()));
                        const QByteArray bytes = file.readAll();
                        // An empty file is caught here because graphicFromBytes would answer null
                        // for it and the editor would show no frame. While printing it gives null,
                        // not the white pixel of a missing file.
                        if (bytes.isEmpty())
                            result = printing() ? nullptr : fileFrame("Broken");
                        else
                            result = graphicFromBytes(bytes);
                    } catch (const std::exception& e) {
                        logException(e);
                        result = printing() ? onePixel() : fileFrame("Invalid");
                    }
                    return;
                }
                case kFxnLibSourceUrl:
                    // The address is never fetched; the editor sees it as text in the frame.
                    result = printing() ? onePixel()
                                        : frame(QStringLiteral("%1 (%2)").arg(caption, picture),
                                                FLibraryItems.GetItemUrlLink(anItemId));
                    return;
                case kFxnLibSourceIncluded: {
                    const std::unique_ptr<QBuffer> content = FLibraryItems.GetItemContent(anItemId);
                    try {
                        // data() answers the whole buffer whatever its read position, so no rewind
                        // is needed. An item without content gives null.
                        result = content ? graphicFromBytes(content->data()) : nullptr;
                    } catch (const std::exception& e) {
                        logException(e);
                        result = nullptr;
                    }
                    return;
                }
                // Every source value other than the three above is drawn as a deleted item, the
                // one use of the red frame colours.
                default:
                    result = printing()
                                 ? onePixel()
                                 : placeholder(FxnTr("Associated library item has been deleted"),
                                               FxnTr("This item can safely be removed or "
                                                     "replaced by another one"),
                                               true, anEditorDisplayWidth, anEditorDisplayHeight);
            }
        });
    return result;
}

bool TFxnLibraryItemsEx::SetItemContentGraphic(const QString& anItemId,
                                               const TRVGraphic& aGraphic) {
    if (!aGraphic || aGraphic->Empty()) return false;
    // QBuffer needs a non-const array, hence the local copy. It is declared before the stream so
    // that it outlives it.
    QByteArray bytes = aGraphic->Data();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return FLibraryItems.SetItemContent(anItemId, &stream);
}

void TFxnLibraryItemsEx::SetVariableValueByName(const QString& aVariableName,
                                                const QString& aVariableValue) {
    RunGuarded(QStringLiteral("TFxnLibraryItemsEx.SetVariableValueByName(\"%s\", \"%s\")"),
               {aVariableName, aVariableValue}, [&] {
                   const TFxnLibraryItemsInfoArray variables =
                       FLibraryItems.GetItemList({kFxnLibKindVariable});
                   // Compares captions exactly, case included. The first match wins, and an empty
                   // id means none was found.
                   auto find = [&](const QString& aCaption) {
                       for (const TFxnLibraryItemsInfo& v : variables)
                           if (v.Caption == aCaption) return v.Id;
                       return QString();
                   };
                   QString id = find(aVariableName);
                   // The raw name is tried first, so the filtered form matters only when that
                   // finds nothing. Without this second search, a name with dropped characters
                   // would create another variable on each call.
                   if (id.isEmpty()) id = find(FilterLibraryCaptionString(aVariableName));
                   if (id.isEmpty()) {
                       id = FLibraryItems.CreateItem();
                       // Without a new id there is nothing to write to, so the value is not
                       // stored.
                       if (id.isEmpty()) return;
                       FLibraryItems.SetItemKind(id, kFxnLibKindVariable);
                       FLibraryItems.SetItemCaption(id, aVariableName);
                   }
                   // Reached by found and newly created variables alike, so an existing value is
                   // replaced.
                   FLibraryItems.SetItemContentFromText(id, aVariableValue);
               });
}

}  // namespace fxn

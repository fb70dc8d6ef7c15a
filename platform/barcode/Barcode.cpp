// Barcodes: encoding through libzint and libqrencode, drawing with QPainter.
#include "platform/barcode/Barcode.h"

#include <QFont>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include <qrencode.h>
#include <zint.h>

namespace fxn::barcode {

namespace {

// Zint's vector units: two per module at scale 1.
constexpr double kZintUnitsPerModule = 2.0;
// The quiet zone around a QR Code, in modules.
constexpr int kQrQuietZone = 4;

// Only the ASCII digits 0 to 9 pass, so digits of other scripts are refused. An empty text passes
// too; the fixed-length check then turns it away, since no table lists a length of 0.
bool allDigits(const QString& aText) {
    return std::all_of(aText.begin(), aText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The lengths a symbology of fixed length takes, and the zint symbology for each.
struct FixedLength {
    // The number of digits the caller typed, compared with the text's size exactly.
    int Length;
    // The _CHK variants take a text that already ends in its check digit; the plain ones leave
    // that digit for zint to add.
    int ZintSymbology;
};

// Joins the accepted lengths for the message: 7 and 8 give "EAN-8 takes 7 or 8 digits."
QString lengthError(const char* aName, const std::vector<FixedLength>& aLengths) {
    QStringList lengths;
    for (const FixedLength& l : aLengths) lengths << QString::number(l.Length);
    return QStringLiteral("%1 takes %2 digits.")
        .arg(QLatin1String(aName), lengths.join(QStringLiteral(" or ")));
}

// Checks the text against what the encoder would change silently; answers the zint symbology
// (0 for QR Code) or sets the error.
int zintSymbology(const Options& o, QString& anError) {
    // Characters are checked before the length, so "12A" is reported as not being digits rather
    // than as too short. Both failures return 0 with anError set.
    auto fixed = [&](const char* aName, std::vector<FixedLength> aLengths) {
        if (!allDigits(o.Text)) {
            anError = QStringLiteral("%1 takes digits only.").arg(QLatin1String(aName));
            return 0;
        }
        // The length alone picks the variant: for EAN-13, 12 digits give BARCODE_EANX and 13 give
        // BARCODE_EANX_CHK.
        for (const FixedLength& l : aLengths)
            if (o.Text.size() == l.Length) return l.ZintSymbology;
        // An empty text ends up here as well, so the fixed-length codes answer it with the lengths
        // they take.
        anError = lengthError(aName, aLengths);
        return 0;
    };
    // Each refusal in this switch sets anError. The caller goes by that text, not by the returned
    // number, so a new case that refuses input has to fill it in.
    switch (o.Kind) {
        case Symbology::Code11:
            return BARCODE_CODE11;
        case Symbology::Code39:
            // Zint would turn small letters into capitals.
            for (QChar c : o.Text)
                if (c.isLower()) {
                    anError = QStringLiteral("Code 39 cannot encode the character \"%1\".").arg(c);
                    return 0;
                }
            return BARCODE_CODE39;
        case Symbology::Code39Extended:
            return BARCODE_EXCODE39;
        case Symbology::Code93: {
            // Ten digits, 26 capitals and seven signs make the 43 characters of plain Code 93. The
            // extended kind shares the zint symbology below but skips this check, which makes this
            // test the only difference between the two here.
            static const QString kCharacters =
                QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
            for (QChar c : o.Text)
                if (!kCharacters.contains(c)) {
                    anError = QStringLiteral("Code 93 cannot encode the character \"%1\".").arg(c);
                    return 0;
                }
            return BARCODE_CODE93;
        }
        case Symbology::Code93Extended:
            return BARCODE_CODE93;
        case Symbology::Code128:
            return BARCODE_CODE128;
        case Symbology::EAN8:
            return fixed("EAN-8", {{7, BARCODE_EANX}, {8, BARCODE_EANX_CHK}});
        case Symbology::EAN13:
            return fixed("EAN-13", {{12, BARCODE_EANX}, {13, BARCODE_EANX_CHK}});
        case Symbology::Interleaved2Of5:
            return BARCODE_C25INTER;
        case Symbology::MSI:
            return BARCODE_MSI_PLESSEY;
        case Symbology::UPCA:
            return fixed("UPC-A", {{11, BARCODE_UPCA}, {12, BARCODE_UPCA_CHK}});
        case Symbology::UPCE:
            // Six and seven digits both go to BARCODE_UPCE; only the eight-digit form carries a
            // check digit to verify.
            return fixed("UPC-E", {{6, BARCODE_UPCE}, {7, BARCODE_UPCE}, {8, BARCODE_UPCE_CHK}});
        case Symbology::QRCode:
            // Encode sends QR Codes to encodeQr before it calls this function, so the 0 is no
            // error.
            return 0;
    }
    return 0;
}

// Decides two things in encodeLinear: whether Checksum is passed on through option_2, and whether
// applyRatio runs on the result.
bool isRatioFamily(Symbology k) {
    return k == Symbology::Code39 || k == Symbology::Code39Extended ||
           k == Symbology::Interleaved2Of5 || k == Symbology::Code11;
}

// These get their digits from zint as separate placed strings. The other linear codes get one
// centred line, so a kind belongs to exactly one of the two text paths.
bool isRetailCode(Symbology k) {
    return k == Symbology::EAN8 || k == Symbology::EAN13 || k == Symbology::UPCA ||
           k == Symbology::UPCE;
}

// Widens the wide elements (two modules as zint draws them) of a one-row symbol to the ratio;
// narrow elements and the quiet zones keep their widths.
void applyRatio(Symbol& aSymbol, double aRatio) {
    // front() below needs at least one module, and at a ratio of 2 the widths are already right.
    if (aSymbol.Modules.empty() || std::abs(aRatio - 2.0) < 1e-9) return;
    // Each gap is measured from the right edge of the bar before it, so the bars must run from
    // left to right.
    std::sort(aSymbol.Modules.begin(), aSymbol.Modules.end(),
              [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    // The tolerance absorbs rounding from the unit conversion. An element of one module does not
    // match and keeps its width.
    auto widen = [aRatio](double w) { return std::abs(w - 2.0) < 0.01 ? aRatio : w; };
    const double oldWidth = aSymbol.Width;
    // Starting at the first bar's left edge keeps the leading quiet zone out of widen.
    double x = aSymbol.Modules.front().left();
    double previousEnd = x;
    // x runs in the new coordinates, previousEnd in the old ones. With ratio 3, a bar at 10 of
    // width 1 stays put; the next, at 13 of width 2, follows a gap of 2 that becomes 3, so it
    // moves to 14 and grows to 3, leaving x at 17.
    for (QRectF& r : aSymbol.Modules) {
        x += r.left() > previousEnd ? widen(r.left() - previousEnd) : 0;
        // Read before r is overwritten, because the next gap needs the old right edge.
        previousEnd = r.right();
        const double w = widen(r.width());
        r = QRectF(x, r.top(), w, r.height());
        x += w;
    }
    // What followed the last bar is added back unwidened. In the example an old width of 25 leaves
    // 10, and the new width is 27.
    const double trailing = oldWidth - previousEnd;
    aSymbol.Width = x + trailing;
    // Text positions scale with the whole width, so a centred text stays centred: 12.5 of 25
    // becomes 13.5 of 27.
    for (SymbolText& t : aSymbol.Texts) t.Centre.setX(t.Centre.x() * aSymbol.Width / oldWidth);
}

Symbol encodeLinear(const Options& o, int aZintSymbology) {
    Symbol out;
    // The deleter frees the symbol on each return path, together with the vector lists and strings
    // hanging from it. Whatever the caller needs is therefore copied into out.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    if (!s) {
        out.Error = QStringLiteral("The barcode encoder could not start.");
        return out;
    }
    s->symbology = aZintSymbology;
    s->scale = 1;
    // Makes zint count the quiet zones in the vector's width, which is where Symbol.Width gets
    // them.
    s->output_options |= BARCODE_QUIET_ZONES;
    // Retail codes print their digits as the standard lays them out; the others get ours.
    s->show_hrt = isRetailCode(o.Kind) && o.ShowText ? 1 : 0;
    if (isRatioFamily(o.Kind)) {
        // Code 11: 0 two check digits, 2 none; the others: 1 adds their check digit.
        if (o.Kind == Symbology::Code11)
            s->option_2 = o.Checksum ? 0 : 2;
        else
            s->option_2 = o.Checksum ? 1 : 0;
    }
    const QByteArray data = o.Kind == Symbology::Code128 || o.Kind == Symbology::Code39Extended ||
                                    o.Kind == Symbology::Code93Extended
                                ? o.Text.toUtf8()
                                : o.Text.toLatin1();
    // Reached by the kinds without a fixed length; the others have already been refused by
    // zintSymbology.
    if (o.Text.isEmpty()) {
        out.Error = QStringLiteral("There is no text to encode.");
        return out;
    }
    // Codes below ZINT_ERROR are warnings and leave a usable symbol, so only from that value on
    // does encoding count as failed. The vector is built in a second call, without rotation.
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                             int(data.size()));
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector) {
        out.Error = QString::fromUtf8(s->errtxt);
        if (out.Error.isEmpty()) out.Error = QStringLiteral("The text cannot be encoded.");
        return out;
    }
    // From here on everything is in modules: 190 vector units become a width of 95.
    out.Width = s->vector->width / kZintUnitsPerModule;
    out.Height = s->vector->height / kZintUnitsPerModule;
    for (zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
        out.Modules.emplace_back(r->x / kZintUnitsPerModule, r->y / kZintUnitsPerModule,
                                 r->width / kZintUnitsPerModule, r->height / kZintUnitsPerModule);
    // Zint supplies strings only when show_hrt was set above, which means retail codes with
    // ShowText.
    for (zint_vector_string* t = s->vector->strings; t; t = t->next)
        out.Texts.push_back({QString::fromUtf8(reinterpret_cast<const char*>(t->text)),
                             QPointF(t->x / kZintUnitsPerModule, t->y / kZintUnitsPerModule),
                             t->fsize / kZintUnitsPerModule});
    if (o.ShowText && !isRetailCode(o.Kind)) {
        // Turns the font size from pixels to modules, as Paint multiplies by the module size
        // again: 13 pixels at ModuleSize 2 are 6.5 modules. The text is at least one module high.
        const double size = std::max(1.0, double(o.FontSize) / std::max(1, o.ModuleSize));
        double barsBottom = 0;
        for (const QRectF& r : out.Modules) barsBottom = std::max(barsBottom, r.bottom());
        // Uses the text zint reports for the symbol rather than the one typed. The baseline lies
        // one module plus the text size below the bars: bars ending at 50 with size 6.5 put it at
        // 57.5.
        out.Texts.push_back({QString::fromUtf8(reinterpret_cast<const char*>(s->text)),
                             QPointF(out.Width / 2, barsBottom + 1 + size), size});
        // The extra 0.35 of the size leaves room for descenders. In the same example the height
        // becomes at least 50 + 8.775 + 1 = 59.775.
        out.Height = std::max(out.Height, barsBottom + size * 1.35 + 1);
    }
    // Runs last so that the text added above is moved along with the widened symbol. The clamp
    // keeps the ratio within 2 to 3.
    if (isRatioFamily(o.Kind)) applyRatio(out, std::clamp(o.Ratio, 2.0, 3.0));
    return out;
}

Symbol encodeQr(const Options& o) {
    Symbol out;
    // Indexed by the value of QrMode, so this order must follow the enum's.
    static const QRencodeMode kModes[] = {QR_MODE_NUM, QR_MODE_AN, QR_MODE_8};
    static const QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    if (o.Text.isEmpty()) {
        out.Error = QStringLiteral("There is no text to encode.");
        return out;
    }
    const QByteArray data = o.Text.toUtf8();
    // The clamps keep the level inside the table and the version within 0 to 40; version 0 leaves
    // the choice to the library.
    std::unique_ptr<QRinput, void (*)(QRinput*)> input(
        QRinput_new2(std::clamp(o.QrVersion, 0, 40), kLevels[std::clamp(o.QrLevel, 0, 3)]),
        QRinput_free);
    if (!input) {
        out.Error = QStringLiteral("The QR Code encoder could not start.");
        return out;
    }
    // Bytes beyond ASCII are announced as UTF-8 (ECI 26), so readers do not guess a code page.
    const bool ascii = std::all_of(data.begin(), data.end(), [](char c) { return c >= 0; });
    // The ECI header has to be appended before the data it describes, since the input keeps its
    // segments in order.
    if (o.QrCompaction == QrMode::Byte && !ascii && QRinput_appendECIheader(input.get(), 26) != 0) {
        out.Error = QStringLiteral("The QR Code encoder could not start.");
        return out;
    }
    // The library checks the bytes against the mode here, so a letter under Numeric fails before
    // any symbol is built.
    if (QRinput_append(input.get(), kModes[int(o.QrCompaction)], int(data.size()),
                       reinterpret_cast<const unsigned char*>(data.constData())) != 0) {
        out.Error = o.QrCompaction == QrMode::Numeric
                        ? QStringLiteral("Numeric compaction takes digits only.")
                        : QStringLiteral(
                              "AlphaNumeric compaction takes only digits, capital letters, the "
                              "space and $ % * + - . / :");
        return out;
    }
    // errno keeps its value from earlier calls. Without the reset, an old ERANGE could make
    // another failure look like a text that is too long.
    errno = 0;
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeInput(input.get()), QRcode_free);
    if (!code) {
        out.Error = errno == ERANGE ? QStringLiteral("The text is too long for this size version.")
                                    : QStringLiteral("The text cannot be encoded as a QR Code.");
        return out;
    }
    // The encoder takes a larger version when the text does not fit the one asked for.
    if (o.QrVersion > 0 && code->version != o.QrVersion) {
        // If version 1 was asked for and the text needs version 3, the result is version 3 and is
        // refused rather than drawn larger than requested.
        out.Error = QStringLiteral("The text is too long for this size version.");
        return out;
    }
    const int w = code->width;
    // A version 1 symbol has 21 modules a side, which makes 29 with four quiet modules on both
    // sides.
    out.Width = out.Height = w + 2 * kQrQuietZone;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w;) {
            // Only the lowest bit says whether a module is dark; the other bits describe its role
            // in the symbol.
            if (!(code->data[y * w + x] & 1)) {
                ++x;
                continue;
            }
            // Neighbouring dark modules of a row become one rectangle, which saves drawing calls
            // and leaves no seams inside the run. Seven dark modules at the start of row 0 give
            // one rectangle at (4, 4), 7 wide and 1 high.
            int end = x;
            while (end < w && (code->data[y * w + end] & 1)) ++end;
            out.Modules.emplace_back(x + kQrQuietZone, y + kQrQuietZone, end - x, 1);
            x = end;
        }
    return out;
}

}  // namespace

Symbol Encode(const Options& anOptions) {
    if (anOptions.Kind == Symbology::QRCode) return encodeQr(anOptions);
    Symbol out;
    const int symbology = zintSymbology(anOptions, out.Error);
    // Error is tested because 0 is not a reliable sign on its own. The returned symbol then has no
    // modules and zero size.
    if (!out.Error.isEmpty()) return out;
    return encodeLinear(anOptions, symbology);
}

QSize RenderSize(const Symbol& aSymbol, const Options& anOptions) {
    const int module = std::max(1, anOptions.ModuleSize);
    // Rounded up so that a fractional size is not cut off: 59.775 modules at 2 pixels need 120
    // pixels.
    const QSize size(int(std::ceil(aSymbol.Width * module)),
                     int(std::ceil(aSymbol.Height * module)));
    return std::abs(anOptions.Rotation) == 90 ? size.transposed() : size;
}

void Paint(QPainter& aPainter, const QRectF& aTarget, const Symbol& aSymbol,
           const Options& anOptions, const QColor& aColor) {
    // A failed Encode leaves both sizes at 0. Returning here draws nothing and keeps the divisions
    // below from dividing by zero.
    if (aSymbol.Width <= 0 || aSymbol.Height <= 0) return;
    // This size already has its sides swapped for quarter turns, so it can be compared directly
    // with the target.
    const QSize own = RenderSize(aSymbol, anOptions);
    // Its own size, or smaller to fit the target.
    const double fit =
        std::min({1.0, aTarget.width() / own.width(), aTarget.height() / own.height()});
    // Can be a fraction: a 200 by 100 symbol in a 100 by 100 target gives a fit of 0.5, so
    // two-pixel modules shrink to one.
    const double module = std::max(1, anOptions.ModuleSize) * fit;
    aPainter.save();
    // The order matters: the origin goes to the target's centre, the axes turn, and then the
    // origin steps back by half the unrotated size. The symbol thus turns about its own middle and
    // stays centred.
    aPainter.translate(aTarget.center());
    aPainter.rotate(anOptions.Rotation);
    aPainter.translate(-aSymbol.Width * module / 2, -aSymbol.Height * module / 2);
    // An outline would make each bar wider and each gap narrower.
    aPainter.setPen(Qt::NoPen);
    aPainter.setBrush(aColor);
    for (const QRectF& r : aSymbol.Modules)
        aPainter.drawRect(
            QRectF(r.left() * module, r.top() * module, r.width() * module, r.height() * module));
    // Text is drawn with the pen, which was switched off for the bars.
    aPainter.setPen(aColor);
    for (const SymbolText& t : aSymbol.Texts) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Qt does not accept a pixel size of 0, which strong shrinking could otherwise round to.
        font.setPixelSize(std::max(1, int(std::lround(t.Size * module))));
        aPainter.setFont(font);
        // drawText takes the left end of the baseline while Centre is its middle, hence the step
        // back by half the text's width.
        const double w = QFontMetricsF(font).horizontalAdvance(t.Text);
        aPainter.drawText(QPointF(t.Centre.x() * module - w / 2, t.Centre.y() * module), t.Text);
    }
    aPainter.restore();
}

QImage Render(const Options& anOptions, QString* anError) {
    const Symbol symbol = Encode(anOptions);
    // Written on success too, so an error left in the caller's string from an earlier call is
    // cleared.
    if (anError) *anError = symbol.Error;
    if (!symbol.Error.isEmpty()) return {};
    // Drawn upright, then turned as a whole: quarter turns of an image move no pixel edge.
    Options upright = anOptions;
    upright.Rotation = 0;
    QImage image(RenderSize(symbol, upright), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The target is exactly RenderSize, so the fit inside Paint is 1 and modules keep their whole
    // pixel size.
    Paint(painter, QRectF(QPointF(0, 0), image.size()), symbol, upright, anOptions.Color);
    // The painter must let go of the image before it is replaced below.
    painter.end();
    if (anOptions.Rotation != 0) image = image.transformed(QTransform().rotate(anOptions.Rotation));
    return image;
}

}  // namespace fxn::barcode

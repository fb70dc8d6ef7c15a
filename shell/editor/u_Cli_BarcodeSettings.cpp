// The barcode editor's rules.
#include "shell/editor/u_Cli_BarcodeSettings.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>

#include "editor/u_Fxn_ImageMapText.h"
#include "platform/container/Exception.h"

namespace fxn {

namespace {

using K = TFxnBarcodeRowKind;
using S = barcode::Symbology;

// Rows() and Categories() share these texts, and IsRowVisible() recognises a heading by comparing
// with kSpecific, so a heading's wording has to change here and nowhere else.
const char* const kMain = "Main properties";
const char* const kText = "Text properties";
const char* const kLook = "Appearance";
const char* const kSpecific = "Specific properties";

// Black bars are drawn in this colour, so the picture never holds pure black.
const QColor kNearBlack(8, 8, 8);

// The names in Rows() and DefaultValue() are already lower case, so lowering the caller's text
// makes lookups ignore case. A new row named with a capital letter would be stored by Reset()
// under a key that Value() never looks for.
QString keyOf(const QString& aRow) {
    return aRow.toLower();
}

// The pointer goes into the static vector of Rows(), so it stays valid and nobody frees it. An
// unknown name gives null, which SetValue() turns into false.
const TFxnBarcodeRow* rowOf(const QString& aName) {
    for (const TFxnBarcodeRow& r : TFxnBarcodeSettings::Rows())
        if (aName.compare(QLatin1String(r.Name), Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

// Only a real bool or the words True and False, in either case and with outer spaces, are
// understood. Other text such as "1" gives nullopt, and SetValue() then stores the row's default:
// true for "checksum", false for "showtext".
std::optional<bool> boolOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

// Position of a list row's text in its list, or aDefault.
int positionIn(const QString& aRow, const QVariant& aValue, int aDefault) {
    // The match is exact, including case, which works because SetValue() stores the list's own
    // spelling.
    const int i = TFxnBarcodeSettings::Choices(aRow).indexOf(aValue.toString());
    return i < 0 ? aDefault : i;
}

// Red is the lowest byte and blue the highest: 255 (0x0000FF) gives pure red and 0xFF0000 gives
// pure blue.
QColor colorOf(int aValue) {
    return QColor(aValue & 0xFF, (aValue >> 8) & 0xFF, (aValue >> 16) & 0xFF);
}

}  // namespace

// The numbers after the kind are the minimum, the maximum and the step. SetValue() clamps to them,
// so a font size of 40 is stored as 30. Choice, memo and check rows leave them out because their
// values are never clamped.
const std::vector<TFxnBarcodeRow>& TFxnBarcodeSettings::Rows() {
    static const std::vector<TFxnBarcodeRow> rows = {
        {"symbology", "Symbology", kMain, K::Choice},
        {"text", "Text", kText, K::Memo},
        {"showtext", "Show text", kText, K::Check},
        {"fontsize", "Font size", kText, K::Integer, 6, 30},
        {"color", "Color", kLook, K::Color, 0, 0xFFFFFF},
        {"rotation", "Rotation angle", kLook, K::Choice},
        {"modulesize", "Module size", kLook, K::Integer, 1, 20},
        {"sizeversion", "Size version", kSpecific, K::Choice},
        {"compactionmode", "Compaction mode", kSpecific, K::Choice},
        {"errorcorrection", "Error correction level", kSpecific, K::Choice},
        {"widenarrowratio", "Wide/Narrow ratio", kSpecific, K::Decimal, 2, 3, 0.1},
        {"checksum", "Checksum", kSpecific, K::Check},
    };
    return rows;
}

const QStringList& TFxnBarcodeSettings::Categories() {
    static const QStringList categories = {QLatin1String(kMain), QLatin1String(kText),
                                           QLatin1String(kLook), QLatin1String(kSpecific)};
    return categories;
}

// A symbology has two spellings: FValues holds the Name, while the settings string holds the Id.
// Load() turns "CodeEAN13" into "EAN-13" and Write() turns it back, so both columns must stay
// unique.
const std::vector<TFxnBarcodeSymbologyInfo>& TFxnBarcodeSettings::Symbologies() {
    static const std::vector<TFxnBarcodeSymbologyInfo> table = {
        {"Code11", "Code 11", S::Code11},
        {"Code39", "Code 39", S::Code39},
        {"Code39Extended", "Code 39 Extended", S::Code39Extended},
        {"Code93", "Code 93", S::Code93},
        {"Code93Extended", "Code 93 Extended", S::Code93Extended},
        {"Code128", "Code 128", S::Code128},
        {"CodeEAN8", "EAN-8", S::EAN8},
        {"CodeEAN13", "EAN-13", S::EAN13},
        {"Interleaved2Of5", "Interleaved 2 of 5", S::Interleaved2Of5},
        {"CodeMSI", "MSI", S::MSI},
        {"QRCode", "QR Code", S::QRCode},
        {"CodeUPCA", "UPC-A", S::UPCA},
        {"CodeUPCE", "UPC-E", S::UPCE},
    };
    return table;
}

QStringList TFxnBarcodeSettings::SymbologyNames() {
    QStringList names;
    for (const TFxnBarcodeSymbologyInfo& s : Symbologies()) names << QLatin1String(s.Name);
    return names;
}

// The order of each list is part of its meaning, because Options() turns positions into numbers.
// Reordering or inserting a choice changes what stored documents draw unless Options() changes
// with it. A row without a list gets an empty one.
QStringList TFxnBarcodeSettings::Choices(const QString& aRow) {
    const QString row = keyOf(aRow);
    if (row == QLatin1String("symbology")) return SymbologyNames();
    if (row == QLatin1String("rotation")) return {"0", "90", "-90", "180"};
    if (row == QLatin1String("sizeversion")) {
        // "Auto" takes position 0, so the position of every other entry equals its version number:
        // "Version 7" stands at 7.
        QStringList versions{QStringLiteral("Auto")};
        for (int v = 1; v <= 40; ++v) versions << QStringLiteral("Version %1").arg(v);
        return versions;
    }
    if (row == QLatin1String("compactionmode")) return {"Numeric", "AlphaNumeric", "Byte"};
    if (row == QLatin1String("errorcorrection")) return {"L", "M", "Q", "H"};
    return {};
}

// Each default has the type its row kind stores (bool, int, double or text), and the choice
// defaults are spelled exactly as in Choices(). SetValue() falls back on these values without
// checking them again. An unknown row gets an invalid QVariant.
QVariant TFxnBarcodeSettings::DefaultValue(const QString& aRow) {
    static const std::map<QString, QVariant> defaults = {
        {"symbology", QStringLiteral("QR Code")},
        {"text", QString()},
        {"showtext", false},
        {"fontsize", 13},
        {"color", 0},
        {"rotation", QStringLiteral("0")},
        {"modulesize", 2},
        {"sizeversion", QStringLiteral("Auto")},
        {"compactionmode", QStringLiteral("Byte")},
        {"errorcorrection", QStringLiteral("M")},
        {"widenarrowratio", 2.0},
        {"checksum", true},
    };
    const auto i = defaults.find(keyOf(aRow));
    return i == defaults.end() ? QVariant() : i->second;
}

// Afterwards every row has an entry, which Load() relies on for rows whose pair is absent.
void TFxnBarcodeSettings::Reset() {
    FValues.clear();
    for (const TFxnBarcodeRow& r : Rows()) FValues[QLatin1String(r.Name)] = DefaultValue(r.Name);
}

void TFxnBarcodeSettings::Load(const QString& aSettings) {
    std::map<QString, QString> pairs;
    if (!aSettings.isEmpty())
        for (const QString& pair : FxnSplitImageMapFields(aSettings)) {
            // Only the first equals sign separates name and value, so "text=a=b" loads the text
            // "a=b". A field without one is skipped.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            // emplace keeps the first of duplicate names: "text=a|text=b" loads "a".
            pairs.emplace(keyOf(pair.left(eq)), pair.mid(eq + 1));
        }
    // The symbology first: an unknown id fails the load before any row changes.
    QString symbology = DefaultValue(QStringLiteral("symbology")).toString();
    if (const auto i = pairs.find(QStringLiteral("symbology")); i != pairs.end()) {
        const auto& table = Symbologies();
        const auto s = std::find_if(table.begin(), table.end(), [&](const auto& info) {
            return i->second.compare(QLatin1String(info.Id), Qt::CaseInsensitive) == 0;
        });
        if (s == table.end())
            throw Exception(
                QStringLiteral("Internal Error: Unknown barcode Id \"%1\"").arg(i->second));
        symbology = QLatin1String(s->Name);
    }
    Reset();
    // The table's own Name is stored directly, as the search above has already validated it.
    FValues[QStringLiteral("symbology")] = symbology;
    for (const TFxnBarcodeRow& r : Rows()) {
        const QString name = QLatin1String(r.Name);
        // The pair holds the Id, which SetValue() would not find among the displayed names;
        // "CodeEAN13" would end up as the default "QR Code".
        if (name == QLatin1String("symbology")) continue;
        // Going through SetValue() applies the same limits as an edit in the grid. Pairs whose
        // names are not in Rows() are never looked up and so are dropped.
        if (const auto i = pairs.find(name); i != pairs.end()) SetValue(name, i->second);
    }
}

QString TFxnBarcodeSettings::Write() const {
    QStringList pairs;
    for (const TFxnBarcodeRow& r : Rows()) {
        const QString name = QLatin1String(r.Name);
        const QVariant v = Value(name);
        if (!v.isValid()) continue;
        QString text;
        switch (r.Kind) {
            case K::Check:
                text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                break;
            case K::Integer:
            case K::Color:
                text = QString::number(v.toInt());
                break;
            case K::Decimal:
                // The default number format drops trailing zeros: 2.0 is written as "2" and 2.5 as
                // "2.5". The decimal point does not depend on the user's locale, so Load() can
                // read it back.
                text = QString::number(v.toDouble());
                break;
            case K::Choice:
            case K::Memo:
                text = v.toString();
                break;
        }
        // The row holds the displayed name, but the string must carry the Id that Load() searches
        // for.
        if (name == QLatin1String("symbology")) {
            const auto& table = Symbologies();
            const auto s = std::find_if(table.begin(), table.end(), [&](const auto& info) {
                return text.compare(QLatin1String(info.Name), Qt::CaseInsensitive) == 0;
            });
            if (s == table.end())
                throw Exception(
                    QStringLiteral("Internal Error: Unknown barcode Name \"%1\"").arg(text));
            text = QLatin1String(s->Id);
        }
        pairs << name + QLatin1Char('=') + text;
    }
    return FxnJoinImageMapFields(pairs);
}

QVariant TFxnBarcodeSettings::Value(const QString& aRow) const {
    const auto i = FValues.find(keyOf(aRow));
    return i == FValues.end() ? QVariant() : i->second;
}

// True means only that the row exists, not that the value was taken as given. A caller showing the
// value should read it back with Value(), since it may have been clamped, rounded or replaced by
// the default.
bool TFxnBarcodeSettings::SetValue(const QString& aRow, const QVariant& aValue) {
    const TFxnBarcodeRow* r = rowOf(aRow);
    if (!r) return false;
    const QString name = QLatin1String(r->Name);
    QVariant& stored = FValues[name];
    switch (r->Kind) {
        case K::Memo:
            stored = aValue.toString();
            break;
        case K::Check:
            stored = boolOf(aValue).value_or(DefaultValue(name).toBool());
            break;
        case K::Integer:
        case K::Color: {
            bool ok = false;
            // Parsing in 64 bits lets a number too large for int be clamped instead of rejected: a
            // colour of 3000000000 becomes 16777215. Text that is not a whole number, such as
            // "12.5", takes the default.
            const qlonglong n = aValue.toString().trimmed().toLongLong(&ok);
            stored =
                ok ? int(std::clamp<qlonglong>(n, qlonglong(r->Minimum), qlonglong(r->Maximum)))
                   : DefaultValue(name);
            break;
        }
        case K::Decimal: {
            bool ok = false;
            const double d = aValue.toString().trimmed().toDouble(&ok);
            // The value is rounded to tenths before clamping: 2.46 becomes 2.5 and 3.2 becomes 3.
            // The finite check is needed because "nan" can parse successfully and clamp would let
            // it through.
            stored = ok && std::isfinite(d)
                         ? std::clamp(std::round(d * 10) / 10, r->Minimum, r->Maximum)
                         : DefaultValue(name);
            break;
        }
        case K::Choice: {
            const QStringList choices = Choices(name);
            // Case matters here: "h" is not found for the error correction level and gives the
            // default "M".
            const qsizetype i = choices.indexOf(aValue.toString().trimmed());
            stored = i < 0 ? DefaultValue(name) : QVariant(choices[i]);
            break;
        }
    }
    return true;
}

barcode::Symbology TFxnBarcodeSettings::Kind() const {
    const QString name = Value(QStringLiteral("symbology")).toString();
    for (const TFxnBarcodeSymbologyInfo& s : Symbologies())
        if (name.compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0) return s.Kind;
    return S::QRCode;
}

// Visibility affects only the grid. Hidden rows keep their values, and Write() and Options() still
// use them, so switching the symbology back and forth loses nothing. Names without a rule,
// including unknown ones, count as visible.
bool TFxnBarcodeSettings::IsRowVisible(const QString& aRowOrCategory) const {
    const S kind = Kind();
    const bool retail = kind == S::EAN8 || kind == S::EAN13 || kind == S::UPCA || kind == S::UPCE;
    const bool ratio = kind == S::Code39 || kind == S::Code39Extended || kind == S::Interleaved2Of5;
    const QString row = keyOf(aRowOrCategory);
    if (row == QLatin1String("fontsize")) return !retail;
    if (row == QLatin1String("sizeversion") || row == QLatin1String("compactionmode") ||
        row == QLatin1String("errorcorrection"))
        return kind == S::QRCode;
    // The heading holds its rows: it shows while any of them does.
    if (row == keyOf(QLatin1String(kSpecific))) return kind == S::QRCode || ratio;
    if (row == QLatin1String("widenarrowratio") || row == QLatin1String("checksum")) return ratio;
    return true;
}

barcode::Options TFxnBarcodeSettings::Options() const {
    barcode::Options o;
    o.Kind = Kind();
    o.Text = Value(QStringLiteral("text")).toString();
    o.ShowText = Value(QStringLiteral("showtext")).toBool();
    o.FontSize = Value(QStringLiteral("fontsize")).toInt();
    o.Color = colorOf(Value(QStringLiteral("color")).toInt());
    o.ModuleSize = Value(QStringLiteral("modulesize")).toInt();
    static const int kRotations[] = {0, 90, -90, 180};
    // This lookup alone passes -1, so that an unknown text raises the error; the lookups below
    // fall back on the position of their row's default.
    const int rotation =
        positionIn(QStringLiteral("rotation"), Value(QStringLiteral("rotation")), -1);
    if (rotation < 0)
        throw Exception(QStringLiteral("INTERNAL ERROR: Unhandled rotation for bar code editor"));
    // kRotations runs parallel to the "rotation" list: "-90" is at position 2 and so gives -90.
    o.Rotation = kRotations[rotation];
    o.QrVersion =
        positionIn(QStringLiteral("sizeversion"), Value(QStringLiteral("sizeversion")), 0);
    // The position is cast straight to the enum, so the list order has to match the order of
    // barcode::QrMode.
    o.QrCompaction = barcode::QrMode(
        positionIn(QStringLiteral("compactionmode"), Value(QStringLiteral("compactionmode")), 2));
    o.QrLevel =
        positionIn(QStringLiteral("errorcorrection"), Value(QStringLiteral("errorcorrection")), 1);
    o.Ratio = Value(QStringLiteral("widenarrowratio")).toDouble();
    o.Checksum = Value(QStringLiteral("checksum")).toBool();
    return o;
}

QByteArray TFxnBarcodeSettings::PngOrError(QString& anError) const {
    barcode::Options o = Options();
    // Only exact black is replaced, and only in this local copy: the row still holds 0 and Write()
    // still writes "color=0".
    if (o.Color == QColor(Qt::black)) o.Color = kNearBlack;
    const QImage image = barcode::Render(o, &anError);
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        anError = QStringLiteral("The barcode picture could not be written.");
        return {};
    }
    return bytes;
}

}  // namespace fxn

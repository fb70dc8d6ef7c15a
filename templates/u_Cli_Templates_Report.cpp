/*
 * Loads, holds and saves the page geometry, cover, headers, footers and per-level fonts of a
 * report template. A load resets the model, parses the INI document once and hands it to each
 * part; the cover, header and footer parts also use it to find their .fxc files beside it. A save
 * goes the same way back, and the INI document is written last, after the parts have filled it.
 * Page setters and page loading end in one recalculation that turns paper size, orientation and
 * margins into the derived rectangles. Helpers ahead of the classes fix how numbers, flags and
 * colours look as text.
 */
#include "templates/u_Cli_Templates_Report.h"

#include <cmath>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "templates/Fxn.Cli.IniDocument.h"

namespace fxn {

namespace {

// A row is a paper's INI name and its size before any landscape swap. The row number is the
// TFxnPaperSize value, so a row moved or inserted without the same change to the enum gives papers
// a wrong name and size.
struct PaperRow {
    const char* name;
    double width, height;  // inches
};

// In the order of TFxnPaperSize.
const PaperRow kPapers[] = {
    {"A3", 11.6929, 16.5354},
    {"A4", 8.2677, 11.6929},
    {"A4Small", 8.2677, 11.6929},
    {"A5", 5.8267, 8.2677},
    {"B4", 9.8425, 13.8976},
    {"B5", 6.9291, 9.8425},
    {"CSheet", 17, 22},
    {"DSheet", 22, 34},
    {"Env10", 4.125, 9.5},
    {"Env11", 4.5, 10.375},
    {"Env12", 4.75, 11},
    {"Env14", 5, 11.5},
    {"EnvB4", 9.8425, 13.8976},
    {"EnvB5", 6.9291, 9.8425},
    {"EnvB6", 6.9291, 4.9212},
    {"EnvC3", 12.7559, 18.0314},
    {"EnvC4", 9.1057, 12.7559},
    {"EnvC5", 6.3779, 9.0157},
    {"EnvC6", 4.4881, 6.3779},
    {"EnvC65", 4.4881, 9.0157},
    {"EnvDL", 4.3307, 8.6614},
    {"EnvItaly", 4.3307, 9.0551},
    {"EnvMonarch", 3.875, 7.5},
    {"EnvPersonal", 3.625, 6.5},
    {"ESheet", 34, 44},
    {"Executive", 7.25, 10.5},
    {"FanfoldStdGerman", 8.5, 12},
    {"FanfoldUS", 14.875, 11},
    {"Folio", 8.5, 13},
    {"ISOB4", 9.8425, 13.8976},
    {"Ledger", 17, 11},
    {"Legal", 8.5, 14},
    {"Letter", 8.5, 11},
    {"LetterSmall", 8.5, 11},
    {"Note", 8.5, 11},
    {"ps10X14", 10, 14},
    {"ps11X17", 10, 17},
    {"Quarto", 8.4645, 10.8267},
    {"Statement", 5.5, 8.5},
    {"Tabloid", 11, 17},
    {"Custom", 0, 0},
};
// Catches a missing or surplus row, but not two rows in the wrong order. It also relies on
// psCustom being the last enumerator, which the loop and the clamp below depend on.
static_assert(std::size(kPapers) == psCustom + 1);

const char kConfig[] = "config";
const char kHeadersAndFooters[] = "HeadersAndFooters";

// The nearest integer, halves to the even neighbour.
int roundEven(double v) {
    // NaN and infinity have no integer value, so they become 0. Finite values are clamped next,
    // because converting a double outside the int range is undefined.
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    const double floor = std::floor(v);
    const double diff = v - floor;
    double r = floor;
    // An exact half goes up only from an odd floor: 2.5 gives 2, 3.5 gives 4, and -2.5 has the
    // floor -3 and gives -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0)) r = floor + 1;
    return int(std::clamp(r, -2147483648.0, 2147483647.0));
}

QString folderOf(const TFxnIniDocument& ini) {
    return QFileInfo(ini.FileName()).absolutePath() + u'/';
}

// A content file read whole, empty when it does not exist.
QByteArray readContent(const QString& path) {
    QFile f(path);
    // A missing file is a normal case and gives empty content, whereas a file that exists but
    // cannot be opened throws, so unreadable content is not taken for none.
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EFxnReportTemplate(
            QStringLiteral("Cannot read \"%1\": %2").arg(path, f.errorString()));
    if (f.size() > MaxContentSize)
        throw EFxnReportTemplate(QStringLiteral("\"%1\" is too large").arg(path));
    return f.readAll();
}

// Creates the folder if needed and replaces the whole file. Empty bytes are written too, which
// truncates the file to zero length and so clears content that was removed in the model.
void writeContent(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EFxnReportTemplate(
            QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString()));
}

// Tells a usable value from an absent or malformed one, and leaves value untouched in the second
// case; intOf relies on that to return its default. Hexadecimal is accepted with a prefix: "0x1F"
// gives 31, while "12px" is refused.
bool readInt(const TFxnIniDocument& ini, const QString& section, const QString& key, int& value) {
    if (!ini.ValueExists(section, key)) return false;
    const QString text = ini.ReadString(section, key).trimmed();
    bool ok = false;
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                      ? text.mid(2).toInt(&ok, 16)
                      : text.toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

int intOf(const TFxnIniDocument& ini, const QString& section, const QString& key, int def) {
    readInt(ini, section, key, def);
    return def;
}

bool boolOf(const TFxnIniDocument& ini, const QString& section, const QString& key, bool def) {
    int v = 0;
    return readInt(ini, section, key, v) ? v != 0 : def;
}

double realOf(const TFxnIniDocument& ini, const QString& section, const QString& key, double def) {
    return ini.ValueExists(section, key) ? FxnReportTextToReal(ini.ReadString(section, key), def)
                                         : def;
}

QString boolText(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// A colour in one of the CSS forms; aDefault when the text is none of them.
TColor colourOf(const QString& aText, TColor aDefault) {
    const QString text = aText.trimmed().toLower();
    QColor c;
    static const QRegularExpression functional(
        QStringLiteral("^(rgb|hsl)a?\\(([^,]+),([^,]+),([^,)]+)(,[^)]*)?\\)$"));
    // Spaces are removed for this match only, so "rgb(255, 128, 0)" and "rgb(255,128,0)" read
    // alike. A fourth component is accepted and then ignored, as the result carries no alpha.
    const QRegularExpressionMatch m = functional.match(QString(text).remove(u' '));
    // A percentage is scaled to full, so "50%" with full 255 gives 127.5; a plain number is taken
    // as it is, and ok reports whether it was a number at all.
    auto component = [](QString s, double full, bool& ok) {
        const bool percent = s.endsWith(u'%');
        if (percent) s.chop(1);
        const double v = s.toDouble(&ok);
        return percent ? v * full / 100.0 : v;
    };
    if (m.hasMatch()) {
        bool ok1 = false, ok2 = false, ok3 = false;
        if (m.captured(1) == QLatin1String("rgb")) {
            const double r = component(m.captured(2), 255, ok1);
            const double g = component(m.captured(3), 255, ok2);
            const double b = component(m.captured(4), 255, ok3);
            if (!(ok1 && ok2 && ok3)) return aDefault;
            auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            c = QColor(clamp(r), clamp(g), clamp(b));
        } else {
            const double h = component(m.captured(2), 360, ok1);
            const double s = component(m.captured(3), 1, ok2);
            const double l = component(m.captured(4), 1, ok3);
            // Saturation and lightness must be percentages, since a plain 50 would otherwise be
            // taken as 50 times the full value and clamp to 1.
            if (!(ok1 && ok2 && ok3) || !m.captured(3).endsWith(u'%') ||
                !m.captured(4).endsWith(u'%'))
                return aDefault;
            // Brings the hue into one turn and then to the 0 to 1 range of fromHslF. The inner
            // fmod keeps the sign, so 360 is added and a second fmod applied: -30 gives 330 and
            // then about 0.917, and 360 gives 0.
            const double hue = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 360.0;
            c = QColor::fromHslF(float(hue), float(std::clamp(s, 0.0, 1.0)),
                                 float(std::clamp(l, 0.0, 1.0)));
        }
    } else if (text.startsWith(u'#')) {
        // Only #rgb and #rrggbb pass; QColor also reads longer forms, for example eight digits
        // with alpha first, and those give the default here.
        if (text.size() != 4 && text.size() != 7) return aDefault;
        c = QColor::fromString(text);
    } else if (QColor::isValidColorName(text)) {
        c = QColor::fromString(text);
    }
    if (!c.isValid()) return aDefault;
    // TColor holds red in the lowest byte and blue in the third, the reverse of the order in
    // #rrggbb: "#ff8000" gives 0x0080FF.
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QString colourText(TColor aColour) {
    // clNone and negative values have no red, green and blue to write, so they come out as white.
    // A caller that must keep clNone apart has to test for it first, as SaveToIni does for the
    // background.
    if (aColour == clNone || aColour < 0) aColour = clWhite;
    return QStringLiteral("#%1%2%3")
        .arg(aColour & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((aColour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((aColour >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Indexed by the TRVAlignment value in both directions, so the order must follow that enum.
const char* const kAlignNames[] = {"left", "right", "center", "justify"};

}  // namespace

QString FxnPaperSizeName(TFxnPaperSize aSize) {
    return QLatin1String(kPapers[std::clamp(int(aSize), 0, int(psCustom))].name);
}

TFxnPaperSize FxnPaperSizeFromName(const QString& aName) {
    // Case is ignored, so "a4" finds "A4". A name not in the table counts as psCustom, which makes
    // UpdateCalculatedValues use the stored width and height.
    for (int i = 0; i <= psCustom; ++i)
        if (aName.compare(QLatin1String(kPapers[i].name), Qt::CaseInsensitive) == 0)
            return TFxnPaperSize(i);
    return psCustom;
}

QString FxnReportRealToText(double aValue) {
    return QString::number(aValue, 'g', QLocale::FloatingPointShortest);
}

double FxnReportTextToReal(const QString& aText, double aDefault) {
    QString text = aText.trimmed();
    if (!text.contains(u'.')) text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : aDefault;
}

// ---- cover --------------------------------------------------------------------------------------

void TFxnReportTemplateCover::LoadFromIni(const TFxnIniDocument& anIniFile) {
    CoverRVF = readContent(folderOf(anIniFile) + QStringLiteral("cover.fxc"));
}

void TFxnReportTemplateCover::SaveToIni(TFxnIniDocument& anIniFile) const {
    writeContent(folderOf(anIniFile) + QStringLiteral("cover.fxc"), CoverRVF);
}

// ---- headers and footers ------------------------------------------------------------------------

TFxnReportTemplateHeadersFootersInfo::TFxnReportTemplateHeadersFootersInfo(const QString& aBaseName)
    : BaseName(aBaseName) {}

QString TFxnReportTemplateHeadersFootersInfo::NameOf(const QString& aPart) const {
    // replace works in place, so the member is copied first. BaseName must contain "%s": with
    // "x%s" the parts give "xdefault", "xeven" and "xfirst", but without it the three would share
    // one file name and overwrite each other.
    QString name = BaseName;
    return name.replace(QLatin1String("%s"), aPart);
}

void TFxnReportTemplateHeadersFootersInfo::Reset() {
    DefaultRVF.clear();
    EvenPagesRVF.clear();
    FirstPageRVF.clear();
    EvenPagesSameAsDefault = FirstPageSameAsDefault = true;
}

void TFxnReportTemplateHeadersFootersInfo::LoadFromIni(const TFxnIniDocument& anIniFile) {
    Reset();
    const QString folder = folderOf(anIniFile);
    DefaultRVF = readContent(folder + NameOf(QStringLiteral("default")) + QStringLiteral(".fxc"));
    EvenPagesRVF = readContent(folder + NameOf(QStringLiteral("even")) + QStringLiteral(".fxc"));
    FirstPageRVF = readContent(folder + NameOf(QStringLiteral("first")) + QStringLiteral(".fxc"));
    // Headers and footers share this section, so their BaseNames must differ, or one object's
    // flags would overwrite the other's.
    const QString section = QLatin1String(kHeadersAndFooters);
    // An absent flag means the page kind follows the default, the same state as after Reset. The
    // flag does not affect the loading above: content is read into its own field either way.
    EvenPagesSameAsDefault =
        boolOf(anIniFile, section, NameOf(QStringLiteral("EvenAsDefault")), true);
    FirstPageSameAsDefault =
        boolOf(anIniFile, section, NameOf(QStringLiteral("FirstAsDefault")), true);
}

void TFxnReportTemplateHeadersFootersInfo::SaveToIni(TFxnIniDocument& anIniFile) const {
    const QString folder = folderOf(anIniFile);
    writeContent(folder + NameOf(QStringLiteral("default")) + QStringLiteral(".fxc"), DefaultRVF);
    writeContent(folder + NameOf(QStringLiteral("even")) + QStringLiteral(".fxc"), EvenPagesRVF);
    writeContent(folder + NameOf(QStringLiteral("first")) + QStringLiteral(".fxc"), FirstPageRVF);
    const QString section = QLatin1String(kHeadersAndFooters);
    anIniFile.WriteString(section, NameOf(QStringLiteral("EvenAsDefault")),
                          boolText(EvenPagesSameAsDefault));
    anIniFile.WriteString(section, NameOf(QStringLiteral("FirstAsDefault")),
                          boolText(FirstPageSameAsDefault));
}

// ---- one level ----------------------------------------------------------------------------------

TFxnReportTemplateFontInfo::TFxnReportTemplateFontInfo(const QString& anItemName)
    : ItemName(anItemName) {}

void TFxnReportTemplateFontInfo::Reset() {
    *this = TFxnReportTemplateFontInfo(ItemName);
}

void TFxnReportTemplateFontInfo::LoadFromIni(const TFxnIniDocument& anIniFile) {
    // The fields now hold their defaults. The reads below that pass a field as its own fallback
    // therefore leave that default in place when the key is absent.
    Reset();
    const QString& s = ItemName;
    const TFxnIniDocument& ini = anIniFile;
    Align = rvaLeft;
    const QString align = ini.ReadString(s, QStringLiteral("Align"), QStringLiteral("left"));
    for (int i = 0; i < 4; ++i)
        if (align == QLatin1String(kAlignNames[i])) Align = TRVAlignment(i);
    const QString background = ini.ReadString(s, QStringLiteral("BackgroundColor"));
    // An empty text means no background, and an unreadable one is treated likewise. The other two
    // colours fall back to black.
    BackgroundColor = background.trimmed().isEmpty() ? clNone : colourOf(background, clNone);
    Bold = boolOf(ini, s, QStringLiteral("Bold"), Bold);
    Italic = boolOf(ini, s, QStringLiteral("Italic"), Italic);
    Underline = boolOf(ini, s, QStringLiteral("Underline"), Underline);
    BorderTop = boolOf(ini, s, QStringLiteral("BorderTop"), BorderTop);
    BorderRight = boolOf(ini, s, QStringLiteral("BorderRight"), BorderRight);
    BorderBottom = boolOf(ini, s, QStringLiteral("BorderBottom"), BorderBottom);
    BorderLeft = boolOf(ini, s, QStringLiteral("BorderLeft"), BorderLeft);
    BorderColor =
        colourOf(ini.ReadString(s, QStringLiteral("BorderColor"), QStringLiteral("#000")), clBlack);
    BorderSize = intOf(ini, s, QStringLiteral("BorderSize"), BorderSize);
    BorderOffsetTop = intOf(ini, s, QStringLiteral("BorderOffsetTop"), BorderOffsetTop);
    BorderOffsetRight = intOf(ini, s, QStringLiteral("BorderOffsetRight"), BorderOffsetRight);
    BorderOffsetBottom = intOf(ini, s, QStringLiteral("BorderOffsetBottom"), BorderOffsetBottom);
    BorderOffsetLeft = intOf(ini, s, QStringLiteral("BorderOffsetLeft"), BorderOffsetLeft);
    Color = colourOf(ini.ReadString(s, QStringLiteral("Color"), QStringLiteral("#000")), clBlack);
    Font = ini.ReadString(s, QStringLiteral("Font"), Font);
    Size = intOf(ini, s, QStringLiteral("Size"), Size);
    IndentLeft = intOf(ini, s, QStringLiteral("LeftIndent"), IndentLeft);
    IndentRight = intOf(ini, s, QStringLiteral("RightIndent"), IndentRight);
    SpaceBefore = intOf(ini, s, QStringLiteral("SpaceBefore"), SpaceBefore);
    SpaceAfter = intOf(ini, s, QStringLiteral("SpaceAfter"), SpaceAfter);
    LeaderChar = ini.ReadString(s, QStringLiteral("PageLeaderCharacter"), LeaderChar);
    NumberingFormat = ini.ReadString(s, QStringLiteral("NumberingFormat"), NumberingFormat);
    PageBreakBefore = boolOf(ini, s, QStringLiteral("PageBreakBefore"), PageBreakBefore);
    ShowPageNumber = boolOf(ini, s, QStringLiteral("ShowPageNumber"), ShowPageNumber);
}

void TFxnReportTemplateFontInfo::SaveToIni(TFxnIniDocument& anIniFile) const {
    const QString& s = ItemName;
    auto put = [&](const char* key, const QString& value) {
        anIniFile.WriteString(s, QLatin1String(key), value);
    };
    put("Align", QLatin1String(kAlignNames[std::clamp(int(Align), 0, 3)]));
    // clNone is written as an empty text, because colourText would turn it into white and the next
    // load would then give a filled background.
    put("BackgroundColor", BackgroundColor == clNone ? QString() : colourText(BackgroundColor));
    put("Bold", boolText(Bold));
    put("Italic", boolText(Italic));
    put("Underline", boolText(Underline));
    put("BorderTop", boolText(BorderTop));
    put("BorderRight", boolText(BorderRight));
    put("BorderBottom", boolText(BorderBottom));
    put("BorderLeft", boolText(BorderLeft));
    put("BorderColor", colourText(BorderColor));
    put("BorderSize", QString::number(BorderSize));
    put("BorderOffsetTop", QString::number(BorderOffsetTop));
    put("BorderOffsetRight", QString::number(BorderOffsetRight));
    put("BorderOffsetBottom", QString::number(BorderOffsetBottom));
    put("BorderOffsetLeft", QString::number(BorderOffsetLeft));
    put("Color", colourText(Color));
    put("Font", Font);
    put("Size", QString::number(Size));
    put("LeftIndent", QString::number(IndentLeft));
    put("RightIndent", QString::number(IndentRight));
    put("SpaceBefore", QString::number(SpaceBefore));
    put("SpaceAfter", QString::number(SpaceAfter));
    put("PageLeaderCharacter", LeaderChar);
    put("NumberingFormat", NumberingFormat);
    put("PageBreakBefore", boolText(PageBreakBefore));
    put("ShowPageNumber", boolText(ShowPageNumber));
}

void TFxnReportTemplateFontInfo::ApplyToFont(TCustomRVFontInfo& aFont) const {
    aFont.Color = Color;
    aFont.FontName = Font;
    aFont.SetSize(Size);
    aFont.Style = {};
    aFont.Style.Set(fsBold, Bold);
    aFont.Style.Set(fsItalic, Italic);
    aFont.Style.Set(fsUnderline, Underline);
}

void TFxnReportTemplateFontInfo::AssignFont(const TCustomRVFontInfo& aFont) {
    Color = aFont.Color;
    Font = aFont.FontName;
    Size = aFont.Size();
    Bold = aFont.Style.Has(fsBold);
    Italic = aFont.Style.Has(fsItalic);
    Underline = aFont.Style.Has(fsUnderline);
}

void TFxnReportTemplateFontInfo::ApplyToTextAndParaStyle(TRVStyle& aStyle, int aTextStyleNo,
                                                         int aParaStyleNo, bool isJump,
                                                         int anOutlineLevel) {
    if (aTextStyleNo >= 0 && aTextStyleNo < int(aStyle.TextStyles.size())) {
        TFontInfo& t = aStyle.TextStyles[aTextStyleNo];
        TextStyleNo = aTextStyleNo;
        t.FontName = Font;
        t.SetSize(Size);
        t.Color = Color;
        // Flags are included but not excluded, so a style that was already bold stays bold when
        // Bold is false. ApplyToFont differs: it empties the set first.
        if (Bold) t.Style.Include(fsBold);
        if (Italic) t.Style.Include(fsItalic);
        if (Underline) t.Style.Include(fsUnderline);
        if (isJump) t.Jump = true;
    }
    if (aParaStyleNo >= 0 && aParaStyleNo < int(aStyle.ParaStyles.size())) {
        TParaInfo& p = aStyle.ParaStyles[aParaStyleNo];
        ParaStyleNo = aParaStyleNo;
        if (anOutlineLevel > 0) p.OutlineLevel = anOutlineLevel;
        p.Alignment = Align;
        p.Background.Color = BackgroundColor;
        p.Border.Color = BorderColor;
        p.Border.Width = BorderSize;
        p.Border.VisibleBorders.Top = BorderTop;
        p.Border.VisibleBorders.Right = BorderRight;
        p.Border.VisibleBorders.Bottom = BorderBottom;
        p.Border.VisibleBorders.Left = BorderLeft;
        p.Border.BorderOffsets.Top = BorderOffsetTop;
        p.Border.BorderOffsets.Right = BorderOffsetRight;
        p.Border.BorderOffsets.Bottom = BorderOffsetBottom;
        p.Border.BorderOffsets.Left = BorderOffsetLeft;
        // A visible border needs both a width and at least one side. Otherwise the width set above
        // is put back to 0, so BorderSize 2 with no side gives rvbNone and width 0.
        if (BorderSize > 0 && (BorderTop || BorderRight || BorderBottom || BorderLeft)) {
            p.Border.Style = rvbSingle;
        } else {
            p.Border.Style = rvbNone;
            p.Border.Width = 0;
        }
        p.LeftIndent = IndentLeft;
        p.RightIndent = IndentRight;
        p.LineSpacingType = rvlsPercent;
        p.LineSpacing = 100;
        p.SpaceBefore = SpaceBefore;
        p.SpaceAfter = SpaceAfter;
    }
}

// ---- level lists --------------------------------------------------------------------------------

void TFxnReportTemplateFontInfoList::Reset(int aNumberOfLevels, const QString& anItemNamePrefix) {
    // The item names double as INI sections and count from 1, while GetFontInfoForItem counts from
    // 0: "level1" is index 0. References into the old items become invalid here.
    Items.clear();
    for (int i = 1; i <= aNumberOfLevels; ++i)
        Items.emplace_back(anItemNamePrefix + QString::number(i));
}

void TFxnReportTemplateFontInfoList::LoadFromIni(const TFxnIniDocument& anIniFile) {
    for (TFxnReportTemplateFontInfo& level : Items) level.LoadFromIni(anIniFile);
}

void TFxnReportTemplateFontInfoList::SaveToIni(TFxnIniDocument& anIniFile) const {
    for (const TFxnReportTemplateFontInfo& level : Items) level.SaveToIni(anIniFile);
}

TFxnReportTemplateFontInfo& TFxnReportTemplateFontInfoList::GetFontInfoForItem(int anItemIndex) {
    if (Items.empty()) throw EFxnReportTemplate(QStringLiteral("No font info in the list"));
    // An index outside the list takes the nearest level: with nine levels, 12 gives index 8 and -1
    // gives index 0. The check above is needed since an empty list has no item to clamp to.
    return Items[std::clamp(anItemIndex, 0, int(Items.size()) - 1)];
}

// ---- page ---------------------------------------------------------------------------------------

void TFxnReportTemplatePageInfo::Reset() {
    FPaperSize = QStringLiteral("A4");
    FPaperWidthAsInches = FPaperHeightAsInches = 0;
    FLandscape = false;
    // Margins and distances are in units of 1/96 inch, as UpdateCalculatedValues subtracts them
    // from inches times 96; 80 is therefore about 0.83 inch.
    FMarginTop = FMarginRight = FMarginBottom = FMarginLeft = 80;
    FHeaderFromTop = FFooterFromBottom = 40;
    UpdateCalculatedValues();
}

void TFxnReportTemplatePageInfo::LoadFromIni(const TFxnIniDocument& anIniFile) {
    const QString s = QLatin1String(kConfig);
    const TFxnIniDocument& ini = anIniFile;
    // Fields are set directly and not through the setters, so the derived values are computed once
    // at the end. An absent key keeps the present value, so the caller resets first, as
    // TFxnReportTemplate does.
    FFooterFromBottom = realOf(ini, s, QStringLiteral("FooterFromBottom"), FFooterFromBottom);
    FHeaderFromTop = realOf(ini, s, QStringLiteral("HeaderFromTop"), FHeaderFromTop);
    FLandscape = boolOf(ini, s, QStringLiteral("Landscape"), FLandscape);
    FMarginBottom = realOf(ini, s, QStringLiteral("MarginBottom"), FMarginBottom);
    FMarginLeft = realOf(ini, s, QStringLiteral("MarginLeft"), FMarginLeft);
    FMarginRight = realOf(ini, s, QStringLiteral("MarginRight"), FMarginRight);
    FMarginTop = realOf(ini, s, QStringLiteral("MarginTop"), FMarginTop);
    FPaperSize = ini.ReadString(s, QStringLiteral("PageSize"), FPaperSize);
    FPaperWidthAsInches = realOf(ini, s, QStringLiteral("PageWidth"), FPaperWidthAsInches);
    FPaperHeightAsInches = realOf(ini, s, QStringLiteral("PageHeight"), FPaperHeightAsInches);
    UpdateCalculatedValues();
}

void TFxnReportTemplatePageInfo::SaveToIni(TFxnIniDocument& anIniFile) const {
    const QString s = QLatin1String(kConfig);
    auto put = [&](const char* key, const QString& value) {
        anIniFile.WriteString(s, QLatin1String(key), value);
    };
    put("FooterFromBottom", FxnReportRealToText(FFooterFromBottom));
    put("HeaderFromTop", FxnReportRealToText(FHeaderFromTop));
    put("Landscape", boolText(FLandscape));
    put("MarginBottom", FxnReportRealToText(FMarginBottom));
    put("MarginLeft", FxnReportRealToText(FMarginLeft));
    put("MarginRight", FxnReportRealToText(FMarginRight));
    put("MarginTop", FxnReportRealToText(FMarginTop));
    put("PageSize", FPaperSize);
    put("PageWidth", FxnReportRealToText(FPaperWidthAsInches));
    put("PageHeight", FxnReportRealToText(FPaperHeightAsInches));
}

void TFxnReportTemplatePageInfo::setReal(double& aField, double aValue) {
    if (aField == aValue) return;
    aField = aValue;
    UpdateCalculatedValues();
}

void TFxnReportTemplatePageInfo::SetPaperSize(const QString& aValue) {
    if (FPaperSize == aValue) return;
    FPaperSize = aValue;
    UpdateCalculatedValues();
}
void TFxnReportTemplatePageInfo::SetLandscape(bool aValue) {
    if (FLandscape == aValue) return;
    FLandscape = aValue;
    UpdateCalculatedValues();
}
void TFxnReportTemplatePageInfo::SetPaperWidthAsInches(double aValue) {
    setReal(FPaperWidthAsInches, aValue);
}
void TFxnReportTemplatePageInfo::SetPaperHeightAsInches(double aValue) {
    setReal(FPaperHeightAsInches, aValue);
}
void TFxnReportTemplatePageInfo::SetMarginTop(double aValue) {
    setReal(FMarginTop, aValue);
}
void TFxnReportTemplatePageInfo::SetMarginRight(double aValue) {
    setReal(FMarginRight, aValue);
}
void TFxnReportTemplatePageInfo::SetMarginBottom(double aValue) {
    setReal(FMarginBottom, aValue);
}
void TFxnReportTemplatePageInfo::SetMarginLeft(double aValue) {
    setReal(FMarginLeft, aValue);
}
void TFxnReportTemplatePageInfo::SetHeaderFromTop(double aValue) {
    setReal(FHeaderFromTop, aValue);
}
void TFxnReportTemplatePageInfo::SetFooterFromBottom(double aValue) {
    setReal(FFooterFromBottom, aValue);
}

// For portrait A4 with the default margins the width is 8.2677 * 96 = 793.70 and the height
// 1122.52. FDocRight is 713.70 and FDocBottom 1042.52, so the rounded document area starts at 80,
// 80 and measures 634 by 963. The header runs from 40 to 80 and the footer from 1083 to 1123.
void TFxnReportTemplatePageInfo::UpdateCalculatedValues() {
    const TFxnPaperSize size = FxnPaperSizeFromName(FPaperSize);
    double width = FPaperWidthAsInches * 96, height = FPaperHeightAsInches * 96;
    if (size != psCustom) {
        width = kPapers[size].width * 96;
        height = kPapers[size].height * 96;
    }
    // Only the paper turns; the margins keep their sides. A custom size is swapped too, so its
    // width and height are those before the turn.
    if (FLandscape) std::swap(width, height);
    FWidth = width;
    FHeight = height;
    FDocLeft = FMarginLeft;
    FDocTop = FMarginTop;
    FDocRight = width - FMarginRight;
    FDocBottom = height - FMarginBottom;
    FDocLeftRounded = roundEven(FDocLeft);
    FDocTopRounded = roundEven(FDocTop);
    // Rounded from the exact difference, not from two rounded edges, which can be one unit off:
    // with edges 0.4 and 10.6 the width is 10, where rounded edges would give 11.
    FDocWidthRounded = roundEven(FDocRight - FDocLeft);
    FDocHeightRounded = roundEven(FDocBottom - FDocTop);
    // A header or footer distance beyond the margin is pulled back to it.
    FHeaderRect.Left = FFooterRect.Left = FDocLeftRounded;
    FHeaderRect.Right = FFooterRect.Right = FDocLeftRounded + FDocWidthRounded;
    // With a margin of 80, a distance of 100 gives min(100, 80) = 80 and a header of zero height;
    // without the limit its top would lie below its bottom.
    FHeaderRect.Top = std::min(roundEven(FHeaderFromTop), roundEven(FDocTop));
    FHeaderRect.Bottom = FDocTopRounded;
    FFooterRect.Top = std::max(roundEven(height - FFooterFromBottom), roundEven(FDocBottom));
    FFooterRect.Bottom = roundEven(height);
}

// ---- the template -------------------------------------------------------------------------------

TFxnReportTemplate::TFxnReportTemplate() {
    Reset();
}

void TFxnReportTemplate::Reset() {
    PageInfo.Reset();
    Cover.Reset();
    HeadersInfo.Reset();
    FootersInfo.Reset();
    FontForLevels.Reset(9, QStringLiteral("level"));
    FontForTocLevels.Reset(9, QStringLiteral("toclevel"));
}

void TFxnReportTemplate::LoadFromIniFile(const QString& anIniFilePath) {
    Reset();
    if (!QFileInfo(anIniFilePath).isFile()) return;
    const TFxnIniDocument ini = TFxnIniDocument::Load(anIniFilePath);
    Cover.LoadFromIni(ini);
    FontForLevels.LoadFromIni(ini);
    FontForTocLevels.LoadFromIni(ini);
    HeadersInfo.LoadFromIni(ini);
    FootersInfo.LoadFromIni(ini);
    PageInfo.LoadFromIni(ini);
}

void TFxnReportTemplate::SaveToIniFile(const QString& anIniFilePath) {
    // The INI file must exist already; otherwise nothing is written, neither the settings nor the
    // content files.
    if (!QFileInfo(anIniFilePath).isFile()) return;
    TFxnIniDocument ini = TFxnIniDocument::Load(anIniFilePath);
    try {
        // Content files are written at once, whereas the INI keys gather in memory until Save.
        // When a content file fails, the keys set up to then are saved and the later parts are not
        // reached: a failure in HeadersInfo keeps the new level fonts but leaves FootersInfo and
        // PageInfo unsaved.
        Cover.SaveToIni(ini);
        FontForLevels.SaveToIni(ini);
        FontForTocLevels.SaveToIni(ini);
        HeadersInfo.SaveToIni(ini);
        FootersInfo.SaveToIni(ini);
        PageInfo.SaveToIni(ini);
    } catch (...) {
        ini.Save();
        throw;
    }
    ini.Save();
}

}  // namespace fxn

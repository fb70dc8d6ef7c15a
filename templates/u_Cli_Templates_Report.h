// Report templates of the paginated kinds: page size, orientation and margins, header and footer
// placement, the cover, the header and footer contents (default, even and first pages) and the
// text and paragraph layout of the nine title levels and the nine table-of-contents levels. The
// settings are keys of "template.info"; the contents are rich-text streams in ".fxc" files beside
// it.
//
// Choices made here:
// - Real numbers are written with "." and read with "." or ",", so a template written where the
//   decimal separator is a comma keeps its values.
// - A content file larger than MaxContentSize is refused (EFxnReportTemplate).
// - A colour text that is no valid colour reads as the key's default.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/container/Exception.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTypes.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnReportTemplate, Exception);

class TFxnIniDocument;

// The paper sizes, in the order the template editor offers them.
enum TFxnPaperSize {
    psA3,
    psA4,
    psA4Small,
    psA5,
    psB4,
    psB5,
    psCSheet,
    psDSheet,
    psEnv10,
    psEnv11,
    psEnv12,
    psEnv14,
    psEnvB4,
    psEnvB5,
    psEnvB6,
    psEnvC3,
    psEnvC4,
    psEnvC5,
    psEnvC6,
    psEnvC65,
    psEnvDL,
    psEnvItaly,
    psEnvMonarch,
    psEnvPersonal,
    psESheet,
    psExecutive,
    psFanfoldStdGerman,
    psFanfoldUS,
    psFolio,
    psISOB4,
    psLedger,
    psLegal,
    psLetter,
    psLetterSmall,
    psNote,
    psps10X14,
    psps11X17,
    psQuarto,
    psStatement,
    psTabloid,
    psCustom
};
// The name of a paper size ("A4", ..., "Custom").
QString FxnPaperSizeName(TFxnPaperSize aSize);
// The size a name selects (without regard to case); psCustom for "Custom" and any unknown name.
TFxnPaperSize FxnPaperSizeFromName(const QString& aName);

// A real number in the template's text form: the shortest decimal form with ".".
QString FxnReportRealToText(double aValue);
// Reads "." or "," as the decimal separator; aDefault when the text is no number.
double FxnReportTextToReal(const QString& aText, double aDefault);

// The largest content file read (bytes).
inline constexpr qint64 MaxContentSize = 64 * 1024 * 1024;

class TFxnReportTemplateCover {
public:
    QByteArray CoverRVF;  // empty: no cover page

    void Reset() { CoverRVF.clear(); }
    // "cover.fxc" in the folder of the INI file: read when it exists; written (also empty) with
    // the folder created.
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;
    bool operator==(const TFxnReportTemplateCover&) const = default;
};

class TFxnReportTemplateHeadersFootersInfo {
public:
    // aBaseName: a file name format with one "%s" ("header-%s").
    explicit TFxnReportTemplateHeadersFootersInfo(const QString& aBaseName);

    QString BaseName;
    QByteArray DefaultRVF, EvenPagesRVF, FirstPageRVF;
    bool EvenPagesSameAsDefault = true, FirstPageSameAsDefault = true;

    void Reset();
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;
    // The base name with aPart in place of "%s".
    QString NameOf(const QString& aPart) const;
    bool operator==(const TFxnReportTemplateHeadersFootersInfo&) const = default;
};

// One level's text and paragraph layout.
class TFxnReportTemplateFontInfo {
public:
    explicit TFxnReportTemplateFontInfo(const QString& anItemName);

    QString ItemName;  // its INI section
    TRVAlignment Align = rvaLeft;
    TColor BackgroundColor = clNone, Color = clBlack, BorderColor = clNone;
    bool Bold = false, Italic = false, Underline = false;
    bool BorderTop = false, BorderRight = false, BorderBottom = false, BorderLeft = false;
    int BorderSize = 1;
    int BorderOffsetTop = 2, BorderOffsetRight = 2, BorderOffsetBottom = 2, BorderOffsetLeft = 2;
    int IndentLeft = 0, IndentRight = 0, SpaceBefore = 0, SpaceAfter = 0;
    QString Font = QStringLiteral("Arial");
    int Size = 12;
    QString LeaderChar = QStringLiteral(".");
    QString NumberingFormat;
    bool PageBreakBefore = false, ShowPageNumber = true;
    // The text and paragraph styles last set up from this level (-1: none); not stored.
    int TextStyleNo = -1, ParaStyleNo = -1;

    void Reset();
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;
    // Colour, name and size; the style becomes exactly bold, italic and underline as set.
    void ApplyToFont(TCustomRVFontInfo& aFont) const;
    // Takes colour, name, size, bold, italic and underline of a font.
    void AssignFont(const TCustomRVFontInfo& aFont);
    // Sets up the text style aTextStyleNo and the paragraph style aParaStyleNo of aStyle (either
    // may be -1: absent); a jump makes the text style a hyperlink style; an outline level above 0
    // is given to the paragraph.
    void ApplyToTextAndParaStyle(TRVStyle& aStyle, int aTextStyleNo, int aParaStyleNo, bool isJump,
                                 int anOutlineLevel);
    bool operator==(const TFxnReportTemplateFontInfo&) const = default;
};

class TFxnReportTemplateFontInfoList {
public:
    std::vector<TFxnReportTemplateFontInfo> Items;  // level 1 first

    // aNumberOfLevels new levels named prefix + "1" ... prefix + N.
    void Reset(int aNumberOfLevels, const QString& anItemNamePrefix);
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;
    // The level at the index, clamped to the list; raises "No font info in the list" when empty.
    TFxnReportTemplateFontInfo& GetFontInfoForItem(int anItemIndex);
    bool operator==(const TFxnReportTemplateFontInfoList&) const = default;
};

class TFxnReportTemplatePageInfo {
public:
    TFxnReportTemplatePageInfo() { Reset(); }

    void Reset();
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;

    // Stored values (pixels at 96 per inch; the custom size in inches). Each setter recomputes.
    QString PaperSize() const { return FPaperSize; }
    void SetPaperSize(const QString& aValue);
    bool Landscape() const { return FLandscape; }
    void SetLandscape(bool aValue);
    double PaperWidthAsInches() const { return FPaperWidthAsInches; }
    void SetPaperWidthAsInches(double aValue);
    double PaperHeightAsInches() const { return FPaperHeightAsInches; }
    void SetPaperHeightAsInches(double aValue);
    double MarginTop() const { return FMarginTop; }
    void SetMarginTop(double aValue);
    double MarginRight() const { return FMarginRight; }
    void SetMarginRight(double aValue);
    double MarginBottom() const { return FMarginBottom; }
    void SetMarginBottom(double aValue);
    double MarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(double aValue);
    double HeaderFromTop() const { return FHeaderFromTop; }
    void SetHeaderFromTop(double aValue);
    double FooterFromBottom() const { return FFooterFromBottom; }
    void SetFooterFromBottom(double aValue);

    // Computed values.
    double CalculatedWidth() const { return FWidth; }
    double CalculatedHeight() const { return FHeight; }
    double CalculatedDocLeft() const { return FDocLeft; }
    double CalculatedDocTop() const { return FDocTop; }
    double CalculatedDocRight() const { return FDocRight; }
    double CalculatedDocBottom() const { return FDocBottom; }
    int CalculatedDocLeftRounded() const { return FDocLeftRounded; }
    int CalculatedDocTopRounded() const { return FDocTopRounded; }
    int CalculatedDocWidthRounded() const { return FDocWidthRounded; }
    int CalculatedDocHeightRounded() const { return FDocHeightRounded; }
    TRVRect CalculatedHeaderRectRounded() const { return FHeaderRect; }
    TRVRect CalculatedFooterRectRounded() const { return FFooterRect; }

    bool operator==(const TFxnReportTemplatePageInfo&) const = default;

private:
    void setReal(double& aField, double aValue);
    void UpdateCalculatedValues();

    QString FPaperSize;
    bool FLandscape = false;
    double FPaperWidthAsInches = 0, FPaperHeightAsInches = 0;
    double FMarginTop = 0, FMarginRight = 0, FMarginBottom = 0, FMarginLeft = 0;
    double FHeaderFromTop = 0, FFooterFromBottom = 0;
    double FWidth = 0, FHeight = 0, FDocLeft = 0, FDocTop = 0, FDocRight = 0, FDocBottom = 0;
    int FDocLeftRounded = 0, FDocTopRounded = 0, FDocWidthRounded = 0, FDocHeightRounded = 0;
    TRVRect FHeaderRect, FFooterRect;
};

class TFxnReportTemplate {
public:
    TFxnReportTemplate();

    TFxnReportTemplateCover Cover;
    TFxnReportTemplateFontInfoList FontForLevels, FontForTocLevels;
    TFxnReportTemplateHeadersFootersInfo FootersInfo{QStringLiteral("footer-%s")};
    TFxnReportTemplateHeadersFootersInfo HeadersInfo{QStringLiteral("header-%s")};
    TFxnReportTemplatePageInfo PageInfo;

    void Reset();
    // Reset, then (when the file exists) cover, title levels, contents levels, headers, footers
    // and page from it.
    void LoadFromIniFile(const QString& anIniFilePath);
    // Only when the file exists: every part into it, then the file written (also after a failure
    // part-way, whose error is raised again).
    void SaveToIniFile(const QString& anIniFilePath);
    bool operator==(const TFxnReportTemplate&) const = default;
};

}  // namespace fxn

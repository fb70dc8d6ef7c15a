// Rich-text document model: the value types, enumerations and sets shared by the model, the
// native stream and every writer. Enumerators keep their order: streams store their numbers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <QString>

namespace fxn {

// A set over an enumeration of at most 64 members, stored as bits by member number.
template <typename E>
class TRVSet {
public:
    constexpr TRVSet() = default;
    constexpr TRVSet(std::initializer_list<E> members) {
        // Members are OR-ed in one at a time, so their order does not matter and a repeated member
        // changes nothing.
        for (E m : members) bits_ |= bit(m);
    }
    // Takes the bits as they are, without masking off numbers the enumeration does not have. Such
    // stray bits survive in Bits() and count in Empty() and in comparison.
    static constexpr TRVSet FromBits(std::uint64_t bits) {
        TRVSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr bool Has(E m) const { return (bits_ & bit(m)) != 0; }
    constexpr void Include(E m) { bits_ |= bit(m); }
    // Clears the one bit by masking with its complement; excluding an absent member leaves the set
    // as it was.
    constexpr void Exclude(E m) { bits_ &= ~bit(m); }
    constexpr void Set(E m, bool on) { on ? Include(m) : Exclude(m); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint64_t Bits() const { return bits_; }
    constexpr TRVSet operator|(TRVSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TRVSet operator&(TRVSet o) const { return FromBits(bits_ & o.bits_); }
    // Set difference, so the order of the operands matters: bits 011 minus 110 give 001, while 110
    // minus 011 give 100.
    constexpr TRVSet operator-(TRVSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr bool operator==(const TRVSet&) const = default;

private:
    // The 1 is widened to 64 bits before the shift, as members can stand above bit 31: rvpiCustom5
    // is member 44. A member number of 64 or more would make the shift undefined.
    static constexpr std::uint64_t bit(E m) { return std::uint64_t(1) << unsigned(m); }
    std::uint64_t bits_ = 0;
};

// Colours are 32-bit signed values: RGB in the low three bytes, system colours negative.
using TColor = std::int32_t;
// This is 0x1FFFFFFF and clDefault is 0x20000000: both are positive, yet above any RGB value, so a
// test for negative colours does not catch them. Compare with them before taking bytes apart,
// since their low three bytes would read as white and black.
constexpr TColor clNone = 536870911;
constexpr TColor clDefault = 536870912;
// As a 32-bit pattern this is 0xFF000008: the top byte marks a system colour and the low byte
// holds its number, 8 here and 5 for clWindow. The actual RGB has to be looked up, not masked out.
constexpr TColor clWindowText = -16777208;
constexpr TColor clWindow = -16777211;
constexpr TColor clHighlight = -16777203;
constexpr TColor clHighlightText = -16777202;
constexpr TColor clBtnFace = -16777201;
constexpr TColor clBtnShadow = -16777200;
constexpr TColor clBlack = 0;
// Red is the lowest byte and blue the third, the reverse of the RRGGBB order of HTML, so a writer
// of such text has to swap the two.
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clWhite = 0xFFFFFF;

// Item kinds (StyleNo below 0) and the special record numbers of the native stream.
constexpr int rvsDefStyle = 2147483647;
// The sign alone separates text from other items: the word enumerator takes StyleNo of 0 or more
// as text and ends the current word at any negative number. rvsDefStyle is the largest int, so it
// falls on the text side.
constexpr int rvsBreak = -1;
constexpr int rvsCheckpoint = -2;
constexpr int rvsPicture = -3;
constexpr int rvsHotspot = -4;
constexpr int rvsComponent = -5;
constexpr int rvsBullet = -6;
constexpr int rvsBack = -7;
constexpr int rvsVersionInfo = -8;
constexpr int rvsDocProperty = -9;
constexpr int rvsHotPicture = -10;
constexpr int rvsListMarker = -11;
constexpr int rvsTab = -12;
constexpr int rvsTable = -60;
constexpr int rvsLabel = -200;
constexpr int rvsSequence = -202;
constexpr int rvsFootnote = -203;
constexpr int rvsEndnote = -204;
constexpr int rvsNoteReference = -205;
constexpr int rvsSidenote = -206;
constexpr int rvsTextBox = -207;
constexpr int rvsPageNumber = -208;
constexpr int rvsPageCount = -209;

// In TRVItemOptions each member is one bit: rvioSameAsPrev is 1, rvioPageBreakBefore 2 and rvioBR
// 4, so a stored 5 means the first and third together. Moving a member would change the meaning of
// stored sets.
enum TRVItemOption {
    rvioSameAsPrev,
    rvioPageBreakBefore,
    rvioBR,
    rvioUnicode,
    rvioClearLeft,
    rvioClearRight,
    rvioGroupWithNext
};
using TRVItemOptions = TRVSet<TRVItemOption>;

enum TRVVAlign {
    rvvaBaseline,
    rvvaMiddle,
    rvvaAbsTop,
    rvvaAbsBottom,
    rvvaAbsMiddle,
    rvvaLeft,
    rvvaRight
};
// The default is the last member, number 3, so a zero-initialised value means rvcTop and not
// rvcVDefault.
enum TRVCellVAlign { rvcTop, rvcMiddle, rvcBottom, rvcVDefault };

// Number 0 is kept for rvepUnknown, so real properties start at 1. The string properties below
// follow the same rule in a numbering of their own.
enum TRVExtraItemProperty {
    rvepUnknown,
    rvepVShift,
    rvepVShiftAbs,
    rvepImageWidth,
    rvepImageHeight,
    rvepTransparent,
    rvepTransparentMode,
    rvepTransparentColor,
    rvepMinHeightOnPage,
    rvepSpacing,
    rvepResizable,
    rvepDeleteProtect,
    rvepNoHTMLImageSize,
    rvepAnimationInterval,
    rvepVisible,
    rvepHidden,
    rvepShared,
    rvepBorderWidth,
    rvepColor,
    rvepBorderColor,
    rvepOuterHSpacing,
    rvepOuterVSpacing,
    rvepVAlign,
    rvepColorOpacity,
    rvepBorderColorOpacity
};
enum TRVExtraItemStrProperty { rvespUnknown, rvespHint, rvespAlt, rvespImageFileName, rvespTag };

enum TRVItemBoolProperty {
    rvbpIgnorePara,
    rvbpFullWidth,
    rvbpSpecialPrintImageWidth,
    rvbpValid,
    rvbpRequiresRVFLines,
    rvbpDrawingChangesFont,
    rvbpAlwaysInText,
    rvbpImmediateControlOwner,
    rvbpResizable,
    rvbpResizeHandlesOutside,
    rvbpHasSubRVData,
    rvbpClickSelect,
    rvbpNoHTML_P,
    rvbpSwitchToAssStyleNo,
    rvbpFloating,
    rvbpKeepWithPrior,
    rvbpDocXInRun,
    rvbpDocXOnlyBeforeAfter,
    rvbpPlaceholder,
    rvbpIsNote,
    rvbpIsPrintField,
    rvbpItemPrintsBackground,
    rvbpNeedFormatForRTFSaving,
    rvbpIntegerCoords
};
// Counts from 0 again and shares the rvbp prefix with TRVItemBoolProperty: rvbpIgnorePara and
// rvbpDisplayActiveState are both 0. A bare number therefore says nothing without knowing which of
// the two enumerations it belongs to.
enum TRVItemBoolPropertyEx {
    rvbpDisplayActiveState,
    rvbpPrintToBMP,
    rvbpPrintToBMPIfNoMetafiles,
    rvbpPrintSupportsMetafiles,
    rvbpJump,
    rvbpAllowsFocus,
    rvbpHotColdJump,
    rvbpXORFocus,
    rvbpActualPrintSize,
    rvbpHasPrintingWidth,
    rvbpImageSizeInDocDPI
};

// Text style values.
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TRVSet<TFontStyle>;
enum TRVHoverEffect { rvheUnderline };
using TRVHoverEffects = TRVSet<TRVHoverEffect>;
// A separate set from TFontStyles, with its own bits: bit 0 is overline here and bold there. The
// two are distinct TRVSet types, so the set operators do not mix them.
enum TRVFontStyleEx { rvfsOverline, rvfsAllCaps };
using TRVFontStylesEx = TRVSet<TRVFontStyleEx>;
enum TRVBiDiMode { rvbdUnspecified, rvbdLeftToRight, rvbdRightToLeft };
enum TRVSubSuperScriptType { rvsssNormal, rvsssSubscript, rvsssSuperScript };
enum TRVProtectOption {
    rvprStyleProtect,
    rvprStyleSplitProtect,
    rvprModifyProtect,
    rvprDeleteProtect,
    rvprConcateProtect,
    rvprRVFInsertProtect,
    rvprDoNotAutoSwitch,
    rvprParaStartProtect,
    rvprSticking,
    rvprSticking2,
    rvprSticking3,
    rvprStickToTop,
    rvprStickToBottom
};
using TRVProtectOptions = TRVSet<TRVProtectOption>;
enum TRVTextOption { rvteoHTMLCode, rvteoRTFCode, rvteoDocXCode, rvteoDocXInRunCode, rvteoHidden };
using TRVTextOptions = TRVSet<TRVTextOption>;
// From rvutDotted on, each thick form is its thin form plus one: rvutDashed is 5 and
// rvutThickDashed 6. No member means "no underline", so that has to be expressed elsewhere, as by
// leaving fsUnderline out of the font styles.
enum TRVUnderlineType {
    rvutNormal,
    rvutThick,
    rvutDouble,
    rvutDotted,
    rvutThickDotted,
    rvutDashed,
    rvutThickDashed,
    rvutLongDashed,
    rvutThickLongDashed,
    rvutDashDotted,
    rvutThickDashDotted,
    rvutDashDotDotted,
    rvutThickDashDotDotted
};

// Paragraph style values.
enum TRVAlignment { rvaLeft, rvaRight, rvaCenter, rvaJustify, rvaDistribute };
// Not interchangeable with TRVAlignment by number, because rvllaDefault takes 0 and moves the rest
// up by one: rvaCenter is 2 but rvllaCenter is 3. rvaDistribute has no counterpart.
enum TRVLastLineAlignment { rvllaDefault, rvllaLeft, rvllaRight, rvllaCenter, rvllaJustify };
enum TRVBorderStyle { rvbNone, rvbSingle, rvbDouble, rvbTriple, rvbThickInside, rvbThickOutside };
enum TRVLineSpacingType {
    rvlsPercent,
    rvlsSpaceBetween,
    rvlsLineHeightAtLeast,
    rvlsLineHeightExact
};
// These seven options stand in the same order as rvpiNoWrap to rvpiWidowOrphanControl in
// TRVParaInfoProperty, where they are members 29 to 35.
enum TRVParaOption {
    rvpaoNoWrap,
    rvpaoReadOnly,
    rvpaoStyleProtect,
    rvpaoDoNotWantReturns,
    rvpaoKeepLinesTogether,
    rvpaoKeepWithNext,
    rvpaoWidowOrphanControl
};
using TRVParaOptions = TRVSet<TRVParaOption>;
enum TRVTabAlign { rvtaLeft, rvtaRight, rvtaCenter };

// List style values.
enum TRVListType {
    // Bullets and numberings are not two clean ranges: rvlstUnicodeBullet, 11, comes after the
    // numberings that start at rvlstDecimal, 3. Test for the members themselves, not with a
    // comparison such as "at least rvlstDecimal".
    rvlstBullet,
    rvlstPicture,
    rvlstImageList,
    rvlstDecimal,
    rvlstDecimalLeadingZero,
    rvlstLowerAlpha,
    rvlstUpperAlpha,
    rvlstLowerRoman,
    rvlstUpperRoman,
    rvlstLowerGreek,
    rvlstImageListCounter,
    rvlstUnicodeBullet
};
enum TRVMarkerAlignment { rvmaLeft, rvmaRight, rvmaCenter };
enum TRVListLevelOption { rvloContinuous, rvloLevelReset, rvloLegalStyleNumbering };
using TRVListLevelOptions = TRVSet<TRVListLevelOption>;

// Style templates.
enum TRVStyleTemplateKind { rvstkParaText, rvstkPara, rvstkText };
enum TRVFontInfoProperty {
    rvfiFontName,
    rvfiSize,
    rvfiCharset,
    rvfiUnicode,
    rvfiBold,
    rvfiItalic,
    rvfiUnderline,
    rvfiStrikeout,
    rvfiOverline,
    rvfiAllCaps,
    rvfiSubSuperScriptType,
    rvfiVShift,
    rvfiColor,
    rvfiBackColor,
    rvfiJump,
    rvfiHoverBackColor,
    rvfiHoverColor,
    rvfiHoverUnderline,
    rvfiJumpCursor,
    rvfiNextStyleNo,
    rvfiProtection,
    rvfiCharScale,
    rvfiBaseStyleNo,
    rvfiBiDiMode,
    rvfiCharSpacing,
    rvfiHTMLCode,
    rvfiRTFCode,
    rvfiDocXCode,
    rvfiHidden,
    rvfiUnderlineType,
    rvfiUnderlineColor,
    rvfiHoverUnderlineColor,
    rvfiEmptyWidth,
    rvfiCustom,
    rvfiCustom1,
    rvfiCustom2,
    rvfiCustom3,
    rvfiCustom4,
    rvfiCustom5
};
using TRVFontInfoProperties = TRVSet<TRVFontInfoProperty>;
// Derived from the last member, which gives 39. A member appended after rvfiCustom5 has to be
// named here instead, and the total must stay within the 64 bits of TRVSet.
constexpr int rvfiCount = int(rvfiCustom5) + 1;
enum TRVParaInfoProperty {
    rvpiFirstIndent,
    rvpiLeftIndent,
    rvpiRightIndent,
    rvpiSpaceBefore,
    rvpiSpaceAfter,
    rvpiAlignment,
    rvpiLastLineAlignment,
    rvpiNextParaNo,
    rvpiDefStyleNo,
    rvpiLineSpacing,
    rvpiLineSpacingType,
    rvpiBackground_Color,
    rvpiBackground_Opacity,
    rvpiBackground_BO_Left,
    rvpiBackground_BO_Top,
    rvpiBackground_BO_Right,
    rvpiBackground_BO_Bottom,
    rvpiBorder_Color,
    rvpiBorder_Style,
    rvpiBorder_Width,
    rvpiBorder_InternalWidth,
    rvpiBorder_BO_Left,
    rvpiBorder_BO_Top,
    rvpiBorder_BO_Right,
    rvpiBorder_BO_Bottom,
    rvpiBorder_Vis_Left,
    rvpiBorder_Vis_Top,
    rvpiBorder_Vis_Right,
    rvpiBorder_Vis_Bottom,
    rvpiNoWrap,
    rvpiReadOnly,
    rvpiStyleProtect,
    rvpiDoNotWantReturns,
    rvpiKeepLinesTogether,
    rvpiKeepWithNext,
    rvpiWidowOrphanControl,
    rvpiTabs,
    rvpiBiDiMode,
    rvpiOutlineLevel,
    rvpiCustom,
    rvpiCustom1,
    rvpiCustom2,
    rvpiCustom3,
    rvpiCustom4,
    rvpiCustom5
};
using TRVParaInfoProperties = TRVSet<TRVParaInfoProperty>;
// Gives 45, which leaves room for 19 more members in TRVSet. As with rvfiCount, this follows the
// last member by name and not by itself.
constexpr int rvpiCount = int(rvpiCustom5) + 1;

// Member names of the two property enumerations, without their prefix, in member order.
const char* FontInfoPropertyName(TRVFontInfoProperty p);
const char* ParaInfoPropertyName(TRVParaInfoProperty p);

// An inch is 1440 twips or 914400 EMU, so one twip is 635 EMU. Pixels need a resolution as well:
// at 96 dpi one pixel is 15 twips or 9525 EMU.
enum TRVStyleUnits { rvstuPixels, rvstuTwips, rvstuEMU };
// The numbers do not map to TRVListType by a fixed offset, as that one has rvlstDecimalLeadingZero
// in between: decimal is 0 here and 3 there, lower alpha 1 and 5.
enum TRVSeqType {
    rvseqDecimal,
    rvseqLowerAlpha,
    rvseqUpperAlpha,
    rvseqLowerRoman,
    rvseqUpperRoman
};

// Document parameters.
// A fixed base type, so the service interfaces of core/ can name it without this header.
enum TRVUnits : int { rvuInches, rvuCentimeters, rvuMillimeters, rvuPicas, rvuPixels, rvuPoints };
enum TPrinterOrientation { poPortrait, poLandscape };
enum TRVZoomMode { rvzmFullPage, rvzmPageWidth, rvzmCustom };

// Native stream options and warnings.
enum TRVFOption {
    rvfoSavePicturesBody,
    rvfoSaveControlsBody,
    rvfoIgnoreUnknownPicFmt,
    rvfoIgnoreUnknownCtrls,
    rvfoIgnoreUnknownCtrlProperties,
    // This is member 5, the lowest one in RVFOptionsOfEditors. 0x18E0 has bits 5, 6, 7, 11 and 12
    // set: this option, rvfoConvLargeImageIdxToZero, rvfoSaveBinary, rvfoSaveTextStyles and
    // rvfoSaveParaStyles. Inserting a member before any of these would silently change that
    // constant.
    rvfoConvUnknownStylesToZero,
    rvfoConvLargeImageIdxToZero,
    rvfoSaveBinary,
    rvfoUseStyleNames,
    rvfoSaveBack,
    rvfoLoadBack,
    rvfoSaveTextStyles,
    rvfoSaveParaStyles,
    rvfoSaveLayout,
    rvfoLoadLayout,
    rvfoSaveDocProperties,
    rvfoLoadDocProperties,
    rvfoCanChangeUnits,
    rvfoSaveStyleTemplatesOnlyNames,
    rvfoSaveDocObjects,
    rvfoLoadDocObjects,
    rvfoIgnoreGraphicClasses
};
using TRVFOptions = TRVSet<TRVFOption>;
// The options every editor of the program uses (6368).
constexpr TRVFOptions RVFOptionsOfEditors = TRVFOptions::FromBits(0x18E0);

// Collected as a set, so a warning tells that something happened at least once, not how often or
// where.
enum TRVFWarning {
    rvfwUnknownPicFmt,
    rvfwUnknownCtrls,
    rvfwConvUnknownStyles,
    rvfwConvLargeImageIdx,
    rvfwConvToUnicode,
    rvfwConvFromUnicode,
    rvfwInvalidPicture,
    rvfwUnknownStyleProperties,
    rvfwUnknownCtrlProperties,
    rvfwConvUnits
};
using TRVFWarnings = TRVSet<TRVFWarning>;
enum TRVFReaderStyleMode { rvf_sIgnore, rvf_sInsertMap, rvf_sInsertMerge };
enum TRVStyleTemplateInsertMode {
    rvstimUseTargetFormatting,
    rvstimUseSourceFormatting,
    rvstimIgnoreSourceStyleTemplates
};
enum TRVRTFOption {
    rvrtfSaveStyleSheet,
    rvrtfDuplicateUnicode,
    rvrtfSaveEMFAsWMF,
    rvrtfSaveJpegAsJpeg,
    rvrtfSavePngAsPng,
    rvrtfSaveBitmapDefault,
    rvrtfSaveEMFDefault,
    rvrtfSavePicturesBinary,
    rvrtfPNGInsteadOfBitmap,
    rvrtfSaveDocParameters,
    rvrtfSaveHeaderFooter
};
using TRVRTFOptions = TRVSet<TRVRTFOption>;
enum TRVFSaveScope {
    rvfss_Full,
    rvfss_Selection,
    rvfss_Page,
    rvfss_FromPage,
    rvfss_FullInPage,
    rvfss_ItemRange
};

// Formats, long operations and progress.
enum TRVLoadFormat {
    rvlfText,
    rvlfHTML,
    rvlfRTF,
    rvlfRVF,
    rvlfDocX,
    rvlfMarkdown,
    rvlfURL,
    rvlfOther
};
// Agrees with TRVLoadFormat from text, 0, to Markdown, 5, and parts from it at 6, which is rvsfXML
// here and rvlfURL there. Convert by member, not by number.
enum TRVSaveFormat { rvsfText, rvsfHTML, rvsfRTF, rvsfRVF, rvsfDocX, rvsfMarkdown, rvsfXML };
// Members come in pairs, the reading or importing one even and the writing or exporting one odd:
// rvloDocXRead is 12 and rvloDocXWrite 13. New operations go at the end as a pair to keep this.
enum TRVLongOperation {
    rvloRTFRead,
    rvloRTFWrite,
    rvloRVFRead,
    rvloRVFWrite,
    rvloHTMLRead,
    rvloHTMLWrite,
    rvloTextRead,
    rvloTextWrite,
    rvloConvertImport,
    rvloConvertExport,
    rvloXMLRead,
    rvloXMLWrite,
    rvloDocXRead,
    rvloDocXWrite,
    rvloMarkdownRead,
    rvloMarkdownWrite,
    rvloOtherRead,
    rvloOtherWrite
};
enum TRVProgressStage { rvpstgStarting, rvpstgRunning, rvpstgEnding };
enum TRVRTFDocType {
    rvrtfdtMain,
    rvrtfdtHeaderFooter,
    rvrtfdtNote,
    rvrtfdtSidenote,
    rvrtfdtTextBox
};

}  // namespace fxn

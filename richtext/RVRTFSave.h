// Rich-text RTF output: the tables of one save (fonts, colours, style sheet map), the escaping of
// document text into RTF text, the header groups built from the tables (font table, colour
// table, the style sheet in its plain and its template form, the list tables and overrides) and
// the property groups of text styles, paragraph styles and list marker fonts.
//
// Choices of this implementation:
// * Code pages are converted with iconv; code page 0 is Windows-1252.
// * List and template ids come from a generator seeded the same way for every save, so equal
//   documents give equal bytes.
// * A colour looked up without having been added writes 0 (automatic) and is logged.
#pragma once

#include <functional>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

#include "richtext/RVData.h"

namespace fxn {

// Places where the owner may add RTF code (OnSaveRTFExtra).
enum TRVRTFSaveArea {
    rv_rtfs_TextStyle,
    rv_rtfs_ParaStyle,
    rv_rtfs_ListStyle,
    rv_rtfs_StyleTemplate,
    rv_rtfs_StyleTemplateText,
    rv_rtfs_CellProps,
    rv_rtfs_RowProps,
    rv_rtfs_Doc
};

// The tables interface handed to items.
class TCustomRVRTFTables {
public:
    virtual ~TCustomRVRTFTables() = default;
    virtual void ClearColors() = 0;
    virtual void ClearFonts() = 0;
    virtual void AddColor(TColor color) = 0;
    virtual int AddFontFromStyle(const TCustomRVFontInfo& textStyle) = 0;
    virtual int AddFontFromStyleEx(const TCustomRVFontInfo& textStyle, TRVFontInfoProperties valid,
                                   bool root) = 0;
    virtual int AddFont(const QString& name, int charset) = 0;
    virtual int AddMarkerFont(const TRVMarkerFont& font) = 0;
    // Position of a colour; 0 (automatic) for one never added (logged).
    virtual int GetColorIndex(TColor color) const = 0;
    virtual int GetFontStyleIndex(const TCustomRVFontInfo& textStyle) const = 0;
    virtual int GetFontIndex(const QString& name, int charset) const = 0;
    virtual int GetMarkerFontIndex(const TRVMarkerFont& font) const = 0;
    virtual void ClearStyleSheetMap() {}
    virtual void AddStyleSheetMap(int styleTemplateNo) {}
    virtual int GetStyleSheetIndex(int styleTemplateNo, bool charStyle) const { return -1; }
};

struct TRVRTFFontTableItem {
    QString FontName;
    int Charset = 1;
};

class TRVRTFTables : public TCustomRVRTFTables {
public:
    void ClearColors() override { FColorList.clear(); }
    void ClearFonts() override { FFontTable.clear(); }
    void AddColor(TColor color) override;
    int AddFontFromStyle(const TCustomRVFontInfo& textStyle) override;
    int AddFontFromStyleEx(const TCustomRVFontInfo& textStyle, TRVFontInfoProperties valid,
                           bool root) override;
    int AddFont(const QString& name, int charset) override;
    int AddMarkerFont(const TRVMarkerFont& font) override;
    int GetColorIndex(TColor color) const override;
    int GetFontStyleIndex(const TCustomRVFontInfo& textStyle) const override;
    int GetFontIndex(const QString& name, int charset) const override;
    int GetMarkerFontIndex(const TRVMarkerFont& font) const override;
    void ClearStyleSheetMap() override { FStyleSheetMap.clear(); }
    void AddStyleSheetMap(int styleTemplateNo) override {
        FStyleSheetMap.push_back(styleTemplateNo);
    }
    int GetStyleSheetIndex(int styleTemplateNo, bool charStyle) const override;
    // The raw colour look-up: -1 when absent.
    int FindColor(TColor color) const;

    std::vector<TRVRTFFontTableItem> FFontTable;
    std::vector<TColor> FColorList;
    std::vector<int> FStyleSheetMap;
};

class TRVRTFBodyState;

// The state of one save, shared by the document, its sub-documents and the item writers.
class TRVRTFSavingData {
public:
    QString Path;
    TRVRTFTables* RTFTables = nullptr;
    std::vector<int> StyleToFont;
    std::vector<int> ListOverrideOffsetsList1;
    std::vector<int> ListOverrideOffsetsList2;
    bool SavePageBreakBeforePara = false;

    // Writer options of the save and the hyperlink counter.
    TRVRTFOptions Options;
    int JumpCounter = 0;
    // The body state of the document call being written (tables set its first-paragraph flag).
    TRVRTFBodyState* Body = nullptr;
    // Numbers of the style sheet entries of "Default Paragraph Font" (-1 when none).
    int DefParaFontNo = -1;
    // Number of the sidenote whose document is being written (its references point to it).
    int CurrentSidenote = 0;
};

// Body state of one document call (Part of the writer; the style groups read and update it).
class TRVRTFBodyState {
public:
    int LastTextStyle = -1;
    int LastParaStyle = -1;
    int LastDirPara = -1;
    int LastListLevel = -2;  // -2: none written yet, -1: no level
    int LastTextTemplateId = -2, LastTextTemplateNo = -1;
    int LastParaTemplateId = -2, LastParaTemplateNo = -1;
    bool FirstParagraph = true;
    int Level = 0;
    bool HiddenParent = false;
};

// ---- escaping ----

struct TRVRTFTextSwitches {
    bool EscapeQuote = false;
    bool BracesAsHex = false;
    bool DoubleBackslash = false;
    bool AlreadyRTF = false;
    bool AlwaysFallback = false;
    bool DuplicateUnicode = false;
};

// Appends the RTF form of the text to out.
void WriteRTFText(QByteArray& out, const QString& text, int codePage, TRVRTFTextSwitches sw);
void WriteRTFText(QIODevice& stream, const QString& text, int codePage, TRVRTFTextSwitches sw);
QByteArray EncodeRTFText(const QString& text, int codePage, bool duplicateUnicode);
QByteArray EncodeRTFFieldArgument(const QString& text, int codePage, bool duplicateUnicode);
QByteArray EncodeRTFTextEx(const QString& text, int codePage, bool duplicateUnicode,
                           bool bracesAsHex, bool alreadyRTF, bool alwaysFallback);
QByteArray EscapeRTFBytes(const QByteArray& s, bool alreadyRTF, bool nbspAsTilde, bool escapeQuote,
                          bool bracesAsHex);
QString MakeRTFBookmarkName(const QString& name);
// A list level's format string with its "%N:s" (and "%N") placeholders replaced by repl(N);
// "%%" is "%" (RTF and DOCX list tables).
QString RVFormatPlaceholders(const QString& f, const std::function<QString(int)>& repl);
// The 8-bit form of a text in a code page ("?" for what it cannot hold; 0 = Windows-1252).
QByteArray RVRTFCodePageBytes(const QString& text, int codePage);

// ---- tables ----

// "\lang" value of a font character set (0 for none).
int RVRTFCharsetLanguage(int charset);
// True when the document uses style templates (root flag set and templates present).
bool RVRTFUsesStyleTemplates(const TCustomRVData& data);
void MakeFontTable(const TRVStyle& style, bool useTemplates, TRVRTFTables& tables,
                   std::vector<int>& styleToFont, std::vector<int>& templateToFont);
// Colours of the styles, then the fill passes over the given documents in order. tables may be
// null: then only the list override counts are made (the DOCX writer counts list usage so).
void MakeRTFTables(TCustomRVData& data, TRVRTFTables* tables, std::vector<int>& overrideCounts,
                   bool addDefColors, const std::vector<TCustomRVData*>& documents);
// The fill pass of one document: every non-text item adds what its writer looks up.
void FillRTFTables(TCustomRVData& data, TRVRTFTables* tables, std::vector<int>& overrideCounts);

// Header groups.
void RVWriteRTFFontTable(QIODevice& s, const TRVRTFTables& tables, bool duplicateUnicode);
void RVWriteRTFColorTable(QIODevice& s, const TRVRTFTables& tables);
void RVWriteRTFStyleSheet(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                          const std::vector<int>& templateToFont);
// List table and overrides; documents: header and footer documents, then the document.
void SaveRTFListTable97(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                        const std::vector<TCustomRVData*>& documents);

// Property groups.
void RVWriteRTFTextStyleGroup(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                              TRVRTFBodyState* body, int index, const TCustomRVFontInfo* obj,
                              bool inStyleSheet, bool inherited);
void RVWriteRTFParaGroup(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                         TRVRTFBodyState* body, int index, const TCustomRVParaInfo* obj,
                         bool inStyleSheet, TCustomRVItemInfo* startItem);
void RVWriteRTFMarkerFont(QIODevice& s, const TRVStyle& style, TRVRTFSavingData& sd,
                          const TRVMarkerFont& font);
// The owner's extra code for an area (empty without a handler).
QByteArray RVRTFExtraCode(TCustomRVData& data, TRVRTFSaveArea area, TCustomRVItemInfo* obj,
                          int index1, int index2, bool inStyleSheet);

// Writes bytes, throwing ERichViewError when the device refuses them.
void RVRTFPut(QIODevice& s, const QByteArray& bytes);

}  // namespace fxn

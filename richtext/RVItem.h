// Rich-text document model: items (text, pictures, tabs, markers, labels, notes, ...) and the
// registry of item kinds. Item operations are virtual: the program's own item kinds derive from
// these classes and override them under the contracts of the writers (native stream, HTML, RTF,
// DOCX, Markdown, text). Each writer calls the operations with the arguments in the order given
// here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "platform/container/Exception.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVTypes.h"

class QPainter;
class QRectF;

namespace fxn {

class TCustomRVData;
class TRVStyle;
class TRVFReader;
// Saving states of the writers, defined by the writers themselves.
class TRVHTMLSavingData;
class TRVTextSavingData;
class TRVMarkdownSavingData;
class TRVRTFSavingData;
class TRVRTFTables;
class TRVDocXSavingData;
// Page-saving state (not produced by this headless model; always null here).
class TRVMultiDrawItemPart;
class TRVScreenAndDevice;

// What the layout (richtext/view) tells an item it measures, paints or prints: the canvas (none
// while measuring), the resolution of every length asked or given, the page formatted or drawn
// and the page count (0 outside pagination), and whether a paginated report asks.
struct TRVDisplayContext {
    QPainter* Canvas = nullptr;
    int PixelsPerInch = 96;
    int PageNo = 0;
    int PageCount = 0;
    bool Printing = false;
    bool Report = false;
};

// How an item wants pages broken around it (the layout's own rules apply to the rest).
enum TRVItemPageBreak { rvipbNormal, rvipbKeepWithNext, rvipbPageBreakBefore };

FXN_DECLARE_EXCEPTION(ERichViewError, Exception);

// A checkpoint (anchor) placed before an item, or at the end of a document.
class TRVCPInfo {
public:
    QString Name;
    QString Tag;
    bool RaiseEvent = false;
    bool Persistent = false;
};

// How the lines of a record are delimited while reading (see the native stream).
enum TRVFReadMode { rmText, rmBeforeBinary, rmBinary, rmBeforeUnicode, rmUnicode, rmAfterUnicode };
enum TRVFReadState { rstHeader, rstData, rstSkip };

class TCustomRVItemInfo {
public:
    explicit TCustomRVItemInfo(TCustomRVData* rvData = nullptr) {}
    virtual ~TCustomRVItemInfo() = default;
    // A new item of the same class with the same properties (sub-documents copied deeply).
    virtual std::unique_ptr<TCustomRVItemInfo> Clone() const = 0;

    QString ItemText;  // always UTF-16 here; see rvioUnicode
    int StyleNo = 0;
    int ParaNo = 0;
    TRVItemOptions ItemOptions;
    std::unique_ptr<TRVCPInfo> Checkpoint;
    QString Tag;
    QString Hint;
    // Named properties read from a stream that the item does not know (name, value as text).
    std::vector<std::pair<QString, QString>> CustomProperties;

    // Option setters keeping the invariants: SameAsPrev clears BR and PageBreakBefore; BR clears
    // SameAsPrev and is refused for full-line items; PageBreakBefore clears both;
    // ClearLeft/ClearRight only on items that start a line.
    void SetSameAsPrev(bool on);
    void SetBR(bool on);
    void SetPageBreakBefore(bool on);
    void SetClearLeft(bool on);
    void SetClearRight(bool on);
    bool SameAsPrev() const { return ItemOptions.Has(rvioSameAsPrev); }
    bool BR() const { return ItemOptions.Has(rvioBR); }
    bool PageBreakBefore() const { return ItemOptions.Has(rvioPageBreakBefore); }
    bool IsParaStart() const { return !SameAsPrev() && !BR(); }
    bool IsTextItem() const { return StyleNo >= 0; }

    // --- operations in slot order ---
    virtual bool IsExtraColorProperty(TRVExtraItemProperty p) const {
        return p == rvepTransparentColor || p == rvepColor || p == rvepBorderColor;
    }
    virtual int GetAssociatedTextStyleNo() const { return -1; }
    virtual void SetAssociatedTextStyleNo(int styleNo) {}
    virtual TCustomRVData* GetSubRVDataAt(int x, int y, bool returnClosest) { return nullptr; }
    virtual int GetMinWidth(void* device, void* canvas, TCustomRVData& rvData) { return 0; }
    virtual TRVGraphic AsImage() const { return nullptr; }
    virtual void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                            const QString& text, TRVHTMLSavingData& sd) {}
    virtual QString AsText(TCustomRVData& rvData, int itemNo, const QString& text,
                           TRVTextSavingData& sd) {
        return {};
    }
    virtual void AsMarkdown(TCustomRVData& rvData, int itemNo, const QString& text,
                            TRVMarkdownSavingData& sd, QString& markdown, bool& shouldEncode) {
        markdown.clear();
        shouldEncode = false;
    }
    // Reads item-specific header fields after the tag; the cursor is advanced past them.
    virtual bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                                   bool& styleNameUsed) {
        return true;
    }
    virtual bool GetBoolValue(TRVItemBoolProperty prop) const;
    virtual bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const;
    // Reads one data line of the item's record; false aborts the load. The base reads
    // extra-property lines.
    virtual bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType,
                             int lineNo, int lineCount, QString& name, TRVFReadMode& readMode,
                             TRVFReadState& readState, bool propUTF8, bool nameUTF8,
                             bool& styleNameUsed, int streamPPI);
    // Writes the item's record; paraNo -1 when the item continues the line.
    virtual bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                         const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                         TRVScreenAndDevice* sad) {
        return true;
    }
    virtual void SaveTextSelectionW(QIODevice& stream, TCustomRVData& rvData,
                                    TRVTextSavingData& sd) {}
    virtual void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                         TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) {}
    virtual void FillRTFTables(TRVRTFTables& tables, std::vector<int>& listOverrideCounts,
                               TCustomRVData& rvData) {}
    // DOCX (RVDocXBody.h): the writer handles the built-in kinds itself and hands every other
    // kind to these operations. stream receives UTF-8 WordprocessingML written unescaped;
    // hiddenParent is set inside a hidden item (add <w:vanish/> to what you write then).
    // With GetBoolValue(rvbpDocXInRun) (true for every kind but tables) the item sits in a
    // paragraph: SaveOOXMLBeforeRun writes before its run (field or bookmark starts), the run's
    // properties get GetAdditionalOOXMLRunProperties in front, SaveOOXML writes the run's
    // content and SaveOOXMLAfterRun closes what the first opened; with
    // rvbpDocXOnlyBeforeAfter there is no run, only the before and after operations. Without
    // rvbpDocXInRun only SaveOOXML is called, between paragraphs (write whole w:p or w:tbl
    // elements). Media and relationships go through the saving state (RVDocX.h).
    virtual void SaveOOXML(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                           TRVDocXSavingData& sd, bool hiddenParent) {}
    virtual void SaveOOXMLBeforeRun(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                                    TRVDocXSavingData& sd, bool hiddenParent) {}
    virtual void SaveOOXMLAfterRun(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                                   TRVDocXSavingData& sd, bool hiddenParent) {}
    virtual QString GetAdditionalOOXMLRunProperties(TCustomRVData& rvData, int itemNo,
                                                    TRVDocXSavingData& sd) {
        return {};
    }
    // Image sizes in pixels (HTML and DOCX writers); 0 for items without an image.
    virtual int GetImageWidth(const TRVStyle* style) const { return 0; }
    virtual int GetImageHeight(const TRVStyle* style) const { return 0; }
    virtual void BeforeLoading(TRVLoadFormat format) {}
    virtual void AfterLoading(TRVLoadFormat format) {}
    virtual void StartExport() {}
    virtual void EndExport() {}
    virtual void Inserting(TCustomRVData* rvData, QString& text, bool safe) {}
    virtual void Inserted(TCustomRVData* rvData, int itemNo) {}

    // --- display operations (called by the layout; the defaults let it measure and paint
    // the built-in kinds itself). Sizes are pixels at the context's resolution; -1 = not
    // measured by the item. Paint and Print draw into a rectangle of the context's canvas and
    // return false when the layout should draw the item. ---
    virtual int GetWidth(const TRVDisplayContext& ctx, TCustomRVData& rvData) { return -1; }
    virtual int GetHeight(const TRVDisplayContext& ctx, TCustomRVData& rvData) { return -1; }
    virtual int GetDescend(const TRVDisplayContext& ctx, TCustomRVData& rvData) { return -1; }
    virtual bool Paint(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) {
        return false;
    }
    virtual bool Print(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) {
        return Paint(ctx, rvData, rect);
    }
    virtual TRVItemPageBreak GetPageBreak() const { return rvipbNormal; }

    // --- further operations ---
    // Documents owned by the item (table cells, note documents), in order.
    virtual std::vector<TCustomRVData*> GetSubRVDataList() { return {}; }
    virtual bool SetExtraIntProperty(TRVExtraItemProperty prop, int value) { return false; }
    virtual bool GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const { return false; }
    virtual bool SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& value);
    virtual bool GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& value) const;
    // Extra properties by stream name ("vshift", "alt", ...); a name the item does not know
    // goes to SetExtraCustomProperty.
    virtual bool SetExtraIntPropertyEx(const QString& name, int value);
    virtual bool SetExtraStrPropertyEx(const QString& name, const QString& value);
    virtual bool SetExtraCustomProperty(const QString& name, const QString& value);
    virtual void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {}
    virtual void MarkStylesInUse(std::vector<bool>& textUsed, std::vector<bool>& paraUsed,
                                 std::vector<bool>& listUsed) {}
    // Renumbers style references after styles were removed or merged (maps index to index).
    virtual void UpdateStyles(const std::vector<int>& textMap, const std::vector<int>& paraMap,
                              const std::vector<int>& listMap) {}

    // Stream hooks used by SaveRVF and ReadRVFLine: the header tail text (after the tag, without
    // the leading space), the count of extra-property lines and their writer.
    virtual QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const { return {}; }
    virtual int GetRVFExtraPropertyCount() const;
    virtual void SaveRVFExtraProperties(QIODevice& stream) const;

protected:
    TCustomRVItemInfo(const TCustomRVItemInfo& o);
    // Writes the header line: StyleNo, line count, ParaNo, options, read type, tag, tail.
    void WriteRVFHeader(QIODevice& stream, TCustomRVData& rvData, int lineCount, int paraNo,
                        int readType, bool forceSameAsPrev) const;
};

// A text item: ItemText in its text style.
class TRVTextItemInfo : public TCustomRVItemInfo {
public:
    using TCustomRVItemInfo::TCustomRVItemInfo;
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// A text item of the plain kind (no subclass): the quick test of walks over every item that
// look for other kinds (a type comparison, not a cast through the hierarchy).
inline bool RVIsPlainText(const TCustomRVItemInfo& item) {
    return typeid(item) == typeid(TRVTextItemInfo);
}

class TRVNonTextItemInfo : public TCustomRVItemInfo {
public:
    using TCustomRVItemInfo::TCustomRVItemInfo;
    bool DeleteProtect = false;
    bool Hidden = false;
    bool GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const override;
    bool SetExtraIntProperty(TRVExtraItemProperty prop, int value) override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
};

enum TRVBreakStyle { rvbsLine, rvbsRectangle, rvbs3d, rvbsDotted, rvbsDashed };

// Horizontal line (full-line item).
class TRVBreakItemInfo : public TRVNonTextItemInfo {
public:
    TRVBreakItemInfo(TCustomRVData* rvData = nullptr);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    int LineWidth = 1;
    TRVBreakStyle Style = rvbsLine;
    TColor Color = clNone;
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                           bool& styleNameUsed) override;
    QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) override;
};

// Items occupying a rectangle in a line: pictures, bullets, controls, labels, notes.
class TRVRectItemInfo : public TRVNonTextItemInfo {
public:
    using TRVNonTextItemInfo::TRVNonTextItemInfo;
    int MinHeightOnPage = 0;
    TRVVAlign VAlign = rvvaBaseline;
    int VShift = 0;
    bool VShiftAbs = false;
    int Spacing = 1;
    int BorderWidth = 0;
    int OuterHSpacing = 0;
    int OuterVSpacing = 0;
    TColor BackgroundColor = clNone;
    TColor BorderColor = 0;
    bool GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const override;
    bool SetExtraIntProperty(TRVExtraItemProperty prop, int value) override;
    bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                           bool& styleNameUsed) override;
    QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) override;
};

// Picture (-3) and hyperlink picture (-10).
class TRVGraphicItemInfo : public TRVRectItemInfo {
public:
    TRVGraphicItemInfo(TCustomRVData* rvData = nullptr) : TRVRectItemInfo(rvData) {
        StyleNo = rvsPicture;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    TRVGraphic Image;
    int ImageWidth = 0, ImageHeight = 0;  // 0: natural size
    int Interval = 0;
    bool NoHTMLImageSize = false;
    QString Alt;
    QString ImageFileName;
    bool Resizable = true;
    bool Shared = false;
    bool Transparent = false;
    int TransparentMode = 0;
    TColor TransparentColor = clNone;

    TRVGraphic AsImage() const override { return Image; }
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    bool GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const override;
    bool SetExtraIntProperty(TRVExtraItemProperty prop, int value) override;
    bool GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& value) const override;
    bool SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& value) override;
    int GetImageWidth(const TRVStyle* style) const override;
    int GetImageHeight(const TRVStyle* style) const override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType, int lineNo,
                     int lineCount, QString& name, TRVFReadMode& readMode, TRVFReadState& readState,
                     bool propUTF8, bool nameUTF8, bool& styleNameUsed, int streamPPI) override;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) override;

private:
    QString pendingClass_;
};

class TRVHotGraphicItemInfo : public TRVGraphicItemInfo {
public:
    TRVHotGraphicItemInfo(TCustomRVData* rvData = nullptr) : TRVGraphicItemInfo(rvData) {
        StyleNo = rvsHotPicture;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
};

// Image from an image list (-6); the list is known by its tag.
class TRVBulletItemInfo : public TRVRectItemInfo {
public:
    TRVBulletItemInfo(TCustomRVData* rvData = nullptr) : TRVRectItemInfo(rvData) {
        StyleNo = rvsBullet;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    int ImageListTag = 0;
    int ImageIndex = 0;
    bool NoHTMLImageSize = false;
    QString Alt;
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    bool GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const override;
    bool SetExtraIntProperty(TRVExtraItemProperty prop, int value) override;
    bool GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& value) const override;
    bool SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& value) override;
    bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                           bool& styleNameUsed) override;
    QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
};

// Hyperlink image from an image list (-4).
class TRVHotspotItemInfo : public TRVBulletItemInfo {
public:
    TRVHotspotItemInfo(TCustomRVData* rvData = nullptr) : TRVBulletItemInfo(rvData) {
        StyleNo = rvsHotspot;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    int HotImageIndex = 0;
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
    bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                           bool& styleNameUsed) override;
    QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const override;
};

// Embedded control (-5). Headless documents keep the control as its class name and its streamed
// data; the reader of untrusted streams never creates controls.
class TRVControlItemInfo : public TRVRectItemInfo {
public:
    TRVControlItemInfo(TCustomRVData* rvData = nullptr) : TRVRectItemInfo(rvData) {
        StyleNo = rvsComponent;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString ControlClassName;
    QByteArray ControlData;
    int PercentWidth = 0;
    bool Resizable = false;
    bool Visible = true;
    bool Shared = false;
    bool DPIScalable = true;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
};

// List marker at the start of a list paragraph (-11). Counter and DisplayString are computed by
// RVUpdateListMarkers (RVNumbering.h).
class TRVMarkerItemInfo : public TRVRectItemInfo {
public:
    TRVMarkerItemInfo(TCustomRVData* rvData = nullptr) : TRVRectItemInfo(rvData) {
        StyleNo = rvsListMarker;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    int ListNo = -1;
    int Level = 0;
    int StartFrom = 1;
    bool Reset = false;
    bool NoHTMLImageSize = false;
    int Counter = 0;
    QString DisplayString;
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    bool GetExtraIntProperty(TRVExtraItemProperty prop, int& value) const override;
    bool SetExtraIntProperty(TRVExtraItemProperty prop, int value) override;
    bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                           bool& styleNameUsed) override;
    QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    void UpdateStyles(const std::vector<int>& textMap, const std::vector<int>& paraMap,
                      const std::vector<int>& listMap) override;
};

// Tab character (-12) in its associated text style.
class TRVTabItemInfo : public TRVRectItemInfo {
public:
    TRVTabItemInfo(TCustomRVData* rvData = nullptr) : TRVRectItemInfo(rvData) { StyleNo = rvsTab; }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    int TextStyleNo = 0;
    QString Leader;
    TRVTabAlign Align = rvtaLeft;
    int GetAssociatedTextStyleNo() const override { return TextStyleNo; }
    void SetAssociatedTextStyleNo(int s) override { TextStyleNo = s; }
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    bool ReadRVFHeaderTail(const char*& p, TCustomRVData& rvData, bool propUTF8,
                           bool& styleNameUsed) override;
    QByteArray GetRVFHeaderTail(TCustomRVData& rvData) const override;
    int GetRVFExtraPropertyCount() const override { return 0; }
    void SaveRVFExtraProperties(QIODevice&) const override {}
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    void UpdateStyles(const std::vector<int>& textMap, const std::vector<int>& paraMap,
                      const std::vector<int>& listMap) override;
};

// Label (-200): non-editable Text in text style TextStyleNo. Page number (-208) and page
// count (-209) are labels whose text the layout fills in.
class TRVLabelItemInfo : public TRVRectItemInfo {
public:
    TRVLabelItemInfo(TCustomRVData* rvData = nullptr) : TRVRectItemInfo(rvData) {
        StyleNo = rvsLabel;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString Text;
    int TextStyleNo = 0;
    bool ProtectTextStyleNo = false;
    bool RemoveInternalLeading = false;
    bool RemoveSpaceBelow = false;
    bool UseTypoMetric = true;
    int MinWidth = 0;
    TRVAlignment Alignment = rvaLeft;

    int GetAssociatedTextStyleNo() const override { return TextStyleNo; }
    void SetAssociatedTextStyleNo(int s) override { TextStyleNo = s; }
    // The text shown on a page (page numbers and counts fill it in from the context).
    virtual QString GetTextForPrinting(const TRVDisplayContext& ctx, TCustomRVData& rvData) {
        return Text;
    }
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SetExtraCustomProperty(const QString& name, const QString& value) override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType, int lineNo,
                     int lineCount, QString& name, TRVFReadMode& readMode, TRVFReadState& readState,
                     bool propUTF8, bool nameUTF8, bool& styleNameUsed, int streamPPI) override;
    void UpdateStyles(const std::vector<int>& textMap, const std::vector<int>& paraMap,
                      const std::vector<int>& listMap) override;

protected:
    // The four label lines: text style, minimum width, alignment, protect flag.
    void WriteLabelLines(QIODevice& stream, TCustomRVData& rvData) const;
    bool ReadLabelLine(const QByteArray& line, TCustomRVData& rvData, int index, bool& byName);
};

class TRVPageNumberItemInfo : public TRVLabelItemInfo {
public:
    TRVPageNumberItemInfo(TCustomRVData* rvData = nullptr) : TRVLabelItemInfo(rvData) {
        StyleNo = rvsPageNumber;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString GetTextForPrinting(const TRVDisplayContext& ctx, TCustomRVData&) override {
        return ctx.PageNo > 0 ? QString::number(ctx.PageNo) : Text;
    }
};

class TRVPageCountItemInfo : public TRVLabelItemInfo {
public:
    TRVPageCountItemInfo(TCustomRVData* rvData = nullptr) : TRVLabelItemInfo(rvData) {
        StyleNo = rvsPageCount;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString GetTextForPrinting(const TRVDisplayContext& ctx, TCustomRVData&) override {
        return ctx.PageCount > 0 ? QString::number(ctx.PageCount) : Text;
    }
};

// Numbered sequence field (-202). Counter and Text come from RVUpdateSeqNumbers.
class TRVSeqItemInfo : public TRVLabelItemInfo {
public:
    TRVSeqItemInfo(TCustomRVData* rvData = nullptr) : TRVLabelItemInfo(rvData) {
        StyleNo = rvsSequence;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString SeqName;
    TRVSeqType NumberType = rvseqDecimal;
    int StartFrom = 1;
    bool Reset = false;
    QString FormatString;
    int Counter = 0;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType, int lineNo,
                     int lineCount, QString& name, TRVFReadMode& readMode, TRVFReadState& readState,
                     bool propUTF8, bool nameUTF8, bool& styleNameUsed, int streamPPI) override;
};

class TRVNoteData;

// Box of a sidenote or text box, with the stream names and defaults of its fields.
struct TRVBoxProperties {
    int Width = 100, Height = 100, ContentVAlign = 0, WidthType = 0, HeightType = 5;
    TColor BorderColor = clWindowText;
    int BorderWidth = 1, BorderInternalWidth = 1, BorderStyle = 1;
    int VisibleLeft = 1, VisibleTop = 1, VisibleRight = 1, VisibleBottom = 1;
    int OffsLeft = 10, OffsTop = 5, OffsRight = 10, OffsBottom = 5;
    TColor Color = clWindow;
    int Opacity = 100000;
    int PaddingLeft = 10, PaddingTop = 5, PaddingRight = 10, PaddingBottom = 5;
};
struct TRVBoxPosition {
    int HorizontalAnchor = 0, HorizontalPositionKind = 1, HorizontalAlignment = 0,
        HorizontalOffset = 0;
    int VerticalAnchor = 0, VerticalPositionKind = 1, VerticalAlignment = 0, VerticalOffset = 0;
    int PositionInText = 0, RelativeToCell = 1;
};

// A note (footnote -203, endnote -204, sidenote -206, text box -207) with its own document.
class TCustomRVNoteItemInfo : public TRVSeqItemInfo {
public:
    explicit TCustomRVNoteItemInfo(TCustomRVData* rvData, int styleNo);
    ~TCustomRVNoteItemInfo() override;
    std::unique_ptr<TRVNoteData> Document;
    QString NoteFormat;  // the "format" line

    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    std::vector<TCustomRVData*> GetSubRVDataList() override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SetExtraCustomProperty(const QString& name, const QString& value) override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType, int lineNo,
                     int lineCount, QString& name, TRVFReadMode& readMode, TRVFReadState& readState,
                     bool propUTF8, bool nameUTF8, bool& styleNameUsed, int streamPPI) override;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) override;

protected:
    TCustomRVNoteItemInfo(const TCustomRVNoteItemInfo& o);
};

class TRVFootnoteItemInfo : public TCustomRVNoteItemInfo {
public:
    TRVFootnoteItemInfo(TCustomRVData* rvData = nullptr)
        : TCustomRVNoteItemInfo(rvData, rvsFootnote) {}
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};
class TRVEndnoteItemInfo : public TCustomRVNoteItemInfo {
public:
    TRVEndnoteItemInfo(TCustomRVData* rvData = nullptr)
        : TCustomRVNoteItemInfo(rvData, rvsEndnote) {}
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};
class TRVSidenoteItemInfo : public TCustomRVNoteItemInfo {
public:
    TRVSidenoteItemInfo(TCustomRVData* rvData = nullptr, int styleNo = rvsSidenote)
        : TCustomRVNoteItemInfo(rvData, styleNo) {}
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    TRVBoxProperties BoxProperties;
    TRVBoxPosition BoxPosition;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SetExtraIntPropertyEx(const QString& name, int value) override;
    bool SetExtraCustomProperty(const QString& name, const QString& value) override;
};
class TRVTextBoxItemInfo : public TRVSidenoteItemInfo {
public:
    TRVTextBoxItemInfo(TCustomRVData* rvData = nullptr) : TRVSidenoteItemInfo(rvData, rvsTextBox) {}
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// The note's own number inside a note document (-205); its text is the note's.
class TRVNoteReferenceItemInfo : public TRVLabelItemInfo {
public:
    TRVNoteReferenceItemInfo(TCustomRVData* rvData = nullptr) : TRVLabelItemInfo(rvData) {
        StyleNo = rvsNoteReference;
    }
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType, int lineNo,
                     int lineCount, QString& name, TRVFReadMode& readMode, TRVFReadState& readState,
                     bool propUTF8, bool nameUTF8, bool& styleNameUsed, int streamPPI) override;
};

// Item kinds: StyleNo to item class. The built-in kinds are bound at start; the program
// registers its own kinds (below -209) with RegisterItemClass.
class TRVItemClasses {
public:
    using Factory = std::function<std::unique_ptr<TCustomRVItemInfo>(TCustomRVData*)>;
    // Binds a kind; throws ERichViewError("Can't register rich-text item type - this StyleNo is
    // already registered") for a StyleNo of -9 or more, or one bound to another class (classId
    // names the class; registering the same class again is accepted).
    static void RegisterItemClass(int styleNo, const QString& classId, Factory factory);
    static bool IsRegistered(int styleNo);
    // A new item for a StyleNo: a text item for 0 and more, none for an unregistered kind.
    static std::unique_ptr<TCustomRVItemInfo> CreateItem(int styleNo, TCustomRVData* rvData);
};

// Stream names of the extra properties ("vshift" ... , "hint" ...); rvepUnknown for others.
const char* ExtraIntPropertyName(TRVExtraItemProperty p);
const char* ExtraStrPropertyName(TRVExtraItemStrProperty p);
TRVExtraItemProperty ExtraIntPropertyByName(const QString& name);
TRVExtraItemStrProperty ExtraStrPropertyByName(const QString& name);

}  // namespace fxn

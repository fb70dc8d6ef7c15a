// Rich-text document model: documents (the root document and its sub-documents: table cells,
// notes, sidenotes, text boxes, headers, footers, extra documents), their read operations,
// document parameters, root properties and root events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <QByteArray>
#include <QStringList>

#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"

namespace fxn {

class TRVDocument;

// Page setup and document information.
class TRVDocParameters {
public:
    double PageWidth = 8.2677165354, PageHeight = 11.692913386;
    double LeftMargin = 1.25, RightMargin = 1.25, TopMargin = 1, BottomMargin = 1;
    double HeaderY = 0.5, FooterY = 0.5;
    TRVUnits Units = rvuInches;
    TPrinterOrientation Orientation = poPortrait;
    int ZoomPercent = 100;
    TRVZoomMode ZoomMode = rvzmCustom;
    bool MirrorMargins = false, FacingPages = false, TitlePage = false;
    QString Author, Title, Comments;
    bool operator==(const TRVDocParameters&) const = default;
    // A length in Units as twips (pixels at the given resolution); rounded, 0 for a value that
    // is not finite, bounded to +-1e9.
    qint64 ToTwips(double value, int pixelsPerInch) const;
};

// Places where a writer asks for extra HTML code.
enum TRVHTMLSaveArea { rv_thms_Head, rv_thms_BodyAttribute, rv_thms_Body, rv_thms_End };

// Export properties of an item that a handler may change (id and name attributes).
struct TRVObjectExportProperties {
    QString Id;
    QString Name;
};

// An image list as the documents know it: by its tag, with its image count.
struct TRVImageListInfo {
    int Count = 0;
};

// Handlers of the root events; each is optional, an empty handler gives the neutral result.
// The writers call the handlers below through their members directly (checking them first).
class TRVDataRootEvents {
public:
    // (area, CSS form) -> text inserted at that place
    std::function<QString(TRVHTMLSaveArea, bool)> OnSaveHTMLExtra;
    // (document, item number, paragraph start, CSS form) -> text around a paragraph
    std::function<QString(TCustomRVData&, int, bool, bool)> OnSaveParaToHTML;
    // (document, item number or -1, path, background colour; out location, in/out do-default)
    std::function<void(TCustomRVData&, int, const QString&, TColor, QString&, bool&)>
        OnHTMLSaveImage;
    // (document, item number, picture, format, path, image prefix, in/out counter; out location,
    // in/out do-default)
    std::function<void(TCustomRVData&, int, const TRVGraphic&, TRVSaveFormat, const QString&,
                       const QString&, int&, QString&, bool&)>
        OnSaveImage2;
    // (area, item or none, two indices, in style sheet) -> extra RTF code
    std::function<QString(int, TCustomRVItemInfo*, int, int, bool)> OnSaveRTFExtra;
    // (area, item or none, two indices) -> extra DOCX markup (UTF-16, inserted unescaped)
    std::function<QString(int, TCustomRVItemInfo*, int, int)> OnSaveDocXExtra;
    // (document, item number, format, in/out export properties)
    std::function<void(TCustomRVData&, int, TRVSaveFormat, TRVObjectExportProperties&)>
        OnWriteObjectProperties;
    // (path, control item, document, item number, format) -> the control's output, empty for none
    std::function<QString(const QString&, TCustomRVItemInfo&, TCustomRVData&, int, TRVSaveFormat)>
        OnSaveComponentToFile;
    // (image-list tag) -> the list, or none
    std::function<std::optional<TRVImageListInfo>(int)> OnRVFImageListNeeded;

    std::function<void(TRVLongOperation, TRVProgressStage, int)> OnProgress;
    // (id, document, item number, format; out target, out extras)
    std::function<void(const QString&, TCustomRVData&, int, TRVSaveFormat, QString&, QString&)>
        OnWriteHyperlink;
    // (document, target, extras, format; in/out StyleNo, tag, item name)
    std::function<void(TCustomRVData&, const QString&, const QString&, TRVLoadFormat, int&,
                       QString&, QString&)>
        OnReadHyperlink;
    // (name, item, row, column, picture inside stream) -> graphic or none
    std::function<TRVGraphic(const QString&, TCustomRVItemInfo*, int, int, bool)>
        OnRVFPictureNeeded;
    // (path, document, item number, format, out text) -> handled
    std::function<bool(const QString&, TCustomRVData&, int, TRVSaveFormat, QString&)>
        OnSaveItemToFile;

    // Called after a read brought style templates into the document.
    std::function<void()> OnStyleTemplatesChange;

    void ExecuteStyleTemplatesChange() {
        if (OnStyleTemplatesChange) OnStyleTemplatesChange();
    }
    bool IsOnProgressAssigned() const { return bool(OnProgress); }
    void DoProgress(TRVLongOperation op, TRVProgressStage stage, int percent) {
        if (OnProgress) OnProgress(op, stage, percent);
    }
    bool IsOnWriteHyperlinkAssigned() const { return bool(OnWriteHyperlink); }
    // The target of a hyperlink item: the handler's answer, or the item's tag.
    void WriteHyperlink(const QString& id, TCustomRVData& rvData, int itemNo, TRVSaveFormat format,
                        QString& target, QString& extras);
    bool IsOnReadHyperlinkAssigned() const { return bool(OnReadHyperlink); }
    void ReadHyperlink(TCustomRVData& rvData, const QString& target, const QString& extras,
                       TRVLoadFormat format, int& styleNo, QString& tag, QString& itemName);
    TRVGraphic RVFPictureNeeded(const QString& name, TCustomRVItemInfo* item, int row, int col,
                                bool inside) {
        return OnRVFPictureNeeded ? OnRVFPictureNeeded(name, item, row, col, inside) : nullptr;
    }
    bool IsOnSaveItemToFileAssigned() const { return bool(OnSaveItemToFile); }
    bool SaveItemToFile(const QString& path, TCustomRVData& rvData, int itemNo,
                        TRVSaveFormat format, QString& text) {
        return OnSaveItemToFile ? OnSaveItemToFile(path, rvData, itemNo, format, text) : false;
    }
};

// The progress of one writer's walk over a document's items: reported only when a handler is
// set and the span is above 1000, at the start, whenever the percentage of a step changes and at
// the end (also when the walk leaves by an exception).
class TRVSaveProgress {
public:
    TRVSaveProgress(TRVDataRootEvents* events, TRVLongOperation operation, int span);
    ~TRVSaveProgress();
    TRVSaveProgress(const TRVSaveProgress&) = delete;
    TRVSaveProgress& operator=(const TRVSaveProgress&) = delete;
    // The position reached (0..span).
    void Step(int position);

private:
    TRVDataRootEvents* events_ = nullptr;
    TRVLongOperation operation_;
    int span_ = 0;
    int lastPercent_ = 0;
};

class TRVSubData;

// Properties held by the root document only.
class TRVDataRootProperties {
public:
    TRVDataRootProperties();
    ~TRVDataRootProperties();
    std::unique_ptr<TRVSubData> Header, Footer;
    std::vector<std::pair<QString, std::unique_ptr<TRVSubData>>> ExtraDocuments;
    QStringList DocProperties;
    TRVDocParameters DocParameters;
    bool UseStyleTemplates = true;
    TRVStyleTemplateInsertMode StyleTemplateInsertMode = rvstimUseTargetFormatting;
    TRVFReaderStyleMode RVFTextStylesReadMode = rvf_sInsertMerge;
    TRVFReaderStyleMode RVFParaStylesReadMode = rvf_sInsertMerge;
    TRVFOptions RVFOptions = RVFOptionsOfEditors;
    TRVFWarnings RVFWarnings;
    TRVRTFOptions RTFOptions;
    int DocumentPixelsPerInch = 96;
    QString NoteText;
    QString Delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]");
    // Background of the control.
    TColor Color = clNone;
    int BackgroundStyle = 0;
    TRVGraphic BackgroundImage;
    // Set while a stream is read into the document (stream units, nested reads).
    bool UseUnits = false;
};

// A document: an ordered list of items, a possible end checkpoint, and its place among the
// documents of a control.
class TCustomRVData {
public:
    TCustomRVData() = default;
    virtual ~TCustomRVData();
    TCustomRVData(const TCustomRVData&) = delete;
    TCustomRVData& operator=(const TCustomRVData&) = delete;

    std::vector<std::unique_ptr<TCustomRVItemInfo>> Items;
    std::unique_ptr<TRVCPInfo> EndCheckpoint;

    int ItemCount() const { return int(Items.size()); }
    TCustomRVItemInfo* GetItem(int itemNo) const { return Items[size_t(itemNo)].get(); }
    // Appends an item; paraNo -1 continues the line of the last item.
    TCustomRVItemInfo& AddItem(std::unique_ptr<TCustomRVItemInfo> item, int paraNo = 0);
    // Appends a text item (UTF-16) in a text style; paraNo -1 continues the line.
    TCustomRVItemInfo& AddText(const QString& text, int styleNo, int paraNo = 0);
    void Clear();
    void DeleteItems(int first, int count);
    virtual bool IsEmpty() const { return Items.empty(); }

    // Structure.
    virtual TCustomRVData* GetParentData() const { return nullptr; }
    TCustomRVData* GetRootData() { return this; }
    // The root document of the control (through owning items and parents).
    TCustomRVData* GetAbsoluteRootData();
    const TCustomRVData* GetAbsoluteRootData() const;
    virtual TRVDocument* GetRootDocument();
    const TRVDocument* GetRootDocument() const {
        return const_cast<TCustomRVData*>(this)->GetRootDocument();
    }
    virtual TRVStyle* GetRVStyle() const;
    TRVDataRootProperties* GetRootProperties();
    TRVDataRootEvents* GetRootEvents();
    TRVFOptions GetOptions() const;
    TRVDocParameters* GetDocParameters();
    virtual TColor GetColor() const { return clNone; }
    // The item that owns this document (a table or a note), none for the root.
    TCustomRVItemInfo* OwnerItem = nullptr;
    TCustomRVData* Parent = nullptr;

    // Item reads by item number.
    int GetItemStyle(int itemNo) { return GetActualStyle(*GetItem(itemNo)); }
    // The kind of a non-text item; for a text item the effective text style (see the model
    // comment); the item is updated to the mapped style when it differs.
    int GetActualStyle(TCustomRVItemInfo& item);
    int GetActualTextStyle(const TCustomRVItemInfo& item) const;
    int GetItemPara(int itemNo) const { return GetItem(itemNo)->ParaNo; }
    TRVItemOptions GetItemOptions(int itemNo) const { return GetItem(itemNo)->ItemOptions; }
    bool IsParaStart(int itemNo) const { return GetItem(itemNo)->IsParaStart(); }
    bool IsFromNewLine(int itemNo) const { return !GetItem(itemNo)->SameAsPrev(); }
    bool GetPageBreaksBeforeItems(int itemNo) const { return GetItem(itemNo)->PageBreakBefore(); }
    bool GetClearLeft(int itemNo) const { return GetItem(itemNo)->ItemOptions.Has(rvioClearLeft); }
    bool GetClearRight(int itemNo) const {
        return GetItem(itemNo)->ItemOptions.Has(rvioClearRight);
    }
    int GetFirstParaItem(int itemNo) const;
    int GetLastParaItem(int itemNo) const;
    QString GetItemText(int itemNo) const { return GetItem(itemNo)->ItemText; }
    QString GetItemTextW(int itemNo) const { return GetItem(itemNo)->ItemText; }
    QByteArray GetItemTextA(int itemNo) const;  // in the item's code page (UTF-8 here)
    int GetItemTextLength(int itemNo) const { return int(GetItem(itemNo)->ItemText.size()); }
    int GetItemCodePage(int itemNo) const;
    int GetStyleCodePage(int styleNo) const;
    QString GetItemTag(int itemNo) const { return GetItem(itemNo)->Tag; }
    QString GetItemHint(int itemNo) const { return GetItem(itemNo)->Hint; }
    TRVVAlign GetItemVAlign(int itemNo) const;
    TRVCPInfo* GetItemCheckpoint(int itemNo) const { return GetItem(itemNo)->Checkpoint.get(); }
    bool GetItemExtraIntProperty(int itemNo, TRVExtraItemProperty prop, int& value) const {
        return GetItem(itemNo)->GetExtraIntProperty(prop, value);
    }
    bool GetItemExtraStrProperty(int itemNo, TRVExtraItemStrProperty prop, QString& value) const {
        return GetItem(itemNo)->GetExtraStrProperty(prop, value);
    }
    bool IsHiddenItem(int itemNo) const;
    bool IsHiddenParaEnd(int itemNo) const;
    TRVBiDiMode GetItemBiDiMode(int itemNo) const;
    TRVBiDiMode GetParaBiDiMode(int paraNo) const;
    int GetPixelsPerInch() const;

    // Checkpoints in document order (the end checkpoint last).
    std::vector<TRVCPInfo*> GetCheckpoints() const;
    TRVCPInfo* FindCheckpointByName(const QString& name) const;
    // The text of the note that owns this document (for note references), empty elsewhere.
    virtual QString GetNoteText() const;
    // Sets the stream-units flag; a sub-document forwards to the root.
    virtual void SetRVFUseUnits(bool on);
    bool GetRVFUseUnits() const;

    // Convert every length of the items (styles are converted by TRVStyle).
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi);
    // Renumber style references of every item (sub-documents included).
    void ChangeStyles(const std::vector<int>& textMap, const std::vector<int>& paraMap,
                      const std::vector<int>& listMap);
    // Called for a style appended by a merging read.
    virtual void AfterAddStyle(int kind, int index) {}
};

// A sub-document (header, footer, extra document) with its parent for the style.
class TRVSubData : public TCustomRVData {
public:
    explicit TRVSubData(TCustomRVData* parent = nullptr) { Parent = parent; }
    TCustomRVData* GetParentData() const override { return Parent; }
};

// The document of a note item.
class TRVNoteData : public TRVSubData {
public:
    using TRVSubData::TRVSubData;
    QString GetNoteText() const override;
};

// The root document of a control: owns its root properties and refers to its style (the style
// is shared by every document of the control and is not owned).
class TRVDocument : public TCustomRVData {
public:
    explicit TRVDocument(TRVStyle* style) : style_(style) {}
    TRVDocument* GetRootDocument() override { return this; }
    TRVStyle* GetRVStyle() const override { return style_; }
    void SetRVStyle(TRVStyle* style) { style_ = style; }
    TColor GetColor() const override { return RootProperties.Color; }
    TRVDataRootProperties RootProperties;
    TRVDataRootEvents RootEvents;
    // Set while a reader reads into this document or one of its sub-documents.
    TRVFReader* ActiveReader = nullptr;

private:
    TRVStyle* style_;
};

}  // namespace fxn

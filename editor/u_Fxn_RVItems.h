// The program's own rich-text item kinds: library placeholders (variables, movies, documents,
// HTML code, snippets, counters), invisible markers of combined documents, conditional markers,
// page-number fields, image maps and barcodes. Each kind has its fixed style number and extra
// properties in the native stream; FxnRegisterRVItems binds them in the model's registry.
#pragma once

#include <QString>

#include "richtext/RVItem.h"

namespace fxn {

// Style numbers of the stored format.
enum : int {
    // The values are distinct and follow no numeric order, so a new kind needs a number not yet in
    // this list. Changing an existing one would leave stored items of that kind without their
    // class on loading.
    fxnRVLibVariable = -210,
    fxnRVLibMovie = -120,
    fxnRVLibMovieOld = -130,
    fxnRVLibDocument = -90,
    fxnRVLibHtmlCode = -50,
    fxnRVLibSnippet = -230,
    fxnRVLibCounter = -550,
    fxnRVInvisible = -270,
    fxnRVInvisibleTopicBeginner = -280,
    fxnRVInvisibleTopicSeparator = -290,
    fxnRVConditional = -170,
    fxnRVTocNumber = -310,
    fxnRVPageNumber = -330,
    fxnRVTotalPagesNumber = -350,
    fxnRVImageMap = -390,
    fxnRVBarCode = -510,
    fxnRVLegacyV2Anchor = -250,
    fxnRVHtmlSepar = -9000  // in memory only, never registered
};

// The texts a placeholder of a deleted library item shows.
inline constexpr char kFxnDeletedItemHint[] = "Associated library item has been deleted";
inline constexpr char kFxnDeletedItemDescription[] =
    "This item can safely be removed or replaced by another one";

// Registers every own kind under its style number (idempotent), and the PNG class names of older
// documents with the picture registry.
void FxnRegisterRVItems();

// Marks a document as laid out by a report helper (paginated output) or clears the mark.
void FxnSetReportDocument(const TCustomRVData* aRoot, bool aIsReport);
// True for a report helper's document, or while a paginated generator runs.
bool IsReportContext(const TCustomRVData* aData);
// n pixels at 96 pixels per inch at the document's resolution.
int FxnScale(const TCustomRVData* aData, int n);

// Root of the label-based kinds. Descendants inherit the label writers for HTML, Markdown and RTF
// and replace those where their output differs. FData is a raw pointer that starts as null and is
// not owned here, so code using it must allow for an item that has no document yet and must not
// outlive the document.
class TFxnRVItemBase : public TRVLabelItemInfo {
public:
    // The null default lets an item be created before it belongs to a document, and makes this the
    // default constructor too.
    explicit TFxnRVItemBase(TCustomRVData* rvData = nullptr);
    // Label text and text style; the vertical alignment is the baseline.
    TFxnRVItemBase(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    // The caller owns the returned copy. The concrete kinds below declare their own override,
    // because the result is typed as the general item class and the copy has to keep the kind of
    // its source.
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;

    // Empty by default, meaning there is nothing to show. HintText and HintDescription are not
    // virtual and just forward here, so a kind changes its hints by overriding these two.
    virtual QString GetHintText() const { return {}; }
    virtual QString GetHintDescription() const { return {}; }
    QString HintText() const { return GetHintText(); }
    QString HintDescription() const { return GetHintDescription(); }

    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    // Default output: the label text as the writers write a label.
    void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVHTMLSavingData& sd) override;
    // The result is passed back through markdown and shouldEncode together, so an override has to
    // set both. TFxnRVItemConditional shows the form for no output: an empty string and false.
    void AsMarkdown(TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVMarkdownSavingData& sd, QString& markdown, bool& shouldEncode) override;
    void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                 TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) override;

protected:
    // The owning document the item was last measured, loaded or inserted into.
    TCustomRVData* FData = nullptr;
};

// Adds no data and no behaviour beyond its constructor and Clone; drawing and output are those of
// the base label. It gives the style number -250 a class of its own.
class TFxnRVItemLegacyV2Anchor : public TFxnRVItemBase {
public:
    explicit TFxnRVItemLegacyV2Anchor(TCustomRVData* rvData = nullptr);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// A placeholder bound to a library item.
class TFxnRVItemFromLib : public TFxnRVItemBase {
public:
    explicit TFxnRVItemFromLib(TCustomRVData* rvData = nullptr);
    TFxnRVItemFromLib(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;

    int ItemVersion() const { return FItemVersion; }
    // Just stores the number. Neither the label text nor the library id is touched.
    void SetItemVersion(int v) { FItemVersion = v; }
    QString LibItemId() const { return FLibItemId; }
    void SetLibItemId(const QString& Value);
    // The library item's caption, cache first.
    QString LibItemCaption() const;
    // Takes id and version from another placeholder.
    virtual void Assign(const TCustomRVItemInfo& Source);

    QString GetHintText() const override;
    QString GetHintDescription() const override;
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    // The count, the writer and the reader below form one set. The count must equal the number of
    // properties SaveRVFExtraProperties writes, inherited ones included, or the stream is read
    // back wrongly. A property added to one of the three has to be added to the others.
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    // The result tells whether the name was recognised. An override in a descendant has to pass
    // names it does not know to this class, otherwise the library id and version would be lost on
    // loading.
    bool SetExtraCustomProperty(const QString& name, const QString& value) override;
    // No document is passed in here, so work that needs one has to rely on FData. Loading and
    // insertion are separate ways into a document, which is why Inserted below is a second hook.
    void AfterLoading(TRVLoadFormat format) override;
    void Inserted(TCustomRVData* rvData, int itemNo) override;

protected:
    // The deleted state is not stored but derived from the hint on each call. GetHintText must
    // therefore return exactly this constant for a deleted item: a translated or extended hint
    // would make the comparison fail and the item would count as present. GetHintText is virtual,
    // so an override in a descendant takes part in the test as well.
    bool IsDeleted() const { return GetHintText() == QLatin1String(kFxnDeletedItemHint); }
    // The placeholder box of movies, documents, HTML code and snippets.
    bool PaintBox(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect,
                  int iconIndex, unsigned frame, unsigned fill);
    // The label, then the zig-zag underline and the deleted frame (variables and counters).
    bool PaintUnderlined(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect,
                         unsigned colour);

private:
    // Starts at -1, which keeps a placeholder with no version yet distinct from one with version
    // 0.
    int FItemVersion = -1;
    // Private like the version, so descendants reach both through the accessors or through this
    // class's Assign.
    QString FLibItemId;
};

// Shown as text within the line, unlike the boxed kinds: Paint is replaced, while measuring and
// printing stay with the inherited label. No field holds the variable's value; GetVariableValue
// obtains it when asked.
class TFxnRVItemLibVariable : public TFxnRVItemFromLib {
public:
    explicit TFxnRVItemLibVariable(TCustomRVData* rvData = nullptr);
    TFxnRVItemLibVariable(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString GetVariableValue() const;
    bool Paint(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;
};

// The movie, document, HTML-code and snippet placeholders: a box of 320 x 80 (movies: their size)
// in the editor, nothing in a report.
class TFxnRVItemBoxed : public TFxnRVItemFromLib {
public:
    using TFxnRVItemFromLib::TFxnRVItemFromLib;
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
    // GetWidth, GetHeight, Paint and Print have to agree on whether the document is a report. If
    // the size were zero while the box was still drawn, it would cover the neighbouring text; the
    // other way round, an empty gap would remain.
    int GetWidth(const TRVDisplayContext& ctx, TCustomRVData& rvData) override;
    int GetHeight(const TRVDisplayContext& ctx, TCustomRVData& rvData) override;
    // Receives a raw device and canvas instead of a display context, so the resolution has to come
    // from these or from the document.
    int GetMinWidth(void* device, void* canvas, TCustomRVData& rvData) override;
    bool Paint(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;
    bool Print(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;

protected:
    // This and the three functions below are what a boxed kind supplies. The size has a default of
    // 320 x 80; icon, frame and fill are pure virtual, which keeps this class abstract, and they
    // match the last three arguments of PaintBox.
    virtual QSize BoxSize() const { return {320, 80}; }
    virtual int IconIndex() const = 0;
    virtual unsigned FrameColour() const = 0;
    virtual unsigned FillColour() const = 0;
};

// The one boxed kind that replaces BoxSize. That function takes no arguments, so the size has to
// be found from the item itself, for example through its library id. HTML output is its own as
// well, while RTF and Markdown use the inherited writers.
class TFxnRVItemLibMovie : public TFxnRVItemBoxed {
public:
    explicit TFxnRVItemLibMovie(TCustomRVData* rvData = nullptr);
    TFxnRVItemLibMovie(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVHTMLSavingData& sd) override;

protected:
    QSize BoxSize() const override;
    int IconIndex() const override { return 33; }
    // Both movie colours have three equal channels and are therefore greys, the frame darker than
    // the fill.
    unsigned FrameColour() const override { return 0xC0C0C0; }
    unsigned FillColour() const override { return 0xEEEEEE; }
};

// Differs from the other boxed kinds in icon and colours but replaces no writer, so its HTML,
// Markdown and RTF output is that of the base label.
class TFxnRVItemLibDocument : public TFxnRVItemBoxed {
public:
    explicit TFxnRVItemLibDocument(TCustomRVData* rvData = nullptr);
    TFxnRVItemLibDocument(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;

protected:
    int IconIndex() const override { return 29; }
    unsigned FrameColour() const override { return 0x9BB3F1; }
    unsigned FillColour() const override { return 0xE8EDF3; }
};

// Has its own HTML writer because HTML is the format this content is meant for; in RTF and
// Markdown it falls back to the base label writers.
class TFxnRVItemLibHtmlCode : public TFxnRVItemBoxed {
public:
    explicit TFxnRVItemLibHtmlCode(TCustomRVData* rvData = nullptr);
    TFxnRVItemLibHtmlCode(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVHTMLSavingData& sd) override;

protected:
    int IconIndex() const override { return 31; }
    unsigned FrameColour() const override { return 0xD4DCB0; }
    unsigned FillColour() const override { return 0xF5F6DE; }
};

// Built like the document placeholder: size, measuring, printing and writers are inherited, and
// just the icon and the two colours are its own.
class TFxnRVItemLibSnippet : public TFxnRVItemBoxed {
public:
    explicit TFxnRVItemLibSnippet(TCustomRVData* rvData = nullptr);
    TFxnRVItemLibSnippet(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;

protected:
    int IconIndex() const override { return 25; }
    unsigned FrameColour() const override { return 0xD99BF1; }
    unsigned FillColour() const override { return 0xEEE8F3; }
};

// The label text is derived data, built by UpdateLabelText from the caption and the library item,
// or from the formatted caption during a paginated build. Text assigned to the label directly is
// lost at the next update, so changes belong in the fields.
class TFxnRVItemLibCounter : public TFxnRVItemFromLib {
public:
    explicit TFxnRVItemLibCounter(TCustomRVData* rvData = nullptr);
    TFxnRVItemLibCounter(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    int GeneratedCountValue() const { return FGeneratedCountValue; }
    // Stores the number and leaves the label as it is. A caller that wants the new number to show
    // has to call UpdateLabelText afterwards; the same holds for the two id setters below.
    void SetGeneratedCountValue(int v) { FGeneratedCountValue = v; }
    QString IdCustom() const { return FIdCustom; }
    void SetIdCustom(const QString& v) { FIdCustom = v; }
    QString IdInternal() const { return FIdInternal; }
    void SetIdInternal(const QString& v) { FIdInternal = v; }
    // The custom id wins when it is set. With an internal id "a1", an empty custom id gives "a1"
    // and a custom id "fig" gives "fig". If both are empty the result is empty, so callers must
    // allow for that.
    QString EffectiveId() const { return FIdCustom.isEmpty() ? FIdInternal : FIdCustom; }
    QString BookmarkName() const;
    QString LibItemName() const;
    QString LibItemCaptionFormatWithCaption() const;
    QString LibItemCaptionFormatWithoutCaption() const;
    // The label text: formatted under a paginated build, else caption and ": " and Caption.
    void UpdateLabelText();
    // The counter caption of the strings service (plain text or OOXML fields).
    QString FormattedCaption(bool doOOXML) const;

    // The source is typed as a general item, so the counter fields can be taken over just when it
    // really is a counter. The library id and version are private to the parent and have to come
    // through its Assign or its setters.
    void Assign(const TCustomRVItemInfo& Source) override;
    // Must include the parent's properties as well as the counter's own, matching what
    // SaveRVFExtraProperties writes.
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SetExtraCustomProperty(const QString& name, const QString& value) override;
    void AfterLoading(TRVLoadFormat format) override;
    void Inserted(TCustomRVData* rvData, int itemNo) override;
    bool Paint(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;
    // Sequence fields under a build whose template does not ask for counters as text.
    void SaveOOXML(QIODevice& stream, TCustomRVData& rvData, int itemNo, TRVDocXSavingData& sd,
                   bool hiddenParent) override;

private:
    QString FCaption;
    // Stays at -1 until a number is generated, so 0 is still available as a real count.
    int FGeneratedCountValue = -1;
    QString FIdCustom, FIdInternal;
};

// Holds a position in the item sequence without taking room: width and height are zero and Paint
// returns true without drawing. The label text serves as data for code that walks the items, not
// as something to read.
class TFxnRVItemInvisible : public TFxnRVItemBase {
public:
    // The empty body replaces the inherited label writer, which would otherwise put the marker's
    // text into the document. The empty SaveToHTML below does the same for HTML.
    void SaveOOXML(QIODevice&, TCustomRVData&, int, TRVDocXSavingData&, bool) override {}
    explicit TFxnRVItemInvisible(TCustomRVData* rvData = nullptr);
    TFxnRVItemInvisible(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
    int GetWidth(const TRVDisplayContext&, TCustomRVData&) override { return 0; }
    // Zero height also keeps the marker from enlarging the line it stands in.
    int GetHeight(const TRVDisplayContext&, TCustomRVData&) override { return 0; }
    bool Paint(const TRVDisplayContext&, TCustomRVData&, const QRectF&) override { return true; }
    void SaveToHTML(QIODevice&, TCustomRVData&, int, const QString&, TRVHTMLSavingData&) override {}
    void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                 TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) override;
};

// The position of this marker matters. It carries a topic in its label text and makes that topic
// current for what is output after it, so it has to stand before the topic's content. Moving it
// behind an item would let that item be output under the previous topic.
class TFxnRVItemInvisibleTopicBeginner : public TFxnRVItemInvisible {
public:
    explicit TFxnRVItemInvisibleTopicBeginner(TCustomRVData* rvData = nullptr);
    TFxnRVItemInvisibleTopicBeginner(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    // Makes the label's topic the generated one in a report under a running build.
    void AnnounceTopic(TCustomRVData& rvData);
    // Overridden although there is nothing to draw: printing passes the items in order, and this
    // is where a printed report can learn that another topic begins. SaveRTF and SaveOOXML are the
    // matching places for those formats.
    bool Print(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;
    void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                 TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) override;
    void SaveOOXML(QIODevice& stream, TCustomRVData& rvData, int itemNo, TRVDocXSavingData& sd,
                   bool hiddenParent) override;
};

// Adds no behaviour to the invisible marker; its own class and style number let code that walks a
// document tell a separator from a topic beginner.
class TFxnRVItemInvisibleTopicSeparator : public TFxnRVItemInvisible {
public:
    explicit TFxnRVItemInvisibleTopicSeparator(TCustomRVData* rvData = nullptr);
    TFxnRVItemInvisibleTopicSeparator(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// Topic boundary of a combined HTML document: label text = topic id + "-CS" or "-CE".
class TFxnRVItemHtmlSepar : public TFxnRVItemBase {
public:
    explicit TFxnRVItemHtmlSepar(TCustomRVData* rvData = nullptr);
    TFxnRVItemHtmlSepar(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    // Cuts the last three characters, the length of "-CS" or "-CE", without checking what they
    // are: "T12-CS" has six characters, so three are kept and the result is "T12". The max matters
    // for texts shorter than the suffix, because QString::left returns the whole string for a
    // negative length; with it, "ab" gives an empty id.
    QString AssociatedTopicId() const { return Text.left(std::max(0, int(Text.size()) - 3)); }
    void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVHTMLSavingData& sd) override;
};

// Keeps its two values in the label's own text and tag, so it needs no extra stream properties.
// The marker is drawn in the editor, while printing and the HTML, RTF, OOXML and Markdown writers
// produce nothing for it.
class TFxnRVItemConditional : public TFxnRVItemBase {
public:
    explicit TFxnRVItemConditional(TCustomRVData* rvData = nullptr);
    TFxnRVItemConditional(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    QString Operation() const { return Text; }
    // Upper-casing here lets other code compare operations exactly: "if" is stored as "IF".
    // Assigning Text directly bypasses this.
    void SetOperation(const QString& Value) { Text = Value.toUpper(); }
    QString Condition() const { return Tag; }
    // Upper-cased for the same reason, so names looked up against the condition have to be in
    // upper case as well.
    void SetCondition(const QString& Value) { Tag = Value.toUpper(); }
    // The space is added even when the condition is empty, so an operation "ELSE" without a
    // condition gives "ELSE " with a trailing space.
    QString GetHintText() const override { return Operation() + u' ' + Condition(); }
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
    int GetWidth(const TRVDisplayContext& ctx, TCustomRVData& rvData) override;
    int GetHeight(const TRVDisplayContext& ctx, TCustomRVData& rvData) override;
    int GetMinWidth(void* device, void* canvas, TCustomRVData& rvData) override;
    bool Paint(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;
    // Returns true without drawing, which keeps the marker off paper although Paint shows it on
    // screen.
    bool Print(const TRVDisplayContext&, TCustomRVData&, const QRectF&) override { return true; }
    void SaveToHTML(QIODevice&, TCustomRVData&, int, const QString&, TRVHTMLSavingData&) override {}
    void SaveRTF(QIODevice&, TCustomRVData&, int, int, TRVRTFSavingData&, TRVRTFDocType,
                 bool) override {}
    void SaveOOXML(QIODevice&, TCustomRVData&, int, TRVDocXSavingData&, bool) override {}
    void AsMarkdown(TCustomRVData&, int, const QString&, TRVMarkdownSavingData&, QString& markdown,
                    bool& shouldEncode) override {
        // Both outputs are set explicitly, so no text the caller passed in can remain in the
        // result.
        markdown.clear();
        shouldEncode = false;
    }

private:
    // Takes the resolution as an argument, so the same measurement can serve screens and devices
    // of different density.
    QSize TextSize(int ppi) const;
};

class TFxnRVTocNumberItem : public TFxnRVItemBase {
public:
    explicit TFxnRVTocNumberItem(TCustomRVData* rvData = nullptr);
    TFxnRVTocNumberItem(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    // Plain public strings, empty at first. Assigning them does not refresh the label, and a new
    // one would also have to be added to Assign and to the three stream functions below.
    QString TopicId, TopicHelpId, PageNumber;
    // Not virtual and unrelated to the Assign of the library placeholders, as this class does not
    // descend from them. It has to be called through this type.
    void Assign(const TCustomRVItemInfo& Source);
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SetExtraCustomProperty(const QString& name, const QString& value) override;
    void SaveToHTML(QIODevice&, TCustomRVData&, int, const QString&, TRVHTMLSavingData&) override {}
    void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                 TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) override;
    // The three OOXML functions are called around one text run. Elements that enclose a run, such
    // as a simple field or a hyperlink, cannot be written inside it, so whatever is opened here
    // must be closed in SaveOOXMLAfterRun under the same conditions, or the XML is not well
    // formed.
    void SaveOOXMLBeforeRun(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                            TRVDocXSavingData& sd, bool hiddenParent) override;
    void SaveOOXML(QIODevice& stream, TCustomRVData& rvData, int itemNo, TRVDocXSavingData& sd,
                   bool hiddenParent) override;
    void SaveOOXMLAfterRun(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                           TRVDocXSavingData& sd, bool hiddenParent) override;
};

// Current page number and number of pages: the text follows the paginated build.
class TFxnRVPageNumberItem : public TFxnRVItemBase {
public:
    explicit TFxnRVPageNumberItem(TCustomRVData* rvData = nullptr);
    TFxnRVPageNumberItem(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    // Refreshes the label text; true when it changed.
    virtual bool UpdateText();
    // Measuring and painting both depend on the current text, which can change during pagination.
    // If the text were refreshed just while painting, a number going from "9" to "10" would no
    // longer fit the width reserved for it.
    int GetWidth(const TRVDisplayContext& ctx, TCustomRVData& rvData) override;
    bool Paint(const TRVDisplayContext& ctx, TCustomRVData& rvData, const QRectF& rect) override;
    void SaveToHTML(QIODevice&, TCustomRVData&, int, const QString&, TRVHTMLSavingData&) override;
    void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                 TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) override;
    void SaveOOXMLBeforeRun(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                            TRVDocXSavingData& sd, bool hiddenParent) override;
    void SaveOOXML(QIODevice& stream, TCustomRVData& rvData, int itemNo, TRVDocXSavingData& sd,
                   bool hiddenParent) override;
    void SaveOOXMLAfterRun(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                           TRVDocXSavingData& sd, bool hiddenParent) override;

protected:
    // The field name that word processors know, valid in RTF as well as OOXML, so the application
    // opening the file can work out the number itself. A descendant changes the field by
    // overriding this and inherits the writers.
    virtual const char* FieldName() const { return "PAGE"; }
};

// Differs from the current page number in two points, the text UpdateText produces and the field
// name; measuring, painting and all writers are inherited.
class TFxnRVTotalPagesNumberItem : public TFxnRVPageNumberItem {
public:
    explicit TFxnRVTotalPagesNumberItem(TCustomRVData* rvData = nullptr);
    TFxnRVTotalPagesNumberItem(TCustomRVData* rvData, const QString& AText, int TextStyleNo);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    bool UpdateText() override;

protected:
    const char* FieldName() const override { return "NUMPAGES"; }
};

// Pictures of image-map and barcode library items (not resizable; the name is the library id,
// the tag the picture's hyperlink). Every writer takes them as pictures; an image map adds its
// map to the HTML picture.
class TFxnRVItemLibPicture : public TRVGraphicItemInfo {
public:
    using TRVGraphicItemInfo::TRVGraphicItemInfo;
    // Descends from the library's picture item and not from TFxnRVItemBase, so there is no FData,
    // no hint and no stored library version here. Code handling library items in general has to
    // treat these kinds separately.
    bool GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const override;
    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVHTMLSavingData& sd) override;
    void SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int level,
                 TRVRTFSavingData& sd, TRVRTFDocType docType, bool hiddenParent) override;
    // RTF places its font and colour tables in the header, ahead of the text, so whatever SaveRTF
    // will refer to has to be collected here first.
    void FillRTFTables(TRVRTFTables& tables, std::vector<int>& listOverrideCounts,
                       TCustomRVData& rvData) override;
    void AsMarkdown(TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVMarkdownSavingData& sd, QString& markdown, bool& shouldEncode) override;
};

// Replaces just the HTML writer, since the clickable areas are expressed in HTML. RTF and Markdown
// output come from the parent and contain the picture without its areas.
class TFxnRVItemImageMap : public TFxnRVItemLibPicture {
public:
    explicit TFxnRVItemImageMap(TCustomRVData* rvData = nullptr);
    TFxnRVItemImageMap(TCustomRVData* rvData, TRVGraphic AImage, TRVVAlign AVAlign);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
    void SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo, const QString& text,
                    TRVHTMLSavingData& sd) override;
};

// Adds only constructors and Clone, so a barcode is measured, drawn and written as the parent's
// picture. The separate class keeps its style number apart from that of image maps.
class TFxnRVItemBarCode : public TFxnRVItemLibPicture {
public:
    explicit TFxnRVItemBarCode(TCustomRVData* rvData = nullptr);
    TFxnRVItemBarCode(TCustomRVData* rvData, TRVGraphic AImage, TRVVAlign AVAlign);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// The HTML areas of an image map text ("R|x1|y1|x2|y2|text|link|C|...").
QString ConvertImageMapTextToHtml(const QString& aMapText);

}  // namespace fxn

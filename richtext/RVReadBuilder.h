// Rich-text document readers: what every reader (RTF, DOCX, Markdown) shares while it builds
// items into a document. Styles are merged into the target's collections (a style is added only
// when no equal one exists), paragraphs are opened and closed, text runs in one style join, and
// table cells and note documents are entered and left as nested documents, never deeper than the
// native stream allows.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>

#include "richtext/RVData.h"
#include "richtext/RVTable.h"

namespace fxn {

// Decoders from code pages (Windows numbers, or iconv names) to UTF-16, opened once per code
// page while one reader reads; a byte a code page does not define becomes U+FFFD.
class TRVCodePageDecoder {
public:
    TRVCodePageDecoder() = default;
    ~TRVCodePageDecoder();
    TRVCodePageDecoder(const TRVCodePageDecoder&) = delete;
    TRVCodePageDecoder& operator=(const TRVCodePageDecoder&) = delete;
    QString Decode(const QByteArray& bytes, int codePage);
    // false when iconv does not know the name
    bool DecodeNamed(const QByteArray& bytes, const QByteArray& name, QString& out);

private:
    void* open(const QByteArray& name);
    std::map<QByteArray, void*> open_;
};

// Reader limits shared by every reader: input sizes and nesting of sub-documents.
constexpr qint64 RVReadMaxFileSize = qint64(256) * 1024 * 1024;
constexpr qint64 RVReadMaxTextFileSize = qint64(64) * 1024 * 1024;
constexpr int RVReadMaxTwips = 1000000;

struct TRVReadBuilderIndex;

// A field instruction as RTF and DOCX hold it: HYPERLINK (with \l, \t and \o), PAGE, NUMPAGES
// and SEQ (with \*); other fields keep their result text.
struct TRVReadField {
    enum Kinds { Other, Hyperlink, Page, NumPages, Seq } Kind = Other;
    QString Target, Extras;  // of a hyperlink
    QString SeqName;
    TRVSeqType SeqType = rvseqDecimal;

    static TRVReadField Parse(const QString& instruction);
    // Fields whose result a label item replaces.
    bool IsLabel() const { return Kind == Page || Kind == NumPages || Kind == Seq; }
    std::unique_ptr<TRVLabelItemInfo> MakeLabel(TCustomRVData& data, int textStyleNo) const;
};

class TRVReadBuilder {
public:
    // The checks every reader's entry makes: a target with a style, input within the limit
    // ("The RTF document is too large"); false with the error text otherwise.
    static bool CheckInput(const TCustomRVData& target, qint64 size, qint64 limit,
                           const QString& kind, QString& error);
    // The bytes of an input file within the limit, false with the error text otherwise.
    static bool ReadInputFile(const QString& fileName, qint64 limit, const QString& kind,
                              QByteArray& bytes, QString& error);

    TRVReadBuilder(TCustomRVData& target, TRVLoadFormat format);
    ~TRVReadBuilder();

    TRVStyle& Style() { return *style_; }
    const TRVStyle& Style() const { return *style_; }
    TRVLoadFormat Format() const { return format_; }
    // A length read in twips in the style's units, clamped to what a page can hold (about 700
    // inches either way), so that no later conversion overflows.
    int Units(int twips) const {
        return RVConvertLength(std::clamp(twips, -RVReadMaxTwips, RVReadMaxTwips), rvstuTwips,
                               style_->Units);
    }

    // Style indices for a style read from the document: the index of an equal style, else the
    // index of the appended copy.
    int TextStyleNo(const TFontInfo& font);
    int ParaStyleNo(const TParaInfo& para);
    // A list style: reuse on gives an equal existing list's index; off always appends (with a
    // fresh list id).
    int ListStyleNo(const TRVListInfo& list, bool reuse);
    // The id of the target's template of that name (exact, then without regard to case), -1.
    int TemplateIdByName(const QString& name) const;
    // The paragraph template of a heading level 1 to 9 ("heading N"), -1 without one.
    int HeadingTemplateId(int level) const;
    // Code (preformatted text, RVCode.h): a paragraph style made code, of the code template
    // where the target has one (indents are the caller's, after this), and a text style in the
    // code font.
    void ApplyCodePara(TParaInfo& para, const QString& language) const;
    void ApplyCodeFont(TFontInfo& font) const;

    // The document items go into: the target, or the innermost cell or note being read.
    TCustomRVData& Current() { return *levels_.back().data; }
    int Depth() const { return int(levels_.size()) - 1; }
    // Nested documents may be entered while this holds (cells and notes of deeper nesting come
    // in as paragraphs of the current document).
    bool CanNest() const;
    // Enters a nested document (a cell or note document): items go there until LeaveDocument.
    void EnterDocument(TCustomRVData& data);
    // Closes the nested document's paragraph (an empty document gets one empty paragraph).
    void LeaveDocument();

    // Paragraphs. StartParagraph closes an open one; text outside any paragraph opens one in
    // paragraph style 0.
    void StartParagraph(int paraNo);
    void EndParagraph();
    // For formats that hold code one paragraph per line (DOCX, RTF): ends the open paragraph as
    // code when its style is code (codeStyle) or, with fixedPitchIsCode, all its text is in
    // fixed-pitch fonts; a code paragraph right after another of the same style joins it as its
    // next line.
    void EndParagraphOfLines(bool codeStyle, bool fixedPitchIsCode);
    bool ParagraphOpen() const { return levels_.back().open; }
    // Sets the paragraph style of the open paragraph's items (readers that learn it at the end).
    void SetParagraphStyle(int paraNo);
    // Text in a text style; control characters are dropped, tabs become tab items, CR and LF
    // line breaks.
    void AddText(const QString& text, int styleNo);
    // A text run that is a hyperlink: the read-hyperlink hook may change its style and tag. A
    // target with a javascript:, vbscript: or data: scheme is dropped, the text kept.
    void AddLinkText(const QString& text, int styleNo, const QString& target,
                     const QString& extras);
    // An item inside the open paragraph (pictures, labels, notes, tabs).
    void AddInline(std::unique_ptr<TCustomRVItemInfo> item);
    // A full-paragraph item (a table, a horizontal line): closes the open paragraph.
    void AddBlock(std::unique_ptr<TCustomRVItemInfo> item, int paraNo);
    void AddTab(int styleNo);
    void AddLineBreak();
    void AddPageBreak();
    // An anchor before the next item (or at the end of the document).
    void AddAnchor(const QString& name);
    // With no paragraph open: the anchor waiting for the next item stays behind instead, at the
    // end of the paragraph before (an anchor that ends a part of the source belongs to it).
    // Nothing when no anchor waits or the last item is not text.
    void KeepAnchorBehind();
    bool AnchorWaiting() const { return bool(levels_.back().anchor); }
    // How many items were placed so far (at every level).
    quint64 ItemsPlaced() const { return placed_; }
    // A picture in the open paragraph; a link picture when the link target is safe (through
    // the read-hyperlink hook). width and height in style units, 0 for the natural size.
    void AddPicture(const TRVGraphic& picture, const QString& alt, const QString& fileName,
                    const QString& hint, const QString& link, const QString& extras, int width,
                    int height);
    // The picture an address names: a "data:" address decoded, a file (relative to base) read;
    // none for a remote address (never fetched), a missing file, or bytes that are no picture
    // format we know. A picture read from a file gives its absolute path in resolvedPath, so
    // that it keeps naming the file whatever the working folder.
    static TRVGraphic PictureFromAddress(const QString& address, const QString& base,
                                         QString* resolvedPath = nullptr);
    // While not empty (on this thread), a picture file is read only when it resolves, links
    // followed, inside this folder: importers of packages set their unpacked folder.
    static void SetPictureFileRoot(const QString& folder);
    // The picture files read (on this thread) since the last call from outside their document's
    // folder, named by an absolute path, a file: address or a climb out of it; importers list
    // them, so that an author importing someone else's document sees what it pulled in.
    static QStringList TakePicturesFromOutside();
    static QString PictureFileRoot();
    // While the open paragraph holds only a list marker, it stays open for the next content:
    // ending it does nothing, starting one continues it (a block of another reader opening a
    // list item). Released by the first item placed after the marker, or by ReleaseListMarker.
    void HoldListMarker();
    void ReleaseListMarker();
    // Whether no text has gone into the open paragraph yet (none open, or only a held marker).
    bool ParagraphBlank() const;
    // Drops the blanks ending the last paragraph's last text (a browser collapses them at the
    // end of a block).
    void TrimParagraphEnd();
    // A list paragraph: opens a paragraph starting with a marker of the list at that level;
    // the marker item, owned by the document being read.
    TRVMarkerItemInfo* StartListParagraph(int paraNo, int listNo, int level, int startFrom,
                                          bool reset);
    // The open paragraph's first `count` items are its list marker written as text (a bullet
    // or "1." and a tab, as some writers put lists in RTF): they give way to a marker of the
    // list at that level. False (nothing changed) when the paragraph holds no more than them.
    bool MarkerForLeadingItems(int count, int listNo, int level, int startFrom, bool reset);
    // Makes a list level show numbers ("1.", "2.", ...) or bullets; indents are the caller's.
    static void SetListLevelKind(TRVListLevel& level, bool ordered, int levelNo);

    // The target and extras a reader gives to the hyperlink hook: extras are the target frame
    // without a leading "_" and the title as the hint; false for a dropped link.
    static bool IsSafeLinkTarget(const QString& target);
    static QString LinkExtras(const QString& frame, const QString& title);

    // Call once reading is done: closes every open paragraph and moves pending anchors to the
    // end checkpoints; numbers list markers and notes.
    void Finish();

    // A link style: the text style with Jump on; in a target that uses style templates and has
    // a "Hyperlink" template, a style without a text template takes that one (its own
    // formatting kept).
    int JumpStyleNo(int styleNo);

private:
    struct Level {
        TCustomRVData* data;
        bool open = false;         // a paragraph is open
        bool hasItems = false;     // the open paragraph holds an item
        bool pendingBR = false;    // the next item starts a new line
        bool pendingPage = false;  // the next paragraph starts a page
        int paraNo = 0;
        int lastText = 0;
        std::unique_ptr<TRVCPInfo> anchor;
        bool heldMarker = false;  // the open paragraph holds only a marker kept for content
        size_t codeEnd = 0;       // the item count when the last code line ended (0: none)
    };
    void place(TCustomRVItemInfo& item);
    void push(std::unique_ptr<TCustomRVItemInfo> item);
    void closeLevel(Level& l);

    TRVStyle* style_;
    TRVDocument* root_;
    TRVLoadFormat format_;
    std::vector<Level> levels_;
    quint64 placed_ = 0;
    std::vector<int> jumpOf_;  // text style -> its link style (-1 unknown)
    std::unique_ptr<TRVReadBuilderIndex> index_;
};

// Builds a table from cells read row by row, then sets spans: cells are created with their
// table as owner and placed once the grid is known.
class TRVTableBuilder {
public:
    explicit TRVTableBuilder(TCustomRVData& owner);
    TRVTableItemInfo& Table() { return *table_; }
    // A new row; cells then come left to right.
    void AddRow();
    // A new cell in the last row with its spans (grid places covered from above are skipped
    // over; spans are clamped to the grid's bounds).
    // A cell read beforehand may be given (made with Table() as its owner).
    TRVTableCellData& AddCell(int colSpan = 1, int rowSpan = 1,
                              std::unique_ptr<TRVTableCellData> cell = nullptr);
    // A cell that continues the cell above it (a vertical merge): the cell above, when it starts
    // at the next grid place, grows by one row and true comes back; false otherwise.
    bool ContinueAbove(int colSpan = 1);
    int RowCount() const { return int(rows_.size()); }
    // The finished table (null when it has no cell).
    std::unique_ptr<TRVTableItemInfo> Finish();

private:
    struct Placed {
        std::unique_ptr<TRVTableCellData> cell;
        int col, colSpan, rowSpan;
    };
    int nextColumn();
    std::unique_ptr<TRVTableItemInfo> table_;
    std::vector<std::vector<Placed>> rows_;
    std::vector<int> coveredUntil_;  // per grid column: the first row not covered by a row span
    // per grid column: the row and index in its row of the last cell placed there
    std::vector<std::pair<int, int>> lastAt_;
    int col_ = 0;                                              // next grid column of the last row
    std::vector<std::unique_ptr<TRVTableCellData>> overflow_;  // cells beyond the widest grid
};

// Largest grid of a table read (columns, and places in all); further rows are dropped.
constexpr int RVReadMaxTableColumns = 1000;
constexpr qint64 RVReadMaxTablePlaces = 4000000;

}  // namespace fxn

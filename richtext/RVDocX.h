// Rich-text DOCX output: the package. One save writes every part into memory (the main document
// into a temporary file as it grows, when the target stream can be written in place) and adds it
// to the zip package (RVZip.h) in a fixed order: core properties, settings, numbering, headers
// and footers, the main document, font table, styles, the relationship parts, notes, package
// relationships and content types. Every XML part is the declaration line followed by one line
// of markup. A long document can be given in parts (TRVDocXParts), read back one at a time.
//
// File saves write a temporary file next to the target and replace the target only when the
// save succeeded, so a failed save leaves an existing file as it was.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "richtext/RVData.h"
#include "richtext/RVZip.h"

namespace fxn {

struct TRVRTFHeaderFooters;
class TRVDocXListRestarts;

// The parts that hold relationships of their own; the ordinal indexes their catalog.
enum TRVDocXPart {
    rvdocxpMain,
    rvdocxpNumbering,
    rvdocxpFootnotes,
    rvdocxpEndnotes,
    rvdocxpHeader,
    rvdocxpFooter,
    rvdocxpHeader1,
    rvdocxpFooter1,
    rvdocxpHeaderEven,
    rvdocxpFooterEven
};
constexpr int RVDocXPartCount = 10;

// Relationship targets of one part: hyperlinks in the order met (duplicates kept) and media.
class TRVDocXRelationCatalog {
public:
    std::unique_ptr<QStringList> Hyperlinks;
    std::unique_ptr<QStringList> Images;
    bool IsEmpty() const { return !Hyperlinks && !Images; }
    // Adds a hyperlink target; returns its 1-based number in this part.
    int AddHyperlink(const QString& target);
};

// Places where the owner may add markup (the root events' OnSaveDocXExtra).
enum TRVDocXSaveArea {
    rv_docxs_TextStyle,
    rv_docxs_ParaStyle,
    rv_docxs_ListStyle,
    rv_docxs_StyleTemplate,
    rv_docxs_StyleTemplateText,
    rv_docxs_StyleTemplatePara,
    rv_docxs_CellProps,
    rv_docxs_RowProps,
    rv_docxs_TableProps,
    rv_docxs_SectProps,
    rv_docxs_Settings,
    rv_docxs_CoreProperties
};

// The state of one save.
class TRVDocXSavingData {
public:
    explicit TRVDocXSavingData(TRVZipPacker* zip) : FZip(zip) {}

    // Adds a media entry "word/media/" + name; throws ERichViewError when the entry fails.
    void AddGraphic(const QByteArray& bytes, const QByteArray& name);

    TRVDocXRelationCatalog& Catalogs(TRVDocXPart part);
    TRVDocXRelationCatalog& CurCatalog() { return Catalogs(CurPart); }
    bool HasCatalog(TRVDocXPart part) const {
        return FCatalogs[part] && !FCatalogs[part]->IsEmpty();
    }

    TRVZipPacker* FZip;
    TRVDocXPart CurPart = rvdocxpMain;
    bool HasNumPics = false, HasBitmaps = false, HasIcons = false, HasPng = false;
    bool CurInTextBox = false;
    bool SavePageBreakBeforePara = false;
    int BookmarkIndex = 0, ImageIndex = 0, DrawingIndex = 0, BreakIndex = 0;
    int NoteBookmarkIndex = 0;
    int FootnoteIndex = 0, EndnoteIndex = 0;
    // Per list style: restart counts, then the numbering instance ids (see the numbering part).
    std::vector<int> ListOverrideOffsetsList1, ListOverrideOffsetsList2;
    // The header and footer slots written as parts.
    std::array<bool, 6> HeaderFooterWritten{};
    // Run and paragraph properties of the styles, built once per save.
    std::vector<std::optional<QByteArray>> RunPropsCache, ParaPropsCache;
    QByteArray FootnotesStream, EndnotesStream;
    QByteArray SectProps;
    // Where the main part's text goes as it grows (none: it is kept whole): the body writer
    // moves what it has written there between top-level paragraphs and tables.
    QIODevice* MainSpill = nullptr;

private:
    std::array<std::unique_ptr<TRVDocXRelationCatalog>, RVDocXPartCount> FCatalogs;
};

// The declaration line of every XML part (with CR LF).
extern const char* const RVDocXDeclaration;
// The namespace declarations of a root element, by the roots' prefix lists.
enum TRVDocXRoot { rvdxrDocument, rvdxrNotes, rvdxrStyles, rvdxrSettings, rvdxrCore };
QByteArray RVDocXNamespaces(TRVDocXRoot root);

// The bytes stored for a picture and their extension: bitmaps and icons become PNG (kept when the
// conversion fails), every other format is stored unchanged.
void RVDocXPictureForSaving(const TRVGraphicObject& g, QByteArray& bytes, QByteArray& ext);

// The part name of a header or footer slot ("header", "footer", "headerFirstPage", ...).
const char* RVDocXHeaderFooterName(int slot);

// The whole document (with its headers and footers when the options ask for them): the
// document's own, or the six bands given (a report's default, first-page and even-pages ones).
bool SaveDocXToStream(TRVDocument& doc, QIODevice& stream, bool selectionOnly = false,
                      const TRVRTFHeaderFooters* bands = nullptr);
// The same into a file, replaced only when the save succeeded.
bool SaveDocX(TRVDocument& doc, const QString& fileName, bool selectionOnly = false,
              const TRVRTFHeaderFooters* bands = nullptr);

// A document's items given in parts, so that a long document kept packed is read back one part
// at a time: With lends part k (0 to Count - 1) to the call as a document of the document's
// style sheet, root options and events, its lists and sequences numbered as in the whole
// document. The parts are read in order twice when the style sheet has lists (the numbering
// part comes first and counts the restarts of every part), else once: once too when the lender
// gives the restarts of every part, gathered in order while it read them before (Restarts). last
// is set when the part is not asked for again (the lender may free it).
struct TRVDocXParts {
    size_t Count = 0;
    std::function<void(size_t, bool last, const std::function<void(TCustomRVData&)>&)> With;
    const TRVDocXListRestarts* Restarts = nullptr;
};
// The document with the parts as its items (its own items are not written), the same bytes as
// the document holding them all would give.
bool SaveDocXToStream(TRVDocument& doc, const TRVDocXParts& parts, QIODevice& stream,
                      const TRVRTFHeaderFooters* bands = nullptr);
bool SaveDocX(TRVDocument& doc, const TRVDocXParts& parts, const QString& fileName,
              const TRVRTFHeaderFooters* bands = nullptr);

}  // namespace fxn

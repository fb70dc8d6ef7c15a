// The PDF document: catalog, page tree and pages, information, viewer settings, outlines,
// named destinations, links resolved when their destination comes, optional content groups,
// and direct writing to a stream page by page.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include "pdf/PdfEncryption.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfStructure.h"

class QIODevice;

namespace fxn {

class TPdfCanvas;
class TPdfDocument;

enum TPdfPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TPdfViewerPreference {
    vpHideToolbar,
    vpHideMenubar,
    vpHideWindowUI,
    vpFitWindow,
    vpCenterWindow,
    vpEnforcePrintScaling
};
// A set of viewer preferences: bit n stands for the preference of value n.
using TPdfViewerPreferences = unsigned;
enum TPDFPaperSize { psA4, psA5, psA3, psA2, psA1, psA0, psLetter, psLegal, psUserDefined };
enum TPdfDestinationType { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };
enum TPdfAnnotationSubType { asTextNotes, asLink };
enum TPdfAnnotationBorder { abSolid, abDashed, abBeveled, abInset, abUnderline };

// A rectangle in PDF units (points, y upwards).
struct TPdfRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TPdfBox {
    float Left = 0, Top = 0, Width = 0, Height = 0;
};

// The text state of a page.
struct TPdfPageTextState {
    double WordSpace = 0, CharSpace = 0, FontSize = 0, Leading = 0, HorizontalScaling = 100;
    TPdfFont* Font = nullptr;
};

// A page: its dictionary and the text state the canvas keeps for it.
class TPdfPage : public TPdfDictionary {
public:
    // A page of the document's default size, written at the end of the file (the document
    // registers it; the registry owns it).
    explicit TPdfPage(TPdfDocument* doc);
    // The size from the media box, in points.
    int PageWidth() const;
    int PageHeight() const;
    void SetPageWidth(int value);
    void SetPageHeight(int value);
    bool PageLandscape() const { return PageHeight() < PageWidth(); }
    // Swaps width and height when the orientation changes.
    void SetPageLandscape(bool value);

    // Text state; the setters raise EPdfInvalidValue with their name for values out of range.
    void SetWordSpace(double value);          // 0 or more
    void SetCharSpace(double value);          // -30 to 300
    void SetFontSize(double value);           // 0 to 2000
    void SetLeading(double value);            // 0 to 300
    void SetHorizontalScaling(double value);  // clamped to 10 to 300
    double WordSpace() const { return textState().WordSpace; }
    double CharSpace() const { return textState().CharSpace; }
    double FontSize() const { return textState().FontSize; }
    double Leading() const { return textState().Leading; }
    double HorizontalScaling() const { return textState().HorizontalScaling; }
    // The font the canvas selected last (none before the first); the page does not own it.
    TPdfFont* Font() const { return textState().Font; }
    void SetFont(TPdfFont* font) { textState().Font = font; }

    TPdfDocument* Doc() const { return fDoc; }
    // The "MediaBox" array, owned by the page's dictionary; none once the page is written
    // ahead (its size stays readable, and must not change any more).
    TPdfArray* MediaBox() const { return FMediaBox; }
    // Writes the page's entries ahead (TPdfDictionary::WriteAhead) and lets go of its box and
    // its text state (which reads as at the start afterwards).
    void WriteAhead();

private:
    TPdfDocument* fDoc;
    TPdfArray* FMediaBox = nullptr;
    int FWidth = 0, FHeight = 0;
    // Made when first set: a long document's pages written ahead hold none.
    using TextState = TPdfPageTextState;
    static inline const TextState kInitialText{};
    const TextState& textState() const { return FText ? *FText : kInitialText; }
    TextState& textState() {
        if (!FText) FText = std::make_unique<TextState>();
        return *FText;
    }
    std::unique_ptr<TextState> FText;
};

class TPdfDestination {
public:
    // A destination on the document's current page; raises EPdfInvalidOperation
    // "TPdfDestination" without a document and "GetPage" without a current page.
    explicit TPdfDestination(TPdfDocument* doc);
    // The destination array: page reference, type name and the type's values.
    std::unique_ptr<TPdfArray> GetValue() const;
    TPdfDestinationType DestinationType = dtXYZ;
    // The page that was current when the destination was made.
    TPdfPage* Page() const { return FPage; }
    // Coordinates: a negative value is stored as -1.
    void SetLeft(int v) { FValues[0] = v < 0 ? -1 : v; }
    void SetTop(int v) { FValues[1] = v < 0 ? -1 : v; }
    void SetRight(int v) { FValues[2] = v < 0 ? -1 : v; }
    void SetBottom(int v) { FValues[3] = v < 0 ? -1 : v; }
    int Left() const { return FValues[0]; }
    int Top() const { return FValues[1]; }
    int Right() const { return FValues[2]; }
    int Bottom() const { return FValues[3]; }
    // The size of its page, or the document's default size without a media box.
    int PageWidth() const;
    int PageHeight() const;
    // 0 to 10; raises EPdfInvalidValue "Zoom<0" or "Zoom>10".
    void SetZoom(double value);
    double Zoom() const { return FZoom; }

private:
    TPdfDocument* FDoc;
    TPdfPage* FPage;
    int FValues[4] = {0, 0, 0, 0};
    double FZoom = 1.0;
};

class TPdfOutlineEntry : public TPdfDictionaryWrapper {
public:
    // An entry under parent (none only for the root); raises EPdfInvalidValue "CreateEntry"
    // when a child entry has no parent.
    TPdfOutlineEntry(TPdfOutlineEntry* parent, TPdfDocument* doc, bool isRoot = false);
    // Appends a child; with a topPosition of 0 or more it gets an XYZ destination on the current
    // page ("TPdfDocument.Document is null" without one). The document owns the child.
    TPdfOutlineEntry* AddChild(int topPosition = -1);
    // Writes the entry's links and counts into its dictionary, then its children and siblings.
    virtual void Save();
    // Writes the entry's own links and counts into its dictionary.
    virtual void Fill();

    // The tree: parent, siblings and first and last child (none where there is none).
    TPdfOutlineEntry* Parent() const { return FParent; }
    TPdfOutlineEntry* Next() const { return FNext; }
    TPdfOutlineEntry* Prev() const { return FPrev; }
    TPdfOutlineEntry* First() const { return FFirst; }
    TPdfOutlineEntry* Last() const { return FLast; }
    // The number of descendants, counted when the outline is written (negated while closed).
    int Count() const { return FCount; }
    // The entry's destination (owned by the document), none for an entry without one.
    TPdfDestination* Dest = nullptr;
    QString Title;
    bool Opened = false;
    int Level = 0;

protected:
    TPdfOutlineEntry *FParent, *FNext = nullptr, *FPrev = nullptr, *FFirst = nullptr,
                               *FLast = nullptr;
    TPdfDocument* FDoc;
    int FCount = 0;
    // Counts the descendants of every entry of the document when an entry was added since.
    void countDescendants();
};

// The root of the outline tree: writes the total count and its first and last entry.
class TPdfOutlineRoot : public TPdfOutlineEntry {
public:
    explicit TPdfOutlineRoot(TPdfDocument* doc);
    void Save() override;
    void Fill() override;
};

// The document information; texts are written as text strings, empty when absent.
class TPdfInfo : public TPdfDictionaryWrapper {
public:
    QString Author() const;
    void SetAuthor(const QString& v);
    QString Creator() const;
    void SetCreator(const QString& v);
    QString Title() const;
    void SetTitle(const QString& v);
    QString Subject() const;
    void SetSubject(const QString& v);
    QString Keywords() const;
    void SetKeywords(const QString& v);
    // Dates are written in UTC ("D:yyyymmddhhnnssZ"); the getters give an invalid date when the
    // entry is missing or malformed.
    QDateTime CreationDate() const;
    void SetCreationDate(const QDateTime& v);
    QDateTime ModDate() const;
    void SetModDate(const QDateTime& v);
    // The date text "D:yyyymmddhhnnssZ" of a date, in UTC; and back (invalid when malformed).
    static QByteArray PdfDate(const QDateTime& v);
    static QDateTime ParsePdfDate(const QByteArray& text);
};

// The catalog's settings. Reading an absent or unknown value gives the first of its kind.
class TPdfCatalog : public TPdfDictionaryWrapper {
public:
    explicit TPdfCatalog(TPdfDocument* owner) : FOwner(owner) {}
    // The destination shown on opening (not owned), none for the viewer's default.
    TPdfDestination* OpenAction = nullptr;
    TPdfPageLayout PageLayout() const;
    void SetPageLayout(TPdfPageLayout v);
    TPdfPageMode PageMode() const;
    void SetPageMode(TPdfPageMode v);
    // Kept in the viewer preferences; pmUseNone and pmFullScreen remove it.
    TPdfPageMode NonFullScreenPageMode() const;
    void SetNonFullScreenPageMode(TPdfPageMode v);
    // The set of preferences present; writing a set adds its members and removes the others
    // (enforced print scaling raises the format to 1.6), so read, add and write back.
    TPdfViewerPreferences ViewerPreference() const;
    void SetViewerPreference(TPdfViewerPreferences v);
    // The root page tree node; raises EPdfInvalidOperation "GetPages" when absent.
    TPdfDictionary* Pages() const;
    void SetPages(TPdfDictionary* v);

private:
    TPdfDocument* FOwner;
};

class TPdfOptionalContentGroup : public TPdfDictionary {
public:
    using TPdfDictionary::TPdfDictionary;
};

// The document. Typical use: create, set information and settings, SaveToStreamDirectBegin,
// then for each page AddPage, draw on Canvas, SaveToStreamDirectPageFlush; then
// SaveToStreamDirectEnd. The document owns every object it creates.
class TPdfDocument {
public:
    // codePage 0 selects code page 1252 (the system's locale is UTF-8, so the Western code page
    // is the default); the document takes ownership of encryption (which may be none).
    // Encryption together with PDF/A-1 raises EPdfInvalidOperation.
    TPdfDocument(bool useOutlines = false, int codePage = 0, bool pdfa1 = false,
                 std::unique_ptr<TPdfEncryption> encryption = nullptr);
    virtual ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    // Drops all content and starts an empty document with the same settings.
    void NewDoc();
    // Appends a page of the default size and points the canvas at it.
    virtual TPdfPage* AddPage();
    // Writes the whole document; needs a current page ("GetPage").
    virtual void SaveToStream(QIODevice* stream, const QDateTime& forceModDate = {});
    // Writes to a file (created or replaced once complete); false on any failure, which leaves
    // an earlier file of that name as it was.
    bool SaveToFile(const QString& fileName);
    // Direct writing: the header now, pages as they are flushed, the rest at the end. The
    // stream is not owned and must stay open until SaveToStreamDirectEnd.
    void SaveToStreamDirectBegin(QIODevice* stream, const QDateTime& forceModDate = {});
    // Writes every finished object that need not wait for the end; with flushCurrentPageNow the
    // current page's dictionary too. When streams among them are deflated, that happens on a
    // thread of the document and the objects are written at the next flush or at the end (the
    // same bytes in the same order): a flushed object must not change afterwards.
    virtual void SaveToStreamDirectPageFlush(bool flushCurrentPageNow = false);
    void SaveToStreamDirectEnd();

    // A page tree node, the last kid of parent ("Pages") or else the catalog's root node.
    TPdfDictionary* CreatePages(TPdfDictionary* parent);
    // An annotation of the current page ("GetPage" without one), written at the end.
    TPdfDictionary* CreateAnnotation(TPdfAnnotationSubType type, const TPdfRect& rect,
                                     TPdfAnnotationBorder borderStyle = abSolid,
                                     double borderWidth = 1);
    // A link to a named destination; resolved now or when the bookmark is created. In a tagged
    // document structKey names the link element of the current page whose text the link covers
    // (TPdfStructure::AttachAnnotation; 0: none).
    TPdfDictionary* CreateLink(const TPdfRect& rect, const QString& bookmarkName,
                               TPdfAnnotationBorder borderStyle = abSolid, double borderWidth = 1,
                               uint64_t structKey = 0);
    TPdfDictionary* CreateHyperLink(const TPdfRect& rect, const QString& url,
                                    TPdfAnnotationBorder borderStyle = abSolid,
                                    double borderWidth = 1, uint64_t structKey = 0);
    // A destination on the current page, owned by the document.
    TPdfDestination* CreateDestination();
    // A named destination at a height of the current page; an empty or repeated name raises
    // EPdfInvalidValue, no current page EPdfInvalidOperation.
    void CreateBookMark(double topPosition, const QString& bookmarkName);
    // An outline entry at a level (1 = top); none when outlines are off.
    TPdfOutlineEntry* CreateOutline(const QString& title, int level, double topPosition);
    // An optional content group under parent in the viewer's order (none when optional content is
    // off); an invisible group starts hidden. A radio group shows one of its groups at a time.
    TPdfOptionalContentGroup* CreateOptionalContentGroup(TPdfOptionalContentGroup* parent,
                                                         const QString& title, bool visible);
    void CreateOptionalContentRadioGroup(const std::vector<TPdfOptionalContentGroup*>& groups);
    // Images and forms by name. RegisterXObject names a registered XObject (-1 when it has a name
    // already; EPdfInvalidValue for none, no XObject or a name in use); AddXObject registers a new
    // one (owned by the registry) first. GetXObject gives none, GetXObjectIndex -1 for an unknown
    // name.
    int RegisterXObject(TPdfObject* object, const QByteArray& name);
    int AddXObject(const QByteArray& name, std::unique_ptr<TPdfXObject> object);
    TPdfXObject* GetXObject(const QByteArray& name) const;
    int GetXObjectIndex(const QByteArray& name) const;

    // The one canvas, drawing on the last added page (owned by the document).
    TPdfCanvas* Canvas() const { return FCanvas.get(); }
    // The information, catalog, registry and trailer of the current document (owned by it).
    TPdfInfo* Info();
    TPdfCatalog* Root() const { return FRoot.get(); }
    // Raises EPdfInvalidOperation "TPdfDocument.Document is null" when outlines are off.
    TPdfOutlineRoot* OutlineRoot() const;
    TPdfXref* Xref() const { return FXref.get(); }
    TPdfTrailer* Trailer() const { return FTrailer.get(); }
    // The last added page, none before the first; every page in creation order.
    TPdfPage* CurrentPage() const { return fRawPages.empty() ? nullptr : fRawPages.back(); }
    const std::vector<TPdfPage*>& RawPages() const { return fRawPages; }

    // Settings. The default page size applies to pages added afterwards; setting a width or
    // height makes the paper size user-defined, setting a paper size sets both.

    int DefaultPageWidth() const { return FDefaultPageWidth; }
    void SetDefaultPageWidth(int v);
    int DefaultPageHeight() const { return FDefaultPageHeight; }
    void SetDefaultPageHeight(int v);
    bool DefaultPageLandscape() const { return FDefaultPageHeight < FDefaultPageWidth; }
    void SetDefaultPageLandscape(bool v);
    TPDFPaperSize DefaultPaperSize() const { return FDefaultPaperSize; }
    void SetDefaultPaperSize(TPDFPaperSize v);
    TPdfCompressionMethod CompressionMethod() const { return FCompressionMethod; }
    void SetCompressionMethod(TPdfCompressionMethod v) { FCompressionMethod = v; }
    // Font embedding: TrueType fonts are embedded as subsets unless whole embedding is asked for;
    // archiving documents embed every TrueType font.
    bool EmbeddedTTF() const { return fEmbeddedTTF; }
    void SetEmbeddedTTF(bool v) { fEmbeddedTTF = v; }
    bool EmbeddedWholeTTF() const { return fEmbeddedWholeTTF; }
    void SetEmbeddedWholeTTF(bool v) { fEmbeddedWholeTTF = v; }
    // Installed font names never embedded / always embedded whole (case-sensitive).
    QStringList& EmbeddedTTFIgnore() { return fEmbeddedTTFIgnore; }
    QStringList& EmbeddedWholeTTFForce() { return fEmbeddedWholeTTFForce; }
    bool UseOutlines() const { return FUseOutlines; }
    bool UseOptionalContent() const { return FUseOptionalContent; }
    // Setting it starts a new document.
    void SetUseOptionalContent(bool v);
    int CodePage() const { return FCodePage; }
    int CharSet() const { return FCharSet; }
    bool StandardFontsReplace() const { return FStandardFontsReplace; }
    // Stays false unless the character set is 0 (ANSI).
    void SetStandardFontsReplace(bool v) { FStandardFontsReplace = v && FCharSet == 0; }
    bool UseUniscribe() const { return fUseUniscribe; }
    // Shapes complex scripts and right-to-left text (with HarfBuzz and fribidi).
    void SetUseUniscribe(bool v) { fUseUniscribe = v; }
    bool UseFontFallBack() const { return fUseFontFallBack; }
    void SetUseFontFallBack(bool v) { fUseFontFallBack = v; }
    // The installed font used for characters the page's font lacks (empty / -1 when none;
    // setting a name that is not installed clears it).
    QString FontFallBackName() const;
    void SetFontFallBackName(const QString& name);
    int FontFallBackIndex() const { return fFontFallBackIndex; }
    // The resolution device coordinates are given in (fixed: no screen is asked).
    int ScreenLogPixels() const { return FScreenLogPixels; }
    bool PDFA1() const { return fPDFA1; }
    // Setting it starts a new document.
    void SetPDFA1(bool v);
    // A tagged document: marked content (pagerecord::Mark) played into its pages makes the
    // structure tree, written at the end; the catalog says the document is marked, each page
    // names its entry of the parent tree and orders its annotations by the structure. Setting
    // it starts a new document.
    bool Tagged() const { return fTagged; }
    void SetTagged(bool v);
    // The structure being made, none unless tagged.
    TPdfStructure* Structure() const { return fStructure.get(); }
    // True from format 1.5 on (cross-reference stream); setting it selects 1.5 or 1.4 unless the
    // document is at 1.6.
    bool GeneratePDF15File() const { return fFileFormat >= pdf15; }
    void SetGeneratePDF15File(bool v);
    TPdfFileFormat FileFormat() const { return fFileFormat; }
    // Raises the format level (never lowers it).
    void RaiseFileFormat(TPdfFileFormat level) { fFileFormat = std::max(fFileFormat, level); }
    // The encryption (owned), none for a plain document; the 16-byte file identifier (empty
    // unless encrypted or archiving).
    TPdfEncryption* Encryption() const { return fEncryption.get(); }
    QByteArray FileID() const { return fFileID; }

    // Installed fonts: sorted names and lookup (-1 when not installed).
    const QStringList& TrueTypeFonts() const { return FTrueTypeFonts; }
    int FindTrueTypeFontIndex(const QString& name);
    // The FreeType library the document's fonts are opened with (owned by the document).
    FT_Library FontLibrary() const { return fFontLibrary; }
    // Appends a font to the font list, giving it the next short cut "F<n>".
    template <class T>
    T* AddFont(std::unique_ptr<T> font) {
        T* raw = font.get();
        AppendFont(std::move(font));
        return raw;
    }
    // Every font in creation order (owned by the document).
    const std::vector<std::unique_ptr<TPdfFont>>& Fonts() const { return FFontList; }

    // The bytes written ahead of their place in the file.
    TPdfAheadStore& AheadStore() { return *fAheadStore; }

    // The object being written (selects the encryption key).
    void SetCurrentObject(int number, int generation) {
        fCurrentObjectNumber = number;
        fCurrentGenerationNumber = generation;
    }
    int CurrentObjectNumber() const { return fCurrentObjectNumber; }
    int CurrentGenerationNumber() const { return fCurrentGenerationNumber; }
    // Called by the encryption when it is attached.
    void SetEncryptionObject(std::unique_ptr<TPdfDictionary> dict);
    // The archiving additions (none unless PDF/A-1).
    TPdfStream* MetaData() const { return FMetaData; }
    TPdfArray* OutputIntents() const { return FOutputIntents; }
    TPdfDictionary* StructTree() const { return FStructTree; }

    // Takes ownership of a wrapper.
    template <class T>
    T* Own(std::unique_ptr<T> object) {
        T* raw = object.get();
        FObjectList.push_back(std::shared_ptr<void>(std::move(object)));
        return raw;
    }

    // Named destinations (case-sensitive), and the links still waiting for theirs.
    std::map<QString, TPdfDestination*> fBookMarks;
    // Links made before their bookmark, by the bookmark's name.
    QHash<QString, std::vector<TPdfDictionary*>> fMissingBookmarks;
    // Annotations (and their actions) are written at the end, but a page flush writes their
    // entries ahead (TPdfAheadStore) and frees them: a long document's links, kept whole to the
    // end, would cost more than the rest of it; a caller keeps no annotation past the next
    // flush. A link waiting for its bookmark is kept and gets its destination, its last entry,
    // written ahead at the flush after the bookmark is made.
    std::vector<TPdfDictionary*> fAhead;
    std::unordered_set<TPdfDictionary*> fWaiting;
    // The pages before the current one are complete (their links are made before the next page
    // is added): a flush writes them ahead too, up to this one.
    size_t fPagesAhead = 0;
    // A document written page by page fills each outline entry's dictionary as it is written
    // and empties it again, rather than holding the whole outline's at the end.
    bool fOutlineFilledWhenWritten = false;
    bool fOutlineCounted = true;  // no entry added since the descendants were counted

private:
    friend class TPdfOutlineEntry;
    void AppendFont(std::unique_ptr<TPdfFont> font);
    void attachLink(TPdfDictionary* link, uint64_t structKey);
    void WritePending(bool all);
    void writeDeferred();
    // Notes an object just written, to be freed when nothing may write to it any more.
    void written(int entry);
    void freeWritten();
    void AddPdfA1();
    void WriteMetaData();

    std::unique_ptr<TPdfCatalog> FRoot;
    TPdfDictionary* FCurrentPages = nullptr;
    TPdfArray* FOutputIntents = nullptr;
    TPdfStream* FMetaData = nullptr;
    std::unique_ptr<TPdfCanvas> FCanvas;
    std::unique_ptr<TPdfTrailer> FTrailer;
    std::unique_ptr<TPdfXref> FXref;
    std::unique_ptr<TPdfInfo> FInfo;
    std::vector<std::unique_ptr<TPdfFont>> FFontList;
    std::vector<std::shared_ptr<void>> FObjectList;
    // Destinations and outline entries, one of each per topic of a long document, held in place
    // rather than each in an allocation of its own with an owner's record.
    std::deque<TPdfDestination> fDestinations;
    std::deque<TPdfOutlineEntry> fOutlineEntries;
    TPdfOutlineRoot* FOutlineRoot = nullptr;
    TPdfDictionary* FStructTree = nullptr;
    bool fTagged = false;
    std::unique_ptr<TPdfStructure> fStructure;
    std::vector<std::pair<QByteArray, TPdfXObject*>> FXObjectList;
    int FDefaultPageWidth = 595, FDefaultPageHeight = 842;
    TPDFPaperSize FDefaultPaperSize = psA4;
    TPdfCompressionMethod FCompressionMethod = cmFlateDecode;
    bool FUseOutlines;
    bool FUseOptionalContent = false;
    int FCharSet = 0;
    int FCodePage = 1252;
    QStringList FTrueTypeFonts;
    QString FTrueTypeFontLastName;
    int FTrueTypeFontLastIndex = -1;
    int FScreenLogPixels = 96;
    bool FStandardFontsReplace = false;
    bool fEmbeddedTTF = true;
    bool fEmbeddedWholeTTF = false;
    QStringList fEmbeddedTTFIgnore, fEmbeddedWholeTTFForce;
    std::vector<TPdfPage*> fRawPages;
    bool fUseUniscribe = false;
    bool fUseFontFallBack = true;
    int fFontFallBackIndex = -1;
    TPdfOutlineEntry* fLastOutline = nullptr;
    TPdfFileFormat fFileFormat = pdf13;
    bool fPDFA1;
    std::unique_ptr<PdfPipelineDevice> fSaveToStreamDest;
    std::unique_ptr<TPdfWrite> fSaveToStreamWriter;
    int fPendingFrom = 1;  // the first object a page flush has not looked at
    // The objects of the last page flush that deflated a stream, written at the next flush or
    // at the end, in their order (each non-stream's text taken at its flush), so the streams are
    // deflated on fDeflater while the next page is drawn.
    struct Deferred {
        int entry = 0;
        bool stream = false;
        QByteArray text;
    };
    std::vector<Deferred> fDeferred;
    std::unique_ptr<TPdfAheadStore> fAheadStore;
    // Page contents written but kept while the canvas may still draw on them.
    std::vector<int> fWrittenContents;
    std::unique_ptr<PdfDeflateThread> fDeflater;
    std::unique_ptr<TPdfEncryption> fEncryption;
    QByteArray fFileID;
    std::unique_ptr<TPdfDictionary> fEncryptionObject;
    int fCurrentObjectNumber = 0, fCurrentGenerationNumber = 0;
    FT_Library fFontLibrary = nullptr;
};

}  // namespace fxn

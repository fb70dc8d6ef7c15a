// The PDF document: pages, navigation, information and direct writing.
#include "pdf/PdfDocument.h"
#include "platform/files/SaveFile.h"

#include <cmath>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QTimeZone>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdf/PdfA1.h"
#include "pdf/PdfCanvas.h"

namespace fxn {

namespace {

// Indexed by TPdfPageLayout: SetPageLayout writes the name at the enum's value and PageLayout
// casts the matching index back, so the order here must follow the enum. kModeNames works the same
// way for TPdfPageMode.
const char* const kLayoutNames[] = {"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight"};
const char* const kModeNames[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
// Entry k belongs to bit k of TPdfViewerPreferences. The first five keys are written as booleans;
// the last, PrintScaling, takes a name, so SetViewerPreference depends on it staying at index 5.
const char* const kPreferenceKeys[] = {"HideToolbar", "HideMenubar",  "HideWindowUI",
                                       "FitWindow",   "CenterWindow", "PrintScaling"};
// Indexed by DestinationType, so the order must follow that enum; GetValue picks the numbers that
// come after the name by the same value.
const char* const kDestinationNames[] = {"XYZ",  "Fit",  "FitH",  "FitV",
                                         "FitR", "FitB", "FitBH", "FitBV"};
const char* const kAnnotationNames[] = {"Text", "Link"};
const char* const kBorderNames[] = {"S", "D", "B", "I", "U"};
// Portrait width and height in points, indexed by TPDFPaperSize. SetDefaultPaperSize keeps
// psUserDefined away from this table, as it has no row here.
const int kPaperSizes[8][2] = {{595, 842},   {419, 595},   {842, 1190}, {1190, 1683},
                               {1683, 2382}, {2382, 3369}, {612, 792},  {612, 1008}};

// The Windows character set of a code page.
int CharSetOfCodePage(int codePage) {
    // Code pages without a case give 0, among them 1252, which the constructor uses when it is
    // given code page 0.
    switch (codePage) {
        case 1250:
            return 238;
        case 1251:
            return 204;
        case 1253:
            return 161;
        case 1254:
            return 162;
        case 1255:
            return 177;
        case 1256:
            return 178;
        case 1257:
            return 186;
        case 1258:
            return 163;
        case 874:
            return 222;
        case 932:
            return 128;
        case 936:
            return 134;
        case 949:
            return 129;
        case 950:
            return 136;
        default:
            return 0;
    }
}

}  // namespace

// ---- pages

TPdfPage::TPdfPage(TPdfDocument* doc) : TPdfDictionary(doc->Xref()), fDoc(doc) {
    // WritePending passes over such objects on a page flush, so annotations and other entries can
    // still be added. The page is written at the end, or earlier when a flush is asked to include
    // the current page and clears the flag.
    FSaveAtTheEnd = true;
    auto box = std::make_unique<TPdfArray>(
        doc->Xref(),
        std::initializer_list<int>{0, 0, doc->DefaultPageWidth(), doc->DefaultPageHeight()});
    // A plain pointer into the array, which the page dictionary owns after AddItem below.
    // SetPageWidth and SetPageHeight reach items 2 and 3 of the box through it.
    FMediaBox = box.get();
    FWidth = doc->DefaultPageWidth();
    FHeight = doc->DefaultPageHeight();
    AddItem("MediaBox", std::move(box));
}

// Read from the cached number and not from the media box, because WriteAhead lets go of the box
// while destinations may still ask for the size of an earlier page.
int TPdfPage::PageWidth() const {
    return FWidth;
}

int TPdfPage::PageHeight() const {
    return FHeight;
}

// Keeps the box entry and the cached width equal. Once WriteAhead has cleared FMediaBox the call
// changes nothing, so a size must be set before the page is written ahead.
void TPdfPage::SetPageWidth(int value) {
    if (auto* n = FMediaBox ? dynamic_cast<TPdfNumber*>(FMediaBox->Items(2)) : nullptr)
        FWidth = n->Value = value;
}

void TPdfPage::SetPageHeight(int value) {
    if (auto* n = FMediaBox ? dynamic_cast<TPdfNumber*>(FMediaBox->Items(3)) : nullptr)
        FHeight = n->Value = value;
}

// Called by the page flush for pages that are no longer the newest. After the dictionary has been
// written ahead the box pointer may not be used again, so it is cleared, which turns the size
// setters into no-ops; the page's text state is dropped as well.
void TPdfPage::WriteAhead() {
    TPdfDictionary::WriteAhead(fDoc);
    FMediaBox = nullptr;
    FText.reset();
}

void TPdfPage::SetPageLandscape(bool value) {
    if (value == PageLandscape()) return;
    // Saved first because SetPageWidth overwrites the old width. A page of 595 x 842 becomes 842 x
    // 595.
    const int w = PageWidth();
    SetPageWidth(PageHeight());
    SetPageHeight(w);
}

void TPdfPage::SetWordSpace(double value) {
    if (value < 0) throw EPdfInvalidValue(QStringLiteral("SetWordSpace"));
    textState().WordSpace = value;
}

void TPdfPage::SetCharSpace(double value) {
    // Both limits are allowed values: -30 and 300 pass, -30.5 raises. The value is checked before
    // it is stored, so a refused call leaves the text state as it was.
    if (value < -30 || value > 300) throw EPdfInvalidValue(QStringLiteral("SetCharSpace"));
    textState().CharSpace = value;
}

void TPdfPage::SetFontSize(double value) {
    if (value < 0 || value > 2000) throw EPdfInvalidValue(QStringLiteral("SetFontSize"));
    textState().FontSize = value;
}

void TPdfPage::SetLeading(double value) {
    if (value < 0 || value > 300) throw EPdfInvalidValue(QStringLiteral("SetLeading"));
    textState().Leading = value;
}

void TPdfPage::SetHorizontalScaling(double value) {
    // Unlike the other text state setters this one brings the value into range and does not raise:
    // 5 is stored as 10 and 400 as 300.
    textState().HorizontalScaling = std::clamp(value, 10.0, 300.0);
}

// ---- destinations

TPdfDestination::TPdfDestination(TPdfDocument* doc) : FDoc(doc) {
    if (!doc) throw EPdfInvalidOperation(QStringLiteral("TPdfDestination"));
    // The destination is tied to the page that is current now; pages added later do not move it.
    // Without a page it cannot be made.
    FPage = doc->CurrentPage();
    if (!FPage) throw EPdfInvalidOperation(QStringLiteral("GetPage"));
}

// Builds a new array on each call, so one destination can serve several links, each with its own
// copy. The page comes first, then the kind, then the numbers that kind needs: an XYZ destination
// with left 0, top 700 and zoom 0 gives the page, /XYZ, 0, 700, 0.
std::unique_ptr<TPdfArray> TPdfDestination::GetValue() const {
    auto a = std::make_unique<TPdfArray>(FDoc->Xref());
    a->AddItem(static_cast<TPdfObject*>(FPage));
    a->AddItem(std::make_unique<TPdfName>(kDestinationNames[DestinationType]));
    const auto num = [&](int v) { a->AddItem(std::make_unique<TPdfNumber>(v)); };
    switch (DestinationType) {
        case dtXYZ:
            num(Left());
            num(Top());
            // In PDF a zoom of 0 tells the viewer to keep its current zoom, and a negative FZoom
            // is written the same way.
            a->AddItem(std::make_unique<TPdfReal>(FZoom < 0 ? 0 : FZoom));
            break;
        case dtFitH:
        case dtFitBH:
            num(Top());
            break;
        case dtFitV:
        case dtFitBV:
            num(Left());
            break;
        case dtFitR:
            // FitR takes its edges in the order left, bottom, right, top, as the PDF format lays
            // down.
            num(Left());
            num(Bottom());
            num(Right());
            num(Top());
            break;
        case dtFit:
        case dtFitB:
            break;
    }
    return a;
}

int TPdfDestination::PageWidth() const {
    return FPage ? FPage->PageWidth() : FDoc->DefaultPageWidth();
}

int TPdfDestination::PageHeight() const {
    return FPage ? FPage->PageHeight() : FDoc->DefaultPageHeight();
}

// The zoom is a factor, not a percentage: 1 is full size and 10, the largest value accepted, is
// 1000 %.
void TPdfDestination::SetZoom(double value) {
    if (value < 0) throw EPdfInvalidValue(QStringLiteral("Zoom<0"));
    if (value > 10) throw EPdfInvalidValue(QStringLiteral("Zoom>%1").arg(10));
    FZoom = value;
}

// ---- outlines

namespace {

// An outline entry's dictionary, filled when it is written if its document says so.
class TPdfOutlineDictionary : public TPdfDictionary {
public:
    // Keeps a plain pointer to the entry, so the entry must stay at its address until the
    // dictionary has been written.
    TPdfOutlineDictionary(TPdfDocument* doc, TPdfOutlineEntry* entry)
        : TPdfDictionary(doc->Xref()), FDoc(doc), FEntry(entry) {}
    // With fOutlineFilledWhenWritten set, the entry's items exist just while they are being
    // written, so a long outline does not hold all its filled dictionaries at once. Otherwise Save
    // has filled the dictionary beforehand and it is written as it stands.
    void WriteBody(TPdfWrite& w) override {
        if (!FDoc->fOutlineFilledWhenWritten) return TPdfDictionary::WriteBody(w);
        // Marks where the filled items begin. With 1 item before Fill and 4 after it, the loop
        // below removes the last three and leaves the first. This relies on Fill adding its keys
        // at the end.
        const int own = ItemCount();
        FEntry->Fill();
        TPdfDictionary::WriteBody(w);
        while (ItemCount() > own) RemoveItem(Items(ItemCount() - 1).FKey.Value);
    }

private:
    TPdfDocument* FDoc;
    TPdfOutlineEntry* FEntry;
};

}  // namespace

TPdfOutlineEntry::TPdfOutlineEntry(TPdfOutlineEntry* parent, TPdfDocument* doc, bool isRoot)
    : FParent(parent), FDoc(doc) {
    // The root alone may be without a parent; Fill of an ordinary entry reads FParent without a
    // test.
    if (!parent && !isRoot) throw EPdfInvalidValue(QStringLiteral("CreateEntry"));
    // Registered at once, so parents and siblings can refer to this dictionary before it is
    // filled.
    SetData(doc->Xref()->Register(std::make_unique<TPdfOutlineDictionary>(doc, this)));
}

TPdfOutlineEntry* TPdfOutlineEntry::AddChild(int topPosition) {
    TPdfDestination* dest = nullptr;
    // A negative position makes an entry without a destination, a heading that leads nowhere. Zero
    // is a valid position.
    if (topPosition >= 0) {
        if (!FDoc->CurrentPage())
            throw EPdfInvalidOperation(QStringLiteral("TPdfDocument.Document is null"));
        dest = FDoc->CreateDestination();
        dest->SetZoom(0);
        dest->SetTop(topPosition);
    }
    // The totals are now out of date; the next Fill makes countDescendants work them out again.
    FDoc->fOutlineCounted = false;
    // The entries live in a deque, whose emplace_back leaves the existing elements where they are.
    // The parent and sibling pointers and the one inside each outline dictionary depend on this; a
    // vector would break them when it grows.
    TPdfOutlineEntry* child = &FDoc->fOutlineEntries.emplace_back(this, FDoc);
    child->Dest = dest;
    // Appends to the parent's linked list of children, so siblings keep the order in which they
    // were added.
    if (FLast) {
        FLast->FNext = child;
        child->FPrev = FLast;
    } else {
        FFirst = child;
    }
    FLast = child;
    return child;
}

void TPdfOutlineEntry::Save() {
    // Follows the siblings in a loop and recurses into children, so the stack grows with the depth
    // of the outline and not with its length. It starts at this entry, so callers pass a first
    // child.
    for (TPdfOutlineEntry* e = this; e; e = e->FNext) {
        e->Fill();
        if (e->FFirst) e->FFirst->Save();
    }
}

void TPdfOutlineEntry::countDescendants() {
    // Children are made after their parents: one pass from the newest entry adds each to its
    // parent once (counting every ancestor on each AddChild cost the outline's depth per entry).
    if (FDoc->fOutlineCounted) return;
    FDoc->fOutlineCounted = true;
    std::deque<TPdfOutlineEntry>& all = FDoc->fOutlineEntries;
    // The root is not in the deque and has to be cleared on its own, or a second count would add
    // to the first.
    if (FDoc->FOutlineRoot) FDoc->FOutlineRoot->FCount = 0;
    for (TPdfOutlineEntry& e : all) e.FCount = 0;
    // Going backwards, an entry's own total is complete before it is added to its parent. For root
    // > A > (B, C) the deque is A, B, C: C makes A 1, B makes A 2, and A then gives the root 1 + 2
    // = 3.
    for (auto e = all.rbegin(); e != all.rend(); ++e) e->FParent->FCount += 1 + e->FCount;
}

void TPdfOutlineEntry::Fill() {
    countDescendants();
    FData->AddItem("Parent", FParent->FData);
    // PDF shows a closed entry by a negative count: with two descendants an open entry writes 2
    // and a closed one -2.
    FData->AddItem("Count", Opened ? FCount : -FCount);
    FData->AddItemTextString("Title", Title);
    // The array is made at this point, so it carries the destination's values as they are when the
    // outline is filled.
    if (Dest) FData->AddItem("Dest", Dest->GetValue());
    if (FFirst) {
        FData->AddItem("First", FFirst->FData);
        FData->AddItem("Last", FLast->FData);
    }
    if (FPrev) FData->AddItem("Prev", FPrev->FData);
    if (FNext) FData->AddItem("Next", FNext->FData);
}

TPdfOutlineRoot::TPdfOutlineRoot(TPdfDocument* doc) : TPdfOutlineEntry(nullptr, doc, true) {
    FData->AddItem("Type", "Outlines");
    Opened = true;
}

void TPdfOutlineRoot::Save() {
    Fill();
    if (FFirst) FFirst->Save();
}

// The root has no parent, title or siblings, so it writes its own smaller set of items and leaves
// out the entry version, which would read the null FParent.
void TPdfOutlineRoot::Fill() {
    countDescendants();
    FData->AddItem("Count", FCount);
    if (FFirst) {
        FData->AddItem("First", FFirst->Data());
        FData->AddItem("Last", FLast->Data());
    }
}

// ---- information

QString TPdfInfo::Author() const {
    // The information properties keep no copies of their own: each getter reads the dictionary and
    // each setter replaces its item there.
    return FData->PdfTextStringValueByName("Author");
}
void TPdfInfo::SetAuthor(const QString& v) {
    FData->AddItemTextString("Author", v);
}
QString TPdfInfo::Creator() const {
    return FData->PdfTextStringValueByName("Creator");
}
void TPdfInfo::SetCreator(const QString& v) {
    FData->AddItemTextString("Creator", v);
}
QString TPdfInfo::Title() const {
    return FData->PdfTextStringValueByName("Title");
}
void TPdfInfo::SetTitle(const QString& v) {
    FData->AddItemTextString("Title", v);
}
QString TPdfInfo::Subject() const {
    return FData->PdfTextStringValueByName("Subject");
}
void TPdfInfo::SetSubject(const QString& v) {
    FData->AddItemTextString("Subject", v);
}
QString TPdfInfo::Keywords() const {
    return FData->PdfTextStringValueByName("Keywords");
}
void TPdfInfo::SetKeywords(const QString& v) {
    FData->AddItemTextString("Keywords", v);
}

// The time is turned into UTC first, which is what the closing Z states. 5 March 2024, 14:07:09 at
// two hours ahead of UTC becomes D:20240305120709Z. Fractions of a second are lost.
QByteArray TPdfInfo::PdfDate(const QDateTime& v) {
    return "D:" + v.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z";
}

QDateTime TPdfInfo::ParsePdfDate(const QByteArray& text) {
    // The shortest text accepted is the "D:" prefix and 14 digits, 16 characters in all. Anything
    // shorter or without the prefix gives a null date.
    if (text.size() < 16 || !text.startsWith("D:")) return {};
    bool ok = true;
    // Reads one number at a fixed offset. A failure clears ok for good, so a single test after the
    // last field covers them all.
    const auto field = [&](int at, int len) {
        bool good = false;
        const int v = text.mid(at, len).toInt(&good);
        ok = ok && good;
        return v;
    };
    const int y = field(2, 4), mo = field(6, 2), d = field(8, 2), h = field(10, 2),
              mi = field(12, 2), s = text.size() >= 16 ? field(14, 2) : 0;
    if (!ok || h >= 24 || mi >= 60 || s >= 60) return {};
    // Month and day are checked by QDate here: month 13 or 30 February makes the date invalid, and
    // the caller gets a null one.
    QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    return dt.isValid() ? dt : QDateTime();
}

QDateTime TPdfInfo::CreationDate() const {
    return ParsePdfDate(FData->PdfTextValueByName("CreationDate"));
}
void TPdfInfo::SetCreationDate(const QDateTime& v) {
    FData->AddItemText("CreationDate", PdfDate(v));
}
QDateTime TPdfInfo::ModDate() const {
    return ParsePdfDate(FData->PdfTextValueByName("ModDate"));
}
void TPdfInfo::SetModDate(const QDateTime& v) {
    FData->AddItemText("ModDate", PdfDate(v));
}

// ---- catalog

TPdfPageLayout TPdfCatalog::PageLayout() const {
    // A missing entry, or a name that is not in the table, ends in the default below.
    if (TPdfName* n = FData->PdfNameByName("PageLayout"))
        for (int k = 0; k < 4; ++k)
            if (n->Value == kLayoutNames[k]) return TPdfPageLayout(k);
    return plSinglePage;
}

void TPdfCatalog::SetPageLayout(TPdfPageLayout v) {
    FData->AddItem("PageLayout", kLayoutNames[v]);
}

TPdfPageMode TPdfCatalog::PageMode() const {
    if (TPdfName* n = FData->PdfNameByName("PageMode"))
        for (int k = 0; k < 4; ++k)
            if (n->Value == kModeNames[k]) return TPdfPageMode(k);
    return pmUseNone;
}

void TPdfCatalog::SetPageMode(TPdfPageMode v) {
    FData->AddItem("PageMode", kModeNames[v]);
}

TPdfPageMode TPdfCatalog::NonFullScreenPageMode() const {
    TPdfDictionary* prefs = FData->PdfDictionaryByName("ViewerPreferences");
    if (TPdfName* n = prefs ? prefs->PdfNameByName("NonFullScreenPageMode") : nullptr)
        for (int k = 0; k < 4; ++k)
            if (n->Value == kModeNames[k]) return TPdfPageMode(k);
    return pmUseNone;
}

void TPdfCatalog::SetNonFullScreenPageMode(TPdfPageMode v) {
    TPdfDictionary* prefs = FData->PdfDictionaryByName("ViewerPreferences");
    if (!prefs) {
        // The dictionary is made on first use and then looked up again, since the unique pointer
        // has been handed over to the catalog.
        FData->AddItem("ViewerPreferences", std::make_unique<TPdfDictionary>(FData->ObjectMgr()));
        prefs = FData->PdfDictionaryByName("ViewerPreferences");
    }
    // UseNone is PDF's default for this key, and FullScreen is not a value it can take. Both
    // remove the key, after which NonFullScreenPageMode reads pmUseNone.
    if (v == pmUseNone || v == pmFullScreen) {
        prefs->RemoveItem("NonFullScreenPageMode");
    } else {
        prefs->AddItem("NonFullScreenPageMode", kModeNames[v]);
    }
}

// A bit is set when its key is present; the stored value is not looked at. HideToolbar (bit 0) and
// FitWindow (bit 3) together give 1 + 8 = 9. This works because SetViewerPreference removes the
// keys of cleared bits.
TPdfViewerPreferences TPdfCatalog::ViewerPreference() const {
    TPdfViewerPreferences result = 0;
    TPdfDictionary* prefs = FData->PdfDictionaryByName("ViewerPreferences");
    if (!prefs) return 0;
    for (int k = 0; k < 6; ++k)
        if (prefs->ValueByName(kPreferenceKeys[k])) result |= 1u << k;
    return result;
}

void TPdfCatalog::SetViewerPreference(TPdfViewerPreferences v) {
    TPdfDictionary* prefs = FData->PdfDictionaryByName("ViewerPreferences");
    if (!prefs) {
        // Nothing to set and nothing to clear, so no empty dictionary is left in the catalog.
        if (!v) return;
        FData->AddItem("ViewerPreferences", std::make_unique<TPdfDictionary>(FData->ObjectMgr()));
        prefs = FData->PdfDictionaryByName("ViewerPreferences");
    }
    for (int k = 0; k < 6; ++k) {
        // A cleared bit removes its key, so the call replaces the earlier preferences and does not
        // add to them.
        if (!(v & (1u << k))) {
            prefs->RemoveItem(kPreferenceKeys[k]);
        } else if (k < 5) {
            prefs->AddItem(kPreferenceKeys[k], std::make_unique<TPdfBoolean>(true));
        } else {
            prefs->AddItem(kPreferenceKeys[k], "None");
        }
    }
    if (v & (1u << vpEnforcePrintScaling)) {
        prefs->AddItem("Enforce", TPdfArray::CreateNames(FData->ObjectMgr(), {"PrintScaling"}));
        // Raises the format the file is declared as. SaveToStreamDirectBegin writes the version
        // header, so the preference has to be set before saving starts.
        FOwner->RaiseFileFormat(pdf16);
    } else {
        prefs->RemoveItem("Enforce");
    }
}

TPdfDictionary* TPdfCatalog::Pages() const {
    TPdfDictionary* pages = FData->PdfDictionaryByName("Pages");
    if (!pages) throw EPdfInvalidOperation(QStringLiteral("GetPages"));
    return pages;
}

void TPdfCatalog::SetPages(TPdfDictionary* v) {
    // A null pointer or a dictionary of another type is ignored and the current page tree stays in
    // place.
    if (v && v->TypeOf() == "Pages") FData->AddItem("Pages", v);
}

// ---- document

TPdfDocument::TPdfDocument(bool useOutlines, int codePage, bool pdfa1,
                           std::unique_ptr<TPdfEncryption> encryption)
    : FUseOutlines(useOutlines), fPDFA1(pdfa1), fEncryption(std::move(encryption)) {
    FCodePage = codePage ? codePage : 1252;
    // Derived from FCodePage, so it must come after the default code page has been filled in.
    FCharSet = CharSetOfCodePage(FCodePage);
    SetDefaultPaperSize(psA4);
    FT_Init_FreeType(&fFontLibrary);
    FTrueTypeFonts = TPdfFontCatalog::Instance().Names();
    // The canvas must exist before NewDoc, which detaches it from its page.
    FCanvas = std::make_unique<TPdfCanvas>(this);
    fUseFontFallBack = true;
    fFontFallBackIndex = FindTrueTypeFontIndex(TPdfFontCatalog::Instance().DefaultFallback());
    try {
        NewDoc();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the FreeType
        // library is released here. NewDoc throws, for example, when PDF/A-1 and encryption are
        // asked for together.
        FT_Done_FreeType(fFontLibrary);
        throw;
    }
}

TPdfDocument::~TPdfDocument() {
    // The fonts go before the FreeType library is closed. Left to the destruction of members, they
    // would go after this body and so after FT_Done_FreeType.
    FFontList.clear();
    FObjectList.clear();
    fOutlineEntries.clear();
    fDestinations.clear();
    if (fFontLibrary) FT_Done_FreeType(fFontLibrary);
}

void TPdfDocument::AppendFont(std::unique_ptr<TPdfFont> font) {
    // The short name is the font's index in the list, taken before it is appended: the first font
    // is F0, the tenth F9. Fonts are not removed one by one, so names stay unique within a
    // document.
    font->fShortCut = "F" + QByteArray::number(qsizetype(FFontList.size()));
    font->Data()->AddItem("Name", std::make_unique<TPdfName>(font->fShortCut));
    FFontList.push_back(std::move(font));
}

// Returns an index into the installed font names, or -1. The last name found is remembered, which
// saves the search when the same font is asked for again and again; a failed search leaves the
// remembered one alone.
int TPdfDocument::FindTrueTypeFontIndex(const QString& name) {
    if (!FTrueTypeFontLastName.isEmpty() &&
        QString::compare(name, FTrueTypeFontLastName, Qt::CaseInsensitive) == 0)
        return FTrueTypeFontLastIndex;
    // A binary search, so FTrueTypeFonts must be sorted by this same case-insensitive order.
    // lower_bound gives the first name not below the one wanted, hence the test for equality after
    // it.
    auto it = std::lower_bound(FTrueTypeFonts.begin(), FTrueTypeFonts.end(), name,
                               [](const QString& a, const QString& b) {
                                   return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                               });
    if (it == FTrueTypeFonts.end() || QString::compare(*it, name, Qt::CaseInsensitive) != 0)
        return -1;
    FTrueTypeFontLastName = name;
    FTrueTypeFontLastIndex = int(it - FTrueTypeFonts.begin());
    return FTrueTypeFontLastIndex;
}

QString TPdfDocument::FontFallBackName() const {
    return fFontFallBackIndex >= 0 ? FTrueTypeFonts[fFontFallBackIndex] : QString();
}

void TPdfDocument::SetFontFallBackName(const QString& name) {
    // An unknown name stores -1, and FontFallBackName then returns an empty string.
    fFontFallBackIndex = FindTrueTypeFontIndex(name);
}

// Throws away the whole document and builds an empty one: catalog, information, page tree and, by
// the options set, optional content, PDF/A-1, structure tree and file identifier. Pointers to
// pages, outline entries or destinations of the old document are invalid afterwards.
void TPdfDocument::NewDoc() {
    FXObjectList.clear();
    FFontList.clear();
    FObjectList.clear();
    fOutlineEntries.clear();
    fDestinations.clear();
    FRoot.reset();
    FInfo.reset();
    FTrailer.reset();
    fRawPages.clear();
    fBookMarks.clear();
    fMissingBookmarks.clear();
    fWaiting.clear();
    fAhead.clear();
    fPagesAhead = 0;
    fOutlineFilledWhenWritten = false;
    fLastOutline = nullptr;
    FOutlineRoot = nullptr;
    FOutputIntents = nullptr;
    FMetaData = nullptr;
    FStructTree = nullptr;
    FCurrentPages = nullptr;
    // The canvas holds pointers to the old page and its stream, so it lets go of them before the
    // objects are replaced.
    FCanvas->SetPage(nullptr);
    fDeferred.clear();
    fWrittenContents.clear();
    fAheadStore = std::make_unique<TPdfAheadStore>();
    // The table owns the registered objects, so replacing it destroys those of the old document.
    // The objects made below take the new table and must come after it.
    FXref = std::make_unique<TPdfXref>();
    FTrailer = std::make_unique<TPdfTrailer>(FXref.get());

    FRoot = std::make_unique<TPdfCatalog>(this);
    auto* catalog = FXref->Register(std::make_unique<TPdfDictionary>(FXref.get()));
    catalog->AddItem("Type", "Catalog");
    FTrailer->Attributes().AddItem("Root", catalog);
    // Must come before CreatePages, which puts the page tree into the catalog through
    // FRoot->Data().
    FRoot->SetData(catalog);
    FRoot->SetPageLayout(plSinglePage);
    if (FUseOutlines) {
        FOutlineRoot = Own(std::make_unique<TPdfOutlineRoot>(this));
        catalog->AddItem("Outlines", FOutlineRoot->Data());
    }
    FInfo = std::make_unique<TPdfInfo>();
    auto* info = FXref->Register(std::make_unique<TPdfDictionary>(FXref.get()));
    info->AddItemTextString("Producer", QString::fromLatin1(kPdfProducer));
    FTrailer->Attributes().AddItem("Info", info);
    FInfo->SetData(info);
    FInfo->SetCreationDate(QDateTime::currentDateTimeUtc());
    FCurrentPages = CreatePages(nullptr);
    if (FUseOptionalContent) {
        RaiseFileFormat(pdf15);
        auto props = std::make_unique<TPdfDictionary>(FXref.get());
        auto d = std::make_unique<TPdfDictionary>(FXref.get());
        // Groups are on unless the OFF array lists them; CreateOptionalContentGroup puts a hidden
        // group there and fills Order and OCGs as well.
        d->AddItem("BaseState", "ON");
        d->AddItem("OFF", std::make_unique<TPdfArray>(FXref.get()));
        d->AddItem("Order", std::make_unique<TPdfArray>(FXref.get()));
        d->AddItem("ListMode", "AllPages");
        d->AddItem("RBGroups", std::make_unique<TPdfArray>(FXref.get()));
        props->AddItem("D", std::move(d));
        props->AddItem("OCGs", std::make_unique<TPdfArray>(FXref.get()));
        catalog->AddItem("OCProperties", std::move(props));
    }
    if (fPDFA1) {
        // PDF/A-1 builds on PDF 1.4 and forbids encryption, so the two options exclude each other.
        RaiseFileFormat(pdf14);
        if (fEncryption)
            throw EPdfInvalidOperation(
                QStringLiteral("PDF/A-1 not allowed when encryption is enabled"));
        // PDF/A-1 wants the fonts of visible text embedded, and the canvas raises an error for a
        // character that no font has. Fallback is switched on so that another font is tried first.
        fUseFontFallBack = true;
        AddPdfA1();
    }
    fStructure.reset();
    if (fTagged) {
        // Written at the end, once the pages' marked content has made the tree.
        fStructure = std::make_unique<TPdfStructure>();
        auto* tree = FXref->Register(std::make_unique<TPdfDictionary>(FXref.get()));
        tree->FSaveAtTheEnd = true;
        FStructTree = tree;
        catalog->AddItem("StructTreeRoot", tree);
        catalog->AddItem("MarkInfo", std::make_unique<TPdfRawText>("<</Marked true>>"));
    }
    if (fEncryption || fPDFA1) {
        QRandomGenerator random(QRandomGenerator::system()->generate());
        // The identifier is the MD5 of 16 bytes: four random numbers of 31 bits each, with the
        // clock's milliseconds added to the first.
        QByteArray seed;
        for (int k = 0; k < 4; ++k) {
            uint32_t v = random.generate() & 0x7FFFFFFF;
            if (k == 0) v += uint32_t(QDateTime::currentMSecsSinceEpoch());
            seed.append(reinterpret_cast<const char*>(&v), 4);
        }
        fFileID = PdfPipelineMD5::Of(seed);
        const QByteArray hex = "<" + fFileID.toHex() + ">";
        auto id = std::make_unique<TPdfArray>(FXref.get());
        id->AddItem(std::make_unique<TPdfRawText>(hex));
        // PDF stores a pair, one identifier fixed at creation and one that changes with updates.
        // For a newly made file the two are equal.
        id->AddItem(std::make_unique<TPdfRawText>(hex));
        FTrailer->Attributes().AddItem("ID", std::move(id));
    }
    // The standard PDF key derivation takes in the file identifier, so the encryption is attached
    // after fFileID has been set.
    if (fEncryption) fEncryption->AttachDocument(this);
}

void TPdfDocument::SetEncryptionObject(std::unique_ptr<TPdfDictionary> dict) {
    FTrailer->Attributes().AddItem("Encrypt", std::move(dict));
}

TPdfDictionary* TPdfDocument::CreatePages(TPdfDictionary* parent) {
    auto* pages = FXref->Register(std::make_unique<TPdfDictionary>(FXref.get()));
    // The node gains a child with each page, so it has to wait for the end of the file when pages
    // are flushed one at a time.
    pages->FSaveAtTheEnd = true;
    pages->AddItem("Type", "Pages");
    pages->AddItem("Kids", std::make_unique<TPdfArray>(FXref.get()));
    pages->AddItem("Count", 0);
    // With a page tree node as parent the new node becomes one of its children; otherwise it
    // becomes the root of the tree in the catalog.
    if (parent && parent->TypeOf() == "Pages") {
        TPdfArray* kids = parent->PdfArrayByName("Kids");
        kids->AddItem(static_cast<TPdfObject*>(pages));
        parent->AddItem("Count", kids->ItemCount());
        pages->AddItem("Parent", parent);
    } else {
        FRoot->Data()->AddItem("Pages", pages);
    }
    return pages;
}

TPdfPage* TPdfDocument::AddPage() {
    // Appends the page to the current page tree node, gives it empty resources and its own content
    // stream, and makes it the page the canvas draws on.
    if (!FCurrentPages) throw EPdfInvalidOperation(QStringLiteral("AddPage"));
    auto* page = FXref->Register(std::make_unique<TPdfPage>(this));
    fRawPages.push_back(page);
    TPdfArray* kids = FCurrentPages->PdfArrayByName("Kids");
    kids->AddItem(static_cast<TPdfObject*>(page));
    FCurrentPages->AddItem("Count", kids->ItemCount());
    page->AddItem("Type", "Page");
    page->AddItem("Parent", FCurrentPages);
    auto resources = std::make_unique<TPdfDictionary>(FXref.get());
    resources->AddItem("Font", std::make_unique<TPdfDictionary>(FXref.get()));
    resources->AddItem("XObject", std::make_unique<TPdfDictionary>(FXref.get()));
    resources->AddItem("ProcSet", TPdfArray::CreateNames(FXref.get(), {"PDF", "Text", "ImageC"}));
    page->AddItem("Resources", std::move(resources));
    TPdfStream* contents = TPdfStream::Create(this);
    // Lets freeWritten release the drawing data once it is in the file and the canvas has moved
    // on, so memory does not grow with the number of pages.
    contents->FFreeOnceWritten = true;
    page->AddItem("Contents", contents);
    if (fStructure) {
        // The page's index in fRawPages, which is size - 1 as the page is already in the list, is
        // what the structure tree knows it by. attachLink uses the same index.
        page->AddItem("StructParents", fStructure->PageAdded(int(fRawPages.size()) - 1));
        page->AddItem("Tabs", "S");
    }
    // From here on the canvas no longer points at the previous page's stream, and the next flush
    // may free it.
    FCanvas->SetPage(page);
    return page;
}

TPdfInfo* TPdfDocument::Info() {
    return FInfo.get();
}

TPdfOutlineRoot* TPdfDocument::OutlineRoot() const {
    if (!FUseOutlines) throw EPdfInvalidOperation(QStringLiteral("TPdfDocument.Document is null"));
    return FOutlineRoot;
}

void TPdfDocument::SetDefaultPageWidth(int v) {
    FDefaultPageWidth = v;
    // A size given by hand matches no table row for certain, so the paper size is marked as
    // user-defined.
    FDefaultPaperSize = psUserDefined;
}

void TPdfDocument::SetDefaultPageHeight(int v) {
    FDefaultPageHeight = v;
    FDefaultPaperSize = psUserDefined;
}

void TPdfDocument::SetDefaultPageLandscape(bool v) {
    if (v != DefaultPageLandscape()) std::swap(FDefaultPageWidth, FDefaultPageHeight);
}

void TPdfDocument::SetDefaultPaperSize(TPDFPaperSize v) {
    FDefaultPaperSize = v;
    // psUserDefined keeps the width and height that are set at the moment.
    if (v != psUserDefined) {
        FDefaultPageWidth = kPaperSizes[v][0];
        FDefaultPageHeight = kPaperSizes[v][1];
    }
}

void TPdfDocument::SetUseOptionalContent(bool v) {
    FUseOptionalContent = v;
    // The option decides what NewDoc builds, so the document is started afresh and everything
    // added so far is lost. Set it before the first page; SetPDFA1 and SetTagged behave alike.
    NewDoc();
}

void TPdfDocument::SetPDFA1(bool v) {
    fPDFA1 = v;
    NewDoc();
}

void TPdfDocument::SetTagged(bool v) {
    fTagged = v;
    NewDoc();
}

void TPdfDocument::SetGeneratePDF15File(bool v) {
    // A file already raised to 1.6 stays there, because a feature in it needs that version.
    // Otherwise the result is 1.5 or 1.4.
    if (fFileFormat != pdf16) fFileFormat = v ? pdf15 : pdf14;
}

// ---- annotations and links

TPdfDictionary* TPdfDocument::CreateAnnotation(TPdfAnnotationSubType type, const TPdfRect& rect,
                                               TPdfAnnotationBorder borderStyle,
                                               double borderWidth) {
    TPdfPage* page = CurrentPage();
    if (!page) throw EPdfInvalidOperation(QStringLiteral("GetPage"));
    auto* annot = FXref->Register(std::make_unique<TPdfDictionary>(FXref.get()));
    // Kept open during page flushes, because a link may get its destination later, when its
    // bookmark is made.
    annot->FSaveAtTheEnd = true;
    annot->AddItem("Type", "Annot");
    annot->AddItem("Subtype", kAnnotationNames[type]);
    annot->AddItem("F", 4);
    // A solid border of width 1 is PDF's default and needs no entry. Otherwise just the part that
    // differs is written: a dashed border of width 1 gets S but no W.
    if (borderStyle != abSolid || borderWidth != 1) {
        auto bs = std::make_unique<TPdfDictionary>(FXref.get());
        if (borderStyle != abSolid) bs->AddItem("S", kBorderNames[borderStyle]);
        if (borderWidth != 1) bs->AddItem("W", std::make_unique<TPdfReal>(borderWidth));
        annot->AddItem("BS", std::move(bs));
    }
    annot->AddItem("Rect", TPdfArray::CreateReals(FXref.get(),
                                                  {rect.Left, rect.Top, rect.Right, rect.Bottom}));
    // The page's annotation array is made with its first annotation, so pages without any carry no
    // empty array.
    TPdfArray* annots = page->PdfArrayByName("Annots");
    if (!annots) {
        page->AddItem("Annots", std::make_unique<TPdfArray>(FXref.get()));
        annots = page->PdfArrayByName("Annots");
    }
    annots->AddItem(static_cast<TPdfObject*>(annot));
    // Queued for the next page flush, which writes the annotation ahead and frees it if it waits
    // for nothing.
    fAhead.push_back(annot);
    return annot;
}

TPdfDictionary* TPdfDocument::CreateLink(const TPdfRect& rect, const QString& bookmarkName,
                                         TPdfAnnotationBorder borderStyle, double borderWidth,
                                         uint64_t structKey) {
    TPdfDictionary* link = CreateAnnotation(asLink, rect, borderStyle, borderWidth);
    attachLink(link, structKey);
    // A known bookmark gives the destination at once. Otherwise the link is listed under the name
    // for CreateBookMark to complete, and fWaiting stops the page flush from freeing it in the
    // meantime.
    auto it = fBookMarks.find(bookmarkName);
    if (it != fBookMarks.end()) {
        link->AddItem("Dest", it->second->GetValue());
    } else {
        fMissingBookmarks[bookmarkName].push_back(link);
        fWaiting.insert(link);
    }
    return link;
}

TPdfDictionary* TPdfDocument::CreateHyperLink(const TPdfRect& rect, const QString& url,
                                              TPdfAnnotationBorder borderStyle, double borderWidth,
                                              uint64_t structKey) {
    TPdfDictionary* link = CreateAnnotation(asLink, rect, borderStyle, borderWidth);
    attachLink(link, structKey);
    auto* action = FXref->Register(std::make_unique<TPdfDictionary>(FXref.get()));
    action->FSaveAtTheEnd = true;
    action->AddItem("S", "URI");
    action->AddItemTextUTF8("URI", url.toUtf8());
    link->AddItem("A", action);
    // The action is an object of its own beside the annotation, so it is queued for the flush
    // separately.
    fAhead.push_back(action);
    return link;
}

void TPdfDocument::attachLink(TPdfDictionary* link, uint64_t structKey) {
    // Key 0 stands for a link outside the structure tree, and without tagging there is no tree to
    // attach to.
    if (!fStructure || structKey == 0) return;
    const int parent =
        fStructure->AttachAnnotation(structKey, link->ObjectNumber(), int(fRawPages.size()) - 1);
    // A negative result means that the structure gave no parent key, and the link is left without
    // one.
    if (parent >= 0) link->AddItem("StructParent", parent);
}

TPdfDestination* TPdfDocument::CreateDestination() {
    // The document owns the destination. Outline entries and the bookmark map keep the returned
    // pointer, so the container must not move its elements when it grows.
    return &fDestinations.emplace_back(this);
}

void TPdfDocument::CreateBookMark(double topPosition, const QString& bookmarkName) {
    if (!CurrentPage()) throw EPdfInvalidOperation(QStringLiteral("TPdfDocument.Document is null"));
    // Links find bookmarks by name, so a name has to be present and used once.
    if (bookmarkName.isEmpty() || fBookMarks.count(bookmarkName))
        throw EPdfInvalidValue(
            QStringLiteral("Duplicated or void bookmark name \"%1\"").arg(bookmarkName));
    TPdfDestination* dest = CreateDestination();
    dest->DestinationType = dtXYZ;
    dest->SetZoom(0);
    dest->SetLeft(0);
    // For example 100.5 gives 100 and 101.5 gives 102.
    dest->SetTop(int(std::nearbyint(topPosition)));  // halves to even
    fBookMarks[bookmarkName] = dest;
    // Completes the links made before their bookmark. Each gets its own destination array and
    // leaves the waiting set.
    const auto waiting = fMissingBookmarks.constFind(bookmarkName);
    if (waiting != fMissingBookmarks.cend()) {
        for (TPdfDictionary* link : *waiting) {
            link->AddItem("Dest", dest->GetValue());
            // Queued again because its content has changed since it may have been written ahead;
            // out of fWaiting, it can be freed by the next flush.
            fAhead.push_back(link);
            fWaiting.erase(link);
        }
        // Erased after the loop, which reads the list inside this map entry.
        fMissingBookmarks.erase(waiting);
    }
}

// Appends an entry at a level below the nearest earlier entry of a smaller level. Returns null
// when the document has no outline.
TPdfOutlineEntry* TPdfDocument::CreateOutline(const QString& title, int level, double topPosition) {
    if (!FUseOutlines || !FOutlineRoot) return nullptr;
    TPdfOutlineEntry* parent = fLastOutline;
    if (!parent) {
        // Climbs from the last entry past all of equal or deeper level. After entries of level 1
        // and 2, a new level 2 climbs to the level 1 entry and becomes a sibling of the last; a
        // new level 1 climbs on to the root. The root has no parent, which ends the climb.
        parent = FOutlineRoot;
    } else {
        while (parent->Level >= level && parent->Parent()) parent = parent->Parent();
    }
    // Cuts towards zero, so -0.5 becomes 0 and still gives a destination; -1 and below give none.
    TPdfOutlineEntry* entry = parent->AddChild(int(std::trunc(topPosition)));
    entry->Title = title;
    entry->Level = level;
    fLastOutline = entry;
    return entry;
}

// ---- optional content

namespace {

// Finds the array holding item, searching nested arrays depth-first; sets at to its index.
TPdfArray* FindInOrder(TPdfArray* order, TPdfObject* item, int& at) {
    for (int k = 0; k < order->ItemCount(); ++k) {
        TPdfObject* v = order->Items(k);
        // Compares identity, not content; at is left untouched when nothing is found.
        if (v == item) {
            at = k;
            return order;
        }
        if (auto* nested = dynamic_cast<TPdfArray*>(v))
            if (TPdfArray* found = FindInOrder(nested, item, at)) return found;
    }
    return nullptr;
}

}  // namespace

TPdfOptionalContentGroup* TPdfDocument::CreateOptionalContentGroup(TPdfOptionalContentGroup* parent,
                                                                   const QString& title,
                                                                   bool visible) {
    if (!FUseOptionalContent) return nullptr;
    auto* group = FXref->Register(std::make_unique<TPdfOptionalContentGroup>(FXref.get()));
    group->AddItem("Type", "OCG");
    group->AddItemTextString("Name", title);
    TPdfDictionary* props = FRoot->Data()->PdfDictionaryByName("OCProperties");
    if (props) {
        TPdfDictionary* d = props->PdfDictionaryByName("D");
        TPdfArray* order = d->PdfArrayByName("Order");
        if (!parent) {
            order->AddItem(static_cast<TPdfObject*>(group));
        } else {
            int at = -1;
            if (TPdfArray* holder = FindInOrder(order, parent, at)) {
                // In Order a group's children stand in an array right after the group. With [A B],
                // the first child C of A finds B at the next place, so an array is inserted: [A
                // [C] B]. A second child D goes into that array: [A [C D] B].
                auto* next = at + 1 < holder->ItemCount()
                                 ? dynamic_cast<TPdfArray*>(holder->Items(at + 1))
                                 : nullptr;
                if (!next) {
                    holder->InsertItem(at + 1, std::make_unique<TPdfArray>(FXref.get()));
                    // Fetched again, since the unique pointer was handed over to the holder.
                    next = dynamic_cast<TPdfArray*>(holder->Items(at + 1));
                }
                next->AddItem(static_cast<TPdfObject*>(group));
            }
        }
        if (!visible) d->PdfArrayByName("OFF")->AddItem(static_cast<TPdfObject*>(group));
        props->PdfArrayByName("OCGs")->AddItem(static_cast<TPdfObject*>(group));
    }
    return group;
}

void TPdfDocument::CreateOptionalContentRadioGroup(
    const std::vector<TPdfOptionalContentGroup*>& groups) {
    if (!FUseOptionalContent || groups.empty()) return;
    TPdfDictionary* props = FRoot->Data()->PdfDictionaryByName("OCProperties");
    if (!props) return;
    auto array = std::make_unique<TPdfArray>(FXref.get());
    for (auto* g : groups)
        if (g) array->AddItem(static_cast<TPdfObject*>(g));
    // A list made up of null pointers leaves the array empty, and no radio group is written for
    // it.
    if (array->ItemCount() > 0)
        props->PdfDictionaryByName("D")->PdfArrayByName("RBGroups")->AddItem(std::move(array));
}

// ---- images and forms

int TPdfDocument::RegisterXObject(TPdfObject* object, const QByteArray& name) {
    auto* x = dynamic_cast<TPdfXObject*>(object);
    if (!object) throw EPdfInvalidValue(QStringLiteral("RegisterXObject: no AObject"));
    if (!x || x->Attributes().TypeOf() != "XObject")
        throw EPdfInvalidValue(QStringLiteral("RegisterXObject: no XObject"));
    // Pages refer to an image or form by its object number, so a direct object, which has none, is
    // refused.
    if (x->ObjectType() == otDirectObject)
        throw EPdfInvalidValue(QStringLiteral("RegisterXObject: no XObject"));
    // The Name item doubles as the mark of registration: an object that has one is left alone and
    // -1 is returned without an error.
    if (x->Attributes().ValueByName("Name")) return -1;
    if (GetXObjectIndex(name) >= 0)
        throw EPdfInvalidValue(
            QStringLiteral("RegisterXObject: dup name %1").arg(QString::fromUtf8(name)));
    FXObjectList.emplace_back(name, x);
    x->Attributes().AddItem("Name", std::make_unique<TPdfName>(name));
    return int(FXObjectList.size()) - 1;
}

int TPdfDocument::AddXObject(const QByteArray& name, std::unique_ptr<TPdfXObject> object) {
    if (GetXObjectIndex(name) >= 0)
        throw EPdfInvalidValue(
            QStringLiteral("AddXObject: dup name %1").arg(QString::fromUtf8(name)));
    // Checked before Register, so a refused object does not end up in the cross-reference table.
    if (!object || object->Attributes().TypeOf() != "XObject" ||
        !object->Attributes().ValueByName("Subtype"))
        throw EPdfInvalidValue(
            QStringLiteral("AddXObject: invalid TPdfImage %1").arg(QString::fromUtf8(name)));
    TPdfXObject* x = FXref->Register(std::move(object));
    return RegisterXObject(x, name);
}

TPdfXObject* TPdfDocument::GetXObject(const QByteArray& name) const {
    const int k = GetXObjectIndex(name);
    return k < 0 ? nullptr : FXObjectList[size_t(k)].second;
}

// A linear search that compares bytes, so case matters; gives -1 for an unknown name.
int TPdfDocument::GetXObjectIndex(const QByteArray& name) const {
    for (size_t k = 0; k < FXObjectList.size(); ++k)
        if (FXObjectList[k].first == name) return int(k);
    return -1;
}

// ---- saving

void TPdfDocument::SaveToStream(QIODevice* stream, const QDateTime& forceModDate) {
    if (!CurrentPage()) throw EPdfInvalidOperation(QStringLiteral("GetPage"));
    // Runs the direct-writing path without page flushes in between: Begin writes the header and
    // End writes all objects.
    SaveToStreamDirectBegin(stream, forceModDate);
    SaveToStreamDirectEnd();
}

bool TPdfDocument::SaveToFile(const QString& fileName) {
    // Written beside the target and renamed over it when complete, so a failure half-way leaves
    // any earlier file whole.
    try {
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return false;
        SaveToStream(&file);
        return files::CommitSaveFile(file);
    } catch (const std::exception&) {
        // Errors raised while writing become a false result. The QSaveFile has been destroyed
        // uncommitted by then, which discards its temporary file.
        return false;
    }
}

void TPdfDocument::SaveToStreamDirectBegin(QIODevice* stream, const QDateTime& forceModDate) {
    // The writer exists from here until SaveToStreamDirectEnd and marks a save in progress.
    if (fSaveToStreamWriter)
        throw EPdfInvalidOperation(QStringLiteral("SaveToStreamDirectBegin called twice"));
    fPendingFrom = 1;
    fDeferred.clear();
    FInfo->SetModDate(forceModDate.isValid() ? forceModDate : QDateTime::currentDateTimeUtc());
    // Made anew at each save from the current OpenAction; an item left by an earlier save is
    // removed when there is none now.
    if (FRoot->OpenAction) {
        FRoot->Data()->AddItem("OpenAction", FRoot->OpenAction->GetValue());
    } else {
        FRoot->Data()->RemoveItem("OpenAction");
    }
    if (fPDFA1) WriteMetaData();
    fSaveToStreamDest = std::make_unique<PdfPipelineDevice>(stream);
    // Counting starts at the device's current position, so the offsets in the cross-reference
    // table include whatever comes before the document in the stream.
    fSaveToStreamWriter = std::make_unique<TPdfWrite>(this, fSaveToStreamDest.get(), stream->pos());
    TPdfWrite& w = *fSaveToStreamWriter;
    // The version is fixed in the file at this point. The bytes above 127 in the second line mark
    // the file as binary for programs that would treat it as text.
    switch (fFileFormat) {
        case pdf13:
            w.Add("%PDF-1.3\n");
            break;
        case pdf14:
            w.Add("%PDF-1.4\n%\xE4\xE5\xE6\xF0\n");
            break;
        case pdf15:
            w.Add("%PDF-1.5\n%\xF1\xF2\xF3\xF4\n");
            break;
        case pdf16:
            w.Add("%PDF-1.6\n%\xF5\xF6\xF7\xF8\n");
            break;
    }
}

void TPdfDocument::WritePending(bool all) {
    // Objects put aside by the previous flush go out first; their offsets get set by this, so the
    // scan below skips them.
    writeDeferred();
    TPdfWrite& w = *fSaveToStreamWriter;
    TPdfStream* xrefStream = FTrailer->CrossReference();
    // A page flush looks only at the objects added since the last one (those kept for the end
    // stay for it), so writing page by page stays linear.
    std::vector<int> pending;
    // Entry 0 heads the list of free objects in a PDF table, so real objects start at 1.
    for (int k = all ? 1 : std::max(1, fPendingFrom); k < FXref->ItemCount(); ++k) {
        TPdfXrefEntry& e = FXref->Items(k);
        if (e.ByteOffset >= 1) continue;
        if (!e.Value) {
            // An entry without a value may have been written ahead and freed; its kept text goes
            // out at the end.
            if (all && FXref->WrittenAhead(k)) pending.push_back(k);
            continue;
        }
        if (!all && e.Value->FSaveAtTheEnd) continue;
        // The cross-reference stream lists the offsets of the others, so it is left for the
        // trailer to write after them.
        if (e.Value.get() == xrefStream) continue;
        pending.push_back(k);
    }
    fPendingFrom = FXref->ItemCount();
    // A page's streams are deflated aside and the page's objects written with the next page.
    bool ahead = false;
    if (!all) {
        for (int k : pending) {
            TPdfObject* o = FXref->Items(k).Value.get();
            auto* stream = dynamic_cast<TPdfStream*>(o);
            // Object streams are not handed to the deflating thread; they are put aside as text
            // further down.
            if (!stream || dynamic_cast<TPdfObjectStream*>(o)) continue;
            if (!fDeflater) fDeflater = std::make_unique<PdfDeflateThread>();
            if (stream->TakeDataAhead(*fDeflater)) ahead = true;
        }
    }
    for (int k : pending) {
        TPdfXrefEntry& e = FXref->Items(k);
        if (!ahead) {
            // The offset is noted just before the object is written. It is also the mark that the
            // object is done.
            e.ByteOffset = w.Position();
            if (!e.Value) {
                FXref->WriteWrittenAhead(w, k);
                continue;
            }
            e.Value->WriteValueTo(w);
            written(k);
            continue;
        }
        // Offsets are unknown until the deflated streams are written, so the objects are kept in
        // order for writeDeferred. Each entry has a value here: those without one are listed at
        // the end of the file, when nothing is put aside.
        Deferred d;
        d.entry = k;
        auto* stream = dynamic_cast<TPdfStream*>(e.Value.get());
        d.stream = stream && !dynamic_cast<TPdfObjectStream*>(stream);
        if (!d.stream) {
            // Turned into text now, so later changes to the object do not reach the file. A stream
            // is kept as it is and written once its data has been deflated.
            TPdfWrite text(this);
            e.Value->WriteValueTo(text);
            d.text = text.ToPDFString();
        }
        fDeferred.push_back(std::move(d));
    }
}

void TPdfDocument::writeDeferred() {
    if (fDeferred.empty()) return;
    std::vector<Deferred> deferred;
    // Taken out of the member before writing, so a write that raises does not leave the same
    // objects listed for another go.
    deferred.swap(fDeferred);
    TPdfWrite& w = *fSaveToStreamWriter;
    for (Deferred& d : deferred) {
        TPdfXrefEntry& e = FXref->Items(d.entry);
        e.ByteOffset = w.Position();
        if (d.stream)
            e.Value->WriteValueTo(w);
        else
            w.Add(d.text);
        written(d.entry);
    }
}

void TPdfDocument::written(int entry) {
    auto* stream = dynamic_cast<TPdfStream*>(FXref->Items(entry).Value.get());
    // Noted and not freed yet, because the canvas may still point at this stream; freeWritten
    // decides on the next flush.
    if (stream && stream->FFreeOnceWritten) fWrittenContents.push_back(entry);
}

void TPdfDocument::freeWritten() {
    // The canvas draws on the current page's contents until the next page is added.
    TPdfStream* drawn = FCanvas->Contents();
    size_t kept = 0;
    // Compacts the list in place: with entries 5, 8 and 11, where 11 is being drawn on, the first
    // two are freed and the list becomes just 11. A freed entry keeps its offset, so it stays in
    // the cross-reference table and is not written again.
    for (int entry : fWrittenContents) {
        std::unique_ptr<TPdfObject>& value = FXref->Items(entry).Value;
        if (value.get() == drawn)
            fWrittenContents[kept++] = entry;
        else
            value.reset();
    }
    fWrittenContents.resize(kept);
}

void TPdfDocument::SaveToStreamDirectPageFlush(bool flushCurrentPageNow) {
    if (!fSaveToStreamWriter || !CurrentPage())
        throw EPdfInvalidOperation(QStringLiteral("SaveToStreamDirectPageFlush"));
    if (flushCurrentPageNow) {
        // The page may have been passed over by an earlier flush.
        CurrentPage()->FSaveAtTheEnd = false;
        // Makes WritePending scan from the start again. Objects already written have an offset and
        // are skipped.
        fPendingFrom = 1;
    }
    // Deals with the streams written by earlier calls; those written below wait for the next
    // flush.
    freeWritten();
    // Freed after all are written: a link whose bookmark came before the flush is listed twice.
    std::vector<int> complete;
    for (TPdfDictionary* d : fAhead) {
        d->WriteAhead(this);
        if (!fWaiting.count(d)) complete.push_back(d->ObjectNumber());
    }
    fAhead.clear();
    for (int number : complete) FXref->FreeWrittenAhead(number);
    // The tables of waiting links give back their room, sized for the most that ever waited at
    // once, when far fewer wait (each time a quarter at most of the last: linear in all).
    const auto roomy = [](size_t size, size_t room) { return room > 1024 && size * 8 < room; };
    // A table with room for 4096 is cut down when fewer than 512 entries remain, and one with room
    // for 1024 or less is left alone.
    if (roomy(size_t(fMissingBookmarks.size()), size_t(fMissingBookmarks.capacity())))
        fMissingBookmarks.squeeze();
    if (roomy(fWaiting.size(), fWaiting.bucket_count())) fWaiting.rehash(0);
    // Stops before the newest page, which may still be drawn on. fPagesAhead keeps its value
    // between flushes, so each page is done once: with three pages the loop handles pages 0 and 1.
    for (; fPagesAhead + 1 < fRawPages.size(); ++fPagesAhead) fRawPages[fPagesAhead]->WriteAhead();
    WritePending(false);
}

void TPdfDocument::SaveToStreamDirectEnd() {
    if (!fSaveToStreamWriter) throw EPdfInvalidOperation(QStringLiteral("SaveToStreamDirectEnd"));
    try {
        // Runs before the remaining objects are written, as the tree's content is complete once no
        // more pages are drawn.
        if (fStructure && FStructTree) fStructure->Write(*this, *FStructTree);
        // After page flushes the outline is filled entry by entry while it is written, to keep
        // memory low. Without them the whole outline is filled now.
        fOutlineFilledWhenWritten = fPagesAhead > 0;
        if (FUseOutlines && FOutlineRoot && !fOutlineFilledWhenWritten) FOutlineRoot->Save();
        for (size_t k = 0; k < FFontList.size(); ++k)
            if (auto* tt = dynamic_cast<TPdfFontTrueType*>(FFontList[k].get()))
                tt->CompleteForSaving();
        // Objects left by the last page flush must have their offsets before the cross-reference
        // stream is set up.
        writeDeferred();
        if (fFileFormat >= pdf15) FTrailer->ToCrossReference(this);
        WritePending(true);
        // Taken after the last object, since the end of the file has to tell readers where the
        // cross-reference data begins.
        FTrailer->XrefAddress = fSaveToStreamWriter->Position();
        FTrailer->WriteTo(*fSaveToStreamWriter);
        fSaveToStreamWriter->Save();
    } catch (...) {
        // Clears the save in progress, so SaveToStreamDirectBegin can be called again after a
        // failure. The writer goes before the device it writes to.
        fSaveToStreamWriter.reset();
        fSaveToStreamDest.reset();
        throw;
    }
    fSaveToStreamWriter.reset();
    fSaveToStreamDest.reset();
}

}  // namespace fxn

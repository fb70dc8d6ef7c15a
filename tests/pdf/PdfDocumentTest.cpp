// Document: numbering, pages, outlines, bookmarks and links, settings, saving states, dates.
#include <algorithm>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

// A document built with true reserves an outline root, so the catalog, outline, information
// dictionary and page tree take object numbers 1 to 4 in creation order. A new object created
// between them would shift those numbers and fail here.
TEST(PdfDocument, NewDocumentObjectsComeInOrder) {
    TPdfDocument doc(true);
    EXPECT_EQ(static_cast<TPdfDictionary*>(doc.Xref()->GetObject(1))->TypeOf(), "Catalog");
    EXPECT_EQ(static_cast<TPdfDictionary*>(doc.Xref()->GetObject(2))->TypeOf(), "Outlines");
    auto* info = static_cast<TPdfDictionary*>(doc.Xref()->GetObject(3));
    EXPECT_EQ(info->PdfTextStringValueByName("Producer"), "Folionix 7 PDF writer");
    EXPECT_EQ(static_cast<TPdfDictionary*>(doc.Xref()->GetObject(4))->TypeOf(), "Pages");
    // Without the flag there is no outline root, and object 2 is a dictionary with no /Type.
    TPdfDocument plain;
    EXPECT_EQ(static_cast<TPdfDictionary*>(plain.Xref()->GetObject(2))->TypeOf(), "");
    // The two calls treat a missing outline differently: asking for the root throws, while
    // creating an entry returns null, so callers can add entries without checking the flag first.
    EXPECT_THROW(plain.OutlineRoot(), EPdfInvalidOperation);
    EXPECT_EQ(plain.CreateOutline("x", 1, 0), nullptr);
}

TEST(PdfDocument, OutlineLevelsGiveCountsAndLinks) {
    TPdfDocument doc(true);
    doc.AddPage();
    // The fraction is cut off, not rounded: 800.7 ends up as 800 in the destination checked below.
    // Bookmarks differ, since their tops are rounded.
    TPdfOutlineEntry* a = doc.CreateOutline("A", 1, 800.7);
    TPdfOutlineEntry* a1 = doc.CreateOutline("A1", 2, 700);
    TPdfOutlineEntry* a2 = doc.CreateOutline("A2", 2, 600);
    // Going back to level 1 closes A's branch, so B hangs from the root as a sibling of A and not
    // below A2.
    TPdfOutlineEntry* b = doc.CreateOutline("B", 1, 500);
    EXPECT_EQ(a1->Parent(), a);
    EXPECT_EQ(a2->Parent(), a);
    EXPECT_EQ(b->Parent(), doc.OutlineRoot());
    // The dictionaries are read after the save, when the whole tree is known.
    Save(doc);
    // The root counts the entries of all levels, A, A1, A2 and B, as a positive number. A closed
    // entry holds the negated number of entries below it, so A has -2, and a leaf such as A1 has
    // 0.
    EXPECT_EQ(doc.OutlineRoot()->Data()->PdfNumberByName("Count")->Value, 4);
    EXPECT_EQ(a->Data()->PdfNumberByName("Count")->Value, -2);
    EXPECT_EQ(a1->Data()->PdfNumberByName("Count")->Value, 0);
    EXPECT_EQ(a->Data()->ValueByName("First"), a1->Data());
    EXPECT_EQ(a->Data()->ValueByName("Last"), a2->Data());
    EXPECT_EQ(a->Data()->ValueByName("Next"), b->Data());
    EXPECT_EQ(b->Data()->ValueByName("Prev"), a->Data());
    EXPECT_EQ(a2->Data()->ValueByName("Parent"), a->Data());
    // Only one page exists, so the current page is still the one the entries were created on.
    const int page = doc.CurrentPage()->ObjectNumber();
    EXPECT_EQ(Body(*a->Data()->ValueByName("Dest")),
              "[" + QByteArray::number(page) + " 0 R/XYZ 0 800 0]");
}

TEST(PdfDocument, LinksGetTheirDestinationWhenTheBookmarkComes) {
    TPdfDocument doc;
    doc.AddPage();
    // These links are made before the name exists, so they start without a /Dest and are
    // remembered by name until a bookmark supplies it.
    TPdfDictionary* early1 = doc.CreateLink({10, 20, 30, 40}, "target", abSolid, 0);
    TPdfDictionary* early2 = doc.CreateLink({10, 20, 30, 40}, "target");
    TPdfDictionary* never = doc.CreateLink({10, 20, 30, 40}, "nowhere");
    // The bookmark goes on the page that is current when it is made. The expected destination
    // therefore names the second page, although the early links were created while the first was
    // current.
    TPdfPage* second = doc.AddPage();
    doc.CreateBookMark(700.5, "target");  // halves to even
    TPdfDictionary* late = doc.CreateLink({1, 2, 3, 4}, "target");
    const QByteArray dest = "[" + QByteArray::number(second->ObjectNumber()) + " 0 R/XYZ 0 700 0]";
    // Both links that waited and the one created after the bookmark must end with the same
    // destination. ASSERT guards the dereference on the next line.
    for (TPdfDictionary* link : {early1, early2, late}) {
        ASSERT_NE(link->ValueByName("Dest"), nullptr);
        EXPECT_EQ(Body(*link->ValueByName("Dest")), dest);
    }
    EXPECT_EQ(never->ValueByName("Dest"), nullptr);
    // /Dest comes last because it was added to a finished dictionary. A solid border of width 0
    // writes only /W, with no style entry.
    EXPECT_EQ(Body(*early1),
              "<</Type/Annot/Subtype/Link/F 4/BS<</W 0>>/Rect[10 20 30 40]/Dest" + dest + ">>");
    // The waiting list lets go of a name once it is resolved, so only "nowhere" is left.
    EXPECT_EQ(doc.fMissingBookmarks.size(), 1u);
    doc.CreateBookMark(1.5, "Target");  // another name
    // A name can be bookmarked once per document, and neither a duplicate nor an empty name is
    // accepted. With no page to point at, the error is EPdfInvalidOperation instead, because the
    // state is wrong and not the value.
    EXPECT_THROW(doc.CreateBookMark(1, "target"), EPdfInvalidValue);
    EXPECT_THROW(doc.CreateBookMark(1, ""), EPdfInvalidValue);
    TPdfDocument empty;
    EXPECT_THROW(empty.CreateBookMark(1, "x"), EPdfInvalidOperation);
    // 1.5 goes up to 2 while 700.5 above went down to 700: both halves go to the even neighbour.
    EXPECT_EQ(doc.fBookMarks["Target"]->Top(), 2);
    // A web link carries an action with a URI and no destination, so it needs no bookmark. The
    // space in the address is kept as given.
    TPdfDictionary* web = doc.CreateHyperLink({0, 0, 1, 1}, "https://example.org/a b", abDashed, 2);
    EXPECT_EQ(Body(*web->PdfDictionaryByName("BS")), "<</S/D/W 2>>");
    EXPECT_EQ(web->PdfDictionaryByName("A")->PdfTextUTF8ValueByName("URI"),
              "https://example.org/a b");
}

TEST(PdfDocument, DestinationValuesAndZoom) {
    TPdfDocument doc;
    doc.AddPage();
    TPdfDestination* d = doc.CreateDestination();
    // A negative coordinate is not an error: it is stored as -1.
    d->SetLeft(-5);
    EXPECT_EQ(d->Left(), -1);
    // Zoom is refused where coordinates are clamped: values below 0 or above the upper limit
    // throw, and 10.5 already lies beyond it.
    EXPECT_THROW(d->SetZoom(-0.1), EPdfInvalidValue);
    EXPECT_THROW(d->SetZoom(10.5), EPdfInvalidValue);
    d->SetZoom(1.5);
    d->SetLeft(1), d->SetTop(2), d->SetRight(3), d->SetBottom(4);
    const QByteArray page = QByteArray::number(doc.CurrentPage()->ObjectNumber()) + " 0 R";
    // Each type writes just the values it uses: XYZ takes left, top and zoom, FitH the top, FitBV
    // the left. FitR is ordered left, bottom, right, top, which turns the values 1, 2, 3, 4 set
    // above into 1 4 3 2.
    struct Case {
        TPdfDestinationType type;
        const char* tail;
    } cases[] = {{dtXYZ, "/XYZ 1 2 1.5]"},
                 {dtFit, "/Fit]"},
                 {dtFitH, "/FitH 2]"},
                 {dtFitBV, "/FitBV 1]"},
                 {dtFitR, "/FitR 1 4 3 2]"}};
    // The array is built from the type at the time of the call, so one destination object can
    // serve for every case.
    for (const Case& c : cases) {
        d->DestinationType = c.type;
        EXPECT_EQ(Body(*d->GetValue()), "[" + page + c.tail);
    }
    TPdfDocument none;
    EXPECT_THROW(none.CreateDestination(), EPdfInvalidOperation);
}

TEST(PdfDocument, PaperSizesAndOrientation) {
    TPdfDocument doc;
    EXPECT_EQ(doc.DefaultPageWidth(), 595);
    // Asking for landscape twice must not swap the sides back: the setting compares width with
    // height and is not a toggle.
    doc.SetDefaultPageLandscape(true);
    doc.SetDefaultPageLandscape(true);
    TPdfPage* page = doc.AddPage();
    EXPECT_EQ(page->PageWidth(), 842);
    EXPECT_EQ(page->PageHeight(), 595);
    // Letter is 612 by 792 points, so a height of 792 shows that choosing a paper size puts the
    // default upright again, even after landscape was set.
    doc.SetDefaultPaperSize(psLetter);
    EXPECT_EQ(doc.DefaultPageHeight(), 792);
    // Changing one side by hand means the size no longer matches a named paper, so the paper size
    // reads as user defined.
    doc.SetDefaultPageWidth(500);
    EXPECT_EQ(doc.DefaultPaperSize(), psUserDefined);
    // The page took its own copy of the size when it was added. Turning it swaps its 842 by 595
    // back to 595 by 842, whatever the document defaults have become.
    page->SetPageLandscape(false);
    EXPECT_EQ(page->PageWidth(), 595);
}

TEST(PdfDocument, APageWrittenAheadKeepsItsSize) {
    // A page written ahead drops its entries, its box among them: its size and that of a
    // destination on it still read as the page was, and a late change does not reach the file.
    TPdfDocument doc;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Direct saving has to begin before the pages are flushed, since the flush writes to the
    // stream given here.
    doc.SaveToStreamDirectBegin(&buffer);
    TPdfPage* first = doc.AddPage();
    first->SetPageLandscape(true);
    // The destination is made while the first page is current, so it belongs to that page and
    // later reports that page's width.
    TPdfDestination* dest = doc.CreateDestination();
    doc.AddPage();
    doc.SaveToStreamDirectPageFlush();
    // The missing box proves that the entries are really gone, so the sizes below cannot come from
    // the dictionary.
    EXPECT_EQ(first->MediaBox(), nullptr);
    EXPECT_EQ(first->PageWidth(), 842);
    EXPECT_EQ(first->PageHeight(), 595);
    EXPECT_EQ(dest->PageWidth(), 842);
    EXPECT_TRUE(first->PageLandscape());
    // Turning the page back is ignored without an error, and the width stays 842.
    first->SetPageLandscape(false);
    EXPECT_EQ(first->PageWidth(), 842);
    doc.SaveToStreamDirectEnd();
    // One box of each shape is expected: the first page as it was turned, and the second with the
    // upright default, because only the page itself was turned and not the document.
    EXPECT_EQ(buffer.data().count("/MediaBox[0 0 842 595]"), 1);
    EXPECT_EQ(buffer.data().count("/MediaBox[0 0 595 842]"), 1);
}

TEST(PdfDocument, CatalogSettings) {
    TPdfDocument doc;
    TPdfCatalog* root = doc.Root();
    // Preferences are a bit set indexed by the enumeration, so each one is added to those already
    // set. Assigning 1u << p alone would drop the others.
    for (TPdfViewerPreference p : {vpHideToolbar, vpFitWindow, vpCenterWindow})
        root->SetViewerPreference(root->ViewerPreference() | (1u << p));
    EXPECT_EQ(root->ViewerPreference(),
              (1u << vpHideToolbar) | (1u << vpFitWindow) | (1u << vpCenterWindow));
    EXPECT_EQ(doc.FileFormat(), pdf13);
    // The first three preferences leave the file at 1.3. Enforcing the print scaling needs a newer
    // format, so setting it raises the version to 1.6 as a side effect.
    root->SetViewerPreference(root->ViewerPreference() | (1u << vpEnforcePrintScaling));
    EXPECT_EQ(doc.FileFormat(), pdf16);
    EXPECT_EQ(Body(*root->Data()->PdfDictionaryByName("ViewerPreferences")),
              "<</HideToolbar true/FitWindow true/CenterWindow "
              "true/PrintScaling/None/Enforce[/PrintScaling]>>");
    root->SetPageMode(pmUseOutlines);
    root->SetPageLayout(plTwoColumnLeft);
    root->SetNonFullScreenPageMode(pmUseThumbs);
    EXPECT_EQ(root->PageMode(), pmUseOutlines);
    EXPECT_EQ(root->PageLayout(), plTwoColumnLeft);
    EXPECT_EQ(root->NonFullScreenPageMode(), pmUseThumbs);
    // Full screen makes no sense as the mode to use after leaving full screen, so it reads back as
    // pmUseNone and replaces the earlier pmUseThumbs.
    root->SetNonFullScreenPageMode(pmFullScreen);
    EXPECT_EQ(root->NonFullScreenPageMode(), pmUseNone);
    // Nobody switched this on: it follows from the version, which is already above 1.5.
    EXPECT_TRUE(doc.GeneratePDF15File());
    doc.SetGeneratePDF15File(false);
    EXPECT_EQ(doc.FileFormat(), pdf16);  // a 1.6 document stays 1.6
    TPdfDocument other;
    // Switching the option off is not neutral on a fresh document: its version goes from 1.3 to
    // 1.4.
    other.SetGeneratePDF15File(false);
    EXPECT_EQ(other.FileFormat(), pdf14);
}

TEST(PdfDocument, StandardFontsReplaceNeedsTheAnsiCharacterSet) {
    TPdfDocument western;
    western.SetStandardFontsReplace(true);
    EXPECT_TRUE(western.StandardFontsReplace());
    // Code page 1251 maps to character set 204, the Russian one.
    TPdfDocument cyrillic(false, 1251);
    EXPECT_EQ(cyrillic.CharSet(), 204);
    // The request is dropped without an error, so a caller has to read the property back to know
    // whether the standard fonts are in use.
    cyrillic.SetStandardFontsReplace(true);
    EXPECT_FALSE(cyrillic.StandardFontsReplace());
}

TEST(PdfDocument, DirectSavingStates) {
    TPdfDocument doc;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Each refused call must leave the document usable, because the same object goes on to save
    // properly below. Ending before beginning is the first wrong order tried.
    EXPECT_THROW(doc.SaveToStreamDirectEnd(), EPdfInvalidOperation);
    EXPECT_THROW(doc.SaveToStream(&buffer), EPdfInvalidOperation);  // no page
    doc.SaveToStreamDirectBegin(&buffer);
    EXPECT_THROW(doc.SaveToStreamDirectPageFlush(), EPdfInvalidOperation);  // no page
    // A second begin is refused while a direct save is open, even with the same buffer.
    EXPECT_THROW(doc.SaveToStreamDirectBegin(&buffer), EPdfInvalidOperation);
    doc.AddPage();
    doc.Canvas()->Rectangle(1, 2, 3, 4);
    doc.SaveToStreamDirectPageFlush();
    // The content stream is out, the page waits for the end.
    const int content = doc.Canvas()->Contents()->ObjectNumber();
    // A positive offset means the object has been written. The page dictionary still has an offset
    // below 1, since it can change until the end.
    EXPECT_GT(doc.Xref()->Items(content).ByteOffset, 0);
    EXPECT_LT(doc.Xref()->Items(doc.CurrentPage()->ObjectNumber()).ByteOffset, 1);
    doc.SaveToStreamDirectEnd();
    EXPECT_TRUE(buffer.data().endsWith("%%EOF\n"));
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    // NewDoc makes the object ready for another save after the first one ended. This time the page
    // is added before the save begins, which is allowed too.
    doc.NewDoc();
    doc.AddPage();
    doc.SaveToStreamDirectBegin(&again);
    // With true the page dictionary is written together with its content, so its offset is known
    // right after the flush, unlike in the first save.
    doc.SaveToStreamDirectPageFlush(true);
    EXPECT_GT(doc.Xref()->Items(doc.CurrentPage()->ObjectNumber()).ByteOffset, 0);
    doc.SaveToStreamDirectEnd();
    // SaveToFile reports a folder that does not exist by returning false, where the stream calls
    // throw.
    EXPECT_FALSE(doc.SaveToFile("/nonexistent-folder/x.pdf"));
}

namespace {

// The data of the stream object that starts at offset, inflated when it is deflated.
QByteArray StreamAt(const QByteArray& file, qint64 offset, int objectNumber) {
    // The object header must stand exactly at the offset, which checks the cross-reference entry
    // itself. Otherwise the text returned makes the comparison fail and names the object.
    const QByteArray head = QByteArray::number(objectNumber) + " 0 obj\n";
    if (file.mid(offset, head.size()) != head) return "no object " + head;
    // The 8 is the length of "\nstream\n", so start is the first byte of data.
    const qsizetype start = file.indexOf("\nstream\n", offset) + 8;
    const qsizetype end = file.indexOf("\nendstream", start);
    // This slice runs from the header to the data, so the filter is looked up in this object's
    // dictionary only and not in that of a neighbour.
    const QByteArray dict = file.mid(offset, start - offset);
    const QByteArray data = file.mid(start, end - start);
    return dict.contains("/FlateDecode") ? Inflate(data) : data;
}

}  // namespace

TEST(PdfDocument, FlushedPagesAreWrittenWholeAndInOrder) {
    // Pages of long and short content flushed one by one (the long ones deflated while the next
    // page is drawn): each page's content is in the file at its offset, as it was drawn, and a
    // page is out once the next one is flushed.
    for (const bool pdf15 : {false, true}) {
        TPdfDocument doc;
        doc.SetGeneratePDF15File(pdf15);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        doc.SaveToStreamDirectBegin(&buffer);
        std::vector<std::pair<int, QByteArray>> drawn;
        for (int p = 0; p < 5; ++p) {
            doc.AddPage();
            TPdfCanvas* c = doc.Canvas();
            // The pages get 40, 80, 1, 160 and 200 rectangles. The short third page sits between
            // long ones, so it could overtake the second if the order were not kept.
            for (int k = 0; k < (p == 2 ? 1 : 40 * (p + 1)); ++k) c->Rectangle(k, p, 3, 4);
            c->Fill();
            // The content is recorded before the flush as the reference for the comparison with
            // the file.
            drawn.emplace_back(c->Contents()->ObjectNumber(), Content(doc));
            doc.SaveToStreamDirectPageFlush();
            // The check looks one page back: after flushing page p only the content of page p - 1
            // must have an offset, as page p may still be in work.
            if (p > 0) {
                EXPECT_GT(doc.Xref()->Items(drawn[size_t(p - 1)].first).ByteOffset, 0)
                    << "page " << p - 1;
            }
        }
        doc.SaveToStreamDirectEnd();
        const QByteArray file = buffer.data();
        qint64 previous = 0;
        for (const auto& [number, content] : drawn) {
            const qint64 offset = doc.Xref()->Items(number).ByteOffset;
            // Strictly growing offsets show that the contents stand in the file in drawing order.
            EXPECT_GT(offset, previous);
            previous = offset;
            EXPECT_EQ(StreamAt(file, offset, number), content) << "object " << number;
        }
    }
}

TEST(PdfDocument, ADocumentLeftBetweenFlushesIsDestroyed) {
    // A build that fails half-way drops the document with a page still being deflated.
    QBuffer buffer;
    // The buffer is declared before the document and outlives it, so whatever destruction still
    // does with the stream finds it open.
    buffer.open(QIODevice::WriteOnly);
    auto doc = std::make_unique<TPdfDocument>();
    doc->SaveToStreamDirectBegin(&buffer);
    for (int p = 0; p < 3; ++p) {
        doc->AddPage();
        // 500 rectangles make the content long enough to be deflated while the test goes on.
        for (int k = 0; k < 500; ++k) doc->Canvas()->Rectangle(k, k, 3, 4);
        doc->SaveToStreamDirectPageFlush();
    }
    // The document is dropped without SaveToStreamDirectEnd. Destruction must neither hang nor
    // crash, and the header written at the start stays in the buffer.
    doc.reset();
    EXPECT_TRUE(buffer.data().startsWith("%PDF-"));
}

TEST(PdfDocument, WrittenAheadWithoutATemporaryFileTheFileIsTheSame) {
    // Pages and links written ahead wait in a temporary file; where none can be made they wait
    // in memory, and the file comes out the same. A link waits for a later page's bookmark
    // (written ahead twice), one for a bookmark made after it on its page (listed twice at the
    // flush), and one page is flushed with its dictionary.
    const auto write = [](bool pdf15) {
        TPdfDocument doc(true);
        doc.SetGeneratePDF15File(pdf15);
        // One fixed date serves as creation and modification date. With the current time two runs
        // could differ in their bytes for that reason alone.
        const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        doc.Info()->SetCreationDate(date);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        doc.SaveToStreamDirectBegin(&buffer, date);
        for (int p = 0; p < 4; ++p) {
            doc.AddPage();
            doc.Canvas()->Rectangle(10, 20 + p, 30, 40);
            doc.Canvas()->Fill();
            doc.CreateOutline(QString("Page %1").arg(p + 1), 1, 800);
            doc.CreateBookMark(700, QString("p%1").arg(p));
            // On the first page the target p2 is made two pages later. The other pages link to p0,
            // which exists by then.
            doc.CreateLink({10, 20, 30, 40}, p == 0 ? "p2" : "p0");
            doc.CreateHyperLink({10, 50, 30, 60}, "https://example.org/" + QString::number(p));
            // The link comes first and its bookmark right after it, on the same page and before
            // the flush.
            doc.CreateLink({10, 70, 30, 80}, QString("q%1").arg(p));
            doc.CreateBookMark(650, QString("q%1").arg(p));
            doc.SaveToStreamDirectPageFlush(p == 1);
        }
        doc.SaveToStreamDirectEnd();
        return buffer.data();
    };
    for (const bool pdf15 : {false, true}) {
        // The reference run comes first, while the environment is still untouched.
        const QByteArray inFile = write(pdf15);
        // qgetenv gives a null array for a variable that is not set and an empty one for a
        // variable set to nothing. The restore below relies on that difference, so later tests see
        // the environment as it was.
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/nonexistent-folder");
        const QByteArray inMemory = write(pdf15);
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        EXPECT_EQ(inMemory, inFile) << pdf15;
        // With 1.5 output the dictionaries are packed into compressed streams, so their text
        // cannot be found in the file and the searches only count for the older format.
        EXPECT_TRUE(inFile.contains("/URI(https://example.org/3)") || pdf15);
        // Each of the four pages has two named links and one web link, which gives 12.
        EXPECT_EQ(inFile.count("/Subtype/Link"), pdf15 ? 0 : 12);
        // These are the q links, one on each of the four pages, and each must have received its
        // destination.
        EXPECT_EQ(inFile.count("/Rect[10 70 30 80]/Dest["), pdf15 ? 0 : 4);
    }
}

TEST(PdfDocument, OutlineCountsAreTheSameWrittenWholeOrPageByPage) {
    // Levels 1 2 3 2 1 2: the first entry holds three, the second and the fifth one each.
    const int levels[] = {1, 2, 3, 2, 1, 2};
    // Both ways of saving go through the same steps, apart from beginning, flushing and ending, so
    // a difference in the counts can only come from how the file was written.
    const auto counts = [&](bool pageByPage) {
        TPdfDocument doc(true);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (pageByPage) doc.SaveToStreamDirectBegin(&buffer, QDateTime::currentDateTimeUtc());
        for (int p = 0; p < 6; ++p) {
            doc.AddPage();
            doc.CreateOutline(QString("E%1").arg(p), levels[p], 800);
            if (pageByPage) doc.SaveToStreamDirectPageFlush(false);
        }
        QByteArray bytes;
        if (pageByPage) {
            doc.SaveToStreamDirectEnd();
            bytes = buffer.data();
        } else {
            bytes = Save(doc);
        }
        QList<int> found;
        // "/Count " is 7 characters long, and three characters after it are enough for the values
        // here. The text is cut at the next key or at the end of the dictionary, so "-3/" gives -3
        // and "6>>" gives 6.
        for (qsizetype at = bytes.indexOf("/Count "); at >= 0;
             at = bytes.indexOf("/Count ", at + 1))
            found << bytes.mid(at + 7, 3).split('/').front().split('>').front().trimmed().toInt();
        // The objects may stand in a different order in the two files, so the counts are compared
        // sorted.
        std::sort(found.begin(), found.end());
        EXPECT_TRUE(bytes.contains("/Type/Outlines/Count 6")) << pageByPage;
        return found;
    };
    // The entries' counts (negated: closed), the outline's and the page tree's.
    const QList<int> expected{-3, -1, -1, 0, 0, 0, 6, 6};
    // E0 has E1, E2 and E3 below it (-3), E1 has E2 (-1) and E4 has E5 (-1). The leaves E2, E3 and
    // E5 give the zeros, and both the outline and the page tree give 6.
    EXPECT_EQ(counts(false), expected);
    EXPECT_EQ(counts(true), expected);
}

TEST(PdfDocument, FailedSaveLeavesTheEarlierFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.pdf");
    TPdfDocument doc;
    doc.AddPage();
    ASSERT_TRUE(doc.SaveToFile(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    EXPECT_TRUE(before.startsWith("%PDF-1.3\n"));
    // The file is closed so that the reader does not hold it during the next save, and so that
    // reopening it reads from the start.
    written.close();
    TPdfDocument empty;  // no page: saving fails
    EXPECT_FALSE(empty.SaveToFile(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    // The folder must hold out.pdf alone: a failed save may not leave a partial or temporary file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.pdf"});
}

TEST(PdfDocument, DatesAreWrittenInUtc) {
    TPdfDocument doc;
    // The zone is two hours ahead of UTC, so 10:00 is written as 08:00 with a Z.
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 0, 0), QTimeZone(2 * 3600));
    doc.Info()->SetCreationDate(local);
    EXPECT_EQ(doc.Info()->Data()->PdfTextValueByName("CreationDate"), "D:20240301080000Z");
    // QDateTime compares the moment and not the zone, so the UTC value read back equals the local
    // one.
    EXPECT_EQ(doc.Info()->CreationDate(), local);
    // Text that is no full valid date, such as an hour of 25 or a year alone, gives an invalid
    // QDateTime and no error.
    EXPECT_EQ(TPdfInfo::ParsePdfDate("D:20240301250000Z"), QDateTime());
    EXPECT_EQ(TPdfInfo::ParsePdfDate("D:2024"), QDateTime());
    doc.AddPage();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The modification date is handed to the save and not set on the information dictionary.
    const QDateTime mod(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    doc.SaveToStream(&buffer, mod);
    EXPECT_TRUE(buffer.data().contains("/ModDate(D:20250102030405Z)"));
}

TEST(PdfDocument, EncryptionAndArchivingExcludeEachOther) {
    // The conflict is refused both ways: when the constructor gets the two together, and when
    // archiving is switched on later for an encrypted document.
    EXPECT_THROW(TPdfDocument(false, 0, true, TPdfEncryption::New(elRC4_40, "u", "o", 0)),
                 EPdfInvalidOperation);
    TPdfDocument doc(false, 0, false, TPdfEncryption::New(elRC4_40, "u", "o", 0));
    EXPECT_THROW(doc.SetPDFA1(true), EPdfInvalidOperation);
}

TEST(PdfDocument, OptionalContentGroups) {
    TPdfDocument doc;
    // Until optional content is switched on, creating a group returns null and does not throw.
    // Switching it on also raises the version to 1.5.
    EXPECT_EQ(doc.CreateOptionalContentGroup(nullptr, "x", true), nullptr);
    doc.SetUseOptionalContent(true);
    EXPECT_EQ(doc.FileFormat(), pdf15);
    TPdfOptionalContentGroup* a = doc.CreateOptionalContentGroup(nullptr, "A", true);
    // B is a child of A and starts hidden, which decides its place in the /Order and /OFF arrays
    // below.
    TPdfOptionalContentGroup* b = doc.CreateOptionalContentGroup(a, "B", false);
    doc.CreateOptionalContentRadioGroup({a, b});
    doc.AddPage();
    doc.Canvas()->BeginMarkedContent(a);
    doc.Canvas()->EndMarkedContent();
    // The content refers to the group by a resource name made from its object number.
    EXPECT_EQ(Content(doc), "/OC /oc" + QByteArray::number(a->ObjectNumber()) + " BDC\nEMC\n");
    const QByteArray ra = QByteArray::number(a->ObjectNumber()) + " 0 R";
    const QByteArray rb = QByteArray::number(b->ObjectNumber()) + " 0 R";
    // Only B is in /OFF, since the base state is ON. In /Order the children of A follow it as a
    // nested array, while /OCGs lists both groups flat.
    EXPECT_EQ(Body(*doc.Root()->Data()->ValueByName("OCProperties")),
              "<</D<</BaseState/ON/OFF[" + rb + "]/Order[" + ra + "[" + rb +
                  "]]/ListMode/AllPages/RBGroups[[" + ra + " " + rb + "]]>>/OCGs[" + ra + " " + rb +
                  "]>>");
}

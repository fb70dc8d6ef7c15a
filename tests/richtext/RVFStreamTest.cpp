// The native stream: record layout of the writer, round trips, and the reader's edge cases.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "Fixtures.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVTable.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Reads up to the terminating zero, so a text with a zero character inside cannot be built with
// it. No separator is added; callers append the bytes 29 20 themselves.
QByteArray utf16(const char16_t* s) {
    QString q = QString::fromUtf16(s);
    return QByteArray(reinterpret_cast<const char*>(q.utf16()), q.size() * 2);
}

// The records of a stream written in hex form (every line is text).
QList<QByteArray> textLines(const QByteArray& s) {
    // Splitting at every line feed suits hex streams alone: in a binary stream a data byte 0A
    // would be taken for the end of a line and shift the indexes the tests use.
    QList<QByteArray> out = s.split('\n');
    for (auto& l : out) l.chop(l.endsWith('\r') ? 1 : 0);
    // A stream that ends with a line break leaves one empty piece after the split, which is not a
    // record line.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

}  // namespace

TEST(RVFWriter, HiHasTheHeaderNumbersAndRecordLayout) {
    Doc d;
    d->AddText(QStringLiteral("Hi"), 0, 0);
    QByteArray s = save(*d);
    // Two records come before the styles: -8 with the version numbers and a -9 record of kind 13
    // with the pixels per inch. The last number of a -9 header is its kind: 1 for text styles, 2
    // for paragraph styles, 4 for list styles.
    ASSERT_TRUE(s.startsWith("-8 1 3 2\r\n-9 1 0 0 0 0 13\r\n96\r\n"));
    // style blocks: text styles, paragraph styles, list styles, binary
    int text = s.indexOf("-9 2 0 0 2 0 1\r\nRVStyle1\r\n");
    int para = s.indexOf("-9 2 0 0 2 0 2\r\nRVStyle1\r\n");
    int lists = s.indexOf("-9 2 0 0 2 0 4\r\nRVStyle1\r\n");
    // The searches return -1 when a block is absent, so these assertions check presence and order
    // at once, and they protect the offset computed from the text block below.
    ASSERT_GT(text, 0);
    ASSERT_GT(para, text);
    ASSERT_GT(lists, para);
    // templates come first when the document uses them and has some
    EXPECT_LT(s.indexOf("-9 2 0 0 2 0 10\r\n"), text);
    // The 0 before the tag marks text stored as raw bytes, where the hex form has 3. The text
    // closes with U+2029 and has no line break after it.
    QByteArray tail = "0 1 0 8 0 0\r\n" + utf16(u"Hi") + QByteArray("\x29\x20", 2);
    EXPECT_TRUE(s.endsWith(tail)) << s.right(40).toHex(' ').constData();
    // each style block's data is a binary line that starts with the collection tag
    int after = text + int(strlen("-9 2 0 0 2 0 1\r\nRVStyle1\r\n"));
    // Four bytes come before the tag in the binary line, so the tag is found at offset 4.
    EXPECT_EQ(s[after + 4], char(14));
}

TEST(RVFWriter, RecordRulesOfTextAndTags) {
    Doc d;
    // Without rvfoSaveBinary the data is written as hex, so the whole stream can be split into
    // lines; without the style options the items follow directly after the three lines of the two
    // leading records.
    d->RootProperties.RVFOptions = TRVFOptions{};  // items only, hex lines
    for (int i = 0; i < 3; ++i) d->AddText(QStringLiteral("p"), 0, 0);
    d->AddText(QStringLiteral("q"), 0, 0).Tag = QStringLiteral("say \"x\"");
    // An unquoted 0 in the tag field stands for no tag, so a tag whose text is 0 has to be written
    // in quotes to stay distinct.
    d->AddText(QStringLiteral("r"), 0, 0).Tag = QStringLiteral("0");
    d->AddText(QStringLiteral("s"), 0, 0).Tag = QStringLiteral("a\r\nb");
    d->AddText(QString(QChar(0)) + "z", 0, -1);
    QList<QByteArray> l = textLines(save(*d));
    ASSERT_EQ(l[0], "-8 1 3 2");
    EXPECT_EQ(l[1], "-9 1 0 0 0 0 13");  // pixels per inch
    EXPECT_EQ(l[2], "96");
    // Neighbouring paragraphs that share style, paragraph and tag are gathered under one header,
    // and the 3 is their line count. The next text has another tag, so it starts a record of its
    // own.
    EXPECT_EQ(l[3], "0 3 0 8 3 0");  // three paragraphs in one record
    EXPECT_EQ(l[4], "7000");
    EXPECT_EQ(l[7], "0 1 0 8 3 \"say \"\"x\"\"\"");
    EXPECT_EQ(l[9], "0 1 0 8 3 \"0\"");
    // A line break inside a tag would split the header, so CR and LF are written as the bytes 1
    // and 2. The literal is in two pieces because \x02 directly followed by b would be read as one
    // longer hex escape.
    EXPECT_EQ(l[11],
              "0 1 0 8 3 \"a\x01\x02"
              "b\"");
    EXPECT_EQ(l[13], "0 1 -1 9 3 0");  // continues the line: own record, ParaNo -1
    EXPECT_EQ(l[14], "3F007A00");      // the zero character written as "?"
}

// Without items not even the version record is written, and the save still counts as successful.
TEST(RVFWriter, EmptyDocumentWritesNothing) {
    Doc d;
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(SaveRVFToStream(*d, b));
    EXPECT_TRUE(out.isEmpty());
}

TEST(RVFWriter, ItemRecords) {
    Doc d;
    d->RootProperties.RVFOptions = TRVFOptions{};
    auto pic = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    pic->Image = TRVGraphicObject::FromData(samplePng());
    // For a picture, ItemText is its name: it becomes the first data line of the record and is
    // what a reader has to go by when the body is not stored.
    pic->ItemText = QStringLiteral("0DD8935649914C1C90BDAF93AE2E51BF");
    pic->Alt = QStringLiteral("x");
    d->AddItem(std::move(pic), 0);
    auto bullet = std::make_unique<TRVBulletItemInfo>(d.doc.get());
    bullet->ImageListTag = 5;
    bullet->ImageIndex = 2;
    bullet->Alt = QStringLiteral("dot");
    d->AddItem(std::move(bullet), 0);
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    // The arguments are row, column, column span and row span: both columns of the single row
    // become one cell, which leaves the second position without a cell.
    ASSERT_TRUE(table->MergeCells(0, 0, 2, 1));
    d->AddItem(std::move(table), 0);
    QList<QByteArray> l = textLines(save(*d));
    // a picture whose body is not stored: read type 1, name, its extra properties
    EXPECT_EQ(l[3], "-3 2 0 0 1 0 0");
    EXPECT_EQ(l[4], "0DD8935649914C1C90BDAF93AE2E51BF");
    EXPECT_EQ(l[5], "alt=x");
    // a bullet's alternative text is counted in its line count
    EXPECT_EQ(l[6], "-6 2 0 0 0 0 5 2");
    EXPECT_EQ(l[8], "alt=dot");
    // the table: name, "2" (pictures not stored), the table stream with one cell entry
    EXPECT_EQ(l[9], "-60 3 0 0 0 0");
    EXPECT_EQ(l[11], "2");
    QByteArray stream = QByteArray::fromHex(l[12]);
    // The byte 0A is the length of the class name that follows, ten letters.
    EXPECT_TRUE(stream.startsWith("TPF0\x0ATRVTableSW"));
    // C: rows 1, columns 2, list, colspan 2, rowspan 1, then exactly one cell component
    EXPECT_TRUE(
        stream.contains(QByteArray("\x01"
                                   "C"
                                   "\x02\x01\x02\x02\x01\x02\x02\x02\x01\x02TD",
                                   13)));
    // The position covered by the merge writes no component, so a table of two columns yields one.
    EXPECT_EQ(stream.count("\x02TD"), 1);
}

// The second save has to equal the first byte for byte, which shows that nothing the writer stores
// gets lost or changed by the reader. The binary and the hex form take different paths through
// both, so each runs on its own document.
TEST(RVFRoundTrip, EveryKindWritesReadsAndWritesIdentically) {
    for (bool binary : {true, false}) {
        Doc a;
        BuildEveryKind(a);
        if (!binary) a->RootProperties.RVFOptions.Exclude(rvfoSaveBinary);
        QByteArray first = save(*a);
        ASSERT_FALSE(first.isEmpty());
        Doc b;
        // The options decide both what is read and what is written, so they are copied before the
        // load.
        b->RootProperties.RVFOptions = a->RootProperties.RVFOptions;
        ASSERT_TRUE(load(*b, first)) << "binary " << binary;
        EXPECT_TRUE(b->RootProperties.RVFWarnings.Empty()) << b->RootProperties.RVFWarnings.Bits();
        EXPECT_EQ(b->ItemCount(), a->ItemCount());
        QByteArray second = save(*b);
        // Comparing the sizes first gives a short message on a mismatch; the full comparison below
        // is a plain bool, so a failure does not print the two streams.
        EXPECT_EQ(second.size(), first.size());
        EXPECT_TRUE(second == first) << "binary " << binary;
        // what came back
        EXPECT_EQ(b->RootProperties.DocParameters, a->RootProperties.DocParameters);
        EXPECT_EQ(b->RootProperties.DocProperties, a->RootProperties.DocProperties);
        // The templates the styles name came back under their ids.
        for (const TParaInfo& p : a.style->ParaStyles) {
            const TRVStyleTemplate* t = a.style->StyleTemplates.FindById(p.StyleTemplateId);
            const TRVStyleTemplate* back = b.style->StyleTemplates.FindById(p.StyleTemplateId);
            // Both lookups must find a template or both must find none. This also guards the next
            // line, where back is dereferenced whenever t is set.
            ASSERT_EQ(!t, !back);
            if (t) EXPECT_EQ(back->Name, t->Name);
        }
        EXPECT_EQ(b->GetItem(1)->Tag, QStringLiteral("say \"hi\"\r\nnext line"));
        EXPECT_EQ(b->GetItem(1)->Hint, QStringLiteral("a hint"));
        ASSERT_TRUE(b->EndCheckpoint);
        EXPECT_EQ(b->EndCheckpoint->Name, QStringLiteral("end"));
        // The value is twice the size, so 21 is 10.5 points, a size that a whole number of points
        // would lose.
        EXPECT_EQ(b.style->TextStyles[1].SizeDouble, 21);
        EXPECT_EQ(b.style->ListStyles[0].Levels[1].Font->Color, clRed);
    }
}

TEST(RVFRoundTrip, StoredStreamsRewriteByteForByte) {
    // Streams our writer stored with the reader's fuzz seeds: each reads and writes back the same.
    // The older every-kind streams hold the whole set of style templates, and the older streams
    // every text style; written again they hold the used ones, as the newer streams do.
    QString root = qEnvironmentVariable("FXN_SOURCE_DIR");
    if (root.isEmpty()) root = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../..";
    const TRVFOptions everyKind =
        RVFOptionsOfEditors |
        TRVFOptions{rvfoSavePicturesBody, rvfoSaveDocProperties, rvfoLoadDocProperties};
    const TRVFOptions hex = everyKind - TRVFOptions{rvfoSaveBinary};
    struct Case {
        const char* file;
        TRVFOptions options;
        const char* rewritten;
    };
    // Each entry names a stored stream, the options for reading and writing it, and the stream
    // expected from the rewrite. The last three name themselves as the result: once a stream holds
    // the used styles alone, another round has to leave it unchanged.
    const Case cases[] = {
        {"hi.rvf", RVFOptionsOfEditors, "hi-used-styles.rvf"},
        {"every-kind-binary.rvf", everyKind, "every-kind-binary-used-styles.rvf"},
        {"every-kind-hex.rvf", hex, "every-kind-hex-used-styles.rvf"},
        {"every-kind-binary-used-templates.rvf", everyKind, "every-kind-binary-used-styles.rvf"},
        {"every-kind-hex-used-templates.rvf", hex, "every-kind-hex-used-styles.rvf"},
        {"hi-used-styles.rvf", RVFOptionsOfEditors, "hi-used-styles.rvf"},
        {"every-kind-binary-used-styles.rvf", everyKind, "every-kind-binary-used-styles.rvf"},
        {"every-kind-hex-used-styles.rvf", hex, "every-kind-hex-used-styles.rvf"},
    };
    const auto read = [&](const char* file) {
        QFile f(root + "/tests/fuzz/richtext_reader/corpus/" + file);
        // A file that cannot be opened gives an empty array, which the assertions below turn into
        // a failure; otherwise two absent files could compare as equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray stored = read(c.file);
        ASSERT_FALSE(stored.isEmpty());
        Doc d;
        d->RootProperties.RVFOptions = c.options;
        ASSERT_TRUE(load(*d, stored));
        const QByteArray expected = read(c.rewritten);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(save(*d) == expected);
        // The rewritten stream reads back the same items, each in the same text style.
        Doc again;
        again->RootProperties.RVFOptions = c.options;
        ASSERT_TRUE(load(*again, expected));
        ASSERT_EQ(again->ItemCount(), d->ItemCount());
        // The rewrite may drop styles at the end of the list but may not move any, so comparing
        // equal indexes is enough.
        ASSERT_LE(again.style->TextStyles.size(), d.style->TextStyles.size());
        for (size_t i = 0; i < again.style->TextStyles.size(); ++i)
            EXPECT_TRUE(again.style->TextStyles[i].IsEqual(d.style->TextStyles[i])) << i;
        for (int i = 0; i < d->ItemCount(); ++i) {
            const TCustomRVItemInfo& a = *d->GetItem(i);
            const TCustomRVItemInfo& b = *again->GetItem(i);
            EXPECT_EQ(b.StyleNo, a.StyleNo) << i;
            EXPECT_EQ(b.ParaNo, a.ParaNo) << i;
            EXPECT_EQ(b.ItemText, a.ItemText) << i;
            // Items such as labels keep the style of their text apart from StyleNo, so it is
            // compared separately.
            EXPECT_EQ(b.GetAssociatedTextStyleNo(), a.GetAssociatedTextStyleNo()) << i;
        }
    }
}

TEST(RVFRoundTrip, ContentSurvives) {
    Doc a;
    BuildEveryKind(a);
    Doc b;
    b->RootProperties.RVFOptions = a->RootProperties.RVFOptions;
    ASSERT_TRUE(load(*b, save(*a)));
    // The checks in the loop run only for items of the matching type. If a kind were lost, they
    // would be skipped silently, so the totals are verified afterwards.
    int tables = 0, pictures = 0, notes = 0;
    for (int i = 0; i < b->ItemCount(); ++i) {
        TCustomRVItemInfo* item = b->GetItem(i);
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(item)) {
            ++tables;
            EXPECT_EQ(t->RowCount(), 3);
            EXPECT_EQ(t->Cell(0, 0)->ColSpan, 2);
            // Cell (0, 0) spans two columns, and the position it covers holds a null pointer. Code
            // that walks a table has to expect this.
            EXPECT_EQ(t->Cell(0, 1), nullptr);
            EXPECT_EQ(t->Cell(1, 2)->RowSpan, 2);
            EXPECT_EQ(t->Cell(0, 0)->Color, clRed);
            EXPECT_EQ(t->Cell(0, 0)->VAlign, rvcMiddle);
            EXPECT_EQ(t->Cell(0, 0)->GetItemText(0), QStringLiteral("r0c0"));
            EXPECT_EQ(t->Cell(2, 0)->Hint, QStringLiteral("cell hint"));
            EXPECT_TRUE(t->Rows[1].KeepTogether);
            // This table lies inside a cell. The loop visits the items of the main document, so
            // the nested table is not part of the expected total of 1.
            EXPECT_NE(dynamic_cast<TRVTableItemInfo*>(t->Cell(2, 1)->GetItem(1)), nullptr);
        }
        if (auto* p = dynamic_cast<TRVGraphicItemInfo*>(item)) {
            ++pictures;
            ASSERT_TRUE(p->Image);
            EXPECT_EQ(p->Image->Format(), graphics::PictureFormat::Png);
        }
        if (auto* n = dynamic_cast<TCustomRVNoteItemInfo*>(item)) {
            ++notes;
            EXPECT_GT(n->Document->ItemCount(), 0);
        }
    }
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(notes, 4);
    EXPECT_EQ(b->GetItem(3)->ItemText, QStringLiteral("after tab \u00e9\u4e2d"));
    TRVCPInfo* cp = b->FindCheckpointByName(QStringLiteral("anchor \"1\""));
    ASSERT_TRUE(cp);
    // A bare line feed in a tag comes back as it was, not as a CR and LF pair.
    EXPECT_EQ(cp->Tag, QStringLiteral("cp\ntag"));
    EXPECT_TRUE(cp->RaiseEvent);
}

TEST(RVFWriter, PageSetupRecordHoldsWhatDiffersFromTheDefaults) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(TRVDocParameters&);
        QList<QByteArray> lines;  // the page-setup record after its header
    };
    const Case cases[] = {
        {"defaults", [](TRVDocParameters&) {}, {}},
        {"every key",
         [](TRVDocParameters& p) {
             p.Units = rvuMillimeters;
             p.Orientation = poLandscape;
             p.PageHeight = 8.5;
             p.PageWidth = 11;
             p.LeftMargin = 0.5;
             p.RightMargin = 0.25;
             p.TopMargin = 2;
             p.BottomMargin = 1.5;
             p.HeaderY = 0.3;
             p.FooterY = 0.125;
             p.ZoomPercent = 150;
             // Flags are written as 1. One that is off equals its default and gets no line, as the
             // first case shows.
             p.MirrorMargins = p.FacingPages = p.TitlePage = true;
             p.Author = QStringLiteral("Ann \"A\"");
             p.Title = QStringLiteral("T\u00e9");
             p.Comments = QStringLiteral("two\r\nlines");
         },
         {"Units=" + QByteArray::number(int(rvuMillimeters)), "Orientation=1", "PageHeight=8.5",
          "PageWidth=11", "LeftMargin=0.5", "RightMargin=0.25", "TopMargin=2", "BottomMargin=1.5",
          "HeaderY=0.3", "FooterY=0.125", "ZoomPercent=150", "MirrorMargins=1", "FacingPages=1",
          "TitlePage=1", "Author=Ann \"A\"", "Title=T\xc3\xa9", "Comments=two\x01\x02lines"}},
        // a zoom mode other than custom drops the percentage
        {"zoom mode",
         [](TRVDocParameters& p) {
             // The percentage has a meaning with the custom mode alone, so the 150 set on the next
             // line must not appear in the record.
             p.ZoomMode = rvzmFullPage;
             p.ZoomPercent = 150;
         },
         {"ZoomMode=" + QByteArray::number(int(rvzmFullPage))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc a;
        a->RootProperties.RVFOptions = TRVFOptions{rvfoSaveDocProperties, rvfoLoadDocProperties};
        a->AddText(QStringLiteral("x"), 0, 0);
        c.change(a->RootProperties.DocParameters);
        QList<QByteArray> l = textLines(save(*a));
        // The second number of the header is its line count, 17 with every key set. With nothing
        // changed, the record is still written, as -9 0 0 0 0 0 7 without lines.
        const QByteArray header = "-9 " + QByteArray::number(c.lines.size()) + " 0 0 0 0 7";
        int at = int(l.indexOf(header));
        ASSERT_GE(at, 0);
        EXPECT_EQ(l.mid(at + 1, c.lines.size()), c.lines);
        Doc b;
        b->RootProperties.RVFOptions = a->RootProperties.RVFOptions;
        // A value the stream leaves out has to go back to its default. In the cases that write no
        // author, this one must be gone after the load.
        b->RootProperties.DocParameters.Author = QStringLiteral("stale");
        ASSERT_TRUE(load(*b, save(*a)));
        TRVDocParameters expected = a->RootProperties.DocParameters;
        // The percentage was not stored for these modes, so the reader is left with the default of
        // 100 rather than the 150 set in the source.
        if (expected.ZoomMode != rvzmCustom) expected.ZoomPercent = 100;
        EXPECT_EQ(b->RootProperties.DocParameters, expected);
    }
}

TEST(RVFRoundTrip, TabKeepsItsAlignmentAndLeader) {
    struct Case {
        TRVTabAlign align;
        QString leader;
        QByteArray header;  // the tab's record header in a stream of items only
    };
    // After the fixed fields come the alignment, 1 for right and 2 for centre, and the leader in
    // quotes with inner quotes doubled. An aligned tab without a leader ends with an unquoted 0,
    // so the tail has both parts whenever it is present.
    const Case cases[] = {
        {rvtaLeft, {}, "-12 0 -1 1 0 0 0"},  // plain tabs keep the older, shorter form
        {rvtaRight, QStringLiteral("."), "-12 0 -1 1 0 0 0 1 \".\""},
        {rvtaCenter, QStringLiteral("- \"-"), "-12 0 -1 1 0 0 0 2 \"- \"\"-\""},
        {rvtaRight, {}, "-12 0 -1 1 0 0 0 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.constData());
        Doc a;
        a->RootProperties.RVFOptions = TRVFOptions{};
        a->AddText(QStringLiteral("Chapter"), 0, 0);
        auto tab = std::make_unique<TRVTabItemInfo>(a.doc.get());
        tab->Align = c.align;
        tab->Leader = c.leader;
        // Paragraph -1 puts the tab on the line of the text before it, which is the -1 in the
        // expected headers.
        a->AddItem(std::move(tab), -1);
        a->AddText(QStringLiteral("7"), 0, -1);
        const QByteArray stream = save(*a);
        const QList<QByteArray> l = textLines(stream);
        ASSERT_GE(l.size(), 6);
        EXPECT_EQ(l[5], c.header);
        Doc b;
        b->RootProperties.RVFOptions = a->RootProperties.RVFOptions;
        ASSERT_TRUE(load(*b, stream));
        auto* back = dynamic_cast<TRVTabItemInfo*>(b->GetItem(1));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Align, c.align);
        EXPECT_EQ(back->Leader, c.leader);
        EXPECT_TRUE(save(*b) == stream);
    }
}

TEST(RVFReader, TabTails) {
    // an unknown alignment reads as left; a tail cut after the alignment or not a number fails
    struct Case {
        const char* tail;
        bool ok;
        TRVTabAlign align;
        const char* leader;
    };
    // The tail is optional as a whole: none means a left tab without a leader. Once an alignment
    // is given, the leader has to follow, so 1 on its own is damage, while the unknown number 7 is
    // tolerated.
    const Case cases[] = {
        {"", true, rvtaLeft, ""},
        {" 7 \"_\"", true, rvtaLeft, "_"},
        {" 1 \"..\"", true, rvtaRight, ".."},
        {" 1", false, rvtaLeft, ""},
        {" x \".\"", false, rvtaLeft, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Doc d;
        const QByteArray stream =
            QByteArray("-8 1 3 2\r\n0 1 0 0 0 0\r\nA\r\n-12 0 -1 0 0 0 0") + c.tail + "\r\n";
        ASSERT_EQ(load(*d, stream), c.ok);
        // A refused stream leaves no tab to look at.
        if (!c.ok) continue;
        auto* tab = dynamic_cast<TRVTabItemInfo*>(d->GetItem(1));
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->Align, c.align);
        EXPECT_EQ(tab->Leader, QString::fromLatin1(c.leader));
    }
}

// A stream carries the style templates its styles name, with their parents and next templates,
// not the whole set. Loaded, every style keeps the template it had and none where it had none;
// inserted into a document holding the set under other ids, they are found by name.
TEST(RVFRoundTrip, StylesKeepTheirTemplatesThoughTheStreamHoldsOnlyTheUsedOnes) {
    Doc source;
    TRVStyleTemplateCollection& all = source.style->StyleTemplates;
    all.AddStandardStyleTemplates();
    TRVStyleTemplate& note = all.Add();
    note.SetName("Note");
    all.SetParent(note, all.FindByName("Quote")->Id);
    note.NextId = all.FindByName("Normal Indent")->Id;
    // An empty name, or one that is not found, gives -1, the id a style has when it uses no
    // template.
    const auto idOf = [](const TRVStyleTemplateCollection& c, const QString& name) {
        const TRVStyleTemplate* t = name.isEmpty() ? nullptr : c.FindByName(name);
        return t ? t->Id : -1;
    };
    const auto nameOf = [](const TRVStyleTemplateCollection& c, int id) {
        const TRVStyleTemplate* t = c.FindById(id);
        // A null QString compares equal to an empty one, so the result can be checked against the
        // "" entries of the table.
        return t ? t->Name : QString();
    };
    // The templates of a paragraph style and of a text style (paragraph's, its own); "" is none.
    // On an insert a paragraph without one takes "Normal"; a text style's own stays none.
    struct Case {
        QString paraTemplate, textParaTemplate, textTemplate, insertedPara, insertedTextPara;
    };
    const Case cases[] = {
        {"Normal", "Normal", "", "Normal", "Normal"},
        {"heading 2", "heading 2", "Hyperlink", "heading 2", "heading 2"},
        {"Note", "Note", "Strong", "Note", "Note"},
        {"", "", "", "Normal", "Normal"},
        {"", "", "Emphasis", "Normal", "Normal"},
    };
    TRVStyle& st = *source.style;
    // Paragraph style, text style and item number i all belong to case i, so the loops below can
    // use one index for the three. The resize has to come before the ids are assigned.
    st.ParaStyles.resize(std::size(cases));
    st.TextStyles.resize(std::size(cases), st.TextStyles[0]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        st.ParaStyles[i].StyleTemplateId = idOf(all, cases[i].paraTemplate);
        st.TextStyles[i].ParaStyleTemplateId = idOf(all, cases[i].textParaTemplate);
        st.TextStyles[i].StyleTemplateId = idOf(all, cases[i].textTemplate);
        source->AddText(QStringLiteral("line %1").arg(i), int(i), int(i));
    }
    // The last item uses the last text style, so all five text styles are written and none is
    // dropped as unused.
    const QByteArray stream = save(*source);

    Doc loaded;
    loaded.style->StyleTemplates.AddStandardStyleTemplates();  // replaced by the stream's
    ASSERT_TRUE(load(*loaded, stream));
    const TRVStyleTemplateCollection& got = loaded.style->StyleTemplates;
    QStringList names;
    for (int i = 0; i < got.Count(); ++i) names << got[i].Name;
    names.sort();
    // The used ones, Note's parent and next, and the templates those name in turn.
    for (const char* kept : {"Normal", "heading 2", "Hyperlink", "Note", "Strong", "Emphasis",
                             "Quote", "Normal Indent"})
        EXPECT_TRUE(names.contains(QLatin1String(kept))) << kept;
    for (const char* dropped : {"Title", "heading 5", "Intense Quote", "List Paragraph"})
        EXPECT_FALSE(names.contains(QLatin1String(dropped))) << dropped;
    // The ids are compared with those of the source: a load takes over the stream's set together
    // with its numbering, so links between templates stay valid as they are.
    EXPECT_EQ(got.FindByName("Note")->ParentId, all.FindByName("Quote")->Id);
    EXPECT_EQ(got.FindByName("Note")->NextId, all.FindByName("Normal Indent")->Id);

    Doc inserted;
    inserted.style->StyleTemplates.Add().SetName("Target first");  // shifts the ids
    inserted.style->StyleTemplates.AddStandardStyleTemplates();
    ASSERT_TRUE(insert(*inserted, stream, 0));
    const TRVStyleTemplateCollection& target = inserted.style->StyleTemplates;
    // The standard set makes up 44 of these, with "Target first" and Note added. The other
    // templates in the stream were matched by name and not duplicated.
    EXPECT_EQ(target.Count(), 46);  // Note added
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const TParaInfo& lp = loaded.style->ParaStyles[i];
        const TFontInfo& lt = loaded.style->TextStyles[i];
        EXPECT_EQ(lp.StyleTemplateId, st.ParaStyles[i].StyleTemplateId);
        EXPECT_EQ(lt.ParaStyleTemplateId, st.TextStyles[i].ParaStyleTemplateId);
        EXPECT_EQ(lt.StyleTemplateId, st.TextStyles[i].StyleTemplateId);
        EXPECT_EQ(nameOf(got, lp.StyleTemplateId), c.paraTemplate);
        EXPECT_EQ(nameOf(got, lt.StyleTemplateId), c.textTemplate);
        // The target had no items, so the item at i is still case i. Its style numbers may have
        // changed in the merge and are therefore read from the item.
        const TCustomRVItemInfo& item = *inserted->GetItem(int(i));
        const TParaInfo& ip = inserted.style->ParaStyles[size_t(item.ParaNo)];
        const TFontInfo& it = inserted.style->TextStyles[size_t(item.StyleNo)];
        EXPECT_EQ(nameOf(target, ip.StyleTemplateId), c.insertedPara);
        EXPECT_EQ(nameOf(target, it.ParaStyleTemplateId), c.insertedTextPara);
        EXPECT_EQ(nameOf(target, it.StyleTemplateId), c.textTemplate);
    }
}

// A stream holds the text styles up to the last one something in the document names; items name
// styles by index, so the ones before it stay and none moves. Each case names style 3 of six in
// one way; loaded, the document has styles 0 to 3 (each as it was) and the reference still finds
// style 3. With nothing past the first named, only the first is written.
TEST(RVFRoundTrip, TextStylesUpToTheLastNamedOneAreWritten) {
    // Names the one spot in the document that refers to style 3; the switch below builds it.
    enum Place { kNothing, kText, kCell, kFootnote, kLabel, kParaDefault, kNext, kBase, kExtra };
    struct Case {
        const char* name;
        Place place;
        // The number of text styles expected in the stream, the highest named index plus one: 3
        // gives 4, and a document that names style 0 alone gives 1.
        size_t written;
    };
    const Case cases[] = {
        {"only the first", kNothing, 1},
        {"a text item", kText, 4},
        {"a table cell's text", kCell, 4},
        {"a footnote's text", kFootnote, 4},
        {"a label", kLabel, 4},
        {"a paragraph style's default", kParaDefault, 4},
        {"the next style of a used one", kNext, 4},
        {"the base style of a used one", kBase, 4},
        {"an extra document's text", kExtra, 4},
    };
    // Adds an empty extra document and returns a plain pointer to it; the list in RootProperties
    // keeps the ownership. Source and loaded document both get one under the same name, so the
    // stream's extra text has a place to go.
    const auto withExtra = [](Doc& d) {
        d->RootProperties.ExtraDocuments.emplace_back(QStringLiteral("header"),
                                                      std::make_unique<TRVSubData>(d.doc.get()));
        return d->RootProperties.ExtraDocuments.back().second.get();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc source;
        TRVStyle& st = *source.style;
        ASSERT_EQ(st.TextStyles.size(), 6u);
        for (size_t i = 0; i < st.TextStyles.size(); ++i)
            st.TextStyles[i].Color = TColor(0x10 * i + 1);
        TRVSubData* extra = withExtra(source);
        source->AddText(QStringLiteral("plain"), 0, 0);
        switch (c.place) {
            case kNothing:
                break;
            case kText:
                source->AddText(QStringLiteral("three"), 3, 0);
                break;
            case kCell: {
                auto table = std::make_unique<TRVTableItemInfo>(source.doc.get(), 1, 1);
                // The cell is emptied first, so the text in style 3 is all it holds.
                table->Cell(0, 0)->Clear();
                table->Cell(0, 0)->AddText(QStringLiteral("three"), 3, 0);
                source->AddItem(std::move(table), 0);
                break;
            }
            case kFootnote: {
                auto foot = std::make_unique<TRVFootnoteItemInfo>(source.doc.get());
                foot->Document->AddText(QStringLiteral("three"), 3, 0);
                source->AddItem(std::move(foot), -1);
                break;
            }
            case kLabel: {
                auto label = std::make_unique<TRVLabelItemInfo>(source.doc.get());
                label->Text = QStringLiteral("three");
                // The label's reference sits in this field and not in StyleNo, so a search through
                // the item style numbers alone would miss it.
                label->TextStyleNo = 3;
                source->AddItem(std::move(label), -1);
                break;
            }
            case kParaDefault:
                // No item uses paragraph style 1 here; its default style has to be kept all the
                // same, or the index would point past the written list.
                st.ParaStyles[1].DefStyleNo = 3;
                break;
            case kNext:
                // The text added below uses style 1, which leads to style 3. Taking the highest
                // index found in the items would stop at 1 and write two styles.
                st.TextStyles[1].NextStyleNo = 3;
                source->AddText("one", 1, 0);
                break;
            case kBase:
                // The same chain through the base style: the text names 1, and 1 names 3.
                st.TextStyles[1].BaseStyleNo = 3;
                source->AddText("one", 1, 0);
                break;
            case kExtra:
                extra->AddText(QStringLiteral("three"), 3, 0);
                break;
        }
        const QByteArray stream = save(*source);

        Doc loaded;
        TRVSubData* loadedExtra = withExtra(loaded);
        ASSERT_TRUE(load(*loaded, stream));
        EXPECT_TRUE(loaded->RootProperties.RVFWarnings.Empty());
        const std::vector<TFontInfo>& got = loaded.style->TextStyles;
        // An assertion, because the checks below index both lists by position.
        ASSERT_EQ(got.size(), c.written);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].IsEqual(st.TextStyles[i])) << i;
            EXPECT_EQ(got[i].NextStyleNo, st.TextStyles[i].NextStyleNo) << i;
            EXPECT_EQ(got[i].BaseStyleNo, st.TextStyles[i].BaseStyleNo) << i;
        }
        EXPECT_EQ(loaded.style->ParaStyles[1].DefStyleNo, st.ParaStyles[1].DefStyleNo);
        ASSERT_EQ(loaded->ItemCount(), source->ItemCount());
        for (int i = 0; i < source->ItemCount(); ++i) {
            EXPECT_EQ(loaded->GetItem(i)->StyleNo, source->GetItem(i)->StyleNo) << i;
            EXPECT_EQ(loaded->GetItem(i)->GetAssociatedTextStyleNo(),
                      source->GetItem(i)->GetAssociatedTextStyleNo())
                << i;
        }
        // Collects the style numbers of documents held inside items, such as table cells and
        // notes, going one level deep. The loop over the main items does not reach these.
        const auto subStyles = [](TRVDocument& d) {
            std::vector<int> styles;
            for (int i = 0; i < d.ItemCount(); ++i)
                for (TCustomRVData* sub : d.GetItem(i)->GetSubRVDataList())
                    for (int k = 0; k < sub->ItemCount(); ++k)
                        styles.push_back(sub->GetItem(k)->StyleNo);
            return styles;
        };
        EXPECT_EQ(subStyles(*loaded), subStyles(*source));
        ASSERT_EQ(loadedExtra->ItemCount(), extra->ItemCount());
        for (int i = 0; i < extra->ItemCount(); ++i)
            EXPECT_EQ(loadedExtra->GetItem(i)->StyleNo, extra->GetItem(i)->StyleNo);
        // Saving the shortened document again gives the same bytes, so the cut is stable and does
        // not go further with each round.
        EXPECT_TRUE(save(*loaded) == stream);

        // Inserted into a document with the whole set, the text keeps its look.
        Doc target;
        ASSERT_TRUE(insert(*target, stream, 0));
        for (int i = 0; i < target->ItemCount(); ++i) {
            const TCustomRVItemInfo& item = *target->GetItem(i);
            // A negative number marks an item that is not text, such as a table or a label. It is
            // no index into TextStyles and must not reach the cast below.
            if (item.StyleNo < 0) continue;
            // The target was empty and the insert began at 0, so equal positions hold the same
            // item. The styles are compared by content, because the merge is free to renumber
            // them.
            const TCustomRVItemInfo& from = *source->GetItem(i);
            EXPECT_TRUE(target.style->TextStyles[size_t(item.StyleNo)].IsEqual(
                st.TextStyles[size_t(from.StyleNo)]))
                << i;
        }
    }
}

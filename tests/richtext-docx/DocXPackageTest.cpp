// The DOCX package and body as readers see them: entry order, unzip -t and xmllint on every
// part, the markup of runs, links and bookmarks, and LibreOffice (one batched conversion of all
// fixtures to text) and pandoc reading the packages. Tool checks are skipped when a tool is
// missing.
#include <QDir>

#include "richtext/RVTable.h"
#include "richtext/RVText.h"
#include "tests/richtext-docx/DocXFixtures.h"

namespace fxn::test {
namespace {

// Starts from a default font, lets `set` change what matters and adds the result to the style
// sheet. The number returned is what the text calls take as style.
int style(RDoc& d, std::function<void(TFontInfo&)> set) {
    TFontInfo f;
    set(f);
    return d.addTextStyle(f);
}

// Headings, styled runs, a line break, links (external, two to one target, anchor, drive
// letter), a bookmark and text in several scripts with a non-BMP character.
void bodyFixture(RDoc& d) {
    const int bold = style(d, [](TFontInfo& f) {
        f.Style.Include(fsBold);
        f.SizeDouble = 28;
    });
    const int red = style(d, [](TFontInfo& f) {
        f.Style.Include(fsItalic);
        f.Color = clRed;
    });
    const int link = style(d, [](TFontInfo& f) {
        // Jump makes the style a link style; the target is kept in the Tag of each item that uses
        // it.
        f.Jump = true;
        f.Style.Include(fsUnderline);
        f.Color = clBlue;
    });
    TParaInfo heading;
    // Word counts outline levels from 0, so level 1 is expected as 0. The space after of 10 pixels
    // becomes 150 twentieths of a point: 10 / 96 inch is 7.5 points, times 20.
    heading.OutlineLevel = 1;
    heading.Alignment = rvaCenter;
    heading.SpaceAfter = 10;
    // The ampersand and angle brackets have to arrive escaped in the markup.
    d->AddText(QStringLiteral("Title & <more>"), bold, d.addParaStyle(heading));
    d->AddText(QStringLiteral("Plain "), 0, 0);
    addRun(*d, QStringLiteral("italic red"), red);
    addRun(*d, QStringLiteral(" end"), 0);
    // Starts a new line inside the same paragraph, expected as a w:br element and not as a new
    // w:p.
    d->AddText(QStringLiteral("after break"), 0, 0).SetBR(true);
    d->AddText(QStringLiteral("one"), link, 0).Tag = QStringLiteral("https://example.org/a b");
    addRun(*d, QStringLiteral(" "), 0);
    addRun(*d, QStringLiteral("two"), link);
    d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("https://example.org/a b");
    addRun(*d, QStringLiteral(" "), 0);
    addRun(*d, QStringLiteral("mark"), link);
    d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("#target");
    addRun(*d, QStringLiteral(" "), 0);
    addRun(*d, QStringLiteral("file"), link);
    d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("C:\\docs\\a.txt");
    // The literal is cut after \xA7 because a hex escape takes in all hex digits that follow and
    // would swallow the "a" of "ais".
    auto& target = d->AddText(QString::fromUtf8("Fran\xC3\xA7"
                                                "ais \xCE\x95\xCE\xBB "
                                                "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"),
                              0, 0);
    // This checkpoint is the bookmark that the "#target" link above points to.
    target.Checkpoint = std::make_unique<TRVCPInfo>();
    target.Checkpoint->Name = QStringLiteral("target");
}

// A footnote, an endnote and a note inside a note (which is not written).
void notesFixture(RDoc& d) {
    // Makes a note for `owner`, the document it will be inserted into, and hands it to the caller.
    // The kind picks the class; any value other than rvsEndnote gives a footnote.
    auto note = [](TCustomRVData& owner, int kind, const QString& text) {
        std::unique_ptr<TCustomRVNoteItemInfo> n;
        if (kind == rvsEndnote)
            n = std::make_unique<TRVEndnoteItemInfo>(&owner);
        else
            n = std::make_unique<TRVFootnoteItemInfo>(&owner);
        n->Document = std::make_unique<TRVNoteData>(&owner);
        // The reference goes in before the text, because the written note is expected to begin
        // with its own mark.
        n->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(n->Document.get()), 0);
        addRun(*n->Document, text, 0);
        return n;
    };
    d->AddText(QStringLiteral("body"), 0, 0);
    auto foot = note(*d, rvsFootnote, QStringLiteral(" foot text"));
    // The inner note is added before `foot` is moved into the document, as the pointer is empty
    // afterwards. The note object itself stays where it is, so the inner note's owner remains
    // valid.
    foot->Document->AddItem(note(*foot->Document, rvsFootnote, QStringLiteral("inner")), -1);
    d->AddItem(std::move(foot), -1);
    d->AddItem(note(*d, rvsEndnote, QStringLiteral(" end text")), -1);
}

TEST(DocXPackage, EntryOrderAndCoreProperties) {
    if (!haveTool("zipinfo")) GTEST_SKIP() << "zipinfo missing";
    // The order of entries in the package is compared as well as the names.
    const QStringList bare = {"word/settings.xml",
                              "word/document.xml",
                              "word/fontTable.xml",
                              "word/styles.xml",
                              "word/_rels/document.xml.rels",
                              "_rels/.rels",
                              "[Content_Types].xml"};
    // The core properties need both an author and the option: no author with the option on, or an
    // author with it off, gives no such part.
    struct Case {
        QString author;
        bool docParams;
        bool core;
    } cases[] = {{{}, true, false},
                 {QStringLiteral("Ann"), false, false},
                 {QStringLiteral("Ann"), true, true}};
    for (const Case& c : cases) {
        RDoc d;
        d->RootProperties.DocParameters.Author = c.author;
        if (!c.docParams)
            d->RootProperties.RTFOptions.Exclude(rvrtfSaveDocParameters);
        else
            d->RootProperties.RTFOptions.Include(rvrtfSaveDocParameters);
        Package p(docx(*d));
        QStringList want = bare;
        // The optional part comes before all the others, so the rest of the order stays the same.
        if (c.core) want.prepend(QStringLiteral("docProps/core.xml"));
        EXPECT_EQ(p.entries(), want) << c.author.toStdString() << c.docParams;
        const QByteArray rels = p.part(QStringLiteral("_rels/.rels"));
        // The second package relationship belongs to the core properties and must go away with
        // them, as must their content type. An entry naming a part that isn't there would make the
        // package inconsistent.
        EXPECT_EQ(rels.contains("rId2"), c.core);
        EXPECT_EQ(p.part(QStringLiteral("[Content_Types].xml")).contains("core-properties"),
                  c.core);
        // Without list styles nothing refers to a numbering part.
        EXPECT_FALSE(p.part(QStringLiteral("word/_rels/document.xml.rels")).contains("rIdNm"));
        if (c.core)
            EXPECT_TRUE(p.part(QStringLiteral("docProps/core.xml")).contains("<dc:creator>Ann<"));
    }
}

TEST(DocXPackage, EveryPartIsWellFormed) {
    if (!haveTool("unzip") || !haveTool("xmllint")) GTEST_SKIP() << "unzip or xmllint missing";
    RDoc d;
    bodyFixture(d);
    notesFixture(d);
    d->RootProperties.RTFOptions.Include(rvrtfSaveDocParameters);
    // Neither U+0001 nor half a surrogate pair is allowed in XML, so the title is expected to come
    // out as "Title " with its blank kept.
    d->RootProperties.DocParameters.Title = QString::fromUtf8("T\x01itle ") + QChar(0xD800);
    // In "_x1" the underscore could be read as the start of an _xHHHH_ escape, so it is written as
    // _x005f_ and the result is "line_x005f_x1". The line feed is written as a carriage return and
    // line feed.
    d->RootProperties.DocParameters.Comments = QStringLiteral("line_x1\nline 2");
    // Here the lone half is a low surrogate, between "lone" and " end".
    d->AddText(QStringLiteral("ctl\x02 lone") + QChar(0xDC00) + QStringLiteral(" end"), 0, 0);
    auto label = std::make_unique<TRVLabelItemInfo>(d.doc.get());
    label->Text = QStringLiteral("label\x03\ttab\x1F\nline");
    d->AddItem(std::move(label), 0);
    Package p(docx(*d));
    int rc = -1;
    // unzip -t unpacks all entries in memory and checks their checksums; exit code 0 means the
    // archive is intact.
    run(QStringLiteral("unzip"), {QStringLiteral("-tq"), p.path}, &rc);
    EXPECT_EQ(rc, 0);
    for (const QString& e : p.entries()) {
        const QString file = p.dir.filePath(QStringLiteral("part.xml"));
        // The same file is reused for each part; opening it for writing empties it first. It has
        // to be closed before xmllint reads it, or the last bytes may still be in the buffer.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray bytes = p.part(e);
        f.write(bytes);
        f.close();
        run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &rc);
        EXPECT_EQ(rc, 0) << e.toStdString();
        // The declaration line and one line of markup (the comments keep their line ends).
        if (e != QStringLiteral("docProps/core.xml"))
            EXPECT_EQ(bytes.count("\r\n"), 1) << e.toStdString();
    }
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // What XML cannot hold is left out; a label's tab and line break are Word's elements.
    EXPECT_TRUE(doc.contains("ctl lone end"));
    EXPECT_TRUE(
        doc.contains("<w:t xml:space=\"preserve\">label</w:t><w:tab/>"
                     "<w:t xml:space=\"preserve\">tab</w:t><w:br/>"));
    EXPECT_TRUE(
        p.part(QStringLiteral("docProps/core.xml"))
            .contains("<dc:title>Title </dc:title><dc:description>line_x005f_x1\r\nline 2"));
}

// Labels, sidenote references and custom note marks write their text as runs do: tabs and line
// breaks as Word's own elements, controls left out.
TEST(DocXBody, LabelAndNoteTextKeepTabsAndBreaks) {
    if (!haveTool("unzip")) GTEST_SKIP() << "unzip missing";
    const struct {
        const char* what;
        QString text;
        QByteArray markup;
    } cases[] = {
        {"tab and line feed", QStringLiteral("a\tb\nc"),
         "<w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t><w:br/>"
         "<w:t xml:space=\"preserve\">c</w:t>"},
        {"carriage return and line feed once", QStringLiteral("a\r\nb"),
         "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t>"},
        {"controls left out", QStringLiteral("x\x01y\x0B"), "<w:t xml:space=\"preserve\">xy</w:t>"},
        {"blanks kept", QStringLiteral(" a "), "<w:t xml:space=\"preserve\"> a </w:t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RDoc d;
        auto label = std::make_unique<TRVLabelItemInfo>(d.doc.get());
        label->Text = c.text;
        d->AddItem(std::move(label), 0);
        Package p(docx(*d));
        EXPECT_TRUE(p.malformedParts().isEmpty());
        // The run tags are part of the pattern, so the text must fill one run by itself, with no
        // properties and nothing split off into another run.
        EXPECT_TRUE(
            p.part(QStringLiteral("word/document.xml")).contains("<w:r>" + c.markup + "</w:r>"))
            << p.part(QStringLiteral("word/document.xml")).toStdString();
    }
    // A note's custom mark of a tab.
    RDoc d;
    // A note with its own mark carries it in FormatString. The reference then says that a custom
    // mark follows, and the mark stands behind it in the same run, here as a tab element.
    auto note = std::make_unique<TRVFootnoteItemInfo>(&*d);
    note->Document = std::make_unique<TRVNoteData>(&*d);
    note->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(note->Document.get()), 0);
    addRun(*note->Document, QStringLiteral("foot"), 0);
    note->FormatString = QStringLiteral("\t");
    d->AddText(QStringLiteral("body"), 0, 0);
    d->AddItem(std::move(note), -1);
    Package p(docx(*d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    EXPECT_TRUE(p.part(QStringLiteral("word/document.xml"))
                    .contains("w:customMarkFollows=\"1\" w:id=\"1\"/><w:tab/></w:r>"))
        << p.part(QStringLiteral("word/document.xml")).toStdString();
}

TEST(DocXBody, RunsLinksBookmarksAndBreaks) {
    if (!haveTool("unzip")) GTEST_SKIP() << "unzip missing";
    RDoc d;
    bodyFixture(d);
    const int bigBold = style(d, [](TFontInfo& f) { f.Style.Include(fsBold); });
    const int plainFromBold =
        style(d, [](TFontInfo& f) { f.FontName = QStringLiteral("Courier New"); });
    (void)bigBold;
    d->AddText(QStringLiteral("mono"), plainFromBold, 0);
    // The break is expected as a paragraph of its own in front of this text, not as a property of
    // the text's paragraph.
    d->AddText(QStringLiteral("next page"), 0, 0).SetPageBreakBefore(true);
    auto& longMark = d->AddText(QStringLiteral("x"), 0, 0);
    longMark.Checkpoint = std::make_unique<TRVCPInfo>();
    // The name has 52 characters, 50 times "a" and then "-b". What is written stops after 43, so
    // the ending is lost with the rest.
    longMark.Checkpoint->Name = QString(50, u'a') + QStringLiteral("-b");
    Package p(docx(*d));
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // Each row is a piece of markup that must appear somewhere in the document part; `what` names
    // the piece when it is missing.
    const struct {
        const char* what;
        QByteArray text;
    } has[] = {
        {"default-style run has no properties",
         "<w:r><w:t xml:space=\"preserve\">Plain </w:t></w:r>"},
        {"styled run",
         "<w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:t>Title &amp; &lt;more&gt;</w:t>"},
        {"heading paragraph",
         "<w:p><w:pPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/>"
         "<w:spacing w:after=\"150\"/></w:pPr>"},
        {"plain paragraph", "<w:p><w:r><w:t xml:space=\"preserve\">Plain "},
        {"colour", "<w:i/><w:color w:val=\"FF0000\"/>"},
        {"line break", "<w:r><w:br/></w:r>"},
        {"page break", "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"},
        {"two links to one target", "<w:hyperlink r:id=\"hrId2\">"},
        {"anchor", "<w:hyperlink w:anchor=\"target\">"},
        {"bookmark", "<w:bookmarkStart w:id=\"0\" w:name=\"target\"/><w:bookmarkEnd w:id=\"0\"/>"},
        {"bookmark cut at 43", "w:name=\"" + QByteArray(43, 'a') + "\"/>"},
        {"fonts", "<w:rFonts w:ascii=\"Courier New\""},
        {"non-BMP text", "\xF0\x9F\x98\x80"},
    };
    for (const auto& h : has)
        EXPECT_TRUE(doc.contains(h.text)) << h.what << "\n" << doc.toStdString();
    const QByteArray rels = p.part(QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains("Id=\"hrId1\"") && rels.contains("Id=\"hrId2\""));
    EXPECT_TRUE(rels.contains("Target=\"https://example.org/a%20b\" TargetMode=\"External\""));
    EXPECT_TRUE(rels.contains("Target=\"file:///C:\\docs\\a.txt\""));
    // A target inside the document is written as an anchor on the link itself and needs no
    // relationship.
    EXPECT_FALSE(rels.contains("#target"));
    // A font used by a run must also be listed in the font table.
    EXPECT_TRUE(
        p.part(QStringLiteral("word/fontTable.xml")).contains("<w:font w:name=\"Courier New\">"));
}

TEST(DocXNotes, PartsReferencesAndOrder) {
    if (!haveTool("unzip") || !haveTool("pandoc")) GTEST_SKIP() << "unzip or pandoc missing";
    RDoc d;
    notesFixture(d);
    Package p(docx(*d));
    // The note parts come after the document's relationships and before those of the package.
    EXPECT_EQ(p.entries(),
              QStringList({"word/settings.xml", "word/document.xml", "word/fontTable.xml",
                           "word/styles.xml", "word/_rels/document.xml.rels", "word/footnotes.xml",
                           "word/endnotes.xml", "_rels/.rels", "[Content_Types].xml"}));
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // Footnotes and endnotes are numbered apart from each other, so both references have the id 1.
    EXPECT_TRUE(doc.contains("<w:footnoteReference w:id=\"1\"/>"));
    EXPECT_TRUE(doc.contains("<w:endnoteReference w:id=\"1\"/>"));
    const QByteArray foot = p.part(QStringLiteral("word/footnotes.xml"));
    // The separator takes the id -1, which leaves 1 free for the first real note.
    EXPECT_TRUE(foot.contains("<w:footnote w:type=\"separator\" w:id=\"-1\">"));
    EXPECT_TRUE(foot.contains("<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r>"));
    EXPECT_FALSE(foot.contains("w:id=\"2\""));  // the nested note
    EXPECT_TRUE(p.part(QStringLiteral("word/endnotes.xml")).contains("<w:endnoteRef/>"));
    const QByteArray types = p.part(QStringLiteral("[Content_Types].xml"));
    EXPECT_TRUE(types.contains("/word/footnotes.xml") && types.contains("/word/endnotes.xml"));
    const QByteArray rels = p.part(QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains("Id=\"rIdFn\"") && rels.contains("Id=\"rIdEn\""));
    int rc = -1;
    // pandoc is run directly here instead of through pandocJson because the exit code is checked
    // too.
    const QByteArray json = run(QStringLiteral("pandoc"),
                                {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                                 QStringLiteral("json"), p.path},
                                &rc);
    EXPECT_EQ(rc, 0);
    // One for the footnote and one for the endnote; a third would mean that the nested note was
    // written.
    EXPECT_EQ(json.count("\"Note\""), 2) << json.toStdString();
}

TEST(DocXFile, FailedOpenLeavesNothingAndSuccessReplaces) {
    QTemporaryDir dir;
    RDoc d;
    d->AddText(QStringLiteral("new"), 0, 0);
    // The folder doesn't exist, so the file cannot be opened and the save must report it.
    EXPECT_FALSE(SaveDocX(*d, dir.filePath(QStringLiteral("missing/x.docx"))));
    const QString path = dir.filePath(QStringLiteral("x.docx"));
    {
        // The block closes the file, so the old contents are on disk before the save replaces
        // them.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("old");
    }
    ASSERT_TRUE(SaveDocX(*d, path));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // These four bytes open a zip's first local header. Finding them at the start shows that "old"
    // was replaced and not appended to.
    EXPECT_TRUE(f.readAll().startsWith("PK\x03\x04"));
}

// A device that takes a given number of bytes and then refuses to write.
class ShortDevice : public QIODevice {
public:
    // Opens itself, so a test can hand it to the save as soon as it is made.
    explicit ShortDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write is taken whole or refused whole, and a refused one uses up no room. With 100 bytes
    // left, a write of 150 fails but one of 40 after it succeeds, so a save must remember the
    // failure and not go by its last write.
    qint64 writeData(const char*, qint64 len) override {
        if (len > room_) return -1;
        room_ -= len;
        return len;
    }

private:
    qint64 room_;
};

TEST(DocXFile, AStreamThatFailsFailsTheSave) {
    RDoc d;
    d->AddText(QStringLiteral("a picture follows"), 0, 0);
    auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    g->Image = pngPicture(8, 8);
    d->AddItem(std::move(g), -1);
    // The three sizes let the save fail at its first write or after some data has gone through.
    // The largest works as a case because the package needs more than 2000 bytes.
    for (qint64 room : {qint64(0), qint64(100), qint64(2000)}) {
        ShortDevice dev(room);
        EXPECT_FALSE(SaveDocXToStream(*d, dev)) << room;
    }
    // A document without a style sheet cannot be saved, even to a stream that takes everything.
    TRVDocument styleless(nullptr);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_FALSE(SaveDocXToStream(styleless, b));
}

// A stream without positions to go back to, which keeps what it is given.
class SequentialDevice : public QIODevice {
public:
    SequentialDevice() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    // Gives the number of bytes taken so far, so a writer that asks for offsets gets true ones
    // although it cannot seek.
    qint64 pos() const override { return bytes.size(); }
    // Read directly by the test after the save.
    QByteArray bytes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        bytes.append(data, qsizetype(len));
        return len;
    }
};

// A main part of some megabytes goes through a temporary file on a seekable stream, with
// pictures and a table among its paragraphs: the package is the one written with the part
// kept whole (on a stream that cannot go back to a header), entry for entry and byte for byte.
TEST(DocXFile, ALargeMainPartWrittenAsItGrowsIsThePartKeptWhole) {
    RDoc d;
    const QString words = QStringLiteral("project topic build page index search output table ");
    for (int k = 0; k < 12000; ++k) {
        // The phrase has 51 characters and is repeated one to five times, three on average. That
        // makes about 1.8 million characters of text over 12000 paragraphs, and the markup takes
        // the part beyond the size checked below.
        d->AddText(QString::number(k) + u' ' + words.repeated(1 + k % 5), 0, 0);
        // True for k = 17, 4017 and 8017, which spreads three pictures and tables over the text.
        // The pictures are 11, 14 and 10 pixels wide, so no two have the same bytes.
        if (k % 4000 == 17) {
            auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
            g->Image = pngPicture(8 + k % 7, 8);
            d->AddItem(std::move(g), -1);
            auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 2, 2);
            t->Cell(1, 1)->GetItem(0)->ItemText = QStringLiteral("cell %1").arg(k);
            d->AddItem(std::move(t), 0);
        }
    }
    // docx() writes into a QBuffer, which can seek, so this save takes the way through the
    // temporary file.
    const QByteArray spilled = docx(*d);
    SequentialDevice whole;
    ASSERT_TRUE(SaveDocXToStream(*d, whole));
    // The two saves can fall into different seconds, so the zip time fields are cleared first.
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes.
    EXPECT_TRUE(ZipWithoutTimes(spilled) == ZipWithoutTimes(whole.bytes));
    // The comparison above needs no tool; looking into the part does.
    if (!haveTool("unzip")) return;
    const QByteArray body = Package(spilled).part(QStringLiteral("word/document.xml"));
    EXPECT_GT(body.size(), 2 << 20);  // more than two spills
    // The last paragraph and the closing tag show that the end of the part was written out too.
    EXPECT_TRUE(body.contains(">11999 project"));
    EXPECT_TRUE(body.endsWith("</w:document>"));
}

// A numbered list of three items started again at the first, from a number.
void listFixture(RDoc& d, int startFrom) {
    // The list style is added once. Later calls for the same document find it and share list 0, so
    // their numbering goes on unless it is reset.
    if (d.style->ListStyles.empty()) {
        TRVListLevel level;
        level.ListType = rvlstDecimal;
        level.FormatString = QStringLiteral("%0:s.");
        d.style->ListStyles.emplace_back().Levels.push_back(level);
    }
    for (int k = 0; k < 3; ++k) {
        auto marker = std::make_unique<TRVMarkerItemInfo>(d.doc.get());
        marker->ListNo = 0;
        // The first marker starts the count again and the next two continue it. With startFrom 11
        // the steps are numbered 11, 12 and 13.
        marker->Reset = k == 0;
        marker->StartFrom = startFrom;
        // The marker opens the paragraph and the text is then added to it as a run.
        d->AddItem(std::move(marker), 0);
        addRun(*d, QStringLiteral("step %1").arg(k + 1), 0);
    }
}

// A picture and a table holding one.
void pictureFixture(RDoc& d) {
    d->AddText(QStringLiteral("picture"), 0, 0);
    auto g = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    g->Image = pngPicture(9, 7);
    d->AddItem(std::move(g), -1);
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 2, 2);
    // The inner picture belongs to the cell and not to the document. It is put in while `t` still
    // holds the table, which is moved away below.
    auto inner = std::make_unique<TRVGraphicItemInfo>(t->Cell(1, 1));
    inner->Image = pngPicture(5, 5);
    t->Cell(1, 1)->AddItem(std::move(inner), -1);
    d->AddItem(std::move(t), 0);
}

// Lends the items of a document from each page break on as a document of its own (the same
// style sheet, options and events), the way a long document kept in parts is written.
TRVDocXParts partsAtPageBreaks(TRVDocument& doc) {
    // Shared because the callback outlives this function. The document is held by reference, so it
    // must outlive the returned parts.
    auto starts = std::make_shared<std::vector<int>>(std::vector<int>{0});
    // Item 0 starts the first part whether or not it has a page break. An empty document gives one
    // empty part.
    for (int i = 1; i < doc.ItemCount(); ++i)
        if (doc.GetItem(i)->PageBreakBefore()) starts->push_back(i);
    return {starts->size(), [&doc, starts](size_t k, bool, const auto& f) {
                // A part runs up to the start of the next one, the last to the end of the
                // document: starts 0, 10 and 20 of 30 items give 0 to 9, 10 to 19 and 20 to 29.
                const int first = (*starts)[k];
                const int end = k + 1 < starts->size() ? (*starts)[k + 1] : doc.ItemCount();
                TRVDocument part(doc.GetRVStyle());
                part.RootProperties.UseStyleTemplates = doc.RootProperties.UseStyleTemplates;
                part.RootProperties.DocumentPixelsPerInch =
                    doc.RootProperties.DocumentPixelsPerInch;
                part.RootEvents = doc.RootEvents;
                // The items are moved, not copied, so their slots in `doc` are empty until they
                // are put back. While `f` runs it may read the part but not these items through
                // `doc`.
                for (int i = first; i < end; ++i) part.Items.push_back(std::move(doc.Items[i]));
                f(part);
                // Each item returns to the slot it came from, so the document is whole again
                // before the next part is asked for.
                for (int i = first; i < end; ++i)
                    doc.Items[i] = std::move(part.Items[size_t(i - first)]);
                part.Items.clear();
            }};
}

TEST(DocXFile, ADocumentWrittenInPartsIsTheDocumentWrittenWhole) {
    // Three sections of each kind, every one after the first starting a page: the ids, numbers
    // and relationships of a part go on from the part before.
    const std::pair<const char*, std::function<void(RDoc&, int)>> cases[] = {
        {"links and bookmarks", [](RDoc& d, int) { bodyFixture(d); }},
        {"notes", [](RDoc& d, int) { notesFixture(d); }},
        {"lists started again", [](RDoc& d, int section) { listFixture(d, 1 + 10 * section); }},
        {"pictures and tables", [](RDoc& d, int) { pictureFixture(d); }},
    };
    for (const auto& [name, fixture] : cases) {
        SCOPED_TRACE(name);
        RDoc d;
        for (int section = 0; section < 3; ++section) {
            // Taken before the fixture adds anything, so it is the index of the section's first
            // item, which gets the page break below.
            const int first = d->ItemCount();
            fixture(d, section);
            if (section > 0) d->GetItem(first)->SetPageBreakBefore(true);
        }
        QBuffer inParts;
        inParts.open(QIODevice::WriteOnly);
        const TRVDocXParts parts = partsAtPageBreaks(*d);
        // The fixtures must bring no page breaks of their own, or there would be more parts than
        // sections.
        ASSERT_EQ(parts.Count, 3u);
        ASSERT_TRUE(SaveDocXToStream(*d, parts, inParts));
        // Saved after the parts, so equality also shows that all items came back to their places
        // unchanged.
        const QByteArray whole = docx(*d);
        EXPECT_TRUE(ZipWithoutTimes(inParts.data()) == ZipWithoutTimes(whole));
    }
}

// Removes byte order marks, makes line ends uniform and drops those at the end, so that two texts
// differ by their content alone.
QString normalised(QString s) {
    s.remove(QChar(0xFEFF));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (s.endsWith(u'\n')) s.chop(1);
    return s;
}

// LibreOffice reads every fixture (one batched conversion); pandoc reads them too.
TEST(DocXReaders, LibreOfficeAndPandocReadTheText) {
    if (!haveTool("soffice") || !haveTool("pandoc")) GTEST_SKIP() << "soffice or pandoc missing";
    QTemporaryDir dir;
    // When the variable is set, the files go into that folder and stay there after the test; the
    // temporary folder is deleted with `dir`.
    const char* keep = getenv("FXN_DOCX_KEEP");
    const QString out = keep ? QString::fromLocal8Bit(keep) : dir.path();
    QDir().mkpath(out);
    struct Fix {
        QString name;
        std::function<void(RDoc&)> build;
    };
    const std::vector<Fix> fixtures = {
        {QStringLiteral("empty"), [](RDoc&) {}},
        {QStringLiteral("one"), [](RDoc& d) { d->AddText(QStringLiteral("Hello world"), 0, 0); }},
        {QStringLiteral("body"), bodyFixture},
    };
    std::map<QString, QString> expected;
    QStringList files;
    for (const Fix& fx : fixtures) {
        RDoc d;
        fx.build(d);
        const QString file = out + u'/' + fx.name + QStringLiteral(".docx");
        ASSERT_TRUE(SaveDocX(*d, file));
        files << file;
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(RVSaveTextToStreamW(*d, b, {}, 80, false, false));
        // The export gives UTF-16, so the number of characters is half the number of bytes. This
        // text of our own is what LibreOffice's reading is measured against.
        expected[fx.name] = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(b.data().constData()), b.data().size() / 2);
    }
    QProcess lo;
    // All files go to one process, so the slow start of LibreOffice is paid once. The wait below
    // is limited to five minutes.
    lo.start(
        QStringLiteral("soffice"),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                    QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), out} +
            files);
    ASSERT_TRUE(lo.waitForFinished(300000));
    for (const Fix& fx : fixtures) {
        // The converter names its output after the input file. An unread package therefore shows
        // up as a missing text file.
        QFile t(out + u'/' + fx.name + QStringLiteral(".txt"));
        ASSERT_TRUE(t.open(QIODevice::ReadOnly)) << fx.name.toStdString();
        // Form feeds are taken out of LibreOffice's text before comparing, since the expected text
        // isn't stripped of any.
        EXPECT_EQ(normalised(QString::fromUtf8(t.readAll())).remove(u'\f').toStdString(),
                  normalised(expected[fx.name]).toStdString())
            << fx.name.toStdString();
        int rc = -1;
        const QByteArray plain =
            run(QStringLiteral("pandoc"),
                {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                 QStringLiteral("json"), out + u'/' + fx.name + QStringLiteral(".docx")},
                &rc);
        EXPECT_EQ(rc, 0) << fx.name.toStdString();
        // pandoc splits text into words, so "Hello" stands in quotes by itself.
        if (fx.name == QStringLiteral("one")) EXPECT_TRUE(plain.contains("\"Hello\""));
        if (fx.name == QStringLiteral("body")) {
            EXPECT_TRUE(plain.contains("https://example.org/a%20b")) << plain.toStdString();
            EXPECT_TRUE(plain.contains("\"#target\""));
            EXPECT_TRUE(plain.contains("\"target\""));  // the bookmark
        }
    }
}

}  // namespace
}  // namespace fxn::test

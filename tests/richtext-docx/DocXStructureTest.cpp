// The DOCX parts of style templates, numbering, tables, pictures, headers and footers, page
// settings and text boxes, checked on their XML text; the program's own item kinds writing
// themselves through the item operations.
#include <QDir>
#include <QImage>

#include "richtext/RVNumbering.h"
#include "tests/richtext-docx/DocXFixtures.h"

namespace fxn::test {
namespace {

// Saves small hand-built documents as DOCX and compares the markup, the part names and their order
// with exact expected text; where the tools exist, pandoc and LibreOffice also read the result.
// The builders make a document or an item, docx turns the document into bytes, Package opens them,
// and expectAll looks for labelled fragments in one part. Its checks do not stop the test, so one
// run reports each missing or unwanted fragment. Matching is byte by byte: a new attribute order
// in the writer fails here even when the XML means the same.
void expectAll(const QByteArray& xml, const std::vector<std::pair<const char*, QByteArray>>& has,
               const std::vector<std::pair<const char*, QByteArray>>& hasNot = {}) {
    for (const auto& [what, text] : has)
        EXPECT_TRUE(xml.contains(text)) << what << "\n  wanted: " << text.toStdString();
    for (const auto& [what, text] : hasNot)
        EXPECT_FALSE(xml.contains(text)) << what << "\n  unwanted: " << text.toStdString();
}

// TemplateDoc keeps using a returned reference after adding more templates, so this relies on Add
// leaving the earlier ones in place.
TRVStyleTemplate& addTemplate(RDoc& d, const QString& name, TRVStyleTemplateKind kind) {
    TRVStyleTemplate& t = d.style->StyleTemplates.Add();
    t.Kind = kind;
    t.SetName(name);
    return t;
}

// Templates: Normal, "heading 1" (paragraph and text, bold, 16 pt, outline level 1) and
// "Strong" (text, bold).
struct TemplateDoc {
    RDoc d;
    // heading is a paragraph style number; boldRun and plainRun are text style numbers.
    int heading = 0, boldRun = 0, plainRun = 0;
    // The order of the templates fixes the ids the test expects: Normal is 0, heading 1 is 1 and
    // c1, Strong is c2. Each text or paragraph style made afterwards either repeats its template's
    // values or departs from them on purpose.
    TemplateDoc() {
        auto& ts = d.style->StyleTemplates;
        TRVStyleTemplate& normal = addTemplate(d, QStringLiteral("Normal"), rvstkPara);
        TRVStyleTemplate& h1 = addTemplate(d, QStringLiteral("heading 1"), rvstkParaText);
        h1.ParentId = normal.Id;
        h1.NextId = normal.Id;
        h1.TextStyle.Style.Include(fsBold);
        // The size is in half points, so 32 is 16 pt and reaches the file unchanged as w:sz 32.
        h1.TextStyle.SizeDouble = 32;
        // Only properties listed as valid count as set by the template. The expected run
        // properties of this style are therefore bold and size and nothing more.
        h1.ValidTextProperties = {rvfiBold, rvfiSize};
        // Levels count from 1 here and from 0 in the file, so 1 is written as w:outlineLvl 0.
        h1.ParaStyle.OutlineLevel = 1;
        h1.ValidParaProperties = {rvpiOutlineLevel};
        TRVStyleTemplate& strong = addTemplate(d, QStringLiteral("Strong"), rvstkText);
        strong.TextStyle.Style.Include(fsBold);
        strong.ValidTextProperties = {rvfiBold};
        d.style->ParaStyles[0].StyleTemplateId = normal.Id;
        // The paragraph style repeats the template's outline level, which leaves no difference to
        // write beside the style name.
        TParaInfo hp;
        hp.StyleTemplateId = h1.Id;
        hp.OutlineLevel = 1;
        heading = d.addParaStyle(hp);
        TFontInfo ht;
        ht.Style.Include(fsBold);
        ht.SizeDouble = 32;
        // The run is tied to the template through its paragraph, not through a text template. With
        // bold and size equal to the template, it must come out as a run without properties.
        ht.ParaStyleTemplateId = h1.Id;
        const int headingText = d.addTextStyle(ht);
        TFontInfo b;
        b.StyleTemplateId = strong.Id;
        b.Style.Include(fsBold);
        boldRun = d.addTextStyle(b);
        // This style names the bold template but is not bold itself, so the writer has to switch
        // bold off explicitly with w:val 0.
        TFontInfo p;
        p.StyleTemplateId = strong.Id;
        plainRun = d.addTextStyle(p);
        d.style->TextStyles[0].ParaStyleTemplateId = normal.Id;
        d->AddText(QStringLiteral("Chapter"), headingText, heading);
        d->AddText(QStringLiteral("strong"), boldRun, 0);
        addRun(*d, QStringLiteral(" not strong"), plainRun);
        (void)ts;
    }
};

TEST(DocXStyles, TemplatesBecomeLinkedStylesAndRunsDifferFromThem) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    TemplateDoc t;
    Package p(docx(*t.d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    const QByteArray styles = p.part(QStringLiteral("word/styles.xml"));
    // A template for both paragraph and text turns into two styles that name each other in w:link:
    // 1 for the paragraph and c1 for its characters. A text template gives only the character
    // style, hence the check that no style has the id 2.
    expectAll(styles,
              {{"normal paragraph style is the default",
                "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"0\"><w:name "
                "w:val=\"Normal\"/><w:qFormat/></w:style>"},
               {"default character style before the first non-paragraph template",
                "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"def\">"},
               {"paragraph part of heading 1",
                "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
                "<w:qFormat/><w:basedOn w:val=\"0\"/><w:next w:val=\"0\"/><w:link "
                "w:val=\"c1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz "
                "w:val=\"32\"/></w:rPr></w:style>"},
               {"character part of heading 1, based on def since its parent is Normal",
                "<w:style w:type=\"character\" w:styleId=\"c1\"><w:name w:val=\"heading 1 "
                "Text\"/><w:qFormat/><w:basedOn w:val=\"def\"/><w:link w:val=\"1\"/>"},
               {"text template",
                "<w:style w:type=\"character\" w:styleId=\"c2\"><w:name "
                "w:val=\"Strong\"/><w:qFormat/><w:basedOn w:val=\"def\"/>"}},
              {{"no paragraph style for a text template", "w:styleId=\"2\""}});
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // The fragments show differences, not full formatting: w:t straight after w:r means the run
    // had nothing to add to its style.
    expectAll(doc,
              {{"heading paragraph names its style", "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr>"},
               {"heading run equal to its template", "<w:r><w:t>Chapter</w:t></w:r>"},
               {"bold run of a bold template",
                "<w:r><w:rPr><w:rStyle w:val=\"c2\"/></w:rPr><w:t>"
                "strong</w:t>"},
               {"plain run of a bold template",
                "<w:rPr><w:rStyle w:val=\"c2\"/><w:b w:val=\"0\"/></w:rPr>"}},
              {{"Normal paragraphs carry no style", "<w:pStyle w:val=\"0\"/>"}});
    if (!haveTool("pandoc")) return;
    const QByteArray json = pandocJson(p.path);
    // In pandoc's JSON the first value of a Header is its level, so the heading was recognised as
    // level 1.
    EXPECT_TRUE(json.contains("{\"t\":\"Header\",\"c\":[1,")) << json.toStdString();
}

// Lists: list 0 numbered on two levels, list 1 bullets on one level, list 2 mixing bullets and
// numbers. Markers: list 0 (restarted at 5, then at 1 again), a restart on list 1's bullet
// level, list 2.
struct ListDoc {
    RDoc d;
    ListDoc() {
        TRVListInfo numbered;
        TRVListLevel l0;
        l0.ListType = rvlstDecimal;
        // Placeholders count levels from zero while Word counts from one, so the second level's
        // "%0:s.%1:s)" is expected as "%1.%2)".
        l0.FormatString = QStringLiteral("%0:s.");
        // Indents are in pixels of 15 twips, so 24 becomes the w:left value 360.
        l0.LeftIndent = 24;
        l0.Font = TRVMarkerFont();
        // The second level starts as a copy and keeps the marker font; only type, format and
        // indent are replaced.
        TRVListLevel l1 = l0;
        l1.ListType = rvlstLowerAlpha;
        l1.FormatString = QStringLiteral("%0:s.%1:s)");
        l1.LeftIndent = 48;
        numbered.Levels = {l0, l1};
        TRVListInfo bullets;
        // A level left at its defaults is a bullet.
        bullets.Levels = {TRVListLevel()};
        TRVListInfo mixed;
        mixed.Levels = {TRVListLevel(), l0};
        // Assigning the whole table makes the list numbers used by the markers exactly 0, 1 and 2.
        d.style->ListStyles = {numbered, bullets, mixed};
        // Adds one list paragraph: the marker opens it in paragraph style 0 and the text follows
        // as a run. The start value is set on every marker, also on those that do not reset.
        auto marker = [&](int list, int level, bool reset, int start, const QString& text) {
            auto m = std::make_unique<TRVMarkerItemInfo>(d.doc.get());
            m->ListNo = list;
            m->Level = level;
            m->Reset = reset;
            m->StartFrom = start;
            d->AddItem(std::move(m), 0);
            addRun(*d, text, 0);
        };
        // The instances expected in the file are numbered list by list, not in document order.
        // List 0 takes 1 for its plain markers, 2 for the restart at 5 and 3 for the restart at 1,
        // although the bullet paragraph stands between the two restarts. List 1 then takes 4 and
        // list 2 takes 5.
        marker(0, 0, false, 1, QStringLiteral("one"));
        marker(0, 1, false, 1, QStringLiteral("one a"));
        marker(0, 0, true, 5, QStringLiteral("five"));
        marker(1, 0, true, 3, QStringLiteral("bullet restart"));
        marker(0, 0, true, 1, QStringLiteral("again"));
        marker(2, 0, false, 1, QStringLiteral("mixed"));
    }
};

TEST(DocXNumbering, AbstractNumberingsInstancesAndRestarts) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    ListDoc l;
    Package p(docx(*l.d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    // The numbering part has to come after the settings and before the document that refers to it.
    EXPECT_EQ(p.entries().mid(0, 3),
              QStringList({"word/settings.xml", "word/numbering.xml", "word/document.xml"}));
    const QByteArray num = p.part(QStringLiteral("word/numbering.xml"));
    EXPECT_EQ(num.count("<w:abstractNum w:abstractNumId=\"0\">"), 1);
    // The slice runs from inside the opening tag of the first abstract numbering to the start of
    // the second, so it holds the levels of list 0 alone.
    const qsizetype a0 = num.indexOf("w:abstractNumId=\"0\">"),
                    a1 = num.indexOf("<w:abstractNum w:abstractNumId=\"1\">");
    // The space after w:lvl keeps w:lvlText and the other longer names out of the count. Word has
    // nine levels, and those beyond the list's own repeat its last one, which is why level 8 is
    // expected as lowerLetter.
    EXPECT_EQ(num.mid(a0, a1 - a0).count("<w:lvl "), 9) << "two levels give nine";
    // A restart is an instance of its own that points to the same abstract numbering and overrides
    // the start of one level. Restarting a bullet would change nothing visible, so no sixth
    // instance may appear.
    expectAll(
        num,
        {{"numbered levels are multilevel",
          "w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/>"},
         {"one level", "w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/>"},
         {"mixed levels", "w:abstractNumId=\"2\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"},
         {"level text references", "<w:lvlText w:val=\"%1.%2)\"/>"},
         {"repeated last level", "<w:lvl w:ilvl=\"8\"><w:numFmt w:val=\"lowerLetter\"/>"},
         {"level indents and number tab",
          "<w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/><w:tabs><w:tab w:val=\"num\" "
          "w:pos=\"510\"/></w:tabs></w:pPr>"},
         {"marker font differs in size only", "<w:rPr><w:sz w:val=\"16\"/></w:rPr>"},
         {"list 0 instance", "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"},
         {"first restart",
          "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride "
          "w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>"},
         {"second restart",
          "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride "
          "w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"},
         {"list 1 instance", "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/></w:num>"},
         {"list 2 instance", "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"2\"/></w:num>"}},
        {{"no instance for a bullet restart", "w:numId=\"6\""}});
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // Builds the reference a list paragraph carries; the level comes first and the instance
    // second, as in the calls below.
    auto numPr = [](int level, int id) {
        return "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\"" +
               QByteArray::number(id) + "\"/></w:numPr>";
    };
    // Six markers give six different pairs of level and instance, so each pair must occur exactly
    // once.
    EXPECT_EQ(doc.count(numPr(0, 1)), 1);
    EXPECT_EQ(doc.count(numPr(1, 1)), 1);
    EXPECT_EQ(doc.count(numPr(0, 2)), 1);
    EXPECT_EQ(doc.count(numPr(0, 3)), 1);
    EXPECT_EQ(doc.count(numPr(0, 4)), 1) << "a bullet restart keeps the list's instance";
    EXPECT_EQ(doc.count(numPr(0, 5)), 1);
    expectAll(p.part(QStringLiteral("word/_rels/document.xml.rels")),
              {{"numbering relationship", "Id=\"rIdNm\""}});
    expectAll(p.part(QStringLiteral("[Content_Types].xml")),
              {{"numbering override", "/word/numbering.xml"}});
    if (!haveTool("pandoc")) return;
    const QByteArray json = pandocJson(p.path);
    // The first attribute of pandoc's OrderedList is its start number; 5 proves that the restart
    // was understood.
    EXPECT_TRUE(json.contains("{\"t\":\"OrderedList\",\"c\":[[5,")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"BulletList\""));
}

// A table of 3 x 3: a cell spanning two columns, one spanning two rows, 50 % width, colour
// cell borders without spacing; a nested table ending a cell; a later row with a page break.
std::unique_ptr<TRVTableItemInfo> tableFixture(TCustomRVData& owner) {
    auto t = std::make_unique<TRVTableItemInfo>(&owner, 3, 3);
    // A negative width is a percentage. The file counts fiftieths of a percent, so 50 is written
    // as 2500.
    t->BestWidth = -50;
    // One pixel is 0.75 pt, and the file counts eighths of a point, which gives the expected w:sz
    // 6.
    t->CellBorderWidth = 1;
    t->CellBorderStyle = 2;  // single colour
    t->CellBorderColor = clBlack;
    // Without spacing neighbouring cells share their rules, so they can be written once for the
    // table as inside borders rather than in each cell.
    t->CellHSpacing = t->CellVSpacing = 0;
    t->BorderWidth = 0;
    // A new cell already holds one item, which takes the text. This runs before the merges, while
    // each of the nine positions still has a cell to write to.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("r%1c%2").arg(r).arg(c);
    // Row 0, column 0, two columns wide, one row high; the next call joins rows 1 and 2 in column
    // 2. The tests depend on both spans, so a refused merge is reported here.
    EXPECT_TRUE(t->MergeCells(0, 0, 2, 1));
    EXPECT_TRUE(t->MergeCells(1, 2, 1, 2));
    // The file has no such setting on a row, so the break is expected on a paragraph as
    // w:pageBreakBefore.
    t->Rows[2].PageBreakBefore = true;
    auto nested = std::make_unique<TRVTableItemInfo>(t->Cell(1, 0), 1, 1);
    // The nested table is the last item of its cell. Word requires a cell to end with a paragraph,
    // so the writer must add an empty one after the inner table.
    t->Cell(1, 0)->AddItem(std::move(nested), 0);
    return t;
}

TEST(DocXTables, PropertiesGridMergesAndNesting) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    d->AddText(QStringLiteral("before"), 0, 0);
    d->AddItem(tableFixture(*d), 0);
    d->AddItem(tableFixture(*d), 0);  // a table right after a table
    // The third table differs from the others in being hidden and autofit, which the counts below
    // rely on.
    auto hidden = tableFixture(*d);
    hidden->Hidden = true;
    hidden->Options = 1 << 7;  // autofit
    d->AddItem(std::move(hidden), 0);
    Package p(docx(*d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    expectAll(doc,
              {{"percent width", "<w:tblPr><w:tblW w:w=\"2500\" w:type=\"pct\"/>"},
               {"fixed layout", "<w:tblLayout w:type=\"fixed\"/>"},
               {"inside rules",
                "<w:tblBorders><w:insideH w:val=\"single\" w:sz=\"6\" "
                "w:color=\"000000\"/><w:insideV w:val=\"single\""},
               {"column span", "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>"},
               {"vertical merge start", "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>"},
               {"vertical merge continues with an empty paragraph",
                "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>"},
               {"nested table ends its cell with an empty paragraph", "</w:tbl><w:p/></w:tc>"},
               {"page break of a later row", "<w:p><w:pPr><w:pageBreakBefore/></w:pPr>"},
               {"hidden rows", "<w:trPr><w:hidden/></w:trPr>"},
               {"hidden cell paragraphs",
                "<w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:rPr>"
                "<w:vanish/></w:rPr><w:t>r0c0"}},
              {{"no cell borders beside inside rules", "<w:tcBorders>"}});
    // Three fixtures, each with one nested table.
    EXPECT_EQ(doc.count("<w:tbl>"), 6);
    // Six tables less the autofit one; the table nested in it keeps the fixed layout.
    EXPECT_EQ(doc.count("<w:tblLayout w:type=\"fixed\"/>"), 5) << "the autofit table";
    // Three rows of the hidden table and the single row of the table nested in it.
    EXPECT_EQ(doc.count("<w:trPr><w:hidden/></w:trPr>"), 4) << "rows of the hidden tables";
    if (!haveTool("pandoc")) return;
    const QByteArray json = pandocJson(p.path);
    EXPECT_TRUE(json.contains("{\"t\":\"Table\"")) << json.toStdString();
    // In pandoc's cells the row span comes before the column span, so 1,2 here is two columns and
    // 2,1 below is two rows.
    EXPECT_TRUE(json.contains("[\"\",[],[]],{\"t\":\"AlignDefault\"},1,2,")) << "column span";
    EXPECT_TRUE(json.contains("[\"\",[],[]],{\"t\":\"AlignDefault\"},2,1,")) << "row span";
}

// The size of 4 by 3 pixels matters, because the expected extent is worked out from it.
TRVGraphic picture(graphics::PictureFormat format) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    return TRVGraphicObject::FromData(graphics::Encode(img, format));
}

std::unique_ptr<TRVGraphicItemInfo> pictureItem(TCustomRVData& owner, TRVGraphic g) {
    auto item = std::make_unique<TRVGraphicItemInfo>(&owner);
    item->Image = std::move(g);
    // The quotes in the description show that it is escaped when written as an attribute.
    item->Alt = QStringLiteral("a \"green\" box");
    return item;
}

TEST(DocXPictures, MediaEntriesRelationshipsAndContentTypes) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    d->AddText(QStringLiteral("pictures"), 0, 0);
    auto note = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    note->Document->AddText(QStringLiteral("note"), 0, 0);
    // A mark of a single character is not an automatic number: the reference must say that a
    // custom mark follows, and the character comes right after it.
    note->FormatString = QStringLiteral("*");
    d->AddItem(std::move(note), -1);
    d->AddItem(pictureItem(*d, picture(graphics::PictureFormat::Png)), -1);
    Package p(docx(*d));
    // The full list is compared, so an extra, missing or moved part fails. The media entry stands
    // before the document part that uses it, and the content types come last.
    EXPECT_EQ(p.entries(),
              QStringList({"word/settings.xml", "word/media/img1.png", "word/document.xml",
                           "word/fontTable.xml", "word/styles.xml", "word/_rels/document.xml.rels",
                           "word/footnotes.xml", "_rels/.rels", "[Content_Types].xml"}));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // A pixel is 9525 EMU, so 4 by 3 pixels are 38100 by 28575.
    expectAll(doc, {{"inline picture", "<w:drawing><wp:inline distT=\"0\" distB=\"0\""},
                    {"extent of 4 x 3 pixels", "<wp:extent cx=\"38100\" cy=\"28575\"/>"},
                    {"object properties",
                     "<wp:docPr id=\"1\" name=\"Pic 1\" descr=\"a &quot;green&quot; box\"/>"},
                    {"embedded media", "<a:blip r:embed=\"prId1\" cstate=\"print\"/>"},
                    {"one-character footnote mark",
                     "<w:footnoteReference w:customMarkFollows=\"1\" w:id=\"1\"/><w:t>*</w:t>"}});
    expectAll(p.part(QStringLiteral("word/_rels/document.xml.rels")),
              {{"image relationship",
                "<Relationship Id=\"prId1\" Type=\"http://schemas."
                "openxmlformats.org/officeDocument/2006/relationships/"
                "image\" Target=\"media/img1.png\"/>"}});
    expectAll(p.part(QStringLiteral("[Content_Types].xml")),
              {{"png default", "<Default Extension=\"png\" ContentType=\"image/png\"/>"}});

    // Content types by the stored format; bitmaps become PNG; an anchored picture.
    RDoc k;
    k->AddText(QStringLiteral("formats"), 0, 0);
    // Only the type of the first record, 1, and the signature " EMF" at offset 40 are set. That is
    // enough for the data to be stored as EMF, as the name img3.emf below shows.
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
    // The text is item 0, so the JPEG, the bitmap and the EMF become items 1, 2 and 3; the calls
    // to GetItem and the handler below depend on these numbers.
    for (TRVGraphic g : {picture(graphics::PictureFormat::Jpeg),
                         picture(graphics::PictureFormat::Bmp), TRVGraphicObject::FromData(emf)})
        k->AddItem(pictureItem(*k, g), -1);
    // Aligning the JPEG to the right turns it from an inline picture into an anchored one, with
    // the text wrapped on its left.
    static_cast<TRVGraphicItemInfo*>(k->GetItem(1))->VAlign = rvvaRight;
    Package q(docx(*k));
    EXPECT_TRUE(q.entries().contains(QStringLiteral("word/media/img1.jpg")));
    EXPECT_TRUE(q.entries().contains(QStringLiteral("word/media/img2.png")));
    EXPECT_TRUE(q.entries().contains(QStringLiteral("word/media/img3.emf")));
    // The extensions are expected in alphabetical order, not in the order in which the pictures
    // were met.
    expectAll(q.part(QStringLiteral("[Content_Types].xml")),
              {{"emf",
                "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/><Default "
                "Extension=\"jpg\" ContentType=\"image/jpg\"/><Default Extension=\"png\""}});
    expectAll(
        q.part(QStringLiteral("word/document.xml")),
        {{"anchored right", "<wp:positionH relativeFrom=\"column\"><wp:align>right</wp:align>"},
         {"wrapped on the left", "<wp:wrapSquare wrapText=\"left\"/>"}});
    // The owner names the picture objects; an id that is not an integer fails the save.
    k->RootEvents.OnWriteObjectProperties = [](TCustomRVData&, int itemNo, TRVSaveFormat,
                                               TRVObjectExportProperties& o) {
        // Items 1 and 2 get the ids 101 and 102, while item 3 gets one that is no integer.
        o.Id = itemNo == 3 ? QStringLiteral("x") : QString::number(100 + itemNo);
        o.Name = QStringLiteral("Named <%1>").arg(itemNo);
    };
    QBuffer failed;
    failed.open(QIODevice::WriteOnly);
    EXPECT_FALSE(SaveDocXToStream(*k, failed));
    k->GetItem(3)->StyleNo = rvsPicture;
    // The handler is still installed and would again give item 3 its bad id. With no image the
    // item never needs an id, so this save succeeds.
    static_cast<TRVGraphicItemInfo*>(k->GetItem(3))->Image = nullptr;  // writes no object
    // The name handed over was "Named <1>", and its brackets must arrive escaped.
    expectAll(Package(docx(*k)).part(QStringLiteral("word/document.xml")),
              {{"owner's id and name", "<wp:docPr id=\"101\" name=\"Named &lt;1&gt;\""}});
    if (!haveTool("pandoc")) return;
    // This reads the first package again, not the one with the mixed formats.
    const QByteArray json = pandocJson(p.path);
    EXPECT_TRUE(json.contains("{\"t\":\"Image\"")) << json.toStdString();
}

// A header with a picture and a footer with a page number, in the main style sheet.
void headerFooter(RDoc& d) {
    // The same set-up serves the package test and the LibreOffice test, so a change here affects
    // the expectations of both.
    TRVDataRootProperties& root = d->RootProperties;
    root.RTFOptions.Include(rvrtfSaveHeaderFooter);
    // The sub-document is created on the main document and takes its styles from there, so style
    // number 0 means the same in the header as in the body.
    root.Header = std::make_unique<TRVSubData>(d.doc.get());
    root.Header->AddText(QStringLiteral("Head"), 0, 0);
    // The picture forces the header part to have a relationships part of its own.
    root.Header->AddItem(pictureItem(*root.Header, picture(graphics::PictureFormat::Png)), -1);
    root.Footer = std::make_unique<TRVSubData>(d.doc.get());
    root.Footer->AddText(QStringLiteral("Page "), 0, 0);
    root.Footer->AddItem(std::make_unique<TRVPageNumberItemInfo>(root.Footer.get()), -1);
    root.DocParameters.Orientation = poLandscape;
    // Title page set means that the first page has a header of its own, so the default header does
    // not show there.
    root.DocParameters.TitlePage = true;
}

TEST(DocXHeaders, PartsReferencesAndPageSettings) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    headerFooter(d);
    d->AddText(QStringLiteral("Body"), 0, 0);
    d->AddItem(pictureItem(*d, picture(graphics::PictureFormat::Png)), -1);
    Package p(docx(*d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    // Media files are numbered across the whole package: the header takes img1 and the body img2.
    EXPECT_EQ(p.entries(),
              QStringList({"word/settings.xml", "word/media/img1.png", "word/header.xml",
                           "word/_rels/header.xml.rels", "word/footer.xml", "word/media/img2.png",
                           "word/document.xml", "word/fontTable.xml", "word/styles.xml",
                           "word/_rels/document.xml.rels", "_rels/.rels", "[Content_Types].xml"}));
    expectAll(p.part(QStringLiteral("word/_rels/header.xml.rels")),
              {{"header picture",
                "Id=\"prId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/image\" "
                "Target=\"media/img1.png\""}});
    // Relationship ids, by contrast, start again in each part. prId1 leads to img1 from the header
    // and to img2 from the document.
    expectAll(p.part(QStringLiteral("word/_rels/document.xml.rels")),
              {{"document picture restarts the ids", "Id=\"prId1\""},
               {"header relationship",
                "<Relationship Id=\"rIdHF0\" Type=\"http://schemas."
                "openxmlformats.org/officeDocument/2006/relationships/"
                "header\" Target=\"header.xml\"/>"},
               {"footer relationship", "Id=\"rIdHF1\""}});
    // The number item becomes a PAGE field with 1 as its stored result, which a reader replaces
    // when it lays out the page.
    expectAll(
        p.part(QStringLiteral("word/footer.xml")),
        {{"footer root", "<w:ftr xmlns:o="},
         {"page field", "<w:fldSimple w:instr=\" PAGE  \\* MERGEFORMAT \"><w:r><w:t>1</w:t>"}});
    // The whole block is one fragment so that the order of the elements is checked too. Sizes are
    // in twips, 1440 to the inch: the page is A4, and the margins are 1 inch at top and bottom and
    // 1.25 inches at the sides.
    expectAll(p.part(QStringLiteral("word/document.xml")),
              {{"section properties",
                "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHF0\"/>"
                "<w:footerReference w:type=\"default\" r:id=\"rIdHF1\"/><w:pgSz w:w=\"11906\" "
                "w:h=\"16838\" w:orient=\"landscape\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                "w:bottom=\"1440\" w:left=\"1800\" w:header=\"720\" w:footer=\"720\" "
                "w:gutter=\"0\"/><w:titlePg/><w:footnotePr><w:numRestart w:val=\"eachPage\"/>"
                "</w:footnotePr></w:sectPr></w:body>"}});
    expectAll(p.part(QStringLiteral("[Content_Types].xml")),
              {{"header override",
                "<Override PartName=\"/word/header.xml\" ContentType=\"application/vnd."
                "openxmlformats-officedocument.wordprocessingml.header+xml\"/>"},
               {"footer override", "/word/footer.xml"}});

    // Saving the selection writes no header parts and no references.
    Package s(docx(*d, true));
    EXPECT_FALSE(s.entries().contains(QStringLiteral("word/header.xml")));
    EXPECT_FALSE(s.part(QStringLiteral("word/document.xml")).contains("headerReference"));
    // Searching for the bare word covers both the part name and the content type.
    EXPECT_FALSE(s.part(QStringLiteral("[Content_Types].xml")).contains("header"));
}

TEST(DocXHeaders, HeaderWithItsOwnStylesMergesThemForTheSaveOnly) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    d->AddText(QStringLiteral("Body"), 0, 0);
    TRVStyle headerStyle;
    // One text style and one paragraph style are enough for the header to use number 0, which in
    // the main style sheet means another font.
    headerStyle.TextStyles.resize(1);
    headerStyle.TextStyles[0].FontName = QStringLiteral("Courier New");
    headerStyle.ParaStyles.resize(1);
    TRVDataRootProperties& root = d->RootProperties;
    root.RTFOptions.Include(rvrtfSaveHeaderFooter);
    root.UseStyleTemplates = false;
    // A sub-document with a style sheet of its own.
    struct Own : TRVSubData {
        TRVStyle* s;
        explicit Own(TRVStyle* st) : s(st) {}
        // This override is what gives the header a style sheet other than the main one. The object
        // only borrows the pointer.
        TRVStyle* GetRVStyle() const override { return s; }
    };
    auto own = std::make_unique<Own>(&headerStyle);
    own->AddText(QStringLiteral("Own style"), 0, 0);
    root.Header = std::move(own);
    // Saving adds the header's styles to the main sheet for a time. If they stayed, the document
    // would grow with every save, so the size is compared before and after.
    const size_t before = d.style->TextStyles.size();
    Package p(docx(*d));
    EXPECT_EQ(d.style->TextStyles.size(), before) << "merged styles are removed again";
    // The font name proves that style 0 of the header was mapped to its merged copy and not to
    // style 0 of the main sheet.
    expectAll(p.part(QStringLiteral("word/header.xml")),
              {{"header run in its own font", "<w:rFonts w:ascii=\"Courier New\""}});

    // With style templates in use a header of another style sheet is refused: the file save
    // fails half-way and leaves the existing file as it was.
    root.UseStyleTemplates = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.docx"));
    {
        // The inner scope closes the file, so its bytes are on disk before the save is tried.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }
    EXPECT_FALSE(SaveDocX(*d, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old bytes"));
    // Comparing the whole directory also shows that the failed save left no partial or temporary
    // file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.docx"});
}

// Boxes: below the text with a percent horizontal position on the page, automatic height, 50 %
// opacity and a double border; a sidenote relative to the character.
TEST(DocXBoxes, DrawingAndVMLForms) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    d->AddText(QStringLiteral("Text with a box"), 0, 0);
    auto box = std::make_unique<TRVTextBoxItemInfo>(d.doc.get());
    box->Document->AddText(QStringLiteral("inside the box"), 0, 0);
    TRVBoxPosition& pos = box->BoxPosition;
    // Below the text is expressed twice: as behindDoc in the drawing and as a negative z-index in
    // VML.
    pos.PositionInText = 1;
    pos.HorizontalAnchor = 1;
    pos.HorizontalPositionKind = 2;
    // With kind 2 the offset counts thousandths of a percent, so this is 25 %. The drawing takes
    // 25000 as it is, while VML counts tenths of a percent and gets 250.
    pos.HorizontalOffset = 25000;
    TRVBoxProperties& bp = box->BoxProperties;
    bp.Color = 0x00FFFF;
    bp.Opacity = 50000;
    bp.BorderStyle = 2;
    // Type 5 fits the height to the text. The file still needs a number for the extent, and 100
    // pixels of 9525 EMU give 952500.
    bp.HeightType = 5;
    d->AddItem(std::move(box), -1);
    auto side = std::make_unique<TRVSidenoteItemInfo>(d.doc.get());
    // Inside a sidenote the reference item shows the note's own number. The text box before it
    // counts as the first, so the field points to _sidenote2 and shows b.
    side->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(side->Document.get()), 0);
    addRun(*side->Document, QStringLiteral(" side text"), 0);
    side->BoxPosition.HorizontalPositionKind = 2;  // percent, relative to the character
    side->BoxProperties.Color = clNone;
    side->BoxProperties.HeightType = 0;
    d->AddItem(std::move(side), -1);
    Package p(docx(*d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    const QByteArray doc = p.part(QStringLiteral("word/document.xml"));
    // Each box is written in two forms: a drawing for readers that know the wps namespace and VML
    // as the fallback. The percent position is wrapped once more in the same way, because it needs
    // wp14, and its fallback is an offset of 0.
    expectAll(
        doc,
        {{"choice and fallback",
          "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"},
         {"below the text", "relativeHeight=\"251659264\" behindDoc=\"1\""},
         {"percent position on the page",
          "<mc:AlternateContent><mc:Choice Requires=\"wp14\"><wp:positionH relativeFrom=\"page\">"
          "<wp14:pctPosHOffset>25000</wp14:pctPosHOffset></wp:positionH></mc:Choice><mc:Fallback>"
          "<wp:positionH relativeFrom=\"page\"><wp:posOffset>0</wp:posOffset></wp:positionH>"},
         {"automatic height of 100 pixels", "<wp:extent cx=\"952500\" cy=\"952500\"/>"},
         {"fit to text", "<a:spAutoFit/></wps:bodyPr>"},
         {"opacity", "<a:alpha val=\"50000\"/></a:srgbClr>"},
         {"double border", "cmpd=\"dbl\""},
         {"box text", "<w:txbxContent><w:p><w:r><w:t>inside the box</w:t>"},
         {"VML below the text", "z-index:-251659264;"},
         {"VML percent", "mso-left-percent:250;mso-position-horizontal-relative:page;"},
         {"VML fit to text", "<v:textbox style=\"mso-fit-shape-to-text:t\""},
         {"VML double border", "<v:stroke linestyle=\"thinThin\"/>"},
         {"sidenote bookmark and field (the text box counts as the first)",
          "<w:bookmarkStart w:id=\"0\" w:name=\"_sidenote2\"/><w:fldSimple w:instr=\" SEQ "},
         {"sidenote relative to the character", "<wp:positionH relativeFrom=\"character\"/>"},
         {"VML absolute for the character", "mso-position-horizontal:absolute;"},
         {"no background", "<a:noFill/>"},
         {"VML no background", " filled=\"f\""},
         {"note reference in the sidenote",
          "<w:fldSimple w:instr=\" REF _sidenote2\"><w:r><w:t>b</w:t>"}});
    EXPECT_EQ(doc.count("<w:t>inside the box</w:t>"), 2) << "once per form";
}

// An item kind of the program's own, writing itself through the item operations.
class StampItem : public TRVRectItemInfo {
public:
    using TRVRectItemInfo::TRVRectItemInfo;
    // Cloning has to produce the same class; a copy of the base type would lose the overrides that
    // write the item.
    std::unique_ptr<TCustomRVItemInfo> Clone() const override {
        return std::make_unique<StampItem>(*this);
    }
    // What is written here lands before the run's opening tag, where a bookmark start is allowed.
    void SaveOOXMLBeforeRun(QIODevice& s, TCustomRVData&, int, TRVDocXSavingData&, bool) override {
        s.write("<w:bookmarkStart w:id=\"900\" w:name=\"stamp\"/>");
    }
    // The writer places the returned markup inside w:rPr, so it must be a run property without the
    // surrounding element.
    QString GetAdditionalOOXMLRunProperties(TCustomRVData&, int, TRVDocXSavingData&) override {
        return QStringLiteral("<w:i/>");
    }
    // Writes only the content of the run; the writer supplies the w:r around it and passes on
    // whether the item is hidden.
    void SaveOOXML(QIODevice& s, TCustomRVData&, int, TRVDocXSavingData&, bool hidden) override {
        s.write(hidden ? "<w:t>hidden stamp</w:t>" : "<w:t>stamp</w:t>");
    }
    // Comes after the run has been closed. The id must equal the one written before the run, or
    // the bookmark has no end.
    void SaveOOXMLAfterRun(QIODevice& s, TCustomRVData&, int, TRVDocXSavingData&, bool) override {
        s.write("<w:bookmarkEnd w:id=\"900\"/>");
    }
};

class BlockItem : public TRVNonTextItemInfo {
public:
    using TRVNonTextItemInfo::TRVNonTextItemInfo;
    std::unique_ptr<TCustomRVItemInfo> Clone() const override {
        return std::make_unique<BlockItem>(*this);
    }
    // Answering false for this one property tells the writer not to put the item inside a run.
    // Other properties keep the base class's answers.
    bool GetBoolValue(TRVItemBoolProperty p) const override {
        return p == rvbpDocXInRun ? false : TRVNonTextItemInfo::GetBoolValue(p);
    }
    // Since no run or paragraph is open around it, the item writes a complete paragraph itself.
    void SaveOOXML(QIODevice& s, TCustomRVData&, int, TRVDocXSavingData&, bool) override {
        s.write("<w:p><w:r><w:t>block</w:t></w:r></w:p>");
    }
};

TEST(DocXItems, ProgramItemsWriteThemselves) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    d->AddText(QStringLiteral("with "), 0, 0);
    auto stamp = std::make_unique<StampItem>(d.doc.get());
    // The two kinds get different negative numbers, which cannot be confused with an index into
    // the text styles.
    stamp->StyleNo = -300;
    d->AddItem(std::move(stamp), -1);
    auto block = std::make_unique<BlockItem>(d.doc.get());
    block->StyleNo = -301;
    // The block gets a paragraph number of its own, unlike the stamp, which continues the line
    // with -1.
    d->AddItem(std::move(block), 0);
    d->AddText(QStringLiteral("after"), 0, 0);
    Package p(docx(*d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    // The first fragment fixes the order of the four calls around one run. The second shows that
    // the open paragraph is closed before the block and a new one is opened after it.
    expectAll(p.part(QStringLiteral("word/document.xml")),
              {{"in-run item",
                "<w:bookmarkStart w:id=\"900\" w:name=\"stamp\"/><w:r><w:rPr><w:i/></w:rPr>"
                "<w:t>stamp</w:t></w:r><w:bookmarkEnd w:id=\"900\"/></w:p>"},
               {"block item between paragraphs",
                "</w:p><w:p><w:r><w:t>block</w:t></w:r></w:p><w:p><w:r><w:t>after"}});
}

TEST(DocXItems, OwnerMarkupAtItsPlacesAndProgress) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    RDoc d;
    d->AddText(QStringLiteral("text"), 0, 0);
    // The writer asks for extra markup area by area. Three areas get an element, each a different
    // one so that its place can be recognised; the rest get a default string.
    d->RootEvents.OnSaveDocXExtra = [](int area, TCustomRVItemInfo*, int, int) -> QString {
        switch (area) {
            case rv_docxs_Settings:
                return QStringLiteral("<w:doNotTrackMoves/>");
            case rv_docxs_CoreProperties:
                return QStringLiteral("<dc:subject>s</dc:subject>");
            case rv_docxs_SectProps:
                return QStringLiteral("<w:docGrid w:linePitch=\"360\"/>");
            default:
                return {};
        }
    };
    std::vector<int> stages;
    d->RootEvents.OnProgress = [&](TRVLongOperation op, TRVProgressStage stage, int) {
        // Other long operations are ignored, so only the stages of this save are recorded.
        if (op == rvloDocXWrite) stages.push_back(stage);
    };
    Package p(docx(*d));
    EXPECT_TRUE(p.malformedParts().isEmpty());
    // A save reports its start and its end, in that order, and no stage between them.
    EXPECT_EQ(stages, (std::vector<int>{rvpstgStarting, rvpstgEnding}));
    // The position matters as much as the presence, since the schema fixes the order of the
    // settings: the extra element has to stand before w:compat.
    EXPECT_TRUE(
        p.part(QStringLiteral("word/settings.xml")).contains("<w:doNotTrackMoves/><w:compat>"));
    // Here the extra element goes last, just before the closing tag.
    EXPECT_TRUE(p.part(QStringLiteral("docProps/core.xml"))
                    .contains("<dc:subject>s</dc:subject></cp:coreProperties>"));
    // In the section properties the extra element stands ahead of the footnote settings.
    EXPECT_TRUE(p.part(QStringLiteral("word/document.xml"))
                    .contains("<w:docGrid w:linePitch=\"360\"/><w:footnotePr>"));
}

}  // namespace
}  // namespace fxn::test

namespace fxn::test {
namespace {

// LibreOffice lays out a fixture of lists, a table, notes, a text box, a header and a footer
// as PDF; its text holds every part. FXN_DOCX_KEEP keeps the DOCX and PDF for a look.
TEST(DocXReaders, LibreOfficeLaysOutTablesListsNotesBoxesAndHeaders) {
    // This test reads the finished layout and not the XML, so it needs other tools than the rest.
    if (!haveTool("soffice") || !haveTool("pdftotext"))
        GTEST_SKIP() << "soffice or pdftotext missing";
    ListDoc l;
    // The header, table, footnote and box are all added to the list document, after its six list
    // paragraphs.
    RDoc& d = l.d;
    headerFooter(d);
    d->RootProperties.DocParameters.TitlePage = false;  // the header shows on the first page
    d->AddItem(tableFixture(*d), 0);
    auto foot = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    foot->Document->AddText(QStringLiteral("Footnote text"), 0, 0);
    d->AddText(QStringLiteral("Noted"), 0, 0);
    d->AddItem(std::move(foot), -1);
    auto box = std::make_unique<TRVTextBoxItemInfo>(d.doc.get());
    box->Document->AddText(QStringLiteral("Boxed text"), 0, 0);
    box->BoxProperties.Color = 0xC0FFC0;
    box->BoxProperties.HeightType = 0;
    box->BoxPosition.HorizontalAnchor = 2;
    box->BoxPosition.HorizontalOffset = 300;
    d->AddItem(std::move(box), -1);
    QTemporaryDir dir;
    const char* keep = getenv("FXN_DOCX_KEEP");
    const QString out = keep ? QString::fromLocal8Bit(keep) : dir.path();
    QDir().mkpath(out);
    const QString file = out + QStringLiteral("/layout.docx");
    // The later steps have nothing to work on without the file, so a failure ends the test here.
    ASSERT_TRUE(SaveDocX(*d, file));
    run(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                    QStringLiteral("pdf"), QStringLiteral("--outdir"), out, file});
    const QString pdf = out + QStringLiteral("/layout.pdf");
    // The exit code is not collected; the existence of the PDF tells whether the conversion
    // worked.
    ASSERT_TRUE(QFile::exists(pdf));
    // The dash makes pdftotext write to standard output, which run returns.
    const QString text =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    // Some of these prove more than presence: "Page 1" needs the field to have been evaluated, "5.
    // five" the restarted numbering, and r0c0 and r1c2 are the two merged cells.
    for (const char* want : {"Head", "Page 1", "1. one", "one a", "5. five", "r0c0", "r1c2",
                             "Noted", "Footnote text", "Boxed text"})
        EXPECT_TRUE(text.contains(QLatin1String(want))) << want << "\n" << text.toStdString();
}

}  // namespace
}  // namespace fxn::test

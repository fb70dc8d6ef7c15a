// Small random documents from a seeded generator (every item kind, nesting, hidden parts, style
// templates, lists, headers and footers, control and non-BMP characters, lone surrogates): every
// package passes unzip -t, every part xmllint; LibreOffice (one batched conversion) and pandoc
// read every package.
#include <QDir>
#include <QImage>
#include <random>

#include "tests/richtext-docx/DocXFixtures.h"

namespace fxn::test {
namespace {

// Builds pseudo-random rich text documents and checks that outside programs can open the packages
// saved from them. Build fills the style tables first, because Fill and addItem choose style
// numbers by the sizes of those tables. Fill then adds items and calls itself for table cells and,
// through note, for the contents of notes and boxes, with depth ending the recursion. All choices
// draw from the one engine in rng_, so adding, removing or moving a draw changes what follows it
// for a given seed. The test checks each package as it is saved and hands the written files to the
// converters afterwards.
class Generator {
public:
    Generator(unsigned seed, RDoc& d) : rng_(seed), d_(d) {}

    void Build() {
        TRVStyle& st = *d_.style;
        if (pick(3) == 0) {
            st.StyleTemplates.AddStandardStyleTemplates();
            d_->RootProperties.UseStyleTemplates = true;
        }
        // With a count of zero the StyleTemplateId assignments below are skipped; pick(0) returns
        // 0 and would index an empty collection.
        const int templates = st.StyleTemplates.Count();
        // The new styles are appended, so the ones the document already has keep their numbers and
        // stay among those Fill can draw.
        for (int i = 0; i < 6; ++i) {
            TFontInfo f;
            if (pick(2)) f.Style.Include(fsBold);
            if (pick(2)) f.Style.Include(fsItalic);
            if (pick(3) == 0) f.Style.Include(fsUnderline);
            // The cast takes the number as it is, so the bound given to pick alone decides which
            // enumerators can come up here and in the similar casts below.
            f.UnderlineType = TRVUnderlineType(pick(13));
            f.SizeDouble = 12 + 2 * pick(10);
            f.Color = pick(2) ? clWindowText : TColor(pick(0xFFFFFF));
            if (pick(4) == 0) f.BackColor = TColor(pick(0xFFFFFF));
            if (pick(6) == 0) f.Options.Include(rvteoHidden);
            if (pick(8) == 0) f.Options.Include(rvteoHTMLCode);
            // The comma joins both assignments under the one condition. The line for the quoted
            // font name can still replace the name later and leave the charset at 2.
            if (pick(8) == 0) f.Charset = 2, f.FontName = QStringLiteral("Symbol");
            if (pick(5) == 0) f.Jump = true;
            if (pick(5) == 0) f.BiDiMode = TRVBiDiMode(pick(3));
            // Quotes, an ampersand and angle brackets have to be escaped when the name lands in an
            // XML attribute.
            if (pick(5) == 0) f.FontName = QStringLiteral("Font \"q\" & <x>");
            f.VShift = pick(3) ? 0 : 20;
            f.SubSuperScriptType = TRVSubSuperScriptType(pick(3));
            if (templates) f.StyleTemplateId = st.StyleTemplates[pick(templates)].Id;
            st.TextStyles.push_back(f);
        }
        for (int i = 0; i < 4; ++i) {
            TParaInfo p;
            p.Alignment = TRVAlignment(pick(5));
            p.LeftIndent = pick(40);
            // The range is -20 to 19, so with a small left indent the first line can start left of
            // the margin: 5 and -20 give -15.
            p.FirstIndent = pick(40) - 20;
            p.SpaceBefore = pick(10);
            p.LineSpacingType = TRVLineSpacingType(pick(4));
            // The value is 100 to 149 whichever spacing type was drawn, so the same numbers are
            // tried under each meaning.
            p.LineSpacing = 100 + pick(50);
            p.OutlineLevel = pick(3) ? 0 : 1 + pick(9);
            if (pick(3) == 0) {
                p.Border.Style = TRVBorderStyle(pick(6));
                p.Border.Width = 1 + pick(3);
                p.Border.VisibleBorders.Left = pick(2);
            }
            if (pick(3) == 0) p.Tabs = {TRVTabInfo{TRVTabAlign(pick(3)), 100, QStringLiteral(".")}};
            if (pick(4) == 0) p.Background.Color = TColor(pick(0xFFFFFF));
            if (pick(4) == 0) p.BiDiMode = rvbdRightToLeft;
            if (templates) p.StyleTemplateId = st.StyleTemplates[pick(templates)].Id;
            st.ParaStyles.push_back(p);
        }
        for (int i = 0; i < 2; ++i) {
            TRVListInfo l;
            // Zero to three levels, so a list style without a level can occur, and a marker may
            // name a level its list lacks.
            const int levels = pick(4);
            for (int k = 0; k < levels; ++k) {
                TRVListLevel lv;
                lv.ListType = TRVListType(pick(12));
                // Placeholders count levels from zero, so 12 refers to a level that a list of at
                // most three levels does not have.
                lv.FormatString = QStringLiteral("%0:s.%1:s %12:s <&>");
                lv.FormatStringW = text();
                if (pick(2)) lv.Font = TRVMarkerFont();
                // The second draw happens only for picture levels, and half of those stay without
                // a picture.
                if (lv.ListType == rvlstPicture && pick(2)) lv.Picture = png();
                l.Levels.push_back(lv);
            }
            st.ListStyles.push_back(l);
        }
        // The body has to be filled after the styles, since Fill reads the number of text and
        // paragraph styles.
        Fill(*d_, 0);
        TRVDataRootProperties& root = d_->RootProperties;
        if (pick(2)) {
            root.RTFOptions.Include(rvrtfSaveHeaderFooter);
            root.Header = std::make_unique<TRVSubData>(d_.doc.get());
            // Depth 1 gives a header fewer items than the body but still allows tables, notes and
            // boxes in it.
            Fill(*root.Header, 1);
            // The footer is drawn inside the header's branch, so a footer appears only together
            // with a header.
            if (pick(2)) {
                root.Footer = std::make_unique<TRVSubData>(d_.doc.get());
                Fill(*root.Footer, 1);
            }
        }
        root.DocParameters.Author = text();
        root.DocParameters.Title = text();
        root.DocParameters.Comments = text();
        root.Color = pick(2) ? clNone : TColor(pick(0xFFFFFF));
    }

private:
    // Returns 0 to n - 1. The lower bound of 1 keeps the distribution's range valid when n is zero
    // or negative, and the result is then 0. The engine's sequence is fixed by the C++ standard
    // but the distribution's is not, so one seed can give different documents with different
    // standard libraries.
    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(1, n) - 1)(rng_); }

    QString text() {
        // The pool mixes characters XML must escape, controls and noncharacters that XML 1.0 does
        // not allow (1, 31, 0xFFFE, 0xFFFF), the permitted tab and line ends, and letters of
        // several scripts, one of them written right to left.
        static const char16_t pool[] = {u'a',  u'b',   u' ',   u'<', u'&', u'"', u'\'', u'>',
                                        9,     1,      31,     10,   13,   0xE9, 0x3B1, 0x4E2D,
                                        0x627, 0xFFFE, 0xFFFF, u'#', u'.', u'%', u'+'};
        QString s;
        const int n = pick(12);
        for (int i = 0; i < n; ++i) {
            // The pool has 23 entries, so k runs from 0 to 25: 23 adds a whole emoji, 24 a lone
            // high surrogate and 25 a lone low one. A 24 followed directly by a 25 forms the valid
            // pair D83D DE00, the same emoji.
            const int k = pick(int(std::size(pool)) + 3);
            if (k < int(std::size(pool)))
                s += QChar(pool[k]);
            else if (k == int(std::size(pool)))
                s += QString::fromUcs4(U"\U0001F600");
            else
                s += QChar(char16_t(k == int(std::size(pool)) + 1 ? 0xD83D : 0xDE00));
        }
        return s;
    }

    // The image is 1 to 8 pixels on a side and is stored as PNG, JPEG or BMP, so callers must not
    // count on PNG data.
    TRVGraphic png() {
        QImage img(1 + pick(8), 1 + pick(8), QImage::Format_RGB32);
        img.fill(qRgb(pick(256), pick(256), pick(256)));
        const graphics::PictureFormat formats[] = {graphics::PictureFormat::Png,
                                                   graphics::PictureFormat::Jpeg,
                                                   graphics::PictureFormat::Bmp};
        return TRVGraphicObject::FromData(graphics::Encode(img, formats[pick(3)]));
    }

    // Paragraph number -1 continues the current paragraph. The first item of a document has none
    // to continue, so it gets a paragraph style whatever newPara says. Later changes go through
    // the reference AddItem returns, because item has been moved from.
    void addItem(TCustomRVData& d, std::unique_ptr<TCustomRVItemInfo> item, bool newPara) {
        TCustomRVItemInfo& added =
            d.AddItem(std::move(item),
                      newPara || d.ItemCount() == 0 ? pick(int(d_.style->ParaStyles.size())) : -1);
        if (pick(6) == 0) {
            added.Checkpoint = std::make_unique<TRVCPInfo>();
            added.Checkpoint->Name = text();
        }
        // Hidden is reached through the non-text base, and the draw is made only when the cast
        // succeeds.
        if (auto* nt = dynamic_cast<TRVNonTextItemInfo*>(&added); nt && pick(6) == 0)
            nt->Hidden = true;
        if (pick(10) == 0) added.SetPageBreakBefore(true);
    }

    // Puts the reference mark first, in paragraph style 0, so the items Fill adds can continue the
    // mark's paragraph. The content counts one level deeper than the note itself, which is what
    // stops notes within notes.
    template <typename Note>
    std::unique_ptr<Note> note(TCustomRVData& d, int depth) {
        auto n = std::make_unique<Note>(&d);
        n->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(n->Document.get()), 0);
        Fill(*n->Document, depth + 1);
        if (pick(3) == 0) n->FormatString = QStringLiteral("*");
        return n;
    }

    // Adds 1 to 14 items at depth 0 and 1 to 4 below it. From depth 2 on, kind stays under 11, so
    // no tables, notes or boxes are drawn and the recursion ends. Kinds 9, 10 and 16 have no case
    // of their own and become text.
    void Fill(TCustomRVData& d, int depth) {
        const int n = 1 + pick(depth == 0 ? 14 : 4);
        const int texts = int(d_.style->TextStyles.size());
        for (int i = 0; i < n; ++i) {
            const bool newPara = pick(3) == 0;
            const int kind = pick(depth < 2 ? 17 : 11);
            switch (kind) {
                case 0: {
                    auto m = std::make_unique<TRVMarkerItemInfo>(&d);
                    // Gives -1 to 2, so a marker can carry a number below the first list index.
                    m->ListNo = pick(3) - 1 + (pick(2) ? 1 : 0);
                    m->Level = pick(4);
                    m->Reset = pick(2);
                    m->StartFrom = pick(7);
                    addItem(d, std::move(m), true);
                    break;
                }
                case 1: {
                    auto g = std::make_unique<TRVGraphicItemInfo>(&d);
                    g->Image = png();
                    g->VAlign = TRVVAlign(pick(7));
                    g->BorderWidth = pick(3);
                    g->Alt = text();
                    addItem(d, std::move(g), newPara);
                    break;
                }
                case 2:
                    // The tab asks to stay in the current paragraph; addItem still starts one if
                    // the document is empty.
                    addItem(d, std::make_unique<TRVTabItemInfo>(&d), false);
                    break;
                case 3: {
                    auto b = std::make_unique<TRVBreakItemInfo>(&d);
                    b->Style = TRVBreakStyle(pick(5));
                    addItem(d, std::move(b), true);
                    break;
                }
                case 4: {
                    auto l = std::make_unique<TRVLabelItemInfo>(&d);
                    l->Text = text();
                    l->TextStyleNo = pick(texts);
                    addItem(d, std::move(l), newPara);
                    break;
                }
                case 5: {
                    auto q = std::make_unique<TRVSeqItemInfo>(&d);
                    q->SeqName = text();
                    q->NumberType = TRVSeqType(pick(5));
                    q->Reset = pick(2);
                    addItem(d, std::move(q), newPara);
                    break;
                }
                case 6:
                    addItem(d, std::make_unique<TRVPageNumberItemInfo>(&d), newPara);
                    break;
                case 7:
                    addItem(d, std::make_unique<TRVPageCountItemInfo>(&d), newPara);
                    break;
                case 8:
                    addItem(d, std::make_unique<TRVHotspotItemInfo>(&d), newPara);
                    break;
                case 11: {
                    auto t = std::make_unique<TRVTableItemInfo>(&d, 1 + pick(3), 1 + pick(3));
                    // MergeCells takes row, column, column span and row span. This joins the whole
                    // top row; the next line joins the first cells of the last two rows, which in
                    // a table of two rows begins at the same cell.
                    if (pick(2)) t->MergeCells(0, 0, t->ColCount(), 1);
                    if (pick(2) && t->RowCount() > 1) t->MergeCells(t->RowCount() - 2, 0, 1, 2);
                    t->Hidden = pick(4) == 0;
                    // Gives -1, 0 or 1; a negative width is a percentage.
                    t->BestWidth = pick(3) - 1;
                    t->CellBorderWidth = pick(2);
                    t->CellBorderStyle = pick(5);
                    t->BorderWidth = pick(2);
                    t->BorderStyle = pick(5);
                    t->HeadingRowCount = pick(2);
                    // Filling comes after merging, and positions for which Cell returns null are
                    // passed over. About half the remaining cells keep just the content they were
                    // created with.
                    for (int r = 0; r < t->RowCount(); ++r)
                        for (int c = 0; c < t->ColCount(); ++c)
                            if (TRVTableCellData* cell = t->Cell(r, c); cell && pick(2))
                                Fill(*cell, depth + 1);
                    addItem(d, std::move(t), true);
                    break;
                }
                case 12:
                    addItem(d, note<TRVFootnoteItemInfo>(d, depth), false);
                    break;
                case 13:
                    addItem(d, note<TRVEndnoteItemInfo>(d, depth), false);
                    break;
                case 14:
                case 15: {
                    // Both branches must yield one pointer type. The text box is handed over by
                    // release to a pointer of its sidenote base, which then owns it.
                    auto box = kind == 14 ? note<TRVSidenoteItemInfo>(d, depth)
                                          : std::unique_ptr<TRVSidenoteItemInfo>(
                                                note<TRVTextBoxItemInfo>(d, depth).release());
                    TRVBoxPosition& p = box->BoxPosition;
                    p.HorizontalAnchor = pick(7);
                    p.HorizontalPositionKind = pick(3);
                    p.VerticalAnchor = pick(6);
                    p.VerticalPositionKind = pick(3);
                    p.PositionInText = pick(2);
                    TRVBoxProperties& bp = box->BoxProperties;
                    bp.WidthType = pick(7);
                    bp.HeightType = pick(6);
                    bp.BorderStyle = pick(6);
                    // Opacity counts thousandths of a percent, so these are full and half.
                    bp.Opacity = pick(2) ? 100000 : 50000;
                    if (pick(2)) bp.Color = clNone;
                    addItem(d, std::move(box), false);
                    break;
                }
                default: {
                    // Text does not go through addItem, so the paragraph rule is repeated here,
                    // and text items get no checkpoint or page break.
                    auto& t = d.AddText(text(), pick(texts),
                                        newPara || d.ItemCount() == 0
                                            ? pick(int(d_.style->ParaStyles.size()))
                                            : -1);
                    t.Tag = text();
                    if (pick(5) == 0) t.SetBR(true);
                }
            }
        }
    }

    std::mt19937 rng_;
    // The document must outlive the generator, which only refers to it.
    RDoc& d_;
};

TEST(DocXRandom, EveryPackageIsReadable) {
    if (!havePackageTools()) GTEST_SKIP() << "unzip, zipinfo or xmllint missing";
    QTemporaryDir dir;
    // With the variable set the files go to that directory and remain; otherwise they go with the
    // temporary directory at the end of the test.
    const char* keep = getenv("FXN_DOCX_KEEP");
    const QString out = keep ? QString::fromLocal8Bit(keep) : dir.path();
    QDir().mkpath(out);
    QStringList files;
    // The seeds are fixed, so the number in a failure message is enough to build the same document
    // again.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        RDoc d;
        Generator(seed, d).Build();
        const QByteArray bytes = docx(*d);
        Package p(bytes);
        // Starting at -1 makes the check fail if run leaves rc untouched.
        int rc = -1;
        run(QStringLiteral("unzip"), {QStringLiteral("-tq"), p.path}, &rc);
        EXPECT_EQ(rc, 0) << "seed " << seed;
        EXPECT_EQ(p.malformedParts(), QStringList()) << "seed " << seed;
        const QString file = out + QStringLiteral("/random%1.docx").arg(seed);
        // The file object closes at the end of each pass, so the data is on disk before the
        // converters start.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        files << file;
    }
    if (haveTool("pandoc"))
        for (const QString& file : files) {
            int rc = -1;
            run(QStringLiteral("pandoc"),
                {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                 QStringLiteral("json"), QStringLiteral("-o"), QStringLiteral("/dev/null"), file},
                &rc);
            EXPECT_EQ(rc, 0) << file.toStdString();
        }
    // Without LibreOffice the test ends here as passed, not skipped, because the checks above have
    // already run.
    if (!haveTool("soffice")) return;
    int rc = -1;
    run(QStringLiteral("soffice"),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                    QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), out} +
            files,
        &rc);
    // The verdict comes from the text files, one per document, so a failure names the package that
    // was not read.
    for (const QString& file : files) {
        QString txt = file;
        txt.replace(QLatin1String(".docx"), QLatin1String(".txt"));
        EXPECT_TRUE(QFile::exists(txt)) << "LibreOffice did not read " << file.toStdString();
    }
}

}  // namespace
}  // namespace fxn::test

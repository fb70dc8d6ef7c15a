// The classic HTML form (no style sheet): font tags, paragraph attributes, list types, body.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "richtext/RVHTMLClassic.h"
#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// Saves into memory with an empty path, which is enough for documents without pictures.
// HeadAndBodyMargins has a background image and passes a real folder instead.
QByteArray classic(TRVDocument& d, TRVSaveOptions o) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveHTMLToStreamClassic(d, b, {}, QStringLiteral("T"), {}, o);
    return b.data();
}

// Leaves out the head and body, so tests can compare the content alone. UTF-8 is set in each case,
// and further options are added to these two.
TRVSaveOptions middle(std::initializer_list<TRVSaveOption> more = {}) {
    TRVSaveOptions o{rvsoMiddleOnly, rvsoUTF8};
    for (auto x : more) o.Include(x);
    return o;
}

// Cuts both style collections down to one default entry, so style 0 is the base font of the page
// and each further style is one the test adds. The base class has already created the collections
// when this constructor runs.
struct CDoc : HDoc {
    CDoc() {
        style->TextStyles.assign(1, TFontInfo());
        style->ParaStyles.assign(1, TParaInfo());
    }
    // Returns the index to pass to AddText. Style 0 exists already, so the first call gives 1.
    int text(std::function<void(TFontInfo&)> set) {
        TFontInfo f;
        set(f);
        style->TextStyles.push_back(f);
        return int(style->TextStyles.size()) - 1;
    }
    int para(std::function<void(TParaInfo&)> set) {
        TParaInfo p;
        set(p);
        style->ParaStyles.push_back(p);
        return int(style->ParaStyles.size()) - 1;
    }
};

// The font of text style 0 is written once around the whole content, and text in that style gets
// no tags of its own. The closing tags come in reverse order: i before font.
TEST(ClassicHTML, PageFontOfTextStyleZeroAroundTheContent) {
    CDoc d;
    d.style->TextStyles[0].Style.Include(fsItalic);
    d->AddText(QStringLiteral("Hi"), 0, 0);
    EXPECT_EQ(classic(*d, middle()),
              QByteArray("<font size=2 color=\"#000000\" face=\"Arial\"><i>\r\n<p>Hi</p>\r\n"
                         "</i></font>\r\n"));
    // With this option the surrounding font is left out, and only the paragraph remains.
    EXPECT_EQ(classic(*d, middle({rvsoDefault0Style})), QByteArray("<p>Hi</p>\r\n"));
}

TEST(ClassicHTML, RelativeBoldToggling) {
    CDoc d;
    const int bold = d.text([](TFontInfo& f) { f.Style.Include(fsBold); });
    d->AddText(QStringLiteral("a"), 0, 0);
    addRun(*d, QStringLiteral("b"), bold);
    EXPECT_TRUE(classic(*d, middle()).contains("<p>a<b>b</b></p>"));
    CDoc e;
    // Now the base font is bold, so the whole content already stands inside a b element.
    e.style->TextStyles[0].Style.Include(fsBold);
    const int plain = e.text([](TFontInfo&) {});
    e->AddText(QStringLiteral("a"), plain, 0);
    const QByteArray r = classic(*e, middle());
    // Plain text inside bold closes the outer b and opens it again afterwards, which keeps the
    // pair around the content balanced.
    EXPECT_TRUE(r.contains("<p></b>a<b></p>")) << r.toStdString();
    // Another size and colour: a relative font element with only those.
    CDoc f;
    const int big = f.text([](TFontInfo& x) {
        x.SetSize(36);
        x.Color = clRed;
    });
    f->AddText(QStringLiteral("x"), big, 0);
    // Only size and colour differ from style 0, so the face isn't repeated.
    EXPECT_TRUE(classic(*f, middle()).contains("<p><font size=7 color=\"#ff0000\">x</font></p>"));
}

TEST(ClassicHTML, ParagraphAttributesHeadingsAndPageBreaks) {
    CDoc d;
    const int right = d.para([](TParaInfo& p) { p.Alignment = rvaRight; });
    const int h1 = d.para([](TParaInfo& p) { p.OutlineLevel = 1; });
    d->AddText(QStringLiteral("r"), 0, right);
    d->AddText(QStringLiteral("Head"), 0, h1);
    d->AddText(QStringLiteral("next"), 0, 0).SetPageBreakBefore(true);
    const QByteArray r = classic(*d, middle());
    EXPECT_TRUE(r.contains("<p align=right>r</p>"));
    // The heading repeats the full font although its text uses style 0, since browsers give h1 a
    // size and weight of their own.
    EXPECT_TRUE(r.contains("<h1><font size=2 color=\"#000000\" face=\"Arial\">Head</font></h1>"))
        << r.toStdString();
    // Without the CSS option the page break leaves no trace in the paragraph tag. With it, the
    // same paragraph gets an inline style.
    EXPECT_TRUE(r.contains("<p>next</p>"));
    // XHTML requires quotes around attribute values.
    EXPECT_TRUE(classic(*d, middle({rvsoXHTML})).contains("<p align=\"right\">r</p>"));
    EXPECT_TRUE(classic(*d, middle({rvsoForceNonTextCSS}))
                    .contains("<p style=\"page-break-before: always;\">next</p>"));
}

TEST(ClassicHTML, ListLevelTypes) {
    CDoc d;
    TRVListInfo l;
    l.Levels.resize(2);
    l.Levels[0].ListType = rvlstLowerRoman;
    l.Levels[0].FormatString = QStringLiteral("%0:s.");
    // ListType stays at its default here, and the level is expected as an unordered list.
    l.Levels[1].FormatString = QString(QChar(0x2022));
    // The list is copied into the collection, so its levels have to be filled in first. The items
    // below use list number 0, so this must be the first list style.
    d.style->ListStyles.push_back(l);
    addListItem(*d, 0, 0, QStringLiteral("one"));
    addListItem(*d, 0, 1, QStringLiteral("two"));
    const QByteArray r = classic(*d, middle());
    EXPECT_TRUE(r.contains("<ol type=\"i\">")) << r.toStdString();
    EXPECT_TRUE(r.contains("<ul type=\"disc\">"));
    EXPECT_TRUE(r.contains("<li>one"));
    // The same level is then described by a list-style-type property instead of the type
    // attribute.
    EXPECT_TRUE(classic(*d, middle({rvsoForceNonTextCSS}))
                    .contains("<ol style=\"list-style-type: lower-roman;\">"));
}

TEST(ClassicHTML, HeadAndBodyMargins) {
    CDoc d;
    d->RootProperties.Color = clWhite;
    d->RootProperties.BackgroundStyle = 3;
    d->RootProperties.BackgroundImage = pngPicture(qRgb(1, 2, 3));
    d->AddText(QStringLiteral("x"), 0, 0);
    // Receives the files written for the background image, and is deleted with them when the test
    // ends.
    QTemporaryDir dir;
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveHTMLToStreamClassic(*d, b, dir.path() + u'/', QStringLiteral("Title"), {},
                              TRVSaveOptions{rvsoUTF8});
    const QByteArray r = b.data();
    // The expected start stops right after the opening quote of the background attribute, so the
    // picture's file name is left open.
    EXPECT_TRUE(
        r.startsWith("<html><head><title>Title</title>\r\n<meta http-equiv=\"Content-Type\" "
                     "content=\"text/html; charset=UTF-8\">\r\n</head>\r\n<body "
                     "bgcolor=\"#ffffff\" background=\""))
        << r.toStdString();
    EXPECT_FALSE(r.contains("bgproperties"));
    EXPECT_TRUE(r.contains(" leftmargin=0 topmargin=0 rightmargin=0 bottommargin=0>\r\n"));
    EXPECT_TRUE(r.endsWith("</body></html>\r\n"));
    EXPECT_FALSE(r.contains("<style"));
}

TEST(HTMLFile, FailedSavesLeaveTheOldFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("page.html"));
    // Form 0 saves with the classic writer, form 1 with RVSaveHTMLEx.
    for (int form = 0; form < 2; ++form) {
        {
            // The inner block closes the file before the save runs. Opening for writing also
            // empties it, so the second form starts from "old" again and not from the page saved
            // by the first.
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        CDoc d;
        d->AddText(QStringLiteral("x"), 0, 0);
        // No style collection: the save fails before anything is written.
        d->SetRVStyle(nullptr);
        const bool ok = form == 0 ? RVSaveHTMLClassic(*d, name, {}, {}, {})
                                  : RVSaveHTMLEx(*d, name, {}, {}, {}, {}, {}, {});
        EXPECT_FALSE(ok);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old")) << form;
        // A single file in the folder shows that the failed save left no temporary file behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        d->SetRVStyle(d.style.get());
        // The same call succeeds once the styles are back, which shows that their absence caused
        // the failure.
        EXPECT_TRUE(form == 0 ? RVSaveHTMLClassic(*d, name, {}, {}, {})
                              : RVSaveHTMLEx(*d, name, {}, {}, {}, {}, {}, {}));
    }
}

}  // namespace
}  // namespace fxn::test

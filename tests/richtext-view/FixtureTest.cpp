// The every-kind fixture: paginated, painted, recorded and written as PDF, checked by the
// system's PDF tools.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>

#include "richtext/RVFStream.h"

#include "EveryKind.h"

namespace fxn::viewtest {
namespace {

// Where pages are written for looking at (FXN_VIEW_OUT), else a temporary folder.
QString OutDir(QTemporaryDir& tmp) {
    const QString env = qEnvironmentVariable("FXN_VIEW_OUT");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return env;
    }
    return tmp.path();
}

TEST(EveryKindTest, PaginatesPaintsAndPlaysIntoPdf) {
    Doc d;
    BuildEveryKind(d);
    TRVPrintDocument pages(*d.doc, 96);
    pages.Paginate();
    ASSERT_GE(pages.PageCount(), 2);
    QTemporaryDir tmp;
    const QString out = OutDir(tmp);
    for (int n = 1; n <= pages.PageCount(); ++n)
        ASSERT_TRUE(pages.PageImage(n).save(out + QStringLiteral("/page%1.png").arg(n)));
    const QString pdf = out + QStringLiteral("/every.pdf");
    ASSERT_TRUE(WritePdf(pages, pdf));
    if (HaveTool("qpdf")) {
        const Tool check = RunTool("qpdf", {"--check", pdf});
        EXPECT_EQ(check.exitCode, 0) << check.out.constData();
    }
    if (HaveTool("pdfinfo")) {
        const Tool info = RunTool("pdfinfo", {pdf});
        EXPECT_TRUE(info.out.contains(QByteArray("Pages:           ") +
                                      QByteArray::number(pages.PageCount())))
            << info.out.constData();
    }
    if (HaveTool("pdftotext")) {
        const Tool text = RunTool("pdftotext", {"-layout", pdf, "-"});
        const QString t = QString::fromUtf8(text.out);
        // Reading order: heading, styled run, the list, the table's heading rows repeated.
        const qsizetype heading = t.indexOf("Every kind of item");
        const qsizetype styled = t.indexOf("bold, italic underlined");
        const qsizetype listed = t.indexOf("List item at level 3");
        EXPECT_GE(heading, 0) << t.toStdString();
        EXPECT_GT(styled, heading);
        EXPECT_GT(listed, styled);
        EXPECT_GE(t.count("A heading spanning three columns"), 2) << t.toStdString();
        EXPECT_TRUE(t.contains(QString::fromUtf8("Mixed scripts: Ωμέγα 漢字かな ★ ⇒ 😀")))
            << t.toStdString();
        EXPECT_TRUE(t.contains("The footnote text."));
        EXPECT_TRUE(t.contains("The endnote text."));
        EXPECT_FALSE(t.contains("hidden words"));
        EXPECT_TRUE(t.contains(QStringLiteral("Page 1 of %1").arg(pages.PageCount())))
            << t.toStdString();
    }
    if (HaveTool("pdffonts")) {
        const Tool fonts = RunTool("pdffonts", {pdf});
        for (const char* f : {"LiberationSerif", "DroidSansFallback", "DejaVuSans"})
            EXPECT_TRUE(fonts.out.contains(f)) << f << fonts.out.constData();
        for (const QByteArray& line : fonts.out.split('\n'))
            if (line.contains("CID TrueType") || line.contains("TrueType"))
                EXPECT_TRUE(line.contains(" yes ")) << line.constData();  // embedded
    }
    if (HaveTool("pdftoppm")) {
        const Tool ppm = RunTool("pdftoppm", {"-r", "96", "-png", pdf, out + "/pdfpage"});
        EXPECT_EQ(ppm.exitCode, 0);
        // The PDF's pages look like the painted ones: in squares of 8 pixels (a little more
        // than a line's stroke, so that hinting and smoothing average out) the grey levels
        // agree; a glyph, rule or fill missing or moved by a line shows in its squares.
        for (int n = 1; n <= pages.PageCount(); ++n) {
            SCOPED_TRACE(n);
            const QImage painted = pages.PageImage(n).convertToFormat(QImage::Format_Grayscale8);
            const QImage printed = QImage(out + QStringLiteral("/pdfpage-%1.png").arg(n))
                                       .convertToFormat(QImage::Format_Grayscale8);
            ASSERT_EQ(printed.size(), painted.size());
            constexpr int kSquare = 8;
            int worst = 0;
            double total = 0;
            int squares = 0;
            for (int y = 0; y + kSquare <= painted.height(); y += kSquare)
                for (int x = 0; x + kSquare <= painted.width(); x += kSquare) {
                    int a = 0, b = 0;
                    for (int dy = 0; dy < kSquare; ++dy)
                        for (int dx = 0; dx < kSquare; ++dx) {
                            a += painted.constScanLine(y + dy)[x + dx];
                            b += printed.constScanLine(y + dy)[x + dx];
                        }
                    const int d = std::abs(a - b) / (kSquare * kSquare);
                    worst = std::max(worst, d);
                    total += d;
                    ++squares;
                }
            // Measured: at most 27 and 1.8 on average; the pages a pixel apart differ by 40 and
            // 4.4.
            EXPECT_LE(worst, 36);
            EXPECT_LE(total / squares, 3.0);
        }
    }
}

TEST(EveryKindTest, LeaderTabsReachThePdfAlsoThroughTheNativeStream) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    // The paginated generators copy their document through the native stream before laying
    // it out: the leader must survive the copy.
    for (bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "as built");
        Doc a;
        a.Page();
        a->AddText(QStringLiteral("Contents"), 0, 9);
        AddTab(*a.doc).Leader = QStringLiteral(".");
        a->AddText(QStringLiteral("12"), 0, -1);
        a->AddText(QStringLiteral("Index"), 0, 9);
        AddTab(*a.doc).Leader = QStringLiteral("-");
        a->AddText(QStringLiteral("345"), 0, -1);
        TRVDocument b(a.style.get());
        b.RootProperties.DocParameters = a->RootProperties.DocParameters;
        if (copied) {
            QByteArray bytes = SaveRVFToBytes(*a.doc);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            ASSERT_TRUE(InsertRVFFromStream(b, buffer, 0));
        }
        TRVPrintDocument pages(copied ? b : *a.doc, 96);
        pages.Paginate();
        QTemporaryDir tmp;
        const QString pdf = tmp.filePath(QStringLiteral("leaders.pdf"));
        ASSERT_TRUE(WritePdf(pages, pdf));
        const QString t = QString::fromUtf8(RunTool("pdftotext", {"-layout", pdf, "-"}).out);
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("Contents *\\.{20,} *12"))))
            << t.toStdString();
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("Index *-{20,} *345"))))
            << t.toStdString();
    }
}

TEST(EveryKindTest, TabsWithoutALeaderTakeTheLeaderOfTheStopTheyReach) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    // As documents read from DOCX or RTF hold them: leaders on the paragraph's stops only.
    Doc d;
    d.Page();
    d.style->ParaStyles[2].Tabs = {TRVTabInfo{rvtaLeft, 150, {}},
                                   TRVTabInfo{rvtaRight, 500, QStringLiteral(".")}};
    d->AddText(QStringLiteral("Alpha"), 0, 2);
    AddTab(*d.doc);
    d->AddText(QStringLiteral("Bravo"), 0, -1);
    AddTab(*d.doc);
    d->AddText(QStringLiteral("77"), 0, -1);
    // Past the first stop already: the tab reaches the second one.
    d->AddText(Words(6), 0, 2);
    AddTab(*d.doc);
    d->AddText(QStringLiteral("88"), 0, -1);
    TRVPrintDocument pages(*d.doc, 96);
    pages.Paginate();
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("stops.pdf"));
    ASSERT_TRUE(WritePdf(pages, pdf));
    const QString t = QString::fromUtf8(RunTool("pdftotext", {"-layout", pdf, "-"}).out);
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("Alpha +Bravo *\\.{20,} *77"))))
        << t.toStdString();
    EXPECT_TRUE(t.contains(QRegularExpression(Words(6) + QStringLiteral(" *\\.{20,} *88"))))
        << t.toStdString();
}

}  // namespace
}  // namespace fxn::viewtest

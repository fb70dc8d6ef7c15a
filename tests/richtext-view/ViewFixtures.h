// Helpers of the layout tests: a style with the text and paragraph styles the cases use,
// documents built in code, pictures, and writing pages to PDF.
#pragma once

#include <memory>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "pdf/PdfPageRecordPlayer.h"
#include "pdf/PdfWriter.h"
#include "platform/graphics/Picture.h"
#include "richtext/RVData.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVReportHelper.h"

namespace fxn::viewtest {

// Text styles: 0 plain 11 pt, 1 bold, 2 italic underlined, 3 hyperlink, 4 superscript,
// 5 heading 16 pt bold, 6 hidden, 7 8 pt.
// Paragraph styles: 0 plain, 1 justified, 2 indented with tabs, 3 right-to-left, 4 keep with
// next, 5 keep lines together, 6 widow and orphan control, 7 centred, 8 bordered and shaded,
// 9 leader tabs (right tab with dots), 10 space before and after.
inline std::unique_ptr<TRVStyle> MakeStyle() {
    auto s = std::make_unique<TRVStyle>();
    s->TextStyles.clear();
    const auto text = [&](int size2, auto&& tweak) {
        TFontInfo f;
        f.FontName = QStringLiteral("Liberation Serif");
        f.SizeDouble = size2;
        f.Color = clBlack;
        tweak(f);
        s->TextStyles.push_back(f);
    };
    text(22, [](TFontInfo&) {});
    text(22, [](TFontInfo& f) { f.Style.Include(fsBold); });
    text(22, [](TFontInfo& f) {
        f.Style.Include(fsItalic);
        f.Style.Include(fsUnderline);
    });
    text(22, [](TFontInfo& f) {
        f.Jump = true;
        f.Color = clBlue;
        f.Style.Include(fsUnderline);
    });
    text(22, [](TFontInfo& f) { f.SubSuperScriptType = rvsssSuperScript; });
    text(32, [](TFontInfo& f) {
        f.Style.Include(fsBold);
        f.FontName = QStringLiteral("Liberation Sans");
    });
    text(22, [](TFontInfo& f) { f.Options.Include(rvteoHidden); });
    text(16, [](TFontInfo&) {});
    s->ParaStyles.clear();
    const auto para = [&](auto&& tweak) {
        TParaInfo p;
        tweak(p);
        s->ParaStyles.push_back(p);
    };
    para([](TParaInfo&) {});
    para([](TParaInfo& p) { p.Alignment = rvaJustify; });
    para([](TParaInfo& p) {
        p.LeftIndent = 48;
        p.FirstIndent = 24;
        p.RightIndent = 30;
        p.Tabs = {TRVTabInfo{rvtaLeft, 150, {}}, TRVTabInfo{rvtaRight, 400, {}}};
    });
    para([](TParaInfo& p) {
        p.BiDiMode = rvbdRightToLeft;
        p.Alignment = rvaRight;
    });
    para([](TParaInfo& p) {
        p.Options.Include(rvpaoKeepWithNext);
        p.SpaceAfter = 6;
    });
    para([](TParaInfo& p) { p.Options.Include(rvpaoKeepLinesTogether); });
    para([](TParaInfo& p) { p.Options.Include(rvpaoWidowOrphanControl); });
    para([](TParaInfo& p) { p.Alignment = rvaCenter; });
    para([](TParaInfo& p) {
        p.Border.Style = rvbSingle;
        p.Border.Width = 1;
        p.Border.Color = clGray;
        p.Border.BorderOffsets = {4, 4, 4, 4};
        p.Background.Color = 0xE0F0FF;
    });
    para([](TParaInfo& p) { p.Tabs = {TRVTabInfo{rvtaRight, 500, QStringLiteral(".")}}; });
    para([](TParaInfo& p) {
        p.SpaceBefore = 12;
        p.SpaceAfter = 12;
    });
    return s;
}

// A document with its own style; the document refers to the style.
struct Doc {
    std::unique_ptr<TRVStyle> style = MakeStyle();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    TRVDocument* operator->() { return doc.get(); }
    TRVDocument& operator*() { return *doc; }
    // A4 (or another size in inches) with one-inch margins.
    void Page(double w = 8.2677165354, double h = 11.692913386) {
        TRVDocParameters& p = doc->RootProperties.DocParameters;
        p.PageWidth = w;
        p.PageHeight = h;
        p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 1;
    }
};

inline QByteArray Png(int w, int h, QColor c, bool alphaHole = false) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    if (alphaHole)
        for (int y = h / 4; y < 3 * h / 4; ++y)
            for (int x = w / 4; x < 3 * w / 4; ++x) img.setPixel(x, y, qRgba(0, 0, 0, 0));
    return graphics::EncodePng(img);
}

inline TRVGraphicItemInfo& AddPicture(TCustomRVData& d, const QByteArray& data, int paraNo = -1,
                                      int w = 0, int h = 0) {
    auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
    pic->Image = TRVGraphicObject::FromData(data);
    pic->ImageWidth = w;
    pic->ImageHeight = h;
    pic->Spacing = 0;
    return static_cast<TRVGraphicItemInfo&>(d.AddItem(std::move(pic), paraNo));
}

inline TRVTabItemInfo& AddTab(TCustomRVData& d, int textStyle = 0) {
    auto tab = std::make_unique<TRVTabItemInfo>(&d);
    tab->TextStyleNo = textStyle;
    return static_cast<TRVTabItemInfo&>(d.AddItem(std::move(tab), -1));
}

// The words of a paragraph text repeated to a length.
inline QString Words(int count, int seed = 0) {
    static const char* const kWords[] = {"alpha",   "bravo", "charlie", "delta",    "echo",
                                         "foxtrot", "golf",  "hotel",   "india",    "juliet",
                                         "kilo",    "lima",  "mike",    "november", "oscar"};
    QStringList out;
    for (int k = 0; k < count; ++k) out << QString::fromLatin1(kWords[(k * 7 + seed) % 15]);
    return out.join(QLatin1Char(' '));
}

// Writes the pages' records into a PDF file; false when writing failed.
inline bool WritePdf(TRVPrintDocument& pages, const QString& path) {
    TPdfDocument pdf;
    const QSizeF size = pages.PageSize();
    pdf.SetDefaultPageWidth(int(std::lround(size.width() * 72 / 96)));
    pdf.SetDefaultPageHeight(int(std::lround(size.height() * 72 / 96)));
    for (int n = 1; n <= pages.PageCount(); ++n) {
        pdf.AddPage();
        RenderMetaFile(*pdf.Canvas(), pages.PageRecord(n));
    }
    return pdf.SaveToFile(path);
}

struct Tool {
    int exitCode = -1;
    QByteArray out;
};
inline bool HaveTool(const QString& p) {
    return !QStandardPaths::findExecutable(p).isEmpty();
}
inline Tool RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    Tool t;
    if (!p.waitForFinished(120000)) return t;
    t.exitCode = p.exitCode();
    t.out = p.readAllStandardOutput();
    return t;
}

}  // namespace fxn::viewtest

// Times a compiled help file of 500 pages (three contents levels, 500 index entries, links between
// pages, pictures) imported through the import dialog against the headless CHM importer with the
// same additions (contents and keywords into the project). One mode per process.
// Usage: bench_import_chm make DIR | dialog DIR/help.chm | headless DIR/help.chm
#include <cstdio>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "import/u_Cli_ImporterChm.h"
#include "bench/import-chm/ChmSources.h"
#include "shell/analyzer/w_Cli_Import.h"

using namespace fxn;

namespace {

// Has to equal the product of the loops in make, 10 * 10 * 5 = 500. It only serves to wrap the
// next-page link, so with a larger value the last page would link to a page that is never written.
constexpr int kPages = 500;

void write(const QString& aPath, const QByteArray& aBytes) {
    bench::WriteSource(aPath, aBytes);
}

QByteArray entry(const QString& aName, const QString& aPage) {
    return bench::SitemapEntry(aName, aPage);
}

// 10 chapters of 10 sections of 5 pages (each section's first page holds the section), a link
// to the next page on every page, a picture on every tenth, an index entry per page.
int make(const QString& aFolder) {
    // Both lists are opened here with their outer "<ul>" and closed only when they are written
    // below, so the loops append nothing but balanced entries and sublists.
    QByteArray files, toc = "<html><body><ul>\n", index = "<html><body><ul>\n";
    QByteArray png;
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
    }
    write(aFolder + "/pic.png", png);
    // Runs on through all chapters and is never reset. File names count from zero and captions
    // from one: the fourth page of section 2.2 is 50 + 5 + 3 = 58, that is p58.htm with the
    // heading "Page 59".
    int page = 0;
    auto pageName = [](int n) { return QStringLiteral("p%1.htm").arg(n); };
    for (int c = 0; c < 10; ++c) {
        // A chapter has no page of its own: its entry names the page that comes next, which its
        // first section names too. Chapter 2 and Section 2.1 both lead to p50.htm.
        toc += entry(QStringLiteral("Chapter %1").arg(c + 1), pageName(page)) + "<ul>\n";
        for (int s = 0; s < 10; ++s) {
            toc += entry(QStringLiteral("Section %1.%2").arg(c + 1).arg(s + 1), pageName(page)) +
                   "<ul>\n";
            for (int p = 0; p < 5; ++p, ++page) {
                // The section entry already stands for the first page, so only the other four get
                // entries: 10 + 100 + 400 = 510 contents entries over 500 pages.
                if (p > 0) toc += entry(QStringLiteral("Page %1").arg(page + 1), pageName(page));
                index += entry(QStringLiteral("keyword %1").arg(page + 1), pageName(page));
                QByteArray body = "<html><body><h1>Page " + QByteArray::number(page + 1) +
                                  "</h1><p>Some text of the page, with a ";
                // The modulo closes the ring: page 499 links to (499 + 1) % 500 = 0, so no link is
                // dead.
                body += "<a href=\"" + pageName((page + 1) % kPages).toUtf8() + "\">link</a>.</p>";
                if (page % 10 == 0) body += "<p><img src=\"pic.png\" alt=\"p\"></p>";
                body += "</body></html>";
                write(aFolder + "/" + pageName(page), body);
                files += pageName(page).toUtf8() + "\n";
            }
            toc += "</ul>\n";
        }
        toc += "</ul>\n";
    }
    write(aFolder + "/toc.hhc", toc + "</ul></body></html>\n");
    write(aFolder + "/index.hhk", index + "</ul></body></html>\n");
    // The project names its files without a folder, so chmcmd has to run with aFolder as its
    // working directory, and all the sources must be on disk before it starts.
    write(aFolder + "/help.hhp",
          "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nIndex file=index.hhk\n"
          "Default topic=p0.htm\nTitle=Bench\n\n[FILES]\npic.png\n" +
              files);
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
    // Waits up to ten minutes. The wait also fails if chmcmd could not be started, and the exit
    // code is looked at only once the process has ended.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return 2;
    std::printf("made %s/help.chm\n", qPrintable(aFolder));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("make")) return make(path);
    // Declared before the application and the connection, so it is destroyed after them and the
    // project file's folder outlives its users.
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    // Qt picks the platform plugin in the QApplication constructor, so this has to come first. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    c.Projects().NewProject(home.filePath("bench.fxn"));
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    if (mode == QLatin1String("dialog")) {
        TwinImport dialog;
        dialog.show();
        dialog.edFilePath->setText(path);
        // Accepts the dialog from code, with no event loop running. A dialog that is still visible
        // afterwards counts as a failed import.
        dialog.done(QDialog::Accepted);
        ok = !dialog.isVisible();
    } else {
        TFxnImporterChm importer(path);
        ok = importer.Import();
        if (ok) {
            importer.AddTocToProject(c.Topics().GetProjectTopic());
            importer.AddKeywordsToProject(c.Keywords().GetProjectKeyword());
        }
    }
    // Read before the counts below, so that their queries are not part of the time.
    const double elapsed = clock.nsecsElapsed() / 1e6;
    const int topics = c.Topics().GetTopicCount() - 1;
    const int keywords = int(c.Keywords().GetKeywordList(false).size());
    std::printf("%s ok=%d ms=%.1f topics=%d keywords=%d\n", qPrintable(mode), ok ? 1 : 0, elapsed,
                topics, keywords);
    return ok ? 0 : 1;
}

// Times the keyword index of a compiled help file made by chmcmd for a given count of index entries
// (ten pages; every fifth entry with two children whose captions repeat under other parents, pairs
// that differ in letter case only, a true duplicate now and then). Only AddKeywordsToProject is
// timed: the time per keyword stays the same for every count when adding scales linearly.
// Usage: bench_import_keywords make DIR COUNT | run DIR/help.chm
#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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

using namespace fxn;

namespace {

constexpr int kPages = 10;

void write(const QString& aPath, const QByteArray& aBytes) {
    bench::WriteSource(aPath, aBytes);
}

QByteArray entry(const QString& aName, int aPage) {
    return bench::SitemapEntry(aName, QStringLiteral("p%1.htm").arg(aPage % kPages));
}

int make(const QString& aFolder, int aCount) {
    QByteArray files, toc = "<html><body><ul>\n", index = "<html><body><ul>\n";
    for (int p = 0; p < kPages; ++p) {
        toc += entry(QStringLiteral("Page %1").arg(p + 1), p);
        write(aFolder + QStringLiteral("/p%1.htm").arg(p), "<html><body><h1>Page " +
                                                               QByteArray::number(p + 1) +
                                                               "</h1><p>Text.</p></body></html>");
        files += "p" + QByteArray::number(p) + ".htm\n";
    }
    int made = 0;
    for (int i = 0; made < aCount; ++i) {
        if (i % 50 == 49) {  // two captions that differ in case only
            index += entry(QStringLiteral("option-%1-b").arg(i), i);
            index += entry(QStringLiteral("option-%1-B").arg(i), i + 1);
            made += 2;
        } else if (i % 100 == 98) {  // a true duplicate of the entry before
            index += entry(QStringLiteral("entry %1").arg(i - 1), i);
            ++made;
        } else if (i % 5 == 0) {
            index += entry(QStringLiteral("entry %1").arg(i), i) + "<ul>\n";
            index +=
                entry(QStringLiteral("first use"), i) + entry(QStringLiteral("Second use"), i + 1);
            index += "</ul>\n";
            made += 3;
        } else {
            index += entry(QStringLiteral("entry %1").arg(i), i);
            ++made;
        }
    }
    write(aFolder + "/toc.hhc", toc + "</ul></body></html>\n");
    write(aFolder + "/index.hhk", index + "</ul></body></html>\n");
    write(aFolder + "/help.hhp",
          "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nIndex file=index.hhk\n"
          "Default topic=p0.htm\nTitle=Bench\n\n[FILES]\n" +
              files);
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return 2;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("make")) return argc < 4 ? 2 : make(path, std::atoi(argv[3]));
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    c.Projects().NewProject(home.filePath("bench.fxn"));
    TFxnImporterChm importer(path);
    if (!importer.Import()) return 1;
    importer.AddTocToProject(c.Topics().GetProjectTopic());
    QElapsedTimer clock;
    clock.start();
    importer.AddKeywordsToProject(c.Keywords().GetProjectKeyword());
    const double elapsed = clock.nsecsElapsed() / 1e6;
    const int entries = int(importer.KeywordsTree().Walk().size());
    const int keywords = int(c.Keywords().GetKeywordList(false).size());
    std::printf("entries=%d keywords=%d ms=%.1f us_per_entry=%.1f\n", entries, keywords, elapsed,
                entries > 0 ? elapsed * 1000.0 / entries : 0.0);
    return 0;
}

// The spelling of the analyzer benchmark's 1,000 topics against the command-line checker over
// their plain text, with Debian's English (United States) dictionary: the same misspelled
// words, one per occurrence.
#include <algorithm>
#include <QProcess>

#include "Fixture.h"
#include "analyzer/u_Cli_Func_Analyze_Reporters.h"
#include "bench/analyzer/AnalyzerBenchProject.h"

using namespace fxn;
using namespace fxn::test;

using SpellingCheck = DictionariesFixture;

TEST_F(SpellingCheck, MisspelledWordsEqualTheCommandLineCheckersOverThePlainText) {
    TFxnDictionaries::SetHunspellFolder(QStringLiteral("/usr/share/hunspell/"));
    FxnRegisterRVItems();
    Start();
    connection->Projects().NewProject(path("bench.fxn"));
    ASSERT_TRUE(Dictionaries().EnableDictionary(1033, true));
    const QStringList topics = bench::MakeAnalyzerBenchProject(*connection, 1000);

    TFxnAnalyzer engine;
    TFxnAnalyzerReporterWordsAndSpelling words(&engine);
    ASSERT_TRUE(engine.Analyze());
    QStringList ours;
    for (const TFxnRvItemSelection& w : words.MisspelledWordList()) ours << w.MisspelledWord;

    writeFile(path("topics.txt"), bench::AnalyzerBenchPlainText(*connection, topics).toUtf8());
    QProcess hunspell;
    hunspell.start("hunspell", {"-l", "-i", "utf-8", "-d", "en_US", path("topics.txt")});
    ASSERT_TRUE(hunspell.waitForFinished(300000));
    ASSERT_EQ(hunspell.exitCode(), 0) << hunspell.readAllStandardError().toStdString();
    QStringList theirs =
        QString::fromUtf8(hunspell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    // About one word in a hundred of 500,000.
    EXPECT_GT(ours.size(), 4000);
    ours.sort();
    theirs.sort();
    EXPECT_EQ(ours, theirs);
    connection->Projects().CloseProject();
}

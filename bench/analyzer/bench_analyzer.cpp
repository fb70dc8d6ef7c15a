// The analyzer benchmark. Modes, each in its own process so that peak memory is its own:
//   make DIR      makes DIR/bench.fxn (1,000 topics) and DIR/topics.txt, their plain text
//   all DIR       one run with the six reporters
//   spelling DIR  one run with the spelling reporter alone
//   parts DIR     the spelling run's parts alone: fetching the stored documents, loading them
//                 into the editor, enumerating and checking their words
//   loop DIR      a plain libhunspell loop over the words of DIR/topics.txt, without and with a
//                 per-word cache
// The run modes print seconds, peak memory in MiB and the misspelled count.
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <hunspell/hunspell.hxx>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <sys/resource.h>

#include "AnalyzerBenchProject.h"
#include "analyzer/u_Cli_Func_Analyze_Reporters.h"
#include "app/Fxn.Cli.Init.h"
#include "core/Fxn.Cli.Dictionaries.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "editor/u_Fxn_Editor.h"
#include "platform/spelling/SpellChecker.h"

using namespace fxn;

namespace {

// Only make() reads this. The other modes take whatever number of topics bench.fxn holds, so a new
// value has no effect until make has been run again.
constexpr int kTopics = 1000;

// On Linux ru_maxrss is in kilobytes, so the division gives MiB: 204800 becomes 200. The value is
// the high-water mark of the whole process and never falls, so it also covers opening the project
// and loading the dictionary, not just the timed part.
long peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The ids returned by the generator are passed on to the plain-text step, so topics.txt holds the
// words of the same topics that bench.fxn does, and the loop mode has the same material to check.
int make(const QString& aFolder) {
    TmodDataConnection c;
    c.Projects().NewProject(aFolder + "/bench.fxn");
    const QStringList ids = bench::MakeAnalyzerBenchProject(c, kTopics);
    c.Projects().SaveProject();
    QFile out(aFolder + "/topics.txt");
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(bench::AnalyzerBenchPlainText(c, ids).toUtf8());
    c.Projects().CloseProject();
    return 0;
}

int run(const QString& aFolder, bool aAll) {
    TmodDataConnection c;
    c.Projects().OpenProject(aFolder + "/bench.fxn", true);
    IFxnDictionaries* d = c.Dictionaries();
    // 1033 is the language id of US English, 0x0409 in hex. The null test has to come first, as
    // the call goes through the pointer.
    if (!d || !d->EnableDictionary(1033, true)) {
        std::fprintf(stderr, "no en_US dictionary\n");
        return 1;
    }
    // The reporters below get the engine's address when they are constructed and Analyze() takes
    // no list of them, so they are built before the run. Being declared after the engine, they are
    // also destroyed before it.
    TFxnAnalyzer engine;
    std::vector<std::unique_ptr<TFxnAnalyzerReporter>> others;
    if (aAll) {
        others.push_back(std::make_unique<TFxnAnalyzerReporterConditions>(&engine));
        others.push_back(std::make_unique<TFxnAnalyzerReporterCounter>(&engine));
        others.push_back(std::make_unique<TFxnAnalyzerReporterLinks>(&engine));
        auto items = std::make_unique<TFxnAnalyzerReporterLibraryItems>(&engine);
        // This is called on the concrete type, before the move: once in the vector, the object is
        // reachable through a base pointer alone. The list runs from 1 to 11 and leaves out 8.
        items->IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9, 10, 11});
        others.push_back(std::move(items));
        others.push_back(std::make_unique<TFxnAnalyzerReporterKeywords>(&engine));
    }
    TFxnAnalyzerReporterWordsAndSpelling words(&engine);
    // The clock starts after the project, the dictionary and the reporters are ready, so the
    // seconds cover Analyze() alone.
    QElapsedTimer clock;
    clock.start();
    if (!engine.Analyze()) return 1;
    const double secs = clock.nsecsElapsed() / 1e9;
    std::printf("%.3f %ld %zu\n", secs, peakMiB(), words.MisspelledWordList().size());
    // Destroys the optional reporters while the project is still open. The words reporter and the
    // engine live until the function returns.
    others.clear();
    c.Projects().CloseProject();
    return 0;
}

// Splits the work of the spelling run into four times. Fetching is timed once for the whole
// project, while loading, indexing and word checking are each summed over the topics by restarting
// one clock between the steps.
int parts(const QString& aFolder) {
    TmodDataConnection c;
    c.Projects().OpenProject(aFolder + "/bench.fxn", true);
    IFxnDictionaries* d = c.Dictionaries();
    if (!d || !d->EnableDictionary(1033, true)) return 1;
    const TFxnTopicsInfoArray topics = c.Topics().GetTopicList(false);
    QElapsedTimer clock;
    clock.start();
    // The contents are all fetched into memory first, so the editor loop below spends no time on
    // reading the project.
    std::vector<QByteArray> streams;
    for (const TFxnTopicsInfo& t : topics)
        streams.push_back(c.TopicsContent().GetTopicContent(t.Id)->data());
    const double fetch = clock.nsecsElapsed() / 1e9;
    TFxnEditor& facade = TFxnEditor::Instance();
    TRVEditor* editor = facade.CreateTemporaryEditor();
    double load = 0, index = 0, words = 0;
    size_t wrong = 0;
    spelling::SpellChecker& checker = d->_SpellChecker();
    TFxnRvDxSpellHelper helper;
    // Called from inside helper.Run() for each word found, so the time of IsMisspelled() is
    // counted in the words total together with the enumeration.
    helper.OnWordFound = [&](TCustomRVData&, const QString& w, int, int, int) {
        wrong += checker.IsMisspelled(w) ? 1 : 0;
    };
    // The reference is not const because QBuffer takes a pointer to a byte array it could modify.
    // The bytes have to stay alive while the buffer reads them.
    for (QByteArray& bytes : streams) {
        clock.restart();
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        facade.Clear(editor);
        facade.SetContent(editor, &b);
        load += clock.nsecsElapsed() / 1e9;
        clock.restart();
        // Only the construction is timed. The object is destroyed at the end of the loop body,
        // after the last reading and before the next restart, so its clean-up falls into none of
        // the totals.
        TRVLinearPositions positions(editor->Document());
        index += clock.nsecsElapsed() / 1e9;
        clock.restart();
        helper.Run(editor->Document());
        words += clock.nsecsElapsed() / 1e9;
    }
    facade.DestroyTemporaryEditor(editor);
    // The order is fetch, load, index and words in seconds, then the misspelled count.
    std::printf("%.3f %.3f %.3f %.3f %zu\n", fetch, load, index, words, wrong);
    c.Projects().CloseProject();
    return 0;
}

// Words as letters, digits and inner apostrophes; the checker decides the rest.
int loop(const QString& aFolder) {
    QFile in(aFolder + "/topics.txt");
    if (!in.open(QIODevice::ReadOnly)) return 1;
    const QString text = QString::fromUtf8(in.readAll());
    std::vector<std::string> words;
    QString word;
    // Ends the current word. Trailing apostrophes are cut, so "dogs'" becomes "dogs" while "don't"
    // stays whole. An empty word is dropped, so a run of spaces and punctuation adds nothing.
    auto flush = [&] {
        while (word.endsWith(u'\'')) word.chop(1);
        if (!word.isEmpty()) words.push_back(word.toStdString());
        word.clear();
    };
    for (QChar ch : text) {
        // An apostrophe counts only when a word has begun, so "'tis" gives "tis". Combining marks
        // are kept so that a letter and its accent stay in one word.
        if (ch.isLetterOrNumber() || ch.isMark() || (ch == u'\'' && !word.isEmpty()))
            word += ch;
        else
            flush();
    }
    // A text that ends in a letter has no separator after it, so its last word is still pending
    // here.
    flush();
    // The dictionary is loaded before the clock starts, so both loops measure lookups alone.
    Hunspell hunspell("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    QElapsedTimer clock;
    clock.start();
    size_t wrong = 0;
    for (const std::string& w : words) wrong += hunspell.spell(w) ? 0 : 1;
    const double plain = clock.nsecsElapsed() / 1e9;
    clock.restart();
    // The cache starts empty inside the timed part, so its time includes the first lookup of each
    // distinct word and the cost of the insertions.
    std::unordered_map<std::string, bool> cache;
    size_t wrongCached = 0;
    for (const std::string& w : words) {
        auto it = cache.find(w);
        // emplace() returns an iterator and a flag; the iterator is kept, so a new word and a
        // known one are both read through it on the next line.
        if (it == cache.end()) it = cache.emplace(w, hunspell.spell(w)).first;
        wrongCached += it->second ? 0 : 1;
    }
    const double cached = clock.nsecsElapsed() / 1e9;
    // Prints both times, the number of words and the misspelled count. A count of 0 is also what
    // appears when the two loops disagree.
    std::printf("%.3f %.3f %zu %zu\n", plain, cached, words.size(),
                wrong == wrongCached ? wrong : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_analyzer make|all|spelling|loop DIR\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // The loop mode needs just the text file and libhunspell, so it is dispatched before the
    // container is built and the item types are registered. The modes below work on a project and
    // come after both calls.
    if (mode == "loop") return loop(folder);
    TFxnCliInit::BuildDiContainer();
    FxnRegisterRVItems();
    if (mode == "make") return make(folder);
    if (mode == "parts") return parts(folder);
    if (mode == "all" || mode == "spelling") return run(folder, mode == "all");
    // Exit code 2 stands for a wrong command line, while the modes themselves return 1 when they
    // can't do their work.
    std::fprintf(stderr, "unknown mode %s\n", mode.constData());
    return 2;
}

// Live spelling in the editing widget against a plain Hunspell_spell loop over the same words:
// a topic of 10,000 words (a vocabulary of the English dictionary's words, the common ones
// recurring, one word in 30 misspelled, each paragraph's words in two text styles) checked
// completely on the event loop, offscreen. Prints the time of the whole check (wall and CPU)
// against the loop's, the longest event-loop slice meanwhile, the words looked up by a
// keystroke (its paragraph's) and by a check that keys interrupt, and the keystroke's time.
// Usage: bench_spelling [words] [dictionary without .aff/.dic] (default 10000, the system's
// en_US)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <hunspell/hunspell.h>
#include <map>
#include <vector>

#include "platform/spelling/SpellChecker.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"

using namespace fxn;

namespace {

// Fixes the size of a topic's paragraphs: 10000 words make 250 of them. It is also the yardstick
// for the lookups of a keystroke, which are printed next to it.
constexpr int kWordsPerParagraph = 40;
// An odd number, so the median is a real measurement: the fourth of the seven sorted values.
constexpr int kRuns = 7;

// CPU time of the calling thread in milliseconds. Unlike the wall clock it leaves out waiting and
// the work of other threads.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Times every event the application hands out at the top level (not the nested ones).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Qt passes each event through here, and a handler that sends another event comes back in
    // before the first call has ended. The time of the inner event is already part of the outer
    // one, so recording it too would count it twice.
    bool notify(QObject* receiver, QEvent* event) override {
        // The depth goes up in the test itself, for the outermost event as well, so both branches
        // have to lower it again.
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        if (recording) {
            const double ms = t.nsecsElapsed() / 1e6;
            slices.push_back(ms);
            cpuSlices.push_back(threadCpuMs() - cpu);
            cpuByType[int(event->type())] += cpuSlices.back();
            // The longest event and its type are kept over all the runs, while the lists and the
            // sums by type are cleared between them.
            if (ms > longest) {
                longest = ms;
                longestType = int(event->type());
            }
            byType[int(event->type())] += ms;
        }
        return r;
    }
    // Off at first, so that showing the window and loading dictionaries leave no slices. main()
    // turns it on around the live check.
    bool recording = false;
    std::vector<double> slices, cpuSlices;
    double longest = 0;
    int longestType = 0;
    std::map<int, double> byType, cpuByType;

private:
    int depth_ = 0;
};

// A small deterministic generator.
struct Random {
    // The fixed seed gives the same words on every run, so results can be compared. It must not be
    // 0, as the shifts and xors below would then return 0 for ever.
    quint64 state = 88172645463325252ull;
    quint64 next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // The result is at least 0 and stays below 1; the largest value is 0.999999.
    double unit() { return double(next() % 1000000) / 1000000.0; }
};

// Plain lower-case words of the dictionary (its stems), every few taken.
QStringList vocabulary(const QString& dic) {
    QFile f(dic + QStringLiteral(".dic"));
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    f.readLine();  // the count
    int k = 0;
    while (!f.atEnd()) {
        // A line holds a word and, after a slash, its affix flags: "apple/MS" gives "apple".
        QString word = QString::fromUtf8(f.readLine()).trimmed().section(u'/', 0, 0);
        // The lower limit also serves topicWords(), which swaps the second letter with the last
        // and needs them to be two different places.
        if (word.size() < 3 || word.size() > 10) continue;
        // Drops names and abbreviations with capitals, and words with apostrophes, hyphens or
        // accents.
        if (!std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
            continue;
        // The counter moves on accepted words only, so the 1st, the 17th, the 33rd and so on are
        // taken.
        if (k++ % 16 == 0) out << word;
    }
    return out;
}

QStringList topicWords(const QStringList& vocab, int count) {
    Random r;
    QStringList out;
    for (int i = 0; i < count; ++i) {
        // Common words recur: the start of the vocabulary is drawn most often.
        const double u = r.unit();
        // The cube pulls the draws towards the start: u below 0.5, half of the draws, falls into
        // the first eighth of the list. With 1600 words, u = 0.5 gives index 200. The list must
        // not be empty, which main() checks beforehand. The word is a copy, so changing it leaves
        // the vocabulary alone.
        QString w = vocab[int(u * u * u * vocab.size()) % vocab.size()];
        // Hits the words 7, 37, 67 and so on, 334 of 10000. "table" becomes "tebla" and then
        // "teblaq"; the added letter changes the word even when the two swapped letters are equal.
        if (i % 30 == 7) {
            std::swap(w[1], w[w.size() - 1]);
            w += u'q';
        }
        out << w;
    }
    return out;
}

struct Stats {
    double median = 0, p99 = 0, max = 0;
};

// Takes a copy, as it sorts the values and the caller's list should keep its order. An empty list
// gives zeros.
Stats statsOf(std::vector<double> t) {
    if (t.empty()) return {};
    std::sort(t.begin(), t.end());
    // The position is cut down to a whole index. Of 7 values the median is index 3 and the p99 is
    // index 5, the second largest; of 100 values they are index 49 and 98.
    const auto at = [&](double q) { return t[std::min(t.size() - 1, size_t(q * (t.size() - 1)))]; };
    return {at(0.5), at(0.99), t.back()};
}

// The members are built in order, each on the one before. The view comes last and so is destroyed
// first, while the editor it was given still exists.
struct Topic {
    TRVStyle style;
    TRVDocument doc{&style};
    TRVEditor editor{doc};
    TRVEditControl view;
    explicit Topic(const QStringList& words) {
        // Text style 1 is style 0 in bold. The second half of each paragraph refers to it by that
        // index.
        style.TextStyles.push_back(style.TextStyles[0]);
        style.TextStyles.back().Style.Include(fsBold);
        // The last paragraph may be shorter: 10010 words give 251 paragraphs, the last with 10
        // words.
        for (int p = 0; p * kWordsPerParagraph < words.size(); ++p) {
            const QStringList part = words.mid(p * kWordsPerParagraph, kWordsPerParagraph);
            const int half = int(part.size()) / 2;
            // The second style starts inside a word: the word is read whole.
            QString first = part.mid(0, half).join(u' ') + u' ' + part[half].left(2);
            // Carries on the word that the first text broke off after two letters. If it is
            // "table", the first text ends in "ta" and this one starts with "ble".
            QString second = part[half].mid(2) + u' ' + part.mid(half + 1).join(u' ') + u'.';
            doc.AddText(first, 0, 0);
            // The -1 continues the paragraph in place of starting another, so a paragraph consists
            // of two text items.
            doc.AddText(second, 1, -1);
        }
        editor.SetUndoLimit(-1);
        view.resize(900, 700);
        view.SetEditor(&editor);
        view.show();
        // Lets the first layout and paint happen now, before any clock of the caller runs.
        QApplication::processEvents();
    }
};

// Sends the key straight to the widget, without the event queue, and repaints at once, so the time
// covers the handling of press and release and the painting of the result.
double press(TRVEditControl& w, int key, const QString& text = {}) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent down(QEvent::KeyPress, key, {}, text);
    QApplication::sendEvent(&w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, {}, text);
    QApplication::sendEvent(&w, &up);
    w.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin when it is built.
    // A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    // At least 100 words; an argument that isn't a number also ends up as 100.
    const int count = argc > 1 ? std::max(100, atoi(argv[1])) : 10000;
    const QString dic =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/usr/share/hunspell/en_US");
    const QStringList vocab = vocabulary(dic);
    if (vocab.isEmpty()) {
        std::fprintf(stderr, "no dictionary at %s.dic\n", qPrintable(dic));
        return 1;
    }
    const QStringList words = topicWords(vocab, count);

    // The peer: Hunspell_spell over the words, encoded beforehand.
    Hunhandle* h = Hunspell_create((dic + ".aff").toLocal8Bit().constData(),
                                   (dic + ".dic").toLocal8Bit().constData());
    std::vector<QByteArray> encoded;
    // The conversion to UTF-8 is done here, outside the clock, so the peer's time is that of the
    // bare lookups.
    for (const QString& w : words) encoded.push_back(w.toUtf8());
    std::vector<double> peerWall, peerCpu;
    int peerWrong = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        // Reset for each run, so that the count printed at the end is that of one pass and not the
        // sum of seven.
        peerWrong = 0;
        // Hunspell_spell() returns 0 for a misspelled word, so the comparison adds 1 for each.
        for (const QByteArray& w : encoded) peerWrong += Hunspell_spell(h, w.constData()) == 0;
        peerCpu.push_back(threadCpuMs() - cpu);
        peerWall.push_back(t.nsecsElapsed() / 1e6);
    }
    Hunspell_destroy(h);

    // The checker alone over the words, with no verdicts yet.
    std::vector<double> checkerWall;
    for (int run = 0; run < kRuns; ++run) {
        // A new checker for each run, so that no verdict is carried over from the last one. Its
        // dictionary is added before the clock starts.
        spelling::SpellChecker checker;
        checker.SetEnabled(checker.AddDictionary(0x0409, dic + ".aff", dic + ".dic"), true);
        QElapsedTimer t;
        t.start();
        for (const QString& w : words) checker.IsMisspelled(w);
        checkerWall.push_back(t.nsecsElapsed() / 1e6);
    }

    // Ours: the whole topic checked on the event loop by a checker with no verdicts yet.
    std::vector<double> ourWall, ourCpu, ourSlices, ourSlicesCpu, ourPaints;
    Stats slices, cpuSlices;
    int marks = 0;
    for (int run = 0; run < kRuns; ++run) {
        Topic topic(words);
        spelling::SpellChecker checker;
        checker.SetEnabled(checker.AddDictionary(0x0409, dic + ".aff", dic + ".dic"), true);
        app.slices.clear();
        app.recording = true;
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        // Giving the view a checker starts the check, which then runs in slices from the event
        // loop. The loop below hands out events until the view reports the end, so the wall time
        // includes the repaints in between.
        topic.view.SetSpellCheckerSource([&] { return &checker; });
        while (!topic.view.LiveSpellDone()) app.processEvents(QEventLoop::AllEvents);
        ourCpu.push_back(threadCpuMs() - cpu);
        ourWall.push_back(t.nsecsElapsed() / 1e6);
        // The check's own slices (timer events), without the repaints showing the marks.
        ourSlices.push_back(app.byType[int(QEvent::Timer)]);
        ourSlicesCpu.push_back(app.cpuByType[int(QEvent::Timer)]);
        // The repaints are summed apart from the timer events, so that the cost of checking can be
        // told from the cost of showing the marks.
        ourPaints.push_back(app.byType[int(QEvent::UpdateRequest)] +
                            app.byType[int(QEvent::Paint)]);
        app.byType.clear();
        app.cpuByType.clear();
        // Turned off before the last repaint, which belongs to no slice of the check.
        app.recording = false;
        app.processEvents();  // the last repaint
        const Stats s = statsOf(app.slices), c = statsOf(app.cpuSlices);
        // Unlike the times, which are reported as medians, the slices keep the worst of the runs:
        // one long slice in any run is a pause the user would feel.
        slices.max = std::max(slices.max, s.max);
        slices.p99 = std::max(slices.p99, s.p99);
        cpuSlices.max = std::max(cpuSlices.max, c.max);
        cpuSlices.p99 = std::max(cpuSlices.p99, c.p99);
        app.cpuSlices.clear();
        // Each run overwrites this with the number of marks in the document. It is printed beside
        // the peer's count, which comes from the same words.
        marks = int(topic.view.SpellMarks(topic.doc).size());
    }
    const Stats pw = statsOf(peerWall), pc = statsOf(peerCpu);
    const Stats ow = statsOf(ourWall), oc = statsOf(ourCpu);
    const double check = statsOf(ourSlices).median, paints = statsOf(ourPaints).median;
    const double checkCpu = statsOf(ourSlicesCpu).median;
    // The paragraph count is rounded up: for 10010 words, (10010 + 39) / 40 gives 251.
    std::printf("live spelling of %d words (%d paragraphs), median of %d runs\n", count,
                (count + kWordsPerParagraph - 1) / kWordsPerParagraph, kRuns);
    std::printf("  Hunspell_spell loop   %8.2f ms wall %8.2f ms CPU\n", pw.median, pc.median);
    std::printf("  the checker alone     %8.2f ms wall\n", statsOf(checkerWall).median);
    // Both ratios are taken against the plain loop, so 1.0 would mean that the check costs no more
    // than the bare lookups.
    std::printf(
        "  the check's slices    %8.2f ms wall %8.2f ms CPU ratio %.2f wall, %.2f CPU (goal at"
        " most 1.5)\n",
        check, checkCpu, check / pw.median, checkCpu / pc.median);
    std::printf(
        "  until done, repaints  %8.2f ms wall %8.2f ms CPU ratio %.2f wall, %.2f CPU"
        " (repaints %.2f ms)\n",
        ow.median, oc.median, ow.median / pw.median, oc.median / pc.median, paints);
    std::printf("  misspelled: %d marks, the loop %d words\n", marks, peerWrong);
    std::printf(
        "  event-loop slices: p99 %.2f ms, longest %.2f ms wall; p99 %.2f ms, longest"
        " %.2f ms CPU (goal at most 5)\n",
        slices.p99, slices.max, cpuSlices.p99, cpuSlices.max);
    // The number is a QEvent::Type value; 1, for example, is QEvent::Timer.
    std::printf("  the longest an event of type %d\n", app.longestType);

    // Keys typed once the check is done, and while it runs.
    {
        Topic topic(words);
        spelling::SpellChecker checker;
        checker.SetEnabled(checker.AddDictionary(0x0409, dic + ".aff", dic + ".dic"), true);
        topic.view.SetSpellCheckerSource([&] { return &checker; });
        while (!topic.view.LiveSpellDone()) app.processEvents(QEventLoop::AllEvents);
        topic.view.setFocus();
        // With two items to a paragraph, 250 paragraphs have 500 items, and item 250 is the first
        // text of the paragraph in the middle. Offset 10 puts the caret inside its text.
        topic.editor.SetCaret(topic.doc.ItemCount() / 2, 10);
        // The caret was moved through the editor and not through the view, so the view is
        // formatted before the first key is timed.
        topic.view.Format();
        std::vector<double> times, looked;
        // The closing space keeps the words apart when the text starts over. It has 42 characters,
        // so 100 keys type it twice and then the first 16 characters again.
        const QString typed = QStringLiteral("the quick brown fox jumps over a lazy dog ");
        for (int i = 0; i < 100; ++i) {
            // The counter of the checker only grows, so the difference around one key gives the
            // words looked up for it.
            const quint64 before = checker.Lookups();
            const QChar ch = typed[i % typed.size()];
            // Letters share one key code, as the character to insert is carried in the event's
            // text.
            times.push_back(press(topic.view, ch == u' ' ? Qt::Key_Space : Qt::Key_A, QString(ch)));
            looked.push_back(double(checker.Lookups() - before));
        }
        const Stats t = statsOf(times), l = statsOf(looked);
        std::printf(
            "keystroke with live spelling: median %.2f ms, p99 %.2f ms; words looked up:"
            " median %.0f, most %.0f (its paragraph's %d words and those typed)\n",
            t.median, t.p99, l.median, l.max, kWordsPerParagraph);
    }
    {
        Topic topic(words);
        spelling::SpellChecker checker;
        checker.SetEnabled(checker.AddDictionary(0x0409, dic + ".aff", dic + ".dic"), true);
        topic.view.setFocus();
        topic.editor.SetCaret(topic.doc.ItemCount() / 2, 10);
        topic.view.Format();
        // Here the checker is set last, after the focus, the caret and the layout, so that the
        // keys below fall into the check from its beginning.
        topic.view.SetSpellCheckerSource([&] { return &checker; });
        int keys = 0;
        while (!topic.view.LiveSpellDone()) {
            app.processEvents(QEventLoop::AllEvents);
            // One key follows each round of events. The limit lets the check come to an end, since
            // each key changes text that has to be checked again; a short check may finish before
            // 20 keys are typed.
            if (keys < 20) {
                press(topic.view, Qt::Key_A, QStringLiteral("a"));
                ++keys;
            }
        }
        // The checker is new, so its counter holds the lookups of the whole check including those
        // caused by the keys. What exceeds the topic's own number of words is the extra work.
        std::printf(
            "a check with %d keys typed meanwhile looked up %llu words (the topic holds"
            " %d)\n",
            keys, static_cast<unsigned long long>(checker.Lookups()), count);
    }
    return 0;
}

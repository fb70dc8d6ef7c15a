// The JavaScript search index of generated HTML documentation.
#include "generators/u_Fxn_JsSearchEngine.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "generators/u_Fxn_BuildWorkers.h"
#include "generators/u_Fxn_GeneratorBase.h"

#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Separators: NUL, tab, line feed, carriage return, blank and the punctuation of the index's
// word rule; everything else (letters, digits, "#%&@_`|~", characters from 128) is part of words.
bool isSeparator(QChar ch) {
    const char16_t u = ch.unicode();
    if (u > 255) return false;
    switch (u) {
        case 0:
        case 9:
        case 10:
        case 13:
        case ' ':
        case '!':
        case '"':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

// Text for a single-quoted JavaScript string: backslash, quotes and line breaks escaped.
QString jsQuoted(const QString& s) {
    QString r;
    // The reserve covers the text without escapes; each escape makes the result longer, and the
    // string grows as needed.
    r.reserve(s.size());
    for (QChar ch : s) {
        switch (ch.unicode()) {
            case '\\':
                r += QLatin1String("\\\\");
                break;
            case '\'':
                r += QLatin1String("\\'");
                break;
            case '"':
                r += QLatin1String("\\\"");
                break;
            case '\n':
                r += QLatin1String("\\n");
                break;
            case '\r':
                r += QLatin1String("\\r");
                break;
            // Engines older than ES2019 treat U+2028 and U+2029 as line ends inside a string
            // literal, so a raw one would break the whole script.
            case 0x2028:
                r += QLatin1String("\\u2028");
                break;
            case 0x2029:
                r += QLatin1String("\\u2029");
                break;
            default:
                r += ch;
        }
    }
    return r;
}

// Texts counted together on the workers.
constexpr std::size_t kPendingTexts = 256;

// The word rule of the index: a word's UTF-16 units lower-cased one by one, as the page's search
// does (a letter of any script, no rule of its neighbours: a final sigma folds as any other);
// U+0130, whose lower case is two characters, stays.
void foldWord(QStringView aWord, QString& aFolded) {
    // One unit in gives one unit out, so the buffer can be sized up front. The non-const data()
    // also detaches it: a key in the index that still shares the buffer of the previous word keeps
    // its text.
    aFolded.resize(aWord.size());
    QChar* out = aFolded.data();
    for (QChar ch : aWord) {
        const char16_t c = ch.unicode();
        *out++ = c < 0x80     ? QChar(c >= u'A' && c <= u'Z' ? c + 32 : c)
                 : c == 0x130 ? ch
                              : ch.toLower();
    }
}

// Calls aWord for each word of the text between separators.
template <class Word>
void eachWord(const QString& aText, Word&& aWord) {
    const QStringView text(aText);
    // Neighbouring separators produce empty words, which the callers drop: "a, b" calls aWord with
    // "a", "" and "b". The views point into aText and are valid only as long as it is.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isSeparator(text[i])) {
            aWord(text.mid(start, i - start));
            start = i + 1;
        }
    // The rest after the last separator; an empty text or one ending in a separator gives an empty
    // word here.
    aWord(text.mid(start));
}

// The workers of the build running now (none outside a build or on one job).
int searchThreads() {
    TFxnGeneratorBase* g = TFxnGeneratorBase::CurrentGenerator();
    return g ? TFxnBuildWorkers::ThreadsForJobs(g->Environment().Jobs) : 0;
}

}  // namespace

// Works on its arguments and locals alone, so several workers can run it at once. "Ab cd AB" with
// a minimum length of 2 gives ("ab", 2), ("cd", 1).
TFxnJsSearchEngine::TWordCounts TFxnJsSearchEngine::CountWords(const QString& aText,
                                                               int aMinLength) {
    TWordCounts words;
    // Places are kept instead of pointers, because words may move its elements when it grows.
    QHash<QString, int> at;  // word -> its place in words
    QString folded;
    eachWord(aText, [&](QStringView aWord) {
        if (aWord.isEmpty() || aWord.size() < aMinLength) return;
        foldWord(aWord, folded);
        const auto found = at.constFind(folded);
        if (found != at.constEnd()) {
            ++words[size_t(*found)].second;
            return;
        }
        at.insert(folded, int(words.size()));
        words.emplace_back(folded, 1);
    });
    return words;
}

// Brings a whole text's counts into the index with the same rule as AddWord: the last entry of a
// word is raised when it belongs to this topic, otherwise a new one is appended. Lists are created
// with one entry, so back() is valid.
void TFxnJsSearchEngine::Merge(const TWordCounts& aWords, int aTopicIndex) {
    for (const auto& [word, count] : aWords) {
        auto found = FSearchData.find(word);
        if (found == FSearchData.end()) {
            FSearchData.insert(word, {{aTopicIndex, count}});
            continue;
        }
        std::vector<std::pair<int, int>>& entries = *found;
        if (entries.back().first == aTopicIndex)
            entries.back().second += count;
        else
            entries.emplace_back(aTopicIndex, count);
    }
}

void TFxnJsSearchEngine::CountPending() {
    if (FPending.empty()) return;
    // Sized before any job is posted and not resized afterwards: each job writes to its own slot
    // through a pointer.
    std::vector<TWordCounts> counted(FPending.size());
    std::atomic<bool> outOfMemory = false;
    {
        // The counts and the flag are read only after this scope has ended the workers.
        TFxnBuildWorkers workers(searchThreads());
        for (std::size_t k = 0; k < FPending.size(); ++k) {
            const TPending* pending = &FPending[k];
            TWordCounts* out = &counted[k];
            workers.Post([pending, out, &outOfMemory] {
                // The failure is carried out of the job as a flag and thrown again below on the
                // calling thread.
                try {
                    *out = CountWords(pending->Text, pending->MinLength);
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;
                }
            });
        }
    }
    if (outOfMemory) {
        // Nothing of the batch has been merged yet; emptying the queue keeps a later call from
        // counting the same texts again.
        FPending.clear();
        throw std::bad_alloc();
    }
    for (std::size_t k = 0; k < FPending.size(); ++k) Merge(counted[k], FPending[k].TopicIndex);
    FPending.clear();
}

// The service is chosen once, here. One from the locator is only borrowed, while FOwnUtils owns
// the fallback.
TFxnJsSearchEngine::TFxnJsSearchEngine(TFxnTopics* aTopics) : FTopics(aTopics) {
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceUtils>()) {
        FSvcUtils = &c.resolve<IFxnCliServiceUtils>();
    } else {
        FOwnUtils = std::make_unique<TFxnCliServiceUtils>();
        FSvcUtils = FOwnUtils.get();
    }
}

// Defined here because the header only forward-declares IFxnCliServiceUtils, and deleting
// FOwnUtils needs the complete type.
TFxnJsSearchEngine::~TFxnJsSearchEngine() = default;

TFxnTopics* TFxnJsSearchEngine::Topics() const {
    if (FTopics) return FTopics;
    // Asked for on each call and not stored, so the engine follows whichever connection is open;
    // null when there is none.
    TmodDataConnection* d = TmodDataConnection::Instance();
    return d ? &d->Topics() : nullptr;
}

void TFxnJsSearchEngine::AddWord(QStringView aWord, int aTopicIndex, int aMinLength) {
    if (aWord.isEmpty() || aWord.size() < aMinLength) return;
    // Folded into the reused buffer: no allocation for a known word.
    foldWord(aWord, FWord);
    auto found = FSearchData.find(FWord);
    if (found == FSearchData.end()) {
        FSearchData.insert(FWord, {{aTopicIndex, 1}});
        return;
    }
    std::vector<std::pair<int, int>>& entries = *found;
    if (entries.back().first == aTopicIndex)
        ++entries.back().second;
    else
        entries.emplace_back(aTopicIndex, 1);
}

void TFxnJsSearchEngine::AddSearchData(const QString& aSearchData,
                                       const QString& aAssociatedTopicId, int nMinWordLength) {
    if (aSearchData.isEmpty() || aAssociatedTopicId.isEmpty()) return;
    // Ids differing only in case are one topic: "Intro" and then "INTRO" share an index, and the
    // list keeps "Intro".
    const QString folded = aAssociatedTopicId.toCaseFolded();
    auto it = FTopicIndex.constFind(folded);
    int index;
    if (it == FTopicIndex.constEnd()) {
        // The index is the id's position in FTopicReferenceList, so the list and the hash must
        // change together.
        index = int(FTopicReferenceList.size());
        FTopicReferenceList << aAssociatedTopicId;
        FTopicIndex.insert(folded, index);
    } else {
        index = *it;
    }
    if (searchThreads() > 0) {
        // The topic already has its index, so its number does not depend on when the workers count
        // the text.
        FPending.push_back({aSearchData, index, nMinWordLength});
        if (FPending.size() >= kPendingTexts) CountPending();
        return;
    }
    eachWord(aSearchData, [&](QStringView aWord) { AddWord(aWord, index, nMinWordLength); });
}

void TFxnJsSearchEngine::ClearSearchData() {
    FPending.clear();
    FSearchData.clear();
    FTopicReferenceList.clear();
    FTopicIndex.clear();
}

QString TFxnJsSearchEngine::GetJsData() {
    // Texts still waiting in an unfilled batch would otherwise be missing from the index.
    CountPending();
    QString r = QStringLiteral("var aTl=[");
    TFxnTopics* topics = Topics();
    // Written in list order, since the word entries refer to a page by its position in aTl.
    for (qsizetype i = 0; i < FTopicReferenceList.size(); ++i) {
        const QString& id = FTopicReferenceList[i];
        if (i > 0) r += u',';
        const QString caption =
            FSvcUtils->JSEncode(FSvcUtils->HTMLEncode(topics ? topics->GetTopicCaption(id) : ""));
        // Both values go into one arg() call, which fills the markers in a single pass. With
        // chained calls, a link containing "%1A" would have its "%1" taken for a marker.
        if (topics && FxnTopicKindOf(topics->GetTopicKind(id)) == TFxnTopicKind::Url)
            r += QStringLiteral("['%1','%2']")
                     .arg(FSvcUtils->JSEncode(topics->GetTopicUrlLink(id)), caption);
        else
            r += QStringLiteral("['%1.html','%2']")
                     .arg(jsQuoted(topics ? topics->GetTopicHelpId(id) : id), caption);
    }
    r += QStringLiteral("];var oWl=[");
    // Words in code-unit order and each word's topics by index: the same index for the same
    // project on every run.
    QStringList words = FSearchData.keys();
    std::sort(words.begin(), words.end());
    bool firstWord = true;
    for (const QString& word : words) {
        std::vector<std::pair<int, int>>& entries = FSearchData[word];
        // Neighbouring entries never share a topic, so a sorted list has no duplicates. (0,2),
        // (1,1), (0,3) sorts to (0,2), (0,3), (1,1) and is folded in place to (0,5), (1,1). The
        // reference leaves the result in FSearchData, ready for another call.
        if (!std::is_sorted(entries.begin(), entries.end())) {
            std::sort(entries.begin(), entries.end());
            // A topic added more than once: one entry with the sum of its counts.
            std::size_t kept = 0;
            for (std::size_t e = 1; e < entries.size(); ++e)
                if (entries[e].first == entries[kept].first)
                    entries[kept].second += entries[e].second;
                else
                    entries[++kept] = entries[e];
            entries.resize(kept + 1);
        }
        if (!firstWord) r += u',';
        firstWord = false;
        // A word and its list alternate in one flat array: 'ab',[[0,5],[1,1]],'cd',[[2,1]].
        r += u'\'' + FSvcUtils->JSEscapeQuote(word) + QStringLiteral("',[");
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (e > 0) r += u',';
            r += u'[' + QString::number(entries[e].first) + u',' +
                 QString::number(entries[e].second) + u']';
        }
        r += u']';
    }
    // The flag comes last, so it is set only once both arrays are assigned.
    r += QStringLiteral("];window.bSearchDataLoaded=true;");
    return r;
}

TFxnJsSearchEngine& TFxnJsSearchEngine::Global() {
    // Built on the first call, which is also when the constructor looks for the utilities service;
    // a container built later is not consulted.
    static TFxnJsSearchEngine engine;
    return engine;
}

void FxnRegisterJsSearchEngine() {
    TFxnScriptApiObjects::JsSearchEngine() = &TFxnJsSearchEngine::Global();
}

}  // namespace fxn

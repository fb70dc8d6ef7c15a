// The JavaScript search index of generated HTML documentation.
#include "generators/u_Fxn_JsSearchEngine.h"

#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"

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

}  // namespace

TFxnJsSearchEngine::TFxnJsSearchEngine(TFxnTopics* aTopics) : FTopics(aTopics) {
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceUtils>()) {
        FSvcUtils = &c.resolve<IFxnCliServiceUtils>();
    } else {
        FOwnUtils = std::make_unique<TFxnCliServiceUtils>();
        FSvcUtils = FOwnUtils.get();
    }
}

TFxnJsSearchEngine::~TFxnJsSearchEngine() = default;

TFxnTopics* TFxnJsSearchEngine::Topics() const {
    if (FTopics) return FTopics;
    TmodDataConnection* d = TmodDataConnection::Instance();
    return d ? &d->Topics() : nullptr;
}

void TFxnJsSearchEngine::AddWord(QString& aWord, int aTopicIndex, int aMinLength) {
    if (aWord.isEmpty()) return;
    if (aWord.size() >= aMinLength) {
        for (QChar& ch : aWord)
            if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
        ++FSearchData[aWord][aTopicIndex];
    }
    aWord.clear();
}

void TFxnJsSearchEngine::AddSearchData(const QString& aSearchData,
                                       const QString& aAssociatedTopicId, int nMinWordLength) {
    if (aSearchData.isEmpty() || aAssociatedTopicId.isEmpty()) return;
    const QString folded = aAssociatedTopicId.toCaseFolded();
    auto it = FTopicIndex.constFind(folded);
    int index;
    if (it == FTopicIndex.constEnd()) {
        index = int(FTopicReferenceList.size());
        FTopicReferenceList << aAssociatedTopicId;
        FTopicIndex.insert(folded, index);
    } else {
        index = *it;
    }
    QString word;
    for (QChar ch : aSearchData) {
        if (isSeparator(ch))
            AddWord(word, index, nMinWordLength);
        else
            word += ch;
    }
    AddWord(word, index, nMinWordLength);
}

void TFxnJsSearchEngine::ClearSearchData() {
    FSearchData.clear();
    FTopicReferenceList.clear();
    FTopicIndex.clear();
}

QString TFxnJsSearchEngine::GetJsData() {
    QString r = QStringLiteral("var aTl=[");
    TFxnTopics* topics = Topics();
    for (qsizetype i = 0; i < FTopicReferenceList.size(); ++i) {
        const QString& id = FTopicReferenceList[i];
        if (i > 0) r += u',';
        const QString caption =
            FSvcUtils->JSEncode(FSvcUtils->HTMLEncode(topics ? topics->GetTopicCaption(id) : ""));
        if (topics && topics->GetTopicKind(id) == 2)
            r += QStringLiteral("['%1','%2']")
                     .arg(FSvcUtils->JSEncode(topics->GetTopicUrlLink(id)), caption);
        else
            r += QStringLiteral("['%1.html','%2']")
                     .arg(jsQuoted(topics ? topics->GetTopicHelpId(id) : id), caption);
    }
    r += QStringLiteral("];var oWl=[");
    bool firstWord = true;
    for (auto w = FSearchData.constBegin(); w != FSearchData.constEnd(); ++w) {
        if (!firstWord) r += u',';
        firstWord = false;
        r += u'\'' + FSvcUtils->JSEscapeQuote(w.key()) + QStringLiteral("',[");
        bool firstEntry = true;
        for (auto e = w->constBegin(); e != w->constEnd(); ++e) {
            if (!firstEntry) r += u',';
            firstEntry = false;
            r += QStringLiteral("[%1,%2]").arg(e.key()).arg(e.value());
        }
        r += u']';
    }
    r += QStringLiteral("];window.bSearchDataLoaded=true;");
    return r;
}

TFxnJsSearchEngine& TFxnJsSearchEngine::Global() {
    static TFxnJsSearchEngine engine;
    return engine;
}

void FxnRegisterJsSearchEngine() {
    TFxnScriptApiObjects::JsSearchEngine() = &TFxnJsSearchEngine::Global();
}

}  // namespace fxn

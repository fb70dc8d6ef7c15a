// Links of the first video-sharing site, and the program's percent-encoding of URLs.
#include "core/Fxn.Cli.Services.YouTube.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/Fxn.Cli.Regex.h"

namespace fxn {

namespace {

// Compares with ASCII ranges because QChar's own digit test also accepts digits of other scripts,
// which cannot form an escape.
bool IsHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Delimiters such as "/", "?", "&" and "#" count as literal, so a whole URL keeps its structure; a
// single query value holding "&" would not be protected.
bool IsLiteralByte(unsigned char b) {
    if (b <= 32 || b >= 127) return false;
    switch (b) {
        case '"':
        case '%':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

// Encoding a result again changes nothing, because escapes are recognised first. For example, "a
// b%2f%" becomes "a%20b%2F%25": the complete escape is kept, the lone "%" is encoded.
QString FxnUrlEncode(const QString& S) {
    QString out;
    out.reserve(S.size());
    for (int i = 0; i < S.size();) {
        const QChar c = S.at(i);
        if (c == QLatin1Char('%') && i + 2 < S.size() && IsHex(S.at(i + 1)) && IsHex(S.at(i + 2))) {
            out += QLatin1Char('%');
            out += S.at(i + 1).toUpper();
            out += S.at(i + 2).toUpper();
            i += 3;
            continue;
        }
        // A surrogate pair is converted as one unit, since its halves have no valid UTF-8 form
        // separately.
        const int len =
            (c.isHighSurrogate() && i + 1 < S.size() && S.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray bytes = S.mid(i, len).toUtf8();
        for (char ch : bytes) {
            // char may be signed; without the cast, byte 0xC3 could give a negative index into
            // kHex instead of 12 and 3.
            const auto b = static_cast<unsigned char>(ch);
            if (IsLiteralByte(b)) {
                out += QLatin1Char(static_cast<char>(b));
            } else {
                out += QLatin1Char('%');
                out += QLatin1Char(kHex[b >> 4]);
                out += QLatin1Char(kHex[b & 15]);
            }
        }
        i += len;
    }
    return out;
}

bool TFxnCliServiceYouTube::IsUrlFromYouTube(const QString& aUrl) {
    static const TFxnRegex re(
        QStringLiteral("(https?:)?(//)?(www\\.)?(m\\.)?(youtube\\.com|youtube-nocookie\\.com|"
                       "youtu\\.?be)/"),
        true);
    return re.MatchesAtStart(aUrl);
}

QString TFxnCliServiceYouTube::ConvertYouTubeURLToEmbed(const QString& aUrl) {
    if (!IsUrlFromYouTube(aUrl)) return aUrl;
    const QUrl url(aUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return aUrl;
    const QString path = url.path();
    // Without this exit, "/embed/abc" would yield the id "embed/abc" and a doubled "embed".
    if (path.startsWith(QStringLiteral("/embed/"), Qt::CaseInsensitive)) return aUrl;
    QString id;
    bool found = false;
    const QUrlQuery query(url);
    // The first "v" wins, even when empty: "?v=" then returns the address unchanged instead of
    // trying the path.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        if (item.first == QLatin1String("v")) {
            id = item.second;
            found = true;
            break;
        }
    if (!found) {
        int start = 0;
        while (start < path.size() &&
               (path.at(start) == QLatin1Char(' ') || path.at(start) == QLatin1Char('/') ||
                path.at(start) == QLatin1Char('\\')))
            ++start;
        id = path.mid(start);
    }
    if (id.isEmpty()) return aUrl;
    return QStringLiteral("https://www.youtube.com/embed/") + id;
}

namespace services_youtube {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceYouTube, TFxnCliServiceYouTube>("TFxnCliServiceYouTube");
}
}  // namespace services_youtube

}  // namespace fxn

// Hyperlink targets in their URI and comma forms.
#include "core/Fxn.Types.Uri.h"

#include "core/Fxn.Cli.Services.Utils.h"
#include "platform/container/Exception.h"

namespace fxn {

namespace {

// The digits are upper case, so new escapes come out as "%C3" and not "%c3".
const char kHex[] = "0123456789ABCDEF";

// Gives -1 for anything but a hex digit, and callers test the sign to tell a real escape from a
// stray "%".
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(QChar c) {
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\f';
}

bool IsSchemeChar(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' ||
           u == '-' || u == '.';
}

// The comparison is exact, which works because ParseInto stores the scheme in lower case.
bool IsColonForm(const QString& scheme) {
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("news") ||
           scheme == QLatin1String("tel") || scheme == QLatin1String("urn");
}

// "mailto" is left out on purpose: ParseInto reads its address as user and host, while these
// schemes keep all text after the colon as the path.
bool IsPathOnly(const QString& scheme) {
    return scheme == QLatin1String("news") || scheme == QLatin1String("tel") ||
           scheme == QLatin1String("urn");
}

QString Stripped(const QString& s) {
    int a = 0, b = s.size();
    auto strip = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char(':') || c == QLatin1Char('/') ||
               c == QLatin1Char('\\');
    };
    while (a < b && strip(s.at(a))) ++a;
    while (b > a && strip(s.at(b - 1))) --b;
    return s.mid(a, b - a);
}

// The parts of a parsed URI.
struct Parts {
    // The query stays as it was written, while the parameters hold its percent-encoded names and
    // values.
    QString scheme, user, password, host, path, query, fragment;
    // -1 means that the link names no port.
    int port = -1;
    std::vector<std::pair<QString, QString>> parameters;
};

// Reads from left to right: scheme, authority, path, query, fragment. On failure p may already be
// partly filled, so callers pass a fresh Parts and use it only after true.
bool ParseInto(const QString& value, Parts& p) {
    int a = 0, b = value.size();
    while (a < b && IsBlank(value.at(a))) ++a;
    while (b > a && IsBlank(value.at(b - 1))) --b;
    const QString text = value.mid(a, b - a);
    const int colon = text.indexOf(QLatin1Char(':'));
    // Refuses text without a colon and text that begins with one, since neither has a scheme.
    if (colon <= 0) return false;
    for (int i = 0; i < colon; ++i)
        if (!IsSchemeChar(text.at(i))) return false;
    p.scheme = text.left(colon).toLower();
    int pos = colon + 1;
    int slashes = 0;
    while (pos + slashes < text.size() && (text.at(pos + slashes) == QLatin1Char('/') ||
                                           text.at(pos + slashes) == QLatin1Char('\\')))
        ++slashes;
    // "mailto" has no slashes but still takes the authority branch, so "mailto:a@b" gives user "a"
    // and host "b".
    const bool authority = slashes >= 2 || p.scheme == QLatin1String("mailto");
    // A drive path such as "C:\dir" stops here: its scheme would be "c", with one slash only.
    if (!authority && !IsPathOnly(p.scheme)) return false;
    // Gives the index of the first stop character at or after from, or the text's length when
    // there is none, so the result can be used as an end position without a check.
    auto endOfAny = [&](int from, const char* stops) {
        for (int i = from; i < text.size(); ++i)
            for (const char* s = stops; *s; ++s)
                if (text.at(i) == QLatin1Char(*s)) return i;
        return static_cast<int>(text.size());
    };
    if (authority) {
        pos += slashes;
        const int end = endOfAny(pos, "/\\?#");
        QString auth = text.mid(pos, end - pos);
        // The last "@" ends the user part, so "a@b@c" gives host "c" and user "a%40b". Escaping
        // the inner "@" keeps the written link from gaining a second separator.
        const int at = auth.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            QString userInfo = auth.left(at);
            userInfo.replace(QLatin1Char('@'), QLatin1String("%40"));
            const int uc = userInfo.indexOf(QLatin1Char(':'));
            // Only the first colon separates the two: "u:p:q" gives user "u" and password "p:q".
            p.user = uc < 0 ? userInfo : userInfo.left(uc);
            p.password = uc < 0 ? QString() : userInfo.mid(uc + 1);
            auth = auth.mid(at + 1);
        }
        int portColon = -1;
        // Colons inside brackets belong to an IPv6 address. In "[::1]:8080" the port colon is the
        // one at index 5, and the host keeps its brackets.
        bool inBracket = false;
        for (int i = 0; i < auth.size(); ++i) {
            const QChar c = auth.at(i);
            if (c == QLatin1Char('['))
                inBracket = true;
            else if (c == QLatin1Char(']'))
                inBracket = false;
            else if (c == QLatin1Char(':') && !inBracket) {
                portColon = i;
                break;
            }
        }
        QString host = portColon < 0 ? auth : auth.left(portColon);
        if (portColon >= 0) {
            const QString port = auth.mid(portColon + 1);
            // A colon with nothing after it makes the whole link invalid.
            bool ok = !port.isEmpty();
            // isDigit also accepts digits of other scripts, so the second test limits the port to
            // ASCII digits.
            for (QChar c : port)
                if (!c.isDigit() || c.unicode() > '9') ok = false;
            // toInt clears ok when the number does not fit an int, which refuses the link too.
            const int number = ok ? port.toInt(&ok) : 0;
            if (!ok) return false;
            p.port = number;
        }
        if (slashes == 2 && host.isEmpty()) return false;
        // SetHostText uses the same encoding, so parsed hosts and hosts set by code are stored in
        // one form.
        p.host = FxnIdnEncode(host);
        pos = end;
    }
    // Without an authority, pos still stands right after the colon, so "tel:123" gives path "123"
    // and any single slash stays in the path.
    const int pathEnd = endOfAny(pos, "?#");
    p.path = text.mid(pos, pathEnd - pos);
    if (p.path.isEmpty() && authority && p.scheme != QLatin1String("mailto"))
        p.path = QStringLiteral("/");
    pos = pathEnd;
    if (pos < text.size() && text.at(pos) == QLatin1Char('?')) {
        const int end = endOfAny(pos + 1, "#");
        p.query = text.mid(pos + 1, end - pos - 1);
        // Empty parts are dropped: "a=1&&b" gives "a" with value "1" and "b" with an empty value.
        for (const QString& part : p.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const int eq = part.indexOf(QLatin1Char('='));
            // A part without "=" or with "=" in front becomes a name as a whole, so "=x" is stored
            // under the name "=x".
            if (eq <= 0)
                p.parameters.emplace_back(TFxnUri::PercentEncode(part, true), QString());
            else
                p.parameters.emplace_back(TFxnUri::PercentEncode(part.left(eq), true),
                                          TFxnUri::PercentEncode(part.mid(eq + 1), true));
        }
        pos = end;
    }
    // Encoded without the extra set, so quotes and further "#" characters stay, while "a b"
    // becomes "a%20b".
    if (pos < text.size() && text.at(pos) == QLatin1Char('#'))
        p.fragment = TFxnUri::PercentEncode(text.mid(pos + 1), false);
    return true;
}

// The class table needs a plain function that returns the base pointer type. The address of
// make_unique for the derived class would not fit, as its return type differs.
std::unique_ptr<TFxnUri> MakeTopic() {
    return std::make_unique<TFxnUriTopic>();
}
std::unique_ptr<TFxnUri> MakeNavigation() {
    return std::make_unique<TFxnUriNavigation>();
}
std::unique_ptr<TFxnUri> MakeInternet() {
    return std::make_unique<TFxnUriInternet>();
}
std::unique_ptr<TFxnUri> MakeFile() {
    return std::make_unique<TFxnUriFile>();
}
std::unique_ptr<TFxnUri> MakeCounter() {
    return std::make_unique<TFxnUriCounter>();
}

}  // namespace

// These objects also serve as identities: the lookup code compares their addresses, so they must
// be used by pointer and not copied.
const TFxnUriClassInfo kFxnUriTopicClass{"TFxnUriTopic", &TFxnUriTopic::HandlesSchemeOf,
                                         &MakeTopic};
const TFxnUriClassInfo kFxnUriNavigationClass{"TFxnUriNavigation",
                                              &TFxnUriNavigation::HandlesSchemeOf, &MakeNavigation};
const TFxnUriClassInfo kFxnUriInternetClass{"TFxnUriInternet", &TFxnUriInternet::HandlesSchemeOf,
                                            &MakeInternet};
const TFxnUriClassInfo kFxnUriFileClass{"TFxnUriFile", &TFxnUriFile::HandlesSchemeOf, &MakeFile};
const TFxnUriClassInfo kFxnUriCounterClass{"TFxnUriCounter", &TFxnUriCounter::HandlesSchemeOf,
                                           &MakeCounter};

namespace {
// A new URI class must be entered here. Otherwise GetClassForUrl hands its links to
// TFxnUriInternet, which claims each scheme that no other entry serves.
const TFxnUriClass kClassTable[] = {&kFxnUriTopicClass, &kFxnUriNavigationClass,
                                    &kFxnUriInternetClass, &kFxnUriFileClass, &kFxnUriCounterClass};
}

// Works on the UTF-8 bytes, so "é" becomes "%C3%A9". Text that is already encoded comes out
// unchanged, which lets callers pass either form.
QString TFxnUri::PercentEncode(const QString& s, bool extraSet) {
    const QByteArray bytes = s.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        // Only a "%" with two hex digits after it counts as an escape. It is copied as it stands,
        // including the case of its digits.
        if (b == '%' && i + 2 < bytes.size() && HexValue(bytes.at(i + 1)) >= 0 &&
            HexValue(bytes.at(i + 2)) >= 0) {
            out += QLatin1String(bytes.mid(i, 3));
            i += 2;
            continue;
        }
        const bool extra = extraSet && (b == '"' || b == '#' || b == '\'' || b == '<' || b == '>');
        // A space is byte 0x20: its high half gives "2" and its low half "0", so "%20" is written.
        if (b < '!' || b > '~' || extra) {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 15]);
        } else {
            out += QLatin1Char(static_cast<char>(b));
        }
    }
    return out;
}

// Collects bytes first and converts them at the end, because one character may be spread over
// several escapes: "%C3%A9" is "é" only when both bytes are read together.
QString TFxnUri::PercentDecode(const QString& s) {
    QByteArray bytes;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('%')) {
            // Must come before the hex test, which would raise on the second "%".
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('%')) {
                bytes.append('%');
                ++i;
                continue;
            }
            // A digit missing at the end of the text counts as -1, so "%4" raises just as "%zz"
            // does.
            const int hi = i + 1 < s.size() ? HexValue(s.at(i + 1).toLatin1()) : -1;
            const int lo = i + 2 < s.size() ? HexValue(s.at(i + 2).toLatin1()) : -1;
            if (hi < 0 || lo < 0)
                throw Exception(QStringLiteral("Invalid URL escape in \"%1\"").arg(s));
            bytes.append(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == QLatin1Char('+')) {
            bytes.append(' ');
        } else {
            bytes.append(QString(c).toUtf8());
        }
    }
    return QString::fromUtf8(bytes);
}

bool TFxnUri::SchemeIs(const QString& aScheme, const char* own) {
    const QString s = Stripped(aScheme);
    return !s.isEmpty() && s.compare(QLatin1String(own), Qt::CaseInsensitive) == 0;
}

// Only picks the class. The caller makes the object through create and then calls Parse, which
// does not itself check that the scheme fits the object's class.
TFxnUriClass TFxnUri::GetClassForUrl(const QString& aUrl) {
    Parts p;
    if (!ParseInto(aUrl, p) || p.scheme.isEmpty()) return nullptr;
    for (TFxnUriClass c : kClassTable) {
        // The internet class is the fallback below. Asking it here would only walk the other
        // entries once more.
        if (c == &kFxnUriInternetClass) continue;
        if (c->handlesScheme(p.scheme)) return c;
    }
    return &kFxnUriInternetClass;
}

// Replaces every field, including the scheme set by a derived constructor, so nothing of an
// earlier link remains.
bool TFxnUri::Parse(const QString& aValue) {
    Parts p;
    if (!ParseInto(aValue, p)) return false;
    FScheme = p.scheme;
    FUserName = p.user;
    FPassword = p.password;
    FHost = p.host;
    FPort = p.port;
    FPath = p.path;
    FQuery = p.query;
    FParameters = std::move(p.parameters);
    FFragment = p.fragment;
    return true;
}

// The scheme goes too, even one set by the constructor, so ToString gives an empty string until
// Parse succeeds again.
void TFxnUri::Clear() {
    FScheme.clear();
    FUserName.clear();
    FPassword.clear();
    FHost.clear();
    FPort = -1;
    FPath.clear();
    FQuery.clear();
    FParameters.clear();
    FFragment.clear();
}

void TFxnUri::SetHostText(const QString& aHost) {
    FHost = FxnIdnEncode(aHost);
}

// With duplicate names the first one wins. An empty result can mean a missing parameter or one
// with an empty value.
QString TFxnUri::GetParameter(const QString& aName) const {
    const QString wanted = PercentEncode(aName, true);
    for (const auto& [name, value] : FParameters)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return value;
    return QString();
}

// Changes the first match only, so later duplicates stay; a new name goes to the end.
void TFxnUri::SetParameter(const QString& aName, const QString& aValue) {
    const QString wanted = PercentEncode(aName, true);
    const QString encoded = PercentEncode(aValue, true);
    bool found = false;
    for (auto& [name, value] : FParameters)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            value = encoded;
            found = true;
            break;
        }
    if (!found) FParameters.emplace_back(wanted, encoded);
    // ToString writes FQuery and not the list, so without this call the change would not show in
    // the link.
    RebuildQuery();
}

// Replaces the query as it was read with the encoded list: "a&b=1" becomes "a=&b=1".
void TFxnUri::RebuildQuery() {
    QStringList parts;
    for (const auto& [name, value] : FParameters) parts << name + QLatin1Char('=') + value;
    FQuery = parts.join(QLatin1Char('&'));
}

// Relies on FQuery and FParameters agreeing. A link that was only parsed keeps the spelling of its
// query.
QString TFxnUri::ToString() const {
    if (FScheme.isEmpty()) return QString();
    QString out = FScheme + (IsColonForm(FScheme) ? QStringLiteral(":") : QStringLiteral("://"));
    // The password is written only together with a user name.
    if (!FUserName.isEmpty()) {
        out += FUserName;
        if (!FPassword.isEmpty()) out += QLatin1Char(':') + FPassword;
        out += QLatin1Char('@');
    }
    out += FHost;
    if ((FScheme == QLatin1String("http") && FPort > 0 && FPort != 80) ||
        (FScheme == QLatin1String("https") && FPort > 0 && FPort != 443))
        out += QLatin1Char(':') + QString::number(FPort);
    out += FPath;
    // The test is on the list, so a query of nothing but "&" disappears together with its "?".
    if (!FParameters.empty()) out += QLatin1Char('?') + FQuery;
    if (!FFragment.isEmpty()) out += QLatin1Char('#') + FFragment;
    return out;
}

// Anchor decodes the fragment, so this raises on a bad escape. All values go into one arg call,
// which keeps a "%1" inside an anchor from being taken for a placeholder.
QString TFxnUriTopic::ToString_FxnV7() const {
    return QStringLiteral("%1,%2,%3").arg(QStringLiteral("topiclink"), TopicId(), Anchor());
}

// The target word is kept as the host. Whole words are compared, so "previous" cannot catch
// "previous-sibling"; an unknown or empty host gives navDefault.
TFxnUriNavigationTarget TFxnUriNavigation::Target() const {
    static const std::pair<const char*, TFxnUriNavigationTarget> words[] = {
        {"first", TFxnUriNavigationTarget::navFirst},
        {"last", TFxnUriNavigationTarget::navLast},
        {"parent", TFxnUriNavigationTarget::navParent},
        {"previous", TFxnUriNavigationTarget::navPrevious},
        {"previous-sibling", TFxnUriNavigationTarget::navPreviousSibbling},
        {"next", TFxnUriNavigationTarget::navNext},
        {"next-sibling", TFxnUriNavigationTarget::navNextSibbling}};
    for (const auto& [word, target] : words)
        if (FHost.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return target;
    return TFxnUriNavigationTarget::navDefault;
}

void TFxnUriNavigation::SetTarget(TFxnUriNavigationTarget aValue) {
    // Indexed by the enum value, so the order must follow TFxnUriNavigationTarget: navPrevious is
    // 4 and picks "previous".
    static const char* const words[] = {"default", "first",       "last",
                                        "parent",  "previous",    "previous-sibling",
                                        "next",    "next-sibling"};
    SetHostText(QLatin1String(words[static_cast<int>(aValue)]));
}

QString TFxnUriNavigation::ToString_FxnV7() const {
    // Also in enum order. The comma form splits the sibling targets over two fields:
    // navPreviousSibbling is 5 and gives "navigation,previous,sibling".
    static const char* const words[][2] = {
        {"default", ""},  {"first", ""},           {"last", ""}, {"parent", ""},
        {"previous", ""}, {"previous", "sibling"}, {"next", ""}, {"next", "sibling"}};
    const auto& w = words[static_cast<int>(Target())];
    return QStringLiteral("%1,%2,%3")
        .arg(QStringLiteral("navigation"), QLatin1String(w[0]), QLatin1String(w[1]));
}

bool TFxnUriInternet::HandlesSchemeOf(const QString& aScheme) {
    if (Stripped(aScheme).isEmpty()) return false;
    for (TFxnUriClass c : kClassTable)
        if (c != &kFxnUriInternetClass && c->handlesScheme(aScheme)) return false;
    return true;
}

// The second field is the full URI, so a target set as a parameter appears there as well as in the
// third field.
QString TFxnUriInternet::ToString_FxnV7() const {
    return QStringLiteral("%1,%2,%3").arg(QStringLiteral("urltopic"), ToString(), Target());
}

bool TFxnUriInternet::IsLinkEmail() const {
    return FScheme.compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
}
bool TFxnUriInternet::IsLinkFtpOrFtps() const {
    return FScheme.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0 ||
           FScheme.compare(QLatin1String("ftps"), Qt::CaseInsensitive) == 0;
}
bool TFxnUriInternet::IsLinkHttpOrHttps() const {
    return FScheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           FScheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Any number other than zero means relative, as does "true" in any case. A missing parameter is
// neither and gives false.
bool TFxnUriFile::IsRelative() const {
    const QString v = GetParameter(QStringLiteral("$fxn-isrelative$"));
    bool isNumber = false;
    const long long n = v.toLongLong(&isNumber);
    if (isNumber) return n != 0;
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// IsRelative reads "-1" back as true because it is not zero.
void TFxnUriFile::SetIsRelative(bool aValue) {
    SetParameter(QStringLiteral("$fxn-isrelative$"),
                 aValue ? QStringLiteral("-1") : QStringLiteral("0"));
}

// Path() is this class's own method, which returns the host. It hides the base method without
// being virtual, so a call through TFxnUri gives FPath instead.
QString TFxnUriFile::ToString_FxnV7() const {
    return QStringLiteral("%1,%2,%3")
        .arg(QStringLiteral("filelink"), Path(),
             IsRelative() ? QStringLiteral("relative") : QString());
}

QString TFxnUriCounter::ToString_FxnV7() const {
    return QStringLiteral("%1,%2").arg(QStringLiteral("counterlink"), CounterId());
}

// ---- The comma form --------------------------------------------------------------------------

namespace {
// In the order of TFxnHyperlinkKind, since ToString and FromString convert between index and kind.
// A new kind needs a word here and a higher loop bound in FromString.
const char* const kKindWords[] = {"topiclink", "navigation", "urltopic", "filelink", "counterlink"};

// A field such as a,"b is written as "a,""b". The copy is needed because replace changes the
// string it is called on.
QString QuoteField(const QString& f) {
    if (!f.contains(QLatin1Char(',')) && !f.contains(QLatin1Char('"'))) return f;
    return QLatin1Char('"') + QString(f).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Undoes QuoteField. Empty text gives no fields, and text without a comma outside quotes gives
// one.
QStringList SplitFields(const QString& text) {
    QStringList fields;
    if (text.isEmpty()) return fields;
    // Runs between quotes and commas are copied whole: a link is read for every row of the
    // analyzer's hyperlinks page.
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype i = 0;
    for (;;) {
        QString field;
        // A quote has a meaning only at the start of a field; in a"b it is an ordinary character.
        if (i < n && all[i] == u'"') {
            ++i;
            for (;;) {
                const qsizetype quote = all.indexOf(u'"', i);
                // Without a closing quote the rest of the text, commas included, becomes this
                // field.
                if (quote < 0) {
                    field += all.sliced(i);
                    i = n;
                    break;
                }
                field += all.sliced(i, quote - i);
                i = quote + 1;
                // Two quotes stand for one: "a""b" adds a, then a quote, then b, and ends at the
                // last quote.
                if (i < n && all[i] == u'"') {
                    field += u'"';
                    ++i;
                    continue;
                }
                break;
            }
        }
        // Text between a closing quote and the next comma is kept, so "a"b gives ab.
        qsizetype comma = all.indexOf(u',', i);
        if (comma < 0) comma = n;
        field += all.sliced(i, comma - i);
        i = comma;
        fields << field;
        if (i >= n) break;
        ++i;  // the comma; a comma at the end gives a last empty field
        if (i >= n) {
            fields << QString();
            break;
        }
    }
    return fields;
}
}  // namespace

// Empty parameters keep their commas, so a topic link with one parameter reads "topiclink,ABC,,".
QString TFxnHyperlinkInfo::ToString() const {
    return QStringList{QLatin1String(kKindWords[static_cast<int>(Kind)]), QuoteField(Param1),
                       QuoteField(Param2), QuoteField(Param3)}
        .join(QLatin1Char(','));
}

TFxnHyperlinkInfo TFxnHyperlinkInfo::FromString(const QString& aText) {
    TFxnHyperlinkInfo info;
    const QStringList fields = SplitFields(aText);
    // A plain address without commas ends here and is kept whole, not as its split and unquoted
    // field.
    if (fields.size() < 2) {
        info.Kind = TFxnHyperlinkKind::hlkInternetMail;
        info.Param1 = aText;
        return info;
    }
    const QString word = fields.at(0).toLower();
    info.Kind = TFxnHyperlinkKind::hlkInternetMail;
    for (int k = 0; k < 5; ++k)
        if (word == QLatin1String(kKindWords[k])) info.Kind = static_cast<TFxnHyperlinkKind>(k);
    // value gives an empty string past the end, so "counterlink,ID" leaves the other two
    // parameters empty. Fields after the fourth are ignored.
    info.Param1 = fields.value(1);
    info.Param2 = fields.value(2);
    info.Param3 = fields.value(3);
    return info;
}

}  // namespace fxn

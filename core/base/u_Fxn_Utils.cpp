// Shared routines of both deliverables.
#include "core/base/u_Fxn_Utils.h"
#include "core/base/u_Fxn_RunProgram.h"

#include <atomic>
#include <cmath>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include "core/base/Fxn.Services.Files.h"
#include "platform/log/Format.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Gathers helpers for charset and locale lookup, version and text handling, files and folders, DPI
// scaling, running a program and delimited lists. The charset and locale functions read two fixed
// tables. The one value that changes and is shared between calls is the screen resolution, which
// SetScreenPixelsPerInch stores and ScaleForDpi reads. RunProgramAndWait builds on other helpers
// here: ResolveServiceFiles for the folder of its output file, NewItemId for the file's name and
// NormalizeLineBreaks for the final text.
const TFxnCharsetInfo kCharsets[] = {
    {"ANSI_CHARSET", "Western European", 0, 1252, "windows-1252"},
    {"SHIFTJIS_CHARSET", "Japanese", 128, 932, "shift-jis"},
    {"HANGUL_CHARSET", "Korean", 129, 949, "euc-kr"},
    {"GB2312_CHARSET", "Chinese Simplified", 134, 936, "gb2312"},
    {"CHINESEBIG5_CHARSET", "Chinese Traditional", 136, 950, "big5"},
    {"GREEK_CHARSET", "Greek", 161, 1253, "windows-1253"},
    {"TURKISH_CHARSET", "Turkish", 162, 1254, "windows-1254"},
    {"HEBREW_CHARSET", "Hebrew", 177, 1255, "windows-1255"},
    {"ARABIC_CHARSET", "Arabic", 178, 1256, "windows-1256"},
    {"BALTIC_CHARSET", "Baltic", 186, 1257, "windows-1257"},
    {"RUSSIAN_CHARSET", "Cyrillic", 204, 1251, "windows-1251"},
    {"THAI_CHARSET", "Thai", 222, 874, "windows-874"},
    {"EE_CHARSET", "Central European", 238, 1250, "windows-1250"},
};

struct LocaleRow {
    const char* name;
    int lcid;
    int codePage;
};

// Names must be in lower case, because GetLocaleInfoByCode lowers the code it is given and then
// compares exactly. Locale ids are not unique: "no-no" and "nb-no" share 1044.
const LocaleRow kLocaleRows[] = {
    {"af", 1078, 1252},     {"am", 1118, 0},        {"ar-sa", 1025, 1256},  {"ar-iq", 2049, 1256},
    {"ar-eg", 3073, 1256},  {"ar-ly", 4097, 1256},  {"ar-dz", 5121, 1256},  {"ar-ma", 6145, 1256},
    {"ar-tn", 7169, 1256},  {"ar-om", 8193, 1256},  {"ar-ye", 9217, 1256},  {"ar-sy", 10241, 1256},
    {"ar-jo", 11265, 1256}, {"ar-lb", 12289, 1256}, {"ar-kw", 13313, 1256}, {"ar-ae", 14337, 1256},
    {"ar-bh", 15361, 1256}, {"ar-qa", 16385, 1256}, {"as", 1101, 0},        {"az-az", 1068, 1254},
    {"be", 1059, 1251},     {"bg", 1026, 1251},     {"bn", 1093, 0},        {"bo", 1105, 0},
    {"bs", 5146, 0},        {"ca", 1027, 1252},     {"cs", 1029, 1250},     {"cy", 1106, 0},
    {"da", 1030, 1252},     {"de-de", 1031, 1252},  {"de-ch", 2055, 1252},  {"de-at", 3079, 1252},
    {"de-lu", 4103, 1252},  {"de-li", 5127, 1252},  {"dv", 1125, 0},        {"el", 1032, 1253},
    {"en-us", 1033, 1252},  {"en-gb", 2057, 1252},  {"en-au", 3081, 1252},  {"en-ca", 4105, 1252},
    {"en-nz", 5129, 1252},  {"en-ie", 6153, 1252},  {"en-za", 7177, 1252},  {"en-jm", 8201, 1252},
    {"en-cb", 9225, 1252},  {"en-bz", 10249, 1252}, {"en-tt", 11273, 1252}, {"en-ph", 13321, 1252},
    {"en-in", 16393, 0},    {"es-es", 1034, 1252},  {"es-mx", 2058, 1252},  {"es-gt", 4106, 1252},
    {"es-cr", 5130, 1252},  {"es-pa", 6154, 1252},  {"es-do", 7178, 1252},  {"es-ve", 8202, 1252},
    {"es-co", 9226, 1252},  {"es-pe", 10250, 1252}, {"es-ar", 11274, 1252}, {"es-ec", 12298, 1252},
    {"es-cl", 13322, 1252}, {"es-uy", 14346, 1252}, {"es-py", 15370, 1252}, {"es-bo", 16394, 1252},
    {"es-sv", 17418, 1252}, {"es-hn", 18442, 1252}, {"es-ni", 19466, 1252}, {"es-pr", 20490, 1252},
    {"et", 1061, 1257},     {"eu", 1069, 1252},     {"fa", 1065, 1256},     {"fi", 1035, 1252},
    {"fo", 1080, 1252},     {"fr-fr", 1036, 1252},  {"fr-be", 2060, 1252},  {"fr-ca", 3084, 1252},
    {"fr-ch", 4108, 1252},  {"fr-lu", 5132, 1252},  {"fr-mc", 6156, 1252},  {"gd", 1084, 0},
    {"gd-ie", 2108, 0},     {"gl", 1110, 1252},     {"gn", 1140, 0},        {"gu", 1095, 0},
    {"he", 1037, 1255},     {"hi", 1081, 0},        {"hr", 1050, 1250},     {"hu", 1038, 1250},
    {"hy", 1067, 0},        {"id", 1057, 1252},     {"is", 1039, 1252},     {"it-it", 1040, 1252},
    {"it-ch", 2064, 1252},  {"ja", 1041, 0},        {"ka", 1079, 0},        {"kk", 1087, 1251},
    {"km", 1107, 0},        {"kn", 1099, 0},        {"ko", 1042, 0},        {"ks", 1120, 0},
    {"la", 1142, 0},        {"lo", 1108, 0},        {"lt", 1063, 1257},     {"lv", 1062, 1257},
    {"mi", 1153, 0},        {"mk", 1071, 1251},     {"ml", 1100, 0},        {"mn", 1104, 1251},
    {"mr", 1102, 0},        {"ms-my", 1086, 1252},  {"ms-bn", 2110, 1252},  {"mt", 1082, 0},
    {"my", 1109, 0},        {"ne", 1121, 0},        {"nl-nl", 1043, 1252},  {"nl-be", 2067, 1252},
    {"no-no", 1044, 1252},  {"nb-no", 1044, 1252},  {"nn-no", 2068, 1252},  {"or", 1096, 0},
    {"pa", 1094, 0},        {"pl", 1045, 1250},     {"pt-br", 1046, 1252},  {"pt-pt", 2070, 1252},
    {"rm", 1047, 0},        {"ro", 1048, 1250},     {"ro-mo", 2072, 0},     {"ru", 1049, 1251},
    {"ru-mo", 2073, 0},     {"sa", 1103, 0},        {"sb", 1070, 0},        {"sd", 1113, 0},
    {"si", 1115, 0},        {"sk", 1051, 1250},     {"sl", 1060, 1250},     {"so", 1143, 0},
    {"sq", 1052, 1250},     {"sr-sp", 2074, 1250},  {"sv-se", 1053, 1252},  {"sv-fi", 2077, 1252},
    {"sw", 1089, 1252},     {"ta", 1097, 0},        {"te", 1098, 0},        {"tg", 1064, 0},
    {"th", 1054, 0},        {"tk", 1090, 0},        {"tn", 1074, 0},        {"tr", 1055, 1254},
    {"ts", 1073, 0},        {"tt", 1092, 1251},     {"uk", 1058, 1251},     {"ur", 1056, 1256},
    {"uz-uz", 1091, 1254},  {"vi", 1066, 1258},     {"xh", 1076, 0},        {"yi", 1085, 0},
    {"zh-tw", 1028, 0},     {"zh-c", 2052, 0},      {"zh-h", 3076, 0},      {"zh-s", 4100, 0},
    {"zh-m", 5124, 0},      {"zu", 1077, 0},
};

}  // namespace

std::span<const TFxnCharsetInfo> CharsetTable() {
    return kCharsets;
}

int GetCodePageForCharset(int aCharsetId) {
    for (const TFxnCharsetInfo& c : kCharsets)
        if (c.CharsetId == aCharsetId) return c.CodePage;
    // An unknown charset falls back to the code page of the first row; GetCharsetWebName falls
    // back to the same row, so the two answers agree.
    return 1252;
}

QString GetCharsetWebName(int aCharsetId) {
    for (const TFxnCharsetInfo& c : kCharsets)
        if (c.CharsetId == aCharsetId) return QString::fromLatin1(c.WebName);
    return QStringLiteral("windows-1252");
}

// The table is built on the first call and lives until the program ends, so spans and row pointers
// taken from it stay valid.
std::span<const TFxnLocaleInfo> LocaleTable() {
    static const std::vector<TFxnLocaleInfo> table = [] {
        std::vector<TFxnLocaleInfo> t;
        for (const LocaleRow& r : kLocaleRows)
            t.push_back({QString::fromLatin1(r.name), r.lcid, r.codePage});
        return t;
    }();
    return table;
}

// Prefers an exact regional row over a bare language row. "de" is tried as "de-de" and finds 1031;
// "fi" has no "fi-fi" row and falls back to "fi", 1035. "fi-fi" reaches the same row through its
// first two letters. When neither row exists the result is a default record.
TFxnLocaleInfo GetLocaleInfoByCode(const QString& aCode) {
    const QString code = aCode.toLower();
    QString fullName, shortName;
    if (code.size() == 2) {
        fullName = code + QLatin1Char('-') + code;
        shortName = code;
    } else {
        fullName = code;
        shortName = code.left(2);
    }
    const TFxnLocaleInfo* full = nullptr;
    const TFxnLocaleInfo* brief = nullptr;
    for (const TFxnLocaleInfo& row : LocaleTable()) {
        if (row.Name == shortName) brief = &row;
        if (row.Name == fullName) full = &row;
    }
    if (full) return *full;
    if (brief) return *brief;
    return {};
}

// Compares part by part as numbers, so "1.10" is newer than "1.9". Missing parts count as 0, which
// makes "1.2" equal to "1.2.0".
int CompareVersionStrings(const QString& aVersion1, const QString& aVersion2) {
    const QStringList a = aVersion1.split(QLatin1Char('.'));
    const QStringList b = aVersion2.split(QLatin1Char('.'));
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = i < a.size() ? a[i].toInt() : 0;  // toInt answers 0 for non-numbers
        const int y = i < b.size() ? b[i].toInt() : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

QString NewItemId(int aLength) {
    const QUuid id = QUuid::createUuid();
    if (id.isNull()) return QString();
    // The id's 16 bytes give 32 hex digits, the longest result possible. Negative lengths are
    // raised to 0 because left() would return the whole string for them.
    return QString::fromLatin1(id.toRfc4122().toHex().toUpper()).left(std::max(0, aLength));
}

// Returns -1 when the text doesn't end in a digit, which keeps that case apart from a real 0:
// "Item007" gives 7 and "Item" gives -1.
int GetTrailingNumber(const QString& aText) {
    qsizetype start = aText.size();
    while (start > 0 && aText[start - 1] >= QLatin1Char('0') &&
           aText[start - 1] <= QLatin1Char('9'))
        --start;
    if (start == aText.size()) return -1;
    // Nine digits always fit an int, so a longer run keeps only its last nine: "a1234567890" gives
    // 234567890.
    const QString digits = aText.mid(start).right(9);
    return digits.toInt();
}

QString RemoveControlChars(const QString& aText) {
    QString out;
    out.reserve(aText.size());
    for (QChar c : aText) {
        const char16_t u = c.unicode();
        // Tab, line feed, form feed and carriage return vanish without a space in their place, so
        // "a", tab, "b" becomes "ab". Other control characters pass through.
        if (u == 0x09 || u == 0x0A || u == 0x0C || u == 0x0D) continue;
        out += u == 0x00A0 ? QChar(u' ') : c;
    }
    return out;
}

// Collapses repeated breaks and trims breaks from both ends. The loops are needed because one
// replace pass only halves a run: four carriage returns become two, then one. Carriage returns go
// first, so that CR CR LF CR LF turns into two plain CR LF pairs, which the second loop then
// merges. Doubled lone line feeds inside the text stay.
QString NormalizeLineBreaks(const QString& aText) {
    QString s = aText;
    while (s.contains(QLatin1String("\r\r"))) s.replace(QLatin1String("\r\r"), QLatin1String("\r"));
    while (s.contains(QLatin1String("\r\n\r\n")))
        s.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    qsizetype b = 0, e = s.size();
    auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (b < e && isBreak(s[b])) ++b;
    while (e > b && isBreak(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Changes only A to Z, so the length stays the same and the result doesn't depend on the locale.
QString FxnAsciiLower(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return r;
}

bool FxnSameTextAscii(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        // Setting bit 0x20 maps A-Z onto a-z but also pairs some other characters, such as "["
        // with "{". The range check rejects those, so only letters may differ in case.
        if ((x | 0x20) != (y | 0x20) || (x | 0x20) < u'a' || (x | 0x20) > u'z') return false;
    }
    return true;
}

QString KeepPrintableAscii(const QString& aText) {
    QString out;
    for (QChar c : aText) {
        const char16_t u = c.unicode();
        // Line feed and carriage return are kept; tab and everything beyond ASCII are dropped.
        if ((u >= 32 && u <= 127) || u == 10 || u == 13) out += c;
    }
    return out;
}

// The whole text must match: the prefix in lower case, a local part, a domain and a last label of
// 2 to 6 letters.
bool IsValidMailtoLink(const QString& aText) {
    static const QRegularExpression re(
        QStringLiteral("^mailto:[a-zA-Z0-9._%-]+@[a-zA-Z0-9_\\.-]+\\.[a-zA-Z]{2,6}$"));
    return !aText.isEmpty() && re.match(aText).hasMatch();
}

bool IsImageFileName(const QString& aFileNameOrExt) {
    if (aFileNameOrExt.isEmpty()) return false;
    // Brings "png", ".png" and "*.png" to the one form "*.png", which is then compared as plain
    // text with the masks, without wildcard matching.
    QString t = aFileNameOrExt;
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('*'));
    else if (!t.startsWith(QLatin1Char('*')))
        t.prepend(QLatin1String("*."));
    const QString filter =
        QStringLiteral("All images|*.bmp;*.emf;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.wmf");
    // The part after the bar holds the masks; the part before it is the label.
    const QStringList masks = filter.section(QLatin1Char('|'), 1, 1).split(QLatin1Char(';'));
    for (const QString& m : masks)
        if (m.compare(t, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A test of form only; nothing is looked up. After trimming, the text must be free of spaces and
// characters outside ASCII.
bool IsLikelyUrl(const QString& aText) {
    const QString t = aText.trimmed();
    if (t.size() < 5 || t.endsWith(QLatin1Char('.')) || t.contains(QLatin1String("..")))
        return false;
    for (QChar c : t)
        if (c.unicode() < u'!' || c.unicode() > u'~') return false;
    const QString l = t.toLower();
    const qsizetype dot = t.indexOf(QLatin1Char('.')) + 1;  // 1-based, 0 when none
    const qsizetype len = t.size();
    if (l.startsWith(QLatin1String("www."))) return true;
    if (l.startsWith(QLatin1String("news:")) && len > 6) return true;
    if (l.startsWith(QLatin1String("http://")) && len > 10 && dot > 7) return true;
    if (l.startsWith(QLatin1String("https://")) && len > 11 && dot > 8) return true;
    if (l.startsWith(QLatin1String("ftp://")) && len > 10 && dot > 7) return true;
    return IsValidMailtoLink(t);
}

// The sort brings entries that differ only in case next to each other, so comparing with the last
// kept one is enough; both steps must use the same comparison. Because the sort is stable the
// earliest spelling survives: "b", "A", "a" gives "A", "b".
void SortAndRemoveDuplicates(QStringList& aList) {
    std::stable_sort(aList.begin(), aList.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList out;
    for (const QString& s : aList)
        if (out.isEmpty() || out.last().compare(s, Qt::CaseInsensitive) != 0) out << s;
    aList = out;
}

// Returns false when the file can't be examined, for instance because it doesn't exist, and true
// when it can't be opened for reading and writing, whatever the cause.
bool IsFileInUse(const QString& aFileName) {
    const QByteArray path = QFile::encodeName(aFileName);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    // Tries for an exclusive lock without waiting. These locks are advisory, so a program that
    // merely has the file open without locking it is not noticed.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);  // also drops our probe lock
    return locked;
}

// Asks the environment variable first, then Qt, then falls back to a folder below the home
// directory. The result ends in a slash, so callers can append a file name directly.
QString GetDocumentsDirectory() {
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_DOCUMENTS_DIR"));
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/Documents");
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString GetSystemDirectoryPath() {
    return QStringLiteral("/usr/bin/");
}

QString GetSpecialFolderPath(int aFolderId) {
    // The shell folder ids with a counterpart here; every other id has none.
    static const std::pair<int, QStandardPaths::StandardLocation> kFolders[] = {
        {0, QStandardPaths::DesktopLocation},      {13, QStandardPaths::MusicLocation},
        {14, QStandardPaths::MoviesLocation},      {16, QStandardPaths::DesktopLocation},
        {20, QStandardPaths::FontsLocation},       {26, QStandardPaths::GenericConfigLocation},
        {28, QStandardPaths::GenericDataLocation}, {32, QStandardPaths::GenericCacheLocation},
        {39, QStandardPaths::PicturesLocation},    {40, QStandardPaths::HomeLocation},
    };
    // Documents go through their own function so that XDG_DOCUMENTS_DIR is honoured here as well.
    if (aFolderId == 5) return GetDocumentsDirectory();
    for (const auto& [id, location] : kFolders) {
        if (id != aFolderId) continue;
        QString dir = QStandardPaths::writableLocation(location);
        // An empty answer must stay empty; adding the slash would turn it into the root folder.
        if (dir.isEmpty()) return {};
        if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
        return dir;
    }
    return {};
}

namespace {
// Atomic, so one thread may set it while another scales.
std::atomic<int> gScreenPixelsPerInch{96};
}

void SetScreenPixelsPerInch(int aPixelsPerInch) {
    // Zero and negative values are replaced by 96, which keeps the stored resolution positive for
    // ScaleForDpi.
    gScreenPixelsPerInch = aPixelsPerInch > 0 ? aPixelsPerInch : 96;
}

// Sizes are given for 96 pixels per inch. At 144, 10 becomes 15 and 5 becomes 8, since 7.5 rounds
// away from zero. A resolution below 1 selects the stored screen value.
int ScaleForDpi(int aValue, int aPixelsPerInch) {
    const int ppi = aPixelsPerInch < 1 ? gScreenPixelsPerInch.load() : aPixelsPerInch;
    return static_cast<int>(std::lround(static_cast<double>(aValue) * ppi / 96.0));
}

QString GetFileVersionString(const QString& aFileName, const QString& aFormat) {
    // Only a blank name gets an answer, which is this program's own version; any other name gives
    // an empty string.
    if (!aFileName.trimmed().isEmpty()) return QString();
    QStringList parts = QStringLiteral(FXN_VERSION).split(QLatin1Char('.'));
    QVariantList numbers;
    // The format receives exactly four numbers: version "1.2" is passed as 1, 2, 0, 0, and parts
    // after the fourth are ignored.
    for (int i = 0; i < 4; ++i) numbers << (i < parts.size() ? parts[i].toInt() : 0);
    return log::Format(aFormat, numbers);
}

// Returns the path unchanged when it exists and an empty string otherwise; no shortening takes
// place.
QString ToShortPath(const QString& aPath) {
    return QFileInfo::exists(aPath) ? aPath : QString();
}

// Copies recursively into a target that may already exist, replacing files of the same name.
// Entries that can't be copied are passed over without an error. aCopied may be null; it collects
// the target paths of regular files, not of folders or links.
void CopyDirectoryTree(const QString& aSource, const QString& aTarget, QStringList* aCopied) {
    QString source = aSource, target = aTarget;
    if (!source.endsWith(QLatin1Char('/'))) source += QLatin1Char('/');
    if (!target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
    // The slash added above makes this test work for paths given with or without one. Testing
    // before mkpath means that no empty folder is left in the target for a skipped one.
    if (source.right(5).toLower() == QLatin1String(".svn/")) return;
    QDir().mkpath(target);
    const QDir dir(source);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString from = source + name;
        const QString to = target + name;
        const QByteArray fromNative = QFile::encodeName(from);
        struct stat st {};
        // lstat describes a link itself, where stat would follow it and the link branch below
        // would never be taken.
        if (::lstat(fromNative.constData(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // A link is copied as the same link: never followed, so no loops and no content
            // from outside the tree.
            QByteArray linkTarget(static_cast<int>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            const ssize_t n =
                ::readlink(fromNative.constData(), linkTarget.data(), linkTarget.size());
            if (n < 0) continue;
            // readlink adds no terminator and returns the length; truncating gives QByteArray its
            // closing zero for the symlink call.
            linkTarget.truncate(static_cast<int>(n));
            const QByteArray toNative = QFile::encodeName(to);
            ::unlink(toNative.constData());
            ::symlink(linkTarget.constData(), toNative.constData());
        } else if (S_ISDIR(st.st_mode)) {
            CopyDirectoryTree(from, to, aCopied);
        } else if (S_ISREG(st.st_mode)) {
            // QFile::copy refuses to overwrite, so an existing target file has to go first.
            QFile::remove(to);
            if (QFile::copy(from, to) && aCopied) aCopied->append(to);
        }
    }
}

namespace {

// Sleeps a little: the poll interval while waiting for a program with a time limit.
void napMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep puts the remaining time into ts, so the loop
    // sleeps only for the rest.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

QString systemError(int code) {
    return QStringLiteral("System Error: %1").arg(QString::fromLocal8Bit(std::strerror(code)));
}

}  // namespace

bool RunProgramAndWait(const QString& aWorkingFolder, const QString& aProgramPath,
                       const QStringList& aArguments, QString& aOutput,
                       std::optional<QStringConverter::Encoding> aEncoding,
                       const std::function<bool(int)>& aSuccessTest, int aTimeLimitMs) {
    // Passes an empty stop callback; together with a negative time limit this selects the plain
    // blocking wait.
    return RunProgramAndWait(aWorkingFolder, aProgramPath, aArguments, aOutput, aEncoding,
                             aSuccessTest, aTimeLimitMs, {});
}

// Starts the program with fork and execv, waits for it and then reads its output back from a file.
// Returns false when the program can't be started, reaches the time limit, is stopped or fails
// aSuccessTest; without a test only exit code 0 succeeds. On a failed start aOutput holds the
// system's message instead of program output.
bool RunProgramAndWait(const QString& aWorkingFolder, const QString& aProgramPath,
                       const QStringList& aArguments, QString& aOutput,
                       std::optional<QStringConverter::Encoding> aEncoding,
                       const std::function<bool(int)>& aSuccessTest, int aTimeLimitMs,
                       const std::function<bool()>& aStopRequested) {
    aOutput.clear();
    // The output goes to a private file in the volatile folder (or the system's temporary folder
    // when this deliverable has no files service), so the child never blocks on a full pipe.
    QString folder;
    try {
        folder = ResolveServiceFiles().TempPath_GetVolatile(QString());
    } catch (...) {
        folder = QDir::tempPath() + QLatin1Char('/');
    }
    QByteArray outPath = QFile::encodeName(folder + NewItemId(32));
    // O_EXCL makes the call fail if the name already exists, so no other file is overwritten. The
    // close-on-exec flag affects only this descriptor: the copies that dup2 makes in the child
    // stay open across the exec.
    int outFd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (outFd < 0) {
        aOutput = systemError(errno);
        return false;
    }

    std::vector<QByteArray> argBytes;
    // The program sees its path as the caller gave it, even when the PATH search below finds the
    // full one.
    argBytes.push_back(QFile::encodeName(aProgramPath));
    for (const QString& a : aArguments) argBytes.push_back(a.toLocal8Bit());
    // These pointers lead into argBytes, which must stay alive and unchanged until the fork. execv
    // needs the null pointer at the end.
    std::vector<char*> argv;
    for (QByteArray& b : argBytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    // A program searched on the PATH is found here: the child may only make async-signal-safe
    // calls between fork and exec.
    QByteArray program = argBytes[0];
    if (!aProgramPath.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(aProgramPath);
        if (found.isEmpty()) {
            ::close(outFd);
            ::unlink(outPath.constData());
            aOutput = systemError(ENOENT);
            return false;
        }
        program = QFile::encodeName(found);
    }
    // Encoded before the fork because the conversion allocates memory, which the child must not
    // do.
    const QByteArray cwd = QFile::encodeName(aWorkingFolder);
    // The child reports a failed exec through a pipe that the exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        // close and unlink may overwrite errno, so it is saved first.
        const int e = errno;
        ::close(outFd);
        ::unlink(outPath.constData());
        aOutput = systemError(e);
        return false;
    }
    // Taken before the fork so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own process group, so that a time limit stops the program's children too; and
        // it dies with this process, also when this one is killed.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int e = 0;
        // If the parent ended before prctl took effect, its death signal would never arrive; the
        // changed parent id reveals that case and the child ends itself.
        if (::getppid() != parent) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        // Reading input gives an immediate end of file instead of waiting for a user. Normal and
        // error output share one open file, so they appear in the order they were written.
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(outFd, 2) < 0) e = errno;
        if (!e && !aWorkingFolder.isEmpty() && ::chdir(cwd.constData()) != 0) e = errno;
        if (!e) {
            ::execv(program.constData(), argv.data());
            e = errno;
        }
        // Reached only when setup or exec failed. The child leaves through _exit so that it
        // doesn't run the parent's exit handlers or flush its copied buffers.
        while (::write(report[1], &e, sizeof e) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    // Read before the close calls can change errno. The parent must close its own write end, or
    // the read below would never see the end of the pipe.
    const int forkError = pid < 0 ? errno : 0;
    ::close(report[1]);
    ::close(outFd);
    int rc = forkError;
    if (pid > 0) {
        int childError = 0;
        ssize_t n;
        // Returns 0 once a successful exec has closed the write end, or the child's error number
        // otherwise. Waiting here also means the child has already made its setpgid call before
        // the group is signalled further down.
        while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
        }
        if (n == sizeof childError) {
            rc = childError;
            // A child that failed to start has to be reaped as well, or it would remain as a
            // zombie.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(report[0]);
    if (rc != 0) {
        ::unlink(outPath.constData());
        aOutput = systemError(rc);
        return false;
    }

    int status = 0;
    bool timedOut = false, stopped = false;
    // With neither a limit nor a stop callback there is nothing to check, so the call simply
    // blocks.
    if (aTimeLimitMs < 0 && !aStopRequested) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        // Naps grow from 1 ms by doubling up to 50 ms, so short programs return quickly and long
        // ones cost little. Only nap time is counted. With a limit of 100 the sums are 1, 3, 7,
        // 15, 31, 63 and 113, so the program is stopped at 113.
        int waited = 0, step = 1;
        for (;;) {
            // Checked before the limit, so a program that has just ended is not reported as timed
            // out. A result of 0 means that it is still running.
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) break;
            timedOut = aTimeLimitMs >= 0 && waited >= aTimeLimitMs;
            // A time limit takes precedence, so the callback isn't asked in that round and only
            // one of the two messages is added later.
            stopped = !timedOut && aStopRequested && aStopRequested();
            if (timedOut || stopped) {
                ::kill(-pid, SIGKILL);
                // After the kill this wait is a blocking one; it collects the process and its
                // final status.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            napMs(step);
            waited += step;
            step = std::min(step * 2, 50);
        }
    }
    // A program ended by a signal gets 128 plus the signal number, as shells report it: SIGKILL,
    // number 9, gives 137.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    bool result = !timedOut && !stopped && (aSuccessTest ? aSuccessTest(exitCode) : exitCode == 0);

    QFile out(QFile::decodeName(outPath));
    if (out.open(QIODevice::ReadOnly)) {
        const QByteArray data = out.readAll();
        std::optional<QStringConverter::Encoding> enc = aEncoding;
        // The caller's encoding comes first, then one detected from the data, such as by a byte
        // order mark, and finally UTF-8.
        if (!enc) enc = QStringConverter::encodingForData(data);
        QStringDecoder decoder(enc.value_or(QStringConverter::Utf8));
        aOutput = decoder(data);
        out.close();
    } else {
        // An unreadable output file changes only the text; the result still follows the program's
        // exit.
        aOutput =
            QStringLiteral("Warning: Compiler output couldn't be retrieved. ") + out.errorString();
    }
    if (timedOut) {
        if (!aOutput.isEmpty()) aOutput += QStringLiteral("\r\n");
        aOutput +=
            QStringLiteral("System Error: the program did not end within %1 ms and was stopped.")
                .arg(aTimeLimitMs);
    }
    if (stopped) {
        if (!aOutput.isEmpty()) aOutput += QStringLiteral("\r\n");
        aOutput += QStringLiteral("The program was stopped before it ended.");
    }
    // A failed program that printed nothing would leave the caller without an explanation, so its
    // exit code is given.
    if (!result && aOutput.isEmpty())
        aOutput =
            QStringLiteral("System Error: the program ended with exit code %1.").arg(exitCode);
    ::unlink(outPath.constData());
    // Comes last so that it also covers the messages added above; blank lines in the program's
    // output are lost here.
    aOutput = NormalizeLineBreaks(aOutput);
    return result;
}

IFxnServiceFiles& ResolveServiceFiles() {
    return container::ServiceLocator::global().resolve<IFxnServiceFiles>();
}

// Quotes only the items that need it, doubling the quotes inside. With ";" the items a;b and c"d
// become "a;b";"c""d". A list of one empty item gives an empty text, which DelimitedTextSplit
// reads as no items.
QString DelimitedTextJoin(const QStringList& aItems, QChar aDelimiter) {
    QStringList parts;
    for (const QString& item : aItems) {
        if (item.contains(aDelimiter) || item.contains(QLatin1Char('"'))) {
            QString q = item;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(aDelimiter);
}

// Reads what DelimitedTextJoin writes; an empty text gives an empty list.
QStringList DelimitedTextSplit(const QString& aText, QChar aDelimiter) {
    QStringList items;
    const qsizetype n = aText.size();
    qsizetype i = 0;
    while (i < n) {
        QString item;
        // A quote has meaning only at the start of an item; later on it is ordinary text.
        // Delimiters inside the quotes belong to the item, and without a closing quote the item
        // runs to the end of the text.
        if (aText[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (aText[i] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one; a single quote closes the item. Text
                    // between the closing quote and the next delimiter is added to the item, so
                    // "ab"c gives abc.
                    if (i + 1 < n && aText[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aText[i++];
            }
        }
        while (i < n && aText[i] != aDelimiter) item += aText[i++];
        items << item;
        // A delimiter at the very end is followed by one more empty item, which the loop would
        // miss: "a;" gives "a" and an empty string.
        if (i < n) {  // at a delimiter
            ++i;
            if (i == n) items << QString();
        }
    }
    return items;
}

}  // namespace fxn

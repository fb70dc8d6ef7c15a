// Small text rules shared by windows and generators.
#include "core/Fxn.Cli.Services.Strings.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/Fxn.Cli.Regex.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "platform/container/Exception.h"
#include "core/base/u_Fxn_Utils.h"

#ifndef FXN_PROGRAM_VERSION
// Fallback for builds that do not define the macro; InitStringSystem copies the value into
// ProgramVersionText and from there into the update address.
#define FXN_PROGRAM_VERSION "0.0.0.0"
#endif

namespace fxn {

// Filters, escapes and formats short pieces of text, and keeps a string store and a pool of string
// objects. InitStringSystem has to run after inject and after the localization service is ready:
// it creates the store and the pool and fills the process-wide values declared here. The filters
// build on each other, with help ids passing through the alphanumeric filter, which strips accents
// first. Counter captions put numbers and caption text into a format in one pass, as plain text or
// as Word field markup whose loose text is then wrapped in runs.
QString ClipboardFormatTopic;
QString ClipboardFormatPipe;
QString ProgramVersionText = QStringLiteral("x.x.x.x");
// 96 dots per inch over 72 points per inch, about 1.33; it stays in force when InitStringSystem
// finds no GUI application or no primary screen.
double ScreenPointScale = 96.0 / 72.0;
QString UpdateCheckAddress;
QString HttpServerFooterHtml;

namespace {

// The installation kind sent with the update check.
const char kInstallationId[] = "linux";

// Letters with a stroke or similar marks that do not decompose: their base letters.
const std::pair<ushort, char> kBestFit[] = {
    {0xD8, 'O'},   {0xF8, 'o'},   {0x110, 'D'},   {0x111, 'd'},   {0x141, 'L'},
    {0x142, 'l'},  {0x126, 'H'},  {0x127, 'h'},   {0x166, 'T'},   {0x167, 't'},
    {0x131, 'i'},  {0xD0, 'D'},   {0x2018, '\''}, {0x2019, '\''}, {0x201C, '"'},
    {0x201D, '"'}, {0x2013, '-'}, {0x2014, '-'},  {0xA0, ' '}};

// Accepts ASCII letters and digits only, so an accented letter fails here unless StripAccents has
// reduced it first.
bool IsAlphaNum(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Where a placeholder first occurs in the format, and what replaces it.
struct Placeholder {
    // Not owned; its length is also the number of format characters the replacement uses up.
    const char* text;
    Qt::CaseSensitivity cs;
    QString replacement;
    // Stays -1 when the format lacks the placeholder; ReplaceFirstOccurrences writes it, which is
    // why it takes the vector as non-const.
    int position = -1;
};

// Replaces the first occurrence of each placeholder in the format, in one pass over the format,
// so that text put in for one placeholder is never searched for another.
QString ReplaceFirstOccurrences(const QString& format, std::vector<Placeholder>& placeholders) {
    // Points into the caller's vector, which must not grow or shrink while these pointers are in
    // use.
    std::vector<Placeholder*> found;
    for (Placeholder& p : placeholders) {
        p.position = format.indexOf(QLatin1String(p.text), 0, p.cs);
        if (p.position >= 0) found.push_back(&p);
    }
    // The copy below only moves forward, so the matches must be in the order of the format, not of
    // the placeholder list.
    std::sort(found.begin(), found.end(),
              [](const Placeholder* a, const Placeholder* b) { return a->position < b->position; });
    QString out;
    int pos = 0;
    for (Placeholder* p : found) {
        // A match that starts inside the one just replaced is left out; its copied length would
        // otherwise be negative.
        if (p->position < pos) continue;
        out += format.mid(pos, p->position - pos);
        out += p->replacement;
        // With "{n}: {caption}", count 3 and caption "Cat", the matches are at 0 and 5: "3" is
        // written and pos becomes 3, then ": " and "Cat" follow and pos becomes 14, the end of the
        // format.
        pos = p->position + static_cast<int>(qstrlen(p->text));
    }
    out += format.mid(pos);
    return out;
}

}  // namespace

QString XmlEscapeText(const QString& aText) {
    QString s = aText;
    for (QChar& c : s) {
        const ushort u = c.unicode();
        // Of the codes below 32 only tab (9) passes; line feed and carriage return become "?" as
        // well. The swap is one for one, so the length does not change here.
        if ((u <= 8) || (u >= 10 && u <= 31) || u == 0xFFFE || u == 0xFFFF) c = QLatin1Char('?');
    }
    // The ampersand has to go first: done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    s.replace(QLatin1String("'"), QLatin1String("&apos;"));
    return s;
}

TFxnCliServiceStrings::TFxnCliServiceStrings() = default;
TFxnCliServiceStrings::~TFxnCliServiceStrings() = default;

// Must run before InitStringSystem and FormatCounterCaption, which use these pointers without a
// null check.
void TFxnCliServiceStrings::inject(container::Container& c) {
    FSvcLocalization = &c.resolve<IFxnCliServiceLocalization>();
    FSvcUtils = &c.resolve<IFxnCliServiceUtils>();
}

bool TFxnCliServiceStrings::FileExtensionInDialogFilter(const QString& aFileExtension,
                                                        const QString& aDialogFilter) {
    // A plain substring test over the whole filter, descriptions included: "htm" is found in
    // "*.html", and an empty extension is always found. IsExtensionInDialogFilterList compares
    // whole patterns instead.
    return aDialogFilter.toUpper().contains(aFileExtension.toUpper());
}

QString TFxnCliServiceStrings::FormatDialogFilter(const QStringList& aFilterList) {
    // "HTML files" and "*.html" become "HTML files|*.html", the form that
    // IsExtensionInDialogFilterList takes apart; an empty list gives an empty string.
    return aFilterList.join(QLatin1Char('|'));
}

bool TFxnCliServiceStrings::IsExtensionInDialogFilterList(const QString& anExtension,
                                                          const QString& aDialogFilterList) {
    if (anExtension.isEmpty()) return false;
    // "png", ".png" and "*.png" all end up as "*.png", the way patterns are written in a filter.
    QString pattern = anExtension;
    if (pattern.startsWith(QLatin1Char('.')))
        pattern.prepend(QLatin1Char('*'));
    else if (!pattern.startsWith(QLatin1Char('*')))
        pattern.prepend(QLatin1String("*."));
    const QStringList parts = aDialogFilterList.split(QLatin1Char('|'));
    if (parts.size() < 2) return false;
    // Only the first filter's patterns are examined: in "Images|*.png;*.jpg|All|*.*" these are
    // "*.png" and "*.jpg". Wildcards are not expanded, so "*.*" would match only itself.
    for (const QString& p : parts.at(1).split(QLatin1Char(';')))
        if (FxnSameTextAscii(p, pattern)) return true;
    return false;
}

QString TFxnCliServiceStrings::StripAccents(const QString& aStr) {
    QString s = aStr;
    // This letter has no decomposition and is not in kBestFit, so it would end up as "?" if it
    // were not spelled out beforehand.
    s.replace(QChar(0xDF), QLatin1String("ss"));
    s.remove(QChar(0x3C2));
    // Splits an accented letter into its base letter and combining marks; the loop keeps the first
    // and drops the second, so "Café" gives "Cafe".
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (int i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        const ushort u = c.unicode();
        if (u < 128) {
            out += c;
            continue;
        }
        if (c.category() == QChar::Mark_NonSpacing) continue;
        char fit = 0;
        for (const auto& [from, to] : kBestFit)
            if (u == from) fit = to;
        // A character outside the basic plane takes two code units; skipping the second makes it
        // yield one "?" and not two.
        if (c.isHighSurrogate() && i + 1 < decomposed.size() &&
            decomposed.at(i + 1).isLowSurrogate())
            ++i;
        // Whatever has no entry in kBestFit becomes "?", so the result is pure ASCII: "Łódź — π"
        // gives "Lodz - ?".
        out += fit ? QChar(QLatin1Char(fit)) : QChar(QLatin1Char('?'));
    }
    return out;
}

QString TFxnCliServiceStrings::FilterAlphaNumericString(const QString& aStr, bool doKeepSpaces,
                                                        bool doKeepUnderscore, bool doKeepDash) {
    QString out;
    // Accents are stripped first so that letters survive as their base letter: "Ångström 5"
    // without any flag gives "Angstrom5". The "?" that StripAccents puts in for unknown characters
    // is dropped here.
    for (QChar c : StripAccents(aStr)) {
        if (IsAlphaNum(c) || (doKeepSpaces && c == QLatin1Char(' ')) ||
            (doKeepUnderscore && c == QLatin1Char('_')) || (doKeepDash && c == QLatin1Char('-')))
            out += c;
    }
    return out;
}

QString TFxnCliServiceStrings::FilterHelpId(const QString& aHelpId) {
    // Spaces go while underscores and dashes stay: "Key Features-2" gives "KeyFeatures-2".
    // Different inputs can give the same id, as "a b" and "ab" do.
    return FilterAlphaNumericString(aHelpId, false, true, true);
}

QString TFxnCliServiceStrings::FormatCounterCaption(const QString& aFormatWithCaption,
                                                    const QString& aFormatWithoutCaption,
                                                    int aCount, const QString& aCaption,
                                                    const QString& aItemKind, bool doOOXML) {
    // Strips every code up to 32 at both ends, but serves only to test for a blank caption; the
    // caption put into the text keeps its spaces.
    auto trimmedControl = [](const QString& s) {
        int a = 0, b = s.size();
        while (a < b && s.at(a).unicode() <= 32) ++a;
        while (b > a && s.at(b - 1).unicode() <= 32) --b;
        return s.mid(a, b - a);
    };
    const QString format =
        trimmedControl(aCaption).isEmpty() ? aFormatWithoutCaption : aFormatWithCaption;
    const QString alpha = FSvcUtils->DecToAlpha(aCount, false);
    const QString alphaUp = FSvcUtils->DecToAlpha(aCount, true);
    const QString number = QString::number(aCount);
    const QString roman = FSvcUtils->DecToRoman(aCount, false);
    const QString romanUp = FSvcUtils->DecToRoman(aCount, true);

    if (!doOOXML) {
        // The case of {a} and {r} selects lower or upper case numbering, so these must match
        // exactly, while {n} and {caption} match in either case. "Figure {n}: {caption}" with 3
        // and "Cat" gives "Figure 3: Cat".
        std::vector<Placeholder> ph = {{"{caption}", Qt::CaseInsensitive, aCaption},
                                       {"{a}", Qt::CaseSensitive, alpha},
                                       {"{A}", Qt::CaseSensitive, alphaUp},
                                       {"{n}", Qt::CaseInsensitive, number},
                                       {"{r}", Qt::CaseSensitive, roman},
                                       {"{R}", Qt::CaseSensitive, romanUp}};
        return ReplaceFirstOccurrences(format, ph);
    }

    // The sequence name is one word of the field instruction, so spaces and punctuation must go:
    // "My Image" becomes "MyImage".
    const QString sequence =
        XmlEscapeText(FilterAlphaNumericString(aItemKind, false, false, false));
    // Builds a Word SEQ field holding an already computed number as its shown result; Word counts
    // anew when it updates fields. All three values go in with one arg call, so a "%1" inside a
    // value is not replaced again.
    auto field = [&](const char* numbering, const QString& text) {
        return QStringLiteral(
                   "<w:fldSimple w:instr=\" SEQ %1 \\* %2 \"><w:r><w:rPr><w:noProof/></w:rPr>"
                   "<w:t>%3</w:t></w:r></w:fldSimple>")
            .arg(sequence, QLatin1String(numbering), text);
    };
    // The caption is escaped here because the finished result cannot be: the fields beside it are
    // markup already.
    std::vector<Placeholder> ph = {{"{caption}", Qt::CaseInsensitive, XmlEscapeText(aCaption)},
                                   {"{a}", Qt::CaseSensitive, field("alphabetic", alpha)},
                                   {"{A}", Qt::CaseSensitive, field("ALPHABETIC", alphaUp)},
                                   {"{n}", Qt::CaseInsensitive, field("ARABIC", number)},
                                   {"{r}", Qt::CaseSensitive, field("roman", roman)},
                                   {"{R}", Qt::CaseSensitive, field("ROMAN", romanUp)}};
    // Escaping the format first is harmless to the placeholders, as they contain none of the
    // escaped characters.
    QString result = ReplaceFirstOccurrences(XmlEscapeText(format), ph);

    const QString open = QStringLiteral("<w:fldSimple");
    const QString close = QStringLiteral("</w:fldSimple>");
    // Without the preserve attribute Word would drop the space at the end of a piece such as
    // "Figure ".
    const QString textRun = QStringLiteral("<w:r><w:t xml:space=\"preserve\">");
    // Text outside the fields must sit in runs of its own. When the result starts with text, a run
    // is opened at the front and closed before each field; with no field at all, the whole text
    // becomes a single run.
    if (!result.startsWith(open)) {
        result.replace(open, QStringLiteral("</w:t></w:r>") + open);
        result.prepend(textRun);
    } else {
        // A leading field has no open run before it, so only the later fields get the closing tags
        // in front.
        result =
            open + result.mid(open.size()).replace(open, QStringLiteral("</w:t></w:r>") + open);
    }
    // The counterpart for field ends: a run is reopened after each field and closed after the last
    // text. "Figure {n}: {caption}" thus becomes a run, a field and a run.
    if (!result.endsWith(close)) {
        result.replace(close, close + textRun);
        result.append(QStringLiteral("</w:t></w:r>"));
    } else {
        // The last field is left out of the replacement, since a run opened after it would never
        // be closed.
        const QString head = result.left(result.size() - close.size());
        result = QString(head).replace(close, close + textRun) + close;
    }
    return result;
}

TFxnStrObj* TFxnCliServiceStrings::GetStringObject(const QString& aCaption) {
    // Each call adds a new object, even for a caption seen before. The vector holds owning
    // pointers, so objects handed out earlier stay in place when it grows.
    FStringObjects->push_back(std::make_unique<TFxnStrObj>(aCaption));
    return FStringObjects->back().get();
}

bool TFxnCliServiceStrings::IsUrlVimeo(const QString& anUrl) {
    static const TFxnRegex re(QStringLiteral("(https?://)?(www\\.)?(player\\.)?vimeo\\.com/"),
                              true);
    return re.MatchesAtStart(anUrl);
}

void TFxnCliServiceStrings::StringRepositoryDelete(const QString& aKey) {
    // The store exists only once InitStringSystem has run; this holds for the get and set methods
    // too.
    FStringRepository->Remove(aKey);
}

QString TFxnCliServiceStrings::StringRepositoryGet(const QString& aKey,
                                                   const QString& aDefaultValue) {
    return FStringRepository->Value(aKey, aDefaultValue);
}

void TFxnCliServiceStrings::StringRepositorySet(const QString& aKey, const QString& aValue) {
    FStringRepository->Set(aKey, aValue);
}

void TFxnCliServiceStrings::InitStringSystem() {
    // Checked before anything is changed, because the footer text below goes through FxnTr.
    if (!FSvcLocalization->IsInitialized())
        throw Exception(QStringLiteral(
            "Internal Error: Localization service must be initialized before the String service"));
    // Clipboard formats are MIME types here.
    ClipboardFormatTopic = QStringLiteral("application/x-CF_Fxn3Topic");
    ClipboardFormatPipe = QStringLiteral("application/x-CF_Fxn7PipeCS");
    // A second call would start with an empty store and destroy the objects that GetStringObject
    // has handed out.
    FStringRepository = std::make_unique<TFxnTextMap<QString>>();
    FStringObjects = std::make_unique<std::vector<std::unique_ptr<TFxnStrObj>>>();
    // Must be set before the update address, which includes it.
    ProgramVersionText = QStringLiteral(FXN_PROGRAM_VERSION);
    // The cast gives null without an application or with a console one, and the default scale then
    // stays. A screen of 120 dots per inch gives about 1.67.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            ScreenPointScale = screen->logicalDotsPerInch() / 72.0;
    // Each value is found by its parameter name, so the order of the two in the format does not
    // matter.
    UpdateCheckAddress =
        QString(UpdateCheckAddressFormat)
            .replace(QLatin1String("version=%s"), QStringLiteral("version=") + ProgramVersionText)
            .replace(QLatin1String("id=%s"),
                     QStringLiteral("id=") + QLatin1String(kInstallationId));
    HttpServerFooterHtml = FxnTr("Generated by <a href=\"%s\">Folionix's HTTP Server.</a>")
                               .replace(QLatin1String("%s"), ProductSiteAddress);
}

namespace services_strings {
void RegisterTypes(container::Container& c) {
    // A singleton, so everyone who resolves the interface shares one string store and one object
    // pool.
    c.registerSingleton<IFxnCliServiceStrings, TFxnCliServiceStrings>("TFxnCliServiceStrings");
}
}  // namespace services_strings

}  // namespace fxn

// The interface language and everything around its choice.
#include "core/Fxn.Cli.Services.Localization.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/base/u_Fxn_Utils.h"
#include "platform/settings/RegistryStore.h"

namespace fxn {

namespace {

// Picks the interface language from a per-user registry value and applies it to the run.
// InitLocalizationSystem reads the value, sets Qt's default locale, installs a catalogue, selects
// the site addresses and builds the language list, so it has to run before code that relies on any
// of these. ExtensionToLocale turns language codes into Windows identifiers and RowOfLcid turns
// identifiers into table rows, on which the naming methods rest. SaveAppLocaleToRegistry only
// stores a choice: the running language stays as it is until InitLocalizationSystem reads the
// value again.
const char kSite[] = "https://www.folionix.com";

// Nothing is inserted between the two parts, so a non-empty path has to bring its own leading
// slash.
QString Site(const char* path) {
    return QLatin1String(kSite) + QLatin1String(path);
}

// Three-letter language abbreviations of the locales (language, then a letter for the variant).
const std::pair<const char*, std::uint32_t> kAbbreviations[] = {
    {"DEU", 1031}, {"DES", 2055}, {"DEA", 3079}, {"DEL", 4103}, {"DEC", 5127}, {"ENU", 1033},
    {"ENG", 2057}, {"ENA", 3081}, {"ENC", 4105}, {"ENZ", 5129}, {"ENI", 6153}, {"FRA", 1036},
    {"FRB", 2060}, {"FRC", 3084}, {"FRS", 4108}, {"FRL", 5132}, {"ESP", 1034}, {"ESM", 2058},
    {"ESN", 3082}, {"ITA", 1040}, {"ITS", 2064}, {"NLD", 1043}, {"NLB", 2067}, {"PTB", 1046},
    {"PTG", 2070}, {"JPN", 1041}, {"KOR", 1042}, {"CHS", 2052}, {"CHT", 1028}, {"RUS", 1049},
    {"PLK", 1045}, {"CSY", 1029}, {"SKY", 1051}, {"HUN", 1038}, {"SVE", 1053}, {"DAN", 1030},
    {"FIN", 1035}, {"NOR", 1044}, {"TRK", 1055}, {"ELL", 1032}, {"ROM", 1048}, {"BGR", 1026},
    {"UKR", 1058}, {"HRV", 1050}, {"SLV", 1060}, {"ETI", 1061}, {"LVI", 1062}, {"LTH", 1063},
    {"HEB", 1037}, {"ARA", 1025}, {"THA", 1054}, {"VIT", 1066}, {"IND", 1057}, {"CAT", 1027}};

// The first row wins where the table lists an identifier twice. Null means that no row carries
// exactly this identifier, which callers have to handle.
const TFxnLocaleInfo* RowOfLcid(std::uint32_t lcid) {
    for (const TFxnLocaleInfo& row : LocaleTable())
        if (static_cast<std::uint32_t>(row.Lcid) == lcid) return &row;
    return nullptr;
}

// The table's codes that are no locale names: Qt would read them as another country's.
struct TFxnLegacyLocale {
    const char* Code;
    const char* QtName;  // the locale Qt knows by another name, or none
    const char* Region;  // the region's name where Qt has none
};
const TFxnLegacyLocale kLegacyLocales[] = {
    {"zh-c", "zh_CN", nullptr}, {"zh-h", "zh_HK", nullptr},      {"zh-s", "zh_SG", nullptr},
    {"zh-m", "zh_MO", nullptr}, {"en-cb", nullptr, "Caribbean"},
};

// Null for ordinary names. An entry may also lack a QtName, as "en-cb" does, so callers test the
// field as well as the pointer.
const TFxnLegacyLocale* LegacyLocaleOf(const QString& tableName) {
    for (const TFxnLegacyLocale& l : kLegacyLocales)
        if (tableName.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0) return &l;
    return nullptr;
}

QLocale QtLocaleOf(const QString& tableName) {
    if (const TFxnLegacyLocale* legacy = LegacyLocaleOf(tableName); legacy && legacy->QtName)
        return QLocale(QLatin1String(legacy->QtName));
    // replace() edits in place, so it works on a copy: "de-de" becomes "de_de". "en-cb" comes
    // through here too, and GetWindowsLocaleName then puts the legacy region name in place of Qt's
    // country.
    return QLocale(QString(tableName).replace(QLatin1Char('-'), QLatin1Char('_')));
}

// Catalogue files spell the region in capitals, which matters where file names are case-sensitive:
// "de-de" becomes "de-DE". A name without a dash is returned unchanged.
QString UpperRegion(const QString& tableName) {
    const int dash = tableName.indexOf(QLatin1Char('-'));
    return dash < 0 ? tableName
                    : tableName.left(dash) + QLatin1Char('-') + tableName.mid(dash + 1).toUpper();
}

QString CatalogueName(const QString& code) {
    return QStringLiteral("fxn7_") + code + QStringLiteral(".qm");
}

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// Removes the "caption" values of this key and, by recursion, of its subkeys at any depth. Other
// values and the keys themselves stay.
void DeleteCaptions(settings::RegistryKey& key) {
    for (const QString& name : key.valueNames())
        if (name.compare(QLatin1String("caption"), Qt::CaseInsensitive) == 0) key.deleteValue(name);
    for (const QString& sub : key.keyNames())
        if (settings::RegistryKey* child = key.subKey(sub)) DeleteCaptions(*child);
}

}  // namespace

// These start with the English addresses, so they are usable before InitLocalizationSystem runs.
// Their initialisers can call Site because kSite is a constant array that needs no run-time
// set-up.
QString ProductSiteAddress = Site("");
QString ContactPageAddress = Site("/contact");
// Holds two "%s" placeholders, version first and id second; the variants for the other languages
// keep the same order.
QString UpdateCheckAddressFormat = Site("/check-updates?version=%s&id=%s");
QString NewsPageAddress = Site("/index.xml");
QString NewsFeedAddress = Site("/news-from-folionix-rss");

// Looks the text up in the context "Folionix", so a catalogue has to file its entries under that
// name. Without a match, Qt returns the English source text.
QString FxnTr(const char* text) {
    return QCoreApplication::translate("Folionix", text);
}

// Constructor and destructor are defined here because the header only forward-declares
// QTranslator, and the unique_ptr member needs the complete type.
TFxnCliServiceLocalization::TFxnCliServiceLocalization() = default;

TFxnCliServiceLocalization::~TFxnCliServiceLocalization() {
    // Qt holds just a raw pointer to an installed translator, so it is unregistered before the
    // member frees it. The application object may already be gone when this service is destroyed,
    // hence the second test.
    if (FTranslator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(FTranslator.get());
}

void TFxnCliServiceLocalization::inject(container::Container& c) {
    FSettings = &c.resolve<IFxnCliOptionsSettings>();
    FEvents = &c.resolve<IFxnCliServiceEvents>();
}

// The full program path keeps a separate language choice for each installed copy. Reading and
// saving both take the name from here, so they meet at the same value.
QString TFxnCliServiceLocalization::ProgramValueName() {
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("fxn7") : path;
}

// Tries the most specific reading first: three-letter name, language-region name, then the bare
// language. "DEU" gives 1031 and "de" gives 1031 & 0x3FF = 7. Surrounding blanks and one leading
// dot are ignored, and case does not matter.
std::uint32_t TFxnCliServiceLocalization::ExtensionToLocale(const QString& aValue) {
    QString code = aValue.trimmed();
    if (code.startsWith(QLatin1Char('.'))) code = code.mid(1);
    if (code.isEmpty()) return 0;
    for (const auto& [abbr, lcid] : kAbbreviations)
        if (code.compare(QLatin1String(abbr), Qt::CaseInsensitive) == 0) return lcid;
    // Rows without a dash are passed over here, so that a bare language code reaches the steps
    // below and yields a primary identifier.
    for (const TFxnLocaleInfo& row : LocaleTable())
        if (row.Name.contains(QLatin1Char('-')) && row.Name.compare(code, Qt::CaseInsensitive) == 0)
            return static_cast<std::uint32_t>(row.Lcid);
    // Compares only the first two letters of each abbreviation: "es" matches "ESP", and 1034 &
    // 0x3FF = 10.
    for (const auto& [abbr, lcid] : kAbbreviations)
        if (code.compare(QLatin1String(abbr, 2), Qt::CaseInsensitive) == 0) return lcid & 0x3FF;
    // Catches languages whose code differs from the start of their abbreviation, such as "ja"
    // beside "JPN".
    for (const TFxnLocaleInfo& row : LocaleTable()) {
        const QString language = row.Name.section(QLatin1Char('-'), 0, 0);
        if (language.compare(code, Qt::CaseInsensitive) == 0)
            return static_cast<std::uint32_t>(row.Lcid) & 0x3FF;
    }
    return 0;
}

int TFxnCliServiceLocalization::GetActiveLangId(int aDefaultLangId) {
    // The default applies only when no override is set. An override that ExtensionToLocale does
    // not recognise gives 0 instead.
    if (FOverrideCode.trimmed().isEmpty()) return aDefaultLangId;
    return static_cast<int>(ExtensionToLocale(FOverrideCode));
}

// An identifier without a table row falls back to "en-us", or "en" in short form. The short form
// of a name without a dash is empty, so callers cannot count on getting a code.
QString TFxnCliServiceLocalization::GetLanguageCode(std::uint32_t aLcid, bool doGetShortFormat) {
    const TFxnLocaleInfo* row = RowOfLcid(aLcid);
    const QString code = row ? row->Name.toLower() : QStringLiteral("en-us");
    if (!doGetShortFormat) return code;
    const int dash = code.indexOf(QLatin1Char('-'), 1);
    return dash < 0 ? QString() : code.left(dash);
}

QStringList TFxnCliServiceLocalization::GetLanguageResourceList() {
    auto search = [](const QString& folder) {
        QStringList found;
        auto consider = [&](const QString& code) {
            // Many rows share a language, so "de" comes up once per German row; the test on the
            // list keeps it to one entry.
            if (!found.contains(code, Qt::CaseInsensitive) &&
                QFileInfo::exists(folder + CatalogueName(code)))
                found << code;
        };
        for (const TFxnLocaleInfo& row : LocaleTable()) {
            consider(row.Name.section(QLatin1Char('-'), 0, 0));
            consider(UpperRegion(row.Name));
            for (const auto& [abbr, lcid] : kAbbreviations)
                if (static_cast<int>(lcid) == row.Lcid) consider(QLatin1String(abbr));
        }
        return found;
    };
    QStringList codes = search(ProgramFolder());
    // The documents folder is a fallback, not an addition: a single catalogue beside the program
    // hides those in the second place.
    if (codes.isEmpty())
        codes = search(GetDocumentsDirectory() + QStringLiteral("Folionix/Translations/"));
    return codes;
}

QString TFxnCliServiceLocalization::GetWindowsLocaleName(std::uint32_t aLocale, bool DoUseNative,
                                                         const QString& aCode) {
    std::uint32_t lcid = aLocale;
    // 26 is ambiguous: it is also the low ten bits of HRV's 1050. The code "sr" settles it in
    // favour of 3098, which shares those bits.
    if (lcid == 26 && aCode == QLatin1String("sr")) lcid = 3098;
    const TFxnLocaleInfo* row = RowOfLcid(lcid);
    if (!row) return QString();
    const QLocale locale = QtLocaleOf(row->Name);
    const bool neutral = !row->Name.contains(QLatin1Char('-'));
    QString language, country;
    if (DoUseNative) {
        language = locale.nativeLanguageName();
        country = locale.nativeTerritoryName();
        // 1034 and 3082 are both Spanish, with 10 in their low ten bits, and the suffix tells the
        // two entries apart. The native form uses fixed Spanish text; the other branch goes
        // through FxnTr.
        if (lcid == 1034) country += QStringLiteral(", Alfabetización tradicional");
        if (lcid == 3082) country += QStringLiteral(", Alfabetización internacional");
    } else {
        language = QLocale::languageToString(locale.language());
        country = QLocale::territoryToString(locale.territory());
        if (lcid == 1034) country += QStringLiteral(", ") + FxnTr("Traditional Sort");
        if (lcid == 3082) country += QStringLiteral(", ") + FxnTr("International Sort");
    }
    // A region Qt has no locale of is named as such, never as the language's first country.
    if (const TFxnLegacyLocale* legacy = LegacyLocaleOf(row->Name); legacy && legacy->Region)
        country = FxnTr(legacy->Region);
    return neutral ? language : QStringLiteral("%1 (%2)").arg(language, country);
}

void TFxnCliServiceLocalization::InitLocalizationSystem() {
    FLanguageList.clear();
    const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
    const settings::RegistryKey* locales = root.openKey(QLatin1String(kFxnLocalesKey));
    // A missing key or value counts as no override.
    FOverrideCode = locales ? locales->readString(ProgramValueName()) : QString();

    const QString code = FOverrideCode.trimmed();
    if (!code.isEmpty()) {
        const TFxnLocaleInfo* row = RowOfLcid(ExtensionToLocale(code));
        // The default locale changes only if the code leads to an exact table row; otherwise Qt
        // keeps the one it has.
        if (row) QLocale::setDefault(QtLocaleOf(row->Name));
        auto translator = std::make_unique<QTranslator>();
        const QStringList folders = {
            ProgramFolder(), GetDocumentsDirectory() + QStringLiteral("Folionix/Translations/")};
        // The program folder has priority and the first catalogue that loads ends the search. If
        // neither folder has one, no translator is installed by this call.
        for (const QString& folder : folders)
            if (QCoreApplication::instance() && translator->load(folder + CatalogueName(code))) {
                QCoreApplication::installTranslator(translator.get());
                // Ownership moves to the member because the translator has to outlive this method;
                // the pointer given to Qt stays valid across the move.
                FTranslator = std::move(translator);
                break;
            }
    }

    // The primary language decides, so "de-DE" selects the German addresses as "de" does.
    switch (GetActiveLangId(9) & 0x3FF) {
        // "DEA" is 3079, and 3079 & 0x3FF = 7, so regional variants land here as well. Without an
        // override the value is 9, which has no case of its own and takes the default addresses.
        case 7:
            ProductSiteAddress = Site("/de");
            ContactPageAddress = Site("/de/kontakt");
            UpdateCheckAddressFormat = Site("/de/check-updates?version=%s&id=%s");
            NewsPageAddress = Site("/de/index.xml");
            NewsFeedAddress = Site("/de/news-from-folionix-rss");
            break;
        case 10:
            ProductSiteAddress = Site("/es/");
            ContactPageAddress = Site("/es/contacto/");
            UpdateCheckAddressFormat = Site("/es/check-updates?version=%s&id=%s");
            NewsPageAddress = Site("/es/index.xml");
            NewsFeedAddress = Site("/es/news-from-folionix-rss");
            break;
        case 12:
            ProductSiteAddress = Site("/fr");
            ContactPageAddress = Site("/fr/contactez-nous");
            UpdateCheckAddressFormat = Site("/fr/check-updates?version=%s&id=%s");
            NewsPageAddress = Site("/fr/index.xml");
            NewsFeedAddress = Site("/fr/news-from-folionix-rss");
            break;
        default:
            ProductSiteAddress = Site("");
            ContactPageAddress = Site("/contact");
            UpdateCheckAddressFormat = Site("/check-updates?version=%s&id=%s");
            NewsPageAddress = Site("/index.xml");
            NewsFeedAddress = Site("/news-from-folionix-rss");
            break;
    }

    // One entry per language identifier (the table names some twice, "no-no" and "nb-no").
    for (const TFxnLocaleInfo& row : LocaleTable()) {
        const auto lcid = static_cast<std::uint32_t>(row.Lcid);
        if (std::any_of(FLanguageList.begin(), FLanguageList.end(),
                        [lcid](const TFxnLanguageListItem& i) { return i.lcid == lcid; }))
            continue;
        // Built after the translator is installed, since the sort suffixes and legacy region names
        // in these texts pass through FxnTr.
        FLanguageList.push_back({GetWindowsLocaleName(lcid, false, QString()), lcid});
    }
    FInitialized = true;
}

// Handlers that fetch their texts with FxnTr depend on the installed catalogue, so
// InitLocalizationSystem belongs before this call.
void TFxnCliServiceLocalization::LocalizeFormsAndModules() {
    FEvents->OnLocalizationNeeded().Invoke();
}

void TFxnCliServiceLocalization::SaveAppLocaleToRegistry(const QString& aLocaleCode) {
    FSettings->SetLanguageChangedSinceLastRun(true);
    // An empty choice is stored as one blank. InitLocalizationSystem and GetActiveLangId trim the
    // value, so it reads back as no override.
    const QString value = aLocaleCode.isEmpty() ? QStringLiteral(" ") : aLocaleCode;
    settings::RegistryStore::currentUser().edit([&](settings::RegistryKey& root) {
        root.createKey(QLatin1String(kFxnLocalesKey)).writeString(ProgramValueName(), value);
    });
}

void TFxnCliServiceLocalization::ClearRibbonCustomCaptionFromRegistry() {
    settings::RegistryStore::currentUser().edit([](settings::RegistryKey& root) {
        // Without a "Bars" key there is nothing to delete, and openKey is used so that none is
        // created.
        if (settings::RegistryKey* bars =
                root.openKey(QLatin1String(kFxnSettingsKey) + QStringLiteral("\\Bars")))
            DeleteCaptions(*bars);
    });
}

namespace services_localization {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceLocalization, TFxnCliServiceLocalization>(
        "TFxnCliServiceLocalization");
}
}  // namespace services_localization

}  // namespace fxn

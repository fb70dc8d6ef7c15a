// The settings store of both deliverables.
#include "core/base/Fxn.Services.Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QLocale>
#include <utility>

#include "core/base/u_Fxn_Utils.h"
#include "platform/container/Exception.h"

namespace fxn {

namespace {

// Keeps settings as text in sections, each a registry key in FSettings, with FSectionIndex leading
// from a folded section name to its position there. Typed getters fetch the text through FindValue
// and convert it, returning the caller's default when the key is absent or the text does not
// convert. Typed setters turn their value into text and end in the QString overload, which stores
// it and raises FOnSettingValueChanged. Loading refills the whole store from one registry key, and
// saving replaces that key with the store's sections.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

TFxnServiceSettings::TFxnServiceSettings() : FRegistry(settings::RegistryStore::currentUser()) {}

void TFxnServiceSettings::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

// Accepts an optional sign, then decimal digits or hexadecimal ones after "$" or "0x". On failure
// *aValue is left as it was, so callers must look at the result first.
bool TFxnServiceSettings::TextToInteger(const QString& aText, int* aValue) {
    QString t = aText;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return false;
    // Checked by hand because toULongLong is more lenient: it would skip white space and, in base
    // 16, take a second prefix as in "$0x1F".
    for (QChar c : t)
        if (!(c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c))))
            return false;
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok) return false;
    // A minus sign bypasses this branch: "-$10" is -16, while "-$FFFFFFFF" goes on to the range
    // check and is refused.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull) {
        // Hexadecimal texts cover the whole 32-bit pattern, as "$FFFFFFFF" is -1.
        *aValue = static_cast<int>(static_cast<quint32>(magnitude));
        return true;
    }
    const long long v =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // A magnitude of 2147483648 fits only with a minus sign: "-2147483648" is accepted,
    // "2147483648" exceeds the upper limit.
    if (magnitude > 0x80000000ull || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    *aValue = static_cast<int>(v);
    return true;
}

// Integers are tried before floats, so "$10" is true although it is no float, and "0.5" is true as
// a non-zero float. For text such as "yes" *ok is false and the returned false means nothing.
bool TFxnServiceSettings::TextToBool(const QString& aText, bool* ok) {
    *ok = true;
    if (sameName(aText, QStringLiteral("True"))) return true;
    if (sameName(aText, QStringLiteral("False"))) return false;
    int i = 0;
    if (TextToInteger(aText, &i)) return i != 0;
    long double f = 0;
    if (TextToFloat(aText, &f)) return f != 0;
    *ok = false;
    return false;
}

QString TFxnServiceSettings::FloatToText(long double aValue) {
    // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show the binary rounding. The
    // C locale fixes the decimal point whatever the user's language.
    QString s = QLocale::c().toString(static_cast<double>(aValue), 'g', 15);
    // Exponents are written as "1E20" and "1E-5".
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        QString sign;
        if (exponent.startsWith(QLatin1Char('+')) || exponent.startsWith(QLatin1Char('-'))) {
            if (exponent.startsWith(QLatin1Char('-'))) sign = QStringLiteral("-");
            exponent = exponent.mid(1);
        }
        // Qt writes at least two exponent digits, so "1e-05" has "05" here, which becomes "5"; the
        // last digit is kept even when it is zero.
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent = exponent.mid(1);
        s = mantissa + QLatin1Char('E') + sign + exponent;
    }
    return s;
}

bool TFxnServiceSettings::TextToFloat(const QString& aText, long double* aValue) {
    bool ok = false;
    const double v = QLocale::c().toDouble(aText.trimmed(), &ok);
    // "inf" and "nan" can parse as numbers, so they are refused separately.
    if (!ok || !std::isfinite(v)) return false;
    *aValue = v;
    return true;
}

// Finds a section or creates it, so merely reading a value adds an empty section when its name is
// new. A blank name throws, which the getters and setters built on this pass on to their caller.
settings::RegistryKey& TFxnServiceSettings::FindSection(const QString& aSection) {
    const QString name = aSection.trimmed();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Invalid settings section: empty sections not allowed."));
    const settings::FoldedKey folded{name};
    const auto it = FSectionIndex.constFind(folded);
    if (it != FSectionIndex.cend()) return FSettings[*it];
    // The size before the append is the new section's position: with two sections stored, the
    // third gets 2.
    FSectionIndex.insert(folded, FSettings.size());
    return FSettings.emplace_back(name);
}

// Returns null when the key is absent, which is different from a stored empty text. The pointer
// leads into the store, so callers copy or convert the text at once.
const QString* TFxnServiceSettings::FindValue(const QString& aSection, const QString& aKey) {
    const settings::RegistryValue* v = std::as_const(FindSection(aSection)).value(aKey);
    return v ? &v->text : nullptr;
}

QStringList TFxnServiceSettings::SectionNames() const {
    QStringList names;
    for (const settings::RegistryKey& s : FSettings) names << s.name();
    return names;
}

// The list and the index must be emptied together, or the index would point at positions that no
// longer exist.
void TFxnServiceSettings::ClearAll() {
    FSettings.clear();
    FSectionIndex.clear();
}

void TFxnServiceSettings::ClearSection(const QString& aSection) {
    const auto it = FSectionIndex.constFind(settings::FoldedKey{aSection.trimmed()});
    // The section keeps its place in FSettings, since removing it would shift the positions held
    // for later sections. An unknown name is ignored here, not created.
    if (it != FSectionIndex.cend()) FSettings[*it].clear();
}

bool TFxnServiceSettings::GetSettingValueAsBool(const QString& aSection, const QString& aKey,
                                                bool aDefaultValue) {
    const QString* v = FindValue(aSection, aKey);
    if (!v) return aDefaultValue;
    bool ok = false;
    const bool b = TextToBool(*v, &ok);
    return ok ? b : aDefaultValue;
}

long double TFxnServiceSettings::GetSettingValueAsFloat(const QString& aSection,
                                                        const QString& aKey,
                                                        long double aDefaultValue) {
    const QString* v = FindValue(aSection, aKey);
    long double f = 0;
    return v && TextToFloat(*v, &f) ? f : aDefaultValue;
}

int TFxnServiceSettings::GetSettingValueAsInteger(const QString& aSection, const QString& aKey,
                                                  int aDefaultValue) {
    const QString* v = FindValue(aSection, aKey);
    int i = 0;
    return v && TextToInteger(*v, &i) ? i : aDefaultValue;
}

QStringList TFxnServiceSettings::GetSettingValueAsList(const QString& aSection, const QString& aKey,
                                                       const QStringList* aDefaultValue) {
    const QString* v = FindValue(aSection, aKey);
    // An empty text counts as no list and gives the default, unlike GetSettingValueAsString, which
    // returns the empty text.
    if (v && !v->isEmpty()) return DelimitedTextSplit(*v, QLatin1Char('|'));
    return aDefaultValue ? *aDefaultValue : QStringList();
}

QString TFxnServiceSettings::GetSettingValueAsString(const QString& aSection, const QString& aKey,
                                                     const QString& aDefaultValue) {
    const QString* v = FindValue(aSection, aKey);
    return v ? *v : aDefaultValue;
}

void TFxnServiceSettings::SetSettingValue(const QString& aSection, const QString& aKey,
                                          bool aValue) {
    SetSettingValue(aSection, aKey, BoolToText(aValue));
}

void TFxnServiceSettings::SetSettingValue(const QString& aSection, const QString& aKey,
                                          long double aValue) {
    SetSettingValue(aSection, aKey, FloatToText(aValue));
}

void TFxnServiceSettings::SetSettingValue(const QString& aSection, const QString& aKey,
                                          int aValue) {
    SetSettingValue(aSection, aKey, QString::number(aValue));
}

void TFxnServiceSettings::SetSettingValue(const QString& aSection, const QString& aKey,
                                          const QStringList* aValue) {
    // A null list leaves the stored value alone and raises no event.
    if (!aValue) return;
    SetSettingValue(aSection, aKey, DelimitedTextJoin(*aValue, QLatin1Char('|')));
}

void TFxnServiceSettings::SetSettingValue(const QString& aSection, const QString& aKey,
                                          const QString& aValue) {
    settings::RegistryKey& section = FindSection(aSection);
    const settings::RegistryValue* v = std::as_const(section).value(aKey);
    // Copied before the write, because v points at the value about to be replaced. A key that did
    // not exist reports an empty previous text.
    const QString previous = v ? v->text : QString();
    section.writeString(aKey, aValue);
    // Raised after the value is stored, so a handler that reads the setting gets the new one. It
    // is raised even when the text did not change.
    FOnSettingValueChanged.Invoke(aSection, aKey, previous, aValue);
}

void TFxnServiceSettings::SetSettingValue(const QString& aSection, const QString& aKey,
                                          const QVariant& aValue) {
    // Bool and floating types use the same text forms as the typed overloads, so the getters can
    // read them back; an int 5 goes through toString as "5".
    switch (aValue.typeId()) {
        case QMetaType::Bool:
            SetSettingValue(aSection, aKey, BoolToText(aValue.toBool()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            SetSettingValue(aSection, aKey, FloatToText(aValue.toDouble()));
            break;
        default:
            SetSettingValue(aSection, aKey, aValue.toString());
    }
}

// One value at a time, as a caller would set them: for a section whose key cannot be taken as it
// stands. A value that is no text ends the load, keeping what was read before it.
void TFxnServiceSettings::LoadSectionValues(const settings::RegistryKey& aSection) {
    for (const settings::RegistryValue& v : aSection.values()) {
        if (v.type != settings::ValueType::String)
            throw Exception(QStringLiteral("Invalid data type for '%1'").arg(v.name));
        SetSettingValue(aSection.name(), v.name, v.text);
    }
}

void TFxnServiceSettings::LoadSettingsFromRegistry(const QString& aKeyPath) {
    // While the counter is above zero a load does nothing, and the present settings stay.
    if (FCounterLockLoad > 0) return;
    // The old settings go before anything is read, so a failed read leaves the store empty rather
    // than as it was.
    ClearAll();
    BeginUpdate();
    try {
        const settings::RegistryKey root = FRegistry.read();
        if (const settings::RegistryKey* key = root.openKey(aKeyPath)) {
            for (const auto& section : key->subKeys()) {
                if (section->values().empty()) continue;  // no values, no section
                const QString& name = section->name();
                // Decides between two ways in: a section of text values only may be taken over
                // whole, any other goes value by value.
                const bool onlyText =
                    std::all_of(section->values().cbegin(), section->values().cend(),
                                [](const settings::RegistryValue& v) {
                                    return v.type == settings::ValueType::String;
                                });
                // A key of text values under a new, trimmed name is the section as it stands.
                const settings::FoldedKey folded{name};
                // The contains test also catches names that meet after trimming: once " View" is
                // stored as "View", a key "View" must merge into it, not get a second entry. Keys
                // with subkeys go value by value too, which brings in their values but not the
                // subkeys.
                if (!onlyText || !section->subKeys().empty() || name.isEmpty() ||
                    name != name.trimmed() || FSectionIndex.contains(folded)) {
                    // An exception from here, for a non-text value or a blank name, leaves the
                    // loop, so the sections after it are not loaded either.
                    LoadSectionValues(*section);
                    continue;
                }
                FSectionIndex.insert(folded, FSettings.size());
                FSettings.push_back(*section);
                // Taking a section over whole bypasses SetSettingValue, so its events are raised
                // here. The previous text is empty because the section is new.
                if (!FOnSettingValueChanged.IsEmpty())
                    for (const settings::RegistryValue& v : section->values())
                        FOnSettingValueChanged.Invoke(name, v.name, QString(), v.text);
            }
        }
    } catch (const std::exception& e) {
        // The logger is null until inject has run, so a load before that fails silently.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("LoadSettingsFromRegistry(\"%s\"; Counter=%d)"),
                {aKeyPath, FCounterLockLoad});
    }
    EndUpdate();
}

// Returns nothing to the caller: a failed save shows only in the log, and the store itself is not
// changed.
void TFxnServiceSettings::SaveSettingsToRegistry(const QString& aKeyPath) {
    BeginUpdate();
    try {
        // The sections go in as they are (shared): the save copies no value.
        settings::RegistryKey content;
        // Sections without values are added too, but the next load skips them, so sections created
        // just by reading do not pile up.
        for (const settings::RegistryKey& section : FSettings)
            content.addSubKey(settings::RegistryKey(section));
        // One atomic replacement of the key: other keys of the file stay as they are on disk.
        QString error;
        // The whole key is replaced, not merged, so a section on disk that the store does not hold
        // is gone after the save.
        const bool saved = FRegistry.edit(
            [&](settings::RegistryKey& root) { root.replaceKey(aKeyPath, content); }, &error);
        if (!saved && FSvcDebugLogging)
            FSvcDebugLogging->LogError(
                QStringLiteral("Key \"%s\" couldn't be Created/Opened. Stopping."), {aKeyPath});
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("SaveSettingsToRegistry(\"%s\")"),
                                           {aKeyPath});
    }
    EndUpdate();
}

namespace services_settings {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnServiceSettings, TFxnServiceSettings>("TFxnServiceSettings");
}
}  // namespace services_settings

}  // namespace fxn

// Options of the build command.
#include "core/Fxn.Cli.Options.Build.h"

namespace fxn {

namespace {

// Splits "name:value" at the first colon; false when nothing is to be stored.
bool SplitOverride(const QString& text, QString& name, QString& value) {
    // Trimming covers the whole text first, and the first colon then decides: "a:b:c" gives name
    // "a" and value "b:c". A text without a colon becomes a name with an empty value, while ":v"
    // has an empty name and stores nothing.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    const int colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        name = trimmed.left(colon);
        value = trimmed.mid(colon + 1);
    } else {
        name = trimmed;
        value.clear();
    }
    return !name.isEmpty();
}

// An empty value must give an empty list, because split() would return one empty entry. Empty
// parts inside a longer value are kept, so "a,,b" gives three entries.
QStringList SplitList(const QString& value) {
    if (value.isEmpty()) return {};
    return value.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

}  // namespace

void TFxnCliOptionsBuild::AddOutputOverride(const QString& aValue) {
    QString name, value;
    if (SplitOverride(aValue, name, value)) FOutputOverrides.Set(name, value);
}

void TFxnCliOptionsBuild::AddTemplateOverride(const QString& aValue) {
    QString name, value;
    if (SplitOverride(aValue, name, value)) FTemplateOverrides.Set(name, value);
}

void TFxnCliOptionsBuild::AddVariableOverride(const QString& aValue) {
    QString name, value;
    if (SplitOverride(aValue, name, value)) FVariableOverrides.Set(name, value);
}

// The list follows the colon: "x:a,b" stores the entries "a" and "b" under "x", and "x" alone
// stores an empty list.
void TFxnCliOptionsBuild::AddStatusOverride(const QString& aValue) {
    QString name, value;
    if (SplitOverride(aValue, name, value)) FStatusesOverrides.Set(name, SplitList(value));
}

void TFxnCliOptionsBuild::AddTagOverride(const QString& aValue) {
    QString name, value;
    if (SplitOverride(aValue, name, value)) FTagOverrides.Set(name, SplitList(value));
}

namespace options_build {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliOptionsBuild, TFxnCliOptionsBuild>("TFxnCliOptionsBuild");
}
}  // namespace options_build

}  // namespace fxn

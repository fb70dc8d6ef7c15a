// The generation context of one build.
#include "templates/u_Cli_GeneratorInfo.h"

#include <QDir>

#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

IFxnGeneratorInfoProject*& defaultProject() {
    static IFxnGeneratorInfoProject* project = nullptr;
    return project;
}

// A text read as an integer; aDefault when it is no decimal number.
int intOr(const QString& text, int aDefault) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : aDefault;
}

// A text read as a Boolean: "true" or "false" in any case, or a number (0 is false); aDefault
// otherwise.
bool boolOr(const QString& text, bool aDefault) {
    const QString t = text.trimmed();
    if (FxnSameTextAscii(t, QStringLiteral("true"))) return true;
    if (FxnSameTextAscii(t, QStringLiteral("false"))) return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    return ok ? v != 0 : aDefault;
}

// The utilities of the global container, when it has them.
IFxnCliServiceUtils* locatorUtils() {
    container::Container& c = container::ServiceLocator::global();
    return c.isBuilt() && c.isRegistered<IFxnCliServiceUtils>() ? &c.resolve<IFxnCliServiceUtils>()
                                                                : nullptr;
}

}  // namespace

TFxnGeneratorInfo::TFxnGeneratorInfo() : TFxnGeneratorInfo(defaultProject(), locatorUtils()) {}

TFxnGeneratorInfo::TFxnGeneratorInfo(IFxnGeneratorInfoProject* aProject,
                                     IFxnCliServiceUtils* aUtils)
    : FSvcUtils(aUtils), FProject(aProject) {}

void TFxnGeneratorInfo::SetDefaultProject(IFxnGeneratorInfoProject* aProject) {
    defaultProject() = aProject;
}

QVariant TFxnGeneratorInfo::GetCustomSettingValue(const QString& aCustomSetting) const {
    const TFxnTemplateVariableInfo* setting = nullptr;
    for (const TFxnTemplateVariableInfo& v : FTemplateInfo.variables)
        if (FxnSameTextAscii(v.id, aCustomSetting) ||
            FxnSameTextAscii(QStringLiteral("var_") + v.id, aCustomSetting)) {
            setting = &v;
            break;
        }
    if (!setting) return QVariant();

    const QString& kind = setting->kind;
    const QString& id = setting->id;
    if (kind == QLatin1String("string") || kind == QLatin1String("libpicture") ||
        kind == QLatin1String("memo") || kind == QLatin1String("enum"))
        return FProject ? FProject->GetItemMetaStringValue(FCurrentBuildId, id, setting->default_)
                        : setting->default_;
    if (kind == QLatin1String("int")) {
        const int def = intOr(setting->default_, 0);
        return FProject ? FProject->GetItemMetaIntValue(FCurrentBuildId, id, def) : def;
    }
    if (kind == QLatin1String("bool")) {
        const bool def = boolOr(setting->default_, true);
        return FProject ? FProject->GetItemMetaBoolValue(FCurrentBuildId, id, def) : def;
    }
    if (kind == QLatin1String("color")) {
        if (!FSvcUtils)
            throw EFxnGeneratorInfo(
                QStringLiteral("No utilities service to read a colour setting."));
        const int def = FSvcUtils->HexToTColor(setting->default_);
        return FProject ? FProject->GetItemMetaIntValue(FCurrentBuildId, id, def) : def;
    }
    return QString();
}

void TFxnGeneratorInfo::SetCurrentFile(const QString& Value) {
    QString file = Value;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Leading slashes and "." and ".." steps go; the leading dot of a name stays (".bashrc").
    for (;;) {
        if (file.startsWith(QLatin1Char('/')))
            file.remove(0, 1);
        else if (file.startsWith(QLatin1String("./")))
            file.remove(0, 2);
        else if (file.startsWith(QLatin1String("../")))
            file.remove(0, 3);
        else if (file == QLatin1String(".") || file == QLatin1String(".."))
            file.clear();
        else
            break;
    }
    // Printing goes to the output folder followed by this name: it must not lead outside it.
    const QString clean = QDir::cleanPath(file);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        throw EFxnGeneratorInfo(
            QStringLiteral("The output file \"%1\" lies outside the output folder.").arg(Value));
    FCurrentFile = file;
}

void TFxnGeneratorInfo::SetCurrentTopic(const QString& Value) {
    FCurrentTopic = Value;
    if (FProject) FProject->SetCurrentTopic(Value);
}

}  // namespace fxn

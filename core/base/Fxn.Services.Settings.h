// The settings store of both deliverables: text values by section and key, kept in memory and
// persisted as one key of the per-user settings tree with one subkey per section.
#pragma once

#include <QHash>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"

namespace fxn {

class IFxnServiceSettings : public virtual IFxnService {
public:
    virtual void LoadSettingsFromRegistry(const QString& aKeyPath) = 0;
    virtual void SaveSettingsToRegistry(const QString& aKeyPath) = 0;
    virtual void ClearAll() = 0;
    virtual void ClearSection(const QString& aSection) = 0;
    virtual void BeginLockLoad() = 0;
    virtual void EndLockLoad() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual bool GetSettingValueAsBool(const QString& aSection, const QString& aKey,
                                       bool aDefaultValue) = 0;
    virtual long double GetSettingValueAsFloat(const QString& aSection, const QString& aKey,
                                               long double aDefaultValue) = 0;
    virtual int GetSettingValueAsInteger(const QString& aSection, const QString& aKey,
                                         int aDefaultValue) = 0;
    // A new list that the caller owns; aDefaultValue may be absent.
    virtual QStringList GetSettingValueAsList(const QString& aSection, const QString& aKey,
                                              const QStringList* aDefaultValue = nullptr) = 0;
    virtual QString GetSettingValueAsString(const QString& aSection, const QString& aKey,
                                            const QString& aDefaultValue) = 0;
    virtual void SetSettingValue(const QString& aSection, const QString& aKey, bool aValue) = 0;
    virtual void SetSettingValue(const QString& aSection, const QString& aKey,
                                 long double aValue) = 0;
    virtual void SetSettingValue(const QString& aSection, const QString& aKey, int aValue) = 0;
    // An absent list stores nothing and fires nothing.
    virtual void SetSettingValue(const QString& aSection, const QString& aKey,
                                 const QStringList* aValue) = 0;
    virtual void SetSettingValue(const QString& aSection, const QString& aKey,
                                 const QString& aValue) = 0;
    virtual void SetSettingValue(const QString& aSection, const QString& aKey,
                                 const QVariant& aValue) = 0;
    // (section as passed, key, previous text, new text)
    virtual TFxnEvent<QString, QString, QString, QString>& OnSettingValueChanged() = 0;

    // Convenience overloads that keep literals and other number types off the Boolean overload.
    void SetSettingValue(const QString& aSection, const QString& aKey, const char* aValue) {
        SetSettingValue(aSection, aKey, QString::fromUtf8(aValue));
    }
    void SetSettingValue(const QString& aSection, const QString& aKey, double aValue) {
        SetSettingValue(aSection, aKey, static_cast<long double>(aValue));
    }
};

// Loading and saving go to the per-user settings tree (platform/settings). A save replaces the
// key atomically with the store's sections, leaving every other key of the file as it is on disk.
class TFxnServiceSettings : public TFxnService, public IFxnServiceSettings {
public:
    FXN_CLASS_NAME(TFxnServiceSettings)

    TFxnServiceSettings();
    void inject(container::Container& c);
    // The settings file used by load and save (default: the current user's).
    void SetRegistryStore(const settings::RegistryStore& aStore) { FRegistry = aStore; }

    void LoadSettingsFromRegistry(const QString& aKeyPath) override;
    void SaveSettingsToRegistry(const QString& aKeyPath) override;
    void ClearAll() override;
    void ClearSection(const QString& aSection) override;
    void BeginLockLoad() override { ++FCounterLockLoad; }
    void EndLockLoad() override {
        FCounterLockLoad = FCounterLockLoad > 0 ? FCounterLockLoad - 1 : 0;
    }
    void BeginUpdate() override { ++FCounterLockUpdate; }
    void EndUpdate() override {
        FCounterLockUpdate = FCounterLockUpdate > 0 ? FCounterLockUpdate - 1 : 0;
    }
    bool GetSettingValueAsBool(const QString& aSection, const QString& aKey,
                               bool aDefaultValue) override;
    long double GetSettingValueAsFloat(const QString& aSection, const QString& aKey,
                                       long double aDefaultValue) override;
    int GetSettingValueAsInteger(const QString& aSection, const QString& aKey,
                                 int aDefaultValue) override;
    QStringList GetSettingValueAsList(const QString& aSection, const QString& aKey,
                                      const QStringList* aDefaultValue = nullptr) override;
    QString GetSettingValueAsString(const QString& aSection, const QString& aKey,
                                    const QString& aDefaultValue) override;
    using IFxnServiceSettings::SetSettingValue;
    void SetSettingValue(const QString& aSection, const QString& aKey, bool aValue) override;
    void SetSettingValue(const QString& aSection, const QString& aKey, long double aValue) override;
    void SetSettingValue(const QString& aSection, const QString& aKey, int aValue) override;
    void SetSettingValue(const QString& aSection, const QString& aKey,
                         const QStringList* aValue) override;
    void SetSettingValue(const QString& aSection, const QString& aKey,
                         const QString& aValue) override;
    void SetSettingValue(const QString& aSection, const QString& aKey,
                         const QVariant& aValue) override;
    TFxnEvent<QString, QString, QString, QString>& OnSettingValueChanged() override {
        return FOnSettingValueChanged;
    }

    int LockLoadCount() const { return FCounterLockLoad; }
    int UpdateCount() const { return FCounterLockUpdate; }
    QStringList SectionNames() const;

    // The text forms of the store (shared with the settings model).
    static QString BoolToText(bool aValue) {
        return aValue ? QStringLiteral("-1") : QStringLiteral("0");
    }
    static bool TextToBool(const QString& aText, bool* ok);
    static QString FloatToText(long double aValue);
    static bool TextToFloat(const QString& aText, long double* aValue);
    static bool TextToInteger(const QString& aText, int* aValue);

private:
    // A section is a key of the settings tree: loading takes the file's keys as they are
    // (shared until one changes) and saving hands them back, without copying a value.
    settings::RegistryKey& FindSection(const QString& aSection);
    const QString* FindValue(const QString& aSection, const QString& aKey);
    void LoadSectionValues(const settings::RegistryKey& aSection);

    std::deque<settings::RegistryKey> FSettings;  // stable references as sections are added
    QHash<settings::FoldedKey, std::size_t> FSectionIndex;  // positions, names without case
    int FCounterLockLoad = 0;
    int FCounterLockUpdate = 0;
    TFxnEvent<QString, QString, QString, QString> FOnSettingValueChanged;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    settings::RegistryStore FRegistry;
};

namespace services_settings {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

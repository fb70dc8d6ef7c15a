// The code editor settings: the default of each setting, and every stored setting applied to a
// code editor control.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnServiceDebugLogging;
class IFxnServiceSettings;

// The settings section of the code editors in the settings store.
extern const char* const kFxnScriptEditorSection;  // "ScriptEditor"

class IFxnCliServiceSynEdit : public virtual IFxnService {
public:
    // Raises "Unkonwn settings Id \"%s\"" for an identifier that is not a setting.
    virtual QVariant GetDefaultSettingValue(const QString& aSettingId) = 0;
    // Applies every setting to a code editor; another object is logged and left alone.
    virtual void SetupSynEdit(QObject* anEditor) = 0;
};

class TFxnCliServiceSynEdit : public TFxnService, public IFxnCliServiceSynEdit {
public:
    FXN_CLASS_NAME(TFxnCliServiceSynEdit)
    void inject(container::Container& c);

    QVariant GetDefaultSettingValue(const QString& aSettingId) override;
    void SetupSynEdit(QObject* anEditor) override;

private:
    bool readBool(const char* id);
    int readInteger(const char* id);
    QString readString(const char* id);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnServiceSettings* FSvcSettings = nullptr;
};

namespace services_components_synedit {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

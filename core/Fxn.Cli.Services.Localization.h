// The interface language: the language chosen for the next start, the active language and its
// web addresses, the installed translation catalogues, locale names and codes, and the request
// to every form and module to apply its texts.
#pragma once

#include <cstdint>
#include <memory>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

class QTranslator;

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceEvents;

// The translated text of a user-interface string (English is built in).
QString FxnTr(const char* text);

// FxnTr under the short name the windows write their many texts with (`using uitext::T;`).
namespace uitext {
inline QString T(const char* aText) {
    return FxnTr(aText);
}
}  // namespace uitext

// Web addresses of the product site in the active language, set by InitLocalizationSystem.
extern QString ProductSiteAddress;
extern QString ContactPageAddress;
extern QString UpdateCheckAddressFormat;
extern QString NewsPageAddress;
extern QString NewsFeedAddress;

// One entry of the language list: a display name and its locale identifier.
struct TFxnLanguageListItem {
    QString name;
    std::uint32_t lcid = 0;
};

class IFxnCliServiceLocalization : public virtual IFxnCliService {
public:
    virtual void ClearRibbonCustomCaptionFromRegistry() = 0;
    // The locale identifier a language code names (0 when none): a full identifier for a
    // language-region code ("de-DE") or a three-letter name ("DEU"), a primary language
    // identifier for a two-letter code ("de").
    virtual std::uint32_t ExtensionToLocale(const QString& aValue) = 0;
    virtual int GetActiveLangId(int aDefaultLangId) = 0;
    virtual QString GetLanguageCode(std::uint32_t aLcid, bool doGetShortFormat) = 0;
    virtual int GetLanguageCodePage(std::uint32_t aLcid) = 0;
    virtual const std::vector<TFxnLanguageListItem>& GetLanguageList() = 0;
    virtual QStringList GetLanguageResourceList() = 0;
    virtual QString GetWindowsLocaleName(std::uint32_t aLocale, bool DoUseNative,
                                         const QString& aCode) = 0;
    virtual void InitLocalizationSystem() = 0;
    virtual bool IsInitialized() = 0;
    virtual void LocalizeFormsAndModules() = 0;
    virtual void SaveAppLocaleToRegistry(const QString& aLocaleCode) = 0;
};

// The per-user key whose values, named by the program's full path, hold the interface language
// chosen for the next start.
inline constexpr const char* kFxnLocalesKey = "Software\\Korvex Software\\Folionix\\Locales";

// Translation catalogues are Qt catalogues beside the program, named "fxn7_<code>.qm" (for
// example fxn7_de.qm or fxn7_de-DE.qm); a second place is "Folionix/Translations" in the
// documents folder. Locale identifiers keep the Windows numbering of the locale table.
class TFxnCliServiceLocalization : public TFxnCliService, public IFxnCliServiceLocalization {
public:
    FXN_CLASS_NAME(TFxnCliServiceLocalization)
    TFxnCliServiceLocalization();
    ~TFxnCliServiceLocalization() override;
    void inject(container::Container& c);

    void ClearRibbonCustomCaptionFromRegistry() override;
    std::uint32_t ExtensionToLocale(const QString& aValue) override;
    int GetActiveLangId(int aDefaultLangId) override;
    QString GetLanguageCode(std::uint32_t aLcid, bool doGetShortFormat) override;
    int GetLanguageCodePage(std::uint32_t aLcid) override { return -1; }
    const std::vector<TFxnLanguageListItem>& GetLanguageList() override { return FLanguageList; }
    QStringList GetLanguageResourceList() override;
    QString GetWindowsLocaleName(std::uint32_t aLocale, bool DoUseNative,
                                 const QString& aCode) override;
    void InitLocalizationSystem() override;
    bool IsInitialized() override { return FInitialized; }
    void LocalizeFormsAndModules() override;
    void SaveAppLocaleToRegistry(const QString& aLocaleCode) override;

    // The language override in force for this run (empty: none).
    QString OverrideCode() const { return FOverrideCode; }
    // The value name of this program under the locales key.
    static QString ProgramValueName();

private:
    IFxnCliOptionsSettings* FSettings = nullptr;
    IFxnCliServiceEvents* FEvents = nullptr;
    bool FInitialized = false;
    QString FOverrideCode;
    std::vector<TFxnLanguageListItem> FLanguageList;
    std::unique_ptr<QTranslator> FTranslator;
};

namespace services_localization {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

// The dictionary manager: the spell-check dictionaries found in Debian's Hunspell folder and in
// the system and user dictionaries folders, the user's word list, the active set by locale id
// (kept in the open project), live spelling around bulk work, and the installation of
// dictionary extension packages.
#pragma once

#include <map>
#include <memory>
#include <QString>

#include "core/Fxn.Cli.Dictionaries.h"
#include "platform/container/Container.h"
#include "platform/zip/ZipArchive.h"

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceEvents;
class IFxnCliServiceLocalization;
class IFxnCliServiceUserNotification;
class IFxnServiceDebugLogging;
class IFxnServiceFiles;

class TFxnDictionaries : public IFxnDictionaries {
public:
    // Services from the service locator, the spell checker and its set-up. Sets the settings
    // hook FxnReloadDictionaries while it lives.
    TFxnDictionaries();
    ~TFxnDictionaries() override;
    TFxnDictionaries(const TFxnDictionaries&) = delete;
    TFxnDictionaries& operator=(const TFxnDictionaries&) = delete;

    // Rebuilds the list from the folders. The locales active before stay active when still
    // installed, and the project's list is not rewritten.
    bool ReloadDictionaries() override;
    void ClearDictionaries() override;
    void DisableAllDictionaries() override;
    bool EnableDictionary(std::uint32_t aLocaleId, bool DisabledOthers) override;
    bool EnableDictionaries(const QStringList& aLocalIdList, bool DisabledOthers) override;
    void SwitchDictionaryStatus(std::uint32_t aLocalId) override;
    int GetDictionariesCount() override;
    int GetActiveDictionariesCount() override;
    TFxnDictionaryInfoArray GetDictionariesList() override;
    TFxnDictionaryInfoArray GetActiveDictionariesList() override;
    TFxnDictionaryInfo GetDictionaryInfo(std::uint32_t aLocalId) override;
    // Installs a dictionary extension package into the user dictionaries folder and reloads.
    bool InstallOOoDictionay(const QString& aFileName) override;
    void NotifyActiveDictionariesChange(void* Sender, bool SaveToProject) override;
    void SaveActiveDictionariesToProject() override;
    void PauseLiveSpell() override;
    void UpdateLiveSpell() override;
    spelling::SpellChecker& _SpellChecker() override { return *FSpellChecker; }

    // Reads the ".info" files of one folder into the map; for one locale the last read wins.
    void ScanDictionaryFolder(const QString& aFolder);
    // Reads the "NAME.aff" and "NAME.dic" pairs of a Hunspell folder whose NAME, with "-" for
    // "_", is a code of the locale table.
    void ScanHunspellFolder(const QString& aFolder);

    // Debian's Hunspell folder, read before the program's folders; tests point it elsewhere
    // (an empty path reads none).
    static void SetHunspellFolder(const QString& aFolder);
    static QString HunspellFolder();

    // Caps on one dictionary package.
    static constexpr zip::Limits kPackageLimits{10000, std::int64_t{256} * 1024 * 1024};

private:
    void DoInitSpellChecker();
    void DoClearDictionaries(bool SaveToProject);
    void FixUserDictionary();
    std::vector<std::uint32_t> ActiveLocales() const;
    QString LanguageName(std::uint32_t aLocaleId);
    TFxnDictionaryInfo EntryOf(std::uint32_t aLocaleId) const;
    void NotifyError(const QString& aMessage);

    bool OOoExtractZipFile(const QString& aPackage, const QString& aFolder);
    bool OOoLoadXcuFile(const QString& aFileName, QString& aLocations, QString& aLocales);
    bool OOoInstallFiles(const QString& aPackage, const QString& aFolder, const QString& aLocations,
                         const QString& aLocales);

    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnServiceFiles* FSvcFiles = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
    IFxnCliServiceLocalization* FSvcLocalization = nullptr;
    std::map<std::uint32_t, TFxnDictionaryInfo> FDictionaryList;
    std::unique_ptr<spelling::SpellChecker> FSpellChecker;
    bool FUpdatingLiveSpell = false;
};

namespace analyzer_dictionaries {
// Lets the data connection create the dictionary manager.
void RegisterTypes(container::Container& c);
}  // namespace analyzer_dictionaries

}  // namespace fxn

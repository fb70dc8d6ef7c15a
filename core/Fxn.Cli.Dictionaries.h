// The spell-check dictionaries as the layers below the dictionary manager see them: the record
// of one installed dictionary, the manager's interface, the factory through which the data
// connection creates the manager, and the editor side of live spelling that the shell provides.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace fxn {

namespace spelling {
class SpellChecker;
}

// One installed spell-check dictionary.
struct TFxnDictionaryInfo {
    QString name;  // from the ".info" file; the language name in the lists
    QString description;
    QString author;
    QDateTime updated;
    std::uint32_t localeid = 0;  // Windows locale id
    QString dictionaryfile;      // full path of the ".dic" file
    QString grammarfile;         // full path of the ".aff" file
    bool active = false;         // filled by the list operations only
};
using TFxnDictionaryInfoArray = std::vector<TFxnDictionaryInfo>;

// The dictionary manager: one instance for the life of the data connection.
class IFxnDictionaries {
public:
    virtual ~IFxnDictionaries() = default;

    virtual bool ReloadDictionaries() = 0;
    virtual void ClearDictionaries() = 0;
    virtual void DisableAllDictionaries() = 0;
    virtual bool EnableDictionary(std::uint32_t aLocaleId, bool DisabledOthers) = 0;
    virtual bool EnableDictionaries(const QStringList& aLocalIdList, bool DisabledOthers) = 0;
    virtual void SwitchDictionaryStatus(std::uint32_t aLocalId) = 0;
    virtual int GetDictionariesCount() = 0;
    virtual int GetActiveDictionariesCount() = 0;
    virtual TFxnDictionaryInfoArray GetDictionariesList() = 0;
    virtual TFxnDictionaryInfoArray GetActiveDictionariesList() = 0;
    virtual TFxnDictionaryInfo GetDictionaryInfo(std::uint32_t aLocalId) = 0;
    virtual bool InstallOOoDictionay(const QString& aFileName) = 0;
    virtual void NotifyActiveDictionariesChange(void* Sender, bool SaveToProject) = 0;
    virtual void SaveActiveDictionariesToProject() = 0;
    virtual void PauseLiveSpell() = 0;
    virtual void UpdateLiveSpell() = 0;
    // The spell checker that checks words, adds them to the user dictionary and holds the word
    // rules.
    virtual spelling::SpellChecker& _SpellChecker() = 0;
};

// Made by the layer that holds the manager; the data connection calls it at its place among
// the objects it creates. Without a factory there is no manager.
using TFxnDictionariesFactory = std::unique_ptr<IFxnDictionaries> (*)();
void SetDictionariesFactory(TFxnDictionariesFactory aFactory);
std::unique_ptr<IFxnDictionaries> CreateDictionaries();

// The editor side of live spelling, provided by the shell while it has editors.
class IFxnLiveSpellHost {
public:
    enum class TCurrentControl { None, FocusedRichEditor, Other };
    virtual ~IFxnLiveSpellHost() = default;
    // The current control of the rich-text action panel.
    virtual TCurrentControl GetCurrentControl() = 0;
    // Clears the live-spelling marks of the current control when it is a rich-text editor.
    virtual void ClearLiveSpellMarks() = 0;
    // Starts the focused editor's own live spelling.
    virtual void StartLiveSpell() = 0;
};
void SetLiveSpellHost(IFxnLiveSpellHost* aHost);
IFxnLiveSpellHost* GetLiveSpellHost();

}  // namespace fxn

// The dictionary manager and the installation of dictionary extension packages.
#include "analyzer/u_Cli_Func_Dictionaries.h"

#include <algorithm>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "analyzer/u_Cli_Xml_OOoDictionaries.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/dataset/MemTable.h"
#include "platform/spelling/SpellChecker.h"
#include "templates/Fxn.Cli.IniDocument.h"

namespace fxn {

namespace {

// Shared by all instances; a new value takes effect at the next ReloadDictionaries().
QString gHunspellFolder = QStringLiteral("/usr/share/hunspell");

// Size limits checked before a file is read into memory: 8 MiB for the package's description and 1
// MiB for an ".info" file. A file of exactly the limit is still accepted.
constexpr qint64 kMaxXcuBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxInfoBytes = 1024 * 1024;
const QString kXcuName = QStringLiteral("dictionaries.xcu");

QString BoolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The text with each "%s" replaced, in order, by the next argument.
QString Fmt(const QString& aText, const QStringList& anArgs) {
    // The search moves on through the original text, so a "%s" inside an argument is not replaced
    // in turn. "%s of %s" with 1 and 3 gives "1 of 3"; surplus arguments are dropped and surplus
    // marks stay as they are.
    QString out;
    qsizetype from = 0;
    for (const QString& arg : anArgs) {
        const qsizetype at = aText.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        out += aText.mid(from, at - from) + arg;
        from = at + 2;
    }
    return out + aText.mid(from);
}

// The settings path is joined without a separator, so it has to end with one.
QString UserDictionaryFile(IFxnCliOptionsSettings& aSettings) {
    return aSettings.GetDictionariesUserPath() + QStringLiteral("custom.dic");
}

// The row of the locale table whose code is exactly this one.
int LcidOfExactCode(const QString& aCode) {
    // The table is compared in lower case, so "en-US" is looked up as "en-us". No near match is
    // tried: an unknown code gives 0, which the folder scan takes as a reason to skip the file.
    const QString code = aCode.toLower();
    for (const TFxnLocaleInfo& row : LocaleTable())
        if (row.Name == code) return row.Lcid;
    return 0;
}

// The date of an ".info" file: yyyy-mm-dd, else now.
QDateTime InfoDate(const QString& aText) {
    const QDate d = QDate::fromString(aText.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime::currentDateTime();
}

// Removes a file, or answers why it could not.
bool RemoveIfThere(const QString& aPath, QString& anError) {
    // exists() follows links and answers false for a link whose target is gone. The second test
    // catches that case, since such a link would still occupy the name.
    if (!QFileInfo::exists(aPath) && !QFileInfo(aPath).isSymLink()) return true;
    QFile f(aPath);
    if (f.remove()) return true;
    anError = QStringLiteral("\"%1\": %2").arg(aPath, f.errorString());
    return false;
}

}  // namespace

// Sets the folder only; nothing is scanned until the next reload.
void TFxnDictionaries::SetHunspellFolder(const QString& aFolder) {
    gHunspellFolder = aFolder;
}
QString TFxnDictionaries::HunspellFolder() {
    return gHunspellFolder;
}

// Services are resolved once and kept as plain pointers, so they must outlive this object. The
// checker is created and configured here but holds no dictionary until ReloadDictionaries() runs.
TFxnDictionaries::TFxnDictionaries() {
    auto& locator = container::ServiceLocator::global();
    FOptionsSettings = &locator.resolve<IFxnCliOptionsSettings>();
    FSvcDebugLogging = &locator.resolve<IFxnServiceDebugLogging>();
    FSvcEvents = &locator.resolve<IFxnCliServiceEvents>();
    FSvcFiles = &locator.resolve<IFxnServiceFiles>();
    FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
    FSvcLocalization = &locator.resolve<IFxnCliServiceLocalization>();
    FSpellChecker = std::make_unique<spelling::SpellChecker>();
    DoInitSpellChecker();
    // A global hook that lets other code ask for a reload without knowing this class. It captures
    // this object, which is why the destructor has to reset it.
    FxnReloadDictionaries = [this] { ReloadDictionaries(); };
}

TFxnDictionaries::~TFxnDictionaries() {
    // Cleared first, so that no reload can reach an object that is being taken down.
    FxnReloadDictionaries = nullptr;
    FSpellChecker->Clear();
}

// Dictionaries load when enabled, on the calling thread; check-as-you-type starts active.
void TFxnDictionaries::DoInitSpellChecker() {
    FSpellChecker->SetCheckAsYouType(true);
    // Errors of the checker go to the log rather than to a message box.
    FSpellChecker->OnError = [this](const QString& aText) {
        FSvcDebugLogging->LogError(QStringLiteral("TFxnDictionaries: %s"), {aText});
    };
}

void TFxnDictionaries::NotifyError(const QString& aMessage) {
    FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
}

// Ids of the enabled language dictionaries in the checker's order. The user dictionary is left out
// because it belongs to no language and is switched by FixUserDictionary().
std::vector<std::uint32_t> TFxnDictionaries::ActiveLocales() const {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < FSpellChecker->Count(); ++i)
        if (!FSpellChecker->IsUserDictionary(i) && FSpellChecker->Enabled(i))
            ids.push_back(FSpellChecker->Language(i));
    return ids;
}

QString TFxnDictionaries::LanguageName(std::uint32_t aLocaleId) {
    return FSvcLocalization->GetWindowsLocaleName(aLocaleId, false, QString());
}

TFxnDictionaryInfo TFxnDictionaries::EntryOf(std::uint32_t aLocaleId) const {
    // Uses find() so that asking for an unknown id neither fails nor adds an entry; the caller
    // gets a default entry instead.
    const auto it = FDictionaryList.find(aLocaleId);
    return it == FDictionaryList.end() ? TFxnDictionaryInfo{} : it->second;
}

// ---- Loading --------------------------------------------------------------------------------

void TFxnDictionaries::ScanHunspellFolder(const QString& aFolder) {
    // Looks for pairs of ".aff" and ".dic" files named after a locale and enters each pair under
    // its locale id. A folder that is not there is no error, as the system may have no such
    // dictionaries.
    if (aFolder.isEmpty()) return;
    const QDir dir(aFolder);
    if (!dir.exists()) return;
    for (const QFileInfo& aff :
         dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable, QDir::Name)) {
        const QString base = aff.completeBaseName();
        const QString dic = dir.filePath(base + QStringLiteral(".dic"));
        // An ".aff" file without its word list is of no use to the checker and is skipped.
        if (!QFileInfo(dic).isFile()) continue;
        // File names use an underscore where the locale table uses a hyphen: "en_US" is looked up
        // as "en-US". Names that match no row exactly are skipped.
        const int lcid = LcidOfExactCode(QString(base).replace(QLatin1Char('_'), QLatin1Char('-')));
        if (lcid <= 0) continue;
        TFxnDictionaryInfo info;
        info.name = base;
        info.updated = QDateTime::currentDateTime();
        info.localeid = static_cast<std::uint32_t>(lcid);
        info.dictionaryfile = dic;
        info.grammarfile = dir.filePath(aff.fileName());
        // One dictionary per locale id: a later find replaces an earlier one, within a folder and
        // between folders.
        FDictionaryList[info.localeid] = info;
    }
}

// Reads each ".info" file and enters the dictionary it describes once for each locale it lists.
// The word files are not checked here; their names follow from that of the ".info" file.
void TFxnDictionaries::ScanDictionaryFolder(const QString& aFolder) {
    const QDir dir(aFolder);
    if (aFolder.isEmpty() || !dir.exists()) return;
    for (const QFileInfo& file :
         dir.entryInfoList({QStringLiteral("*.info")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        // A description that cannot be read is left out; the others still load.
        if (file.size() > kMaxInfoBytes) {
            FSvcDebugLogging->LogError(QStringLiteral("TFxnDictionaries: \"%s\" is too large"),
                                       {file.filePath()});
            continue;
        }
        TFxnIniDocument ini;
        try {
            ini = TFxnIniDocument::Load(file.filePath());
        } catch (const std::exception& e) {
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnDictionaries.ScanDictionaryFolder(\"%s\")"), {aFolder});
            continue;
        }
        const QString section = QStringLiteral("dictionary");
        // The three files of a dictionary share one stem: "german.info" leads to "german.dic" and
        // "german.aff". OOoInstallFiles() relies on this when it names what it installs.
        const QString stem = file.path() + QLatin1Char('/') + file.completeBaseName();
        // A locale value of "1031,3079" makes two entries that share the same word files, so each
        // language can be enabled separately.
        for (const QString& id :
             ini.ReadString(section, QStringLiteral("locale")).split(QLatin1Char(','))) {
            bool ok = false;
            const uint value = id.trimmed().toUInt(&ok);
            TFxnDictionaryInfo info;
            info.name = ini.ReadString(section, QStringLiteral("name"));
            info.description = ini.ReadString(section, QStringLiteral("description"));
            info.author = ini.ReadString(section, QStringLiteral("author"));
            info.updated = InfoDate(ini.ReadString(section, QStringLiteral("updated")));
            info.localeid = ok ? value : 0;
            info.dictionaryfile = stem + QStringLiteral(".dic");
            info.grammarfile = stem + QStringLiteral(".aff");
            FDictionaryList[info.localeid] = info;
        }
    }
}

bool TFxnDictionaries::ReloadDictionaries() {
    try {
        // Has to be taken before the clearing below, which empties the checker and would leave
        // nothing to restore.
        const std::vector<std::uint32_t> before = ActiveLocales();
        // Passes false because the set is empty just for a moment; saving now would overwrite the
        // project's choice with an empty list.
        DoClearDictionaries(false);
        // The order sets the priority: for the same locale id the system path replaces a hunspell
        // dictionary, and the user path, scanned last, replaces both.
        ScanHunspellFolder(gHunspellFolder);
        ScanDictionaryFolder(FOptionsSettings->GetDictionariesSystemPath());
        ScanDictionaryFolder(FOptionsSettings->GetDictionariesUserPath());
        for (const auto& [id, info] : FDictionaryList)
            FSpellChecker->AddDictionary(id, info.grammarfile, info.dictionaryfile);
        // Added again on each reload because clearing removes the user dictionary along with the
        // language ones.
        FSpellChecker->AddUserDictionary(UserDictionaryFile(*FOptionsSettings), true);
        // What was active before stays active where it is still installed.
        for (std::uint32_t id : before)
            for (int i = 0; i < FSpellChecker->Count(); ++i)
                if (!FSpellChecker->IsUserDictionary(i) && FSpellChecker->Language(i) == id)
                    FSpellChecker->SetEnabled(i, true);
        UpdateLiveSpell();
        // The restored set is announced but not saved, since a reload is no new choice of
        // languages.
        NotifyActiveDictionariesChange(this, false);
        return true;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnDictionaries.ReloadDictionaries"));
        // Rethrown after logging, so the method returns true or throws; it has no false result.
        throw;
    }
}

void TFxnDictionaries::ClearDictionaries() {
    // Unlike the clearing within a reload, this is a lasting change and is written to the project.
    DoClearDictionaries(true);
}

void TFxnDictionaries::DoClearDictionaries(bool SaveToProject) {
    try {
        // Live checking stops before entries vanish, so that it does not run over a list being
        // taken apart.
        PauseLiveSpell();
        FDictionaryList.clear();
        // Counts down because deleting an entry shifts those after it; going up would skip every
        // second one.
        for (int i = FSpellChecker->Count() - 1; i >= 0; --i) {
            FSpellChecker->SetEnabled(i, false);
            FSpellChecker->Delete(i);
        }
        NotifyActiveDictionariesChange(this, SaveToProject);
    } catch (const std::exception& e) {
        // Logged but not rethrown, so a reload goes on after a failed clearing.
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnDictionaries.ClearDictionaries"));
    }
}

// ---- The active set -------------------------------------------------------------------------

void TFxnDictionaries::DisableAllDictionaries() {
    try {
        PauseLiveSpell();
        // The user dictionary is skipped here because its state follows from what is installed,
        // not from what is enabled.
        for (int i = FSpellChecker->Count() - 1; i >= 0; --i)
            if (!FSpellChecker->IsUserDictionary(i)) FSpellChecker->SetEnabled(i, false);
        NotifyActiveDictionariesChange(this, true);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e,
                                       QStringLiteral("TFxnDictionaries.DisableAllDictionaries"));
        throw;
    }
}

bool TFxnDictionaries::EnableDictionary(std::uint32_t aLocaleId, bool DisabledOthers) {
    try {
        // The methods that change the active set share one order: pause live checking, switch the
        // dictionaries, then update the project and the listeners.
        PauseLiveSpell();
        // Tells the caller whether a dictionary for this locale is installed. If none is and
        // DisabledOthers is set, the others are still switched off.
        bool found = false;
        for (int i = 0; i < FSpellChecker->Count(); ++i) {
            if (FSpellChecker->IsUserDictionary(i)) continue;
            if (FSpellChecker->Language(i) == aLocaleId) {
                FSpellChecker->SetEnabled(i, true);
                found = true;
            } else if (DisabledOthers) {
                FSpellChecker->SetEnabled(i, false);
            }
        }
        UpdateLiveSpell();
        NotifyActiveDictionariesChange(this, true);
        return found;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e,
                                       QStringLiteral("TFxnDictionaries.EnableDictionary(%d, %s)"),
                                       {aLocaleId, BoolText(DisabledOthers)});
        throw;
    }
}

bool TFxnDictionaries::EnableDictionaries(const QStringList& aLocalIdList, bool DisabledOthers) {
    try {
        PauseLiveSpell();
        int activated = 0;
        for (int i = 0; i < FSpellChecker->Count(); ++i) {
            if (FSpellChecker->IsUserDictionary(i)) continue;
            // Ids are compared as decimal text, the form in which
            // SaveActiveDictionariesToProject() stores them; "01031" or " 1031" would not match
            // 1031.
            if (aLocalIdList.contains(QString::number(FSpellChecker->Language(i)))) {
                FSpellChecker->SetEnabled(i, true);
                ++activated;
            } else if (DisabledOthers) {
                FSpellChecker->SetEnabled(i, false);
            }
        }
        UpdateLiveSpell();
        NotifyActiveDictionariesChange(this, true);
        // True when each listed id was found. With 1031 and 1033 requested and just 1031
        // installed, 1 is compared with 2 and the result is false, though 1031 stays enabled. An
        // id listed twice also gives false, as it is activated once; an empty list gives true.
        return activated == aLocalIdList.size();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.EnableDictionaries(LIST, %s)"),
            {BoolText(DisabledOthers)});
        throw;
    }
}

void TFxnDictionaries::SwitchDictionaryStatus(std::uint32_t aLocalId) {
    try {
        PauseLiveSpell();
        for (int i = 0; i < FSpellChecker->Count(); ++i) {
            if (FSpellChecker->IsUserDictionary(i) || FSpellChecker->Language(i) != aLocalId)
                continue;
            // Flips the first entry of this locale and stops. For an id that is not installed
            // nothing changes, but the set is still saved and announced.
            FSpellChecker->SetEnabled(i, !FSpellChecker->Enabled(i));
            break;
        }
        UpdateLiveSpell();
        NotifyActiveDictionariesChange(this, true);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.SwitchDictionaryStatus(%d)"), {aLocalId});
        throw;
    }
}

int TFxnDictionaries::GetDictionariesCount() {
    const int n = FSpellChecker->Count();
    // One is taken off for the user dictionary, so two languages plus that one give 2. The test
    // for 0 covers the time after clearing, when the user dictionary is gone as well.
    return n > 0 ? n - 1 : 0;
}

int TFxnDictionaries::GetActiveDictionariesCount() {
    int n = 0;
    for (int i = 0; i < FSpellChecker->Count(); ++i)
        if (FSpellChecker->Enabled(i)) ++n;
    // Here too one is taken off for the user dictionary, which FixUserDictionary() keeps enabled
    // while a language dictionary is installed. One enabled language gives 2 - 1 = 1; the user
    // dictionary alone gives 0.
    return n > 0 ? n - 1 : 0;
}

TFxnDictionaryInfoArray TFxnDictionaries::GetDictionariesList() {
    try {
        TFxnDictionaryInfoArray list;
        for (int i = 0; i < FSpellChecker->Count(); ++i) {
            if (FSpellChecker->IsUserDictionary(i)) continue;
            TFxnDictionaryInfo info = EntryOf(FSpellChecker->Language(i));
            // The name from the file is replaced by the language's name, which is also what the
            // list is sorted by.
            info.name = LanguageName(FSpellChecker->Language(i));
            info.active = FSpellChecker->Enabled(i);
            list.push_back(std::move(info));
        }
        // Compares with case, so capital letters sort before small ones; entries with equal names
        // keep the checker's order.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
        });
        return list;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnDictionaries.GetDictionariesList"));
        throw;
    }
}

TFxnDictionaryInfoArray TFxnDictionaries::GetActiveDictionariesList() {
    try {
        TFxnDictionaryInfoArray list;
        // Follows the checker's order and is not sorted, unlike GetDictionariesList().
        for (std::uint32_t id : ActiveLocales()) {
            TFxnDictionaryInfo info = EntryOf(id);
            info.name = LanguageName(id);
            info.active = true;
            list.push_back(std::move(info));
        }
        return list;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.GetActiveDictionariesList"));
        throw;
    }
}

TFxnDictionaryInfo TFxnDictionaries::GetDictionaryInfo(std::uint32_t aLocalId) {
    try {
        // Starts from the stored entry, marked inactive, and returns the active one instead if the
        // locale is enabled. An id that is not installed yields a default entry, not an error.
        TFxnDictionaryInfo info = EntryOf(aLocalId);
        info.active = false;
        for (const TFxnDictionaryInfo& active : GetActiveDictionariesList())
            if (active.localeid == aLocalId) return active;
        return info;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnDictionaries.GetDictionaryInfo(%d)"),
                                       {aLocalId});
        throw;
    }
}

// The user dictionary is active exactly while a language dictionary is installed.
void TFxnDictionaries::FixUserDictionary() {
    int user = -1;
    for (int i = 0; i < FSpellChecker->Count(); ++i)
        if (FSpellChecker->IsUserDictionary(i)) user = i;
    if (user < 0) return;
    // The user dictionary is itself one of the entries, so a count above 1 means that at least one
    // language is installed.
    const bool others = FSpellChecker->Count() > 1;
    // Touches the checker only when the state differs, which spares it a needless switch.
    if (FSpellChecker->Enabled(user) != others) FSpellChecker->SetEnabled(user, others);
}

void TFxnDictionaries::NotifyActiveDictionariesChange(void* Sender, bool SaveToProject) {
    try {
        // The order matters: the user dictionary is put right first, then the set is saved, and
        // listeners are called last, so they find the final state in both the checker and the
        // project.
        FixUserDictionary();
        if (SaveToProject) SaveActiveDictionariesToProject();
        FSvcEvents->OnActiveDictionariesChange().Invoke();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.NotifyActiveDictionariesChange(SENDER, %s)"),
            {BoolText(SaveToProject)});
        throw;
    }
}

void TFxnDictionaries::SaveActiveDictionariesToProject() {
    try {
        void* table = nullptr;
        // The table is requested through an event whose handler fills in the pointer. It is passed
        // untyped and cast below, so the handler must supply a TDAMemTable.
        FSvcEvents->OnDataTableNeeded().Invoke(QStringLiteral("projectsmeta"), false, table);
        auto* connection = TmodDataConnection::Instance();
        // With no open table, no connection or a busy project there is nowhere to save, and the
        // call ends quietly. The enabled dictionaries remain as they are in the checker.
        if (!table || !static_cast<dataset::TDAMemTable*>(table)->Active() || !connection ||
            connection->Projects().GetProjectBusy())
            return;
        // Saves the complete set each time, as decimal ids, so an empty list records that no
        // language is active.
        TFxnStringList ids;
        for (std::uint32_t id : ActiveLocales()) ids.Items << QString::number(id);
        connection->ProjectsMeta().SetItemMetaListValue(
            connection->Projects().GetProjectId(), QStringLiteral("ActiveDictionaryList"), &ids);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.SaveActiveDictionariesToProject"));
        throw;
    }
}

// ---- Live spelling --------------------------------------------------------------------------

void TFxnDictionaries::PauseLiveSpell() {
    // Removes the marks and stops checking as you type. Failures are logged and not passed on, so
    // trouble in the editor cannot block a change of dictionaries.
    try {
        if (IFxnLiveSpellHost* host = GetLiveSpellHost()) host->ClearLiveSpellMarks();
        FSpellChecker->SetCheckAsYouType(false);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnDictionaries.PauseLiveSpell"));
    }
}

void TFxnDictionaries::UpdateLiveSpell() {
    // The host is called below and may lead back here; the flag makes such a nested call return at
    // once instead of recursing.
    if (FUpdatingLiveSpell) return;
    FUpdatingLiveSpell = true;
    try {
        if (IFxnLiveSpellHost* host = GetLiveSpellHost()) {
            switch (host->GetCurrentControl()) {
                case IFxnLiveSpellHost::TCurrentControl::None:
                    FSpellChecker->SetCheckAsYouType(true);
                    break;
                case IFxnLiveSpellHost::TCurrentControl::FocusedRichEditor:
                    // A focused rich editor is checked by the host itself, so the checker's own
                    // check-as-you-type is off there and on in the other two cases.
                    FSpellChecker->SetCheckAsYouType(false);
                    // With no language enabled the count is 0 and live checking is not started, as
                    // it would have no word list to check against.
                    if (GetActiveDictionariesCount() >= 1) host->StartLiveSpell();
                    break;
                case IFxnLiveSpellHost::TCurrentControl::Other:
                    host->ClearLiveSpellMarks();
                    FSpellChecker->SetCheckAsYouType(true);
                    break;
            }
        }
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnDictionaries.UpdateLiveSpell"));
    }
    // Reached after a logged exception too, because the handler above does not rethrow; a flag
    // left set would disable later updates.
    FUpdatingLiveSpell = false;
}

// ---- Installing a package -------------------------------------------------------------------

bool TFxnDictionaries::InstallOOoDictionay(const QString& aFileName) {
    try {
        // Runs the steps in order: unpack, read the description, copy the word files, reload. Each
        // step needs the result of the one before, and the first that fails ends the installation
        // before anything is reloaded.
        if (!QFileInfo(aFileName).isFile()) {
            NotifyError(
                FxnTr("The specified dictionary can't be found. Please make sure the "
                      "dictionary file exists and is readable."));
            return false;
        }
        // A fresh private folder of this install only, removed with everything in it.
        const QString volatileBase = FSvcFiles->TempPath_GetVolatile(QString());
        // Qt replaces the X characters with random ones, so parallel installs get separate
        // folders. The object has to live until OOoInstallFiles() has copied from it, since its
        // destructor deletes the folder.
        QTemporaryDir unpacked(volatileBase.isEmpty() ? QDir::tempPath() + "/fxn-oxt-XXXXXX"
                                                      : volatileBase + "oxt-XXXXXX");
        if (!unpacked.isValid() || !OOoExtractZipFile(aFileName, unpacked.path())) {
            NotifyError(
                FxnTr("The specified dictionary file couldn't be extracted. Please make "
                      "sure to specify a valid OpenOffice.org dictionary file."));
            return false;
        }
        QString locations, locales;
        if (!OOoLoadXcuFile(unpacked.filePath(kXcuName), locations, locales)) return false;
        if (!OOoInstallFiles(aFileName, unpacked.path(), locations, locales)) return false;
        return ReloadDictionaries();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.InstallOOoDictionay(\"%s\")"), {aFileName});
        throw;
    }
}

bool TFxnDictionaries::OOoExtractZipFile(const QString& aPackage, const QString& aFolder) {
    try {
        // Extraction runs under kPackageLimits. A failure is logged and turned into false here,
        // and the caller shows the message.
        zip::ExtractAll(aPackage, aFolder, kPackageLimits);
        return true;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e,
            QStringLiteral(
                "TFxnDictionaries.InstallOOoDictionay.OOoExtractZipFile(\"%s\", \"%s\")"),
            {aPackage, aFolder});
        return false;
    }
}

bool TFxnDictionaries::OOoLoadXcuFile(const QString& aFileName, QString& aLocations,
                                      QString& aLocales) {
    // Fills aLocations and aLocales from the package's description, both as lists separated by
    // blanks. True means that both are non-blank; whether files and locales exist is checked later
    // by OOoInstallFiles().
    if (!QFileInfo(aFileName).isFile()) {
        NotifyError(Fmt(FxnTr("The specified dictionary is invalid. The %s file does not exist."),
                        {kXcuName}));
        return false;
    }
    std::unique_ptr<TXMLComponentdataType> root;
    try {
        QFile file(aFileName);
        // Tested before readAll(), so an oversized file is never loaded. The exceptions thrown
        // here end in the handler below, which gives one message for all load errors.
        if (file.size() > kMaxXcuBytes)
            throw EFxnXcuParseError(QStringLiteral("dictionaries.xcu is too large"));
        if (!file.open(QIODevice::ReadOnly)) throw EFxnXcuParseError(file.errorString());
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        // Drops the namespace prefix so that names can be matched plainly: "oor:name" becomes
        // "name". It has to happen before the text is bound.
        text.remove(QStringLiteral("oor:"));
        root = BindComponentData(text);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnDictionaries.InstallOOoDictionay.OOoLoadXcuFile(\"%s\")"),
            {aFileName});
        NotifyError(Fmt(FxnTr("The specified dictionary couldn't be loaded: error while loading "
                              "the %s file."),
                        {kXcuName}));
        return false;
    }
    // Both levels must be there, because the next step takes the first child without testing
    // again.
    if (!root->node || root->node->node.Count() == 0) {
        NotifyError(Fmt(FxnTr("The specified dictionary couldn't be loaded: the %s file "
                              "structure is invalid."),
                        {kXcuName}));
        return false;
    }
    const TXMLNodeTypeList& third = root->node->node[0].node;
    for (int i = 0; i < third.Count(); ++i) {
        // A package may also describe other formats; the first spelling entry decides and later
        // ones are not looked at.
        if (third[i].PropValue(QStringLiteral("Format")) != QLatin1String("DICT_SPELL")) continue;
        aLocations = third[i].PropValue(QStringLiteral("Locations"));
        aLocales = third[i].PropValue(QStringLiteral("Locales"));
        return !aLocations.trimmed().isEmpty() && !aLocales.trimmed().isEmpty();
    }
    return false;
}

bool TFxnDictionaries::OOoInstallFiles(const QString& aPackage, const QString& aFolder,
                                       const QString& aLocations, const QString& aLocales) {
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Gathers the locale ids as text without repeats. Codes that map to 1033, 2057 and 1033 are
    // later written as "1033,2057". Unknown codes are dropped, and the installation fails only if
    // none remains.
    QStringList ids;
    for (const QString& code : aLocales.split(blanks, Qt::SkipEmptyParts)) {
        const int lcid = GetLocaleInfoByCode(code).Lcid;
        if (lcid > 0 && !ids.contains(QString::number(lcid))) ids << QString::number(lcid);
    }
    if (ids.isEmpty()) {
        NotifyError(Fmt(FxnTr("The locales specified by this dictionary are invalid or unknown: "
                              "\"%s\"."),
                        {aLocales}));
        return false;
    }
    const QString userFolder = FOptionsSettings->GetDictionariesUserPath();
    // Installed files are named after the package, not after the files inside it, so installing a
    // package of the same name again replaces the earlier files.
    const QString base = QFileInfo(aPackage).completeBaseName();
    QString error;
    if (base.isEmpty()) error = QStringLiteral("the package's file name has no base name");
    // The canonical path has links resolved, and the closing slash makes the prefix test exact:
    // "/tmp/a/" does not match a file in "/tmp/ab".
    const QString root = QFileInfo(aFolder).canonicalFilePath() + QLatin1Char('/');
    // Copied under temporary names first; renamed into place once every copy succeeded.
    struct Staged {
        QString Part;
        QString Final;
    };
    std::vector<Staged> staged;
    // Deletes the temporary copies. A name that has already been renamed no longer exists, and
    // removing it does nothing.
    auto discard = [&staged] {
        for (const Staged& s : staged) QFile::remove(s.Part);
    };
    for (QString location : aLocations.split(blanks, Qt::SkipEmptyParts)) {
        if (!error.isEmpty()) break;
        // Replaced after the list was split at blanks, so a folder path that contains a blank
        // stays in one piece.
        location.replace(QStringLiteral("%origin%"), aFolder, Qt::CaseInsensitive);
        const QString extension = QFileInfo(location).suffix();
        // Packages may list other files as well; they are passed over without an error.
        if (extension.compare(QLatin1String("aff"), Qt::CaseInsensitive) != 0 &&
            extension.compare(QLatin1String("dic"), Qt::CaseInsensitive) != 0)
            continue;
        const QFileInfo source(location);
        const QString real = source.canonicalFilePath();
        // The canonical path is empty for a missing file and has ".." and links resolved, so a
        // location such as "%origin%/../x.dic" no longer starts with the root and is refused. A
        // link is refused even if its target lies in the package. One such location stops the
        // whole installation.
        if (real.isEmpty() || !real.startsWith(root) || !source.isFile() || source.isSymLink()) {
            error = QStringLiteral("\"%1\" is not a file of the package").arg(location);
            break;
        }
        // For the package "french.oxt" a location ending in "fr.aff" is copied to
        // "french.aff.part" and later becomes "french.aff".
        const Staged s{
            userFolder + base + QStringLiteral(".") + extension + QStringLiteral(".part"),
            userFolder + base + QStringLiteral(".") + extension};
        // Of two locations with one extension the first is installed.
        if (std::any_of(staged.begin(), staged.end(),
                        [&s](const Staged& t) { return t.Final == s.Final; }))
            continue;
        // QFile::copy() does not overwrite, so a temporary file left by an interrupted
        // installation would make the copy fail.
        if (!RemoveIfThere(s.Part, error)) break;
        QFile in(real);
        if (!in.copy(s.Part)) {
            error = QStringLiteral("\"%1\": %2").arg(s.Final, in.errorString());
            break;
        }
        // Recorded once the copy is complete, so the renaming below finds only finished files.
        staged.push_back(s);
    }
    for (std::size_t i = 0; error.isEmpty() && i < staged.size(); ++i) {
        // On POSIX systems rename() replaces an existing target in one step, whereas
        // QFile::rename() refuses one. Both names lie in the same folder, so no data is copied and
        // readers see either the old or the new file.
        if (std::rename(QFile::encodeName(staged[i].Part).constData(),
                        QFile::encodeName(staged[i].Final).constData()) != 0)
            error = QStringLiteral("\"%1\" can't be renamed").arg(staged[i].Part);
    }
    if (error.isEmpty()) {
        // Written last, once the word files are in place. ScanDictionaryFolder() finds a
        // dictionary through this file and takes its languages from the locale value, so the base
        // name must match that of the word files.
        try {
            TFxnIniDocument info =
                TFxnIniDocument::Load(userFolder + base + QStringLiteral(".info"));
            info.WriteString(QStringLiteral("dictionary"), QStringLiteral("locale"),
                             ids.join(QLatin1Char(',')));
            info.Save();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (error.isEmpty()) return true;
    // Common end for the failures collected in error: leftover copies are removed, then the reason
    // is logged and shown.
    discard();
    FSvcDebugLogging->LogError(
        QStringLiteral("TFxnDictionaries.InstallOOoDictionay.OOoInstallFiles: %s"), {error});
    NotifyError(Fmt(FxnTr("The specified dictionary couldn't be installed. Make sure that you have "
                          "write access to the dictionaries' path defined in Folionix's \"File\" / "
                          "\"Options\" menu. Error message: \"%s\"."),
                    {error}));
    return false;
}

namespace analyzer_dictionaries {
void RegisterTypes(container::Container&) {
    // Registers a factory instead of an object, because the constructor resolves services and
    // should run when a dictionary manager is first wanted, not during registration. Each call
    // makes a new object owned by the caller.
    SetDictionariesFactory(
        []() -> std::unique_ptr<IFxnDictionaries> { return std::make_unique<TFxnDictionaries>(); });
}
}  // namespace analyzer_dictionaries

}  // namespace fxn

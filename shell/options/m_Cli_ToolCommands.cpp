// The tools, search and spelling commands.
#include "shell/options/m_Cli_ToolCommands.h"

#include <functional>
#include <utility>

#include <QAction>
#include <QStringList>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/ui/Actions.h"
#include "platform/ui/SpellingOptions.h"
#include "shell/main/m_Cli_General.h"
#include "shell/find/u_Cli_FindResults.h"
#include "shell/options/w_Cli_Configuration.h"
#include "shell/main/w_Cli_Debug.h"
#include "shell/options/w_Cli_InstallDictionaries.h"
#include "shell/find/w_Cli_FindAndReplace.h"
#include "shell/templates/w_Cli_SyntaxHighlighterEdit.h"

namespace fxn {

namespace {

void showFindAndReplace() {
    if (TwinFindAndReplace* window = FxnFindAndReplaceWindow()) window->ShowWindow();
}

void clearResults() {
    if (TFxnFindResultsModel* model = FxnFindResults()) model->Clear();
}

// Goes from the results model's current row to its result and passes that to the window. A missing
// model gives a null result, so the one test before Locate covers no model, no result for the row
// and no window; in each case the command does nothing.
void locate() {
    TFxnFindResultsModel* model = FxnFindResults();
    const TFxnFindResult* result = model ? model->Result(model->CurrentRow()) : nullptr;
    TwinFindAndReplace* window = FxnFindAndReplaceWindow();
    if (result && window) window->Locate(*result);
}

}  // namespace

// Copies the manager's state into a plain data record, lets the dialog edit that record, and
// writes it back only after confirmation. Cancelling therefore leaves the dictionaries and the
// checker as they were.
bool FxnEditSpellingOptions(QWidget* aParent, IFxnDictionaries& aDictionaries) {
    spelling::SpellChecker& checker = aDictionaries._SpellChecker();
    const TFxnDictionaryInfoArray list = aDictionaries.GetDictionariesList();
    ui::SpellingOptionsData data;
    // Entries are pushed in list order, because the loop after the dialog pairs
    // data.Dictionaries[i] with list[i] by index to get back the locale id, which the record
    // doesn't carry.
    for (const TFxnDictionaryInfo& d : list) data.Dictionaries.push_back({d.name, d.active});
    data.CheckAsYouType = checker.CheckAsYouType();
    if (!ui::SpellingOptions(aParent, data)) return false;
    QStringList active;
    // With three dictionaries and the first and third checked, active holds the decimal locale ids
    // of list[0] and list[2].
    for (size_t i = 0; i < list.size(); ++i)
        if (data.Dictionaries[i].Enabled) active << QString::number(list[i].localeid);
    if (active.isEmpty())
        aDictionaries.DisableAllDictionaries();
    else
        aDictionaries.EnableDictionaries(active, true);
    checker.SetCheckAsYouType(data.CheckAsYouType);
    // Comes last, after both the active set and the check-as-you-type flag have been written.
    aDictionaries.NotifyActiveDictionariesChange(&aDictionaries, true);
    return true;
}

// The handlers keep a pointer to aGeneral, so it must outlive them. They hold a copy of
// aDictionaries and call it at each click, so they get the manager of that moment, not the one
// present at joining.
void JoinToolCommands(TmodGeneral& aGeneral, std::function<IFxnDictionaries*()> aDictionaries) {
    TmodGeneral* general = &aGeneral;
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"actnSearchFindAndReplace", showFindAndReplace},
        {"actnSearchClearResults", clearResults},
        {"actnSearchLocate", locate},
        {"actnSpellOptions",
         [general, aDictionaries] {
             if (IFxnDictionaries* dictionaries = aDictionaries())
                 FxnEditSpellingOptions(general->MainWindow(), *dictionaries);
         }},
        {"actnOptions", [general] { FxnShowConfiguration(general->MainWindow()); }},
        {"actnTextSyntaxHighlightCustomize",
         [general] { FxnCustomizeSyntaxHighlighters(general->MainWindow()); }},
        {"actnManageDictionaries",
         [general, aDictionaries] {
             TwinInstallDictionaries dialog(general->MainWindow(), aDictionaries());
             dialog.ShowModal();
         }},
    };
    for (const auto& [name, handler] : handlers)
        aGeneral.SetActionHandler(QLatin1String(name), handler);
    JoinDebugWindow();
}

// Two active dictionaries named A and B give "A; B". The null test comes first, so the count is
// never asked of a missing manager.
QString FxnActiveDictionaryCaption(IFxnDictionaries* aDictionaries) {
    if (!aDictionaries || aDictionaries->GetActiveDictionariesCount() == 0)
        return FxnTr("No dictionaries enabled");
    QStringList names;
    for (const TFxnDictionaryInfo& d : aDictionaries->GetActiveDictionariesList()) names << d.name;
    return names.join(QStringLiteral("; "));
}

void UpdateActiveDictionaryList(TmodGeneral& aGeneral, IFxnDictionaries* aDictionaries) {
    try {
        if (QAction* spell = aGeneral.Actions().action(QStringLiteral("actnSpellLanguage")))
            spell->setText(FxnActiveDictionaryCaption(aDictionaries));
    } catch (const std::exception& e) {
        container::ServiceLocator::global().resolve<IFxnServiceDebugLogging>().LogException(
            e, QStringLiteral("TmodGeneral.UpdateActiveDictionaryList"));
        // Rethrows the same exception object, so the caller still sees its original type.
        throw;
    }
}

}  // namespace fxn

// The application data module: project commands.
#include "shell/m_Cli_General.h"

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/FxnServer_Intf.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Styles.h"
#include "richtext/RVStyle.h"
#include "platform/container/Container.h"
#include "platform/spelling/SpellChecker.h"

namespace fxn {

namespace {
TmodGeneral* gInstance = nullptr;

constexpr int kHelpCtxLocked = 158;
constexpr int kHelpCtxTooOld = 159;

QString BoolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

QString LockedText() {
    return FxnTr(
        "This project is already opened by another software or instance of Folionix. Please close "
        "the project first.");
}

}  // namespace

const TmodGeneral::ProjectEventRow TmodGeneral::kProjectEvents[] = {
    {&IFxnCliServiceEvents::OnAfterProjectOpen, &TmodGeneral::DoInvalidateProjectCaches,
     "TmodGeneral.DoOnAfterProjectOpen"},
    {&IFxnCliServiceEvents::OnAfterProjectOpen, &TmodGeneral::DoLoadStyleTemplates,
     "TmodGeneral.DoOnAfterProjectOpen"},
    {&IFxnCliServiceEvents::OnAfterProjectOpen, &TmodGeneral::DoOnAfterProjectOpen,
     "TmodGeneral.DoOnAfterProjectOpen"},
    {&IFxnCliServiceEvents::OnBeforeProjectSave, &TmodGeneral::DoSaveStyleTemplates,
     "TmodGeneral.DoOnBeforeProjectSave"},
    {&IFxnCliServiceEvents::OnBeforeProjectNew, &TmodGeneral::DoResetStyleTemplates,
     "TmodGeneral.DoOnBeforeProjectNew"},
    {&IFxnCliServiceEvents::OnAfterProjectNew, &TmodGeneral::DoInvalidateProjectCaches,
     "TmodGeneral.DoOnAfterProjectNew"},
    {&IFxnCliServiceEvents::OnActiveDictionariesChange, &TmodGeneral::DoOnActiveDictionariesChange,
     "TmodGeneral.DoOnActiveDictionariesChange"},
};

TmodGeneral::TmodGeneral() {
    auto& locator = container::ServiceLocator::global();
    FSvcDebugLogging = &locator.resolve<IFxnServiceDebugLogging>();
    FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
    FSvcEvents = &locator.resolve<IFxnCliServiceEvents>();
    FRVStyleTemplates = std::make_unique<TRVStyle>();
    FStyleTemplateNeededHandler = FSvcEvents->OnMainRVStyleTemplateNeeded().Add(
        [this](void*& aStyle) { aStyle = FRVStyleTemplates.get(); });
    for (const ProjectEventRow& row : kProjectEvents) {
        FProjectEventHandlers.push_back((FSvcEvents->*row.Event)().Add([this, &row] {
            try {
                (this->*row.Reaction)();
            } catch (const std::exception& e) {
                FSvcDebugLogging->LogException(e, QString::fromUtf8(row.LogName));
                throw;
            }
        }));
    }
    gInstance = this;
}

TmodGeneral::~TmodGeneral() {
    for (std::size_t i = 0; i < FProjectEventHandlers.size(); ++i)
        (FSvcEvents->*kProjectEvents[i].Event)().Remove(FProjectEventHandlers[i]);
    FSvcEvents->OnMainRVStyleTemplateNeeded().Remove(FStyleTemplateNeededHandler);
    if (gInstance == this) gInstance = nullptr;
}

void TmodGeneral::_DoFinishLoading() {
    try {
        if (TmodDataConnection* connection = TmodDataConnection::Instance())
            connection->Styles()._ResetStyleTemplates(FRVStyleTemplates.get(), false);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral._DoFinishLoading"));
        throw;
    }
}

void TmodGeneral::DoInvalidateProjectCaches() {
    FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList());
    FSvcEvents->OnStatusListChanged().Invoke();
}

void TmodGeneral::DoLoadStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._LoadFromProject(FRVStyleTemplates.get());
}

void TmodGeneral::DoSaveStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._SaveToProject(FRVStyleTemplates.get());
}

void TmodGeneral::DoResetStyleTemplates() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->Styles()._ResetStyleTemplates(FRVStyleTemplates.get(), true);
}

// Exactly the dictionaries the project lists become active.
void TmodGeneral::DoOnAfterProjectOpen() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !connection->Dictionaries()) return;
    const TFxnStringList list = connection->ProjectsMeta().GetItemMetaListValue(
        connection->Projects().GetProjectId(), QStringLiteral("ActiveDictionaryList"));
    connection->Dictionaries()->EnableDictionaries(list.Items, true);
}

// The caption of the spelling-language command joins the main window; headless only the rule.
void TmodGeneral::DoOnActiveDictionariesChange() {
    UpdateActiveDictionarySettings();
}

void TmodGeneral::UpdateActiveDictionarySettings() {
    try {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        IFxnDictionaries* dictionaries = connection ? connection->Dictionaries() : nullptr;
        if (!dictionaries) return;
        bool french = false;
        for (const TFxnDictionaryInfo& d : dictionaries->GetActiveDictionariesList())
            if (d.localeid == 1036 || d.localeid == 2060 || d.localeid == 3084 ||
                d.localeid == 4108 || d.localeid == 5132)
                french = true;
        dictionaries->_SpellChecker().SetApostropheInWord(!french);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.UpdateActiveDictionarySettings"));
        throw;
    }
}

TmodGeneral* TmodGeneral::Instance() {
    return gInstance;
}

void TmodGeneral::NotifyError(const QString& aMessage, int aHelpCtx) {
    FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, aHelpCtx);
}

bool TmodGeneral::CanCloseCurrentProject() {
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    if (!projects.GetProjectModified()) return true;
    const int answer = FSvcUserNotification->NotifyUser(
        FxnTr("The current project has been modified. Do you want to save it first ?"),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
        -1);
    if (answer == mrCancel) return false;
    if (answer == mrYes) return SaveCurrentProject();
    return true;
}

bool TmodGeneral::SaveCurrentProject() {
    TFxnDataControlsLock suspended;
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    // A project without a file name is saved through the save-as dialog, which a run without
    // windows does not have.
    if (projects.GetProjectNeverSaved()) return false;
    try {
        projects.SaveProject();
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        const QString wrapper =
            FxnTr("Folionix hasn't been able to save the project. Error message: %s");
        if (message.contains(QLatin1String("locked"), Qt::CaseInsensitive))
            NotifyError(QString(wrapper).replace(QLatin1String("%s"), LockedText()),
                        kHelpCtxLocked);
        else
            NotifyError(QString(wrapper).replace(QLatin1String("%s"), message));
        return false;
    }
}

bool TmodGeneral::OpenProject(const QString& aFileName, bool isAlreadyClosed,
                              bool doApplyMigrations) {
    if (!isAlreadyClosed && !CanCloseCurrentProject()) return false;
    const QString failed = FxnTr("Folionix hasn't been able to open \"%s\". Error message: %s");
    auto wrapped = [&](const QString& aMessage) {
        QString text = failed;
        text.replace(text.indexOf(QLatin1String("%s")), 2, aFileName);
        text.replace(text.indexOf(QLatin1String("%s")), 2, aMessage);
        return text;
    };
    try {
        const QString id =
            TmodDataConnection::Instance()->Projects().OpenProject(aFileName, doApplyMigrations);
        if (!id.isEmpty()) return true;
        NotifyError(
            FxnTr("Folionix hasn't been able to open \"%s\". This may be due to a non-existant or "
                  "corrupted file, an invalid file or a file produced by a newer version of "
                  "Folionix.")
                .replace(QLatin1String("%s"), aFileName));
        return false;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodGeneral.OpenProject(\"%s\", %s, %s)"),
            {aFileName, BoolText(isAlreadyClosed), BoolText(doApplyMigrations)});
        if (dynamic_cast<const EFxnProjectNeedsMigrationException*>(&e)) {
            // Reopening with the migration is the main window's job; without one the question
            // is only shown.
            FSvcUserNotification->NotifyUser(
                QStringLiteral("%1 %2").arg(
                    FxnTr("This project can't be opened because it needs a migration first."),
                    FxnTr("Migrate this project to the newer Folionix file format ? This action "
                          "can't be undone.")),
                TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1);
        } else if (dynamic_cast<const EFxnProjectIsTooNewException*>(&e)) {
            NotifyError(wrapped(FxnTr(
                "This project can't be opened as it has been edited with a newer version "
                "of Folionix. Please use a newer version of Folionix to open this project.")));
        } else if (auto* old = dynamic_cast<const EFxnProjectIsTooOldException*>(&e)) {
            NotifyError(wrapped(FxnTr("This project is too old to be opened with this version of "
                                      "Folionix. Please open it and save it using Folionix "
                                      "version %d.9 to convert it first.")
                                    .replace(QLatin1String("%d"),
                                             QString::number(old->VersionToUseToMigrate))),
                        kHelpCtxTooOld);
        } else if (dynamic_cast<const EFxnProjectIsLockedException*>(&e) ||
                   QString::fromUtf8(e.what()).contains(QLatin1String("locked"))) {
            NotifyError(wrapped(LockedText()), kHelpCtxLocked);
        } else {
            NotifyError(wrapped(QString::fromUtf8(e.what())));
        }
        return false;
    }
}

}  // namespace fxn

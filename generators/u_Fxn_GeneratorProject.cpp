/*
 * Forwards a build's reads and changes of the open project to the data connection, and hooks the
 * generators up to the rest of the program. The forwarding methods first ask connection(), which
 * yields a pointer only while a project is open, and fall back to a neutral answer otherwise. The
 * snapshot methods form a cycle: take a snapshot, write the build's overrides into the project
 * itself, then restore. FxnRegisterGenerators installs one static adapter and a set of callbacks
 * that look up the connection, templates and services when they are called, so these need not
 * exist yet at registration.
 */
#include "generators/u_Fxn_GeneratorProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaType>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "generators/u_Fxn_GeneratorChm.h"
#include "generators/u_Fxn_GeneratorCode.h"
#include "generators/u_Fxn_GeneratorEPub.h"
#include "generators/u_Fxn_GeneratorHtml.h"
#include "generators/u_Fxn_GeneratorMarkdown.h"
#include "generators/u_Fxn_GeneratorPdf.h"
#include "generators/u_Fxn_GeneratorQtHelp.h"
#include "generators/u_Fxn_GeneratorWord.h"
#include "platform/container/Container.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {
namespace {

// The project's formats and settings as they were before a build changed them.
struct SettingsSnapshot {
    // Read and written through ProjectsMetaEx, while Settings goes through ProjectsEx. Both parts
    // are kept because ApplyProjectSettingsOverrides overwrites both.
    TFxnProjectDateTimeFormat DateTimeFormat;
    TFxnProjectSettings Settings;
};

// The library item kind of variables.
constexpr int kVariableKind = 5;

}  // namespace
}  // namespace fxn

// The macro specialises a Qt template, so it has to stand outside namespace fxn and before the
// first QVariant use of the type. This is why the namespace is closed above and reopened below.
Q_DECLARE_METATYPE(fxn::SettingsSnapshot)

namespace fxn {

// The pointer is kept but not owned, so a given connection must outlive this object.
TFxnGeneratorProjectData::TFxnGeneratorProjectData(TmodDataConnection* aConnection)
    : FConnection(aConnection) {}

// An injected connection wins over the process-wide one. The test for an open project is repeated
// on each call, so the answer follows projects being opened and closed. Null means either no
// connection or no open project, which is why callers need just one null check.
TmodDataConnection* TFxnGeneratorProjectData::connection() const {
    TmodDataConnection* c = FConnection ? FConnection : TmodDataConnection::Instance();
    return c && c->Projects().GetProjectIsOpen() ? c : nullptr;
}

// The default is used twice: it is returned directly when no project is open, and otherwise handed
// on to BuildsMeta. The int and bool variants below work the same way.
QString TFxnGeneratorProjectData::GetItemMetaStringValue(const QString& aBuildId,
                                                         const QString& aKey,
                                                         const QString& aDefault) {
    auto* c = connection();
    return c ? c->BuildsMeta().GetItemMetaStringValue(aBuildId, aKey, aDefault) : aDefault;
}

int TFxnGeneratorProjectData::GetItemMetaIntValue(const QString& aBuildId, const QString& aKey,
                                                  int aDefault) {
    auto* c = connection();
    return c ? c->BuildsMeta().GetItemMetaIntValue(aBuildId, aKey, aDefault) : aDefault;
}

bool TFxnGeneratorProjectData::GetItemMetaBoolValue(const QString& aBuildId, const QString& aKey,
                                                    bool aDefault) {
    auto* c = connection();
    return c ? c->BuildsMeta().GetItemMetaBoolValue(aBuildId, aKey, aDefault) : aDefault;
}

void TFxnGeneratorProjectData::SetCurrentTopic(const QString& aTopicId) {
    if (auto* c = connection()) c->Topics().SetCurrentTopic(aTopicId);
}

QString TFxnGeneratorProjectData::GetProjectName() {
    auto* c = connection();
    return c ? c->Projects().GetProjectName() : QString();
}

QString TFxnGeneratorProjectData::GetProjectTitle() {
    auto* c = connection();
    return c ? c->Projects().GetProjectTitle() : QString();
}

int TFxnGeneratorProjectData::GetProjectCodePage() {
    auto* c = connection();
    // Without an open project charset 0 still goes through the conversion, so the result is the
    // code page for charset 0 and not a plain 0.
    return GetCodePageForCharset(c ? c->Projects().GetProjectCharset() : 0);
}

QString TFxnGeneratorProjectData::GetProjectDefaultTopic() {
    auto* c = connection();
    return c ? c->Projects().GetProjectDefaultTopic() : QString();
}

void TFxnGeneratorProjectData::SetProjectDefaultTopic(const QString& aTopicId) {
    if (auto* c = connection()) c->Projects().SetProjectDefaultTopic(aTopicId);
}

QString TFxnGeneratorProjectData::GetRootTopicId() {
    auto* c = connection();
    return c ? c->Topics().GetProjectTopic() : QString();
}

// The search starts from the project topic and passes true for the exclusion of topics hidden in
// the table of contents. GetTopicNextGenerated leaves that choice to its caller.
QString TFxnGeneratorProjectData::GetFirstGeneratedTopic() {
    auto* c = connection();
    return c ? c->TopicsEx().GetTopicNextGenerated(c->Topics().GetProjectTopic(), true) : QString();
}

QString TFxnGeneratorProjectData::GetCurrentTopic() {
    auto* c = connection();
    return c ? c->Topics().GetCurrentTopic() : QString();
}

QStringList TFxnGeneratorProjectData::GetLibraryItemIds() {
    QStringList ids;
    // The kind filter is empty here, whereas GetVariableIds passes kVariableKind to the same call.
    if (auto* c = connection())
        for (const TFxnLibraryItemsInfo& item : c->LibraryItems().GetItemList({})) ids << item.Id;
    return ids;
}

QStringList TFxnGeneratorProjectData::GetVariableIds() {
    QStringList ids;
    if (auto* c = connection())
        for (const TFxnLibraryItemsInfo& item : c->LibraryItems().GetItemList({kVariableKind}))
            ids << item.Id;
    return ids;
}

QString TFxnGeneratorProjectData::GetItemContentAsText(const QString& aItemId) {
    auto* c = connection();
    return c ? c->LibraryItems().GetItemContentAsText(aItemId) : QString();
}

// Without an open project the text is dropped silently; the caller gets no sign of it.
// DeleteLibraryItem behaves alike.
void TFxnGeneratorProjectData::SetItemContentFromText(const QString& aItemId,
                                                      const QString& aText) {
    if (auto* c = connection()) c->LibraryItems().SetItemContentFromText(aItemId, aText);
}

void TFxnGeneratorProjectData::DeleteLibraryItem(const QString& aItemId) {
    if (auto* c = connection()) c->LibraryItems().DeleteItem(aItemId);
}

QByteArray TFxnGeneratorProjectData::GetItemContentGraphic(const QString& aItemId) {
    auto* c = connection();
    if (!c) return {};
    // The picture as the library draws it: decoded content, the linked file, or a placeholder.
    const TRVGraphic graphic = c->LibraryItemsEx().GetItemContentGraphic(aItemId);
    // An empty array can mean that no project is open or that the library gave no graphic.
    return graphic ? graphic->Data() : QByteArray();
}

// Pairs of topic id and help id, in the order GetTopicList delivers them. Nothing is filtered, so
// topics with an empty help id and topics sharing one are all in the list.
std::vector<std::pair<QString, QString>> TFxnGeneratorProjectData::GetTopicHelpIds() {
    std::vector<std::pair<QString, QString>> list;
    if (auto* c = connection())
        for (const TFxnTopicsInfo& topic : c->Topics().GetTopicList(false))
            list.emplace_back(topic.Id, topic.HelpId);
    return list;
}

QString TFxnGeneratorProjectData::GetTopicCaption(const QString& aTopicId) {
    auto* c = connection();
    return c ? c->Topics().GetTopicCaption(aTopicId) : QString();
}

QString TFxnGeneratorProjectData::GetTopicNextGenerated(const QString& aTopicId,
                                                        bool doExcludeHiddenInToc) {
    auto* c = connection();
    return c ? c->TopicsEx().GetTopicNextGenerated(aTopicId, doExcludeHiddenInToc) : QString();
}

int TFxnGeneratorProjectData::GetTopicKind(const QString& aTopicId) {
    auto* c = connection();
    return c ? c->Topics().GetTopicKind(aTopicId) : 0;
}

QString TFxnGeneratorProjectData::FindTopicWithHelpId(const QString& aHelpId) {
    auto* c = connection();
    return c ? c->TopicsEx().FindTopicWithHelpId(aHelpId) : QString();
}

// Must be taken before ApplyProjectSettingsOverrides, which replaces the values saved here.
// Without an open project the result is an invalid QVariant, which RestoreProjectSettingsSnapshot
// ignores.
QVariant TFxnGeneratorProjectData::GetProjectSettingsSnapshot() {
    auto* c = connection();
    if (!c) return {};
    SettingsSnapshot s;
    s.DateTimeFormat = c->ProjectsMetaEx().GetProjectDateTimeFormat();
    s.Settings = c->ProjectsEx().GetProjectSettings();
    return QVariant::fromValue(s);
}

void TFxnGeneratorProjectData::RestoreProjectSettingsSnapshot(const QVariant& aSnapshot) {
    auto* c = connection();
    // An invalid variant, or one holding another type, changes nothing. The snapshot carries no
    // project id, so the project it was taken from must still be the open one.
    if (!c || !aSnapshot.canConvert<SettingsSnapshot>()) return;
    const auto s = aSnapshot.value<SettingsSnapshot>();
    c->ProjectsMetaEx().SetProjectDateTimeFormat(s.DateTimeFormat);
    c->ProjectsEx().SetProjectSettings(s.Settings);
}

// Writes into the project's own settings rather than a copy, so later reads by other code see the
// overridden values until the snapshot is restored.
void TFxnGeneratorProjectData::ApplyProjectSettingsOverrides(const QString& aBuildId) {
    auto* c = connection();
    if (!c) return;
    // Each format and setting the build overrides replaces the project's own.
    c->ProjectsMetaEx().SetProjectDateTimeFormat(
        c->BuildsMetaEx().GetProjectDateTimeFormatOverrides(aBuildId, true));
    c->ProjectsEx().SetProjectSettings(
        c->BuildsMetaEx().GetProjectSettingsOverrides(aBuildId, true));
}

// Runs again for every generator created through the kind table, so changed options reach the next
// build. It touches just the folder fields and leaves the callbacks set by FxnRegisterGenerators
// alone. While the container is not built it returns before setting anything, the program and
// record paths included.
void FxnUpdateGeneratorEnvironment(TFxnGeneratorEnvironment& aEnvironment) {
    container::Container& c = container::ServiceLocator::global();
    if (!c.isBuilt()) return;
    if (c.isRegistered<IFxnCliOptionsSettings>()) {
        IFxnCliOptionsSettings& settings = c.resolve<IFxnCliOptionsSettings>();
        aEnvironment.OutputUserPath = settings.GetOutputUserPath();
        // The assignment replaces the whole list, so repeated calls do not pile up roots.
        aEnvironment.TemplateRoots = {settings.GetTemplatesSystemPath(),
                                      settings.GetTemplatesUserPath()};
    }
    if (c.isRegistered<IFxnServiceFiles>()) {
        IFxnServiceFiles& files = c.resolve<IFxnServiceFiles>();
        aEnvironment.VolatileTempPath = files.TempPath_GetVolatile(QString());
        aEnvironment.SessionTempPath = files.TempPath_GetSession(QString());
    }
    // applicationDirPath() needs an application object. It returns the folder without a closing
    // slash, so "/usr/bin" becomes "/usr/bin/".
    if (QCoreApplication::instance())
        aEnvironment.ProgramPath = QCoreApplication::applicationDirPath() + u'/';
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules declare relative paths invalid, so these count as unset. With home "/home/u"
    // and the variable unset, the base becomes "/home/u/.local/state".
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    aEnvironment.OutputRecordPath = QDir(state).filePath(QStringLiteral("folionix/outputs"));
}

namespace {

// The build kinds that exist: each with its class and the template settings it adds.
struct KindRow {
    // Points at a string literal, so the row needs no ownership of it.
    const char* kind;
    TFxnGeneratorBase::TFxnGeneratorClass create;
    // Appends to the list it is given; entries already there stay.
    void (*addCustomVariables)(TFxnTemplateVariableInfoArray&);
};

// In the order of the kind table; a kind joins with its class.
std::vector<KindRow> kindRows() {
    // A fresh vector on each call: registration moves the create members out of its own copy, and
    // the settings callback later builds another. One row added here therefore serves both the
    // kind table and the template settings.
    return {
        {"chm", [] { return std::make_unique<TFxnGeneratorChm>(); },
         &TFxnGeneratorChm::AddCustomVariables},
        {"html", [] { return std::make_unique<TFxnGeneratorHtml>(); },
         &TFxnGeneratorHtml::AddCustomVariables},
        {"code", [] { return std::make_unique<TFxnGeneratorCode>(); },
         &TFxnGeneratorCode::AddCustomVariables},
        {"markdown", [] { return std::make_unique<TFxnGeneratorMarkdown>(); },
         &TFxnGeneratorMarkdown::AddCustomVariables},
        {"qthelp", [] { return std::make_unique<TFxnGeneratorQtHelp>(); },
         &TFxnGeneratorQtHelp::AddCustomVariables},
        {"epub", [] { return std::make_unique<TFxnGeneratorEPub>(); },
         &TFxnGeneratorEPub::AddCustomVariables},
        {"mobi", [] { return std::make_unique<TFxnGeneratorMobi>(); },
         &TFxnGeneratorMobi::AddCustomVariables},
        {"pdf", GetPdfGeneratorClass(), &TFxnGeneratorPdfWriter::AddCustomVariables},
        {"word", [] { return std::make_unique<TFxnGeneratorWord>(); },
         &TFxnGeneratorWord::AddCustomVariables},
    };
}

}  // namespace

void FxnRegisterGenerators() {
    // Static because the two classes below keep its address after this function returns. It is
    // made without a connection, so it looks up the process's connection on each call.
    static TFxnGeneratorProjectData project;
    TFxnGeneratorBase::SetDefaultProject(&project);
    TFxnGeneratorInfo::SetDefaultProject(&project);

    for (KindRow& row : kindRows())
        TFxnGeneratorBase::RegisterGeneratorClass(
            QString::fromLatin1(row.kind), [create = std::move(row.create)] {
                // The refresh has to come before create(), so that the new generator starts from
                // the current folders and not from those of an earlier build.
                FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
                return create();
            });
    TFxnTemplates::SetDefaultAddCustomVariables(
        [](const QString& aKind, TFxnTemplateVariableInfoArray& aVariableList) {
            // The match ignores case, so "PDF" finds the row "pdf". An unknown kind adds nothing.
            for (const KindRow& row : kindRows())
                if (aKind.compare(QLatin1String(row.kind), Qt::CaseInsensitive) == 0)
                    row.addCustomVariables(aVariableList);
        });
    TFxnTemplatesEx::SetExceptionLogger([](const QString& aClassName, const QString& aMessage) {
        // With no generator running there is no log to write to, and the message is dropped.
        if (TFxnGeneratorBase* g = TFxnGeneratorBase::CurrentGenerator())
            g->Log(QStringLiteral("An exception occurred: [ %1: %2 ]").arg(aClassName, aMessage),
                   ltError);
    });

    // A reference to the shared defaults, so the callbacks set below reach the generators created
    // later.
    TFxnGeneratorEnvironment& env = TFxnGeneratorBase::DefaultEnvironment();
    env.GetDefaultTemplateFor = [](const QString& aKind) {
        const TFxnTemplates* t = TFxnTemplates::Global();
        return t ? t->GetDefaultTemplateFor(aKind) : TFxnTemplateInfo{};
    };
    env.GetTemplateInfoFromPath = [](const QString& aPath) {
        const TFxnTemplatesEx* t = TFxnTemplatesEx::Global();
        return t ? t->GetTemplateInfoFromPath(aPath) : TFxnTemplateInfo{};
    };
    env.GetTemplateFromName = [](const QString& aName, const QString& aKind) {
        const TFxnTemplates* t = TFxnTemplates::Global();
        return t ? t->GetTemplateFromName(aName, aKind) : TFxnTemplateInfo{};
    };
    env.CopyAndMergeTemplate = [](const TFxnTemplateInfo& aTemplate, const QString& aFolder) {
        const TFxnTemplatesEx* t = TFxnTemplatesEx::Global();
        // False stands both for a missing catalogue and for a copy that failed.
        return t && t->CopyAndMergeTemplateToFolder(aTemplate, aFolder);
    };
    env.FreezeDataControls = [](bool on) {
        // Asks for the connection directly, without the open-project test of the adapter, so a
        // freeze can still be ended after the project was closed. Each call with true needs a
        // matching call with false.
        TmodDataConnection* c = TmodDataConnection::Instance();
        if (!c) return;
        if (on)
            c->BeginUpdateDataControls(data::dcgAll);
        else
            c->EndUpdateDataControls(data::dcgAll);
    };
    env.PauseLiveSpelling = [](bool on) {
        TmodDataConnection* c = TmodDataConnection::Instance();
        IFxnDictionaries* d = c ? c->Dictionaries() : nullptr;
        // Covers both a missing connection and a connection without dictionaries.
        if (!d) return;
        if (on)
            d->PauseLiveSpell();
        else
            d->UpdateLiveSpell();
    };
}

}  // namespace fxn

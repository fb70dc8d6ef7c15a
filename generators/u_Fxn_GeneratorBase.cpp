/*
 * Builds a project's output: it settles the output file and template, merges and copies the
 * template, has DoCompile make the pages and puts the project back as it was. Compile leads the
 * run, makes the generator reachable through a RunScope and calls DoBeforeCompile, DoCompile and
 * DoAfterCompile in that order. WriteToFile gathers text in the file pool, whose entries go to
 * temporary files, largely on worker threads; commitFilePool then syncs and renames them into
 * place. restoreProject relies on the state DoBeforeCompile saved and must come after the commit,
 * since it discards what the pool still holds.
 */
#include "generators/u_Fxn_GeneratorBase.h"

#include "core/Fxn.Cli.Services.Utils.h"

#include "generators/u_Fxn_GeneratorBaseScript.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.OutputNames.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "editor/u_Fxn_EditorProject.h"
#include "platform/graphics/Picture.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "generators/u_Fxn_GeneratorGraphic.h"
#include "generators/u_Fxn_OutputGuard.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVItemWalk.h"

namespace fxn {

namespace {

// The generator whose Compile is running, null between runs. It has no lock; the pool's work on
// other threads doesn't read it.
TFxnGeneratorBase* gCurrent = nullptr;
IFxnGeneratorProject* gDefaultProject = nullptr;

// A static inside the function exists from the first call on, so kinds can be registered even
// while other static objects are still being initialized.
std::vector<std::pair<QString, TFxnGeneratorBase::TFxnGeneratorClass>>& kindTable() {
    static std::vector<std::pair<QString, TFxnGeneratorBase::TFxnGeneratorClass>> table;
    return table;
}

// Whether two regular files (neither a link) hold the same bytes.
bool sameRegularFiles(const QString& aSource, const QString& aTarget) {
    const QFileInfo source(aSource), target(aTarget);
    // isFile() follows links, so links are ruled out by a test of their own. Sizes are compared
    // first, and files of different length are not read at all.
    if (target.isSymLink() || !target.isFile() || source.isSymLink() ||
        source.size() != target.size())
        return false;
    QFile a(aSource), b(aTarget);
    return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
}

// An empty path stays empty; with a slash added, an unset folder would turn into the root folder.
QString withSlash(QString path) {
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    return path;
}

}  // namespace

// Reaches generators constructed afterwards: the constructor copies the pointer, and an existing
// generator changes its project through SetProject.
void TFxnGeneratorBase::SetDefaultProject(IFxnGeneratorProject* aProject) {
    gDefaultProject = aProject;
}
IFxnGeneratorProject* TFxnGeneratorBase::DefaultProject() {
    return gDefaultProject;
}

TFxnGeneratorEnvironment& TFxnGeneratorBase::DefaultEnvironment() {
    static TFxnGeneratorEnvironment env;
    return env;
}

TFxnGeneratorBase::TFxnGeneratorBase()
    : FProject(gDefaultProject),
      FEnv(DefaultEnvironment()),
      FGeneratorInfo(std::make_unique<TFxnGeneratorInfo>()) {
    FGeneratorInfo->SetProject(FProject);
}

TFxnGeneratorBase::~TFxnGeneratorBase() = default;

// What one run installs; every way out of Compile ends it.
class TFxnGeneratorBase::RunScope {
public:
    // Remembers both the generator that was current and this generator's own outer run, so a run
    // started inside another one gives way to it again when it ends.
    explicit RunScope(TFxnGeneratorBase& aGenerator)
        : FGenerator(aGenerator), FOuter(gCurrent), FOuterRun(aGenerator.FRun) {
        gCurrent = &aGenerator;
        aGenerator.FRun = this;
        // HTMLEncode's Central European pre-mapping: only inside a running build that forces
        // its output encoding, for a project of the Central European character set (code page
        // 1250, character set 238).
        FxnHtmlEncodeForceCentralEuropean = [] {
            // The function stays installed after the run, so it asks gCurrent at each call;
            // between runs the null test makes it answer false.
            return gCurrent && gCurrent->FGeneratorInfo->ForceOutputEncoding &&
                   gCurrent->FCodePage == 1250;
        };
    }
    ~RunScope() {
        FGenerator.FRun = FOuterRun;
        gCurrent = FOuter;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    // Declared ahead of the other members: both scopes are constructed before the constructor's
    // body makes the generator current and are destroyed after the destructor's body has put the
    // outer one back.
    TFxnRunningBuildScope Build;
    TFxnScriptBuildContentScope Content;

private:
    TFxnGeneratorBase& FGenerator;
    TFxnGeneratorBase* FOuter;
    RunScope* FOuterRun;
};

TFxnRunningBuild& TFxnGeneratorBase::RunningBuild() {
    static TFxnRunningBuild notRunning;
    // Outside a run the shared object is emptied on each call, so nothing an earlier caller stored
    // in it is seen by the next.
    return FRun ? FRun->Build.Build() : notRunning = {};
}

TFxnScriptBuildContent& TFxnGeneratorBase::ScriptBuildContent() {
    static TFxnScriptBuildContent notRunning;
    return FRun ? FRun->Content.Content() : notRunning = {};
}

void TFxnGeneratorBase::SetProject(IFxnGeneratorProject* aProject) {
    FProject = aProject;
    FGeneratorInfo->SetProject(aProject);
}

TFxnGeneratorBase* TFxnGeneratorBase::CurrentGenerator() {
    return gCurrent;
}

// Kinds are compared without letter case and a later registration replaces an earlier one: "Html"
// followed by "HTML" leaves one entry, holding the second class.
void TFxnGeneratorBase::RegisterGeneratorClass(const QString& aKind, TFxnGeneratorClass aClass) {
    for (auto& [kind, cls] : kindTable())
        if (kind.compare(aKind, Qt::CaseInsensitive) == 0) {
            cls = std::move(aClass);
            return;
        }
    kindTable().emplace_back(aKind.toLower(), std::move(aClass));
}

TFxnGeneratorBase::TFxnGeneratorClass TFxnGeneratorBase::GetGeneratorClassFromBuildKind(
    const QString& aKind) {
    for (const auto& [kind, cls] : kindTable())
        if (kind.compare(aKind, Qt::CaseInsensitive) == 0) return cls;
    // An unknown kind gives an empty class instead of an exception, so the caller has to test the
    // result before using it.
    return {};
}

QString TFxnGeneratorBase::Hook_HelpID(const QString&, const QString& aOriginalHelpId) {
    return aOriginalHelpId;
}

// Walks the items in document order and numbers the counters separately for each library item,
// ignoring letter case in its id. With aContinue the numbers go on from the previous call: after a
// document that ended at 3, the next counter of that item gets 4. The topic starts as aTopicId and
// changes whenever a topic beginner or separator is passed, so a counter is noted under the topic
// it stands in.
void TFxnGeneratorBase::DoUpdateCounters(TCustomRVData& aData, const QString& aTopicId,
                                         bool aContinue) {
    if (!aContinue) {
        FGeneratedCounterList.clear();
        FCounterCounts.clear();
    }
    QHash<QString, int>& counts = FCounterCounts;
    QHash<QString, QString> captions;
    QString topic = aTopicId;
    const auto caption = [&](const QString& id) {
        // Captions are kept for the length of the call, so the project is asked once per topic
        // however many counters the topic holds.
        const QString key = id.toLower();
        auto it = captions.find(key);
        if (it == captions.end())
            it = captions.insert(key, FProject ? FProject->GetTopicCaption(id) : QString());
        return *it;
    };
    IterateRVItems_Forward(aData, [&](TCustomRVData& d, int i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        if (auto* b = dynamic_cast<TFxnRVItemInvisibleTopicBeginner*>(item))
            topic = b->Text;
        else if (auto* s = dynamic_cast<TFxnRVItemHtmlSepar*>(item))
            topic = s->AssociatedTopicId();
        else if (auto* c = dynamic_cast<TFxnRVItemLibCounter*>(item)) {
            // A library item not met before starts at 0 in the hash, so its first counter gets 1.
            const int count = ++counts[c->LibItemId().toLower()];
            c->SetGeneratedCountValue(count);
            TFxnGenerationCounterInfo info;
            info.BookmarkName = c->BookmarkName();
            info.Caption = c->Caption();
            info.Count = count;
            info.Id = c->EffectiveId();
            info.LibItemId = c->LibItemId();
            info.LibItemName = c->LibItemCaption();
            info.TopicId = topic;
            info.TopicCaption = topic.isEmpty() ? QString() : caption(topic);
            // Listed under the effective id, by which the FindGeneratedCounter hook in Compile
            // finds a counter's topic and bookmark.
            FGeneratedCounterList.insert(info.Id, info);
        }
        return true;
    });
}

// The error count decides more than the display: Compile compares it before and after the stages,
// and one ltError logged between them makes the build's result false. An ltVolatile line is passed
// to OnLog without being counted.
void TFxnGeneratorBase::Log(const QString& aLogLines, TFxnGeneratorLogType aLogType) {
    TFxnGeneratorInfo& info = *FGeneratorInfo;
    if (aLogType == ltInfo) info.SetLogInfoCount(info.GetLogInfoCount() + 1);
    if (aLogType == ltWarning) info.SetLogWarningCount(info.GetLogWarningCount() + 1);
    if (aLogType == ltError) info.SetLogErrorCount(info.GetLogErrorCount() + 1);
    if (OnLog) OnLog(this, aLogLines, aLogType);
}

// Static, so it reports to whichever generator is running and does nothing between runs. An
// exception of the Exception family is named by its class, others simply as "Exception".
void TFxnGeneratorBase::LogException(const std::exception& e) {
    if (!gCurrent) return;
    QString name = QStringLiteral("Exception");
    if (auto* fx = dynamic_cast<const Exception*>(&e)) name = fx->ClassName();
    gCurrent->Log(
        QStringLiteral("An exception occurred: [ %1: %2 ]").arg(name, QString::fromUtf8(e.what())),
        ltError);
}

void TFxnGeneratorBase::DoOnRvProgress(int aStage, int aPercentDone) {
    // Stages 0 and 2 stand for 0% and 100% whatever aPercentDone says; another stage passes it
    // through, so stage 1 with 40 logs "Progress: 40%".
    const int percent = aStage == 0 ? 0 : aStage == 2 ? 100 : aPercentDone;
    Log(QStringLiteral("Progress: %1%").arg(percent), ltVolatile);
}

void TFxnGeneratorBase::DiagnosticLog(const QString& aText) {
    container::Container& c = container::ServiceLocator::global();
    // Asks whether the container is built and knows the service before resolving it, so
    // diagnostics are dropped without one.
    if (c.isBuilt() && c.isRegistered<IFxnServiceDebugLogging>())
        c.resolve<IFxnServiceDebugLogging>().LogError(aText);
}

void TFxnGeneratorBase::SetFileName(const QString& Value) {
    // Compile() without arguments hands the resolved name back here. Returning at once keeps the
    // FClimbingOutput noted when the name was first resolved, so a path that climbed out of the
    // project's folder is still asked about.
    if (Value == FFileName) return;
    FFileName = Value;
    // "~/" is the home folder, as the shell reads it (not a folder named "~").
    if (FFileName.startsWith(QLatin1String("~/"))) FFileName = QDir::homePath() + FFileName.mid(1);
    FClimbingOutput.clear();
    // A relative name counts from the project's folder, not the working directory. For a project
    // in /home/a/docs, "out/index.html" becomes /home/a/docs/out/index.html, and
    // "../site/index.html" becomes /home/a/site/index.html and is kept in FClimbingOutput as it
    // was given.
    if (QFileInfo(FFileName).isRelative() && FProject) {
        const QString folder =
            QDir::cleanPath(QFileInfo(FProject->GetProjectName()).absolutePath());
        const QString given = FFileName;
        FFileName = QDir::cleanPath(folder + u'/' + FFileName);
        // The slash keeps /p/docs-old from passing as inside /p/docs. A project in the root folder
        // is left out of the test, as its prefix would be "//", which no cleaned path starts with.
        if (!FFileName.startsWith(folder + u'/') && folder != u'/') FClimbingOutput = given;
        Log(QStringLiteral("Exporting to a relative path. Changed to \"%1\"").arg(FFileName),
            ltInfo);
    }
    // Ends with a slash, which the code below relies on when it joins relative names to it or cuts
    // it off.
    FOutputPath = withSlash(QFileInfo(FFileName).absolutePath());
}

void TFxnGeneratorBase::SetTemplatePath(const QString& Value) {
    const QString v = withSlash(Value);
    if (v != FTemplatePath) FTemplatePath = v;
}

bool TFxnGeneratorBase::Compile() {
    return Compile(FFileName, FTemplatePath);
}

// Works in three steps: resolving paths and preparing the template, the compile stages if that
// succeeded, and the record of the files written. A refused output, a missing template or a failed
// merge is logged and returns false; exceptions are noted in the diagnostics and thrown on. Empty
// arguments are replaced by the defaults of the environment.
bool TFxnGeneratorBase::Compile(const QString& aFileName, const QString& aTemplatePath) {
    TFxnGeneratorInfo& info = *FGeneratorInfo;
    info.SetLogInfoCount(0);
    info.SetLogWarningCount(0);
    info.SetLogErrorCount(0);
    // The layers below and the scripts reach this generator for the time of the run.
    RunScope run(*this);
    TFxnRunningBuild& hooks = run.Build.Build();
    // The hooks hold this, and GetLibraryPicture also holds local variables of this call by
    // reference, so a copy of them must not be called once Compile has returned.
    hooks.Hook_HelpID = [this](const QString& id, const QString& helpId) {
        return Hook_HelpID(id, helpId);
    };
    hooks.CurrentBuildId = [this] { return FGeneratorInfo->GetCurrentBuildId(); };
    hooks.Family = [this] { return Family(); };
    hooks.Log = [this](const QString& lines, TFxnGeneratorLogType type) { Log(lines, type); };
    hooks.LogException = [](const std::exception& e) { LogException(e); };
    hooks.Kind = [this] { return Kind(); };
    hooks.GetCustomSettingValue = [this](const QString& setting) {
        return FGeneratorInfo->GetCustomSettingValue(setting);
    };
    // Only script generators have link formats and an export path; for other generators these two
    // hooks are not set here.
    if (auto* script = dynamic_cast<TFxnGeneratorBaseScript*>(this)) {
        hooks.LinkFormat = [script](bool isTopic) {
            return isTopic ? script->LinkFormatTopic : script->LinkFormatAnchor;
        };
        hooks.LibraryItemsExportPath = [script] { return script->GetLibraryItemsExportPath(); };
    }
    hooks.OutputDirLib = [this] { return FGeneratorInfo->GetOutputDirLib(); };
    hooks.AddGeneratedFile = [this](const QString& path) {
        if (!FGeneratorInfo->_GeneratedFiles().contains(path))
            FGeneratorInfo->_GeneratedFiles() << path;
    };
    hooks.GetCurrentTopic = [this] { return FGeneratorInfo->GetCurrentTopic(); };
    hooks.SetCurrentTopic = [this](const QString& id) { FGeneratorInfo->SetCurrentTopic(id); };
    hooks.FindGeneratedCounter = [this](const QString& id, QString& topic, QString& bookmark) {
        // When the counter isn't found, topic and bookmark keep what the caller had in them.
        const auto it = FGeneratedCounterList.find(id);
        if (it == FGeneratedCounterList.end()) return false;
        topic = it->TopicId;
        bookmark = it->BookmarkName;
        return true;
    };
    // Library pictures as the topics show them: one generator graphic per item for the run, its
    // size, format and extension read when the item is first shown; each deferred picture
    // handed out reads the bytes again only when it is painted or saved.
    std::map<QString, std::shared_ptr<TFxnGeneratorGraphic>> pictures;
    // A picture larger than a build shows (by its header) is refused once per run with a warning
    // naming it; a box stands in its place wherever it is shown.
    std::set<QString> refusedPictures;
    // Without settings the limit is 100 megapixels, or 100,000,000 pixels. The number is widened
    // before it is multiplied: 3000 megapixels would already exceed a 32-bit int.
    const qint64 maxPixels = [] {
        auto* settings = container::ServiceLocator::tryResolve<IFxnCliOptionsSettings>();
        return qint64(settings ? settings->GetMaxPictureMegapixels() : 100) * 1000000;
    }();
    hooks.GetLibraryPicture = [this, &pictures, &refusedPictures,
                               maxPixels](const QString& id) -> TRVGraphic {
        std::shared_ptr<TFxnGeneratorGraphic>& known = pictures[id];
        if (!known) {
            known = std::make_shared<TFxnGeneratorGraphic>([](const QString& item) {
                IFxnEditorProject* p = FxnEditorProject();
                // No open project or an item without content gives empty bytes here, not an
                // exception.
                const std::optional<QByteArray> bytes = p ? p->GetItemContent(item) : std::nullopt;
                return bytes ? *bytes : QByteArray();
            });
            known->SetAssociatedLibItemId(id);
        }
        if (known->GraphicKind() == graphics::PictureFormat::Unknown) return nullptr;
        const int side = graphics::DecodeLimits().maxSide;
        // With a limit of 100 megapixels, 12000 x 9000 is refused at 108,000,000 pixels. A strip
        // of 200000 x 10 has just 2 million, which is why the sides are tested too. The product is
        // taken in 64 bits, since 60000 x 60000 doesn't fit an int.
        if (qint64(known->Width()) * known->Height() > maxPixels || known->Width() > side ||
            known->Height() > side) {
            if (refusedPictures.insert(id).second) {
                IFxnEditorProject* p = FxnEditorProject();
                Log(QStringLiteral("The picture \"%1\" is %2 x %3 pixels, more than a build shows "
                                   "(%4 megapixels, %5 pixels a side): a box stands in its place.")
                        .arg(p ? p->GetItemCaption(id) : id)
                        .arg(known->Width())
                        .arg(known->Height())
                        .arg(maxPixels / 1000000)
                        .arg(side),
                    ltWarning);
            }
            return TFxnEditorHelper::PlaceholderPicture();
        }
        // The function shares ownership of the generator graphic, so a picture can still be
        // painted after the run, when the pictures map is gone.
        return std::make_shared<TRVGraphicObject>(
            known->GraphicKind(), QSize(known->Width(), known->Height()),
            [picture = std::shared_ptr<const TFxnGeneratorGraphic>(known)] {
                QBuffer bytes;
                bytes.open(QIODevice::WriteOnly);
                picture->SaveToStream(bytes);
                return bytes.data();
            });
    };
    // Stays false unless every check passes and the template is merged and its assets copied; the
    // stages and the record of written files both depend on it.
    bool prepared = false;
    try {
        QString templatePath = aTemplatePath.trimmed();
        if (templatePath.isEmpty() && FEnv.GetDefaultTemplateFor)
            templatePath = FEnv.GetDefaultTemplateFor(Kind()).folder;
        QString fileName = aFileName.trimmed();
        if (fileName.isEmpty()) {
            const QString ext =
                FEnv.GetTemplateInfoFromPath
                    ? FEnv.GetTemplateInfoFromPath(withSlash(templatePath)).extension
                    : QString();
            // The project's own folder of the user output folder, as for a build's default.
            const QString title = FProject ? FProject->GetProjectTitle() : QString();
            fileName = TFxnOutputNameLogic::DefaultOutput(
                withSlash(FEnv.OutputUserPath),
                TFxnOutputNameLogic::ProjectFolder(
                    FProject ? FProject->GetProjectName() : QString(), false, title),
                Kind(), TFxnOutputNameLogic::FileName(title), ext);
        }
        SetFileName(fileName);
        SetTemplatePath(templatePath);
        // A guard from an earlier run is dropped; outputGuard() makes a new one for the output
        // folder just set.
        FOutputGuard.reset();
        // The first refusal found is the one logged. The author is asked about a climbing path
        // only when nothing else speaks against it, and without a ConfirmOutputOutside function
        // the answer counts as no.
        QString refusal = TFxnOutputGuard::FolderRefusal(FOutputPath, FFileName);
        if (refusal.isEmpty()) refusal = outputGuard().ReplaceRefusal(FFileName, true);
        // "../x" leads out of the project's folder: only the author, asked, may send it there.
        if (refusal.isEmpty() && !FClimbingOutput.isEmpty() &&
            !(FEnv.ConfirmOutputOutside && FEnv.ConfirmOutputOutside(FClimbingOutput, FFileName)))
            refusal = QStringLiteral(
                          "The output \"%1\" climbs out of the project's folder to "
                          "\"%2\": give the full path to build there")
                          .arg(FClimbingOutput, FFileName);
        // A name such as "/out/" has a valid folder but no file name, so it is caught here.
        if (QFileInfo(FFileName).fileName().trimmed().isEmpty()) {
            DiagnosticLog(QStringLiteral("Invalid FileName"));
            Log(QStringLiteral("Specified output file name is invalid."), ltError);
        } else if (!refusal.isEmpty()) {
            Log(refusal, ltError);
        } else if (templatePath.isEmpty() || !QFileInfo(templatePath).isDir()) {
            DiagnosticLog(QStringLiteral("Template Not Found"));
            Log(QStringLiteral("The template folder can't be found on this system. Make sure the "
                               "specified template is available."),
                ltError);
        } else {
            if (!QDir().mkpath(FOutputPath)) {
                DiagnosticLog(QStringLiteral("Can't create \"%1\"").arg(FOutputPath));
                Log(QStringLiteral("Can't create the specified output directory. Using a "
                                   "temporary output directory instead."),
                    ltWarning);
                // Setting the file name moves FOutputPath as well, so the pages, the assets and
                // the guard, which is remade when that path changes, follow to the temporary
                // folder.
                SetFileName(withSlash(FEnv.VolatileTempPath) + QFileInfo(FFileName).fileName());
            }
            // A probe: opening for reading and writing leaves the content as it is, and a failure
            // gives a warning without stopping the build.
            QFile existing(FFileName);
            if (existing.exists() && !existing.open(QIODevice::ReadWrite))
                Log(QStringLiteral("The file to generate seems to be in use by another "
                                   "application. This might cause the generation to fail."),
                    ltWarning);
            info._AssetsList().clear();
            info._GeneratedFiles().clear();
            // Both flags start false in each run. They are read when a file enters the pool and
            // when text is encoded, so a stage that wants them has to set them before its first
            // write.
            info.BOMOutput = false;
            info.ForceOutputEncoding = false;
            // The version the generator meta tag names.
            info.FolionixVersion = QStringLiteral("Folionix ") + ProgramVersionText;
            info.OutputFile = FFileName;
            info.OutputDir = FOutputPath;
            if (FEnv.GetTemplateInfoFromPath)
                info.SetTemplateInfo(FEnv.GetTemplateInfoFromPath(withSlash(templatePath)));
            DoCheckOutputDirectory();
            // The order matters: the merge may point FTemplatePath at a new folder, and the assets
            // are copied from there. A failed merge copies nothing.
            prepared = templateUpdateWithInheritance() && templateCopyAssets();
        }
        // Reached even when the build was refused above. It also comes before DoBeforeCompile
        // takes its snapshot of the settings, so restoring that snapshot doesn't undo the topic
        // chosen here.
        fixDefaultTopic();
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorBase.Compile(\"%1\", \"%2\")")
                          .arg(aFileName, aTemplatePath));
        throw;
    }
    bool result = false;
    const int errorsBefore = FGeneratorInfo->GetLogErrorCount();
    if (prepared) {
        try {
            const bool before = DoBeforeCompile();
            const bool compiled = DoCompile();
            // DoAfterCompile stands first so that it runs even when an earlier stage returned
            // false; behind the && it would be skipped, the pages left uncommitted and the project
            // left with its overrides.
            result = DoAfterCompile() && before && compiled;
            // A build that logged an error did not make what it was asked to.
            if (FGeneratorInfo->GetLogErrorCount() > errorsBefore) result = false;
        } catch (const std::exception& e) {
            // Whatever the stage, the project goes back to what it was before the run.
            try {
                // Has its own try, so a failure while restoring goes to the diagnostics and the
                // exception that ended the build is still the one thrown.
                restoreProject();
            } catch (const std::exception& inner) {
                DiagnosticLog(QString::fromUtf8(inner.what()));
            }
            LogException(e);
            DiagnosticLog(QStringLiteral("TFxnGeneratorBase.Compile(\"%1\", \"%2\")")
                              .arg(aFileName, aTemplatePath));
            FLastResult = false;
            throw;
        }
    }
    // Also done for a build whose result is false, since its assets and part of its pages may be
    // in place already. An exception from the stages has left before this point.
    if (prepared) {
        // The files this build wrote: the next build of the project may replace them.
        TFxnOutputGuard& guard = outputGuard();
        if (QFileInfo(FFileName).isFile()) guard.Written(FFileName);
        for (const QString& file : FGeneratorInfo->_GeneratedFiles()) guard.Written(file);
        if (!guard.Save())
            Log(QStringLiteral("The record of the files this build wrote can't be kept"),
                ltWarning);
    }
    FLastResult = result;
    return result;
}

// Gives the template to build from: itself when it inherits nothing, otherwise a new folder into
// which the parent is copied first and the template second. FTemplatePath then names that folder
// for the rest of the run. The parent is looked up by name among templates of the same kind, and a
// missing one fails the build.
bool TFxnGeneratorBase::templateUpdateWithInheritance() {
    Log(QStringLiteral("Preparing final template with inherited data..."), ltInfo);
    try {
        const TFxnTemplateInfo self = FEnv.GetTemplateInfoFromPath
                                          ? FEnv.GetTemplateInfoFromPath(FTemplatePath)
                                          : TFxnTemplateInfo{};
        if (self.inherits.isEmpty()) {
            Log(QStringLiteral("No inheritance information for this template"), ltInfo);
            return true;
        }
        const TFxnTemplateInfo parent = FEnv.GetTemplateFromName
                                            ? FEnv.GetTemplateFromName(self.inherits, self.kind)
                                            : TFxnTemplateInfo{};
        if (parent.folder.isEmpty()) {
            Log(QStringLiteral("The parent %1 template \"%2\" is missing on this system")
                    .arg(self.kind, self.inherits),
                ltError);
            return false;
        }
        // A new id of 32 hexadecimal digits names the folder, so one merge doesn't mix with the
        // files of another.
        const QString folder = withSlash(FEnv.SessionTempPath) +
                               QUuid::createUuid().toString(QUuid::Id128).toUpper() + u'/';
        QDir().mkpath(folder);
        SetTemplatePath(folder);
        if (!FEnv.CopyAndMergeTemplate || !FEnv.CopyAndMergeTemplate(parent, folder) ||
            !FEnv.CopyAndMergeTemplate(self, folder)) {
            Log(QStringLiteral("Unable to merge the base template with the parent template"),
                ltError);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        DiagnosticLog(QStringLiteral("Merge error"));
        Log(QStringLiteral("An error occurred while preparing the final template"), ltError);
        return false;
    }
}

// Copies the files below "assets/" into the output folder, without the "assets" level. A template
// without that folder succeeds. A file that is refused or can't be copied doesn't stop the others,
// but makes the method return false, and the stages are then not run.
bool TFxnGeneratorBase::templateCopyAssets() {
    const QString assets = FTemplatePath + QStringLiteral("assets/");
    if (!QFileInfo(assets).isDir()) {
        Log(QStringLiteral("No assets found for this template. Nothing will be copied."), ltInfo);
        return true;
    }
    Log(QStringLiteral("Assets found for this template. Copying assets to the output folder."),
        ltInfo);
    TFxnGeneratorInfo& info = *FGeneratorInfo;
    QStringList copied;
    bool ok = true;
    QDirIterator it(assets, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList sources;
    while (it.hasNext()) sources << it.next();
    // The whole list is read and sorted before anything is copied, so copies, log lines and the
    // asset list come in the same order whatever order the disk gives.
    sources.sort();
    for (const QString& source : sources) {
        // "<template>/assets/img/a.png" gives "img/a.png", which lands in the output folder as
        // img/a.png.
        const QString rel = source.mid(assets.size());
        // Compares whole folder names: "img/.svn/entries" is skipped, a file called "logo.svn" is
        // copied.
        if (rel.split(u'/').contains(QStringLiteral(".svn"))) continue;
        // A link leading out of the template is left out with the warning logged there; the copy
        // as a whole still counts as successful.
        if (!IsInsideTemplate(source)) continue;
        const QString target = FOutputPath + rel;
        const QString refusal = outputGuard().ReplaceRefusal(target, true);
        if (!refusal.isEmpty()) {
            Log(refusal, ltError);
            ok = false;
            continue;
        }
        // Added before the comparison below, so an asset left untouched still counts among the
        // files this build made.
        copied << target;
        // An asset the folder holds already, byte for byte, stays as it is.
        if (!FEnv.RewriteAll && sameRegularFiles(source, target)) continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy doesn't overwrite, so the old file has to go first. If the target is a link,
        // the link is removed and not what it points to.
        QFile::remove(target);
        if (!QFile::copy(source, target)) ok = false;
    }
    if (!ok) {
        DiagnosticLog(QStringLiteral("Error while copying assets"));
        Log(QStringLiteral("An error occurred while copying assets for this template. Make sure "
                           "the assets folder is readable and the output folder is writable."),
            ltError);
        return false;
    }
    // Replaces the list instead of extending it, so it has to happen before the first page enters
    // the pool and is added there.
    info._GeneratedFiles() = copied;
    QStringList relative;
    for (const QString& path : copied)
        relative << (path.startsWith(FOutputPath, Qt::CaseInsensitive)
                         ? path.mid(FOutputPath.size())
                         : path);
    info._AssetsList() = relative;
    return true;
}

void TFxnGeneratorBase::fixDefaultTopic() {
    if (!FProject) return;
    const QString current = FProject->GetProjectDefaultTopic();
    // The root topic as default counts as none chosen; another topic is kept.
    if (!current.isEmpty() && current != FProject->GetRootTopicId()) return;
    FProject->SetProjectDefaultTopic(FProject->GetFirstGeneratedTopic());
    Log(QStringLiteral("Using the first generated topic as the default one as none were "
                       "specified in project options."),
        ltWarning);
}

// Saves each part of the project's state before changing it and raises a flag once the part is
// saved. If something throws halfway, restoreProject undoes just the parts whose flags are up.
bool TFxnGeneratorBase::DoBeforeCompile() {
    try {
        if (FEnv.PauseLiveSpelling) {
            FEnv.PauseLiveSpelling(true);
            FSpellingPaused = true;
        }
        FErrorFilePool.clear();
        FCanonicalRootOf.clear();  // folders are resolved again for each run
        discardFilePool();
        FOpenFiles.clear();
        // Ended and made again so that the number of threads follows FEnv.Jobs as it is for this
        // run; discardFilePool above has already waited for their work.
        FWorkers.reset();
        workers();
        FPoolOpen = true;
        if (!FProject) return true;
        FInitialTopic = FProject->GetCurrentTopic();
        FHaveInitialTopic = true;
        FCodePage = FProject->GetProjectCodePage();
        // Noted so that library items added during the build can be told apart and deleted by
        // restoreProject.
        FInitialLibItems = FProject->GetLibraryItemIds();
        FHaveInitialLibItems = true;
        const QString buildId = FGeneratorInfo->GetCurrentBuildId();
        FOverridenVariables.clear();
        for (const QString& id : FProject->GetVariableIds()) {
            const QString value =
                FProject->GetItemMetaStringValue(buildId, QStringLiteral("VarOverride_") + id, {});
            // An empty override means none. Otherwise the variable's text is kept first: a
            // variable holding "1.0" with the override "2.0" reads "2.0" during the build and
            // "1.0" again afterwards.
            if (value.isEmpty()) continue;
            FOverridenVariables.insert(id, FProject->GetItemContentAsText(id));
            FProject->SetItemContentFromText(id, value);
        }
        // Taken before the overrides of this build are applied; the other way round, restoring
        // would make them permanent.
        FInitialSettings = FProject->GetProjectSettingsSnapshot();
        FHaveSettings = true;
        FProject->ApplyProjectSettingsOverrides(buildId);
        return true;
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorBase.DoBeforeCompile"));
        throw;
    }
}

bool TFxnGeneratorBase::DoAfterCompile() {
    try {
        // The commit has to come before restoreProject, which removes the temporary files of
        // whatever is still in the pool.
        bool result = commitFilePool();
        // Names WriteToFile turned away were never in the pool, so the commit knows nothing of
        // them; each one fails the build here.
        for (const QString& name : FErrorFilePool) {
            result = false;
            Log(QStringLiteral("Couldn't write to file: \"%1\". Make sure you have the correct "
                               "rights")
                    .arg(name),
                ltError);
        }
        restoreProject();
        return result;
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorBase.DoAfterCompile"));
        throw;
    }
}

// May run twice in one build, from DoAfterCompile and again from Compile's handler if something
// threw. Each part lowers its flag before it starts, so a part already begun isn't repeated.
void TFxnGeneratorBase::restoreProject() {
    discardFilePool();
    FWorkers.reset();
    FOpenFiles.clear();
    FPoolOpen = false;
    if (FProject && FHaveInitialLibItems) {
        FHaveInitialLibItems = false;
        const QSet<QString> initial(FInitialLibItems.begin(), FInitialLibItems.end());
        // Whatever is in the library now but wasn't at the start was added by the build.
        for (const QString& id : FProject->GetLibraryItemIds())
            if (!initial.contains(id)) FProject->DeleteLibraryItem(id);
        FInitialLibItems.clear();
    }
    if (FProject) {
        // The member is emptied before the loop, so a second call finds no variables to write.
        const auto vars = std::exchange(FOverridenVariables, {});
        for (auto it = vars.begin(); it != vars.end(); ++it)
            FProject->SetItemContentFromText(it.key(), it.value());
    }
    if (FProject && FHaveSettings) {
        FHaveSettings = false;
        FProject->RestoreProjectSettingsSnapshot(FInitialSettings);
    }
    if (FSpellingPaused) {
        FSpellingPaused = false;
        FEnv.PauseLiveSpelling(false);
    }
    if (FProject && FHaveInitialTopic) {
        FHaveInitialTopic = false;
        FProject->SetCurrentTopic(FInitialTopic);
    }
}

// A guard belongs to one output folder. When FOutputPath changes, as in the fallback to the
// temporary folder, the next call replaces the guard, so callers should not keep the reference
// across a SetFileName.
TFxnOutputGuard& TFxnGeneratorBase::outputGuard() {
    if (!FOutputGuard || FOutputGuardOf != FOutputPath) {
        FOutputGuard = std::make_unique<TFxnOutputGuard>(
            FProject ? FProject->GetProjectName() : QString(), FOutputPath, FEnv.OutputRecordPath);
        FOutputGuardOf = FOutputPath;
    }
    return *FOutputGuard;
}

// Tests twice: first the cleaned text, which turns away "/out/../etc/x", then the canonical path,
// which turns away a file reached through a link out of the folder. The slash added to the root
// keeps "/out2/x" from passing for "/out". Relative paths are refused.
bool TFxnGeneratorBase::IsInsideOutputPath(const QString& aPath) const {
    if (FOutputPath.isEmpty() || QFileInfo(aPath).isRelative()) return false;
    const QString clean = QDir::cleanPath(aPath);
    const QString root = QDir::cleanPath(FOutputPath);
    if (!clean.startsWith(withSlash(root))) return false;
    // Through links: the canonical target must stay under the canonical output folder.
    if (FCanonicalRootOf != root || FCanonicalRoot.isEmpty()) {
        // Cached paths hold for one root and are cleared with it. While the folder doesn't exist
        // yet the canonical root stays empty, so it is worked out again at each call until the
        // folder is there.
        FCanonicalRootOf = root;
        FCanonicalPaths.Clear();
        FCanonicalRoot = QFileInfo(root).isDir() ? TFxnOutputGuard::CanonicalOf(root) : QString();
    }
    const QString canonicalRoot =
        FCanonicalRoot.isEmpty() ? TFxnOutputGuard::CanonicalOf(root) : FCanonicalRoot;
    const QString canonical = FCanonicalPaths.Of(clean);
    // A path or root that can't be resolved counts as outside.
    return !canonical.isEmpty() && !canonicalRoot.isEmpty() &&
           canonical.startsWith(withSlash(canonicalRoot));
}

// Resolves both paths at each call, because FTemplatePath may change during a run. It logs the
// refusal itself, so a caller can simply pass over the file.
bool TFxnGeneratorBase::IsInsideTemplate(const QString& aPath) {
    const QString root = TFxnOutputGuard::CanonicalOf(FTemplatePath);
    const QString canonical = TFxnOutputGuard::CanonicalOf(aPath);
    if (!root.isEmpty() && !canonical.isEmpty() && canonical.startsWith(withSlash(root)))
        return true;
    Log(QStringLiteral("The template file \"%1\" leads outside the template's folder and is "
                       "not used")
            .arg(aPath),
        ltWarning);
    return false;
}

int TFxnGeneratorBase::OpenFileCount() const {
    return int(FOpenFiles.size());
}

QByteArray TFxnGeneratorBase::encode(const QString& aText) const {
    if (FGeneratorInfo->ForceOutputEncoding) return RVEncodeToCodePage(aText, FCodePage);
    return aText.toUtf8();
}

// Threads are made at the first call and FEnv.Jobs is read then. With one job there are no threads
// and Post does the work at once, so the pool needs no separate path for it.
TFxnBuildWorkers& TFxnGeneratorBase::workers() {
    if (!FWorkers)
        FWorkers = std::make_unique<TFxnBuildWorkers>(TFxnBuildWorkers::ThreadsForJobs(FEnv.Jobs));
    return *FWorkers;
}

// Gives the open entry for a key, making it at the first write and reopening it later. FOpenFiles
// and the workers keep pointers to the entries, so an entry must stay where it is until it is
// settled and the pool is cleared.
TFxnGeneratorBase::PoolEntry* TFxnGeneratorBase::poolFile(const QString& aFileName,
                                                          const QString& aKey) {
    auto [found, created] = FFilePool.try_emplace(aKey);
    PoolEntry& entry = found->second;
    if (entry.Open) return &entry;
    if (created) {
        const QFileInfo target(aFileName);
        const QString folder = target.absolutePath();
        // A folder is made once for the life of the pool, not for each page in it.
        if (!FMadeFolders.contains(folder)) {
            QDir().mkpath(folder);
            FMadeFolders.insert(folder);
        }
        entry.Path = aFileName;
        // "/out/page.html" is written as "/out/.page.html.fxn-part". Being in the same folder, it
        // can take the final name by a plain rename.
        entry.TempPath =
            folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".fxn-part");
    } else {
        // Written again after it left the open files: its worker is done with it first, and
        // bytes found the same as the old file's are taken back from it.
        workers().Wait(entry.Task);
        entry.Task.reset();
        takeBackOldBytes(entry);
    }
    // Room is made before the new entry joins the list, so the list stays within MaxOpenFiles.
    if (OpenFileCount() >= MaxOpenFiles) {
        // Close the file written least recently; it is reopened for appending when needed.
        // (a walk over the open files only, each reached without a search of the pool: a walk
        // over the pool made many pages quadratic, a search per open file cost its log)
        auto oldest = std::min_element(
            FOpenFiles.begin(), FOpenFiles.end(),
            [](const PoolEntry* a, const PoolEntry* b) { return a->LastWrite < b->LastWrite; });
        PoolEntry* closing = *oldest;
        FOpenFiles.erase(oldest);
        closePoolFile(*closing);
    }
    entry.Open = true;
    if (created) {
        FGeneratorInfo->_GeneratedFiles() << aFileName;
        // The mark has to be the very first bytes, so it is written when the entry is created and
        // not when it is reopened. It fits UTF-8 only: text that isn't forced to a code page, or
        // is forced to 65001. Forced to 1250, a file gets none.
        if (FGeneratorInfo->BOMOutput &&
            (!FGeneratorInfo->ForceOutputEncoding || FCodePage == 65001))
            poolWrite(entry, "\xEF\xBB\xBF");
    }
    FOpenFiles.push_back(&entry);
    return &entry;
}

// Takes open entries only; no worker holds those, so the buffer can be changed without a lock. A
// file that outgrows MaxPendingBytes is settled here on the calling thread and without comparison
// with the old file, as more text is likely to follow.
void TFxnGeneratorBase::poolWrite(PoolEntry& anEntry, const QByteArray& aBytes) {
    anEntry.Pending += aBytes;
    // A large file goes to its temporary file as it comes rather than whole at its end.
    if (anEntry.Pending.size() > MaxPendingBytes) settlePoolEntry(anEntry, false);
}

// Hands the entry to a worker, and from then until Task is waited for the calling thread must
// leave its buffer and state alone. An entry already closed is passed over, which lets
// commitFilePool call this for the whole pool.
void TFxnGeneratorBase::closePoolFile(PoolEntry& anEntry) {
    if (!anEntry.Open) return;
    anEntry.Open = false;
    PoolEntry* entry = &anEntry;
    const bool keepOld = !FEnv.RewriteAll;
    anEntry.Task = workers().Post([entry, keepOld] { settlePoolEntry(*entry, keepOld); });
}

namespace {

QString systemMessage(int anError) {
    return QString::fromLocal8Bit(std::strerror(anError));
}

// Puts what a file or folder holds on the disk; the system's message when that fails.
QString syncToDisk(const QString& aPath, bool aFolder) {
    // O_NOFOLLOW makes the open fail when a link stands at the path, so nothing the link points to
    // is synced in its place.
    const int fd = ::open(QFile::encodeName(aPath).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (aFolder ? O_DIRECTORY : 0));
    if (fd < 0) return systemMessage(errno);
    int rc;
    while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // Kept before close, which may set errno anew.
    const int error = errno;
    ::close(fd);
    return rc == 0 ? QString() : systemMessage(error);
}

// How a regular file (never through a link) begins: 0 not with these bytes, 1 with them and
// more, 2 with exactly these bytes.
int oldFileMatch(const QString& aPath, const QByteArray& aBytes) {
    const int fd = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct stat st {};
    // A file shorter than the bytes can't begin with them and isn't read.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= aBytes.size();
    QByteArray chunk(qsizetype(std::min<qint64>(aBytes.size(), 1 << 16)), Qt::Uninitialized);
    // A read may give fewer bytes than asked, so each piece is compared at its own offset: 100000
    // bytes are taken as 65536 and 34464, or in smaller steps. A file that ends early reads 0 and
    // doesn't match.
    for (qsizetype at = 0; same && at < aBytes.size();) {
        const ssize_t n =
            ::read(fd, chunk.data(), size_t(std::min(chunk.size(), aBytes.size() - at)));
        if (n < 0 && errno == EINTR) continue;
        same = n > 0 && std::memcmp(chunk.constData(), aBytes.constData() + at, size_t(n)) == 0;
        at += n > 0 ? n : 0;
    }
    ::close(fd);
    // With 100 matching bytes, an old file of 120 gives 1 and one of exactly 100 gives 2.
    return !same ? 0 : st.st_size == aBytes.size() ? 2 : 1;
}

// Writes bytes to a file: a new one (one a stopped build left is replaced, never followed if it
// is a link) or at the end of one this run made; its write-back to the disk is started, not
// waited for. The system's message when that fails.
QString writeToFile(const QString& aPath, const QByteArray& aBytes, bool isNew) {
    const QByteArray name = QFile::encodeName(aPath);
    // O_CREAT with O_EXCL fails if anything, even a link, already has the name; that is removed
    // below and the open tried once more. Later pieces use O_APPEND and expect the file to exist.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (isNew ? O_CREAT | O_EXCL : O_APPEND);
    int fd = ::open(name.constData(), flags, 0666);
    if (fd < 0 && isNew && errno == EEXIST && ::unlink(name.constData()) == 0)
        fd = ::open(name.constData(), flags, 0666);
    if (fd < 0) return systemMessage(errno);
    QString error;
    for (qsizetype at = 0; at < aBytes.size();) {
        const ssize_t n = ::write(fd, aBytes.constData() + at, size_t(aBytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing without setting an error is reported as a full disk,
        // otherwise the loop would not end.
        if (n <= 0) {
            error = systemMessage(n < 0 ? errno : ENOSPC);
            break;
        }
        at += n;
    }
    // The outcome isn't looked at, because the fsync in syncPoolEntry waits for the data and
    // reports its errors.
    if (error.isEmpty()) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Closing can report a write error that came late; an earlier error is the one kept.
    if (::close(fd) != 0 && error.isEmpty()) error = systemMessage(errno);
    return error;
}

}  // namespace

// Moves an entry on from psNew. If the old file begins with its bytes it becomes psSame and
// nothing is written; otherwise the bytes go to the temporary file and it becomes psWritten, after
// which further pieces are appended. It touches nothing but the entry, so it can run on a worker.
// An entry that already has an error just loses its bytes.
void TFxnGeneratorBase::settlePoolEntry(PoolEntry& anEntry, bool isOldKept) {
    if (anEntry.Error.isEmpty()) {
        // Compared in state psNew only: once a part is in the temporary file, the pending bytes
        // are no longer the start of the page.
        const int match = anEntry.State == PoolEntry::psNew && isOldKept
                              ? oldFileMatch(anEntry.Path, anEntry.Pending)
                              : 0;
        // A match of the beginning is enough here, since the page may be reopened for more text.
        // commitFilePool deals with one that stays shorter than the old file.
        if (match > 0) {
            anEntry.State = PoolEntry::psSame;
            anEntry.SameWhole = match == 2;
            anEntry.SameSize = anEntry.Pending.size();
            anEntry.SameHash =
                qHashBits(anEntry.Pending.constData(), size_t(anEntry.Pending.size()), 0);
        } else if (anEntry.State != PoolEntry::psSame) {
            anEntry.Error =
                writeToFile(anEntry.TempPath, anEntry.Pending, anEntry.State == PoolEntry::psNew);
            anEntry.State = PoolEntry::psWritten;
            anEntry.NeedsSync = true;
        }
    }
    // Frees the memory whatever the outcome, so a closed page holds no text.
    anEntry.Pending = QByteArray();
}

// The bytes of a psSame entry were freed and now exist only in the old file. If 200 bytes had
// matched, those 200 are read back, checked by size and hash, and become the pending text again,
// with state psNew so that the next settling starts afresh. If the file has changed meanwhile, the
// text is lost and the entry gets an error.
void TFxnGeneratorBase::takeBackOldBytes(PoolEntry& anEntry) {
    if (anEntry.State != PoolEntry::psSame) return;
    QFile old(anEntry.Path);
    const QByteArray bytes =
        old.open(QIODevice::ReadOnly) ? old.read(anEntry.SameSize) : QByteArray();
    if (bytes.size() == anEntry.SameSize &&
        qHashBits(bytes.constData(), size_t(bytes.size()), 0) == anEntry.SameHash) {
        anEntry.Pending = bytes;
        anEntry.State = PoolEntry::psNew;
    } else if (anEntry.Error.isEmpty()) {
        anEntry.Error = QStringLiteral("The file was changed while the build wrote it");
    }
}

void TFxnGeneratorBase::syncPoolEntry(PoolEntry& anEntry) {
    // Lowered whether or not the sync works; a failure lives on in Error, which keeps the file
    // from being renamed.
    anEntry.NeedsSync = false;
    if (anEntry.Error.isEmpty()) anEntry.Error = syncToDisk(anEntry.TempPath, false);
}

// A page found unchanged writes no temporary file, so one left by a stopped build would not be
// replaced on the way. Names that don't belong to a page in the pool are left alone, as are the
// temporary files this run has written.
void TFxnGeneratorBase::removeStaleTemporaryFiles() {
    const QString suffix = QStringLiteral(".fxn-part");
    std::set<QString> folders;
    for (const auto& [key, entry] : FFilePool)
        if (entry.State != PoolEntry::psWritten)
            folders.insert(QFileInfo(entry.Path).absolutePath());
    for (const QString& folder : folders) {
        const QStringList names = QDir(folder).entryList({QStringLiteral(".*") + suffix},
                                                         QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            // ".page.html.fxn-part" loses its leading dot and its 9-character suffix and gives
            // "page.html".
            const QString page = folder + u'/' + name.mid(1, name.size() - 1 - suffix.size());
            // The key is built as in WriteToFile. It ignores letter case, so the exact temporary
            // path is compared as well before the file is removed.
            const auto it = FFilePool.find(QDir::cleanPath(page).toLower());
            if (it != FFilePool.end() && it->second.State != PoolEntry::psWritten &&
                it->second.TempPath == folder + u'/' + name)
                QFile::remove(it->second.TempPath);
        }
    }
}

// Waits for the workers after each step, so the next step sees the final State and Error of the
// entries and the last loop can use them without a lock. A file that fails is logged and makes the
// result false, while the others still go into place.
bool TFxnGeneratorBase::commitFilePool() {
    bool ok = true;
    // Every file is settled (its bytes compared with the old file's or written back), then
    // every one written is synced, before any rename: a page takes its name only once its bytes
    // are on the disk, and a sync between two renames would commit the file system's journal
    // once per page, syncs in a row share its commits. The folders' entries for the new names
    // follow, each folder once.
    for (auto& [key, entry] : FFilePool) closePoolFile(entry);
    FOpenFiles.clear();
    workers().WaitAll();
    // A file whose old one only began with its bytes is written whole after all.
    for (auto& [key, entry] : FFilePool)
        if (entry.State == PoolEntry::psSame && !entry.SameWhole) {
            // An old file of 120 bytes that begins with the page's 100 has 20 too many. The 100
            // are read back and settled without comparison, which sends them to a temporary file.
            takeBackOldBytes(entry);
            PoolEntry* e = &entry;
            entry.Task = workers().Post([e] { settlePoolEntry(*e, false); });
        }
    workers().WaitAll();
    for (auto& [key, entry] : FFilePool)
        if (entry.NeedsSync) {
            PoolEntry* e = &entry;
            entry.Task = workers().Post([e] { syncPoolEntry(*e); });
        }
    workers().WaitAll();
    removeStaleTemporaryFiles();
    std::set<QString> renamedIn;
    bool recorded = false;
    for (auto& [key, entry] : FFilePool) {
        // Asked again just before the rename, since the target may have changed during the build.
        // An entry with an error skips this and is reported at the end of the loop.
        if (entry.Error.isEmpty()) {
            // The output file the build is told to write may be replaced like the template's pages.
            const QString refusal = outputGuard().ReplaceRefusal(
                entry.Path, QDir::cleanPath(entry.Path) == QDir::cleanPath(FFileName));
            if (!refusal.isEmpty()) {
                ok = false;
                // Only a psWritten entry has a temporary file to clear away.
                if (entry.State == PoolEntry::psWritten) QFile::remove(entry.TempPath);
                Log(refusal, ltError);
                continue;
            }
        }
        if (entry.Error.isEmpty() && entry.State == PoolEntry::psSame) {
            // The old file holds the new bytes already: it stays as it is.
            outputGuard().Written(entry.Path);
            // Makes sure the record is saved even when each page was unchanged and nothing was
            // renamed.
            recorded = true;
            continue;
        }
        // The rename replaces an existing page in one step, so a reader finds either the old page
        // or the new one.
        if (entry.Error.isEmpty() && std::rename(QFile::encodeName(entry.TempPath).constData(),
                                                 QFile::encodeName(entry.Path).constData()) != 0)
            entry.Error = systemMessage(errno);
        if (entry.Error.isEmpty()) {
            outputGuard().Written(entry.Path);
            renamedIn.insert(QFileInfo(entry.Path).absolutePath());
            continue;
        }
        ok = false;
        if (entry.State == PoolEntry::psWritten) QFile::remove(entry.TempPath);
        Log(QStringLiteral("Couldn't write to file: \"%1\": %2").arg(entry.Path, entry.Error),
            ltError);
    }
    for (const QString& folder : renamedIn) {
        const QString error = syncToDisk(folder, true);
        if (error.isEmpty()) continue;
        // The pages in this folder already have their new names and keep them; the failure is
        // logged and makes the result false.
        ok = false;
        Log(QStringLiteral("Couldn't write to folder: \"%1\": %2").arg(folder, error), ltError);
    }
    // The pages now in place are this project's, whatever becomes of the rest of the run.
    if (!renamedIn.empty() || recorded) outputGuard().Save();
    FFilePool.clear();
    // Clearing the pool invalidates the iterator WriteToFile keeps, so it is set to the end here.
    FLastWritten = FFilePool.end();
    FOpenFiles.clear();
    FMadeFolders.clear();
    return ok;
}

// Waits first, because queued work holds pointers to the entries about to be destroyed. After a
// commit the pool is empty and this removes nothing.
void TFxnGeneratorBase::discardFilePool() {
    if (FWorkers) FWorkers->WaitAll();
    for (auto& [key, entry] : FFilePool)
        if (entry.State == PoolEntry::psWritten) QFile::remove(entry.TempPath);
    FFilePool.clear();
    FLastWritten = FFilePool.end();
    FOpenFiles.clear();
    FMadeFolders.clear();
}

// Adds text to the end of a page, which comes into being with its first piece. Nothing appears
// under the final name until commitFilePool, so a write error shows there and not to this caller.
void TFxnGeneratorBase::WriteToFile(const QString& aFileName, const QString& aText) {
    const QString name = QDir::cleanPath(aFileName);
    // Names that differ in letter case share one entry: text for "Index.html" and "index.html"
    // goes into one file, named as in the first call.
    const QString key = name.toLower();
    // A file the pool holds open was checked when it was opened (the open handle keeps its
    // target); a closed one is checked again before it reopens. A page is written in many
    // pieces in a row: the file written last is tried before a search of the pool.
    auto open = FLastWritten != FFilePool.end() && FLastWritten->first == key ? FLastWritten
                                                                              : FFilePool.find(key);
    if (open != FFilePool.end() && open->second.Open) {
        FLastWritten = open;
        // The clock grows with each write, and poolFile closes the open entry with the lowest
        // value when it needs room.
        open->second.LastWrite = ++FWriteClock;
        poolWrite(open->second, encode(aText));
        return;
    }
    if (!IsInsideOutputPath(name)) {
        // Output stays inside the output folder; the file counts as unwritable.
        Log(QStringLiteral("The output file \"%1\" lies outside the output folder \"%2\"")
                .arg(aFileName, FOutputPath),
            ltError);
        // Each refused write logs an error, but the name is listed once, ignoring letter case, so
        // DoAfterCompile reports the file once.
        if (!FErrorFilePool.contains(aFileName, Qt::CaseInsensitive)) {
            FErrorFilePool << aFileName;
            FErrorFilePool.sort(Qt::CaseInsensitive);
        }
        return;
    }
    PoolEntry* entry = poolFile(name, key);
    if (!entry) {
        if (!FErrorFilePool.contains(name, Qt::CaseInsensitive)) {
            FErrorFilePool << name;
            FErrorFilePool.sort(Qt::CaseInsensitive);
        }
        return;
    }
    entry->LastWrite = ++FWriteClock;
    poolWrite(*entry, encode(aText));
}

}  // namespace fxn

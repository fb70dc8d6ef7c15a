// The generator base: one instance generates one build. Compile resolves the output file and the
// template, prepares the final template (inheritance, assets), fixes the project's default topic
// and runs the three stages DoBeforeCompile, DoCompile and DoAfterCompile. The base owns the
// generation context, the pool of open output files, the build's overrides of library variables
// and project settings (applied before, restored after, also when a stage raises), the counter
// numbering and the generation log. While Compile runs, CurrentGenerator() designates it, its
// running build (data/client/Fxn.Data.RunningBuild.h) answers the layers below through it and the
// script API serves the topic contents it registers (templates/u_Cli_ScriptBuildContent.h); a
// scope of the run takes all three down on every way out, an exception included.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_BuildWorkers.h"
#include "generators/u_Fxn_OutputGuard.h"
#include "platform/container/Exception.h"
#include "templates/u_Cli_GeneratorInfo.h"
#include "templates/u_Cli_ScriptBuildContent.h"

namespace fxn {

class TCustomRVData;

FXN_DECLARE_EXCEPTION(EFxnGenerator, Exception);

class TFxnGeneratorBase;
class TFxnOutputGuard;
using TOnGeneratorLogEvent = std::function<void(TFxnGeneratorBase* Sender, const QString& aLogLines,
                                                TFxnGeneratorLogType aLogType)>;

// What a build reads and changes of the open project. The data-access adapter implements it over
// the live project; tests give a fixture.
class IFxnGeneratorProject : public IFxnGeneratorInfoProject {
public:
    // The project file's full path and the project's title.
    virtual QString GetProjectName() = 0;
    virtual QString GetProjectTitle() = 0;
    // The code page of the project's character set (1252 when unknown).
    virtual int GetProjectCodePage() = 0;
    virtual QString GetProjectDefaultTopic() = 0;
    virtual void SetProjectDefaultTopic(const QString& aTopicId) = 0;
    virtual QString GetRootTopicId() = 0;
    // The first generated topic in tree order (not hidden from the table of contents).
    virtual QString GetFirstGeneratedTopic() = 0;
    virtual QString GetCurrentTopic() = 0;
    // Library items: every id, the ids of variables, a variable's text.
    virtual QStringList GetLibraryItemIds() = 0;
    virtual QStringList GetVariableIds() = 0;
    virtual QString GetItemContentAsText(const QString& aItemId) = 0;
    virtual void SetItemContentFromText(const QString& aItemId, const QString& aText) = 0;
    virtual void DeleteLibraryItem(const QString& aItemId) = 0;
    // The date/time formats and project settings, as a snapshot the project takes back; and the
    // build's overrides of both applied to the project.
    virtual QVariant GetProjectSettingsSnapshot() = 0;
    // The stored picture bytes of a picture library item (empty when it has none).
    virtual QByteArray GetItemContentGraphic(const QString& aItemId) { return {}; }
    // Every topic but the root, in list order, as (id, stored help id).
    virtual std::vector<std::pair<QString, QString>> GetTopicHelpIds() { return {}; }
    // A topic's kind (0 normal, 1 empty, 2 link, 3 outside file); 0 when unknown.
    virtual int GetTopicKind(const QString& aTopicId) { return 0; }
    // The generated topic after aTopicId in tree order, empty at the end.
    virtual QString GetTopicNextGenerated(const QString& aTopicId, bool doExcludeHiddenInToc) {
        return {};
    }
    // A topic's caption, empty when unknown.
    virtual QString GetTopicCaption(const QString& aTopicId) { return {}; }
    // The topic whose help id is aHelpId (ignoring case), empty when none.
    virtual QString FindTopicWithHelpId(const QString& aHelpId) { return {}; }
    virtual void RestoreProjectSettingsSnapshot(const QVariant& aSnapshot) = 0;
    virtual void ApplyProjectSettingsOverrides(const QString& aBuildId) = 0;
};

// Where a build finds its folders and tools. Defaults come from the program's settings.
struct TFxnGeneratorEnvironment {
    QString OutputUserPath;  // ends with "/"
    QString VolatileTempPath;
    QString SessionTempPath;
    QString ProgramPath;
    // Where the records of the files each build wrote are kept (none: for this run only).
    QString OutputRecordPath;
    QStringList TemplateRoots;
    // The jobs a build runs on (0 or less: one per core; 1: everything on the calling thread).
    int Jobs = 0;
    // Every file is written again, also one whose old file holds its bytes already.
    bool RewriteAll = false;
    // Pauses (true) and resumes (false) live spelling; none until the dictionary manager exists.
    std::function<void(bool)> PauseLiveSpelling;
    // Freezes (true) and releases (false) the data-aware controls of the table groups.
    std::function<void(bool)> FreezeDataControls;
    // The template catalogue: the default template of a kind, a template by folder, a parent by
    // name and kind (empty records when none), and merging a template into a folder.
    std::function<TFxnTemplateInfo(const QString& aKind)> GetDefaultTemplateFor;
    std::function<TFxnTemplateInfo(const QString& aPath)> GetTemplateInfoFromPath;
    std::function<TFxnTemplateInfo(const QString& aName, const QString& aKind)> GetTemplateFromName;
    std::function<bool(const TFxnTemplateInfo&, const QString& aFolder)> CopyAndMergeTemplate;
    // Asks the author whether a relative output that climbs out of the project's folder
    // (aGiven) may be written where it leads (aResolved); none (the command line): it may not.
    std::function<bool(const QString& aGiven, const QString& aResolved)> ConfirmOutputOutside;
};

class TFxnGeneratorBase {
public:
    // The project access and environment every new generator starts with (not owned).
    static void SetDefaultProject(IFxnGeneratorProject* aProject);
    static IFxnGeneratorProject* DefaultProject();
    static TFxnGeneratorEnvironment& DefaultEnvironment();

    TFxnGeneratorBase();
    virtual ~TFxnGeneratorBase();
    TFxnGeneratorBase(const TFxnGeneratorBase&) = delete;
    TFxnGeneratorBase& operator=(const TFxnGeneratorBase&) = delete;

    // The generator whose Compile is running, none otherwise.
    static TFxnGeneratorBase* CurrentGenerator();

    // The kind table: a build kind (ASCII case-insensitive) to a generator factory.
    using TFxnGeneratorClass = std::function<std::unique_ptr<TFxnGeneratorBase>()>;
    static void RegisterGeneratorClass(const QString& aKind, TFxnGeneratorClass aClass);
    static TFxnGeneratorClass GetGeneratorClassFromBuildKind(const QString& aKind);

    virtual QString Kind() const { return {}; }
    virtual TFxnGeneratorFamily Family() const { return gfScript; }

    bool Compile();
    virtual bool Compile(const QString& aFileName, const QString& aTemplatePath);

    virtual QString Hook_HelpID(const QString& aTopicId, const QString& aOriginalHelpId);
    void Log(const QString& aLogLines, TFxnGeneratorLogType aLogType);
    // Logs "An exception occurred: [ class: message ]" on the running generator, if any.
    static void LogException(const std::exception& e);
    void DoOnRvProgress(int aStage, int aPercentDone);  // 0 starting, 1 running, 2 ending

    // Appends text to an output file through the file pool; the file must lie inside OutputPath.
    virtual void WriteToFile(const QString& aFileName, const QString& aText);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value);
    QString OutputPath() const { return FOutputPath; }
    QString TemplatePath() const { return FTemplatePath; }
    void SetTemplatePath(const QString& Value);
    bool LastResult() const { return FLastResult; }
    TFxnGeneratorInfo& GeneratorInfo() { return *FGeneratorInfo; }
    const QMap<QString, TFxnGenerationCounterInfo>& GeneratedCounterList() const {
        return FGeneratedCounterList;
    }
    TOnGeneratorLogEvent OnLog;
    // Asked while the build waits for an outside compiler (about every 50 ms; it may process
    // pending events): true ends the compiler and fails the build.
    std::function<bool()> OnWaitStop;
    IFxnGeneratorProject* Project() const { return FProject; }
    void SetProject(IFxnGeneratorProject* aProject);
    TFxnGeneratorEnvironment& Environment() { return FEnv; }

    // The most output files open at once; the least recently written is closed past it.
    static constexpr int MaxOpenFiles = 64;
    // An open file's bytes in memory past which they go to its temporary file as they come.
    static constexpr qsizetype MaxPendingBytes = 1 << 20;
    int OpenFileCount() const;

protected:
    virtual bool DoBeforeCompile();
    virtual bool DoCompile() { return true; }
    virtual bool DoAfterCompile();
    virtual void DoCheckOutputDirectory() {}
    // Numbers the counter placeholders of the document per counter in document order (from 1)
    // and makes them the counter list; topic beginners and HTML separators set the topic the
    // records name, starting with aTopicId. Continuing, the numbers and the list go on from the
    // previous call's (a document numbered in pieces, in order).
    void DoUpdateCounters(TCustomRVData& aData, const QString& aTopicId = {},
                          bool aContinue = false);
    // Diagnostic log (the program's debug log when it runs).
    void DiagnosticLog(const QString& aText);
    // Whether a path lies inside the output folder (after "..", and through symbolic links).
    bool IsInsideOutputPath(const QString& aPath) const;
    // Whether a file of the template lies inside the template's folder through symbolic links
    // too (a template from someone else may link to any file of the machine); logs a warning
    // naming the file when it does not.
    bool IsInsideTemplate(const QString& aPath);
    // The running build and the script contents of this run, for a stage to add what it serves;
    // both are taken down when the run ends.
    TFxnRunningBuild& RunningBuild();
    TFxnScriptBuildContent& ScriptBuildContent();

private:
    // An output file of the pool. Its bytes gather in memory while it is among the open files;
    // once it leaves them (pushed out by others, or at the end of the run) a worker compares them
    // with the old file: the same bytes leave the old file in place, untouched, others go to a
    // temporary file beside it, which takes its name when the pool is committed, so the old file
    // stays whole until the new one is.
    struct PoolEntry {
        enum TState {
            psNew,     // nothing settled yet: every byte is in Pending
            psSame,    // the old file begins with the bytes so far (SameSize, SameHash), or
                       // holds exactly them (SameWhole)
            psWritten  // the bytes so far are in the temporary file
        };
        QString Path, TempPath;
        QByteArray Pending;  // written since the entry was last settled
        TState State = psNew;
        qint64 SameSize = 0;
        size_t SameHash = 0;
        bool SameWhole = false;
        bool Open = false;
        bool NeedsSync = false;
        QString Error;  // the system's message of the first failed write
        quint64 LastWrite = 0;
        TFxnBuildWorkers::TicketPtr Task;  // the worker's settling of the entry
    };
    bool templateUpdateWithInheritance();
    bool templateCopyAssets();
    void fixDefaultTopic();
    // The restoring half of the after-compile stage: only what was applied; safe to run twice.
    void restoreProject();
    // The pool's entry of a file, opened (made on its first write); null when it cannot open.
    PoolEntry* poolFile(const QString& aFileName, const QString& aKey);
    void poolWrite(PoolEntry& anEntry, const QByteArray& aBytes);
    // Takes an entry out of the open files and hands its settling to the workers.
    void closePoolFile(PoolEntry& anEntry);
    // Puts every completely written file of the pool in its place (its bytes synced to the disk
    // before the rename, each folder synced once after; a file with the old bytes left as it
    // is) and logs those that failed; false when one did.
    bool commitFilePool();
    // Drops the pool's temporary files: the old outputs stay as they were.
    void discardFilePool();
    // The worker's part of closing an entry: the old file kept when its bytes are the same (only
    // when isOldKept), else the bytes written to the temporary file. And the sync of that file.
    static void settlePoolEntry(PoolEntry& anEntry, bool isOldKept);
    static void syncPoolEntry(PoolEntry& anEntry);
    // An entry found the same as the old file so far gets those bytes back to go on writing.
    static void takeBackOldBytes(PoolEntry& anEntry);
    // The run's workers, made for the jobs of the environment on first use.
    TFxnBuildWorkers& workers();
    // Removes what a stopped build left of the pool's temporary files, one listing per folder.
    void removeStaleTemporaryFiles();
    TFxnOutputGuard& outputGuard();
    QByteArray encode(const QString& aText) const;

    // What a run installs (the running build, the script contents, the current generator).
    class RunScope;
    RunScope* FRun = nullptr;

    IFxnGeneratorProject* FProject;
    TFxnGeneratorEnvironment FEnv;
    QString FFileName, FOutputPath, FTemplatePath;
    // The relative output as given when it climbs out of the project's folder, else empty.
    QString FClimbingOutput;
    // The canonical form of an existing output folder, found once per folder.
    mutable QString FCanonicalRootOf, FCanonicalRoot;
    mutable TFxnCanonicalPaths FCanonicalPaths;  // the folders of the files written, resolved
    std::unique_ptr<TFxnGeneratorInfo> FGeneratorInfo;
    // The guard of the files written into FOutputGuardOf (made on first use for the folder).
    std::unique_ptr<TFxnOutputGuard> FOutputGuard;
    QString FOutputGuardOf;
    QMap<QString, TFxnGenerationCounterInfo> FGeneratedCounterList;
    QHash<QString, int> FCounterCounts;  // the last number of each counter
    QStringList FErrorFilePool;
    std::map<QString, PoolEntry> FFilePool;
    std::map<QString, PoolEntry>::iterator FLastWritten = FFilePool.end();  // end(): none
    std::vector<PoolEntry*> FOpenFiles;  // the pool's open files, at most MaxOpenFiles
    QSet<QString> FMadeFolders;          // folders of the pool's files known to exist
    std::unique_ptr<TFxnBuildWorkers> FWorkers;
    quint64 FWriteClock = 0;
    int FCodePage = 65001;
    bool FPoolOpen = false;
    bool FLastResult = false;

    // What DoBeforeCompile applied, for the restore.
    bool FSpellingPaused = false, FHaveInitialLibItems = false, FHaveSettings = false,
         FHaveInitialTopic = false;
    QStringList FInitialLibItems;
    QMap<QString, QString> FOverridenVariables;
    QVariant FInitialSettings;
    QString FInitialTopic;
};

}  // namespace fxn

/*
 * Runs documentation builds one after another and keeps a rich-text log of them, made of headings,
 * icons, messages and clickable links. GenerateAll goes through the project's build list, while
 * QuickGenerate prepares and runs a single output kind, on a temporary build if the project has
 * none of that kind. Generators report back through the callbacks of runEvents, which write to the
 * log and poll the stop flag, and the collected results end in a summary table. Links carry their
 * action as a text tag that FxnParseLogLink turns back into an action. One running flag guards
 * both kinds of run, and scope objects undo the run's state even when a generator throws.
 */
#include "generators/u_Cli_GenerationDriver.h"

#include <algorithm>
#include <exception>
#include <QDir>
#include <QFileInfo>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "generators/u_Fxn_GeneratorBaseScript.h"
#include "generators/u_Fxn_GeneratorChm.h"
#include "platform/container/Container.h"
#include "richtext/RVItem.h"
#include "richtext/RVTable.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

// System colours the log uses besides those the rich-text types name.
constexpr TColor clHotLight = TColor(0xFF00001A);
constexpr TColor clInfoBk = TColor(0xFF000018);

// Ends a run on every way out: the running state and the stop request go.
struct RunningScope {
    // References to the driver's own members, so the change is seen at once by refuseWhileRunning,
    // RequestStop and the stop polling.
    bool& running;
    bool& stop;
    explicit RunningScope(bool& aRunning, bool& aStop) : running(aRunning), stop(aStop) {
        running = true;
        stop = false;
    }
    ~RunningScope() {
        running = false;
        stop = false;
    }
};

// The rest of aTag after aPrefix when it begins with it (ASCII case-insensitive).
bool takePrefix(const QString& aTag, QLatin1String aPrefix, QString& aRest) {
    // On a mismatch aRest is left untouched. On a match it keeps its original case, which matters
    // because it is usually a file path.
    if (!aTag.startsWith(aPrefix, Qt::CaseInsensitive)) return false;
    aRest = aTag.mid(aPrefix.size());
    return true;
}

TFxnBuilds& builds() {
    return TmodDataConnection::Instance()->Builds();
}

TFxnProjects& projects() {
    return TmodDataConnection::Instance()->Projects();
}

// A build is no change of the project: what it writes for its run (a temporary build, the
// build's overrides, the pictures it makes, the default topic it uses) is put back or is of no
// account, so a project unmodified before a run is unmodified after it.
struct KeepUnmodified {
    // Read when the object is made, so it has to be constructed before the run's first write to
    // the project.
    bool modified = projects().GetProjectModified();
    ~KeepUnmodified() {
        // The flag is only ever cleared, and only if it was clear at the start: a project with
        // unsaved edits keeps its mark, and a project closed meanwhile is left alone.
        if (!modified && projects().GetProjectIsOpen()) projects().SetProjectModified(false);
    }
};

// The folder of the template named aName for aKind (empty when none); a name given that is not
// on this system is reported.
QString templateFolder(const QString& aName, const QString& aKind,
                       const std::function<void(const QString&)>& aNotFound) {
    QString folder;
    if (TFxnTemplates* templates = TFxnTemplates::Global())
        folder = templates->GetTemplateFromName(aName, aKind).folder;
    // An empty callback makes the lookup silent. PrepareQuickBuild uses that, and RunPrepared
    // later repeats the lookup with a callback to get the message into the log.
    if (!aName.isEmpty() && folder.isEmpty() && aNotFound) aNotFound(aName);
    return folder;
}

}  // namespace

const char* const kFxnChmCompilerInstallUrl = "https://packages.debian.org/stable/fp-utils";
const char* const TFxnGenerationDriver::kStoppedByUser = "Generation stopped by the user.";

// Case is ignored, so "CHM" and "chm" give the same icon; a kind outside the table gets the
// general one.
TFxnLogIcon FxnLogIconOfKind(const QString& aKind) {
    static const std::pair<const char*, TFxnLogIcon> kinds[] = {
        {"chm", liChm},       {"html", liHtml},         {"word", liWord},
        {"pdf", liPdf},       {"epub", liEpub},         {"mobi", liMobi},
        {"qthelp", liQtHelp}, {"markdown", liMarkdown}, {"code", liCode},
    };
    for (const auto& [kind, icon] : kinds)
        if (aKind.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0) return icon;
    return liOtherKind;
}

TFxnLogAction FxnParseLogLink(const QString& aTag) {
    using K = TFxnLogActionKind;
    static const std::pair<QLatin1String, K> prefixes[] = {
        {QLatin1String("copy://"), K::CopyPath},     {QLatin1String("folder://"), K::OpenFolder},
        {QLatin1String("qthelp://"), K::ShowQtHelp}, {QLatin1String("serve://"), K::Serve},
        {QLatin1String("warnhttp://"), K::OpenHtml},
    };
    TFxnLogAction a;
    QString rest;
    // Compared with exact case, unlike the prefixes, so the tag written by AddLogLine must match
    // this spelling.
    if (aTag == QLatin1String("HTMLHELPWS")) {
        a.Kind = K::DownloadChmCompiler;
        return a;
    }
    if (takePrefix(aTag, QLatin1String("anchor://"), rest)) {
        a.Kind = K::ScrollToCheckpoint;
        bool ok = false;
        const int n = rest.trimmed().toInt(&ok);
        // A number that can't be read falls back to checkpoint 0, the first one in the log.
        a.Checkpoint = ok ? n : 0;
        return a;
    }
    for (const auto& [prefix, kind] : prefixes)
        if (takePrefix(aTag, prefix, rest)) {
            a.Kind = kind;
            a.Argument = rest;
            return a;
        }
    // The file is looked up when the link is parsed, not when it was written, so output deleted
    // since the run ends in the branch below. There Argument holds the finished message instead of
    // a path.
    if (!aTag.isEmpty() && QFileInfo(aTag).isFile()) {
        a.Kind = K::OpenFile;
        a.Argument = aTag;
    } else {
        a.Kind = K::MissingFile;
        a.Argument = FxnFormat(FxnTr("File \"%s\" doesn't exist"), {aTag});
    }
    return a;
}

// Sets up the generator completely before Compile and reads the results from it afterwards. The
// caller keeps ownership of the generator and fills in CheckPointIndex itself. An exception from
// Compile passes through, and then there is no summary.
TFxnGenerationSummary FxnRunBuild(TFxnGeneratorBase& aGenerator, const TFxnBuildInfo& aBuild,
                                  const TFxnBuildRunEvents& aEvents) {
    const QString folder = templateFolder(aBuild.Template, aBuild.Kind, aEvents.OnTemplateNotFound);
    aGenerator.OnLog = aEvents.OnLog;
    aGenerator.OnWaitStop = aEvents.OnWaitStop;
    aGenerator.SetFileName(
        TmodDataConnection::Instance()->BuildsEx().GetValidBuildOutput(aBuild.Id, aBuild.Output));
    aGenerator.SetTemplatePath(folder);
    aGenerator.GeneratorInfo().SetCurrentBuildId(aBuild.Id);

    TFxnGenerationSummary s;
    s.Success = aGenerator.Compile();
    // Left empty on failure, so the summary must test Success before it builds links from this
    // path.
    if (s.Success) s.GeneratedFile = aGenerator.FileName();
    s.BuildName = aBuild.Name;
    s.Kind = aGenerator.Kind();
    s.LogWarningCount = aGenerator.GeneratorInfo().GetLogWarningCount();
    s.LogErrorCount = aGenerator.GeneratorInfo().GetLogErrorCount();
    return s;
}

TFxnGenerationDriver::TFxnGenerationDriver()
    : FLogStyle(std::make_unique<TRVStyle>()),
      FLog(std::make_unique<TRVDocument>(FLogStyle.get())) {
    // The document was given a raw pointer to this style, so the style has to be initialised first
    // and live as long as the document.
    TRVStyle& s = *FLogStyle;
    // The entries are reached by the ls constants, so the count has to grow with them.
    s.TextStyles.assign(3, TFontInfo());
    for (TFontInfo& f : s.TextStyles) {
        f.FontName = QStringLiteral("Tahoma");
        f.SetSize(8);
    }
    s.TextStyles[lsNormalText].StyleName = QStringLiteral("Normal text");
    TFontInfo& heading = s.TextStyles[lsHeading];
    heading.StyleName = QStringLiteral("Heading");
    heading.Style.Include(fsBold);
    heading.Color = clBlack;
    TFontInfo& jump = s.TextStyles[lsJump];
    jump.StyleName = QStringLiteral("Jump");
    jump.Color = clHotLight;
    jump.HoverEffects.Include(rvheUnderline);
    jump.Jump = true;

    // Seven entries for the seven names below. The styles are addressed by the lp constants, so
    // the names must stay in the order of those constants.
    s.ParaStyles.assign(7, TParaInfo());
    const char* const names[] = {"Default Paragraph",
                                 "Heading",
                                 "Summary",
                                 "Summary Indented",
                                 "Summary WarnAndErrors",
                                 "Summary Table",
                                 "Summary Table Right"};
    for (int i = 0; i < 7; ++i) s.ParaStyles[size_t(i)].StyleName = QLatin1String(names[i]);
    TParaInfo& h = s.ParaStyles[lpHeading];
    h.Border.Style = rvbSingle;
    h.Border.Color = clBtnShadow;
    h.Border.VisibleBorders = {false, false, false, true};
    s.ParaStyles[lpSummaryIndented].LeftIndent = 20;
    s.ParaStyles[lpSummaryTableRight].Alignment = rvaRight;
    // The same colour is given to the summary's table cells, so that rows and link lines look like
    // one block.
    for (int i : {lpSummary, lpSummaryIndented, lpSummaryTable, lpSummaryTableRight})
        s.ParaStyles[size_t(i)].Background.Color = clInfoBk;
}

TFxnGenerationDriver::~TFxnGenerationDriver() = default;

// Forgetting the volatile range matters here: with the old item numbers the next volatile line
// would delete unrelated items of the new log.
void TFxnGenerationDriver::ClearLog() {
    FLog->Clear();
    FLastVolatileItemNo = -1;
    FChangedFrom = 0;
}

// While OnRefresh runs, FChangedFrom is the first item that differs from what was last shown. With
// 10 items shown and a volatile line at item 9 replaced, AddLogLine lowers both counters to 9, so
// the listener redraws from 9; afterwards both stand at the new item count.
void TFxnGenerationDriver::refresh() {
    FChangedFrom = std::min(FChangedFrom, FRefreshedCount);
    if (OnRefresh) OnRefresh();
    FRefreshedCount = FLog->ItemCount();
    FChangedFrom = FRefreshedCount;
}

// Without aData the icon goes to the log, otherwise to the given table cell. A paragraph number of
// -1 continues the current line, and a style index starts a new paragraph.
void TFxnGenerationDriver::addIcon(TFxnLogIcon anIcon, int aParaNo, TCustomRVData* aData) {
    TCustomRVData& d = aData ? *aData : *FLog;
    auto item = std::make_unique<TRVBulletItemInfo>(&d);
    item->ImageListTag = kFxnLogImageListTag;
    item->ImageIndex = anIcon;
    item->VAlign = rvvaMiddle;
    d.AddItem(std::move(item), aParaNo);
}

void TFxnGenerationDriver::addLink(const QString& aText, const QString& anAction, int aParaNo,
                                   TCustomRVData* aData) {
    TCustomRVData& d = aData ? *aData : *FLog;
    // The action is stored as the item's tag, in the form FxnParseLogLink understands.
    d.AddText(aText, lsJump, aParaNo).Tag = anAction;
}

void TFxnGenerationDriver::addHeading(const QString& aText) {
    FLog->AddText(aText, lsHeading, lpHeading);
}

int TFxnGenerationDriver::addCheckpointHeading(const QString& aName, const QString& aText) {
    // Counted before the new checkpoint exists, which gives its zero-based index. A checkpoint at
    // the document's end is in the list but belongs to no heading: with two headings and an end
    // checkpoint the result is 3 - 1 = 2.
    const int index = int(FLog->GetCheckpoints().size()) - (FLog->EndCheckpoint ? 1 : 0);
    TCustomRVItemInfo& item = FLog->AddText(aText, lsHeading, lpHeading);
    item.Checkpoint = std::make_unique<TRVCPInfo>();
    item.Checkpoint->Name = aName;
    return index;
}

// The reverse of addCheckpointHeading, from index to item number. With checkpoints on items 0 and
// 7, index 1 gives 7; an index without a checkpoint gives -1. Item numbers are searched for afresh
// because deleting volatile lines shifts them.
int TFxnGenerationDriver::CheckpointItemNo(int aIndex) const {
    int seen = 0;
    for (int i = 0; i < FLog->ItemCount(); ++i)
        if (FLog->GetItemCheckpoint(i) && seen++ == aIndex) return i;
    return -1;
}

// Appends a message and refreshes the view. A volatile line, such as a progress text, is replaced
// by the next one if that is volatile too; a line of another type in between makes it permanent.
void TFxnGenerationDriver::AddLogLine(const QString& aText, TFxnGeneratorLogType aLogType) {
    const bool isVolatile = aLogType == ltVolatile;
    if (isVolatile && FLastVolatileItemNo >= 0 && FLastVolatileEnd <= FLog->ItemCount()) {
        // Removes the stored range rather than the tail, since headings or icons may have been
        // appended behind it without passing through here.
        FLog->DeleteItems(FLastVolatileItemNo, FLastVolatileEnd - FLastVolatileItemNo);
        FChangedFrom = std::min(FChangedFrom, FLastVolatileItemNo);
        // Lowered as well, because the view no longer matches the log from this item on, although
        // it had been shown.
        FRefreshedCount = std::min(FRefreshedCount, FLastVolatileItemNo);
    }
    FLastVolatileItemNo = -1;

    const int first = FLog->ItemCount();
    int icon = -1;
    switch (aLogType) {
        case ltDebug:
            icon = liDebug;
            break;
        case ltInfo:
            icon = liInformation;
            break;
        case ltWarning:
            icon = liWarning;
            break;
        case ltError:
            icon = liError;
            break;
        default:
            break;
    }
    // Each line of the text is a paragraph; the icon stands before the first.
    QStringList lines = aText.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    // The icon opens the paragraph, so the first text line below continues it with -1 and later
    // lines start their own. An empty text still gives one empty paragraph, as split returns a
    // single empty string.
    if (icon >= 0) addIcon(TFxnLogIcon(icon), lpDefault);
    for (qsizetype k = 0; k < lines.size(); ++k)
        FLog->AddText(lines[k], lsNormalText, k == 0 && icon >= 0 ? -1 : lpDefault);
    // The message about the missing compiler is recognised by its beginning and gets a help link
    // in a paragraph of its own.
    if (aText.startsWith(QLatin1String(kFxnChmCompilerMissing), Qt::CaseInsensitive))
        addLink(FxnTr("How to install the CHM compiler (fp-utils)"), QStringLiteral("HTMLHELPWS"),
                lpDefault);
    refresh();
    if (isVolatile) {
        FLastVolatileItemNo = first;
        // Taken after everything was added, so the range covers all paragraphs of a message with
        // several lines.
        FLastVolatileEnd = FLog->ItemCount();
    }
}

void TFxnGenerationDriver::logTemplateNotFound(const QString& aTemplateName) {
    AddLogLine(FxnFormat(FxnTr("Template \"%s\" couldn't be found on this system. Using default "
                               "template instead."),
                         {aTemplateName}),
               ltWarning);
}

// The callbacks hold a pointer to this driver, so a generator that received them must not outlive
// it.
TFxnBuildRunEvents TFxnGenerationDriver::runEvents() {
    TFxnBuildRunEvents events;
    events.OnLog = [this](TFxnGeneratorBase*, const QString& aText, TFxnGeneratorLogType aType) {
        AddLogLine(aText, aType);
    };
    events.OnTemplateNotFound = [this](const QString& aName) { logTemplateNotFound(aName); };
    // A click on Stop reaches RequestStop while pending events are processed.
    events.OnWaitStop = [this] {
        // Calls the listener directly instead of refresh, so the changed range is kept for the
        // next real refresh.
        if (OnRefresh) OnRefresh();
        return FStopRequested;
    };
    return events;
}

// Writes the heading, runs the build unless it is disabled, and adds its summary. A disabled build
// gets a heading and a progress step but no summary row. An exception leaves before the progress
// step and ends the whole run in GenerateAll.
void TFxnGenerationDriver::GenerateBuild(const TFxnBuildInfo& aBuild,
                                         TFxnGenerationSummaryList& aSummaries) {
    const TFxnGeneratorBase::TFxnGeneratorClass generatorClass =
        TFxnGeneratorBase::GetGeneratorClassFromBuildKind(aBuild.Kind);
    if (!generatorClass) throw EFxnGenerator(FxnTr("Invalid generator class"));
    const int checkpoint =
        addCheckpointHeading(aBuild.Name, FxnTr("Generating") + QStringLiteral(": ") + aBuild.Name);
    if (!aBuild.Enabled) {
        AddLogLine(FxnFormat(FxnTr("Skipping build \"%s\""), {aBuild.Name}), ltInfo);
    } else {
        // Destroys the generator at the end of this block, also on an exception. It is held in a
        // member meanwhile so that RequestStop can reach it.
        struct Release {
            std::unique_ptr<TFxnGeneratorBase>& g;
            ~Release() { g.reset(); }
        } release{FCurrentGenerator};
        FCurrentGenerator = generatorClass();
        TFxnGenerationSummary s = FxnRunBuild(*FCurrentGenerator, aBuild, runEvents());
        s.CheckPointIndex = checkpoint;
        if (s.Success) {
            addIcon(liSuccess, lpDefault);
            FLog->AddText(FxnTr("Generation successful") + QStringLiteral(": "), lsNormalText, -1);
            addLink(s.GeneratedFile, s.GeneratedFile, -1);
        }
        aSummaries.push_back(s);
    }
    // Skipped builds count too, so the progress reaches FProgressMax when the list is done.
    ++FProgress;
    if (OnProgress) OnProgress(FProgress, FProgressMax);
    refresh();
}

// Needed because the callbacks of a run may process window events, from which a second run could
// be started on the same log and generator. The refusal is noted in the debug log if that service
// is registered.
bool TFxnGenerationDriver::refuseWhileRunning(const char* aWhat) {
    if (!FRunning) return false;
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnServiceDebugLogging>())
        locator.resolve<IFxnServiceDebugLogging>().LogDebug(
            QStringLiteral("TFxnGenerationDriver.%1: a generation is running")
                .arg(QLatin1String(aWhat)));
    return true;
}

void TFxnGenerationDriver::RequestStop() {
    if (!FRunning) return;
    // Read by OnWaitStop during a build and by GenerateAll between builds. Between builds there is
    // no generator, and the cast below then simply yields null.
    FStopRequested = true;
    // A script stops at its next statement, an outside compiler is ended; the other kinds
    // finish the build in progress.
    if (auto* script = dynamic_cast<TFxnGeneratorBaseScript*>(FCurrentGenerator.get()))
        script->Scripter().CancelFlag() = true;
}

void TFxnGenerationDriver::logStopped() {
    // Limits the message to one per run; the run methods reset the flag at their start.
    if (FStopLogged) return;
    FStopLogged = true;
    AddLogLine(FxnTr(kStoppedByUser), ltWarning);
}

void TFxnGenerationDriver::GenerateAll() {
    if (refuseWhileRunning("GenerateAll")) return;
    FStopLogged = false;
    ClearLog();
    // Fetched once, so the progress total and the loop refer to the same builds.
    const TFxnBuildInfoArray list = builds().GetBuildList();
    FProgress = 0;
    FProgressMax = int(list.size());
    if (OnProgress) OnProgress(FProgress, FProgressMax);
    TFxnGenerationSummaryList summaries;
    // The window hears the end of the run once the running state has gone, on every way out.
    struct EndRun {
        TFxnGenerationDriver& w;
        // Compared again in the destructor to tell a normal end from an exception: 0 now and 1
        // then means the run is being unwound, and the listener gets false. A run stopped by the
        // user still ends normally and reports true.
        int unwinding = std::uncaught_exceptions();
        ~EndRun() {
            if (w.OnRunState) w.OnRunState(false, std::uncaught_exceptions() == unwinding);
        }
    } end{*this};
    // The order of these locals matters, as they are destroyed in reverse: first the project's
    // modified mark is put back, then the running flag falls, and last EndRun tells the listener,
    // who may then start a new run.
    RunningScope running(FRunning, FStopRequested);
    const KeepUnmodified unmodified;
    if (OnRunState) OnRunState(true, false);
    for (const TFxnBuildInfo& build : list) {
        if (FStopRequested) break;
        GenerateBuild(build, summaries);
    }
    // Tested after the loop, so a stop during the last build is logged as well. The summary still
    // follows, for the builds that were run.
    if (FStopRequested) logStopped();
    WriteGenerationSummary(summaries);
}

// Gives each result a one-row table with name and counters, then a line with links to the output
// or to the failed build's log. The heading carries no checkpoint, so the indices stored in the
// summaries stay valid.
void TFxnGenerationDriver::WriteGenerationSummary(const TFxnGenerationSummaryList& aSummaries) {
    addHeading(FxnTr("Summary"));
    const QString groupGap = QStringLiteral("     ");
    for (const TFxnGenerationSummary& s : aSummaries) {
        auto table = std::make_unique<TRVTableItemInfo>(FLog.get(), 1, 2);
        table->BorderWidth = table->CellBorderWidth = 0;
        table->BorderHSpacing = table->BorderVSpacing = 0;
        table->CellHSpacing = table->CellVSpacing = 0;
        // In TRichView a negative width is a percentage: the table takes the full width and its
        // cells share it 75 to 25.
        table->BestWidth = -100;
        table->Rows[0].VAlignValue = rvcBottom;
        TRVTableCellData* left = table->Cell(0, 0);
        TRVTableCellData* right = table->Cell(0, 1);
        left->BestWidth = -75;
        right->BestWidth = -25;
        for (TRVTableCellData* cell : {left, right}) {
            cell->Color = clInfoBk;
            cell->Clear();
        }
        addIcon(FxnLogIconOfKind(s.Kind), lpSummaryTable, left);
        left->AddText(s.BuildName + u':', lsNormalText, -1);
        const QString toCheckpoint =
            QStringLiteral("anchor://") + QString::number(s.CheckPointIndex);
        // The first item in the cell must start the right-aligned paragraph and the others
        // continue it. With 2 warnings and 1 error the warning icon uses this style and the error
        // icon gets -1; with errors alone the error icon starts the paragraph.
        int para = lpSummaryTableRight;
        if (s.LogWarningCount > 0) {
            addIcon(liWarning, para, right);
            addLink(QString::number(s.LogWarningCount) + u' ', toCheckpoint, -1, right);
            para = -1;
        }
        if (s.LogErrorCount > 0) {
            addIcon(liError, para, right);
            addLink(QString::number(s.LogErrorCount), toCheckpoint, -1, right);
            para = -1;
        }
        // Without counters the cell still gets an empty paragraph in the summary style.
        if (right->IsEmpty()) right->AddText(QString(), lsNormalText, lpSummaryTableRight);
        // The log takes over the table here, so the cells are filled beforehand.
        FLog->AddItem(std::move(table), lpSummary);

        if (s.Success) {
            const bool html = s.Kind.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
            const bool qthelp = s.Kind.compare(QLatin1String("qthelp"), Qt::CaseInsensitive) == 0;
            const QString& file = s.GeneratedFile;
            addIcon(liCopy, lpSummaryIndented);
            addLink(FxnTr("Copy path"), QStringLiteral("copy://") + file, -1);
            FLog->AddText(groupGap, lsNormalText, -1);
            addIcon(liFolder, -1);
            addLink(FxnTr("Open location"),
                    QStringLiteral("folder://") +
                        QDir::toNativeSeparators(QFileInfo(file).absolutePath()),
                    -1);
            FLog->AddText(groupGap, lsNormalText, -1);
            addIcon(liSuccess, -1);
            // The link's form decides the action: HTML and Qt help carry a prefix, while other
            // kinds use the bare path, which is opened as a file if it still exists.
            addLink(FxnTr("Open file"),
                    html     ? QStringLiteral("warnhttp://") + file
                    : qthelp ? QStringLiteral("qthelp://") + file
                             : file,
                    -1);
            if (html) {
                FLog->AddText(groupGap, lsNormalText, -1);
                addIcon(liWebServer, -1);
                addLink(FxnTr("Launch web server..."), QStringLiteral("serve://") + file, -1);
            }
        } else {
            addIcon(liError, lpSummaryIndented);
            FLog->AddText(FxnTr("An error occurred while generating the documentation.") + u' ',
                          lsNormalText, -1);
            addLink(FxnTr("See build logs above for details."), toCheckpoint, -1);
        }
    }
    refresh();
}

// Creates the generator and picks the build for RunPrepared; false means that a run is in progress
// and nothing was changed. A prepared build must be run or ended with EndQuickBuild before the
// next preparation, because the id of the temporary build is forgotten here.
bool TFxnGenerationDriver::PrepareQuickBuild(
    const TFxnGeneratorBase::TFxnGeneratorClass& aGeneratorClass, const QString& aTemplatePath) {
    if (refuseWhileRunning("PrepareQuickBuild")) return false;
    FTempBuild.clear();
    FLastVolatileItemNo = -1;
    FLogMode = true;
    FAlreadyActivated = false;
    FLastGenerationResult = false;
    // Must be read before CreateBuild and the setters below touch the project.
    FModifiedBeforeQuickBuild = projects().GetProjectModified();
    FCurrentGenerator = aGeneratorClass();
    TFxnGeneratorBase& g = *FCurrentGenerator;
    g.OnLog = runEvents().OnLog;
    g.OnWaitStop = runEvents().OnWaitStop;
    g.SetTemplatePath(aTemplatePath);
    const QString kind = g.Kind();
    TFxnBuilds& b = builds();
    FQuickBuild = {};
    FQuickBuild.Id = b.GetBuildFirstOfKind(kind);
    if (!FQuickBuild.Id.isEmpty()) {
        FQuickBuild.Name = b.GetBuildName(FQuickBuild.Id);
        FQuickBuild.Template = b.GetBuildTemplate(FQuickBuild.Id);
        g.SetFileName(b.GetBuildOutput(FQuickBuild.Id));
        // A template path given by the caller wins; the build's own template is used only without
        // one.
        if (g.TemplatePath().isEmpty())
            g.SetTemplatePath(templateFolder(FQuickBuild.Template, kind, {}));
    } else {
        FTempBuild = b.CreateBuild();
        b.SetBuildKind(FTempBuild, kind);
        b.SetBuildName(FTempBuild, FxnFormat(FxnTr("Build %s documentation"), {kind}));
        b.SetBuildEnabled(FTempBuild, true);
        FQuickBuild.Id = FTempBuild;
        AddLogLine(FxnTr("No build found in this project for this documentation format: using "
                         "default settings."),
                   ltWarning);
    }
    g.GeneratorInfo().SetCurrentBuildId(FQuickBuild.Id);
    // Comes last, so that RunPrepared starts with an empty log and writes its own messages about
    // the build and template used.
    ClearLog();
    return true;
}

bool TFxnGenerationDriver::QuickGenerate(
    const TFxnGeneratorBase::TFxnGeneratorClass& aGeneratorClass, const QString& aTemplatePath) {
    struct End {
        TFxnGenerationDriver& w;
        ~End() { w.EndQuickBuild(); }
    };
    if (!PrepareQuickBuild(aGeneratorClass, aTemplatePath)) return false;
    // Made only after a successful preparation: a refused call must not destroy the generator of
    // the run in progress. It also cleans up when RunPrepared returns early.
    End end{*this};
    RunPrepared();
    return FLastGenerationResult;
}

// May be called twice for one run, by RunPrepared and again by QuickGenerate. The second call
// finds no temporary build, no generator and nothing to restore.
void TFxnGenerationDriver::EndQuickBuild() {
    if (!FTempBuild.isEmpty()) builds().DeleteBuild(FTempBuild);
    FTempBuild.clear();
    FCurrentGenerator.reset();
    // The temporary build and the run leave the project as they found it.
    if (!FModifiedBeforeQuickBuild && projects().GetProjectIsOpen())
        projects().SetProjectModified(false);
    // True stands for nothing to restore, so a repeated call can't clear the mark of edits made
    // after the run.
    FModifiedBeforeQuickBuild = true;
}

void TFxnGenerationDriver::RunPrepared() {
    if (refuseWhileRunning("RunPrepared")) return;
    // A preparation is good for one run; a repeated call, or one without a prepared generator,
    // does nothing.
    if (FAlreadyActivated || !FLogMode || !FCurrentGenerator) return;
    FAlreadyActivated = true;
    FStopLogged = false;
    struct EndRun {
        TFxnGenerationDriver& w;
        int unwinding = std::uncaught_exceptions();
        ~EndRun() {
            if (w.OnRunState) w.OnRunState(false, std::uncaught_exceptions() == unwinding);
            // Comes after the listener was told, and the reference g below is dead from here on.
            w.EndQuickBuild();
        }
    };
    EndRun end{*this};
    RunningScope running(FRunning, FStopRequested);
    if (OnRunState) OnRunState(true, false);
    TFxnGeneratorBase& g = *FCurrentGenerator;
    TFxnGenerationSummary s;
    s.BuildName = s.Kind = g.Kind();
    s.CheckPointIndex =
        addCheckpointHeading(s.Kind, FxnTr("Generating") + QStringLiteral(": ") + s.Kind);
    if (!FTempBuild.isEmpty()) {
        AddLogLine(FxnTr("No build of this kind in the build list. Using a temporary default "
                         "build."),
                   ltWarning);
    } else {
        AddLogLine(FxnFormat(FxnTr("Using first build of kind \"%s\" named \"%s\"."),
                             {s.Kind, FQuickBuild.Name}),
                   ltInfo);
        // Called just for its report of a missing template; the folder was already set during
        // preparation.
        templateFolder(FQuickBuild.Template, s.Kind,
                       [this](const QString& aName) { logTemplateNotFound(aName); });
    }
    // If Compile throws, the result stays false as PrepareQuickBuild set it.
    FLastGenerationResult = g.Compile();
    if (FStopRequested) logStopped();
    refresh();
    s.Success = FLastGenerationResult;
    if (s.Success) s.GeneratedFile = g.FileName();
    WriteGenerationSummary({s});
}

}  // namespace fxn

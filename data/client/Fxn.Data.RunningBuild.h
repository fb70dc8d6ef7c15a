// The running build: what the build being generated offers the layers below the generators (the
// data access, the editor's content preparation, the script host). A generator fills one for its
// run and installs it with a TFxnRunningBuildScope, which takes it down on every way out of the
// run, an exception included.
//
// Choices made here:
// - Outside a run FxnRunningBuild() answers an empty build: every member is empty, so a reader
//   tests the member it needs and answers its "no build" value without asking whether one runs.
// - Scopes nest: an inner scope hides the outer build for its time and puts it back at its end.
// - The topic contents a build serves its scripts are not here: the generator registers them
//   with the script API itself (templates/u_Cli_ScriptBuildContent.h).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <QString>
#include <QVariant>

namespace fxn {

class TRVGraphicObject;

// The families of generators that the content conversion and data access tell apart.
enum TFxnGeneratorFamily {
    gfScript,     // script-based output without HTML (code)
    gfHtml,       // the HTML family (HTML site, Qt Help)
    gfChm,        // compiled help
    gfEPub,       // ePub and Kindle
    gfMarkdown,   // Markdown
    gfPaginated,  // PDF
    gfWord        // DOCX and RTF
};

// The kinds of generation log lines; information, warnings and errors are counted.
enum TFxnGeneratorLogType { ltText, ltDebug, ltInfo, ltWarning, ltError, ltVolatile };

// What the build being generated offers; an empty member means the build does not offer it.
struct TFxnRunningBuild {
    // The help id the build uses for a topic, given the stored one.
    std::function<QString(const QString& aTopicId, const QString& aOriginalHelpId)> Hook_HelpID;
    // The id of the build being generated (empty when none).
    std::function<QString()> CurrentBuildId;
    // The family of the running generator.
    std::function<TFxnGeneratorFamily()> Family;
    // Adds lines to the generation log.
    std::function<void(const QString& aLogLines, TFxnGeneratorLogType aLogType)> Log;
    // Logs an exception as an error line ("An exception occurred: [ class: message ]").
    std::function<void(const std::exception& e)> LogException;
    // What the content conversion reads and tells of the run: the build kind ("html", ...), a
    // template setting's value for the build (invalid when none), the link formats of script
    // builds (empty otherwise; aIsTopic false asks the anchor form), the library folder as the
    // output names it and as a folder on disk, a file written, and the topic being generated.
    std::function<QString()> Kind;
    std::function<QVariant(const QString& aSetting)> GetCustomSettingValue;
    std::function<QString(bool aIsTopic)> LinkFormat;
    std::function<QString()> OutputDirLib;
    std::function<QString()> LibraryItemsExportPath;
    std::function<void(const QString& aPath)> AddGeneratedFile;
    std::function<QString()> GetCurrentTopic;
    std::function<void(const QString& aTopicId)> SetCurrentTopic;
    // A counter numbered in this run: its topic and bookmark name; false when unknown.
    std::function<bool(const QString& aCounterId, QString& aTopicId, QString& aBookmarkName)>
        FindGeneratedCounter;
    // HTML-family builds: the template's movie tag for a key ("youtube", "vimeo", an extension).
    std::function<QString(const QString& aKey)> GetMovieTagContent;
    // Paginated builds: the page being laid out (from 0) and the page count.
    std::function<int()> CurrentPageNumber;
    std::function<int()> TotalPageNumber;
    // A library item's picture as a deferred picture (its size and format read once per run,
    // its bytes only to paint or save it); none when the item holds no picture.
    std::function<std::shared_ptr<TRVGraphicObject>(const QString& aLibItemId)> GetLibraryPicture;
};

// The build installed now, or an empty one.
const TFxnRunningBuild& FxnRunningBuild();
// A build is installed and tells its family.
bool FxnBuildRunning();

// Installs a build for the time of the scope; the members may be set after installing (a
// generator's stages add theirs as they start).
class TFxnRunningBuildScope {
public:
    TFxnRunningBuildScope();
    explicit TFxnRunningBuildScope(TFxnRunningBuild aBuild);
    ~TFxnRunningBuildScope();
    TFxnRunningBuildScope(const TFxnRunningBuildScope&) = delete;
    TFxnRunningBuildScope& operator=(const TFxnRunningBuildScope&) = delete;

    TFxnRunningBuild& Build() { return FBuild; }
    TFxnRunningBuild* operator->() { return &FBuild; }

private:
    TFxnRunningBuild FBuild;
    const TFxnRunningBuild* FOuter;
};

}  // namespace fxn

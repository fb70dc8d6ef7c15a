// The per-user settings model: user and installation folders, outside compilers, importer and
// generator switches, interface flags, the preview port, zoom, keyboard shortcuts, recent lists,
// the code font and form geometry. Read from the settings tree when created, written back when
// destroyed.
#pragma once

#include <algorithm>

#include <cstdint>
#include <functional>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/Fxn.Cli.Options.h"
#include "core/Fxn.Cli.Types.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"

// A forward declaration is enough because forms appear in this header only as pointers. Source
// files that touch the form's members need the full QWidget header themselves.
class QWidget;

namespace fxn {

class IFxnCliOptionsGlobal;

// The settings key of the model in the per-user settings tree.
inline constexpr const char* kFxnSettingsKey = "Software\\Korvex Software\\Folionix\\V7";

// Asked after the user dictionaries folder or the user templates folder changed; the
// dictionaries and the template catalogue set them.
extern std::function<void()> FxnReloadDictionaries;
// Both hooks are plain std::function objects. Calling an empty one throws std::bad_function_call,
// so test a hook before calling it wherever it may not have been set yet.
extern std::function<void()> FxnUpdateTemplateList;

using TFxnRecentList = std::vector<TFxnCliOptionsSettingsRecentItem>;

// Callers work against this abstract interface. Every method in it is pure virtual, so one added
// here needs an override in TFxnCliOptionsSettings before that class can be created again.
class IFxnCliOptionsSettings : public IFxnCliOptions {
public:
    virtual bool GetChmDecompilerUseSystem() = 0;
    virtual void SetChmDecompilerUseSystem(bool aValue) = 0;
    virtual bool GetDocxImporterUseBuiltIn() = 0;
    virtual void SetDocxImporterUseBuiltIn(bool aValue) = 0;
    virtual bool GetPdfGeneratorUseLegacy() = 0;
    virtual void SetPdfGeneratorUseLegacy(bool aValue) = 0;
    virtual QString GetCustomColors() = 0;
    virtual void SetCustomColors(const QString& aValue) = 0;
    virtual int GetHttpServerPortDefault() = 0;
    virtual void SetHttpServerPortDefault(int aValue) = 0;
    // Read and written straight through the settings tree.
    virtual bool GetLanguageChangedSinceLastRun() = 0;
    virtual void SetLanguageChangedSinceLastRun(bool aValue) = 0;
    // The system folders have getters but no setters. Dictionaries, scripts, styles, syntax
    // highlighters and templates also have a user folder, which can be set; the two are separate
    // values, and changing the user folder leaves the system one alone.
    virtual QString GetBaseSystemPath() = 0;
    virtual QString GetDictionariesSystemPath() = 0;
    virtual QString GetScriptsSystemPath() = 0;
    virtual QString GetStylesSystemPath() = 0;
    virtual QString GetSyntaxHighlightersSystemPath() = 0;
    virtual QString GetTemplatesSystemPath() = 0;
    virtual QString GetVendorsSystemPath() = 0;
    // This has neither a setter nor a field of its own in the class below, so the path is worked
    // out when it is asked for.
    virtual QString GetLastProjectOpenSavePath() = 0;
    virtual QString GetBackupUserPath() = 0;
    virtual void SetBackupUserPath(const QString& aValue) = 0;
    virtual QString GetChmCompilerUserPath() = 0;
    virtual void SetChmCompilerUserPath(const QString& aValue) = 0;
    virtual QString GetKindleGenUserPath() = 0;
    virtual void SetKindleGenUserPath(const QString& aValue) = 0;
    virtual QString GetQtCompilerUserPath() = 0;
    virtual void SetQtCompilerUserPath(const QString& aValue) = 0;
    virtual QString GetDictionariesUserPath() = 0;
    virtual void SetDictionariesUserPath(const QString& aValue) = 0;
    virtual QString GetScriptsUserPath() = 0;
    virtual void SetScriptsUserPath(const QString& aValue) = 0;
    virtual QString GetStylesUserPath() = 0;
    virtual void SetStylesUserPath(const QString& aValue) = 0;
    virtual QString GetSyntaxHighlightersUserPath() = 0;
    virtual void SetSyntaxHighlightersUserPath(const QString& aValue) = 0;
    virtual QString GetTemplatesUserPath() = 0;
    virtual void SetTemplatesUserPath(const QString& aValue) = 0;
    virtual QString GetOutputUserPath() = 0;
    virtual void SetOutputUserPath(const QString& aValue) = 0;
    virtual QString GetProjectsUserPath() = 0;
    virtual void SetProjectsUserPath(const QString& aValue) = 0;
    virtual void AddRecentHttpServerPaths(const QString& aValue) = 0;
    virtual void AddRecentPlace(const QString& aValue) = 0;
    // Adds the project first, stamped as opened now; the lists are written at once.
    virtual void AddRecentProject(const QString& aValue) = 0;
    // Takes the project off the recent projects (any case of its path); written at once.
    virtual bool RemoveRecentProject(const QString& aPath) = 0;
    // The live lists; changes by the caller are saved at exit.
    virtual TFxnRecentList& GetRecentHttpServerPaths() = 0;
    virtual TFxnRecentList& GetRecentPlaces() = 0;
    virtual TFxnRecentList& GetRecentProjects() = 0;
    virtual bool GetAutoHideScrollbars() = 0;
    virtual void SetAutoHideScrollbars(bool aValue) = 0;
    virtual int GetBuildSplitterPos() = 0;
    virtual void SetBuildSplitterPos(int aValue) = 0;
    virtual TFxnDisplayUnit GetDisplayUnit() = 0;
    virtual bool GetHideGenerationCustomization() = 0;
    virtual void SetHideGenerationCustomization(bool aValue) = 0;
    virtual bool GetShowAgainHttpServerWarning() = 0;
    virtual void SetShowAgainHttpServerWarning(bool aValue) = 0;
    virtual bool GetShowBreadcrumb() = 0;
    virtual void SetShowBreadcrumb(bool aValue) = 0;
    virtual bool GetShowRss() = 0;
    virtual void SetShowRss(bool aValue) = 0;
    virtual bool GetShowRuler() = 0;
    virtual void SetShowRuler(bool aValue) = 0;
    virtual bool GetShowSpecialChars() = 0;
    virtual void SetShowSpecialChars(bool aValue) = 0;
    virtual int GetZoomLevel() = 0;
    // Clamped to 10..500.
    virtual void SetZoomLevel(int aValue) = 0;
    // The largest picture a build shows, in megapixels (by its header); a larger one is refused
    // with a warning and a box stands in its place.
    virtual int GetMaxPictureMegapixels() = 0;
    virtual void SetMaxPictureMegapixels(int aValue) = 0;
    virtual bool IsFindPanelVisible(const QString& aControlName) = 0;
    virtual void SetFindPanelVisible(const QString& aControlName, bool isVisible) = 0;
    virtual std::uint16_t GetDefaultShortCutFor(const QString& aShortCutId) = 0;
    virtual TFxnShortCut GetShortCutFor(const QString& aShortCutId) = 0;
    // Key in Windows virtual-key numbering; Shift the set of modifier keys.
    virtual bool IsShortCutFor(const QString& aShortCutId, std::uint16_t Key,
                               TShiftState Shift) = 0;
    virtual void SetShortCutFor(const QString& aShortCutId, std::uint16_t aShortCutValue) = 0;
    virtual bool GetSyntaxHighlighterConvertParagraphs() = 0;
    virtual void SetSyntaxHighlighterConvertParagraphs(bool doConvert) = 0;
    virtual QString GetSyntaxHighlighterFontName() = 0;
    virtual void SetSyntaxHighlighterFontName(const QString& aFontName) = 0;
    virtual int GetSyntaxHighlighterFontSize() = 0;
    virtual void SetSyntaxHighlighterFontSize(int aFontSize) = 0;
    virtual TFxnCliOptionsResetStatusList GetResetStatus() = 0;
    virtual void ResetAll() = 0;
    virtual void ResetRecentHistory() = 0;
    virtual void ResetGeneralSettings() = 0;
    virtual void ResetFormsDocksToolbars() = 0;
    virtual void ResetImporters() = 0;
    virtual void ResetCompilers() = 0;
    virtual void ResetCustomPaths() = 0;
    virtual void ResetKeyboardShortcuts() = 0;
    virtual void ResetSyntaxHighlighter() = 0;
    // Form geometry under "Forms", by the form's object name.
    virtual void FormSizeInit(QWidget* aForm) = 0;
    // Two forms with the same object name would share one stored geometry. Qt leaves the object
    // name empty by default, so give the form a distinct name before the first of these calls.
    virtual void FormSizeLoad(QWidget* aForm) = 0;
    virtual void FormSizeSave(QWidget* aForm) = 0;
    // Loading in the middle of a run can replace values that a setter changed but that were not
    // saved yet. Call SaveToRegistry first if those changes matter.
    virtual void LoadFromRegistry() = 0;
    virtual void SaveToRegistry() = 0;
};

// Most setters here change a field in memory and nothing else, so the settings tree lags behind
// the model until the next full save. The recent lists and the language flag are the exceptions
// and are written at once.
class TFxnCliOptionsSettings : public IFxnCliOptionsSettings {
public:
    TFxnCliOptionsSettings();
    // Reads the current user's settings tree (unless a store was given first).
    explicit TFxnCliOptionsSettings(const settings::RegistryStore& aStore);
    // Use one model per store. A second instance, or a copy, also writes its values when it is
    // destroyed, and the last one to go wins. Virtual calls made from a constructor or destructor
    // of this class run this class's versions, so a subclass override of LoadFromRegistry or
    // SaveToRegistry is not reached from there.
    ~TFxnCliOptionsSettings() override;
    void inject(container::Container& c);

    bool GetChmDecompilerUseSystem() override { return FChmDecompilerUseSystem; }
    void SetChmDecompilerUseSystem(bool aValue) override { FChmDecompilerUseSystem = aValue; }
    bool GetDocxImporterUseBuiltIn() override { return FDocxImporterUserBuiltIn; }
    void SetDocxImporterUseBuiltIn(bool aValue) override { FDocxImporterUserBuiltIn = aValue; }
    bool GetPdfGeneratorUseLegacy() override { return FPdfGeneratorUseLegacy; }
    void SetPdfGeneratorUseLegacy(bool aValue) override { FPdfGeneratorUseLegacy = aValue; }
    QString GetCustomColors() override { return FCustomColors; }
    void SetCustomColors(const QString& aValue) override { FCustomColors = aValue; }
    int GetHttpServerPortDefault() override { return FHttpServerPortDefault; }
    void SetHttpServerPortDefault(int aValue) override { FHttpServerPortDefault = aValue; }
    // No field backs this flag. A change to it therefore does not depend on the destructor
    // running, unlike a change to FShowRuler, for example.
    bool GetLanguageChangedSinceLastRun() override;
    void SetLanguageChangedSinceLastRun(bool aValue) override;
    QString GetBaseSystemPath() override;
    QString GetDictionariesSystemPath() override;
    QString GetScriptsSystemPath() override;
    QString GetStylesSystemPath() override;
    QString GetSyntaxHighlightersSystemPath() override;
    QString GetTemplatesSystemPath() override;
    QString GetVendorsSystemPath() override;
    QString GetLastProjectOpenSavePath() override;
    QString GetBackupUserPath() override;
    // The text is stored as given, with no check that the folder exists. The getter is not a plain
    // read of the field, so do not count on it returning exactly what was set.
    void SetBackupUserPath(const QString& aValue) override { FBackupUserPath = aValue; }
    QString GetChmCompilerUserPath() override;
    void SetChmCompilerUserPath(const QString& aValue) override { FChmCompilerUserPath = aValue; }
    // Returned exactly as stored, so an unset path comes back as an empty string and the caller
    // has to handle that. The Qt compiler path below works the same way.
    QString GetKindleGenUserPath() override { return FKindleGenUserPath; }
    void SetKindleGenUserPath(const QString& aValue) override { FKindleGenUserPath = aValue; }
    QString GetQtCompilerUserPath() override { return FQtCompilerUserPath; }
    void SetQtCompilerUserPath(const QString& aValue) override { FQtCompilerUserPath = aValue; }
    QString GetDictionariesUserPath() override;
    // Not a plain store like the scripts setter below: a changed folder has to be followed by
    // FxnReloadDictionaries, or the loaded dictionaries would still be those of the old folder.
    void SetDictionariesUserPath(const QString& aValue) override;
    QString GetScriptsUserPath() override;
    void SetScriptsUserPath(const QString& aValue) override { FScriptsUserPath = aValue; }
    QString GetStylesUserPath() override;
    void SetStylesUserPath(const QString& aValue) override { FStylesUserPath = aValue; }
    QString GetSyntaxHighlightersUserPath() override;
    void SetSyntaxHighlightersUserPath(const QString& aValue) override {
        FSyntaxHighlightersUserPath = aValue;
    }
    QString GetTemplatesUserPath() override;
    // A changed folder has to be followed by FxnUpdateTemplateList, so writing FTemplatesUserPath
    // directly would leave the template list out of date.
    void SetTemplatesUserPath(const QString& aValue) override;
    QString GetOutputUserPath() override;
    void SetOutputUserPath(const QString& aValue) override { FOutputUserPath = aValue; }
    QString GetProjectsUserPath() override;
    void SetProjectsUserPath(const QString& aValue) override { FProjectsUserPath = aValue; }
    void AddRecentHttpServerPaths(const QString& aValue) override;
    void AddRecentPlace(const QString& aValue) override;
    void AddRecentProject(const QString& aValue) override;
    // Paths match without regard to case, so C:\Work\Guide also removes an entry stored as
    // c:\work\guide. Shortcut identifiers, in contrast, must match in case.
    bool RemoveRecentProject(const QString& aPath) override;
    // These three return a reference to the member itself. Adding or removing an entry can move
    // the vector's elements, so do not keep iterators or item references across such a call, and
    // do not use the list after the model is gone.
    TFxnRecentList& GetRecentHttpServerPaths() override { return FRecentHttpServerPaths; }
    TFxnRecentList& GetRecentPlaces() override { return FRecentPlaces; }
    TFxnRecentList& GetRecentProjects() override { return FRecentProjects; }
    bool GetAutoHideScrollbars() override { return FAutoHideScrollBars; }
    void SetAutoHideScrollbars(bool aValue) override { FAutoHideScrollBars = aValue; }
    int GetBuildSplitterPos() override { return FBuildSplitterPos; }
    void SetBuildSplitterPos(int aValue) override { FBuildSplitterPos = aValue; }
    // A fixed answer: no field or setter stands behind it, so nothing in the settings tree can
    // change the unit.
    TFxnDisplayUnit GetDisplayUnit() override { return TFxnDisplayUnit::hduPixels; }
    bool GetHideGenerationCustomization() override { return FHideGenerationCustomization; }
    void SetHideGenerationCustomization(bool aValue) override {
        FHideGenerationCustomization = aValue;
    }
    bool GetShowAgainHttpServerWarning() override { return FShowAgainHttpServerWarning; }
    void SetShowAgainHttpServerWarning(bool aValue) override {
        FShowAgainHttpServerWarning = aValue;
    }
    bool GetShowBreadcrumb() override { return FShowBreadcrumb; }
    void SetShowBreadcrumb(bool aValue) override { FShowBreadcrumb = aValue; }
    bool GetShowRss() override { return FShowRss; }
    void SetShowRss(bool aValue) override { FShowRss = aValue; }
    bool GetShowRuler() override { return FShowRuler; }
    void SetShowRuler(bool aValue) override { FShowRuler = aValue; }
    bool GetShowSpecialChars() override { return FShowSpecialChars; }
    void SetShowSpecialChars(bool aValue) override { FShowSpecialChars = aValue; }
    int GetZoomLevel() override { return FZoomLevel; }
    int GetMaxPictureMegapixels() override { return FMaxPictureMegapixels; }
    // Out-of-range values are pulled to the nearest limit and not rejected: 0 becomes 1 and 5000
    // becomes 4096. The lower limit keeps the value from ever being zero or negative when set
    // through here.
    void SetMaxPictureMegapixels(int aValue) override {
        FMaxPictureMegapixels = std::clamp(aValue, 1, 4096);
    }
    // With the limits of 10 and 500, a request for 5 gives 10 and one for 900 gives 500. Read the
    // level back after setting it if the exact value matters.
    void SetZoomLevel(int aValue) override;
    bool IsFindPanelVisible(const QString& aControlName) override;
    void SetFindPanelVisible(const QString& aControlName, bool isVisible) override;
    std::uint16_t GetDefaultShortCutFor(const QString& aShortCutId) override;
    TFxnShortCut GetShortCutFor(const QString& aShortCutId) override;
    // Translate Qt key codes before calling. Qt::Key_F1 is 0x01000030, which does not fit in 16
    // bits and would be cut to 0x0030, the virtual key of the digit 0; the virtual key of F1 is
    // 0x70.
    bool IsShortCutFor(const QString& aShortCutId, std::uint16_t Key, TShiftState Shift) override;
    void SetShortCutFor(const QString& aShortCutId, std::uint16_t aShortCutValue) override;
    bool GetSyntaxHighlighterConvertParagraphs() override {
        return FSyntaxHighlighterConvertParagraphs;
    }
    void SetSyntaxHighlighterConvertParagraphs(bool doConvert) override {
        FSyntaxHighlighterConvertParagraphs = doConvert;
    }
    QString GetSyntaxHighlighterFontName() override { return FSyntaxHighlighterFontName; }
    void SetSyntaxHighlighterFontName(const QString& aFontName) override {
        FSyntaxHighlighterFontName = aFontName;
    }
    int GetSyntaxHighlighterFontSize() override { return FSyntaxHighlighterFontSize; }
    void SetSyntaxHighlighterFontSize(int aFontSize) override {
        FSyntaxHighlighterFontSize = aFontSize;
    }
    TFxnCliOptionsResetStatusList GetResetStatus() override { return FResetStatus; }
    void ResetAll() override;
    void ResetRecentHistory() override;
    void ResetGeneralSettings() override;
    void ResetFormsDocksToolbars() override;
    void ResetImporters() override;
    void ResetCompilers() override;
    void ResetCustomPaths() override;
    void ResetKeyboardShortcuts() override;
    void ResetSyntaxHighlighter() override;
    void FormSizeInit(QWidget* aForm) override;
    void FormSizeLoad(QWidget* aForm) override;
    void FormSizeSave(QWidget* aForm) override;
    void LoadFromRegistry() override;
    void SaveToRegistry() override;

    // The settings tree the model reads and writes (tests point it at a file of their own).
    void SetRegistryStore(const settings::RegistryStore& aStore) { FRegistry = aStore; }

private:
    // These five helpers match five of the public resets. Recent history, form layout and keyboard
    // shortcuts have no such helper. Keep a field's initializer below in step with its default in
    // the matching helper, so that a new model and a reset one start alike.
    void SetDefaultsGeneral();
    void SetDefaultsCompilers();
    void SetDefaultsCustomPaths();
    void SetDefaultsImporters();
    void SetDefaultsSyntaxHighlighter();
    // The stored text and the subfolder name come in as arguments, so one routine can serve
    // several folders. The stored text is const here, so the result is not written back through
    // it.
    QString UserFolder(const QString& aStored, const char* aSubFolder);
    // If aPath or aName refers to a string inside aList, copy it before the list changes:
    // inserting or erasing moves the items, and the reference would then read another entry or
    // freed memory.
    void AddRecent(TFxnRecentList& aList, const QString& aPath, const QString& aName);
    // The recent lists into the settings key, and at once into the store.
    void WriteRecentLists(settings::RegistryKey& aKey) const;
    // Separate from SaveToRegistry so that a change to the lists reaches the store without waiting
    // for the model to be destroyed.
    void SaveRecentLists();

    // Null until assigned. No constructor takes one; inject is the method that receives the
    // container.
    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    // SetRegistryStore only replaces this member and reads nothing. Values already loaded stay in
    // the model until LoadFromRegistry is called, and a save would write them to the new store.
    settings::RegistryStore FRegistry;
    bool FAutoHideScrollBars = true;
    QString FBackupUserPath;
    int FBuildSplitterPos = 0;
    QString FChmCompilerUserPath;
    bool FChmDecompilerUseSystem = false;
    QString FCustomColors;
    QString FDictionariesUserPath;
    // The accessors spell this UseBuiltIn, so search for both spellings when tracing the setting.
    bool FDocxImporterUserBuiltIn = true;
    bool FHideGenerationCustomization = true;
    // TCP ports end at 65535, but the setter stores any int, so callers must pass a value in
    // range.
    int FHttpServerPortDefault = 8080;
    QString FKindleGenUserPath;
    QString FOutputUserPath;
    bool FPdfGeneratorUseLegacy = false;
    QString FProjectsUserPath;
    QString FQtCompilerUserPath;
    TFxnRecentList FRecentHttpServerPaths;
    TFxnRecentList FRecentPlaces;
    TFxnRecentList FRecentProjects;
    TFxnCliOptionsResetStatusList FResetStatus;
    QString FScriptsUserPath;
    // On a non-const QMap, operator[] inserts an empty entry for an unknown identifier. Use
    // value() or find() for lookups, so that asking about a shortcut does not add one.
    QMap<QString, TFxnShortCut> FShortcutList;  // identifiers compare case-sensitively
    bool FShowAgainHttpServerWarning = true;
    bool FShowBreadcrumb = true;
    bool FShowRss = false;
    bool FShowRuler = false;
    bool FShowSpecialChars = false;
    QString FStylesUserPath;
    bool FSyntaxHighlighterConvertParagraphs = true;
    QString FSyntaxHighlighterFontName;
    int FSyntaxHighlighterFontSize = 10;
    QString FSyntaxHighlightersUserPath;
    QString FTemplatesUserPath;
    // Holds names only, with no flag beside them. QStringList keeps duplicates, so add a name only
    // if it is absent; otherwise removing it once would leave it listed.
    QStringList FVisibleFindPanels;
    int FZoomLevel = 100;
    // A 12000 by 8000 picture has 96 megapixels and passes at this default; 12000 by 9000 has 108
    // and is refused. The range check sits in the setter, so code that assigns this field directly
    // must apply the range itself.
    int FMaxPictureMegapixels = 100;
};

namespace options_settings {
// The inner namespace keeps this general name apart from other functions called RegisterTypes, so
// call it qualified. It has to run before anything asks the container for the types it registers.
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

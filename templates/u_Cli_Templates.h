// The template catalogue: every template folder under the system and the user template roots, with
// the settings of its "template.info", its inherited variables and the category tree; and the
// path operations and the copy-and-merge used for template inheritance at build time.
//
// Layout: <root>/<kind>/<template folder>/template.info, with the kind folders named after the
// build kinds. Paths use "/" as separator; folder names compare case-sensitively, template names
// and kinds case-insensitively for ASCII letters only.
//
// Choices left open by the design: kind and template folders are listed in name order (so the
// catalogue order does not depend on the file system); a kind folder that is no build kind is
// listed like the others, without generator variables.
#pragma once

#include <functional>
#include <memory>
#include <QString>

#include "platform/container/Exception.h"
#include "core/Fxn.Cli.Types.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnTemplates, Exception);

// Where the catalogue finds its two roots (the settings service answers both), each a full path
// ending with "/".
class IFxnTemplateRoots {
public:
    virtual ~IFxnTemplateRoots() = default;
    virtual QString GetTemplatesSystemPath() = 0;
    virtual QString GetTemplatesUserPath() = 0;
};

// Lets the generator of a build kind append its own settings to a template's variables. The
// generators install it; without one, templates carry only their own variables.
using TFxnAddCustomVariables =
    std::function<void(const QString& aKind, TFxnTemplateVariableInfoArray& aVariableList)>;

// Receives an error caught by the copy and merge: its class name and message. The generator base
// installs it to log through the running generator.
using TFxnTemplateExceptionLogger =
    std::function<void(const QString& aClassName, const QString& aMessage)>;

class TFxnTemplates {
public:
    // Reads the roots from the settings service of the service locator and scans.
    TFxnTemplates();
    // Reads the roots from aRoots (not owned; it must outlive the catalogue) and scans.
    explicit TFxnTemplates(IFxnTemplateRoots& aRoots);
    TFxnTemplates(IFxnTemplateRoots& aRoots, TFxnAddCustomVariables anAddCustomVariables);

    // Rebuilds the catalogue and the category tree from disk.
    void UpdateTemplateList();
    // The catalogue of the last scan, in catalogue order (shared, read only).
    const TFxnTemplateInfoArray& GetTemplateList() const { return FTemplateList; }
    const TFxnTemplateHierarchyArray& GetTemplateCategoryHierarchy() const {
        return FTemplateCategoryHierarchy;
    }
    // The first entry whose name and kind equal the arguments (ASCII case-insensitive); an empty
    // record when none.
    TFxnTemplateInfo GetTemplateFromName(const QString& aTemplateName,
                                         const QString& aTemplateKind) const;
    // The first template of the kind in a folder named "default" or "c-consts", else the first
    // template of the kind; an empty record when the kind has none.
    TFxnTemplateInfo GetDefaultTemplateFor(const QString& aTemplateKind) const;

    // The generator hook every new catalogue starts with.
    static void SetDefaultAddCustomVariables(TFxnAddCustomVariables aHook);
    // The process-wide catalogue, set by whoever owns it (none until then); a change of the user
    // template root rescans it.
    static TFxnTemplates* Global();
    static void SetGlobal(TFxnTemplates* aTemplates);

private:
    QStringList ListKindFolders(const QString& aSystemRoot, const QString& aUserRoot) const;
    void ScanDirectory(const QString& aRoot, const QString& aKind, bool isSystemRoot);
    void UpdateVariables();
    void CreateTemplateHierarchy();

    std::unique_ptr<IFxnTemplateRoots> FOwnedRoots;
    IFxnTemplateRoots* FOptionsSettings;
    TFxnAddCustomVariables FAddCustomVariables;
    TFxnTemplateHierarchyArray FTemplateCategoryHierarchy;
    TFxnTemplateInfoArray FTemplateList;
};

// Operations on template paths and folders over a catalogue.
class TFxnTemplatesEx {
public:
    explicit TFxnTemplatesEx(const TFxnTemplates& aTemplates) : FTemplates(aTemplates) {}

    // Copies the template folder over aFolder (files overwritten, missing folders created,
    // folders named ".svn" skipped), then merges the template's "template.info" into the one
    // aFolder had: every key of the copied file is written over the earlier file's. False after
    // any failure, which is passed to the exception logger; files copied before it stay.
    bool CopyAndMergeTemplateToFolder(const TFxnTemplateInfo& aTemplateInfo,
                                      const QString& aFolder) const;
    // The first entry whose folder equals the path, both with one trailing separator, compared
    // case-sensitively; an empty record when none.
    TFxnTemplateInfo GetTemplateInfoFromPath(const QString& aTemplatePath) const;
    QString GetTemplateKindFromPath(const QString& aTemplatePath) const;
    // The folder name of a template path: one trailing separator removed, then the text after the
    // last separator.
    static QString GetTemplateRawNameFromPath(const QString& aTemplatePath);

    static void SetExceptionLogger(TFxnTemplateExceptionLogger aLogger);
    // The process-wide instance, set by whoever owns it together with the catalogue.
    static TFxnTemplatesEx* Global();
    static void SetGlobal(TFxnTemplatesEx* aTemplatesEx);

private:
    const TFxnTemplates& FTemplates;
};

// Sets the data connection's template catalogue factory: while a connection exists it holds a
// catalogue and its path operations, which are then the process-wide ones (Global()).
void FxnRegisterTemplateCatalogue();

}  // namespace fxn

// The in-memory model of a template of the script-based kinds, as the template editor edits it:
// the general settings and the variables of "template.info", the script files, the assets (with
// the asset changes recorded as actions and carried out on save), the HTML tag snippets and the
// hooks script. The generators do not use it; they read the template folder directly.
//
// Paths use "/" as separator: an asset action's path is relative to the template folder and
// begins with "/" (for example /assets/css/site.css); folders end with "/".
#pragma once

#include <map>
#include <memory>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "platform/container/Exception.h"

namespace fxn {

class TFxnIniDocument;

FXN_DECLARE_EXCEPTION(EFxnHtmlBasedTemplate, Exception);

// The keys "extension", "inherits", "linkformattopic" and "linkformatanchor" of section "config".
class TFxnHtmlBasedTemplateGlobalSettings {
public:
    void Reset() { *this = TFxnHtmlBasedTemplateGlobalSettings(); }
    void Assign(const TFxnHtmlBasedTemplateGlobalSettings& Source) { *this = Source; }
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;

    QString FileExtension;
    QString Inherits_From;
    QString LinkFormatTopics;
    QString LinkFormatAnchors;
};

enum class TFxnHtmlBasedTemplateVariableKind {
    vkColor,
    vkBoolean,
    vkEnum,
    vkInteger,
    vkString,
    vkLibraryPicture,
    vkMemo
};

// One "var_<id>" section.
class TFxnHtmlBasedTemplateVariable {
public:
    explicit TFxnHtmlBasedTemplateVariable(const QString& anId = QString()) : Id(anId) {}
    void Reset() { *this = TFxnHtmlBasedTemplateVariable(Id); }
    void Assign(const TFxnHtmlBasedTemplateVariable& Source) { *this = Source; }
    // Reads the section "var_" + Id; keys that are absent give empty texts.
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    void SaveToIni(TFxnIniDocument& anIniFile) const;
    // "color", "bool", "enum", "int", "string", "libpicture" or "memo".
    QString GetKindAsString() const;
    // Compared without regard to case; an empty or unknown text gives vkString.
    void SetKindFromString(const QString& aValue);

    QString Id;
    QString Name, NameDE, NameES, NameFR;
    QString Description, DescriptionDE, DescriptionES, DescriptionFR;
    QString DefaultValue;
    TFxnHtmlBasedTemplateVariableKind Kind = TFxnHtmlBasedTemplateVariableKind::vkString;
    QStringList EnumValues;  // joined and split at "|" only
};

class TFxnHtmlBasedTemplateVariableList {
public:
    void Reset() { Items.clear(); }
    void Assign(const TFxnHtmlBasedTemplateVariableList& Source) { Items = Source.Items; }
    // One variable per section whose name begins with "var_" (without regard to case), in file
    // order.
    void LoadFromIni(const TFxnIniDocument& anIniFile);
    // Erases every "var_" section, then writes the variables in list order.
    void SaveToIni(TFxnIniDocument& anIniFile) const;
    // Index of the first variable whose id equals anId without regard to case; -1 when none.
    int FindById(const QString& anId) const;

    QList<TFxnHtmlBasedTemplateVariable> Items;
};

// Script files (names containing ".pas.") directly in the template folder: name -> whole text.
class TFxnHtmlBasedTemplateScripts {
public:
    void Reset() { Files.clear(); }
    void Assign(const TFxnHtmlBasedTemplateScripts& Source) { Files = Source.Files; }
    void LoadFromFolder(const QString& aFolder);
    // Writes the new and changed entries (unchanged files stay untouched), then deletes the
    // script files the model no longer has. Raises on a write error, before deleting anything.
    void SaveToFolder(const QString& aFolder) const;

    std::map<QString, QString> Files;
};

struct TFxnHtmlBasedTemplateAssetsFileItem {
    QString sName;
    QString sFullPath;  // folders end with "/"
    bool isFolder = false;
    QList<TFxnHtmlBasedTemplateAssetsFileItem> children;  // in listing order
};

enum class TFxnHtmlBasedTemplateAssetsActionKind {
    akAddFile,
    akDeleteFile,
    akMoveFile,
    akRenameFile,
    akUpdateFile
};

struct TFxnHtmlBasedTemplateAssetsAction {
    TFxnHtmlBasedTemplateAssetsActionKind kind = TFxnHtmlBasedTemplateAssetsActionKind::akAddFile;
    QString path;  // relative to the template folder, beginning with "/"
    bool is_folder = false;
    QString added_FilePath;       // full path of an outside file to add
    QString moved_NewPath;        // new relative path
    QString updated_ContentPath;  // full path of a file whose content replaces the item's
    QString renamed_NewFileName;  // new relative path after a rename
};

// The "assets" subfolder as loaded, and the pending changes to it.
class TFxnHtmlBasedTemplateAssets {
public:
    void Reset() {
        FileTree.clear();
        ActionList.clear();
    }
    // Clears the actions and mirrors the "assets" subfolder (one root item) when it exists.
    void LoadFromFolder(const QString& aFolder);
    // Carries out the actions in order on aFolder, each leaving the list once done. A failing
    // action raises EFxnHtmlBasedTemplate and stays first in the list with those after it.
    void SaveToFolder(const QString& aFolder);

    QList<TFxnHtmlBasedTemplateAssetsFileItem> FileTree;
    QList<TFxnHtmlBasedTemplateAssetsAction> ActionList;
};

class TFxnHtmlBasedTemplate {
public:
    // The tag list is a new one of the service locator.
    TFxnHtmlBasedTemplate();
    // aHtmlTags may be null: no tag snippets are loaded or saved.
    explicit TFxnHtmlBasedTemplate(std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> aHtmlTags);
    ~TFxnHtmlBasedTemplate();

    void Reset();
    // Loads everything from the template's "template.info" and its folder; a missing file leaves
    // the model empty.
    void LoadFromIniFile(const QString& anIniFilePath);
    // Writes the settings and variables into the existing "template.info" (or a new one), applies
    // the asset actions, rewrites the scripts, the tags and the hooks script. The INI file is
    // written also when a step fails; the error is raised afterwards.
    void SaveToIniFile(const QString& anIniFilePath);

    TFxnHtmlBasedTemplateGlobalSettings GlobalSettings;
    TFxnHtmlBasedTemplateVariableList VariableList;
    TFxnHtmlBasedTemplateScripts Scripts;
    TFxnHtmlBasedTemplateAssets Assets;
    QString Hooks;
    IFxnCliServiceTemplateHtmlTagList* HtmlTags() const { return FHtmlTags.get(); }

private:
    std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> FHtmlTags;
};

}  // namespace fxn

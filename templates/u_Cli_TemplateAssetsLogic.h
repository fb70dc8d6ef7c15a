// The asset tree of the template editor without its widgets: one root "assets" over the model's
// asset folder, names kept unique among siblings, and every change (import, new file or folder,
// rename, delete, move by drag and drop, an outside application's edit) recorded as an action of
// the model; nothing is written before the template is saved.
//
// A node's path is relative to the template folder and uses "/" ("/assets/css/site.css"), with a
// trailing "/" for folders, as the model's actions do.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "templates/u_Cli_Templates_HtmlBased.h"

namespace fxn {

class IFxnTemplateEditorPrompts;

struct TFxnAssetNode {
    QString Name;
    bool IsFolder = false;
    // Where its content is until the template is saved: the file as loaded (pending moves and
    // renames do not change it), the imported outside file, or nothing for a new file.
    QString LoadedPath, ImportSource;
    // The temporary copy an outside application edits (made on the first edit).
    QString WorkingCopy;
    TFxnAssetNode* Parent = nullptr;
    std::vector<std::unique_ptr<TFxnAssetNode>> Children;  // sorted by name
};

class TFxnTemplateAssetsLogic {
public:
    static constexpr const char* kSelectFirst = "Select an asset first.";
    static constexpr const char* kRootFixed =
        "This asset can't be modified. Please select another asset.";
    static constexpr const char* kNameUsed =
        "There is already an asset with that name in that folder. Please specify a unique name.";
    static constexpr const char* kAskDelete = "Do you want to delete the selected assets ?";
    static constexpr const char* kAskReplace =
        "There is already an asset with that name in that folder. Do you want to replace that "
        "asset ?";

    // aOnChange runs after each recorded change (the editor sets its modified flag).
    TFxnTemplateAssetsLogic(TFxnHtmlBasedTemplateAssets& aModel,
                            IFxnTemplateEditorPrompts& aPrompts,
                            std::function<void()> aOnChange = nullptr);
    ~TFxnTemplateAssetsLogic();

    // Mirrors the model's tree (after the template was loaded); the working copies go.
    void Load();
    TFxnAssetNode* Root() { return FRoot.get(); }

    static QString RelativePath(const TFxnAssetNode& aNode);
    // The node at a relative path, or null.
    TFxnAssetNode* Find(const QString& aRelativePath);
    // aName unchanged when no child of aParent has it (without regard to case), else "%s-%d%s"
    // (name, counter from 1, extension) when aKeepExtension, "%s-%d" otherwise.
    static QString UniqueName(const TFxnAssetNode& aParent, const QString& aName,
                              bool aKeepExtension);

    // "Import": the outside file added under the root.
    TFxnAssetNode* Import(const QString& aFilePath);
    // "New file" and "New folder" under the root (the window then edits the name).
    TFxnAssetNode* NewFile();
    TFxnAssetNode* NewFolder();
    // In-place rename; false (name kept) when refused, with a message for the root, a null node
    // and a sibling's name. An unchanged name records nothing.
    bool Rename(TFxnAssetNode* aNode, const QString& aNewName);
    // "Delete asset" after the question: each node, not the root, and not twice through a
    // selected folder above it.
    bool Delete(const std::vector<TFxnAssetNode*>& aNodes);
    // A drop of nodes onto aTarget: into it when it is the root or a folder, into its folder
    // when it is a file. Moves that change nothing, or of a folder into itself, are skipped; a
    // name taken in the folder asks to replace (No ends the drop). True when anything moved.
    bool Drop(const std::vector<TFxnAssetNode*>& aNodes, TFxnAssetNode* aTarget);

    // "Edit asset": the node's working copy in aTempFolder (made once, owner-only, filled from
    // the loaded file or the import, empty for a new file); empty with a message in anError
    // when the node is no file or the copy fails.
    QString WorkingCopy(TFxnAssetNode* aNode, const QString& aTempFolder, QString& anError);
    // "Finish Editing": the working copy replaces the asset's content on save.
    void FinishEdit(TFxnAssetNode* aNode);

private:
    static void Insert(TFxnAssetNode& aParent, std::unique_ptr<TFxnAssetNode> aNode);
    std::unique_ptr<TFxnAssetNode> Take(TFxnAssetNode* aNode);
    void Record(const TFxnHtmlBasedTemplateAssetsAction& anAction);
    TFxnAssetNode* Add(const QString& aName, bool aFolder, const QString& aSource);

    TFxnHtmlBasedTemplateAssets& FModel;
    IFxnTemplateEditorPrompts& FPrompts;
    std::function<void()> FOnChange;
    std::unique_ptr<TFxnAssetNode> FRoot;
};

}  // namespace fxn

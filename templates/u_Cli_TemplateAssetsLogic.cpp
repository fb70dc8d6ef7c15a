// The asset tree's rules.
#include "templates/u_Cli_TemplateAssetsLogic.h"

#include <algorithm>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"
#include "templates/u_Cli_TemplateEditorLogic.h"

namespace fxn {

namespace {

using K = TFxnHtmlBasedTemplateAssetsActionKind;

// Keeps an editable tree of a template's assets and records each change as an action in the model,
// leaving the asset files themselves where they are. The tree is built from the model's file tree;
// adding, renaming, deleting and moving then alter the nodes at once and append actions whose
// paths describe the tree at that moment, so the actions only make sense in the order recorded.
// Editing a file's content goes through a temporary working copy: WorkingCopy creates it, and
// FinishEdit records it as the new content. Siblings stay sorted by name without regard to case,
// which Insert relies on.
std::unique_ptr<TFxnAssetNode> FromItem(const TFxnHtmlBasedTemplateAssetsFileItem& anItem) {
    auto node = std::make_unique<TFxnAssetNode>();
    node->Name = anItem.sName;
    node->IsFolder = anItem.isFolder;
    QString path = anItem.sFullPath;
    // A folder's path may end in a slash; without it, folders and files store their paths in the
    // same form.
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    node->LoadedPath = path;
    for (const auto& child : anItem.children) {
        auto c = FromItem(child);
        c->Parent = node.get();
        node->Children.push_back(std::move(c));
    }
    std::stable_sort(node->Children.begin(), node->Children.end(),
                     [](const auto& a, const auto& b) {
                         return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
                     });
    return node;
}

// Matches without regard to case, so "Logo.png" and "logo.png" cannot share a folder. The
// exception lets a node be renamed to its own name in another case.
TFxnAssetNode* ChildNamed(const TFxnAssetNode& aParent, const QString& aName,
                          const TFxnAssetNode* anExcept = nullptr) {
    for (const auto& c : aParent.Children)
        if (c.get() != anExcept && c->Name.compare(aName, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

// A node counts as within itself, which Drop uses to refuse moving a folder onto itself as well as
// into its own subfolders.
bool IsWithin(const TFxnAssetNode* aNode, const TFxnAssetNode* anAncestor) {
    for (const TFxnAssetNode* n = aNode; n; n = n->Parent)
        if (n == anAncestor) return true;
    return false;
}

// Deletes the temporary files of the whole subtree, so it must run while the detached nodes still
// exist.
void DropWorkingCopies(TFxnAssetNode& aNode) {
    if (!aNode.WorkingCopy.isEmpty()) QFile::remove(aNode.WorkingCopy);
    aNode.WorkingCopy.clear();
    for (auto& c : aNode.Children) DropWorkingCopies(*c);
}

}  // namespace

TFxnTemplateAssetsLogic::TFxnTemplateAssetsLogic(TFxnHtmlBasedTemplateAssets& aModel,
                                                 IFxnTemplateEditorPrompts& aPrompts,
                                                 std::function<void()> aOnChange)
    : FModel(aModel), FPrompts(aPrompts), FOnChange(std::move(aOnChange)) {
    Load();
}

TFxnTemplateAssetsLogic::~TFxnTemplateAssetsLogic() {
    // The working copies are referred to by actions only until the model is saved or dropped;
    // the session's temporary folder goes with the program.
}

// Only the first entry of the model's tree is used, as the root. Replacing the root destroys the
// earlier nodes, so node pointers obtained before are no longer valid.
void TFxnTemplateAssetsLogic::Load() {
    if (FModel.FileTree.isEmpty()) {
        FRoot = std::make_unique<TFxnAssetNode>();
        FRoot->Name = QStringLiteral("assets");
        FRoot->IsFolder = true;
    } else {
        FRoot = FromItem(FModel.FileTree.first());
        // The root's name is forced because recorded paths begin with it and Find compares against
        // it.
        FRoot->Name = QStringLiteral("assets");
    }
}

// Walks up to the root, so the node must be attached when this is called. A file gives
// "/assets/css/site.css", and its folder gives "/assets/css/" with a closing slash.
QString TFxnTemplateAssetsLogic::RelativePath(const TFxnAssetNode& aNode) {
    QString path;
    for (const TFxnAssetNode* n = &aNode; n; n = n->Parent)
        path.prepend(QLatin1Char('/') + n->Name);
    if (aNode.IsFolder) path += QLatin1Char('/');
    return path;
}

// Accepts the paths RelativePath makes: empty parts are skipped, so the leading and closing
// slashes do not matter. Unlike the check for used names, the comparison is case-sensitive.
TFxnAssetNode* TFxnTemplateAssetsLogic::Find(const QString& aRelativePath) {
    QStringList parts = aRelativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.first() != FRoot->Name) return nullptr;
    parts.removeFirst();
    TFxnAssetNode* n = FRoot.get();
    for (const QString& p : parts) {
        TFxnAssetNode* next = nullptr;
        for (const auto& c : n->Children)
            if (c->Name == p) next = c.get();
        if (!next) return nullptr;
        n = next;
    }
    return n;
}

// Returns the name itself when free, else the first free numbered one. With the extension kept, a
// taken "logo.png" becomes "logo-1.png", then "logo-2.png"; without it, "New File" becomes "New
// File-1".
QString TFxnTemplateAssetsLogic::UniqueName(const TFxnAssetNode& aParent, const QString& aName,
                                            bool aKeepExtension) {
    if (!ChildNamed(aParent, aName)) return aName;
    QString base = aName, extension;
    if (aKeepExtension) {
        const qsizetype dot = aName.lastIndexOf(QLatin1Char('.'));
        // A dot in first place does not start an extension: ".htaccess" becomes ".htaccess-1", not
        // "-1.htaccess".
        if (dot > 0) {
            base = aName.left(dot);
            extension = aName.mid(dot);
        }
    }
    for (int i = 1;; ++i) {
        const QString candidate = aKeepExtension
                                      ? FxnFormat(QStringLiteral("%s-%d%s"), {base, i, extension})
                                      : FxnFormat(QStringLiteral("%s-%d"), {base, i});
        if (!ChildNamed(aParent, candidate)) return candidate;
    }
}

// The binary search needs the siblings sorted and the node's name already final; a name changed in
// place would break the order. Names that compare equal go after the existing ones.
void TFxnTemplateAssetsLogic::Insert(TFxnAssetNode& aParent, std::unique_ptr<TFxnAssetNode> aNode) {
    aNode->Parent = &aParent;
    auto at = std::upper_bound(aParent.Children.begin(), aParent.Children.end(), aNode,
                               [](const auto& a, const auto& b) {
                                   return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
                               });
    aParent.Children.insert(at, std::move(aNode));
}

// Detaches the node and hands its ownership to the caller. The node must have a parent, so callers
// exclude the root first. The address does not change, and raw pointers stay valid while the
// returned owner or a new parent holds it.
std::unique_ptr<TFxnAssetNode> TFxnTemplateAssetsLogic::Take(TFxnAssetNode* aNode) {
    auto& siblings = aNode->Parent->Children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [aNode](const auto& c) { return c.get() == aNode; });
    std::unique_ptr<TFxnAssetNode> taken = std::move(*it);
    siblings.erase(it);
    taken->Parent = nullptr;
    return taken;
}

// The listener runs after the action is in the list, and Delete and Drop call this in the middle
// of their loops, so the listener must not rebuild or free nodes.
void TFxnTemplateAssetsLogic::Record(const TFxnHtmlBasedTemplateAssetsAction& anAction) {
    FModel.ActionList.append(anAction);
    if (FOnChange) FOnChange();
}

TFxnAssetNode* TFxnTemplateAssetsLogic::Add(const QString& aName, bool aFolder,
                                            const QString& aSource) {
    auto node = std::make_unique<TFxnAssetNode>();
    node->Name = aName;
    node->IsFolder = aFolder;
    node->ImportSource = aSource;
    TFxnAssetNode* added = node.get();
    // Inserted before the path is taken, since RelativePath needs the parent link.
    Insert(*FRoot, std::move(node));
    TFxnHtmlBasedTemplateAssetsAction a;
    a.kind = K::akAddFile;
    a.path = RelativePath(*added);
    a.is_folder = aFolder;
    a.added_FilePath = aSource;
    Record(a);
    return added;
}

TFxnAssetNode* TFxnTemplateAssetsLogic::Import(const QString& aFilePath) {
    const QFileInfo file(aFilePath);
    if (!file.isFile()) return nullptr;
    // The file is not copied here, only its absolute path is kept, so a later change of the
    // working directory does not matter.
    return Add(UniqueName(*FRoot, file.fileName(), true), false, file.absoluteFilePath());
}

TFxnAssetNode* TFxnTemplateAssetsLogic::NewFile() {
    return Add(UniqueName(*FRoot, FxnTr("New File"), false), false, QString());
}

TFxnAssetNode* TFxnTemplateAssetsLogic::NewFolder() {
    return Add(UniqueName(*FRoot, FxnTr("New Folder"), false), true, QString());
}

bool TFxnTemplateAssetsLogic::Rename(TFxnAssetNode* aNode, const QString& aNewName) {
    if (!aNode) {
        FPrompts.ShowError(FxnTr(kSelectFirst));
        return false;
    }
    if (aNode == FRoot.get()) {
        FPrompts.ShowError(FxnTr(kRootFixed));
        return false;
    }
    if (aNewName == aNode->Name) return false;
    // An invalid name is refused without a message from here, unlike a used one.
    if (!FxnIsValidFileName(aNewName)) return false;
    if (ChildNamed(*aNode->Parent, aNewName, aNode)) {
        FPrompts.ShowError(FxnTr(kNameUsed));
        return false;
    }
    TFxnHtmlBasedTemplateAssetsAction a;
    a.kind = K::akRenameFile;
    // The old path must be read before the node is detached and renamed, the new one after it is
    // back in the tree.
    a.path = RelativePath(*aNode);
    a.is_folder = aNode->IsFolder;
    TFxnAssetNode* parent = aNode->Parent;
    // Taken out and inserted again rather than renamed in place, so that the siblings stay sorted.
    // The pointer aNode remains valid throughout.
    auto node = Take(aNode);
    node->Name = aNewName;
    Insert(*parent, std::move(node));
    a.renamed_NewFileName = RelativePath(*aNode);
    Record(a);
    return true;
}

bool TFxnTemplateAssetsLogic::Delete(const std::vector<TFxnAssetNode*>& aNodes) {
    std::vector<TFxnAssetNode*> nodes;
    const std::set<TFxnAssetNode*> chosen(aNodes.begin(), aNodes.end());
    for (TFxnAssetNode* n : aNodes) {
        if (!n || n == FRoot.get() || std::find(nodes.begin(), nodes.end(), n) != nodes.end())
            continue;
        bool under = false;
        // A node below another chosen one is dropped from the list, because its ancestor's
        // deletion covers it and would leave its pointer dangling. If the root is among the
        // chosen, the other nodes all lie under it and nothing is deleted.
        for (TFxnAssetNode* p = n->Parent; p; p = p->Parent) under = under || chosen.count(p);
        if (!under) nodes.push_back(n);
    }
    if (nodes.empty()) return false;
    for (TFxnAssetNode* n : nodes) {
        TFxnHtmlBasedTemplateAssetsAction a;
        a.kind = K::akDeleteFile;
        // Read before Take, which cuts the parent link the path is built from.
        a.path = RelativePath(*n);
        a.is_folder = n->IsFolder;
        auto gone = Take(n);
        DropWorkingCopies(*gone);
        Record(a);
    }
    return true;
}

bool TFxnTemplateAssetsLogic::Drop(const std::vector<TFxnAssetNode*>& aNodes,
                                   TFxnAssetNode* aTarget) {
    if (!aTarget) return false;
    // Dropping on a file means its folder. This is settled up front because the target file itself
    // may be replaced and freed during the loop.
    TFxnAssetNode* folder = aTarget->IsFolder ? aTarget : aTarget->Parent;
    bool moved = false;
    // Nodes replaced during this drop are gone: later entries naming them are skipped.
    std::set<const TFxnAssetNode*> gone;
    const auto forget = [&gone](const TFxnAssetNode& aGone) {
        std::function<void(const TFxnAssetNode&)> walk = [&](const TFxnAssetNode& n) {
            gone.insert(&n);
            for (const auto& c : n.Children) walk(*c);
        };
        walk(aGone);
    };
    for (TFxnAssetNode* n : aNodes) {
        // The check for replaced nodes comes before anything reads through the pointer, as such a
        // node is already freed. Nodes already in the folder are left alone, and a folder moved
        // into itself would cut its branch off from the root.
        if (!n || gone.count(n) || n == FRoot.get() || n->Parent == folder || IsWithin(folder, n))
            continue;
        if (TFxnAssetNode* existing = ChildNamed(*folder, n->Name)) {
            // A folder cannot replace the folder it lies in.
            if (IsWithin(n, existing)) continue;
            // Declining ends the whole drop, not just this node; moves made before it stay and
            // remain recorded.
            if (!FPrompts.Confirm(FxnTr(kAskReplace))) break;
            // The whole subtree is noted while it still exists, since nodes inside a replaced
            // folder may come later in the list.
            forget(*existing);
            TFxnHtmlBasedTemplateAssetsAction d;
            d.kind = K::akDeleteFile;
            d.path = RelativePath(*existing);
            d.is_folder = existing->IsFolder;
            auto gone = Take(existing);
            DropWorkingCopies(*gone);
            // The deletion is recorded ahead of the move, so the destination name is free when the
            // actions are carried out in order.
            Record(d);
        }
        TFxnHtmlBasedTemplateAssetsAction a;
        a.kind = K::akMoveFile;
        a.path = RelativePath(*n);
        a.is_folder = n->IsFolder;
        Insert(*folder, Take(n));
        a.moved_NewPath = RelativePath(*n);
        Record(a);
        moved = true;
    }
    return moved;
}

QString TFxnTemplateAssetsLogic::WorkingCopy(TFxnAssetNode* aNode, const QString& aTempFolder,
                                             QString& anError) {
    if (!aNode) {
        anError = FxnTr(kSelectFirst);
        return QString();
    }
    if (aNode->IsFolder) {
        anError = FxnTr(kRootFixed);
        return QString();
    }
    // An existing copy is reused, so edits made earlier in it are kept; if the file has
    // disappeared, a fresh one is made from the source.
    if (!aNode->WorkingCopy.isEmpty() && QFileInfo(aNode->WorkingCopy).isFile())
        return aNode->WorkingCopy;
    QDir().mkpath(aTempFolder);
    // The random name keeps copies apart while the suffix stays, so "site.css" yields a name
    // ending in ".css".
    const QString suffix = QFileInfo(aNode->Name).suffix();
    const QString copy = QDir(aTempFolder)
                             .filePath(QUuid::createUuid().toString(QUuid::Id128).toUpper() +
                                       (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    // The content as it stands before the save: an imported file's is its source, a loaded
    // file's is on disk where it was loaded (pending moves have not happened yet).
    const QString source = !aNode->ImportSource.isEmpty() ? aNode->ImportSource : aNode->LoadedPath;
    QByteArray data;
    // A file made by NewFile has neither source nor loaded path, so its copy starts out empty.
    if (!source.isEmpty()) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            anError = FxnTr(TFxnEditExternalFileLogic::kNoCopy);
            return QString();
        }
        data = in.readAll();
    }
    QFile out(copy);
    // NewOnly refuses to overwrite an existing file, and access is limited to the owner before any
    // content is written. The flush brings out write errors still hidden in the buffer.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(data) != data.size() || !out.flush()) {
        out.close();
        QFile::remove(copy);
        anError = FxnTr(TFxnEditExternalFileLogic::kNoCopy);
        return QString();
    }
    // Remembered only after a complete write, so a failed attempt leaves the node as it was.
    aNode->WorkingCopy = copy;
    return copy;
}

// Call after WorkingCopy has succeeded; without a copy nothing is recorded. The action refers to
// the copy by path instead of holding its content, and uses the node's current place in the tree,
// after earlier renames and moves.
void TFxnTemplateAssetsLogic::FinishEdit(TFxnAssetNode* aNode) {
    if (!aNode || aNode->WorkingCopy.isEmpty()) return;
    TFxnHtmlBasedTemplateAssetsAction a;
    a.kind = K::akUpdateFile;
    a.path = RelativePath(*aNode);
    a.updated_ContentPath = aNode->WorkingCopy;
    Record(a);
}

}  // namespace fxn

// The library item dialog's rules.
#include "shell/library/u_Cli_LibraryItem.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include "analyzer/u_Cli_Func_Analyze_Modifiers.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVEdit.h"
#include "richtext/RVSearch.h"
#include "shell/find/u_Cli_FindAndReplace.h"

namespace fxn {

using P = TFxnLibraryPage;

// The table is built once, on the first call, and lives until the program ends, so callers may
// keep the returned reference. Captions and hints are plain, untranslated literals here.
const std::vector<TFxnLibraryPageInfo>& FxnLibraryPages() {
    static const std::vector<TFxnLibraryPageInfo> pages = {
        {P::Included, "Include File", "File is saved within the project archive"},
        {P::Variable, "Variable Value", ""},
        {P::Html, "HTML Code", ""},
        {P::Snippet, "Snippet Content", ""},
        {P::Folder, "Folder", "Container for various library items"},
        {P::ImageMap, "Image map", "Edit image map's shapes and settings"},
        {P::External, "External File", "File is loaded at generation time"},
        {P::Url, "URL", "Display a URL at viewing time"},
        {P::Barcode, "Barcode", "Display barcode or QR code"},
        {P::Counter, "Counter", "Manage a documentation wide counter"},
    };
    return pages;
}

// Looks the kind up by a linear search of a table built on first use. The order inside a kind's
// page list matters: BeginInsert opens a new item on the first page listed, so a new picture
// starts on Included and new HTML code on Html.
const TFxnLibraryKindInfo& FxnLibraryKindInfo(int aKind) {
    static const std::vector<TFxnLibraryKindInfo> kinds = {
        {kFxnLibKindPicture, 32, {P::Included, P::External, P::Url}, true, false},
        {kFxnLibKindMovie, 33, {P::Included, P::External, P::Url}, false, true},
        {kFxnLibKindDocument, 29, {P::Included, P::External}},
        {kFxnLibKindSystemVariable, 248, {}},
        {kFxnLibKindVariable, 76, {P::Variable}},
        {kFxnLibKindHtmlCode, 31, {P::Html, P::External}},
        {kFxnLibKindSnippet, 25, {P::Snippet}},
        {kFxnLibKindFolder, 195, {P::Folder}},
        {kFxnLibKindImageMap, 196, {P::ImageMap}, true, false},
        {kFxnLibKindBarcode, 261, {P::Barcode}},
        {kFxnLibKindCounter, 264, {P::Counter}},
    };
    // Doubles as the answer for a kind that the table lacks, so a caller gets a valid reference
    // with an empty page list instead of having to test for null.
    static const TFxnLibraryKindInfo root{kFxnLibKindRoot, 22, {}};
    for (const TFxnLibraryKindInfo& k : kinds)
        if (k.Kind == aKind) return k;
    return root;
}

// Answers the extension in lower case and without its dot: "C:\docs\Photo.JPG" gives "jpg" and
// "archive.tar.gz" gives "gz". A name without a dot, or one that ends in a dot, gives an empty
// string.
QString FxnLibraryExtensionOf(const QString& aFileNameOrUrl) {
    QString name = aFileNameOrUrl;
    // Both separators count, because the text may be a Windows path or a URL. A separator that is
    // absent yields -1, so the larger index is the last one present.
    const qsizetype slash =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // The folder part must go before the dot is looked for: "my.dir/readme" would otherwise yield
    // "dir/readme" where it has no extension.
    if (slash >= 0) name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return name.mid(dot + 1).toLower();
}

// ---- folder export --------------------------------------------------------------------------

namespace {
// A name that stays a file directly inside the folder it is written to.
bool plainFileName(const QString& aName) {
    // The exporter joins caption, dot and extension, so these names can really occur: an empty
    // caption with an empty extension gives ".", and a caption of "." with an empty extension
    // gives "..".
    if (aName.isEmpty() || aName == QLatin1String(".") || aName == QLatin1String(".."))
        return false;
    // Captions are free text. A separator in one would turn the name into a path leading out of
    // the target folder or into a subfolder, so both kinds are refused whatever the platform, as
    // is an embedded null character.
    return !aName.contains(u'/') && !aName.contains(u'\\') && !aName.contains(QChar(0));
}
}  // namespace

// Walks the folder and its subfolders depth first and writes the included items' content,
// answering how many files were written. Subfolders are not recreated: their files land directly
// in aTargetFolder. One file that fails is reported through aSkipped and does not stop the rest.
int FxnExportLibraryFolder(IFxnLibraryItemStore& aStore, const QString& aFolderId,
                           const QString& aTargetFolder,
                           const std::function<void(const QString&)>& aSkipped) {
    const QDir target(aTargetFolder);
    int count = 0;
    // Folders already walked. Ids are stored in upper case so that two spellings of one id count
    // as the same folder, and a folder reached twice, or one that contains itself, cannot make the
    // recursion endless.
    QSet<QString> visited;
    // A std::function rather than auto, because the lambda has to call itself by name through its
    // capture.
    std::function<void(const QString&)> walk = [&](const QString& aFolder) {
        if (visited.contains(aFolder.toUpper())) return;
        visited.insert(aFolder.toUpper());
        for (const QString& id : aStore.Children(aFolder)) {
            if (aStore.Kind(id) == kFxnLibKindFolder) {
                walk(id);
                continue;
            }
            // Items loaded from a path or an address have no bytes of their own to write. They are
            // passed over without a call to aSkipped, as are included items with empty content
            // below.
            if (aStore.Source(id) != kFxnLibSourceIncluded) continue;
            const QByteArray content = aStore.Content(id);
            if (content.isEmpty()) continue;
            const QString name = aStore.Caption(id) + QLatin1Char('.') + aStore.Extension(id);
            if (!plainFileName(name)) {
                if (aSkipped) aSkipped(name);
                continue;
            }
            // QSaveFile collects the bytes in a temporary file and replaces the target at commit.
            // Leaving this scope without a commit discards them, so a failed write does not leave
            // a truncated file under the final name.
            QSaveFile file(target.filePath(name));
            // The three steps run in order and stop at the first failure. Comparing the written
            // count with the content size catches a short write as well as the -1 that signals an
            // error.
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
                !files::CommitSaveFile(file)) {
                if (aSkipped) aSkipped(name);
                continue;
            }
            ++count;
        }
    };
    walk(aFolderId);
    return count;
}

// ---- the logic ------------------------------------------------------------------------------

namespace {

// Metadata keys under which items keep their picture defaults, shared by Load and
// SavePictureDefaults. Changing the text of one cuts existing items off from their stored value,
// and Load would then show its fallback.
const QString kAlign = QStringLiteral("defaultalign");
const QString kAltText = QStringLiteral("defaultalttext");
const QString kMarginLR = QStringLiteral("defaultmarginleftright");
const QString kMarginTB = QStringLiteral("defaultmargintopbottom");
const QString kPadding = QStringLiteral("defaultpadding");
const QString kHeight = QStringLiteral("defaultheight");
const QString kWidth = QStringLiteral("defaultwidth");

// Zero stands for "no size set" in the store and is shown as a blank field. SavePictureDefaults
// turns blank back into 0, so an unset size survives opening and saving.
QString sizeText(int aValue) {
    return aValue > 0 ? QString::number(aValue) : QString();
}

// Fills in the message alone and leaves the other members at their defaults; a caller such as
// CheckName sets its flags afterwards. Throughout these checks a null pointer means accepted.
std::unique_ptr<TFxnLibraryItemRefusal> refuse(const QString& aMessage) {
    return std::make_unique<TFxnLibraryItemRefusal>(TFxnLibraryItemRefusal{aMessage});
}

// The description is translated on its own before it goes into the sentence, so both the sentence
// and each description passed in need an entry in the translations.
std::unique_ptr<TFxnLibraryItemRefusal> emptyField(const char* aDescription) {
    return refuse(FxnTr("Empty field. Please enter a valid %1.").arg(FxnTr(aDescription)));
}

// A size the author typed: a whole number of 0 or more.
bool validSize(const QString& aText) {
    // Surrounding blanks are allowed, so " 320 " and "0" pass. An empty field, "-1", "12.5" and a
    // number too large for an int are refused.
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok && v >= 0;
}

}  // namespace

// Prepares the form for a new item without touching the store; the item is created in Save. Values
// that belong to other kinds are not cleared and keep what an earlier use of this object left in
// them.
void TFxnLibraryItemLogic::BeginInsert(int aKind, const QString& aParentItem,
                                       bool isInsertedInEditor) {
    // The empty id is what makes Save create an item, so it must be cleared even when this object
    // has just edited one.
    FLibraryItemId.clear();
    FParentId = aParentItem;
    FInsertMode = true;
    FInsertedInEditor = isInsertedInEditor;
    FKind = aKind;
    TFxnLibraryItemValues& v = FValues;
    v.Name.clear();
    v.IncludedFile.clear();
    v.CounterCaption.clear();
    v.CounterId.clear();
    switch (aKind) {
        // Each case clears just the values its kind uses. The form opens with these, so a new
        // value for a kind needs a line here as well as in Load and Save.
        case kFxnLibKindPicture:
            v.ExternalPath.clear();
            v.Url.clear();
            v.Picture = {};
            break;
        case kFxnLibKindMovie:
            v.ExternalPath.clear();
            v.Url.clear();
            // The same 320 by 200 is used as the fallback in Load and in ResetProperties; the
            // three places have to change together.
            v.MovieWidth = QStringLiteral("320");
            v.MovieHeight = QStringLiteral("200");
            break;
        case kFxnLibKindDocument:
        case kFxnLibKindFolder:
            v.ExternalPath.clear();
            v.Url.clear();
            break;
        case kFxnLibKindVariable:
            v.VariableValue.clear();
            break;
        case kFxnLibKindHtmlCode:
            v.HtmlCode.clear();
            v.ExternalPath.clear();
            break;
        case kFxnLibKindSnippet:
            v.SnippetData.clear();
            break;
        case kFxnLibKindImageMap:
            // Just the alternative text is reset for an image map. Alignment, margins, padding and
            // size stay as they were in FValues, unlike for a picture, where the whole structure
            // starts afresh.
            v.Picture.AltText.clear();
            v.ImageMapData.clear();
            break;
        case kFxnLibKindBarcode:
            v.BarcodeData.clear();
            v.BarcodePng.clear();
            break;
        case kFxnLibKindCounter:
            v.CounterFormat.clear();
            v.CounterEmptyFormat.clear();
            break;
        default:
            break;
    }
    const auto& pages = KindInfo().Pages;
    // Kinds without pages, among them the root entry that stands in for unknown kinds, fall back
    // to Included so that Page has a defined value.
    v.Page = pages.empty() ? P::Included : pages.front();
}

// Opens an existing item for editing. System variables are refused before anything is assigned, so
// on false this object still holds its previous state.
bool TFxnLibraryItemLogic::BeginEdit(const QString& anItemId,
                                     const TwinLibraryItemEditOptions& anOptions) {
    const int kind = FStore->Kind(anItemId);
    if (kind == kFxnLibKindSystemVariable) return false;
    FParentId.clear();
    FInsertMode = false;
    FInsertedInEditor = anOptions.IsEditingRVItemInstance;
    FKind = kind;
    FLibraryItemId = anItemId;
    FValues.IncludedFile.clear();
    // The counter's caption and id come from the caller's options, not from the item: Load does
    // not read them and Save does not write them.
    FValues.CounterCaption = anOptions.CounterCaption;
    FValues.CounterId = anOptions.CounterId;
    Load();
    return true;
}

// Fills FValues from the stored item. FKind and FLibraryItemId must be set first, since the kind
// decides which values are read; the ones it does not use keep their former content.
void TFxnLibraryItemLogic::Load() {
    const QString& id = FLibraryItemId;
    TFxnLibraryItemValues& v = FValues;
    const int source = FStore->Source(id);
    // Maps the stored source to the page that edits it. Any source other than file or URL opens
    // the Included page.
    auto fileSourcePage = [&] {
        if (source == kFxnLibSourceFile) return P::External;
        if (source == kFxnLibSourceUrl) return P::Url;
        return P::Included;
    };
    switch (FKind) {
        case kFxnLibKindPicture:
        case kFxnLibKindImageMap:
            if (FKind == kFxnLibKindPicture) {
                v.Page = fileSourcePage();
                v.ExternalPath = FStore->UrlFile(id);
                v.Url = FStore->UrlLink(id);
            } else {
                v.Page = P::ImageMap;
                v.ImageMapData = FStore->MetaString(id, QStringLiteral("imagemap"));
            }
            v.Picture.Align = FStore->MetaInt(id, kAlign, 0);
            v.Picture.AltText = FStore->MetaString(id, kAltText);
            v.Picture.MarginLeftRight = FStore->MetaInt(id, kMarginLR, 0);
            v.Picture.MarginTopBottom = FStore->MetaInt(id, kMarginTB, 0);
            // An item without a stored padding shows 1, whereas missing margins, alignment and
            // sizes count as 0.
            v.Picture.Padding = FStore->MetaInt(id, kPadding, 1);
            v.Picture.Height = sizeText(FStore->MetaInt(id, kHeight, 0));
            v.Picture.Width = sizeText(FStore->MetaInt(id, kWidth, 0));
            break;
        case kFxnLibKindMovie:
            v.Page = fileSourcePage();
            v.ExternalPath = FStore->UrlFile(id);
            v.Url = FStore->UrlLink(id);
            v.MovieWidth = QString::number(FStore->MetaInt(id, QStringLiteral("width"), 320));
            v.MovieHeight = QString::number(FStore->MetaInt(id, QStringLiteral("height"), 200));
            break;
        case kFxnLibKindDocument:
            // Documents offer no URL page, so a source other than file is shown as included.
            v.Page = source == kFxnLibSourceFile ? P::External : P::Included;
            v.ExternalPath = FStore->UrlFile(id);
            break;
        case kFxnLibKindVariable:
            v.Page = P::Variable;
            v.VariableValue = FStore->ContentAsText(id);
            break;
        case kFxnLibKindHtmlCode:
            v.Page = source == kFxnLibSourceFile ? P::External : P::Html;
            v.HtmlCode = FStore->ContentAsText(id);
            v.ExternalPath = FStore->UrlFile(id);
            break;
        case kFxnLibKindSnippet:
            v.Page = P::Snippet;
            v.SnippetData = FStore->Content(id);
            break;
        case kFxnLibKindFolder:
            v.Page = P::Folder;
            break;
        case kFxnLibKindBarcode:
            v.Page = P::Barcode;
            v.BarcodeData = FStore->MetaString(id, QStringLiteral("barcode"));
            v.BarcodePng = FStore->Content(id);
            break;
        case kFxnLibKindCounter:
            v.Page = P::Counter;
            v.CounterFormat = FStore->ContentAsText(id);
            v.CounterEmptyFormat = FStore->MetaString(id, QStringLiteral("fmtempty"));
            break;
        default:
            break;
    }
    v.Name = FStore->Caption(id);
    // Kept apart from v.Name so that the window caption goes on showing the name the item had when
    // opened while the user types another.
    FCaptionOnOpen = v.Name;
    // Kinds whose content is a file show it as the included file.
    const bool fileContent = FKind == kFxnLibKindPicture || FKind == kFxnLibKindMovie ||
                             FKind == kFxnLibKindDocument || FKind == kFxnLibKindImageMap;
    // The marker stands in the file field for "content already stored". While it is left
    // untouched, IsIncludedFileChanged answers false and saving keeps the stored bytes. An item
    // without content gets an empty field, which counts as changed and has to be filled before the
    // Included page is accepted.
    v.IncludedFile = fileContent && !FStore->Content(id).isEmpty()
                         ? QString::fromLatin1(kFxnIncludedFileMarker)
                         : QString();
}

// A new item has no stored content to keep, so insert mode answers true even for an empty field.
// In edit mode anything but the marker is a change, including a field the user has emptied.
bool TFxnLibraryItemLogic::IsIncludedFileChanged() const {
    return FInsertMode || FValues.IncludedFile != QLatin1String(kFxnIncludedFileMarker);
}

QString TFxnLibraryItemLogic::FormCaption() const {
    return FInsertMode ? FxnTr("Insert an item into the library...")
                       : FxnTr("Edit library item %1").arg(FCaptionOnOpen);
}

QString TFxnLibraryItemLogic::Title() const {
    return FInsertMode ? FxnTr("Insert a local or distant item in the library")
                       : FxnTr("Edit the specified library item");
}

QString TFxnLibraryItemLogic::Subtitle() const {
    return FInsertMode ? FxnTr(
                             "Specify the file name to insert and whether this is a local or "
                             "distant file.")
                       : FxnTr("Specify the properties of the library item");
}

// Runs the name check, then the page check, and writes to the store only when both pass. Answers
// null on success; after a refusal the caller can let the user correct the form and call again.
std::unique_ptr<TFxnLibraryItemRefusal> TFxnLibraryItemLogic::Accept() {
    if (auto refusal = CheckName()) return refusal;
    if (auto refusal = ValidatePage()) return refusal;
    Save();
    return nullptr;
}

// Checks the name and corrects it in FValues when needed. A corrected name is still refused once,
// so that the user sees it: if " Logo " becomes "Logo", the first call warns, and the second finds
// typed and valid equal and passes.
std::unique_ptr<TFxnLibraryItemRefusal> TFxnLibraryItemLogic::CheckName() {
    const QString typed = FValues.Name;
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) {
        auto r = refuse(FxnTr("Empty name. Please enter a valid library item name."));
        r->FocusName = true;
        return r;
    }
    // The edited item's own caption must not count as taken, or saving it under an unchanged name
    // would be refused.
    const QStringList excluded =
        FInsertMode || FLibraryItemId.isEmpty() ? QStringList() : QStringList{FLibraryItemId};
    const QString valid = FStore->UniqueCaption(trimmed, excluded);
    if (typed == valid) return nullptr;
    FValues.Name = valid;
    // Both texts go into a single arg call, which fills the two places at once. With two chained
    // calls, a "%2" typed in the name would be replaced as well.
    auto r = refuse(FxnTr("Invalid name. The library item name entered was invalid or already "
                          "used and has been corrected from \"%1\" to \"%2\". Please check the "
                          "library item name.")
                        .arg(typed, valid));
    r->Warning = true;
    r->FocusName = true;
    return r;
}

// Checks the values the current kind and page need, without changing anything. Folders, snippets
// and counters reach the default branch and have no requirement of their own.
std::unique_ptr<TFxnLibraryItemRefusal> TFxnLibraryItemLogic::ValidatePage() const {
    const TFxnLibraryItemValues& v = FValues;
    const QString noFile = FxnTr(
        "No file have been included or the included file doesn't exist on disk. Please "
        "include a valid file.");
    // The check shared by the kinds that can take a file. It judges the visible page alone, so a
    // path left empty on the External page does not matter while Included is chosen.
    auto fileSource = [&]() -> std::unique_ptr<TFxnLibraryItemRefusal> {
        switch (v.Page) {
            case P::Included:
                // The marker is not a path on disk, so the file test applies only after a change;
                // without that condition, editing any item with stored content would be refused.
                if (IsIncludedFileChanged() && !QFileInfo(v.IncludedFile).isFile())
                    return refuse(noFile);
                return nullptr;
            case P::External:
                if (v.ExternalPath.trimmed().isEmpty())
                    return emptyField("file path to include at generation time");
                return nullptr;
            case P::Url:
                if (v.Url.trimmed().isEmpty()) return emptyField("URL to display at viewing time");
                return nullptr;
            default:
                return nullptr;
        }
    };
    switch (FKind) {
        case kFxnLibKindPicture:
        case kFxnLibKindDocument:
            return fileSource();
        case kFxnLibKindMovie: {
            // The size is checked whichever page is open, because Save writes width and height for
            // included, external and URL movies alike.
            if (auto r = fileSource()) return r;
            if (!validSize(v.MovieWidth))
                return refuse(
                    FxnTr("Invalid field. Please enter a valid %1.").arg(FxnTr("item width")));
            if (!validSize(v.MovieHeight))
                return refuse(
                    FxnTr("Invalid field. Please enter a valid %1.").arg(FxnTr("item height")));
            return nullptr;
        }
        case kFxnLibKindVariable:
            if (v.VariableValue.isEmpty())
                return refuse(
                    FxnTr("A variable's value can't be empty. Please specify a value "
                          "for the variable."));
            return nullptr;
        case kFxnLibKindHtmlCode:
            if (v.Page == P::External) return fileSource();
            if (v.HtmlCode.isEmpty())
                return refuse(
                    FxnTr("The HTML code value can't be empty. Please specify an HTML code."));
            return nullptr;
        case kFxnLibKindImageMap:
            if (IsIncludedFileChanged() && !QFileInfo(v.IncludedFile).isFile())
                return refuse(noFile);
            return nullptr;
        case kFxnLibKindBarcode:
            if (v.BarcodePng.isEmpty())
                return refuse(FxnTr("Empty barcode. Please create a valid barcode first."));
            return nullptr;
        default:
            return nullptr;
    }
}

// Writes the picture values to an item that already exists, for both pictures and image maps.
// Margins and sizes below 0 are stored as 0; alignment and padding go in as they are.
void TFxnLibraryItemLogic::SavePictureDefaults() {
    const QString& id = FLibraryItemId;
    const TFxnPictureDefaults& p = FValues.Picture;
    FStore->SetMetaInt(id, kAlign, p.Align);
    FStore->SetMetaString(id, kAltText, p.AltText);
    FStore->SetMetaInt(id, kMarginLR, std::max(0, p.MarginLeftRight));
    FStore->SetMetaInt(id, kMarginTB, std::max(0, p.MarginTopBottom));
    FStore->SetMetaInt(id, kPadding, p.Padding);
    // Text that is no number converts to 0, which Load shows as blank. Thus "" and "abc" both
    // store 0, and " 120 " stores 120.
    FStore->SetMetaInt(id, kHeight, std::max(0, p.Height.trimmed().toInt()));
    FStore->SetMetaInt(id, kWidth, std::max(0, p.Width.trimmed().toInt()));
}

// The included, external and address pages of pictures, movies and documents.
void TFxnLibraryItemLogic::SaveFileSource(bool offersUrl) {
    const QString& id = FLibraryItemId;
    const TFxnLibraryItemValues& v = FValues;
    // Decided once, before the page is looked at. With the marker untouched the stored bytes stay
    // even when the item becomes external or a URL; with an empty or missing file they are
    // cleared.
    const bool changed = IsIncludedFileChanged();
    if (changed && !QFileInfo(v.IncludedFile).isFile()) FStore->ClearContent(id);
    if (v.Page == P::External) {
        FStore->SetSource(id, kFxnLibSourceFile);
        FStore->SetUrlFile(id, v.ExternalPath);
        FStore->SetExtension(id, FxnLibraryExtensionOf(v.ExternalPath));
    } else if (v.Page == P::Url && offersUrl) {
        FStore->SetSource(id, kFxnLibSourceUrl);
        FStore->SetUrlLink(id, v.Url);
        FStore->SetExtension(id, FxnLibraryExtensionOf(v.Url));
    } else {
        // Also taken for a page of Url when offersUrl is false, as for documents. An unchanged
        // file leaves both content and extension alone.
        FStore->SetSource(id, kFxnLibSourceIncluded);
        if (changed && QFileInfo(v.IncludedFile).isFile()) {
            FStore->SetContentFromFile(id, v.IncludedFile);
            FStore->SetExtension(id, FxnLibraryExtensionOf(v.IncludedFile));
        }
    }
}

// Writes the form to the store and performs no checks of its own; Accept runs them first. After
// the first call on a new item its id is kept, so a further call updates that item instead of
// creating another.
void TFxnLibraryItemLogic::Save() {
    if (FLibraryItemId.isEmpty()) {
        FLibraryItemId = FStore->CreateItem();
        // FParentId matters only at creation. An edited item keeps its place, which is why
        // BeginEdit can clear the parent.
        FStore->MoveIntoFolderOf(FLibraryItemId, FParentId);
    }
    const QString& id = FLibraryItemId;
    const TFxnLibraryItemValues& v = FValues;
    FStore->SetCaption(id, v.Name);
    FStore->SetKind(id, FKind);
    switch (FKind) {
        case kFxnLibKindPicture:
            SavePictureDefaults();
            SaveFileSource(true);
            break;
        case kFxnLibKindMovie:
            FStore->SetMetaInt(id, QStringLiteral("width"), v.MovieWidth.trimmed().toInt());
            FStore->SetMetaInt(id, QStringLiteral("height"), v.MovieHeight.trimmed().toInt());
            SaveFileSource(true);
            break;
        case kFxnLibKindDocument:
            SaveFileSource(false);
            break;
        case kFxnLibKindVariable:
            FStore->SetContentFromText(id, v.VariableValue);
            break;
        case kFxnLibKindHtmlCode:
            if (v.Page == P::External) {
                // HTML code has its own branch rather than SaveFileSource because its included
                // form is typed text, not a file picked from disk.
                FStore->SetSource(id, kFxnLibSourceFile);
                FStore->SetUrlFile(id, v.ExternalPath);
                FStore->SetExtension(id, FxnLibraryExtensionOf(v.ExternalPath));
            } else {
                FStore->SetSource(id, kFxnLibSourceIncluded);
                FStore->SetContentFromText(id, v.HtmlCode);
            }
            break;
        case kFxnLibKindSnippet:
            FStore->SetSource(id, kFxnLibSourceIncluded);
            FStore->SetExtension(id, QStringLiteral("rvf"));
            FStore->SetContent(id, v.SnippetData);
            break;
        case kFxnLibKindImageMap: {
            SavePictureDefaults();
            const bool changed = IsIncludedFileChanged();
            const bool exists = QFileInfo(v.IncludedFile).isFile();
            // Accept has already refused a missing file, so on that route this is reached only
            // when the file disappears between the check and the save.
            if (changed && !exists) FStore->ClearContent(id);
            FStore->SetSource(id, kFxnLibSourceIncluded);
            if (changed && exists) {
                FStore->SetContentFromFile(id, v.IncludedFile);
                FStore->SetExtension(id, FxnLibraryExtensionOf(v.IncludedFile));
            }
            FStore->SetMetaString(id, QStringLiteral("imagemap"), v.ImageMapData);
            break;
        }
        case kFxnLibKindBarcode:
            FStore->SetSource(id, kFxnLibSourceIncluded);
            FStore->ClearContent(id);
            if (!v.BarcodePng.isEmpty()) {
                FStore->SetContent(id, v.BarcodePng);
                FStore->SetExtension(id, QStringLiteral("png"));
            }
            // The content holds just the rendered image. The data needed to edit the barcode again
            // is kept beside it as metadata, where Load finds it.
            FStore->SetMetaString(id, QStringLiteral("barcode"), v.BarcodeData);
            break;
        case kFxnLibKindCounter:
            // The normal format is the item's content and the format for the empty case is
            // metadata; Load reads them back from the same two places.
            FStore->SetContentFromText(id, v.CounterFormat);
            FStore->SetMetaString(id, QStringLiteral("fmtempty"), v.CounterEmptyFormat);
            break;
        default:
            break;
    }
}

// Switches between picture and image map, the only two conversions allowed, and answers false for
// any other pair with nothing changed. For an existing item the new kind goes to the store at
// once, without waiting for Save.
bool TFxnLibraryItemLogic::ConvertKind(int aNewKind) {
    const bool toMap = FKind == kFxnLibKindPicture && aNewKind == kFxnLibKindImageMap;
    const bool toPicture = FKind == kFxnLibKindImageMap && aNewKind == kFxnLibKindPicture;
    if (!toMap && !toPicture) return false;
    if (!FLibraryItemId.isEmpty()) FStore->SetKind(FLibraryItemId, aNewKind);
    FKind = aNewKind;
    if (toMap) {
        FValues.Page = P::ImageMap;
        // A picture that was a map before may still have its shapes in the metadata, so they are
        // shown again. A new item has nothing stored and keeps the shapes in the form.
        if (!FLibraryItemId.isEmpty())
            FValues.ImageMapData = FStore->MetaString(FLibraryItemId, QStringLiteral("imagemap"));
    } else {
        // An image map is saved with an included source, so the picture it becomes opens on the
        // Included page.
        FValues.Page = P::Included;
    }
    return true;
}

// Having an id is not enough: the item must also still have a parent in the store.
bool TFxnLibraryItemLogic::ItemExists() const {
    return !FLibraryItemId.isEmpty() && !FStore->Parent(FLibraryItemId).isEmpty();
}

// Tells whether the defaults can be applied to existing uses: null when they can, otherwise the
// reason to show. The missing id is tested first, so a new item of an unsupported kind gets the
// "not created yet" message.
std::unique_ptr<TFxnLibraryItemRefusal> TFxnLibraryItemLogic::CheckApplyDefaults() const {
    if (FLibraryItemId.isEmpty())
        return std::make_unique<TFxnLibraryItemRefusal>(TFxnLibraryItemRefusal{
            FxnTr("This library item hasn't been created yet. Only existing library items can "
                  "be updated.")});
    if (FKind != kFxnLibKindPicture && FKind != kFxnLibKindImageMap)
        return std::make_unique<TFxnLibraryItemRefusal>(TFxnLibraryItemRefusal{
            FxnTr("This library item kind can't be updated. Only pictures and image maps are "
                  "supported.")});
    return nullptr;
}

// Changes the form only; the store keeps the old values until Save. Kinds other than pictures,
// image maps and movies are left as they are.
void TFxnLibraryItemLogic::ResetProperties() {
    if (FKind == kFxnLibKindPicture || FKind == kFxnLibKindImageMap) {
        FValues.Picture = TFxnPictureDefaults{};
    } else if (FKind == kFxnLibKindMovie) {
        FValues.MovieWidth = QStringLiteral("320");
        FValues.MovieHeight = QStringLiteral("200");
    }
}

// Inserts the item anew at each of its uses in the given topics and answers how many were replaced
// over all of them. A single editor is created and reloaded for each topic.
int FxnUpdateItemUsesInTopics(const std::vector<TFxnTopicRef>& aTopics, const QString& anItemId,
                              const TFxnFindTopicContent& aContent,
                              const std::function<void(int aDone, int aTotal)>& aProgress) {
    int replaced = 0;
    TRVEditor* editor = aContent.CreateEditor();
    // Hands the editor back through the same provider that created it, on every way out of the
    // function, including an exception thrown while a topic is loaded or stored.
    struct Release {
        const TFxnFindTopicContent& C;
        TRVEditor* E;
        ~Release() { C.DestroyEditor(E); }
    } release{aContent, editor};
    // Image maps and barcodes are picture items of their own kinds: a use of a map being made a
    // picture again is one of them.
    const auto isUse = [&anItemId](const TCustomRVItemInfo& item) {
        if (FxnIsLibraryItemUse(item, anItemId)) return true;
        return dynamic_cast<const TFxnRVItemLibPicture*>(&item) &&
               item.ItemText.compare(anItemId, Qt::CaseInsensitive) == 0;
    };
    int done = 0;
    for (const TFxnTopicRef& topic : aTopics) {
        // Topics of another kind are not loaded, but they still advance the progress below, so
        // that the count reaches the total.
        if (topic.Kind == 0) {
            aContent.Load(*editor, topic.Id);
            int inTopic = 0;
            // Each replaced use leaves the caret after its new placeholder, so the next step
            // starts past it; the bound keeps a faulty step from looping.
            const int bound = 2 * std::max(1, editor->Document().ItemCount()) + 16;
            // The bound grows with the document: 10 items allow 36 replacements, and an empty
            // document still allows 18.
            while (inTopic < bound && RVFindItem(*editor, isUse)) {
                aContent.InsertLibraryItem(*editor, anItemId);
                ++inTopic;
            }
            // Topics without a use are not written back, so they stay unmodified.
            if (inTopic > 0) aContent.Store(*editor, topic.Id);
            replaced += inTopic;
        }
        if (aProgress) aProgress(++done, int(aTopics.size()));
    }
    return replaced;
}

// Runs an analyzer pass whose modifier carries the new defaults, and answers the number of items
// updated, or -1 when the pass fails. 0 is therefore a success that found nothing to update.
int FxnApplyPictureDefaultsToAllUses(const QString& anItemId, int aKind,
                                     const TFxnPictureDefaults& aDefaults) {
    TFxnAnalyzer engine;
    // The modifier is given the engine's address, so it is declared after the engine and destroyed
    // before it.
    TFxnAnalyzerModifierApplyDefaultsToLibItems modifier(&engine);
    modifier.ItemId = anItemId;
    modifier.ItemKind = aKind;
    // An invalid QVariant means that no size is given, which differs from a size of 0. "120" gives
    // 120, while "", "0" and "abc" give the invalid value.
    const auto size = [](const QString& aText) {
        bool ok = false;
        const int n = aText.trimmed().toInt(&ok);
        return ok && n >= 1 ? QVariant(n) : QVariant();
    };
    modifier.DefaultPictureAlign = aDefaults.Align;
    modifier.DefaultPictureAltText = aDefaults.AltText;
    modifier.DefaultPictureMarginsLeftRight = aDefaults.MarginLeftRight;
    modifier.DefaultPictureMarginsTopBottom = aDefaults.MarginTopBottom;
    modifier.DefaultPicturePadding = aDefaults.Padding;
    modifier.DefaultPictureWidth = size(aDefaults.Width);
    modifier.DefaultPictureHeight = size(aDefaults.Height);
    bool ok = false;
    try {
        ok = engine.Analyze();
    } catch (const std::exception&) {
        ok = false;
    }
    return ok ? modifier.UpdatedItemsCount() : -1;
}

}  // namespace fxn

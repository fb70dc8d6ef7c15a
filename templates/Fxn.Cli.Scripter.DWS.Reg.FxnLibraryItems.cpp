// The library items family: items, their extras, cache and meta values.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"
#include "core/Fxn.Cli.Services.Graphics.h"
#include "data/client/Fxn.Data.Connection.h"

#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Meta.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"
#include "platform/graphics/Picture.h"

namespace fxn {

// A TGraphic argument: the graphic object; nil stays nil, another class is an invalid cast.
struct TFxnApiGraphicArg {
    // Borrowed from the script's object and not freed here; null when the script passed nil.
    TFxnScriptGraphic* Graphic = nullptr;
};
namespace api {
template <>
struct Conv<TFxnApiGraphicArg> {
    // Turns a script value into the argument struct. Nil is let through as a null Graphic, so the
    // function that receives it must test for null, as SetItemGraphic does.
    static TFxnApiGraphicArg From(CallContext&, const Value& v, const QString&) {
        void* p = v.native();
        if (!p) return {};
        // The native pointer is an untyped void*, so the class name is what justifies the cast
        // below. Case is ignored, as in Pascal names, but the name must otherwise be equal: an
        // object whose class merely descends from TGraphic is refused too.
        if (v.className().compare(QLatin1String("TGraphic"), Qt::CaseInsensitive) != 0)
            throw EFxnScriptApi(QStringLiteral("Invalid class typecast"));
        return {static_cast<TFxnScriptGraphic*>(p)};
    }
};
}  // namespace api

// Scripts get a copy of a cache entry that they own: the cache may drop or refresh its records
// while the script runs.
template <>
struct TFxnApiDirect<TFxnLibraryItemsCacheInfo> : std::true_type {};

namespace {
// A wrapper that exists to pick the converter below: a function returning it hands the script a
// copy, where a bare pointer would not say that a copy is wanted.
struct TFxnApiCacheInfoCopy {
    // Points at the cache's own record and is only read, during the conversion. Null stands for no
    // entry and reaches the script as nil.
    const TFxnLibraryItemsCacheInfo* Entry = nullptr;
};
}  // namespace

namespace api {
template <>
struct Conv<TFxnApiCacheInfoCopy> {
    // Copies the entry into a new script object. The script can change or keep the result without
    // touching the cache, and later changes in the cache do not show in it.
    static Value To(CallContext& c, const TFxnApiCacheInfoCopy& x, const QString&) {
        if (!x.Entry || !HasClass(c, QStringLiteral("TFxnLibraryItemsCacheInfo")))
            return Value::nil();
        // The copy stays in a unique_ptr until the script object exists, so it is freed if
        // newObject throws. Only then does release() give it up; releasing earlier would leak on
        // an exception, and not releasing would leave the script with a deleted record.
        auto copy = std::make_unique<TFxnLibraryItemsCacheInfo>(*x.Entry);
        Value v = c.newObject(QStringLiteral("TFxnLibraryItemsCacheInfo"), copy.get(), true);
        copy.release();
        return v;
    }
};
template <>
struct Conv<std::unique_ptr<TFxnScriptGraphic>> {
    // Hands a newly made graphic over to the script. An empty pointer, or a unit without the
    // TGraphic class, gives nil, and in the latter case the graphic is still freed by its
    // unique_ptr.
    static Value To(CallContext& c, const std::unique_ptr<TFxnScriptGraphic>& x, const QString&) {
        if (!x || !HasClass(c, QStringLiteral("TGraphic"))) return Value::nil();
        Value v = c.newObject(QStringLiteral("TGraphic"), x.get(), true);
        // The converter receives its value by const reference, yet ownership has to leave it,
        // hence the const_cast. The caller's pointer is empty afterwards. It comes after newObject
        // so that an exception there still frees the graphic.
        const_cast<std::unique_ptr<TFxnScriptGraphic>&>(x).release();
        return v;
    }
};
}  // namespace api

namespace {

// A new graphic of the item's picture, or of the placeholder drawn for it; none when the library
// gives no graphic.
std::unique_ptr<TFxnScriptGraphic> ItemGraphic(const QString& anItemId, int aWidth, int aHeight) {
    TmodDataConnection* d = TmodDataConnection::Instance();
    if (!d) return nullptr;
    // Width and height are passed on unchanged; a script that leaves them out sends 0 for both,
    // the defaults in the declaration of GetItemContentGraphic.
    const TRVGraphic graphic = d->LibraryItemsEx().GetItemContentGraphic(anItemId, aWidth, aHeight);
    if (!graphic) return nullptr;
    auto g = std::make_unique<TFxnScriptGraphic>();
    // The format is worked out from the library graphic's class name and raw data, since the
    // decoded image no longer tells it. SetItemGraphic later saves in this format, so a picture
    // that is read and stored again keeps its type.
    g->Format =
        container::ServiceLocator::global().resolve<IFxnCliServiceGraphics>().FindGraphicExtension(
            graphic->ClassName(), graphic->Data());
    // Decoded as every picture is (an SVG from its sanitised copy).
    g->Image = graphics::Decode(graphic->Data());
    // Data that cannot be decoded gives no graphic at all, so the script sees nil and not an
    // object with an empty picture.
    if (g->Image.isNull()) return nullptr;
    return g;
}

// Stores the graphic's picture, in its format (PNG when it has none), as the item's content.
bool SetItemGraphic(const QString& anItemId, TFxnScriptGraphic* aGraphic) {
    TmodDataConnection* d = TmodDataConnection::Instance();
    // Without a connection, a graphic or a picture, the answer is false and the item's content is
    // left alone.
    if (!d || !aGraphic || aGraphic->Image.isNull()) return false;
    // Both buffers below work on this array through its address, so it must be declared before
    // them and outlive them.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // Held in a named variable because save() takes a plain char pointer, which must stay valid
    // during the call. An empty Format becomes "png"; a Format of "jpg" is passed as it is.
    const QByteArray format =
        aGraphic->Format.isEmpty() ? QByteArray("png") : aGraphic->Format.toLatin1();
    // Encoding goes to memory first, so a format that cannot be written ends here with false,
    // before the stored content has been touched.
    if (!aGraphic->Image.save(&out, format.constData())) return false;
    out.close();
    // A second buffer over the same bytes starts reading at position 0, whereas the first one
    // stands at the end after writing. It lives on the stack, so the pointer given to
    // SetItemContent is good only until this function returns.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return d->LibraryItems().SetItemContent(anItemId, &in);
}

}  // namespace

// Frees a native object by its script class name. True means that the object was deleted and the
// pointer must not be used again; false means that the class is not handled here and the object is
// untouched. TFxnLibraryItemsCacheInfo is the one class it handles, matched without regard to
// case.
bool FxnApiReleaseObject(const QString& aClassName, void* aNative) {
    if (aClassName.compare(QLatin1String("TFxnLibraryItemsCacheInfo"), Qt::CaseInsensitive) != 0)
        return false;
    // The cast restores the type that the converter allocated with make_unique; deleting through
    // void* would not run the destructor, and the strings in the record would leak.
    delete static_cast<TFxnLibraryItemsCacheInfo*>(aNative);
    return true;
}

// Publishes the library family: the item record and attach mode, then the cache entry class, then
// the classes for items, their extras, cache and meta values. Types come before the classes whose
// signatures name them, such as TFxnLibraryItemsCacheInfo before the GetItemFromCache that returns
// it. Most item functions go straight to a C++ member; lambdas step in where a value needs
// converting or a helper above does the work.
void TDwsReg_FxnLibraryItems::Register() {
    script::Unit& u = Unit();
    DeclareRecord<TFxnLibraryItemsInfo>(u, true);
    // Only the order of the names is given, with no values. It has to follow the C++ attach mode
    // that MoveItem takes.
    u.addEnum(QStringLiteral("TFxnLibraryItemAttachMode"),
              {"hlamAdd", "hlamAddFirst", "hlamAddChild", "hlamAddChildFirst", "hlamInsert"});

    {
        TFxnApiClass<TFxnLibraryItemsCacheInfo> k(u, "TFxnLibraryItemsCacheInfo", "TObject");
        // The accessors are lambdas because they read and write plain fields of the record. On an
        // object obtained from GetItemFromCache the setters change the script's own copy, not the
        // cache.
        k("private function GetCaption: String",
          [](TFxnLibraryItemsCacheInfo& o) { return o.Caption; });
        k("private procedure SetCaption(Value: String)",
          [](TFxnLibraryItemsCacheInfo& o, const QString& Value) { o.Caption = Value; });
        k("private function GetHeight: Integer",
          [](TFxnLibraryItemsCacheInfo& o) { return o.Height; });
        k("private procedure SetHeight(Value: Integer)",
          [](TFxnLibraryItemsCacheInfo& o, int Value) { o.Height = Value; });
        k("private function GetHintDescription: String",
          [](TFxnLibraryItemsCacheInfo& o) { return o.HintDescription; });
        k("private procedure SetHintDescription(Value: String)",
          [](TFxnLibraryItemsCacheInfo& o, const QString& Value) { o.HintDescription = Value; });
        k("private function GetHintTitle: String",
          [](TFxnLibraryItemsCacheInfo& o) { return o.HintTitle; });
        k("private procedure SetHintTitle(Value: String)",
          [](TFxnLibraryItemsCacheInfo& o, const QString& Value) { o.HintTitle = Value; });
        k("private function GetId: String", [](TFxnLibraryItemsCacheInfo& o) { return o.Id; });
        k("private procedure SetId(Value: String)",
          [](TFxnLibraryItemsCacheInfo& o, const QString& Value) { o.Id = Value; });
        k("private function GetKind: Integer", [](TFxnLibraryItemsCacheInfo& o) { return o.Kind; });
        k("private procedure SetKind(Value: Integer)",
          [](TFxnLibraryItemsCacheInfo& o, int Value) { o.Kind = Value; });
        k("private function GetSource: Integer",
          [](TFxnLibraryItemsCacheInfo& o) { return o.Source; });
        k("private procedure SetSource(Value: Integer)",
          [](TFxnLibraryItemsCacheInfo& o, int Value) { o.Source = Value; });
        k("private function GetWidth: Integer",
          [](TFxnLibraryItemsCacheInfo& o) { return o.Width; });
        k("private procedure SetWidth(Value: Integer)",
          [](TFxnLibraryItemsCacheInfo& o, int Value) { o.Width = Value; });
        // Each name here needs the matching Get and Set functions registered above, since the
        // property refers to them by name.
        for (const char* p : {"Caption", "Height", "HintDescription", "HintTitle", "Id", "Kind",
                              "Source", "Width"}) {
            const QString name = QLatin1String(p);
            // Four names are Integer and the other four String: Height becomes an Integer property
            // over GetHeight and SetHeight, Caption a String one. A new integer field must be
            // added to this test as well as to the list, or it would be declared as String.
            const bool isInt =
                name == "Height" || name == "Kind" || name == "Source" || name == "Width";
            k.Decl().addProperty(name, isInt ? QStringLiteral("Integer") : QStringLiteral("String"),
                                 QStringLiteral("Get") + name, QStringLiteral("Set") + name);
        }
        // Frees the record when the script object is destroyed, which completes the hand-over made
        // by release() in the converter. FxnApiReleaseObject deletes the same kind of record, so
        // one object must go through only one of the two.
        k.Decl().destructor = [](script::CallContext& c) {
            delete static_cast<TFxnLibraryItemsCacheInfo*>(c.self());
        };
    }
    {
        TFxnApiClass<TFxnLibraryItems> k(u, "TFxnLibraryItems", "TFxnFuncBase");
        k("function CreateItem: String", &TFxnLibraryItems::CreateItem);
        k("function DeleteItem(anItemId: String): Boolean", &TFxnLibraryItems::DeleteItem);
        k("function GetItemByCaption(aCaption: String): String",
          &TFxnLibraryItems::GetItemByCaption);
        k("function GetItemCaption(anItemId: String): String", &TFxnLibraryItems::GetItemCaption);
        k("function GetItemContent(anItemId: String): TMemoryStream",
          [](TFxnLibraryItems& o, const QString& anItemId) { return o.GetItemContent(anItemId); });
        k("function GetItemContentAsText(anItemId: String): String",
          &TFxnLibraryItems::GetItemContentAsText);
        k("function GetItemContentChecksum(anItemId: String): String",
          &TFxnLibraryItems::GetItemContentChecksum);
        k("function GetItemExtension(anItemId: String): String",
          &TFxnLibraryItems::GetItemExtension);
        k("function GetItemKind(anItemId: String): Integer", &TFxnLibraryItems::GetItemKind);
        k("function GetItemList(aIncludingKinds: array of Integer): TFxnLibraryItemsInfoArray",
          &TFxnLibraryItems::GetItemList);
        k("function GetItemParent(anItemId: String): String", &TFxnLibraryItems::GetItemParent);
        k("function GetItemSource(anItemId: String): Integer", &TFxnLibraryItems::GetItemSource);
        k("function GetItemsWithSameContent(anItemId: String; aFilteredItems: array of string): "
          "TFxnLibraryItemsInfoArray",
          &TFxnLibraryItems::GetItemsWithSameContent);
        k("function GetItemUrlFile(anItemId: String): String", &TFxnLibraryItems::GetItemUrlFile);
        k("function GetItemUrlFileAbsolute(anItemId: String): String",
          &TFxnLibraryItems::GetItemUrlFileAbsolute);
        k("function GetItemUrlLink(anItemId: String): String", &TFxnLibraryItems::GetItemUrlLink);
        k("function GetProjectItem: String", &TFxnLibraryItems::GetProjectItem);
        k("function MoveItem(anItemId: String; aReferencedItemId: String; oAttachMode: "
          "TFxnLibraryItemAttachMode): Boolean",
          &TFxnLibraryItems::MoveItem);
        k("function SetItemCaption(anItemId: String; aCaption: String): String",
          &TFxnLibraryItems::SetItemCaption);
        k("function SetItemContent(anItemId: String; aContent: TStream): Boolean",
          &TFxnLibraryItems::SetItemContent);
        k("function SetItemContentFromFile(anItemId: String; aContentFile: String): Boolean",
          &TFxnLibraryItems::SetItemContentFromFile);
        k("function SetItemContentFromText(anItemId: String; aContentText: String): Boolean",
          &TFxnLibraryItems::SetItemContentFromText);
        k("function SetItemExtension(anItemId: String; anExtension: String): Boolean",
          &TFxnLibraryItems::SetItemExtension);
        k("function SetItemKind(anItemId: String; aKind: Integer): Boolean",
          &TFxnLibraryItems::SetItemKind);
        k("function SetItemSource(anItemId: String; aSource: Integer): Boolean",
          &TFxnLibraryItems::SetItemSource);
        k("function SetItemUrlFile(anItemId: String; anUrlFile: String): Boolean",
          &TFxnLibraryItems::SetItemUrlFile);
        k("function SetItemUrlLink(anItemId: String; anUrlLink: String): Boolean",
          &TFxnLibraryItems::SetItemUrlLink);
    }
    {
        TFxnApiClass<TFxnLibraryItemsEx> k(u, "TFxnLibraryItemsEx", "TFxnFuncBase");
        // FilterCaptionString is called on the class and needs no object; the unused parameter is
        // there because script methods are bound with their object first.
        k("function FilterCaptionString(aCaption: String): String",
          [](TFxnLibraryItemsEx&, const QString& aCaption) {
              return TFxnLibraryItemsEx::FilterCaptionString(aCaption);
          });
        // The object is not used, as ItemGraphic reaches the library through the data connection.
        // Its unique_ptr result selects the converter that makes the script the owner of the new
        // graphic, or gives nil.
        k("function GetItemContentGraphic(anItemId: String; anEditorDisplayWidth: Integer = 0; "
          "anEditorDisplayHeight: Integer = 0): TGraphic",
          [](TFxnLibraryItemsEx&, const QString& anItemId, int aWidth, int aHeight) {
              return ItemGraphic(anItemId, aWidth, aHeight);
          });
        // Taking TFxnApiGraphicArg routes the argument through the converter above: an object of
        // another class raises an error before this body runs, while nil arrives as a null pointer
        // and makes the function return False.
        k("function SetItemContentGraphic(anItemId: String; aGraphic: TGraphic): Boolean",
          [](TFxnLibraryItemsEx&, const QString& anItemId, const TFxnApiGraphicArg& aGraphic) {
              return SetItemGraphic(anItemId, aGraphic.Graphic);
          });
        k("procedure SetVariableValueByName(aVariableName: String; aVariableValue: String)",
          &TFxnLibraryItemsEx::SetVariableValueByName);
    }
    {
        TFxnApiClass<TFxnLibraryItemsCache> k(u, "TFxnLibraryItemsCache", "TFxnFuncBase");
        k("function GenerateUniqueCaption(aBaseCaption: String; aFilteredItems: array of string): "
          "String",
          &TFxnLibraryItemsCache::GenerateUniqueCaption);
        // Wrapping the pointer makes the result go through the copying converter, so the script
        // never holds the cache's own record. A null pointer from the cache becomes nil.
        k("function GetItemFromCache(anItemId: String): TFxnLibraryItemsCacheInfo",
          [](TFxnLibraryItemsCache& o, const QString& anItemId) {
              return TFxnApiCacheInfoCopy{o.GetItemFromCache(anItemId)};
          });
    }
    { TFxnApiClass<TFxnLibraryItemsMeta> k(u, "TFxnLibraryItemsMeta", "TFxnFuncBaseMetaWithId"); }
}

}  // namespace fxn

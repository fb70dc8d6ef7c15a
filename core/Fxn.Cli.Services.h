// Shared types of the program's services: the client service interfaces' base and the records
// and enumerations several services exchange.
#pragma once

#include <cstdint>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/Fxn.Cli.Types.h"
#include "core/base/Fxn.Services.h"

class QObject;

namespace fxn {

// Rich-text types (richtext/), named here without their headers.
class TCustomRVData;
class TCustomRVItemInfo;
enum TRVUnits : int;

// The base of the program's service interfaces.
class IFxnCliService : public virtual IFxnService {};
// The base of the services the script API reaches.
class IFxnCliServiceApi : public virtual IFxnCliService {};

enum class TUIControlType : std::uint8_t {
    uiMainForm,
    uiMainBarManager,
    uiMainBarStyleRepository,
    uiMainActionList,
    uiTreeToc,
    uiTreeKeywords,
    uiTreeLibrary,
    uiTopicEditor,
    uiImageListSmall,
    uiImageListLarge
};

// Console colours, values 0 to 15.
enum class IFxnCliServiceConsoleColor : std::uint8_t {
    ccBlack,
    ccBlue,
    ccGreen,
    ccCyan,
    ccRed,
    ccMagenta,
    ccBrown,
    ccLightGray,
    ccDarkGray,
    ccLightBlue,
    ccLightGreen,
    ccLightCyan,
    ccLightRed,
    ccLightMagenta,
    ccYellow,
    ccWhite
};

enum class TFxnCliServiceLoggingLevel : std::uint8_t { llVerbose, llInfo, llWarning, llError };

struct TFxnScriptMessage {
    int col = 0;
    int line = 0;
    QString msg;
    QString module;
    TFxnCliServiceLoggingLevel kind = TFxnCliServiceLoggingLevel::llInfo;
};
using TFxnScriptMessageList = std::vector<TFxnScriptMessage>;

// One text carried as the tag object of a list or menu item, so the item carries an id.
class TFxnStrObj {
public:
    explicit TFxnStrObj(QString aValue) : FValue(std::move(aValue)) {}
    const QString& Value() const { return FValue; }

private:
    QString FValue;
};

enum class TFxnCliServiceTemplateHtmlTagKind : std::uint8_t { htkMovie };

struct TFxnCliServiceTemplateHtmlTag {
    TFxnCliServiceTemplateHtmlTagKind Kind = TFxnCliServiceTemplateHtmlTagKind::htkMovie;
    QStringList Extensions;
    QString Content;

    // The extensions lower-cased, joined with ",".
    QString ExtensionsAsString() const;
    QStringList ExtensionsAsStringList() const;
    // Lower-cases the text and splits it at "," (strict: blanks stay, a quoted item may hold a
    // comma); empty text gives no extensions.
    void ExtensionsFromString(const QString& anExtensionString);
    bool HasExtension(const QString& anExtension) const;
    // "Movie" for htkMovie, else "Unknown".
    QString KindAsString() const;
};

using TFxnIntegerArray = std::vector<int>;

// ---- rich-text services ----------------------------------------------------------------------

// Called for each item of a walk: the document (or table cell) holding it, the item and the
// caller's number; false stops the walk.
class TFxnRVItemIterateFunc {
public:
    virtual ~TFxnRVItemIterateFunc() = default;
    virtual bool Invoke(TCustomRVData* aRVData, TCustomRVItemInfo* anItem, int aCustom) = 0;
};

// Units by name between the program's display units and the rich-text control's, the item walks
// over documents with their table cells, and the adjustment of the rich-text dialogs.
class IFxnCliServiceRichView : public virtual IFxnCliService {
public:
    virtual TRVUnits ConvertFxnUnitToRvUnit(TFxnDisplayUnit aUnit) = 0;
    virtual TFxnDisplayUnit ConvertRvUnitToFxnUnit(TRVUnits aUnit) = 0;
    virtual void HandleControlPanelOnCreateForm(QObject* aForm) = 0;
    virtual bool IterateRVItems_Backward(TCustomRVData* aRVData, TFxnRVItemIterateFunc* aFunc,
                                         int aCustom) = 0;
    virtual bool IterateRVItems_Forward(TCustomRVData* aRVData, TFxnRVItemIterateFunc* aFunc,
                                        int aCustom) = 0;
};

// The context menu of a rich-text editor (one per editor: a new instance on every resolve).
class IFxnCliServiceRichViewDevExpressPopupMenu : public virtual IFxnCliService {
public:
    // Creates the menu over an action list (the bar manager and item style are the window's).
    virtual void Setup(QObject* aBarManager, QObject* aDefaultItemStyle, QObject* anActionList) = 0;
    // Fills the menu for a component and shows it at a point of the screen.
    virtual void PopupForComponent(int X, int Y, QObject* anOwner) = 0;
    // (menu, editor, word, text style number)
    virtual TFxnEvent<QObject*, QObject*, QString, int>& OnLiveSpellAdd() = 0;
    // (menu, editor, word, text style number, suggestions to fill)
    virtual TFxnEvent<QObject*, QObject*, QString, int, QStringList&>&
    OnLiveSpellGetSuggestions() = 0;
    virtual TFxnEvent<QObject*, QObject*, QString, int>& OnLiveSpellIgnoreAll() = 0;
    // (menu) before it shows
    virtual TFxnEvent<QObject*>& OnPopup() = 0;
};

}  // namespace fxn

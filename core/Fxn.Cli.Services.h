// Shared types of the program's services: the client service interfaces' base and the records
// and enumerations several services exchange.
#pragma once

#include <cstdint>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/base/Fxn.Services.h"

namespace fxn {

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

}  // namespace fxn

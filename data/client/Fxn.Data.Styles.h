// The project's style templates: moves the set between a rich-text style object and the project
// meta value "StyleTemplates" of the open project, and resets it to the default set (the file
// "default.fxs" of the user's styles folder, else of the system's, else the standard templates of
// the rich-text component). Every change is announced by OnStyleTemplatesChanged on the event bus.
//
// Choices made here:
// - The class holds no table and no templates: the style object passed in holds the templates,
//   the project meta object and the projects object (both the data connection's) read and write
//   the stored set. Their cursor-state discipline and error logging apply to the meta access.
// - The stored value is the list of the INI lines in the delimited list form with "|", written in
//   the quoting mode (lines holding blanks, quotes or "|" are quoted), which is the mode the
//   project meta list is read back in; so every line comes back whole.
// - The template collection of the rich-text model announces nothing itself, so there is no
//   update bracket to open around a load or a reset: the one announcement is the event.
// - A default set file that exists but cannot be read raises EFxnStylesError (after the reset
//   ended and, when asked, announced), and the set is then empty.
// - The operations work on the style object's own StyleTemplates collection, also when the style
//   object borrows its templates from a main style (MainRVStyle).
// - A null style object makes every operation do nothing.
// - Without an open project the stored set reads as missing (so a load gives the default set) and
//   a save stores nothing.
#pragma once

#include <QString>

#include "platform/container/Exception.h"

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceEvents;
class TFxnProjects;
class TFxnProjectsMeta;
class TRVStyle;

FXN_DECLARE_EXCEPTION(EFxnStylesError, Exception);

class TFxnStyles {
public:
    // The project meta key of the stored set and its INI section.
    static constexpr const char* kMetaKey = "StyleTemplates";
    static constexpr const char* kSection = "Styles";

    // Resolves the settings service and the event bus from the service locator. `aProjects`
    // gives the open project's id, `aProjectsMeta` stores the set; neither is owned, both must
    // outlive the object.
    TFxnStyles(TFxnProjects& aProjects, TFxnProjectsMeta& aProjectsMeta);
    TFxnStyles(const TFxnStyles&) = delete;
    TFxnStyles& operator=(const TFxnStyles&) = delete;

    // Replaces the style's templates by the project's set, or by the default set when the project
    // holds none (that reset announces too), then announces the change. An error while reading
    // leaves without the final announcement.
    void _LoadFromProject(TRVStyle* aRVStyle);
    // Stores the style's templates in the open project; announces nothing.
    void _SaveToProject(TRVStyle* aRVStyle);
    // Replaces the style's templates by the default set, in pixel units, and announces the change
    // when `doNotify` is true, also when loading the default set file failed (the error then
    // reaches the caller).
    void _ResetStyleTemplates(TRVStyle* aRVStyle, bool doNotify);
    // Raises OnStyleTemplatesChanged.
    void _NotifyStyleTemplatesChange();

    // The default set file of a styles folder (the folder ends with its separator).
    static QString DefaultStyleSetFileName(const QString& aFolder);

private:
    TFxnProjects& FProjects;
    TFxnProjectsMeta& FProjectsMeta;
    IFxnCliOptionsSettings* FOptionsSettings = nullptr;  // not owned
    IFxnCliServiceEvents* FSvcEvents = nullptr;          // not owned
};

}  // namespace fxn

// The user-interface family: panels, controls and the editor of the main window, through the
// user-interface facade of the data connection (without a main window its trees, controls and
// editor answer nothing).
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.UI.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

namespace api {
// The delegate of ForEachSelected...Do: each call runs the script function with the id; a nil
// delegate is an empty function (the facade is then not called).
template <>
struct Conv<TFxnScriptSelectedExec> {
    static TFxnScriptSelectedExec From(CallContext& c, const Value& v, const QString&) {
        // A function value holds its routine apart from the object of a bound method: a plain
        // script function has no object and is still a function.
        const bool none = v.t == script::VT::Func ? v.p == nullptr : v.isNil();
        if (none) return {};
        CallContext* ctx = &c;
        return
            [ctx, v](const QString& anId) { return ctx->call(v, {Value::fromStr(anId)}).asBool(); };
    }
};
}  // namespace api

namespace {

// Controls the facade hands out are borrowed by the script.
TFxnApiObjectResult control(QObject* anObject) {
    return {anObject, TFxnApiObjects::koControl};
}

// The Set...And... members report whether the topic is now the current one.
bool isCurrent(TFxnUI& ui, const QString& aTopicId) {
    return !aTopicId.isEmpty() && ui.GetCurrentTopic().compare(aTopicId, Qt::CaseInsensitive) == 0;
}

auto forEach(void (TFxnUI::*aMember)(const TFxnSelectedExecMethod&)) {
    return [aMember](TFxnUI& ui, const TFxnScriptSelectedExec& f) {
        if (f) (ui.*aMember)(f);
    };
}

}  // namespace

void TDwsReg_FxnUI::Register() {
    script::Unit& u = Unit();
    u.addEnum(QStringLiteral("TUIControlType"),
              {"uiMainForm", "uiMainBarManager", "uiMainBarStyleRepository", "uiMainActionList",
               "uiTreeToc", "uiTreeKeywords", "uiTreeLibrary", "uiTopicEditor", "uiImageListSmall",
               "uiImageListLarge"});

    TFxnApiClass<TFxnUI> k(u, "TFxnUI", "TObject", true, TFxnApiUnbound::Neutral);
    k("function CancelEditTree(const aTree: TUIControlType): String",
      [](TFxnUI& ui, TUIControlType aTree) {
          ui.CancelEditTree(aTree);
          return QString();
      });
    k("procedure ForEachSelectedKeywordDo(const aSelectedExecMethod: TFxnSelectedExecMethod)",
      forEach(&TFxnUI::ForEachSelectedKeywordDo));
    k("procedure ForEachSelectedLibraryItemDo(const aSelectedExecMethod: TFxnSelectedExecMethod)",
      forEach(&TFxnUI::ForEachSelectedLibraryItemDo));
    k("procedure ForEachSelectedTopicDo(const aSelectedExecMethod: TFxnSelectedExecMethod)",
      forEach(&TFxnUI::ForEachSelectedTopicDo));
    k("function GetControl(const aControlType: TUIControlType): TObject",
      [](TFxnUI& ui, TUIControlType aType) { return control(ui.GetControl(aType)); });
    k("function GetCurrentControl: TObject",
      [](TFxnUI& ui) { return control(ui.GetCurrentControl()); });
    k("function GetCurrentFrame: TObject",
      [](TFxnUI& ui) { return control(ui.GetCurrentFrame()); });
    k("function GetCurrentKeyword: String", &TFxnUI::GetCurrentKeyword);
    k("function GetCurrentTopic: String", &TFxnUI::GetCurrentTopic);
    k("function GetTopicEditorObject: TObject",
      [](TFxnUI& ui) { return control(ui.GetTopicEditorObject()); });
    k("function SetCurrentKeyword(const aKeywordId: String): Boolean", &TFxnUI::SetCurrentKeyword);
    k("function SetCurrentTopic(const aTopicId: String): Boolean", &TFxnUI::SetCurrentTopic);
    k("function SetCurrentTopicAndPlaceCursor(const aTopicId: String; const aLinearPos: "
      "Integer): Boolean",
      [](TFxnUI& ui, const QString& aTopicId, int aLinearPos) {
          ui.SetCurrentTopicAndPlaceCursor(aTopicId, aLinearPos);
          return isCurrent(ui, aTopicId);
      });
    k("function SetCurrentTopicAndSelect(const aTopicId: String; const aSelectionStart: "
      "Integer; const aSelectionLength: Integer): Boolean",
      [](TFxnUI& ui, const QString& aTopicId, int aStart, int aLength) {
          ui.SetCurrentTopicAndSelect(aTopicId, aStart, aLength);
          return isCurrent(ui, aTopicId);
      });
    k("function SetCurrentTopicAndShowCheckpoint(const aTopicId: String; const "
      "aCheckpointName: String): Boolean",
      [](TFxnUI& ui, const QString& aTopicId, const QString& aCheckpointName) {
          ui.SetCurrentTopicAndShowCheckpoint(aTopicId, aCheckpointName);
          return isCurrent(ui, aTopicId);
      });
    k("function SetCurrentTopicByHelpContext(const aHelpContext: Integer): Boolean",
      &TFxnUI::SetCurrentTopicByHelpContext);
    k("function SetCurrentTopicByHelpId(const aHelpId: String): Boolean",
      &TFxnUI::SetCurrentTopicByHelpId);
}

}  // namespace fxn

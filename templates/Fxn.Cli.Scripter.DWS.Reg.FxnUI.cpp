// The user-interface family: panels, controls and the editor of the main window.
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

namespace api {
// The delegate of ForEachSelected...Do: each call runs the script function with the id; a nil
// delegate is an empty function (the facade is then not called).
template <>
struct Conv<TFxnScriptSelectedExec> {
    static TFxnScriptSelectedExec From(CallContext& c, const Value& v, const QString&) {
        if (v.isNil()) return {};
        CallContext* ctx = &c;
        return
            [ctx, v](const QString& anId) { return ctx->call(v, {Value::fromStr(anId)}).asBool(); };
    }
};
}  // namespace api

namespace {

// Without a main window: the current topic of the data-access objects, a current keyword of
// its own, the pending editor position stored; no tree, no control, no editor.
class TFxnScriptUIHeadless : public IFxnScriptUI {
public:
    QString CancelEditTree(int) override { return QString(); }
    void ForEachSelectedKeywordDo(const TFxnScriptSelectedExec&) override {}
    void ForEachSelectedLibraryItemDo(const TFxnScriptSelectedExec&) override {}
    void ForEachSelectedTopicDo(const TFxnScriptSelectedExec&) override {}
    TFxnApiObjectResult GetControl(int) override { return {}; }
    TFxnApiObjectResult GetCurrentControl() override { return {}; }
    TFxnApiObjectResult GetCurrentFrame() override { return {}; }
    TFxnApiObjectResult GetTopicEditorObject() override { return {}; }
    QString GetCurrentKeyword() override { return FCurrentKeyword; }
    QString GetCurrentTopic() override {
        TmodDataConnection* d = TmodDataConnection::Instance();
        return d ? d->Topics().GetCurrentTopic() : QString();
    }
    bool SetCurrentKeyword(const QString& aKeywordId) override {
        TmodDataConnection* d = TmodDataConnection::Instance();
        if (!d || aKeywordId.isEmpty() || d->Keywords().GetKeywordLevel(aKeywordId) < 0)
            return false;
        FCurrentKeyword = aKeywordId;
        return true;
    }
    bool SetCurrentTopic(const QString& aTopicId) override {
        TmodDataConnection* d = TmodDataConnection::Instance();
        return d && !aTopicId.isEmpty() && d->Topics().SetCurrentTopic(aTopicId);
    }
    bool SetCurrentTopicAndPlaceCursor(const QString& aTopicId, int aLinearPos) override {
        Pending(aLinearPos, -1, -1, QString());
        return SetCurrentTopic(aTopicId);
    }
    bool SetCurrentTopicAndSelect(const QString& aTopicId, int aSelectionStart,
                                  int aSelectionLength) override {
        Pending(-1, aSelectionStart, aSelectionLength, QString());
        return SetCurrentTopic(aTopicId);
    }
    bool SetCurrentTopicAndShowCheckpoint(const QString& aTopicId,
                                          const QString& aCheckpointName) override {
        Pending(-1, -1, -1, aCheckpointName);
        return SetCurrentTopic(aTopicId);
    }
    bool SetCurrentTopicByHelpContext(int aHelpContext) override {
        TmodDataConnection* d = TmodDataConnection::Instance();
        return d && SetCurrentTopic(d->TopicsEx().FindTopicWithHelpContext(aHelpContext));
    }
    bool SetCurrentTopicByHelpId(const QString& aHelpId) override {
        TmodDataConnection* d = TmodDataConnection::Instance();
        return d && SetCurrentTopic(d->TopicsEx().FindTopicWithHelpId(aHelpId));
    }

private:
    void Pending(int aPos, int aStart, int aLength, const QString& aCheckpoint) {
        FPendingPos = aPos;
        FPendingStart = aStart;
        FPendingLength = aLength;
        FPendingCheckpoint = aCheckpoint;
    }
    QString FCurrentKeyword;
    int FPendingPos = -1, FPendingStart = -1, FPendingLength = -1;
    QString FPendingCheckpoint;
};

}  // namespace

std::unique_ptr<IFxnScriptUI> FxnCreateHeadlessScriptUI() {
    return std::make_unique<TFxnScriptUIHeadless>();
}

void TDwsReg_FxnUI::Register() {
    script::Unit& u = Unit();
    u.addEnum(QStringLiteral("TUIControlType"),
              {"uiMainForm", "uiMainBarManager", "uiMainBarStyleRepository", "uiMainActionList",
               "uiTreeToc", "uiTreeKeywords", "uiTreeLibrary", "uiTopicEditor", "uiImageListSmall",
               "uiImageListLarge"});

    {
        TFxnApiClass<IFxnScriptUI> k(u, "TFxnUI", "TObject", true, TFxnApiUnbound::Neutral);
        k("function CancelEditTree(const aTree: TUIControlType): String",
          &IFxnScriptUI::CancelEditTree);
        k("procedure ForEachSelectedKeywordDo(const aSelectedExecMethod: TFxnSelectedExecMethod)",
          [](IFxnScriptUI& ui, const TFxnScriptSelectedExec& f) {
              if (f) ui.ForEachSelectedKeywordDo(f);
          });
        k("procedure ForEachSelectedLibraryItemDo(const aSelectedExecMethod: "
          "TFxnSelectedExecMethod)",
          [](IFxnScriptUI& ui, const TFxnScriptSelectedExec& f) {
              if (f) ui.ForEachSelectedLibraryItemDo(f);
          });
        k("procedure ForEachSelectedTopicDo(const aSelectedExecMethod: TFxnSelectedExecMethod)",
          [](IFxnScriptUI& ui, const TFxnScriptSelectedExec& f) {
              if (f) ui.ForEachSelectedTopicDo(f);
          });
        k("function GetControl(const aControlType: TUIControlType): TObject",
          &IFxnScriptUI::GetControl);
        k("function GetCurrentControl: TObject", &IFxnScriptUI::GetCurrentControl);
        k("function GetCurrentFrame: TObject", &IFxnScriptUI::GetCurrentFrame);
        k("function GetCurrentKeyword: String", &IFxnScriptUI::GetCurrentKeyword);
        k("function GetCurrentTopic: String", &IFxnScriptUI::GetCurrentTopic);
        k("function GetTopicEditorObject: TObject", &IFxnScriptUI::GetTopicEditorObject);
        k("function SetCurrentKeyword(const aKeywordId: String): Boolean",
          &IFxnScriptUI::SetCurrentKeyword);
        k("function SetCurrentTopic(const aTopicId: String): Boolean",
          &IFxnScriptUI::SetCurrentTopic);
        k("function SetCurrentTopicAndPlaceCursor(const aTopicId: String; const aLinearPos: "
          "Integer): Boolean",
          &IFxnScriptUI::SetCurrentTopicAndPlaceCursor);
        k("function SetCurrentTopicAndSelect(const aTopicId: String; const aSelectionStart: "
          "Integer; const aSelectionLength: Integer): Boolean",
          &IFxnScriptUI::SetCurrentTopicAndSelect);
        k("function SetCurrentTopicAndShowCheckpoint(const aTopicId: String; const "
          "aCheckpointName: String): Boolean",
          &IFxnScriptUI::SetCurrentTopicAndShowCheckpoint);
        k("function SetCurrentTopicByHelpContext(const aHelpContext: Integer): Boolean",
          &IFxnScriptUI::SetCurrentTopicByHelpContext);
        k("function SetCurrentTopicByHelpId(const aHelpId: String): Boolean",
          &IFxnScriptUI::SetCurrentTopicByHelpId);
    }
}

}  // namespace fxn

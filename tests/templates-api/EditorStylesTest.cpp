// The editor family's documents take the open project's style templates: read when the project
// opens, gone when it closes.
#include "ApiFixture.h"

#include "data/client/Fxn.Data.Styles.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_EditorScriptApi.h"
#include "richtext/RVStyle.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// The name of the template with that id at the caret after applying it to a document's text.
QString TemplateAppliedInScript(ApiHost& api, int anId) {
    return api.Run(QStringLiteral(R"(
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertContentFromHTML(ed, '<p>Words</p>');
FxnEditor.ApplyStyleToSelection(ed, %1);
var id: Integer;
var name: String;
FxnEditorHelper.GetCurrentStyleTemplateInfo(ed, id, name);
Print('[' + name + ']');
FxnEditor.DestroyTemporaryEditor(ed);
)")
                       .arg(anId));
}

// The editor layer as the program installs it, before the project is made.
class EditorStyles : public ApiFixture {
protected:
    void SetUp() override {
        editor = TFxnScriptApiObjects::Editor();
        helper = TFxnScriptApiObjects::EditorHelper();
        FxnInstallEditorProjectData();
        FxnRegisterEditorScriptApi();
        ApiFixture::SetUp();
    }
    void TearDown() override {
        ApiFixture::TearDown();
        TFxnScriptApiObjects::Editor() = editor;
        TFxnScriptApiObjects::EditorHelper() = helper;
    }
    IFxnScriptEditor* editor = nullptr;
    IFxnScriptEditorHelper* helper = nullptr;
};

}  // namespace

TEST_F(EditorStyles, EditorsTakeTheStyleTemplatesOfTheOpenProject) {
    TRVStyle style;
    TRVStyleTemplate& fancy = style.StyleTemplates.Add();
    fancy.SetName(QStringLiteral("Fancy"));
    fancy.Kind = rvstkPara;
    fancy.Id = 9001;  // an id the default set does not use
    const int id = fancy.Id;
    // A new project has the default set, which has no such template.
    EXPECT_EQ(TemplateAppliedInScript(*api, id), QStringLiteral("[Normal]"));
    connection->Styles()._SaveToProject(&style);
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(projectFile, false).isEmpty());
    EXPECT_EQ(TemplateAppliedInScript(*api, id), QStringLiteral("[Fancy]"));
    connection->Projects().CloseProject();
    EXPECT_EQ(TemplateAppliedInScript(*api, id), QStringLiteral("[]"));
}

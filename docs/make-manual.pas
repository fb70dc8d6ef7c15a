// Makes the program's manual "folionix.fxn" in the current folder from the Markdown topics in
// the folder "sources": the topic tree with each topic's help id (its page's name) and help
// context (the number a window asks for), keywords, and three builds: a web site, Qt Help and
// a PDF, whose outputs lie beside the project under "output".
var ProjectFile := 'folionix.fxn';

// A topic under aParent (the root when empty), its content read from sources/aSource.
function AddTopic(aParent, aCaption, aHelpId: String; aHelpContext: Integer; aSource: String): String;
begin
  Result := FxnTopics.CreateTopic;
  FxnTopics.SetTopicCaption(Result, aCaption);
  FxnTopics.SetTopicHelpId(Result, aHelpId);
  FxnTopics.SetTopicHelpContext(Result, aHelpContext);
  if aParent <> '' then
    FxnTopics.MoveTopic(Result, aParent, htamAddChild);
  var ed := FxnEditor.CreateTemporaryEditor;
  if not FxnEditor.InsertFile(ed, 'sources/' + aSource) then
    PrintLn('Could not read ' + aSource);
  FxnEditor.SetAsTopicContent(ed, Result);
  FxnEditor.DestroyTemporaryEditor(ed);
end;

procedure AddKeyword(aCaption, aTopic: String);
begin
  var keyword := FxnKeywords.GetKeywordByCaption(aCaption, '');
  if keyword = '' then begin
    keyword := FxnKeywords.CreateKeyword;
    FxnKeywords.SetKeywordCaption(keyword, aCaption);
  end;
  FxnTopicsKeywords.AssociateTopicWithKeyword(aTopic, keyword);
end;

FxnProjects.NewProject(ProjectFile);
FxnProjects.SetProjectTitle('Folionix manual');
FxnTopics.SetTopicCaption(FxnTopics.GetProjectTopic, 'Folionix manual');
FxnProjects.SetProjectCopyright('Folionix manual');

// The help contexts of the windows F1 is pressed in (the program's table of help pages names the
// same numbers).
var welcome := AddTopic('', 'Welcome', 'welcome', 1, 'welcome.md');
var started := AddTopic('', 'Getting started', 'getting-started', 2, 'getting-started.md');
var mainWin := AddTopic('', 'The main window', 'main-window', 1000, 'main-window.md');
var ribbon := AddTopic(mainWin, 'The ribbon', 'ribbon', 1001, 'ribbon.md');
var panels := AddTopic(mainWin, 'Panels', 'panels', 1002, 'panels.md');
var dialogs := AddTopic(mainWin, 'Dialogs', 'dialogs', 1003, 'dialogs.md');
var topics := AddTopic('', 'Topics and the editor', 'topic-editor', 1100, 'topic-editor.md');
var library := AddTopic('', 'The library', 'library', 1200, 'library.md');
var keywords := AddTopic('', 'Keywords', 'keywords', 1300, 'keywords.md');
var conditions := AddTopic('', 'Conditions and build tags', 'conditions', 1400, 'conditions.md');
var templates := AddTopic('', 'Templates', 'templates', 1500, 'templates.md');
var api := AddTopic(templates, 'Script API reference', 'script-api', 1501, 'script-api-reference.md');
var outputs := AddTopic('', 'Outputs', 'outputs', 1600, 'outputs.md');
var importing := AddTopic('', 'Importing documents', 'import', 1700, 'import.md');
var analyzer := AddTopic('', 'The analyzer', 'analyzer', 1800, 'analyzer.md');
var server := AddTopic('', 'The project server', 'server', 1900, 'server.md');
var cmdline := AddTopic('', 'The command line', 'command-line', 2000, 'command-line.md');
FxnProjects.SetProjectDefaultTopic(welcome);

AddKeyword('projects', started);
AddKeyword('ribbon', ribbon);
AddKeyword('panels', panels);
AddKeyword('editor', topics);
AddKeyword('library', library);
AddKeyword('keywords', keywords);
AddKeyword('conditions', conditions);
AddKeyword('build tags', conditions);
AddKeyword('templates', templates);
AddKeyword('scripts', api);
AddKeyword('FxnApi', api);
AddKeyword('builds', outputs);
AddKeyword('import', importing);
AddKeyword('spelling', analyzer);
AddKeyword('server', server);
AddKeyword('fxn7', cmdline);
AddKeyword('dialogs', dialogs);

// The web site, the Qt Help collection and the PDF; the project's other default builds go.
var builds := FxnBuilds.GetBuildList;
for var i := 0 to High(builds) do begin
  var kind := LowerCase(builds[i].Kind);
  if kind = 'html' then
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/html/index.html')
  else if kind = 'qthelp' then
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/qthelp/folionix.qhc')
  else
    FxnBuilds.DeleteBuild(builds[i].Id);
end;
var pdfBuild := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(pdfBuild, 'pdf');
FxnBuilds.SetBuildName(pdfBuild, 'PDF');
FxnBuilds.SetBuildOutput(pdfBuild, 'output/pdf/folionix.pdf');

FxnProjects.SaveProject;
FxnProjects.CloseProject;
PrintLn('Manual project written: ' + ProjectFile);

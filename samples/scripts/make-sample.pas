// Makes the sample project "sample.fxn" in the current folder from the topic sources in the
// folder "sources": a topic tree with content read from Markdown, keywords, and two
// builds, a web site and compiled help, whose outputs lie beside the project.
var ProjectFile := 'sample.fxn';

function AddTopic(aParent, aCaption, aHelpId, aSource: String): String;
begin
  Result := FxnTopics.CreateTopic;
  FxnTopics.SetTopicCaption(Result, aCaption);
  FxnTopics.SetTopicHelpId(Result, aHelpId);
  if aParent <> '' then
    FxnTopics.MoveTopic(Result, aParent, htamAddChild);
  var ed := FxnEditor.CreateTemporaryEditor;
  if not FxnEditor.InsertFile(ed, 'sources/' + aSource) then
    PrintLn('Could not read ' + aSource);
  FxnEditor.SetAsTopicContent(ed, Result);
  FxnEditor.DestroyTemporaryEditor(ed);
end;

// A keyword of the index, pointing at a topic.
procedure AddKeyword(aCaption, aTopic: String);
begin
  var keyword := FxnKeywords.CreateKeyword;
  FxnKeywords.SetKeywordCaption(keyword, aCaption);
  FxnTopicsKeywords.AssociateTopicWithKeyword(aTopic, keyword);
end;

FxnProjects.NewProject(ProjectFile);
FxnTopics.SetTopicCaption(FxnTopics.GetProjectTopic, 'Folionix sample');
var intro := AddTopic('', 'Welcome', 'intro', 'intro.md');
var setup := AddTopic('', 'Getting started', 'setup', 'setup.md');
var usage := AddTopic(setup, 'Everyday use', 'usage', 'usage.md');
AddKeyword('projects', setup);
AddKeyword('builds', usage);
FxnProjects.SetProjectDefaultTopic(intro);

// Keep the web site and compiled help builds; the other kinds have no generator yet.
var builds := FxnBuilds.GetBuildList;
for var i := 0 to High(builds) do begin
  var kind := LowerCase(builds[i].Kind);
  if kind = 'html' then
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/html/index.html')
  else if kind = 'chm' then
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/chm/sample.chm')
  else
    FxnBuilds.DeleteBuild(builds[i].Id);
end;

// Paginated builds: a PDF document, the same protected by passwords (a reader needs "reader"),
// and Word documents as DOCX and as RTF.
var pdfBuild := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(pdfBuild, 'pdf');
FxnBuilds.SetBuildName(pdfBuild, 'PDF');
FxnBuilds.SetBuildOutput(pdfBuild, 'output/pdf/sample.pdf');
var lockedBuild := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(lockedBuild, 'pdf');
FxnBuilds.SetBuildName(lockedBuild, 'Protected PDF');
FxnBuilds.SetBuildOutput(lockedBuild, 'output/pdf/sample-protected.pdf');
FxnBuildsMeta.SetItemMetaStringValue(lockedBuild, 'PdfEncrypted', '1');
FxnBuildsMeta.SetItemMetaStringValue(lockedBuild, 'PdfUserPwd', 'reader');
FxnBuildsMeta.SetItemMetaStringValue(lockedBuild, 'PdfOwnerPwd', 'owner');
var wordBuild := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(wordBuild, 'word');
FxnBuilds.SetBuildName(wordBuild, 'Word');
FxnBuilds.SetBuildOutput(wordBuild, 'output/word/sample.docx');
var rtfBuild := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(rtfBuild, 'word');
FxnBuilds.SetBuildName(rtfBuild, 'RTF');
FxnBuilds.SetBuildOutput(rtfBuild, 'output/word/sample.rtf');
FxnBuildsMeta.SetItemMetaStringValue(rtfBuild, 'GenerateRTFFormat', '1');

FxnProjects.SaveProject;
FxnProjects.CloseProject;
PrintLn('Sample project written: ' + ProjectFile);

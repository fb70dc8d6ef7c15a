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

// An e-book build, its cover picture a library item made from the text picture cover.svg.
var cover := FxnLibraryItems.CreateItem;
FxnLibraryItems.SetItemKind(cover, 1);
FxnLibraryItems.SetItemSource(cover, 1);
FxnLibraryItems.SetItemCaption(cover, 'Cover');
FxnLibraryItems.SetItemExtension(cover, 'svg');
FxnLibraryItems.SetItemContentFromFile(cover, 'sources/cover.svg');
var book := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(book, 'epub');
FxnBuilds.SetBuildName(book, 'Build ePub documentation');
FxnBuilds.SetBuildOutput(book, 'output/epub/sample.epub');
FxnBuildsMeta.SetItemMetaStringValue(book, 'CoverPicture', cover);
FxnBuildsMeta.SetItemMetaStringValue(book, 'BookId', 'urn:folionix:sample:' + FxnProjects.GetProjectId);

FxnProjects.SaveProject;
FxnProjects.CloseProject;
PrintLn('Sample project written: ' + ProjectFile);

// Makes the sample project "sample.fxn" in the current folder from the topic sources in the
// folder "sources": a topic tree with content read from Markdown (links between topics, a
// picture), an empty chapter topic, a link topic, a topic hidden from the table of contents,
// keywords, a variable, a paragraph kept for the builds tagged "web" only, and one block per
// build below, whose outputs lie beside the project.
var ProjectFile := 'sample.fxn';

// A topic under aParent (the root when empty), its content read from sources/aSource (none
// when empty).
function AddTopic(aParent, aCaption, aHelpId, aSource: String): String;
begin
  Result := FxnTopics.CreateTopic;
  FxnTopics.SetTopicCaption(Result, aCaption);
  FxnTopics.SetTopicHelpId(Result, aHelpId);
  if aParent <> '' then
    FxnTopics.MoveTopic(Result, aParent, htamAddChild);
  if aSource <> '' then begin
    var ed := FxnEditor.CreateTemporaryEditor;
    if not FxnEditor.InsertFile(ed, 'sources/' + aSource) then
      PrintLn('Could not read ' + aSource);
    FxnEditor.SetAsTopicContent(ed, Result);
    FxnEditor.DestroyTemporaryEditor(ed);
  end;
end;

// Appends to a topic's content: the topic's content, then the editor's additions.
function OpenTopic(aTopic: String): TObject;
begin
  Result := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertTopicContent(Result, aTopic);
  FxnEditor.MoveCarretToEnd(Result);
end;

procedure CloseTopic(anEditor: TObject; aTopic: String);
begin
  FxnEditor.SetAsTopicContent(anEditor, aTopic);
  FxnEditor.DestroyTemporaryEditor(anEditor);
end;

// A keyword of the index, pointing at a topic.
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
FxnTopics.SetTopicCaption(FxnTopics.GetProjectTopic, 'Folionix sample');
var intro := AddTopic('', 'Welcome', 'intro', 'intro.md');
var setup := AddTopic('', 'Getting started', 'setup', 'setup.md');
var usage := AddTopic(setup, 'Everyday use', 'usage', 'usage.md');
var pictures := AddTopic(setup, 'Pictures', 'pictures', 'pictures.md');
var reference := AddTopic('', 'Reference', 'reference', '');
FxnTopics.SetTopicKind(reference, 1);  // an empty topic: its page lists its children
var keywords := AddTopic(reference, 'Keywords', 'keywords', 'keywords.md');
var web := AddTopic(reference, 'Folionix on the web', 'website', '');
FxnTopics.SetTopicKind(web, 2);  // a link topic: the contents point to its address
FxnTopics.SetTopicUrlLink(web, 'https://example.org/folionix/');
var notes := AddTopic('', 'Release notes', 'notes', 'notes.md');
FxnTopics.SetTopicVisibility(notes, 1);  // generated, hidden from the table of contents
FxnProjects.SetProjectDefaultTopic(intro);
FxnProjects.SetProjectCopyright('Copyright the authors of the Folionix sample');

// The picture, after the text of its topic.
var ed := OpenTopic(pictures);
if not FxnEditor.InsertFile(ed, 'sources/diagram.png') then
  PrintLn('Could not read diagram.png');
CloseTopic(ed, pictures);

// A variable: the product's name, filled in by every build.
var product := FxnLibraryItems.CreateItem;
FxnLibraryItems.SetItemKind(product, 5);
FxnLibraryItems.SetItemCaption(product, 'ProductName');
FxnLibraryItems.SetItemContentFromText(product, 'Folionix');
ed := OpenTopic(intro);
FxnEditor.InsertContentFromHTML(ed, '<p><br></p><p>This page was built by </p>');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertLibraryItem(ed, product, False);
CloseTopic(ed, intro);

// A paragraph for the builds tagged "web" only.
FxnTags.CreateTag('web');
ed := OpenTopic(usage);
// An insertion joins the paragraph at the caret: a paragraph of its own first.
FxnEditor.InsertContentFromHTML(ed, '<p><br></p><p><br></p>');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertCondition(ed, 'IF', 'web');
FxnEditor.InsertContentFromHTML(ed, '<p>On the web site, the search box of every page finds topics.</p>');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertCondition(ed, 'END', '');
CloseTopic(ed, usage);

AddKeyword('projects', setup);
AddKeyword('builds', usage);
AddKeyword('search', usage);
AddKeyword('search', keywords);
AddKeyword('pictures', pictures);

var builds := FxnBuilds.GetBuildList;
for var i := 0 to High(builds) do begin
  var kind := LowerCase(builds[i].Kind);
  if kind = 'html' then begin
    // The web site, tagged "web".
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/html/index.html');
    FxnBuildsTags.AssociateBuildWithTag(builds[i].Id, 'web');
  end else if kind = 'chm' then begin
    // The compiled help.
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/chm/sample.chm');
  end else if kind = 'markdown' then begin
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/markdown/sample.md');
  end else if kind = 'qthelp' then begin
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/qthelp/sample.qhc');
  end else
    // The e-book and paginated builds are made below; Kindle output is not available here.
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

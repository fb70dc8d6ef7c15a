// A project from someone else: hostile anchor names, link addresses that would run a script, a
// caption with control characters; every output kind built from it.
FxnProjects.NewProject('guards.fxn');
const Ran = '<img src=x onerror=document.documentElement.dataset.fxnRan=1>';
function Add(aCaption, aHelpId, aHtml: String): String;
begin
  Result := FxnTopics.CreateTopic;
  FxnTopics.SetTopicCaption(Result, aCaption);
  FxnTopics.SetTopicHelpId(Result, aHelpId);
  var ed := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertContentFromHTML(ed, aHtml);
  FxnEditor.SetAsTopicContent(ed, Result);
  FxnEditor.DestroyTemporaryEditor(ed);
end;

// Names: from the HTML, RTF and Markdown readers and from the script API.
var names := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(names, 'Names');
FxnTopics.SetTopicHelpId(names, 'names');
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertContentFromHTML(ed,
  '<p><a name="x&quot;&gt;&lt;img src=x onerror=document.documentElement.dataset.fxnRan=1&gt;"></a>Named by HTML.</p>');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertFile(ed, 'hostile.rtf');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertFile(ed, 'hostile.md');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertContentFromHTML(ed, '<p>Named by a script.</p>');
FxnEditor.InsertAnchorBeforeCurrentItem(ed, 'y"' + Ran);
FxnEditor.SetAsTopicContent(ed, names);
FxnEditor.DestroyTemporaryEditor(ed);

// Script addresses of every spelling, through the script API.
var links := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(links, 'Links');
FxnTopics.SetTopicHelpId(links, 'links');
ed := FxnEditor.CreateTemporaryEditor;
var spellings := ['javascript:document.documentElement.dataset.fxnRan=1',
  'JaVaScRiPt:document.documentElement.dataset.fxnRan=1',
  ' java' + #9 + 'script :document.documentElement.dataset.fxnRan=1',
  'javascript' + #1 + ':document.documentElement.dataset.fxnRan=1',
  'javascript%3Adocument.documentElement.dataset.fxnRan=1',
  'vbscript:msgbox(1)',
  'DATA:text/html,' + Ran];
for var i := 0 to High(spellings) do
  FxnEditor.InsertHyperLinkToUrl(ed, ' Spelling' + IntToStr(i + 1) + ' ', spellings[i]);
FxnEditor.InsertHyperLinkToUrl(ed, ' Kept link ', 'https://example.org/kept');
FxnEditor.SetAsTopicContent(ed, links);
FxnEditor.DestroyTemporaryEditor(ed);
var scriptTopic := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(scriptTopic, 'Script topic');
FxnTopics.SetTopicKind(scriptTopic, 2);
FxnTopics.SetTopicUrlLink(scriptTopic, 'javascript:document.documentElement.dataset.fxnRan=1');

// Help ids that name pages of the templates.
Add('Toc topic', 'toc', '<p>Text of the toc topic.</p>');
Add('Search topic', 'search', '<p>Text of the search topic.</p>');
Add('Index topic', 'index', '<p>Text of the index topic.</p>');
Add('Nav topic', 'nav', '<p>Text of the nav topic.</p>');

// Topics without a help id.
Add('First without an id', '', '<p>Text of the first topic without an id.</p>');
Add('Second without an id', '', '<p>Text of the second topic without an id.</p>');

// Control characters in a caption.
Add('Control' + #1 + ' caption' + #8 + #27 + ' end', 'controls', '<p>Controls in the caption.</p>');

FxnProjects.SetProjectDefaultTopic(names);
var builds := FxnBuilds.GetBuildList;
for var i := 0 to High(builds) do begin
  var kind := LowerCase(builds[i].Kind);
  if (kind = 'html') or (kind = 'chm') or (kind = 'markdown') or (kind = 'qthelp') then begin
    var ext := kind;
    if kind = 'markdown' then ext := 'md';
    if kind = 'qthelp' then ext := 'qhc';
    FxnBuilds.SetBuildOutput(builds[i].Id, 'output/' + kind + '/guards.' + ext);
    FxnBuilds.SetBuildName(builds[i].Id, kind);
    FxnBuildsMeta.SetItemMetaStringValue(builds[i].Id, 'KeepTemporaryFiles', '1');
  end else
    FxnBuilds.DeleteBuild(builds[i].Id);
end;
procedure Make(aKind, anOutput: String; isRtf: Boolean);
begin
  var b := FxnBuilds.CreateBuild;
  FxnBuilds.SetBuildKind(b, aKind);
  FxnBuilds.SetBuildName(b, anOutput);
  FxnBuilds.SetBuildOutput(b, anOutput);
  if aKind = 'epub' then begin
    FxnBuildsMeta.SetItemMetaStringValue(b, 'BookId', 'urn:folionix:guards');
    FxnBuildsMeta.SetItemMetaStringValue(b, 'KeepTemporaryFiles', '1');
  end;
  if isRtf then FxnBuildsMeta.SetItemMetaStringValue(b, 'GenerateRTFFormat', '1');
end;
Make('epub', 'output/epub/guards.epub', False);
Make('pdf', 'output/pdf/guards.pdf', False);
Make('word', 'output/word/guards.docx', False);
Make('word', 'output/word/guards.rtf', True);
FxnProjects.SaveProject;
FxnProjects.CloseProject;

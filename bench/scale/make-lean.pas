// Makes a project of @N@ one-line topics through the script API, as an author's import script
// would: chapters of ten (a chapter topic and its nine sub-topics) in one bulk creation, then
// each topic's help id and a line of content; a PDF and a Word build beside the default ones.
FxnProjects.NewProject('@PROJECT@');
FxnTopics.SetTopicCaption(FxnTopics.GetProjectTopic, 'Scale');
var n := @N@;
var lines := TStringList.Create;
for var i := 1 to n do
  if (i - 1) mod 10 = 0 then
    lines.Add('Chapter ' + IntToStr((i - 1) div 10 + 1))
  else
    lines.Add(#9'Topic ' + IntToStr(i));
var ids := TStringList.Create;
FxnTopics.CreateMultipleTopics(lines, '', ids);
var ed := FxnEditor.CreateTemporaryEditor;
for var i := 1 to n do begin
  FxnTopics.SetTopicHelpId(ids[i - 1], 't' + IntToStr(i));
  FxnEditor.Clear(ed);
  FxnEditor.InsertContentFromHTML(ed, '<p>The line of topic ' + IntToStr(i) + '.</p>');
  FxnEditor.SetAsTopicContent(ed, ids[i - 1]);
end;
FxnEditor.DestroyTemporaryEditor(ed);
FxnProjects.SetProjectDefaultTopic(ids[0]);
FxnProjects.SaveProject;
FxnProjects.CloseProject;
PrintLn(IntToStr(ids.Count) + ' topics');

// Makes the benchmark project @PROJECT@: @N@ topics in chapters of ten (a chapter topic and
// its nine sub-topics), help ids tNNNN (four digits at least), each filled from
// @SOURCES@/tNNNN.md (which ends with links to two other topics' pages).
function HelpId(i: Integer): String;
begin
  if i < 10000 then
    Result := 't' + Copy(IntToStr(10000 + i), 2, 4)
  else
    Result := 't' + IntToStr(i);
end;

FxnProjects.NewProject('@PROJECT@');
FxnTopics.SetTopicCaption(FxnTopics.GetProjectTopic, 'Benchmark');
var n := @N@;
var lines := TStringList.Create;
for var i := 1 to n do
  if (i - 1) mod 10 = 0 then
    lines.Add('Chapter ' + IntToStr((i - 1) div 10 + 1))
  else
    lines.Add(#9'Topic ' + IntToStr(i));
var ids := TStringList.Create;
FxnTopics.CreateMultipleTopics(lines, '', ids);
for var i := 1 to n do
  FxnTopics.SetTopicHelpId(ids[i - 1], HelpId(i));
var ed := FxnEditor.CreateTemporaryEditor;
for var i := 1 to n do begin
  FxnEditor.Clear(ed);
  if not FxnEditor.InsertFile(ed, '@SOURCES@/' + HelpId(i) + '.md') then
    PrintLn('Could not read ' + HelpId(i) + '.md');
  FxnEditor.SetAsTopicContent(ed, ids[i - 1]);
end;
FxnEditor.DestroyTemporaryEditor(ed);
FxnProjects.SetProjectDefaultTopic(ids[0]);
FxnProjects.SaveProject;
FxnProjects.CloseProject;
PrintLn(IntToStr(ids.Count) + ' topics');

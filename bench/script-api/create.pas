// Makes the benchmark project: N topics, every fifth one a child of the topic before it, every
// third one tagged.
FxnProjects.NewProject('@PROJECT@');
var lines := TStringList.Create;
for var i := 1 to @N@ do
  if i mod 5 = 0 then lines.Add(#9'Topic ' + IntToStr(i)) else lines.Add('Topic ' + IntToStr(i));
var ids := TStringList.Create;
FxnTopics.CreateMultipleTopics(lines, '', ids);
FxnTags.CreateTag('bench');
for var i := 0 to ids.Count - 1 do
  if i mod 3 = 0 then FxnTopicsTags.AssociateTopicWithTag(ids[i], 'bench');
FxnProjects.SaveProject;
PrintLn(IntToStr(ids.Count));

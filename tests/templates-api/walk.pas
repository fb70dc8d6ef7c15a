// Prints the topic tree with captions and help ids; a project without topics first gets "A",
// "B" below it and "C", and is saved.
procedure Walk(const aParent: String; const aDepth: Integer);
begin
  var kids := FxnTopics.GetTopicDirectChildrenList(aParent);
  for var i := 0 to High(kids) do begin
    var indent := '';
    for var k := 1 to aDepth do
      indent := indent + '  ';
    PrintLn(indent + kids[i].Caption + ' [' + kids[i].HelpId + ']');
    Walk(kids[i].Id, aDepth + 1);
  end;
end;

if Length(FxnTopics.GetTopicList) = 0 then begin
  var lines := TStringList.Create;
  lines.Add('A');
  lines.Add(#9'B');
  lines.Add('C');
  FxnTopics.CreateMultipleTopics(lines);
  lines.Free;
  FxnProjects.SaveProject;
  PrintLn('created');
end;
Walk(FxnTopics.GetProjectTopic, 0);

// Makes the library pictures benchmark's project @PROJECT@: @N@ topics, each a line of text and
// the one library picture @PICTURE@ on a line of its own, with an HTML and a PDF build.
FxnProjects.NewProject('@PROJECT@');
FxnTopics.SetTopicCaption(FxnTopics.GetProjectTopic, 'Pictures');
var picture := FxnLibraryItems.CreateItem;
FxnLibraryItems.SetItemKind(picture, 1);
FxnLibraryItems.SetItemSource(picture, 1);
FxnLibraryItems.SetItemCaption(picture, 'Diagram');
FxnLibraryItems.SetItemExtension(picture, 'png');
var bytes := TMemoryStream.Create;
bytes.LoadFromFile('@PICTURE@');
FxnLibraryItems.SetItemContent(picture, bytes);
var lines := TStringList.Create;
for var i := 1 to @N@ do
  lines.Add('Topic ' + IntToStr(i));
var ids := TStringList.Create;
FxnTopics.CreateMultipleTopics(lines, '', ids);
var ed := FxnEditor.CreateTemporaryEditor;
for var i := 1 to @N@ do begin
  FxnEditor.Clear(ed);
  FxnEditor.InsertContentFromHTML(ed, '<p>Text of topic ' + IntToStr(i) + '.</p>');
  FxnEditor.MoveCarretToEnd(ed);
  FxnEditor.InsertLibraryItem(ed, picture);
  FxnEditor.SetAsTopicContent(ed, ids[i - 1]);
  FxnTopics.SetTopicHelpId(ids[i - 1], 't' + IntToStr(i));
end;
FxnEditor.DestroyTemporaryEditor(ed);
for var kind in ['html', 'pdf'] do begin
  var b := FxnBuilds.CreateBuild;
  FxnBuilds.SetBuildKind(b, kind);
  FxnBuilds.SetBuildName(b, 'Pictures ' + kind);
end;
FxnProjects.SetProjectDefaultTopic(ids[0]);
FxnProjects.SaveProject;
FxnProjects.CloseProject;
PrintLn(IntToStr(ids.Count) + ' topics');

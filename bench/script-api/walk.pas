// The walk: every topic's caption, help id, parent, level and tags; prints the seconds it took.
var t0 := Now;
var topics := FxnTopics.GetTopicList;
var total := 0;
for var i := 0 to High(topics) do begin
  var id := topics[i].Id;
  total := total + Length(FxnTopics.GetTopicCaption(id)) + Length(FxnTopics.GetTopicHelpId(id)) +
           Length(FxnTopics.GetTopicParent(id)) + FxnTopics.GetTopicLevel(id) +
           Length(FxnTopicsTags.GetTagsAssociatedWithTopic(id));
end;
PrintLn('seconds ' + FloatToStr((Now - t0) * 86400) + ' total ' + IntToStr(total));

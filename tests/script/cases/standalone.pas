program Standalone;
var
  words: array of String;
  counts: array of Integer;

procedure Count(const w: String);
begin
  var k := words.IndexOf(w);
  if k < 0 then begin
    words.Add(w);
    counts.Add(1);
  end else
    counts[k] := counts[k] + 1;
end;

begin
  for var w in StrSplit(LowerCase('The cat and the hat and THE bat'), ' ') do Count(w);
  for var i := 0 to words.High do
    PrintLn(words[i] + '=' + IntToStr(counts[i]));
end.

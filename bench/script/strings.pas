var s := '';
for var i := 1 to 1000000 do
  s += IntToStr(i mod 1000) + ',';
var count := 0;
for var i := 1 to Length(s) do
  if s[i] = ',' then Inc(count);
PrintLn(IntToStr(Length(s)) + ' ' + IntToStr(count));

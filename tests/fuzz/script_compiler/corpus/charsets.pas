// Sets of characters, untyped set constants, float selectors and enumeration steps.
const Letters = ['a'..'z', 'A'..'Z', '_'];
type TMode = (mNone, mRead, mWrite);
var word: set of Char := Letters + ['0'..'9'];
var ansi: set of AnsiChar := [#0..#127];
var span: set of 'a'..'f';
Include(span, 'c'); Exclude(word, '_');
var n := 0;
for var c in 'Hello_World 42' do
  if (c in word) and not (c in ['0'..'9']) then Inc(n);
for var c in ['x'..'z'] do Print(c);
var m := mNone; Inc(m); Dec(m);
case 2.5 of 1.0: n := 0; 2.0..3.0: Inc(n); end;
try raise Exception.Create('x'); except on E: Exception do PrintLn(E.StackTrace); end;
PrintLn((word * ansi) <= word);

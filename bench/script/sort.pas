type TItem = record Name: String; Key: Integer; end;
var items: array of TItem;
var seed := 12345;
function NextRandom: Integer;
begin
  seed := (seed * 1103515245 + 12345) mod 2147483648;
  Result := seed;
end;
procedure QuickSort(var a: array of TItem; lo, hi: Integer);
var i, j, pivot: Integer; t: TItem;
begin
  i := lo; j := hi;
  pivot := a[(lo + hi) div 2].Key;
  while i <= j do begin
    while a[i].Key < pivot do Inc(i);
    while a[j].Key > pivot do Dec(j);
    if i <= j then begin
      t := a[i]; a[i] := a[j]; a[j] := t;
      Inc(i); Dec(j);
    end;
  end;
  if lo < j then QuickSort(a, lo, j);
  if i < hi then QuickSort(a, i, hi);
end;
SetLength(items, 200000);
for var k := 0 to High(items) do begin
  items[k].Key := NextRandom mod 1000000;
  items[k].Name := 'item' + IntToStr(k);
end;
QuickSort(items, 0, High(items));
var ok := True;
for var k := 1 to High(items) do
  if items[k - 1].Key > items[k].Key then ok := False;
PrintLn(items[0].Name + ' ' + BoolToStr(ok));

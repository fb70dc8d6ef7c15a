// Set and record operations in a loop: options as sets, points as records.
type
  TOpt = (oBold, oItalic, oCode, oLink, oTable, oImage, oNote, oWarn);
  TOpts = set of TOpt;
  TPoint = record X, Y: Integer; end;
var hits := 0;
var p, q: TPoint;
var all: TOpts := [oBold..oWarn];
for var i := 0 to 2000000 do begin
  var s: TOpts := [];
  if i mod 2 = 0 then Include(s, oBold);
  if i mod 3 = 0 then Include(s, oCode);
  if i mod 5 = 0 then s := s + [oLink, oNote];
  if (oCode in s) and not (oLink in s) then Inc(hits);
  if (s * [oBold, oNote]) = [oBold, oNote] then Inc(hits, 2);
  if s <= all then Inc(hits);
  p.X := i mod 100; p.Y := i mod 7;
  q := p;
  q.Y := q.Y + 1;
  if p.X = q.X then Inc(hits);
end;
PrintLn(hits);

program Demo;
type TMode = (mdNone, mdRead); TPair = record Key, Value: String; end;
  TFn = function(const s: String): Boolean;
const K = 3; S: String = 'x';
var a: array of TPair; m: TMode := mdRead; v: Variant;
function F(x: Integer; y: Float = 1.5): Float; forward;
function F(x: Integer; y: Float = 1.5): Float; begin Result := x * y; end;
begin
  try
    case m of mdNone: v := 1; mdRead: v := 'a'; else v := Null; end;
    for var i := 0 to K do a.Add(a.Peek);
  except on E: Exception do PrintLn(Format('%s %d', [E.Message, 1]));
  end;
  if (v = '') or not (1 in [1, 2..5]) then raise Exception.Create('x');
end.

// Object creation and virtual calls: a binary tree of nodes built and visited recursively.
type
  TNode = class
    Left, Right: TNode;
    Value: Integer;
    constructor Create(v: Integer);
    function Sum: Integer; virtual;
    function Count: Integer;
  end;
  TDouble = class(TNode)
    function Sum: Integer; override;
  end;
constructor TNode.Create(v: Integer);
begin
  Value := v;
end;
function TNode.Sum: Integer;
begin
  Result := Value;
  if Left <> nil then Result := Result + Left.Sum;
  if Right <> nil then Result := Result + Right.Sum;
end;
function TDouble.Sum: Integer;
begin
  Result := inherited Sum + Value;
end;
function TNode.Count: Integer;
begin
  Result := 1;
  if Left <> nil then Result := Result + Left.Count;
  if Right <> nil then Result := Result + Right.Count;
end;
function Build(depth, v: Integer): TNode;
begin
  if depth mod 2 = 0 then Result := TNode.Create(v) else Result := TDouble.Create(v);
  if depth > 0 then begin
    Result.Left := Build(depth - 1, 2 * v);
    Result.Right := Build(depth - 1, 2 * v + 1);
  end;
end;
var total := 0;
for var round := 1 to 10 do begin
  var root := Build(16, 1);
  total := total + root.Sum + root.Count;
end;
PrintLn(total);

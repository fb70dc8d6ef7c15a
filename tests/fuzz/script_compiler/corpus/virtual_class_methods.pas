type TA = class class function Kind: String; virtual; class function Both: String; end;
type TB = class(TA) class function Kind: String; override; end;
type TAClass = class of TA;
class function TA.Kind: String; begin Result := 'A'; end;
class function TA.Both: String; begin Result := Self.Kind + Kind; end;
class function TB.Kind: String; begin Result := 'B'; end;
var c: TAClass := TB; PrintLn(c.Kind); var o: TA := TB.Create; PrintLn(o.ClassType.Kind); PrintLn(TB.Both); PrintLn(c.Both);

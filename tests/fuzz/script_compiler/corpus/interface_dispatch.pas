type IShape = interface function Name: String; end;
type TSquare = class(TObject, IShape) function Name: String; virtual; end;
type TBig = class(TSquare) function Name: String; override; end;
function TSquare.Name: String; begin Result := 'square'; end;
function TBig.Name: String; begin Result := 'big'; end;
var s: IShape := TBig.Create; PrintLn(s.Name);

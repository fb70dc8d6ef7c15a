{$DEFINE X}
type I = interface function F: Integer; end;
 TA = class(TObject, I) private K: Integer; public function F: Integer; virtual; property P: Integer read K write K; end;
function TA.F: Integer; begin Result := if K > 0 then K else -1; end;
function G(i: Integer): String; overload; begin Result := 'i'; end;
function G(s: String): String; overload; begin Result := 's'; end;
procedure Outer; var n: Integer; procedure Inner; begin Inc(n); end; begin Inner; end;
{$IFDEF X}try Print(G(1) + G('a')); except on E: Exception do ; finally Outer; end;{$ENDIF}
for var k := 0 to 9 step 3 do Print(k sar 1);

// Arrays in Variants: dynamic arrays stored and read back, Variant arrays and their bounds.
var a: array of Integer := [1, 2, 3];
var v: Variant := a;
v[1] := '20';
var b: array of Integer := v;
var w := VarArrayCreate([1, 3], varVariant);
w[1] := VarArrayOf([1, 'two', True]);
w[2] := w[1][2];
PrintLn(VarArrayLowBound(w, 1) + VarArrayHighBound(w, 1) + Length(b));
if VarIsArray(w) and (VarType(v) = varArray or varInt64) then PrintLn(w[1][1]);

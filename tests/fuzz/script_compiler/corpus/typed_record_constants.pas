type TVec = record X: Integer; Y: Integer; end;
const Zero: TVec = (X: 0; Y: 0);
const P: array[0..1] of TVec = ((X: 1; Y: 2), (X: 3; Y: 4)); PrintLn(IntToStr(P[1].X + Zero.Y));

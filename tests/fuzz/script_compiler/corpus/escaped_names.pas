var &begin := 1; &begin += 4; procedure P(&var: Integer); begin PrintLn(IntToStr(&var)); end; P(&begin);
type TR = record &end: Integer; end; var r: TR; r.&end += 1; for var &in := 1 to 2 do r.&end *= &in;

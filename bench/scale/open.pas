// Opens @PROJECT@ and prints the seconds the open took.
var t0 := Now;
FxnProjects.OpenProject('@PROJECT@', False);
PrintLn('seconds ' + FloatToStr((Now - t0) * 86400));
FxnProjects.CloseProject;

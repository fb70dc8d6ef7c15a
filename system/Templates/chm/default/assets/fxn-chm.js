// Called by relative file links of the pages: opens a file that lies beside the compiled help
// file (ES5 for the help viewer).
function relativelnk(path) {
  var m = window.location.href.match(/^(?:ms-its:|mk:@MSITStore:)(.*[\\\/])[^\\\/]*\.chm::/i);
  window.location.href = m ? "file:///" + m[1] + path : path;
  return false;
}

<%
// A C header with one constant per topic: the help id as its name, the help context as its value.
var prefix: String := FxnGeneratorInfo.GetCustomSettingValue('Prefix');
var guard := 'FXN_HELP_IDS_H';

// Keeps letters, digits and underscores so that a help id makes a valid C name.
function CName(const s: String): String;
begin
  Result := '';
  for var i := 1 to Length(s) do begin
    var c := Copy(s, i, 1);
    if ((c >= 'a') and (c <= 'z')) or ((c >= 'A') and (c <= 'Z')) or
       ((c >= '0') and (c <= '9')) or (c = '_') then
      Result := Result + UpperCase(c)
    else
      Result := Result + '_';
  end;
end;

PrintLn('/* Help contexts of ' + FxnProjects.GetProjectTitle + ' */');
PrintLn('#ifndef ' + guard);
PrintLn('#define ' + guard);
PrintLn('');
var topics := FxnTopics.GetTopicList(False);
for var i := 0 to High(topics) do
  PrintLn('#define ' + CName(prefix + FxnTopics.GetTopicHelpId(topics[i].Id)) + ' ' +
          IntToStr(topics[i].HelpContext));
PrintLn('');
PrintLn('#endif');
%>
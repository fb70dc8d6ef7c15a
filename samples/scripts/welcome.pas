// A first script for the headless script command: prints a small table of contents built from
// records, with numbered entries.
type
  TEntry = record
    Caption: String;
    Level: Integer;
  end;

var
  Entries: array of TEntry;

procedure AddEntry(const aCaption: String; aLevel: Integer);
var
  e: TEntry;
begin
  e.Caption := aCaption;
  e.Level := aLevel;
  Entries.Add(e);
end;

var
  i: Integer;
begin
  AddEntry('Welcome', 0);
  AddEntry('Getting started', 1);
  AddEntry('Writing topics', 1);
  AddEntry('Building outputs', 0);
  for i := 0 to Length(Entries) - 1 do
    PrintLn(Format('%s%d. %s', [StringOfChar(' ', 2 * Entries[i].Level), i + 1, Entries[i].Caption]));
  PrintLn(Format('%d entries', [Length(Entries)]));
end.

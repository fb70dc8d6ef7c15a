// A small report: sections of a help project rendered as text through a class hierarchy, with an
// interface for output, sets of options, overloads and nested routines.
program Report;

type
  TOption = (opNumbered, opUpper, opIndent, opSummary);
  TOptions = set of TOption;
  TKind = (kdTopic = 1, kdFolder = 2, kdLink = 4);

  IWriter = interface
    procedure Line(const s: String);
    function Lines: Integer;
  end;

  TTextWriter = class(TObject, IWriter)
  private
    FLines: array of String;
  public
    procedure Line(const s: String);
    function Lines: Integer;
    function Text: String;
  end;

  EReportError = class(Exception) end;

  TItem = class
  private
    FTitle: String;
    FLevel: Integer;
  protected
    function Marker: String; virtual;
  public
    constructor Create(const aTitle: String; aLevel: Integer);
    function Kind: TKind; virtual; abstract;
    procedure Render(w: IWriter; opts: TOptions; index: Integer); virtual;
    property Title: String read FTitle;
    property Level: Integer read FLevel;
    class var Created: Integer;
  end;

  TTopic = class(TItem)
  private
    FWords: Integer;
  public
    constructor Create(const aTitle: String; aLevel, aWords: Integer);
    function Kind: TKind; override;
    property Words: Integer read FWords;
  end;

  TFolder = class(TItem)
  private
    FChildren: array of TItem;
    function GetChild(i: Integer): TItem;
  protected
    function Marker: String; override;
  public
    function Kind: TKind; override;
    procedure Add(item: TItem);
    function Count: Integer;
    procedure Render(w: IWriter; opts: TOptions; index: Integer); override;
    property Children[i: Integer]: TItem read GetChild; default;
  end;

  TLink = class(TItem)
  private
    FTarget: String;
  protected
    function Marker: String; override;
  public
    constructor Create(const aTitle, aTarget: String; aLevel: Integer);
    function Kind: TKind; override;
  end;

procedure TTextWriter.Line(const s: String);
begin
  FLines.Add(s);
end;

function TTextWriter.Lines: Integer;
begin
  Result := FLines.Count;
end;

function TTextWriter.Text: String;
begin
  Result := FLines.Join(#10);
end;

constructor TItem.Create(const aTitle: String; aLevel: Integer);
begin
  if aTitle = '' then raise EReportError.Create('An item needs a title');
  FTitle := aTitle;
  FLevel := aLevel;
  Inc(Created);
end;

function TItem.Marker: String;
begin
  Result := '-';
end;

procedure TItem.Render(w: IWriter; opts: TOptions; index: Integer);
var s: String;

  function Indent: String;
  begin
    if opIndent in opts then Result := DupeString('  ', FLevel) else Result := '';
  end;

begin
  s := Title;
  if opUpper in opts then s := UpperCase(s);
  if opNumbered in opts then s := IntToStr(index) + '. ' + s;
  w.Line(Indent + Marker + ' ' + s);
end;

constructor TTopic.Create(const aTitle: String; aLevel, aWords: Integer);
begin
  inherited Create(aTitle, aLevel);
  FWords := aWords;
end;

function TTopic.Kind: TKind;
begin
  Result := kdTopic;
end;

function TFolder.GetChild(i: Integer): TItem;
begin
  Result := FChildren[i];
end;

function TFolder.Marker: String;
begin
  Result := '+';
end;

function TFolder.Kind: TKind;
begin
  Result := kdFolder;
end;

procedure TFolder.Add(item: TItem);
begin
  FChildren.Add(item);
end;

function TFolder.Count: Integer;
begin
  Result := FChildren.Count;
end;

procedure TFolder.Render(w: IWriter; opts: TOptions; index: Integer);
begin
  inherited Render(w, opts, index);
  for var k := 0 to Count - 1 do
    Self[k].Render(w, opts - [opNumbered], k + 1);
end;

constructor TLink.Create(const aTitle, aTarget: String; aLevel: Integer);
begin
  inherited Create(aTitle, aLevel);
  FTarget := aTarget;
end;

function TLink.Marker: String;
begin
  Result := '>';
end;

function TLink.Kind: TKind;
begin
  Result := kdLink;
end;

// Overloads: a summary of one item or of a whole folder.
function Describe(item: TTopic): String; overload;
begin
  Result := Format('%s (%d words)', [item.Title, item.Words]);
end;

function Describe(folder: TFolder): String; overload;
begin
  Result := Format('%s [%d items]', [folder.Title, folder.Count]);
end;

function Describe(n: Integer): String; overload;
begin
  Result := IntToStr(n) + if n = 1 then ' item' else ' items';
end;

function CountWords(folder: TFolder): Integer;
var total: Integer;

  procedure Visit(f: TFolder);
  begin
    for var k := 0 to f.Count - 1 do
      if f[k] is TTopic then
        total := total + (f[k] as TTopic).Words
      else if f[k] is TFolder then
        Visit(TFolder(f[k]));
  end;

begin
  Visit(folder);
  Result := total;
end;

function KindNames(kinds: set of TKind): String;
begin
  Result := '';
  for var k in kinds do begin
    if Result <> '' then Result := Result + ',';
    case k of
      kdTopic: Result := Result + 'topic';
      kdFolder: Result := Result + 'folder';
      kdLink: Result := Result + 'link';
    end;
  end;
end;

var root := TFolder.Create('Guide', 0);
var basics := TFolder.Create('Basics', 1);
basics.Add(TTopic.Create('Install', 2, 120));
basics.Add(TTopic.Create('First steps', 2, 340));
root.Add(basics);
root.Add(TTopic.Create('Reference', 1, 900));
root.Add(TLink.Create('Website', 'https://example.org', 1));

var w := TTextWriter.Create;
root.Render(w, [opNumbered, opIndent], 1);
PrintLn(w.Text);
PrintLn('lines: ' + IntToStr(w.Lines));

var upper := TTextWriter.Create;
var opts: TOptions := [opUpper];
Include(opts, opSummary);
basics.Render(upper, opts, 1);
PrintLn(upper.Text);

PrintLn(Describe(TTopic(basics[0])));
PrintLn(Describe(basics));
PrintLn(Describe(1) + ' / ' + Describe(TItem.Created));
PrintLn('words: ' + IntToStr(CountWords(root)));

var seen: set of TKind := [];
for var k := 0 to root.Count - 1 do Include(seen, root[k].Kind);
PrintLn('kinds: ' + KindNames(seen) + ' ' + IntToStr(Ord(TKind.kdLink)));

try
  root.Add(TTopic.Create('', 1, 0));
except
  on E: EReportError do PrintLn('refused: ' + E.Message);
end;

{$IFDEF VERBOSE}
PrintLn('verbose');
{$ELSE}
PrintLn(if opSummary in opts then 'summary on' else 'summary off');
{$ENDIF}

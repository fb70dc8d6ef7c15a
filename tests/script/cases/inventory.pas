// Records, arrays of records, sorting by hand, exceptions and formatting in one program.
type TItem = record Name: String; Qty: Integer; Price: Float; end;
type TItems = array of TItem;

function MakeItem(const name: String; qty: Integer; price: Float): TItem;
begin
  Result.Name := name;
  Result.Qty := qty;
  Result.Price := price;
end;

procedure SortByName(var items: TItems);
begin
  for var i := 1 to High(items) do
    for var j := i downto 1 do
      if items[j - 1].Name > items[j].Name then items.Swap(j - 1, j);
end;

function Total(const items: TItems): Float;
begin
  for var it in items do Result := Result + it.Qty * it.Price;
end;

var stock: TItems;
stock.Add(MakeItem('pear', 3, 0.5), MakeItem('apple', 10, 0.25), MakeItem('fig', 0, 2));
SortByName(stock);
for var it in stock do
  PrintLn(Format('%-6s %3d %6.2f', [it.Name, it.Qty, it.Price]));
PrintLn('total ' + FloatToStr(Total(stock)));
try
  var perUnit := Total(stock) / stock[1].Qty;
except
  on E: Exception do PrintLn('error: ' + E.Message);
end;

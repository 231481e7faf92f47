program Types;
uses SysUtils;
type
  TColor = (cRed, cGreen, cBlue, cWhite);
  TColors = set of TColor;
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TIntArray = array of Integer;
  TFixed = array[1..5] of Integer;
  TFunc = function(a, b: Integer): Integer;
var
  col: TColor;
  cs: TColors;
  p, q: TPoint;
  arr: TIntArray;
  fixed: TFixed;
  i, n: Integer;
  f: TFunc;
  counter: Integer;
  greeting: string;
  empty: TIntArray;

function Add(a, b: Integer): Integer;
begin
  Result := a + b;
end;

function Mul(a, b: Integer): Integer;
begin
  Result := a * b;
end;

begin
  col := cGreen;
  col := Succ(col);
  WriteLn(IntToStr(Ord(col)));
  col := Pred(col);
  WriteLn(IntToStr(Ord(col)));
  cs := [cRed, cBlue];
  if cBlue in cs then WriteLn('blue in');
  if not (cGreen in cs) then WriteLn('green out');
  cs := cs + [cGreen];
  cs := cs - [cRed];
  n := 0;
  for col := cRed to cWhite do
    if col in cs then n := n + 1;
  WriteLn(IntToStr(n));
  p.X := 3; p.Y := 4; p.Name := 'P';
  q := p;
  q.X := 10;
  with p do
  begin
    X := X + 1;
    Name := Name + '!';
  end;
  WriteLn(IntToStr(p.X) + ' ' + IntToStr(p.Y) + ' ' + p.Name + ' ' + IntToStr(q.X) + ' ' + q.Name);
  SetLength(arr, 5);
  for i := 0 to High(arr) do arr[i] := i * i;
  SetLength(arr, 7);
  n := 0;
  for i := 0 to Length(arr) - 1 do n := n + arr[i];
  WriteLn(IntToStr(n) + ' ' + IntToStr(Length(arr)) + ' ' + IntToStr(High(arr)));
  for i := Low(fixed) to High(fixed) do fixed[i] := i * 10;
  WriteLn(IntToStr(fixed[1]) + ' ' + IntToStr(fixed[5]) + ' ' + IntToStr(Low(fixed)) + ' ' + IntToStr(High(fixed)));
  f := @Add;
  WriteLn(IntToStr(f(3, 4)));
  f := @Mul;
  WriteLn(IntToStr(f(3, 4)));
  WriteLn(IntToStr(counter) + ' [' + greeting + '] ' + IntToStr(Length(empty)));
end.

program Loops;
uses SysUtils;
var
  i, j, n: Integer;
  s: string;
begin
  n := 0;
  for i := 1 to 10 do
  begin
    if i = 3 then continue;
    if i = 8 then break;
    n := n + i;
  end;
  WriteLn(IntToStr(n));
  i := 0;
  while i < 100 do
  begin
    i := i + 7;
    if i mod 2 = 0 then continue;
    if i > 60 then break;
  end;
  WriteLn(IntToStr(i));
  i := 0;
  repeat
    i := i + 1;
    if i = 2 then continue;
    if i = 5 then break;
  until i > 10;
  WriteLn(IntToStr(i));
  s := '';
  for i := 5 downto 1 do s := s + IntToStr(i);
  WriteLn(s);
  n := 0;
  for i := 1 to 5 do
    for j := 1 to 5 do
    begin
      if j > i then break;
      n := n + j;
    end;
  WriteLn(IntToStr(n));
  n := 0;
  for i := 1 to 6 do
  begin
    try
      if i = 2 then continue;
      if i = 5 then break;
      n := n + 10;
    finally
      n := n + 1;
    end;
  end;
  WriteLn(IntToStr(n));
  n := 0;
  for i := 1 to 6 do
    case i of
      1, 2: n := n + 1;
      3..4: n := n + 10;
    else
      n := n + 100;
    end;
  WriteLn(IntToStr(n));
end.

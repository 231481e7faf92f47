program Calls;
uses SysUtils;
var
  a, b, n: Integer;
  s: string;

function Fact(n: Integer): Int64;
var m: Int64;
begin
  m := n;
  if n <= 1 then
    Result := 1
  else
    Result := m * Fact(n - 1);
end;

procedure Swap(var x, y: Integer);
var t: Integer;
begin
  t := x; x := y; y := t;
end;

procedure Produce(out v: Integer; k: Integer);
begin
  v := k * 3;
end;

procedure Twice(k: Integer);
begin
  k := k * 2;
end;

function FirstOver(limit: Integer): Integer;
var i: Integer;
begin
  Result := -1;
  for i := 1 to 100 do
    if i * i > limit then
    begin
      Result := i;
      Exit;
    end;
end;

procedure Jumps(var total: Integer);
label again, done;
begin
  total := 0;
again:
  total := total + 1;
  if total < 5 then goto again;
  goto done;
  total := 99;
done:
end;

function Divide(x, y: Integer): Integer;
begin
  Result := x div y;
end;

procedure Inner(var log: string);
begin
  try
    log := log + 'i';
    Divide(1, 0);
    log := log + 'X';
  finally
    log := log + 'f';
  end;
end;

procedure Outer(var log: string);
begin
  try
    try
      Inner(log);
    except
      log := log + 'e';
    end;
    log := log + 'a';
  finally
    log := log + 'F';
  end;
end;

begin
  WriteLn(IntToStr(Fact(20)));
  a := 1; b := 2;
  Swap(a, b);
  WriteLn(IntToStr(a) + IntToStr(b));
  Produce(n, 7);
  WriteLn(IntToStr(n));
  Twice(n);
  WriteLn(IntToStr(n));
  WriteLn(IntToStr(FirstOver(50)) + ' ' + IntToStr(FirstOver(100000)));
  Jumps(n);
  WriteLn(IntToStr(n));
  s := '';
  Outer(s);
  WriteLn(s);
  try
    n := Divide(10, a - a);
    WriteLn('not reached');
  except
    WriteLn('division by zero caught');
  end;
  s := '';
  try
    try
      s := s + '1';
      Exit;
    finally
      s := s + '2';
      WriteLn(s);
    end;
  finally
    WriteLn(s + '3');
  end;
end.

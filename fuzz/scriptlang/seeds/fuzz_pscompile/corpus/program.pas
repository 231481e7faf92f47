program P;
type TR = record a, b: Integer; s: String; end;
var g: TR; i, j: Integer; s: String; o: TThing; a: array of Integer;
function Sq(x: Integer): Integer; begin Result := x * x; end;
procedure Work(var r: TR; n: Integer);
var k: Integer;
begin
  for k := 1 to n do
  begin
    case k mod 3 of
      0: r.a := r.a + Sq(k);
      1, 2: r.b := r.b - k;
    else r.s := r.s + 'x';
    end;
    if k > 10 then break;
  end;
  with r do begin a := a + 1; s := s + IntToStr(b); end;
  try
    r.a := r.a div n;
  except
    r.a := 0;
  finally
    r.b := 1;
  end;
end;
begin
  Work(g, 5);
  o := TThing.Create(3);
  i := o.Grow(2) + o[1];
  repeat j := j + 1 until j > 3;
  while i > 0 do begin i := i - 1; if i = 2 then continue; end;
  Fill(a);
  s := Copy(s, 1, 2);
  WriteLn(s);
end.

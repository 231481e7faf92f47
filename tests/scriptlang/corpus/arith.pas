program Arith;
uses SysUtils;
var
  a, b, c: Integer;
  x, y: Int64;
  i: Integer;
begin
  a := 17; b := 5;
  WriteLn(IntToStr(a div b) + ' ' + IntToStr(a mod b) + ' ' + IntToStr(-a div b) + ' ' + IntToStr(-a mod b));
  c := a * b - (a shl 2) + (a shr 1) + (a and b) + (a or b) + (a xor b);
  WriteLn(IntToStr(c));
  c := 2147483647;
  c := c + 1;
  WriteLn(IntToStr(c));
  x := 4000000000;
  y := x * 3;
  WriteLn(IntToStr(y) + ' ' + IntToStr(y div 7) + ' ' + IntToStr(y mod 7));
  x := 1;
  for i := 1 to 62 do x := x * 2;
  WriteLn(IntToStr(x));
  WriteLn(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(-1.7)) + ' ' + IntToStr(Round(-2.5)));
end.

program Strings;
uses SysUtils;
var
  s, t: string;
  i: Integer;
  c: Char;
begin
  s := 'Hello, World';
  WriteLn(IntToStr(Length(s)) + ' ' + Copy(s, 8, 5) + ' ' + IntToStr(Pos('World', s)) + ' ' + IntToStr(Pos('xyz', s)));
  t := s;
  Delete(t, 6, 7);
  WriteLn(t);
  Insert(' there', t, 6);
  WriteLn(t);
  WriteLn(UpperCase(s) + ' ' + LowerCase(s));
  WriteLn('[' + Trim('   padded  ') + ']');
  t := '';
  for i := 1 to Length(s) do
    if s[i] <> 'l' then t := t + s[i];
  WriteLn(t);
  c := 'A';
  WriteLn(IntToStr(Ord(c)) + ' ' + Chr(66) + ' ' + Chr(Ord(c) + 2) + ' ' + IntToStr(Succ(41)) + ' ' + IntToStr(Pred(41)));
  s[1] := 'J';
  WriteLn(s);
  WriteLn(IntToStr(StrToInt('1234') + 1) + ' ' + IntToStr(StrToInt('-77')));
  t := '';
  for i := 1 to 20000 do t := t + 'x';
  WriteLn(IntToStr(Length(t)));
  WriteLn(Copy('abc', 2, 100) + Copy('abc', 10, 1) + '|');
end.

program Hello;
uses SysUtils;
begin
  WriteLn('hi');
end.

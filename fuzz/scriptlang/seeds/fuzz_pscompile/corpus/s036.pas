implementation
procedure Tick; begin end;
end.
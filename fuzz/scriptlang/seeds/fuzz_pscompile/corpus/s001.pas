;
begin end.
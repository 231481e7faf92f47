
begin end.
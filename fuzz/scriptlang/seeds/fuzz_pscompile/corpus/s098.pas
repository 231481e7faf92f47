uses Missing;
begin end.
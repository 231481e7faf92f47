uses Broken;
begin end.
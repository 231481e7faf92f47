uses Prog;
begin end.
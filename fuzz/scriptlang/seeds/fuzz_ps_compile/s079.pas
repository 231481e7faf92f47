program Prog;
begin end.
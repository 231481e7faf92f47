uses Loop;
begin end.
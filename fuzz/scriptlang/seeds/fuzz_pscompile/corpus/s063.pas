procedure P(z: Single); begin end;
begin end.
procedure P(x: Integer); forward;
procedure P(y: Integer); begin end; begin end.
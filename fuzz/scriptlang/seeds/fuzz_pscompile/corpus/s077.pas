program P;
{ never closed
begin end.
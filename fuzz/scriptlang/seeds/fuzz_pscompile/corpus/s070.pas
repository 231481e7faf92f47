procedure P; external 'refuse';
begin end.
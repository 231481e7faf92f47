label L; var i: Integer;
begin i := 1; try L: i := 2; finally end; goto L; end.
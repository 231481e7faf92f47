label L; var i: Integer;
begin goto L; while i < 1 do begin L: i := 1; end; end.
label L; var i: Integer;
begin while i < 1 do begin L: i := 1; end; goto L; end.
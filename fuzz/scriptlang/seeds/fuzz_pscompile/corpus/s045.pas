label L; var i: Integer;
begin while i < 1 do begin goto L; end; L: ; end.
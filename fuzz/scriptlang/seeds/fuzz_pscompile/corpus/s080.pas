task Beep(Hz: Integer); external 'Beep@kernel32.dll stdcall';
begin end.
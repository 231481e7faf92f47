program Leaving;
uses SysUtils;
var
  log: string;
  r, z, i: Integer;

function Pow2(n: Integer): Integer;
begin
  if n < 1 then
    Result := 1
  else
    Result := Pow2(n - 1) * 2;
end;

procedure Note(c: string);
begin
  log := log + c;
end;

{ Leaves through a finally part of its own, so its return runs while the
  caller's Exit still waits. }
function Tagged(c: string): string;
begin
  Result := '<' + c;
  try
    Exit;
  finally
    Result := Result + '>';
  end;
  Result := 'not reached';
end;

procedure ExitCallsInFinally;
begin
  r := 1;
  try
    Exit;
    r := 2;
  finally
    r := r + Pow2(6);
    Note('a');
    log := log + Tagged('b');
  end;
  r := 99;
  Note('X');
end;

function ExitWithResult(n: Integer): Integer;
begin
  Result := n;
  try
    if n > 0 then Exit;
    Result := -1;
  finally
    Result := Result + Pow2(n);
  end;
  Result := 0;
end;

procedure NestedExit;
begin
  try
    try
      Note('1');
      Exit;
    finally
      Note('2');
      log := log + Tagged('3');
    end;
    Note('X');
  finally
    Note('4');
    r := Pow2(3);
  end;
  Note('Y');
end;

procedure LoopsThroughFinally;
var n: Integer;
begin
  n := 0;
  for i := 1 to 6 do
  begin
    try
      if i = 2 then continue;
      if i = 5 then break;
      n := n + 10;
    finally
      n := n + Pow2(i);
      log := log + Tagged(IntToStr(i));
    end;
  end;
  log := log + ' ' + IntToStr(n);
end;

procedure WhileThroughFinally;
var n: Integer;
begin
  n := 0;
  while n < 100 do
  begin
    n := n + 1;
    try
      if n < 3 then continue;
      break;
    finally
      Note(IntToStr(n));
    end;
  end;
  Note('w');
end;

{ An error inside a finally part entered by Exit replaces the Exit: the
  except part around it takes the error and the procedure goes on. }
procedure ErrorInFinallyAfterExit;
begin
  try
    try
      Note('e');
      Exit;
    finally
      Note('f');
      r := 1 div z;
      Note('X');
    end;
    Note('Y');
  except
    Note('g');
  end;
  Note('h');
end;

procedure ErrorInFinallyToCaller;
begin
  try
    Exit;
  finally
    log := log + Tagged('s');
    r := 1 div z;
  end;
  Note('X');
end;

begin
  log := '';
  ExitCallsInFinally;
  WriteLn(IntToStr(r) + ' ' + log);
  WriteLn(IntToStr(ExitWithResult(5)) + ' ' + IntToStr(ExitWithResult(0)));
  log := '';
  NestedExit;
  WriteLn(IntToStr(r) + ' ' + log);
  log := '';
  LoopsThroughFinally;
  WriteLn(log);
  log := '';
  WhileThroughFinally;
  WriteLn(log);
  z := 0;
  log := '';
  ErrorInFinallyAfterExit;
  WriteLn(log);
  log := '';
  try
    ErrorInFinallyToCaller;
    Note('X');
  except
    Note('c');
  end;
  Note('d');
  WriteLn(log);
end.

program P;
var s: String;
begin 'open
end.
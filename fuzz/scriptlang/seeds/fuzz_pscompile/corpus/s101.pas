uses ps_Game, PS_GAME;
var a: TActor;
begin end.
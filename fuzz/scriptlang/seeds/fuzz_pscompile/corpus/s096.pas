uses Helpers;
const Twice = Limit * 2;
begin end.
// The cost of a call from a script host: Calculate + GetCalcResult on the calculator against
// a property put + get on a Scripting.Dictionary, in rounds that take turns, in one process.
// Usage: cscript //nologo script_calls.js PAIRS ROUNDS
// Prints the time per pair of each and the ratio calculator / dictionary over all rounds.
var pairs = parseInt(WScript.Arguments(0), 10);
var rounds = parseInt(WScript.Arguments(1), 10);
var calc = new ActiveXObject("WexlCalc.WexlUtlCalc.1");
var dict = new ActiveXObject("Scripting.Dictionary");
dict.Add("k", 0);
var tCalc = 0, tDict = 0, x, t;
for (var r = 0; r < rounds; r++) {
  t = new Date().getTime();
  for (var i = 0; i < pairs; i++) {
    calc.Calculate(i);
    x = calc.GetCalcResult(true);
  }
  tCalc += new Date().getTime() - t;
  t = new Date().getTime();
  for (var i = 0; i < pairs; i++) {
    dict.Item("k") = i;
    x = dict.Item("k");
  }
  tDict += new Date().getTime() - t;
}

function micro(ms) { return (ms * 1000 / (pairs * rounds)).toFixed(2); }

WScript.Echo("jscript: calculator pair " + micro(tCalc) + " us, dictionary pair " +
             micro(tDict) + " us, ratio " + (tCalc / tDict).toFixed(2));

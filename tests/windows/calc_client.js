// The calculator as a JScript client sees it. Usage: cscript //nologo calc_client.js LOCALE
// (LOCALE "en-US" or "de-DE", the user locale Wine runs in). Every case traps its own errors;
// a failed check ends the script with status 1, and the last line says how many passed.
var WEXL_E_CALC = 0x800402C9 - 0x100000000;  // JScript's Error.number is signed
var locale = WScript.Arguments(0);
var passed = 0, failed = 0;

function expect(what, actual, expected) {
  if (actual === expected) {
    passed++;
  } else {
    failed++;
    WScript.Echo("FAIL " + what + ": got " + typeof actual + " " + actual + ", expected " +
                 typeof expected + " " + expected);
  }
}

// Runs f, which must fail with the engine's error: its number and message (description).
function expectEngineError(what, f, message) {
  try {
    f();
    failed++;
    WScript.Echo("FAIL " + what + ": no error");
  } catch (e) {
    expect(what + ": number", e.number, WEXL_E_CALC);
    expect(what + ": description", e.description, message);
  }
}

function newCalc(progid) { return new ActiveXObject(progid || "WexlCalc.WexlUtlCalc.1"); }

var cases = {
  // The locale the script runs in is the one asked for (Wine takes it from LANG).
  userLocale: function () {
    expect("the decimal separator of the user locale", (1.5).toLocaleString().charAt(1),
           locale == "de-DE" ? "," : ".");
  },
  bothProgIDs: function () {
    var ids = ["WexlCalc.WexlUtlCalc.1", "WexlCalc.WexlUtlCalc"];
    for (var i = 0; i < ids.length; i++) {
      var calc = newCalc(ids[i]);
      calc.Calculate(2, 3, "+");
      expect(ids[i] + ": 2 3 +", calc.GetCalcResult(true), 5);
      expect(ids[i] + ": cleared", calc.GetCalcResult(false), 0);
    }
  },
  spreadOverCalls: function () {
    var calc = newCalc();
    calc.Calculate(7);
    calc.Calculate(2);
    calc.Calculate("/");
    expect("7 / 2 over three calls", calc.GetCalcResult(true), 3.5);
  },
  numbers: function () {
    var calc = newCalc();
    calc.Calculate(1.25, 2, "*");
    expect("double 1.25 * 2", calc.GetCalcResult(true), 2.5);
    calc.Calculate(-7, 2, "/");
    expect("-7 / 2", calc.GetCalcResult(true), -3.5);
    calc.Calculate(2, 3, "/");
    expect("2 / 3 to four decimals", calc.GetCalcResult(true), 0.6667);
  },
  strings: function () {
    var calc = newCalc();
    calc.Calculate(locale == "de-DE" ? "12,5" : "12.5", "2", "*");
    expect("12.5 * 2 as texts", calc.GetCalcResult(true), 25);
    calc.Calculate("1000000000000000", "999999999999999", "-");
    expect("texts beyond currency", calc.GetCalcResult(true), 1);
  },
  omittedAndEmpty: function () {
    var calc = newCalc();
    calc.Calculate(4);
    expect("one argument", calc.GetCalcResult(true), 4);
    calc.Calculate(1, undefined, 2);
    expect("1, undefined (Empty), 2", calc.GetCalcResult(true), 1);
  },
  resultWithAndWithoutClear: function () {
    var calc = newCalc();
    calc.Calculate(6, 7, "*");
    expect("without Clear", calc.GetCalcResult(false), 42);
    expect("Clear given as 1", calc.GetCalcResult(1), 42);
    expect("gone", calc.GetCalcResult(false), 0);
    expect("a number", typeof calc.GetCalcResult(false), "number");
  },
  // Arguments the object refuses itself and names it does not have change nothing.
  dispatchPromises: function () {
    var calc = newCalc();
    calc.Calculate(4);
    var n = 0;
    try {
      calc.Calculate(1, 2, 3, 4, 5, 6, 7, 8);
    } catch (e) {
      n = e.number;
    }
    // JScript may report DISP_E_BADPARAMCOUNT as its own "Wrong number of arguments" (450).
    expect("eight arguments are refused",
           n == 0x8002000E - 0x100000000 || n == 0x800A01C2 - 0x100000000, true);
    expect("and change nothing", calc.GetCalcResult(false), 4);
    n = 0;
    try {
      calc.QueryInterface();
    } catch (e) {
      n = e.number;
    }
    expect("QueryInterface is no name of the object", n, 0x800A01B6 - 0x100000000);
  },
  engineErrors: function () {
    var calc = newCalc();
    expectEngineError("5 *", function () { calc.Calculate(5, "*"); },
                      "Unary operation not allowed.");
    expect("empty after an error", calc.GetCalcResult(false), 0);
    expectEngineError("1 / 0", function () { calc.Calculate(1, 0, "/"); }, "Divide by zero.");
    calc.Calculate("1000000000000000");
    try {
      calc.GetCalcResult(true);
      failed++;
      WScript.Echo("FAIL 10^15 as currency: no error");
    } catch (e) {
      expect("10^15 does not fit currency", e.number, WEXL_E_CALC);
    }
    calc.Calculate("999999999999999", "-");
    expect("the calculator kept 10^15", calc.GetCalcResult(true), 1);
  }
};

for (var name in cases) {
  try {
    cases[name]();
  } catch (e) {
    failed++;
    WScript.Echo("FAIL " + name + ": unexpected error " + e.number + " " + e.description);
  }
}
WScript.Echo("jscript " + locale + ": " + passed + " checks passed, " + failed + " failed");
if (failed > 0 || passed == 0) WScript.Quit(1);
WScript.Echo("CALC-CLIENT-OK");

// WexlCalc from JScript: exact decimal arithmetic in Reverse Polish Notation.
// Register the DLLs first (register.cmd, or register.cmd /user), then run
//   cscript //nologo calc.js
// The 64-bit cscript uses x64\WexlCalc.dll, C:\Windows\SysWOW64\cscript.exe x86\WexlCalc.dll.
var calc = new ActiveXObject("WexlCalc.WexlUtlCalc.1");

// Operands, then the operator: up to seven items per call. GetCalcResult(true) returns the
// result (a Currency value, a number to JScript) and clears the calculator.
calc.Calculate(12.5, 2, "*");
WScript.Echo("12.5 * 2 = " + calc.GetCalcResult(true));

// Decimal, not binary floating point: 0.1 + 0.2 is exactly 0.3.
calc.Calculate(0.1, 0.2, "+");
WScript.Echo("0.1 + 0.2 = " + calc.GetCalcResult(true));

// One calculation may be spread over several calls; the stack carries over.
calc.Calculate(1, 3, "/");
calc.Calculate(3, "*");
WScript.Echo("1 / 3 * 3 = " + calc.GetCalcResult(true));

// An error of the engine is thrown: e.number is 0x800402C9 for every calculator error (as a
// signed number), e.description the engine's message. A failed Calculate leaves the
// calculator empty.
var WEXL_E_CALC = 0x800402C9;
try {
  calc.Calculate(1, 0, "/");
} catch (e) {
  var number = e.number < 0 ? e.number + 0x100000000 : e.number;
  if (number == WEXL_E_CALC) {
    WScript.Echo("Error 0x" + number.toString(16).toUpperCase() + ": " + e.description);
  } else {
    WScript.Echo("Unexpected error 0x" + number.toString(16).toUpperCase() + ": " +
                 e.description);
  }
}
WScript.Echo("after the error: " + calc.GetCalcResult(false));

' WexlCalc from VBScript: exact decimal arithmetic in Reverse Polish Notation.
' Register the DLLs first (register.cmd, or register.cmd /user), then run
'   cscript //nologo calc.vbs
' The 64-bit cscript uses x64\WexlCalc.dll, C:\Windows\SysWOW64\cscript.exe x86\WexlCalc.dll.
Option Explicit

Dim calc
Set calc = CreateObject("WexlCalc.WexlUtlCalc.1")

' Operands, then the operator: up to seven items per call. GetCalcResult(True) returns the
' result as a Currency value and clears the calculator for the next calculation.
calc.Calculate 12.5, 2, "*"
WScript.Echo "12.5 * 2 = " & calc.GetCalcResult(True)

' Decimal, not binary floating point: 0.1 + 0.2 is exactly 0.3.
calc.Calculate 0.1, 0.2, "+"
WScript.Echo "0.1 + 0.2 = " & calc.GetCalcResult(True)

' One calculation may be spread over several calls; the stack carries over.
calc.Calculate 1, 3, "/"
calc.Calculate 3, "*"
WScript.Echo "1 / 3 * 3 = " & calc.GetCalcResult(True)

' An error of the engine is an error of the call: trap it with On Error Resume Next and read
' Err.Number (&H800402C9 for every calculator error), Err.Source and Err.Description.
' A failed Calculate leaves the calculator empty.
Const WEXL_E_CALC = &H800402C9
On Error Resume Next
calc.Calculate 1, 0, "/"
If Err.Number = WEXL_E_CALC Then
  WScript.Echo "Error &H" & Hex(Err.Number) & " in " & Err.Source & ": " & Err.Description
ElseIf Err.Number <> 0 Then
  WScript.Echo "Unexpected error &H" & Hex(Err.Number) & ": " & Err.Description
End If
Err.Clear
On Error GoTo 0
WScript.Echo "after the error: " & calc.GetCalcResult(False)

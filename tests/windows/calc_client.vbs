' The calculator as a VBScript client sees it. Usage: cscript //nologo calc_client.vbs LOCALE
' LOCALE is "en-US" or "de-DE", the user locale Wine runs in (it decides how texts read).
' cscript reports nothing for an uncaught error, so every case traps its own errors, a failed
' check ends the script with status 1, and the last line says how many checks passed.
Option Explicit

Const WEXL_E_CALC = &H800402C9
Dim locale, passed, failed
locale = WScript.Arguments(0)
passed = 0
failed = 0

Sub Expect(what, actual, expected)
  If TypeName(actual) = TypeName(expected) And actual = expected Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & what & ": got " & TypeName(actual) & " " & actual & _
        ", expected " & TypeName(expected) & " " & expected
  End If
End Sub

' Runs a case; an error that escapes it is a failure of its own.
Sub Run(name, number, source, description)
  If number <> 0 Then
    failed = failed + 1
    WScript.Echo "FAIL " & name & ": unexpected error 0x" & Hex(number) & " from " & source & _
        ": " & description
  End If
End Sub

' Calls calc.Calculate with the arguments in args and checks the engine error it raises: its
' number, operation (Err.Source) and message (Err.Description).
Sub ExpectEngineError(what, calc, args, source, description)
  Dim n, s, d
  On Error Resume Next
  Select Case UBound(args)
    Case 0: calc.Calculate args(0)
    Case 1: calc.Calculate args(0), args(1)
    Case 2: calc.Calculate args(0), args(1), args(2)
  End Select
  n = Err.Number
  s = Err.Source
  d = Err.Description
  On Error GoTo 0
  Expect what & ": Err.Number", n, WEXL_E_CALC
  Expect what & ": Err.Source", s, source
  Expect what & ": Err.Description", d, description
End Sub

' The locale the script runs in is the one asked for (Wine takes it from LANG).
Sub UserLocale()
  If locale = "de-DE" Then
    Expect "1.5 as text in the user locale", CStr(1.5), "1,5"
  Else
    Expect "1.5 as text in the user locale", CStr(1.5), "1.5"
  End If
End Sub

Function NewCalc()
  Set NewCalc = CreateObject("WexlCalc.WexlUtlCalc.1")
End Function

Sub BothProgIDs()
  Dim progid, calc
  For Each progid In Array("WexlCalc.WexlUtlCalc.1", "WexlCalc.WexlUtlCalc")
    Set calc = CreateObject(progid)
    calc.Calculate 2, 3, "+"
    Expect progid & ": 2 3 +", calc.GetCalcResult(True), CCur(5)
    Expect progid & ": cleared", calc.GetCalcResult(False), CCur(0)
  Next
End Sub

Sub SpreadOverCalls()
  Dim calc
  Set calc = NewCalc()
  calc.Calculate 7
  calc.Calculate 2
  calc.Calculate "/"
  Expect "7 / 2 over three calls", calc.GetCalcResult(True), CCur(3.5)
  calc.Calculate 1, 2, 3, 4, 5, 6, 7
  calc.Calculate "+", "+", "+", "+", "+", "+"
  Expect "seven operands, six operators", calc.GetCalcResult(True), CCur(28)
End Sub

Sub NumbersOfEveryKind()
  Dim calc
  Set calc = NewCalc()
  calc.Calculate 1.25, 2, "*"
  Expect "double 1.25 * 2", calc.GetCalcResult(True), CCur(2.5)
  calc.Calculate CByte(200), CInt(-300), CLng(100000), "+", "+"
  Expect "byte, integer, long", calc.GetCalcResult(True), CCur(99900)
  calc.Calculate CSng(0.5), CDbl(-0.25), "-"
  Expect "single minus double", calc.GetCalcResult(True), CCur(0.75)
  calc.Calculate 2, 3, "/"
  Expect "2 / 3 to four decimals", calc.GetCalcResult(True), CCur(0.6667)
  calc.Calculate CCur("123456789012"), 0.3456, "+"
  Expect "a large currency", calc.GetCalcResult(True), CCur("123456789012") + CCur(0.3456)
  ' The calculator makes its currency result itself, so even the largest one comes out exact
  ' under Wine 8.0, whose own reading of text into currency goes through a double.
  Dim sep
  sep = "."
  If locale = "de-DE" Then sep = ","
  calc.Calculate CCur("922337203685477"), 0.5807, "+"
  Expect "the largest currency", CStr(calc.GetCalcResult(True)), "922337203685477" & sep & "5807"
End Sub

' A text longer than one character goes through the platform's currency reading in the user
' locale: in de-DE "," is the decimal separator and "." groups thousands.
Sub Strings()
  Dim calc
  Set calc = NewCalc()
  If locale = "de-DE" Then
    calc.Calculate "12,5", "2", "*"
  Else
    calc.Calculate "12.5", "2", "*"
  End If
  Expect "12.5 * 2 as texts", calc.GetCalcResult(True), CCur(25)
  If locale = "de-DE" Then
    calc.Calculate "12.5", "2", "*"
    Expect "12.5 in de-DE groups thousands", calc.GetCalcResult(True), CCur(250)
    calc.Calculate "1.000,5", "2", "*"
  Else
    calc.Calculate "1,000.5", "2", "*"
  End If
  Expect "thousands separator and decimals", calc.GetCalcResult(True), CCur(2001)
  calc.Calculate "1000000000000000", "999999999999999", "-"
  Expect "texts beyond currency are read by the engine", calc.GetCalcResult(True), CCur(1)
  calc.Calculate "", "5", "+"
  Expect "an empty text is 0", calc.GetCalcResult(True), CCur(5)
  calc.Calculate "-5", "-"
  Expect "-5 is a number, - the operator", calc.GetCalcResult(True), CCur(5)
End Sub

' Variables are passed by reference (VT_BYREF | VT_VARIANT) and come back unchanged.
Sub ByReference()
  Dim calc, a, b, s, c, r
  Set calc = NewCalc()
  a = 4
  b = 2.5
  s = "*"
  calc.Calculate a, b, s
  Expect "variables 4 2.5 *", calc.GetCalcResult(False), CCur(10)
  Expect "a unchanged", a, 4
  Expect "b unchanged", b, 2.5
  Expect "s unchanged", s, "*"
  c = True
  r = calc.GetCalcResult(c)
  Expect "Clear as a variable holding True", r, CCur(10)
  Expect "c unchanged", c, True
  Expect "cleared through the variable", calc.GetCalcResult(False), CCur(0)
End Sub

' An omitted argument or Empty ends the list: what follows is never looked at.
Sub OmittedAndEmpty()
  Dim calc
  Set calc = NewCalc()
  calc.Calculate 1, , 2
  Expect "1, omitted, 2", calc.GetCalcResult(True), CCur(1)
  calc.Calculate 1, Empty, 2
  Expect "1, Empty, 2", calc.GetCalcResult(True), CCur(1)
  calc.Calculate 1, Empty, "garbage"
  Expect "nothing after Empty is read", calc.GetCalcResult(True), CCur(1)
End Sub

Sub ResultWithAndWithoutClear()
  Dim calc
  Set calc = NewCalc()
  calc.Calculate 6, 7, "*"
  Expect "without Clear", calc.GetCalcResult(False), CCur(42)
  Expect "still there", calc.GetCalcResult(0), CCur(42)
  Expect "Clear given as 1", calc.GetCalcResult(1), CCur(42)
  Expect "gone", calc.GetCalcResult(False), CCur(0)
  Expect "a currency", TypeName(calc.GetCalcResult(False)), "Currency"
End Sub

Sub EngineErrors()
  Dim calc
  Set calc = NewCalc()
  ExpectEngineError "5 *", calc, Array(5, "*"), "ZUtlCalc::AddToStack", _
      "Unary operation not allowed."
  Expect "empty after an error", calc.GetCalcResult(False), CCur(0)
  ExpectEngineError "+ on nothing", calc, Array("+"), "ZUtlCalc::AddToStack", _
      "Operator not expected. No operands exist."
  calc.Calculate 8
  ExpectEngineError "1 / 0", calc, Array(1, 0, "/"), "ZUtlCalc::Divide", "Divide by zero."
  Expect "earlier operands gone too", calc.GetCalcResult(False), CCur(0)
  ExpectEngineError "a text that is no number", calc, Array("5x"), _
      "ZNumericString::FromString", "Decimal digit between 0 and 9 is expected."

  ' A result beyond currency fails in GetCalcResult and leaves the calculator as it was.
  calc.Calculate "1000000000000000"
  On Error Resume Next
  Dim r
  r = calc.GetCalcResult(True)
  Dim n
  n = Err.Number
  On Error GoTo 0
  Expect "10^15 does not fit currency", n, WEXL_E_CALC
  calc.Calculate "999999999999999", "-"
  Expect "the calculator kept 10^15", calc.GetCalcResult(True), CCur(1)
End Sub

' Arguments the object refuses itself, names it does not have, and an argument object whose
' value getter takes the calculator's result while Calculate reads its arguments.
Class ResultTaker
  Public calc
  Public taken
  Public Default Property Get Value
    taken = calc.GetCalcResult(True)
    Value = 10
  End Property
End Class

Sub DispatchPromises()
  Dim calc, n, taker
  Set calc = NewCalc()
  calc.Calculate 4
  On Error Resume Next
  calc.Calculate 1, 2, 3, 4, 5, 6, 7, 8
  n = Err.Number
  On Error GoTo 0
  ' VBScript reports DISP_E_BADPARAMCOUNT as its "Wrong number of arguments" (450).
  If n <> 450 And n <> &H8002000E Then WScript.Echo "  eight arguments gave " & n
  Expect "eight arguments are refused", n = 450 Or n = &H8002000E, True
  Expect "and change nothing", calc.GetCalcResult(False), CCur(4)
  On Error Resume Next
  calc.QueryInterface
  n = Err.Number
  On Error GoTo 0
  ' "Object doesn't support this property or method"
  Expect "QueryInterface is no name of the object", n, CLng(438)
  Set taker = New ResultTaker
  Set taker.calc = calc
  calc.Calculate 5, taker, "+"
  Expect "the getter took what stood before it", taker.taken, CCur(5)
  Expect "the call went on from what the getter left", calc.GetCalcResult(True), CCur(10)
End Sub

On Error Resume Next
UserLocale : Run "UserLocale", Err.Number, Err.Source, Err.Description : Err.Clear
BothProgIDs : Run "BothProgIDs", Err.Number, Err.Source, Err.Description : Err.Clear
SpreadOverCalls : Run "SpreadOverCalls", Err.Number, Err.Source, Err.Description : Err.Clear
NumbersOfEveryKind : Run "NumbersOfEveryKind", Err.Number, Err.Source, Err.Description : Err.Clear
Strings : Run "Strings", Err.Number, Err.Source, Err.Description : Err.Clear
ByReference : Run "ByReference", Err.Number, Err.Source, Err.Description : Err.Clear
OmittedAndEmpty : Run "OmittedAndEmpty", Err.Number, Err.Source, Err.Description : Err.Clear
ResultWithAndWithoutClear : Run "ResultWithAndWithoutClear", Err.Number, Err.Source, Err.Description : Err.Clear
EngineErrors : Run "EngineErrors", Err.Number, Err.Source, Err.Description : Err.Clear
DispatchPromises : Run "DispatchPromises", Err.Number, Err.Source, Err.Description : Err.Clear
On Error GoTo 0

WScript.Echo "vbscript " & locale & ": " & passed & " checks passed, " & failed & " failed"
If failed > 0 Or passed = 0 Then WScript.Quit 1
WScript.Echo "CALC-CLIENT-OK"

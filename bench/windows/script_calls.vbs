' The cost of a call from a script host: Calculate + GetCalcResult on the calculator against a
' property put + get on a Scripting.Dictionary, in rounds that take turns, in one process.
' Usage: cscript //nologo script_calls.vbs PAIRS ROUNDS
' Prints the time per pair of each and the ratio calculator / dictionary over all rounds.
Option Explicit

Dim pairs, rounds, calc, dict, r, i, x, t, tCalc, tDict
pairs = CLng(WScript.Arguments(0))
rounds = CLng(WScript.Arguments(1))
Set calc = CreateObject("WexlCalc.WexlUtlCalc.1")
Set dict = CreateObject("Scripting.Dictionary")
dict.Add "k", 0
tCalc = 0
tDict = 0
For r = 1 To rounds
  t = Timer
  For i = 1 To pairs
    calc.Calculate i
    x = calc.GetCalcResult(True)
  Next
  tCalc = tCalc + (Timer - t)
  t = Timer
  For i = 1 To pairs
    dict.Item("k") = i
    x = dict.Item("k")
  Next
  tDict = tDict + (Timer - t)
Next

Function Micro(seconds)
  Micro = FormatNumber(seconds * 1000000 / (pairs * rounds), 2, True, False, False)
End Function

WScript.Echo "vbscript: calculator pair " & Micro(tCalc) & " us, dictionary pair " & _
    Micro(tDict) & " us, ratio " & FormatNumber(tCalc / tDict, 2, True, False, False)

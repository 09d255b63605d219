// The automation options of the wexlcalc command.
#ifndef WEXLCALC_TOOLS_WEXLCALC_AUTOMATION_H_
#define WEXLCALC_TOOLS_WEXLCALC_AUTOMATION_H_

// When argv[1] is one of these options, runs it and returns the exit status (0 done, 1
// failed, 2 wrong usage); otherwise returns -1 and does nothing.
//   --register          registers the library this program is linked against
//   --unregister        removes that registration
//   --automation TOKEN  creates "WexlCalc.WexlUtlCalc.1" from the registry as a script host
//                       does, passes the tokens as strings through IDispatch and prints the
//                       currency result
// Failures print "wexlcalc: OPERATION: MESSAGE" on the standard error.
int WexlCalcAutomationMain(int argc, char** argv);

#endif  // WEXLCALC_TOOLS_WEXLCALC_AUTOMATION_H_

/*
 * Passes the library's load and unload on to the application object, which starts and stops
 * g_module.
 */
#include "server/wexl_calc_app.h"

#include "server/module.h"
#include "server/resource.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

WexlObjectMapEntry g_objectMap[] = {
    {&CLSID_WexlUtlCalc, IDR_WEXLUTLCALC, &WexlCreateUtlCalc, nullptr},
};

}  // namespace

CWexlCalcApp theApp;

BOOL CWexlCalcApp::InitInstance() {
  // The 1 is the entry count of g_objectMap and must grow with it.
  g_module.Init(g_objectMap, 1, &LIBID_WEXLCALCLib);
  return TRUE;
}

int CWexlCalcApp::ExitInstance() {
  g_module.Term();
  return 0;
}

void WexlDllProcessAttach() { theApp.InitInstance(); }

void WexlDllProcessDetach() { theApp.ExitInstance(); }

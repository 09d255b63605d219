// Resource IDs of the module, shared by WexlCalc.rc and the C++ sources.
#ifndef WEXLCALC_SERVER_RESOURCE_H_
#define WEXLCALC_SERVER_RESOURCE_H_

#define IDS_PROJNAME 100
#define IDR_WEXLUTLCALC 102

#endif  // WEXLCALC_SERVER_RESOURCE_H_

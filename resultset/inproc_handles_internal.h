// Process-wide table of the objects that in-process images and blob cells name by handle.
//
// Addresses are wider than the 32-bit fields that carry them, and a number read from an image
// must never be followed as an address. So the writer registers the object here and writes a
// handle; the reader claims it. A handle is valid for exactly one claim: an unknown, foreign or
// already claimed handle yields nothing and releases nothing. Handles run from 1 to 0x7FFFFFFF
// (0 means "none"), are never given to two live objects, and start at a per-process random
// value so that a handle from another process rarely names a live object here.
//
// Safe to use from several threads (one mutex); the objects themselves are not shared.
// Exported only so that the unit tests can reach it; no public header declares it.
#ifndef WEXLCALC_RESULTSET_INPROC_HANDLES_INTERNAL_H_
#define WEXLCALC_RESULTSET_INPROC_HANDLES_INTERNAL_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zptrarray.h"

class ZUtlResultRow;

typedef ZArray<char*, char*> ZBlobCarrier;

// Registers a row table handed over by an in-process image. The table owns nCount rows whose
// set had the column type string pszColTypes (copied). Returns the handle.
// REQUIRES: ppRows not null, nCount > 0.
WEXL_API LONG ZRegisterRowTable(ZUtlResultRow** ppRows, LONG nCount, const char* pszColTypes);

// Takes the row table of nHandle out of the table, when it was registered with exactly nCount
// rows and the column type string pszColTypes; the caller then owns it. Otherwise returns null
// and the table stays as it was.
WEXL_API ZUtlResultRow** ZClaimRowTable(LONG nHandle, LONG nCount, const char* pszColTypes);

// Registers a blob carrier (owned by the table from now on) and returns its handle.
WEXL_API LONG ZRegisterBlobCarrier(ZBlobCarrier* pCarrier);

// Destroys the live carrier of nHandle; returns false, and does nothing, for any other handle.
WEXL_API bool ZReleaseBlobCarrier(LONG nHandle);

#endif  // WEXLCALC_RESULTSET_INPROC_HANDLES_INTERNAL_H_

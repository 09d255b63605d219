// COM interfaces and definitions the automation face uses.
#ifndef WEXLCALC_COM_H_
#define WEXLCALC_COM_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#if !defined(_WIN32)

// The root interface, with the published vtable order.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are destroyed through Release, never through delete
};

#endif  // !_WIN32

#endif  // WEXLCALC_COM_H_

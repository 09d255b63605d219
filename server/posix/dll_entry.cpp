// The library's load and unload on POSIX, in place of DllMain, and its own file name.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "server/module_platform.h"
#include "server/wexl_calc_app.h"

namespace {

__attribute__((constructor)) void OnLoad() { WexlDllProcessAttach(); }

__attribute__((destructor)) void OnUnload() { WexlDllProcessDetach(); }

}  // namespace

// The path the module was loaded by, as the system's GetModuleFileName gives it: the
// versioned name that a library's soname link points to stays out of the registry, so that
// an update of the library keeps its registration. A relative path is made absolute.
bool WexlGetModuleFileName(std::string* pstrPath) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&WexlGetModuleFileName), &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return false;
  }
  if (info.dli_fname[0] == '/') {
    *pstrPath = info.dli_fname;
    return true;
  }
  char szReal[PATH_MAX];
  if (realpath(info.dli_fname, szReal) == nullptr) return false;
  *pstrPath = szReal;
  return true;
}

// The registrar: runs a registry script in registration or removal mode.
//
// The script language is the usual one of registrar scripts (server/WexlCalc.rgs):
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove %CLSID% = s 'WexlUtlCalc Class'
//       {
//         InprocServer32 = s '%MODULE%'
//         val Extra = s 'named value'
//       }
//     }
//   }
//
// A key is a name (bare or in single quotes, '' for a quote), optionally "= s 'default
// value'", optionally a block of subkeys and "val NAME = s 'value'" entries. Markers before a
// key: ForceRemove (the key is deleted with its subkeys before it is written, and removed
// whole on unregistration), NoRemove (never removed; its subkeys are processed), Delete (the
// key is deleted on registration). %NAME% is replaced by the replacement NAME, %% by %.
// Without a marker, unregistration removes the script's subkeys and values of a key, then
// the key itself unless something else gave it subkeys. Only HKCR (HKEY_CLASSES_ROOT) and
// string values are served.
#ifndef WEXLCALC_SERVER_REGISTRAR_H_
#define WEXLCALC_SERVER_REGISTRAR_H_

#include <map>
#include <string>

#include "server/registry.h"
#include "wexlcalc/platform.h"

class WexlRegistrar {
 public:
  void AddReplacement(const std::string& strName, const std::string& strValue);

  // Runs the script in registration (bRegister) or removal mode against pRegistry, without
  // committing: the caller commits it with whatever else belongs to the same registration.
  // The whole script is read before anything is changed: a malformed script leaves pRegistry
  // unchanged and fails with E_INVALIDARG, *pstrError saying why.
  HRESULT Run(const std::string& strScript, bool bRegister, WexlRegistry* pRegistry,
              std::string* pstrError) const;

 private:
  std::map<std::string, std::string> m_replacements;
};

#endif  // WEXLCALC_SERVER_REGISTRAR_H_

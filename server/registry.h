// HKEY_CLASSES_ROOT as the registrar sees it.
#ifndef WEXLCALC_SERVER_REGISTRY_H_
#define WEXLCALC_SERVER_REGISTRY_H_

#include <memory>
#include <string>

#include "wexlcalc/platform.h"

// A view of HKEY_CLASSES_ROOT with string values only. Key paths are relative to the root,
// their names separated by "\"; names compare without regard to ASCII case, as in the
// registry; texts are UTF-8. The value name "" is the key's default value.
//
// Changes are made in memory and take effect together at Commit; a registry that is not
// committed is left as it was.
class WexlRegistry {
 public:
  virtual ~WexlRegistry() = default;

  virtual bool KeyExists(const std::string& strKey) const = 0;
  virtual bool HasSubkeys(const std::string& strKey) const = 0;
  // False when the key or the value does not exist.
  virtual bool GetValue(const std::string& strKey, const std::string& strName,
                        std::string* pstrValue) const = 0;

  // Creates the key and its missing parents.
  virtual void CreateKey(const std::string& strKey) = 0;
  // Creates the key when needed.
  virtual void SetValue(const std::string& strKey, const std::string& strName,
                        const std::string& strValue) = 0;
  // Nothing happens when the key or value does not exist.
  virtual void DeleteValue(const std::string& strKey, const std::string& strName) = 0;
  // The key with all its subkeys and values.
  virtual void DeleteTree(const std::string& strKey) = 0;

  // Writes every change at once. REQUIRES: opened for writing.
  virtual HRESULT Commit() = 0;

  // Keeps what the tree at strKey holds now, so that Rollback gives it back even after
  // someone else changed it (the system's type library registration on Windows). Nothing
  // where every change goes through this object.
  virtual void Preserve(const std::string& strKey) = 0;
  // After a failure: the registry as it was found, as far as the platform allows. On POSIX
  // nothing is written before Commit succeeds, so nothing is left to undo; on Windows every
  // change is written as it is made, and is undone here, the newest first, together with the
  // trees named to Preserve. REQUIRES: opened for writing.
  virtual void Rollback() = 0;
};

// Opens HKEY_CLASSES_ROOT. With bWrite the registry is held against other writers until the
// object is destroyed. Fails (and gives no object) when the registry cannot be read; on
// POSIX the cause is kept for WexlComLastErrorText.
HRESULT WexlOpenClassesRoot(bool bWrite, std::unique_ptr<WexlRegistry>* ppRegistry);
// Opens the classes of the current user, where one without administrator rights registers
// (Windows: HKEY_CURRENT_USER\Software\Classes, seen through HKEY_CLASSES_ROOT by the user's
// processes). On POSIX our registry is the user's own already: the same as
// WexlOpenClassesRoot.
HRESULT WexlOpenUserClasses(bool bWrite, std::unique_ptr<WexlRegistry>* ppRegistry);

#endif  // WEXLCALC_SERVER_REGISTRY_H_

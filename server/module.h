// The server module: the object map, the lock count and the registration of the module, in
// place of a framework's module object.
#ifndef WEXLCALC_SERVER_MODULE_H_
#define WEXLCALC_SERVER_MODULE_H_

#include <atomic>
#include <string>

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"

class CWexlClassFactory;
class WexlRegistry;

// Creates an object of the class, aggregated when pUnkOuter is not null.
typedef HRESULT (*WexlCreatorFunc)(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// One creatable class of the module.
struct WexlObjectMapEntry {
  const CLSID* pclsid;
  UINT nRegistryResource;  // the REGISTRY resource with the class's registry script
  WexlCreatorFunc pfnCreator;
  // Created on the first request, cached until Term. Threads may race that request.
  std::atomic<CWexlClassFactory*> pFactory;
};

// The module's life: Init at load, Term at unload. The lock count counts living objects,
// LockServer locks and references handed out to the cached class factories; the module may
// be unloaded when it is 0. Lock, Unlock and GetClassObject may be called from any thread;
// the rest runs at load, unload or registration, on one thread.
class CWexlModule {
 public:
  constexpr CWexlModule() = default;

  // REQUIRES: pMap stays valid until Term; plibid names the module's type library.
  void Init(WexlObjectMapEntry* pMap, int cEntries, const GUID* plibid);
  // Releases the cached class factories and the type information held since its first use.
  void Term();

  // For objects and class-object references, which are balanced by construction.
  LONG Lock() { return ++m_nLockCount; }
  LONG Unlock() { return --m_nLockCount; }
  LONG GetLockCount() const { return m_nLockCount.load(); }

  // IClassFactory::LockServer, whose balance is the clients'. An unlock without a lock to give
  // back is ignored (false), so that a client that unlocks once too often cannot make the
  // module unloadable while objects live.
  void LockServer();
  bool UnlockServer();

  // The cached class factory of rclsid, made once however many threads ask first;
  // CLASS_E_CLASSNOTAVAILABLE for any other class or before Init.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

  // Runs every class's registry script (and registers the type library) from the module's
  // own file, or the reverse, as one change of the registry: on POSIX it is committed at once
  // or, after any failure, not at all. (The system registry of Windows takes each change as it
  // is made, the class keys before the type library's; after a failure they are undone and
  // the keys the type library's registration touches are restored.)
  // With bPerUser the same keys go to the current user's classes (WexlOpenUserClasses), the
  // type library's among them, as a user without administrator rights registers.
  HRESULT RegisterServer(bool bRegisterTypeLib, bool bPerUser = false);
  HRESULT UnregisterServer(bool bUnregisterTypeLib, bool bPerUser = false);

 private:
  HRESULT UpdateServer(bool bRegister, bool bTypeLib, bool bPerUser);
  HRESULT UpdateKeys(const std::string& strModule, bool bRegister, bool bTypeLib, bool bPerUser,
                     WexlRegistry* pRegistry);

  std::atomic<LONG> m_nLockCount{0};
  std::atomic<LONG> m_nServerLocks{0};  // the LockServer locks within m_nLockCount
  // Held only while a class factory is made. A flag, not a mutex, so that the module stays
  // constant-initialized (ready before any load-time code runs) on every platform.
  std::atomic_flag m_creatingFactory = ATOMIC_FLAG_INIT;
  WexlObjectMapEntry* m_pMap = nullptr;
  int m_cEntries = 0;
  const GUID* m_plibid = nullptr;
};

extern CWexlModule g_module;

#endif  // WEXLCALC_SERVER_MODULE_H_

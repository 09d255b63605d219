// Type information of the module's dual interface, read from the generated type library
// description in place of a compiled type library. It describes the dispatch view, as the
// system does for a dual interface behind IDispatch::GetTypeInfo: TKIND_DISPATCH, one
// FUNC_DISPATCH function per method, the [retval] parameter folded into the result type.
#include <atomic>
#include <new>

#include "server/dispatch.h"
#include "server/module.h"
#include "server/module_platform.h"
#include "server/type_library.h"

namespace {

int InParams(const WexlMethodInfo& method) {
  // Counts the parameters ahead of the [retval] one, which must come last for the count to be
  // right: two inputs and a [retval] give 2, and without a [retval] the result is cParams.
  // GetFuncDesc compares the two to tell whether there is a result.
  int n = 0;
  while (n < method.cParams && (method.pParams[n].wFlags & PARAMFLAG_FRETVAL) == 0) ++n;
  return n;
}

// One allocation for the description and the array it points to, so the pointer handed out is
// enough to free both. desc has to stay first, because ReleaseFuncDesc casts its address back to
// the block, and kWexlMaxParams has to cover the longest method, since the filling loop does not
// check it.
struct FuncDescBlock {
  FUNCDESC desc;
  ELEMDESC params[kWexlMaxParams];
};

// Keeps a reference to the interface description, not a copy, so that table must outlive the
// object. The module stays locked from construction to destruction.
class CWexlTypeInfo final : public ITypeInfo {
 public:
  explicit CWexlTypeInfo(const WexlInterfaceInfo& iface) : m_iface(iface) { g_module.Lock(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because m_nRef is gone after the delete.
    const ULONG n = --m_nRef;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (ppTypeAttr == nullptr) return E_INVALIDARG;
    // Value-initialised, so the fields not set below are zero. A failed allocation becomes an
    // HRESULT, since no exception may cross a COM call.
    TYPEATTR* pAttr = new (std::nothrow) TYPEATTR();
    if (pAttr == nullptr) return E_OUTOFMEMORY;
    pAttr->guid = *m_iface.piid;
    pAttr->memidConstructor = MEMBERID_NIL;
    pAttr->memidDestructor = MEMBERID_NIL;
    pAttr->typekind = TKIND_DISPATCH;
    pAttr->cFuncs = static_cast<WORD>(m_iface.cMethods);
    pAttr->cImplTypes = 1;
    // Three slots of IUnknown and four of IDispatch make 7, or 56 bytes with 8-byte pointers; the
    // interface's own methods are left out, as this is the dispatch view.
    pAttr->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));  // IDispatch's slots
    pAttr->cbAlignment = static_cast<WORD>(sizeof(void*));
    pAttr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    if (m_iface.bDual) pAttr->wTypeFlags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    *ppTypeAttr = pAttr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc == nullptr) return E_INVALIDARG;
    if (index >= static_cast<UINT>(m_iface.cMethods)) return TYPE_E_ELEMENTNOTFOUND;
    const WexlMethodInfo& method = m_iface.pMethods[index];
    FuncDescBlock* pBlock = new (std::nothrow) FuncDescBlock();
    if (pBlock == nullptr) return E_OUTOFMEMORY;
    FUNCDESC& desc = pBlock->desc;
    desc.memid = method.dispid;
    desc.lprgelemdescParam = pBlock->params;
    desc.funckind = FUNC_DISPATCH;
    desc.invkind = INVOKE_FUNC;
    desc.callconv = CC_STDCALL;
    // With two inputs and a [retval], cIn is 2 and method.cParams 3: the function is described
    // with two parameters and a VT_VARIANT result. Without a [retval] the counts are equal and the
    // result is VT_VOID.
    const int cIn = InParams(method);
    desc.cParams = static_cast<SHORT>(cIn);
    for (int i = 0; i < cIn; ++i) {
      pBlock->params[i].tdesc.vt = VT_VARIANT;
      pBlock->params[i].paramdesc.wParamFlags = method.pParams[i].wFlags;
      if (method.pParams[i].wFlags & PARAMFLAG_FOPT) ++desc.cParamsOpt;
    }
    desc.elemdescFunc.tdesc.vt = cIn < method.cParams ? VT_VARIANT : VT_VOID;
    *ppFuncDesc = &pBlock->desc;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                     UINT* pcNames) override {
    if (rgBstrNames == nullptr || pcNames == nullptr) return E_INVALIDARG;
    const WexlMethodInfo* pMethod = WexlDispFindMethod(m_iface, memid);
    if (pMethod == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    UINT n = 0;
    // The method's own name takes the first place and the parameters follow in order until the
    // array is full: with room for 2, the caller gets the method and its first parameter. The
    // caller must free the strings.
    if (n < cMaxNames) rgBstrNames[n++] = SysAllocString(pMethod->pszName);
    for (int i = 0; i < pMethod->cParams && n < cMaxNames; ++i) {
      rgBstrNames[n++] = SysAllocString(pMethod->pParams[i].pszName);
    }
    *pcNames = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                          MEMBERID* pMemId) override {
    return WexlDispGetIDsOfNames(m_iface, rgszNames, cNames, pMemId);
  }

  // pvInstance is the object's IWexlUtlCalc, a dual interface: the call goes through its
  // IDispatch::Invoke.
  HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (pvInstance == nullptr) return E_INVALIDARG;
    // A void pointer carries no type, so the caller has to pass one whose vtable starts with
    // IDispatch's; another interface of the object would be called through the wrong slots. The
    // object's Invoke must not come back here, or the two would call each other without end.
    return static_cast<IDispatch*>(pvInstance)
        ->Invoke(memid, IID_NULL, 0, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    const OLECHAR* pszName = m_iface.pszName;
    const OLECHAR* pszHelp = m_iface.pszHelp;
    // MEMBERID_NIL asks about the interface itself, another id about that method. Each output is
    // optional and is filled when its pointer is not null.
    if (memid != MEMBERID_NIL) {
      const WexlMethodInfo* pMethod = WexlDispFindMethod(m_iface, memid);
      if (pMethod == nullptr) return TYPE_E_ELEMENTNOTFOUND;
      pszName = pMethod->pszName;
      pszHelp = pMethod->pszHelp;
    }
    if (pBstrName != nullptr) *pBstrName = SysAllocString(pszName);
    if (pBstrDocString != nullptr) *pBstrDocString = SysAllocString(pszHelp);
    if (pdwHelpContext != nullptr) *pdwHelpContext = 0;
    if (pBstrHelpFile != nullptr) *pBstrHelpFile = nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (pImplTypeFlags == nullptr) return E_INVALIDARG;
    // Agrees with the single implemented type that GetTypeAttr reports in cImplTypes.
    if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = 0;
    return S_OK;
  }

  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }

  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
    // desc is the first member of its block.
    delete reinterpret_cast<FuncDescBlock*>(pFuncDesc);
  }

  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* /*pVarDesc*/) override {}

  // What the description does not hold: variables, referenced types, DLL entries, the
  // containing library.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** /*ppTComp*/) override { return E_NOTIMPL; }
  // The attributes report no variables, so each index is out of range, and ReleaseVarDesc has
  // nothing to free.
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT /*index*/, VARDESC** /*ppVarDesc*/) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT /*index*/, HREFTYPE* /*pRefType*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID /*memid*/, INVOKEKIND /*invKind*/,
                                        BSTR* /*pBstrDllName*/, BSTR* /*pBstrName*/,
                                        WORD* /*pwOrdinal*/) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE /*hRefType*/,
                                           ITypeInfo** /*ppTInfo*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID /*memid*/, INVOKEKIND /*invKind*/,
                                            PVOID* /*ppv*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* /*pUnkOuter*/, REFIID /*riid*/,
                                           PVOID* /*ppvObj*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID /*memid*/, BSTR* pBstrMops) override {
    if (pBstrMops != nullptr) *pBstrMops = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** /*ppTLib*/, UINT* /*pIndex*/) override {
    return E_NOTIMPL;
  }

 private:
  // Private, so that outside code has to go through Release and can neither delete the object nor
  // put it on the stack.
  ~CWexlTypeInfo() { g_module.Unlock(); }

  // Starts at 1 for the creator, so WexlLoadTypeInfo passes its result on without another AddRef.
  std::atomic<ULONG> m_nRef{1};
  const WexlInterfaceInfo& m_iface;
};

}  // namespace

HRESULT WexlLoadTypeInfo(REFIID riid, ITypeInfo** ppTypeInfo) {
  *ppTypeInfo = nullptr;
  // One interface is described; another id is refused, with *ppTypeInfo already null.
  if (riid != *kWexlTypeLib.pInterface->piid) return TYPE_E_ELEMENTNOTFOUND;
  *ppTypeInfo = new (std::nothrow) CWexlTypeInfo(*kWexlTypeLib.pInterface);
  return *ppTypeInfo != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Ours costs one small object per request and locks the module while it lives: none is held.
void WexlReleaseTypeInfo() {}

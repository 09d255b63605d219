// Any IDispatch::Invoke a client could send the calculator object: any DISPID and flags, any
// count of positional and named arguments, and arguments of every scalar type, by value or by
// reference, with any bits. The object answers with one of the protocol's HRESULTs, an engine
// error comes back as DISP_E_EXCEPTION with the calculator's failure code, a result is
// currency, and nothing stays alive after the object is released.
//
// Input: a sequence of calls. A call is a header of four bytes (DISPID selector, flags,
// argument count, named count), one byte per named argument (its DISPID), then per argument a
// type byte and eight value bytes; a text argument takes its length and bytes instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "server/com_test_util.h"
#include "wexlcalc/com.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

const VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2,    VT_I4,   VT_R4,      VT_R8,  VT_CY,
                          VT_DATE,  VT_BSTR, VT_ERROR, VT_BOOL, VT_DECIMAL, VT_I1,  VT_UI1,
                          VT_UI2,   VT_UI4,  VT_I8,    VT_UI8,  VT_INT,     VT_UINT};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
  bool Empty() const { return m_n == 0; }
  uint8_t Byte() {
    if (m_n == 0) return 0;
    --m_n;
    return *m_p++;
  }
  void Bytes(void* pOut, size_t n) {
    for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(pOut)[i] = Byte();
  }

 private:
  const uint8_t* m_p;
  size_t m_n;
};

// One argument with the storage a by-reference argument points into.
struct Argument {
  VARIANT value;   // the value, also what VT_BYREF | VT_VARIANT points to
  VARIANT passed;  // what the call gets
};

void ReadArgument(Reader* pIn, Argument* pArg) {
  VariantInit(&pArg->value);
  VariantInit(&pArg->passed);
  const uint8_t code = pIn->Byte();
  const VARTYPE vt = kTypes[(code & 0x3F) % kTypeCount];
  if (vt == VT_BSTR) {
    std::string strText(pIn->Byte() % 48, '\0');
    pIn->Bytes(&strText[0], strText.size());
    pArg->value.bstrVal = ZGetWBstrFromZBstr(strText.data(), static_cast<int>(strText.size()));
    if (pArg->value.bstrVal == nullptr) pArg->value.bstrVal = SysAllocString(OLESTR(""));
  } else if (vt == VT_DECIMAL) {
    pIn->Bytes(&pArg->value.decVal.Hi32, 12);
    pArg->value.decVal.scale = pIn->Byte();
    pArg->value.decVal.sign = pIn->Byte();
  } else {
    pIn->Bytes(&pArg->value.llVal, 8);
  }
  pArg->value.vt = vt;
  switch (code >> 6) {
    case 1:  // a reference to the value
      pArg->passed.vt = static_cast<VARTYPE>(VT_BYREF | vt);
      pArg->passed.byref = vt == VT_DECIMAL ? static_cast<void*>(&pArg->value.decVal)
                                            : static_cast<void*>(&pArg->value.llVal);
      break;
    case 2:  // a reference to the whole variant
      pArg->passed.vt = VT_BYREF | VT_VARIANT;
      pArg->passed.pvarVal = &pArg->value;
      break;
    default:
      pArg->passed = pArg->value;
  }
}

bool Expected(HRESULT hr) {
  switch (hr) {
    case S_OK:
    case DISP_E_EXCEPTION:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_BADVARTYPE:  // a VARTYPE no VARIANT holds, such as VT_BYREF | VT_EMPTY
      return true;
    default:
      return false;
  }
}

void Call(IDispatch* pDispatch, Reader* pIn) {
  const uint8_t selector = pIn->Byte();
  const DISPID dispid = (selector & 3) == 3 ? static_cast<int8_t>(selector) : (selector & 3);
  const WORD wFlags = pIn->Byte() & 0x0F;
  const UINT cArgs = pIn->Byte() % 10;
  const UINT cNamed = pIn->Byte() % (cArgs + 1);
  std::vector<DISPID> named(cNamed);
  for (DISPID& id : named) id = static_cast<int8_t>(pIn->Byte());
  std::vector<Argument> args(cArgs);
  for (Argument& arg : args) ReadArgument(pIn, &arg);
  std::vector<VARIANT> rgvarg;
  for (const Argument& arg : args) rgvarg.push_back(arg.passed);

  DISPPARAMS params = {rgvarg.empty() ? nullptr : rgvarg.data(),
                       named.empty() ? nullptr : named.data(), cArgs, cNamed};
  EXCEPINFO excep = {};
  VARIANT result;
  VariantInit(&result);
  UINT uArgErr = 0;
  const HRESULT hr =
      pDispatch->Invoke(dispid, IID_NULL, 0, wFlags, &params, &result, &excep, &uArgErr);
  if (!Expected(hr)) {
    std::fprintf(stderr, "Invoke(%ld, flags 0x%X, %u arguments, %u named) gave 0x%08lX\n",
                 static_cast<long>(dispid), wFlags, cArgs, cNamed,
                 static_cast<unsigned long>(static_cast<ULONG>(hr)));
    fuzz::Fail("an HRESULT outside the protocol");
  }
  if (hr == DISP_E_EXCEPTION && (excep.scode != WEXL_E_CALC || excep.bstrSource == nullptr ||
                                 excep.bstrDescription == nullptr)) {
    fuzz::Fail("an exception without the calculator's code, source and description");
  }
  if (hr == S_OK && dispid == 2 && result.vt != VT_CY) fuzz::Fail("a result that is no currency");
  if (hr == DISP_E_PARAMNOTFOUND && uArgErr >= cNamed) fuzz::Fail("puArgErr past the named ones");
  VariantClear(&result);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  for (Argument& arg : args) VariantClear(&arg.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IDispatch* pDispatch = WexlTestCreateCalculator();
  if (pDispatch == nullptr) fuzz::Fail("no calculator");
  Reader in(data, size);
  for (int nCalls = 0; !in.Empty() && nCalls < 64; ++nCalls) Call(pDispatch, &in);
  pDispatch->Release();
  if (DllCanUnloadNow() != S_OK) fuzz::Fail("something outlived the calculator");
  return 0;
}

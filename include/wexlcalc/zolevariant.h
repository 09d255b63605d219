// ZOleVariant, ZOleCurrency and ZVariantChangeType with the 8-bit text variant.
#ifndef WEXLCALC_ZOLEVARIANT_H_
#define WEXLCALC_ZOLEVARIANT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// The runtime's 8-bit text variant type. Its payload, in the pointer slot `pcVal`, is a
// runtime byte string (ZBinSysAllocStringByteLen) holding NUL-terminated UTF-8 text, owned by
// the variant; a null payload reads as the empty text. The platform's variant functions do
// not know this type: clear and copy such variants with ZVariantClear / ZVariantCopy.
constexpr VARTYPE VT_ZBSTR = 115;

// Frees what the variant owns (a type-115 byte string included) and leaves it VT_EMPTY.
// Returns the platform's VariantClear status for the other types.
WEXL_API HRESULT ZVariantClear(VARIANT* pVar);
// Deep copy into pDest (cleared first) that also copies type 115. On failure pDest is left
// VT_EMPTY and the status is returned.
WEXL_API HRESULT ZVariantCopy(VARIANT* pDest, const VARIANT* pSrc);

// Converts pSrc to type vt into pDest, as the platform's VariantChangeType does, but always in
// the calling thread's locale (VariantChangeTypeEx with GetThreadLocale()). Conversions to and
// from VT_ZBSTR go through VT_BSTR (UTF-8 <-> UTF-16). pDest may be pSrc (converted in place).
// On success pDest's old value is released; on failure pDest is left unchanged and the
// negative status returned. pErr is reserved for an error object and ignored (pass null).
//   VT_I4 1234 -> VT_ZBSTR "1234";  VT_ZBSTR "12,5" in de-DE -> VT_R8 12.5
//   VT_ZBSTR "abc" -> VT_I4: DISP_E_TYPEMISMATCH, pDest unchanged
WEXL_API HRESULT ZVariantChangeType(VARIANT* pDest, const VARIANT* pSrc, USHORT wFlags, VARTYPE vt,
                                    void* pErr);

// A currency value (CY: 64-bit integer in units of 1/10,000).
class ZOleCurrency {
 public:
  ZOleCurrency() { m_cur.int64 = 0; }
  ZOleCurrency(CY cySrc) : m_cur(cySrc) {}  // NOLINT(runtime/explicit): a CY is a currency

  operator CY() const { return m_cur; }  // NOLINT: reads as its CY

  CY m_cur;
};

// A VARIANT that owns its value: copying copies it deeply, destruction and assignment clear
// it (type 115 included). Failing allocations throw std::bad_alloc.
//
//   ZOleVariant v(42L, VT_I4);   ZOleVariant d(2.5);   ZOleVariant s(ZString("abc"));
class WEXL_API ZOleVariant : public VARIANT {
 public:
  ZOleVariant();  // VT_EMPTY
  // vtSrc VT_I4 (the default) or VT_ERROR keep the value; VT_BOOL stores VARIANT_TRUE for any
  // nonzero value; any other type gives VT_I4.
  explicit ZOleVariant(LONG lSrc, VARTYPE vtSrc = VT_I4);
  explicit ZOleVariant(double dblSrc);  // VT_R8
  // vtSrc VT_BSTR (UTF-16 copy of the UTF-8 text, NULs inside included) or VT_ZBSTR (a byte
  // string copy, read up to the first NUL).
  explicit ZOleVariant(const ZString& strSrc, VARTYPE vtSrc = VT_BSTR);
  explicit ZOleVariant(const char* pszSrc,
                       VARTYPE vtSrc = VT_BSTR);     // null reads as the empty text
  explicit ZOleVariant(const ZOleCurrency& curSrc);  // VT_CY
  explicit ZOleVariant(const DECIMAL& decSrc);       // VT_DECIMAL
  ZOleVariant(const VARIANT& varSrc);                // NOLINT(runtime/explicit): a deep copy
  ZOleVariant(const ZOleVariant& varSrc);
  ~ZOleVariant();

  ZOleVariant& operator=(const VARIANT& varSrc);
  ZOleVariant& operator=(const ZOleVariant& varSrc);

  // Releases the value (a type-115 byte string too) and leaves VT_EMPTY.
  void Clear();
  // Converts in place (or from pSrc when given) with ZVariantChangeType; returns its status.
  HRESULT ChangeType(VARTYPE vt, const VARIANT* pSrc = nullptr);
  // The UTF-8 text of a type-115 variant ("" for a null payload); null for other types.
  const char* GetZBstr() const;

 private:
  void SetText(const char* pszText, int nLength, VARTYPE vtSrc);
};

#endif  // WEXLCALC_ZOLEVARIANT_H_

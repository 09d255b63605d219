// COleVariant: a VARIANT that owns its value.
#ifndef WEXLCALC_COLEVARIANT_H_
#define WEXLCALC_COLEVARIANT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// A VARIANT with value semantics: it is a VARIANT (pass its address wherever a VARIANT* is
// expected), copying copies the value with VariantCopy (a BSTR is duplicated), and destruction
// releases it with VariantClear.
//
//   COleVariant a(OLESTR("12.5"));     -> VT_BSTR "12.5"
//   COleVariant b("12.5");             -> VT_BSTR "12.5" (UTF-8 text)
//   COleVariant c(LONG{7});            -> VT_I4 7
//   COleVariant d(LONG{7}, VT_I2);     -> VT_I2 7
//   COleVariant e(LONG{1}, VT_BOOL);   -> VT_BOOL VARIANT_TRUE
//   COleVariant f(2.5);                -> VT_R8 2.5
class WEXL_API COleVariant : public VARIANT {
 public:
  COleVariant();  // VT_EMPTY
  // A copy of the value (VariantCopy); a VT_BYREF source stays a reference to the same data.
  COleVariant(const VARIANT& varSrc);  // NOLINT(runtime/explicit): a VARIANT converts freely
  COleVariant(const COleVariant& varSrc);
  // VT_BSTR holding a copy of the text up to its NUL; a null text gives an empty string.
  COleVariant(const OLECHAR* pszSrc);  // NOLINT(runtime/explicit)
  // VT_BSTR holding the UTF-8 text converted to UTF-16; a null text gives an empty string.
  COleVariant(const char* pszSrc);  // NOLINT(runtime/explicit)
  // vtSrc is VT_I4 (the value), VT_I2 (its low 16 bits) or VT_BOOL (VARIANT_TRUE when not 0);
  // any other type is taken as VT_I4.
  COleVariant(LONG lSrc, VARTYPE vtSrc = VT_I4);  // NOLINT(runtime/explicit)
  COleVariant(double dblSrc);                     // NOLINT(runtime/explicit)
  COleVariant(CY cySrc);                          // NOLINT(runtime/explicit)
  ~COleVariant();

  COleVariant& operator=(const COleVariant& varSrc);
  COleVariant& operator=(const VARIANT& varSrc);

  // Releases the value; the variant is VT_EMPTY afterwards.
  void Clear();

  operator LPVARIANT() { return this; }             // NOLINT(runtime/explicit)
  operator const VARIANT*() const { return this; }  // NOLINT(runtime/explicit)
};

#endif  // WEXLCALC_COLEVARIANT_H_

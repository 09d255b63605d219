/*
 * Gives a VARIANT constructors, copying and a destructor, so that the object owns the text it
 * holds. Constructors initialise the VARIANT before setting its type and value. Copies and
 * assignments share one helper, and the destructor releases what remains.
 */
#include "wexlcalc/colevariant.h"

#include <cstring>

#include "platform/ole_text.h"

namespace {

// VariantCopy clears the destination first; Windows declares its source non-const.
void Copy(VARIANT* pDest, const VARIANT& varSrc) {
  VariantCopy(pDest, const_cast<VARIANT*>(&varSrc));
}

}  // namespace

COleVariant::COleVariant() { VariantInit(this); }

COleVariant::COleVariant(const VARIANT& varSrc) {
  // VariantCopy clears its destination, so the fields must be initialised before it reads them.
  VariantInit(this);
  Copy(this, varSrc);
}

COleVariant::COleVariant(const COleVariant& varSrc) {
  VariantInit(this);
  Copy(this, varSrc);
}

COleVariant::COleVariant(const OLECHAR* pszSrc) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = SysAllocString(pszSrc != nullptr ? pszSrc : OLESTR(""));
}

COleVariant::COleVariant(const char* pszSrc) {
  VariantInit(this);
  vt = VT_BSTR;
  const char* pszText = pszSrc != nullptr ? pszSrc : "";
  bstrVal = WexlAllocBstrFromUtf8(pszText, std::strlen(pszText));
}

COleVariant::COleVariant(LONG lSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc == VT_I2) {
    vt = VT_I2;
    // Keeps the low 16 bits: 70000 - 65536 gives 4464.
    iVal = static_cast<SHORT>(lSrc);
  } else if (vtSrc == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = lSrc != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I4;
    lVal = lSrc;
  }
}

COleVariant::COleVariant(double dblSrc) {
  VariantInit(this);
  vt = VT_R8;
  dblVal = dblSrc;
}

COleVariant::COleVariant(CY cySrc) {
  VariantInit(this);
  vt = VT_CY;
  cyVal = cySrc;
}

COleVariant::~COleVariant() {
  if (vt != VT_EMPTY) VariantClear(this);  // an empty one has nothing to release
}

COleVariant& COleVariant::operator=(const COleVariant& varSrc) {
  // The cast selects the VARIANT overload, which has the self-assignment check; without it this
  // operator would call itself endlessly.
  return *this = static_cast<const VARIANT&>(varSrc);
}

COleVariant& COleVariant::operator=(const VARIANT& varSrc) {
  if (&varSrc != this) Copy(this, varSrc);
  return *this;
}

void COleVariant::Clear() { VariantClear(this); }

// The OLE Automation types, constants and functions the library stands on.
//
// On Windows these are the system's own (<windows.h>, <oleauto.h>). Elsewhere the library
// carries its own implementation with the published names, values and layouts, so that the
// same sources build in both places. Only the POSIX half is defined here; its functions live
// in platform/posix/.
#ifndef WEXLCALC_PLATFORM_H_
#define WEXLCALC_PLATFORM_H_

#if defined(_WIN32)

// <windows.h> first: the others need its types.
#include <windows.h>

#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>
#define WEXL_STDAPI_(type) type STDAPICALLTYPE

// mingw-w64 declares the sources of these non-const, where the published declarations (and
// ours) take const VARIANTARG*; the overloads let the same calls build on both.
inline HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                 VARTYPE vt) {
  return VariantChangeType(pvargDest, const_cast<VARIANTARG*>(pvarSrc), wFlags, vt);
}
inline HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                                   USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, const_cast<VARIANTARG*>(pvarSrc), lcid, wFlags, vt);
}
inline HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  return VariantCopy(pvargDest, const_cast<VARIANTARG*>(pvargSrc));
}
inline HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  return VariantCopyInd(pvarDest, const_cast<VARIANTARG*>(pvargSrc));
}

#else  // !_WIN32

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wexlcalc/export.h"

// ---- Scalar types -----------------------------------------------------------------------
typedef int32_t LONG;  // 32-bit on every platform, as on Windows
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef char CHAR;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t __int64;
typedef float FLOAT;
typedef double DOUBLE;
typedef void* PVOID;
typedef void* LPVOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;

typedef LONG HRESULT;
typedef LONG SCODE;
typedef DWORD LCID;
typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef double DATE;

typedef char16_t OLECHAR;  // UTF-16 code unit, as WCHAR on Windows
typedef char16_t WCHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;  // points after a 4-byte byte count; NUL-terminated

#define OLESTR(str) u##str

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WEXL_STDAPI_(type) type

// ---- GUIDs ------------------------------------------------------------------------------
struct GUID {
  ULONG Data1;
  USHORT Data2;
  USHORT Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

// Sixteen bytes without padding: compared as two words.
inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualCLSID(a, b) ((a) == (b))

// ---- HRESULTs ---------------------------------------------------------------------------
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((ULONG)(sev) << 31) | ((ULONG)(fac) << 16) | ((ULONG)(code))))
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_ITF 4
#define FACILITY_DISPATCH 2
#define FACILITY_WIN32 7

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define DISP_E_BADCALLEE ((HRESULT)0x80020010L)
#define DISP_E_NOTACOLLECTION ((HRESULT)0x80020011L)
#define DISP_E_DIVBYZERO ((HRESULT)0x80020012L)

#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801DL)
#define TYPE_E_CANTLOADLIBRARY ((HRESULT)0x80029C4AL)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)

// ---- Locales ----------------------------------------------------------------------------
#define LOCALE_SYSTEM_DEFAULT ((LCID)0x0800)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_INVARIANT ((LCID)0x007F)
#define LOCALE_NEUTRAL ((LCID)0x0000)

// ---- VARTYPE ----------------------------------------------------------------------------
enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VERSIONED_STREAM = 73,
  VT_BSTR_BLOB = 0x0fff,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xffff,
  VT_ILLEGALMASKED = 0x0fff,
  VT_TYPEMASK = 0x0fff
};

// VariantChangeType(Ex) wFlags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80

// Var<To>From<From> dwFlags.
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#define VAR_VALIDDATE ((DWORD)0x00000004)
#define VAR_CALENDAR_HIJRI ((DWORD)0x00000008)
#define VAR_LOCALBOOL ((DWORD)0x00000010)
#define VAR_FORMAT_NOSUBSTITUTE ((DWORD)0x00000020)
#define VAR_FOURDIGITYEARS ((DWORD)0x00000040)
#define LOCALE_USE_NLS ((DWORD)0x10000000)
#define LOCALE_NOUSEROVERRIDE ((DWORD)0x80000000)

// ---- Value types ------------------------------------------------------------------------
// The published layouts name their members through anonymous structs and unions, which ISO C++
// leaves to the compilers: a consumer building with -pedantic (and -Werror) must not fail on
// them.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#pragma clang diagnostic ignored "-Wnested-anon-types"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif

// Currency: a 64-bit integer in units of 1/10,000.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};

// 96-bit unsigned mantissa with a power-of-ten scale (0..28) and a sign byte (0 or 0x80).
struct DECIMAL {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
};
#define DECIMAL_NEG ((BYTE)0x80)

struct IUnknown;
struct IDispatch;
struct IRecordInfo;
struct SAFEARRAY;
struct VARIANT;
typedef VARIANT VARIANTARG;

struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        struct {
          PVOID pvRecord;
          IRecordInfo* pRecInfo;
        };
      };
    };
    DECIMAL decVal;
  };
};
typedef VARIANT* LPVARIANT;
typedef VARIANTARG* LPVARIANTARG;

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Accessors of the published macros (V_VT(&v) and friends).
#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_I4(X) ((X)->lVal)
#define V_I2(X) ((X)->iVal)
#define V_UI1(X) ((X)->bVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_DECIMAL(X) ((X)->decVal)
#define V_ERROR(X) ((X)->scode)
#define V_VARIANTREF(X) ((X)->pvarVal)
#define V_BYREF(X) ((X)->byref)

// ---- Number parsing ---------------------------------------------------------------------
struct NUMPARSE {
  INT cDig;          // in: room in the digit buffer; out: digits written
  ULONG dwInFlags;   // NUMPRS_* the caller allows
  ULONG dwOutFlags;  // NUMPRS_* found
  INT cchUsed;       // characters consumed
  INT nBaseShift;    // 0, or 3/4 for octal/hex digits
  INT nPwr10;        // power of ten of the digit string
};

#define NUMPRS_LEADING_WHITE 0x0001
#define NUMPRS_TRAILING_WHITE 0x0002
#define NUMPRS_LEADING_PLUS 0x0004
#define NUMPRS_TRAILING_PLUS 0x0008
#define NUMPRS_LEADING_MINUS 0x0010
#define NUMPRS_TRAILING_MINUS 0x0020
#define NUMPRS_HEX_OCT 0x0040
#define NUMPRS_PARENS 0x0080
#define NUMPRS_DECIMAL 0x0100
#define NUMPRS_THOUSANDS 0x0200
#define NUMPRS_CURRENCY 0x0400
#define NUMPRS_EXPONENT 0x0800
#define NUMPRS_USE_ALL 0x1000
#define NUMPRS_STD 0x1FFF
#define NUMPRS_NEG 0x10000
#define NUMPRS_INEXACT 0x20000

#define VTBIT_I1 (1 << VT_I1)
#define VTBIT_UI1 (1 << VT_UI1)
#define VTBIT_I2 (1 << VT_I2)
#define VTBIT_UI2 (1 << VT_UI2)
#define VTBIT_I4 (1 << VT_I4)
#define VTBIT_UI4 (1 << VT_UI4)
#define VTBIT_I8 (1 << VT_I8)
#define VTBIT_UI8 (1 << VT_UI8)
#define VTBIT_R4 (1 << VT_R4)
#define VTBIT_R8 (1 << VT_R8)
#define VTBIT_CY (1 << VT_CY)
#define VTBIT_DECIMAL (1 << VT_DECIMAL)

// ---- Locale information -----------------------------------------------------------------
typedef DWORD LCTYPE;
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SCURRENCY 0x00000014
#define LOCALE_SMONDECIMALSEP 0x00000016
#define LOCALE_SMONTHOUSANDSEP 0x00000017
#define LOCALE_SPOSITIVESIGN 0x00000050
#define LOCALE_SNEGATIVESIGN 0x00000051
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_STIMEFORMAT 0x00001003
#define LOCALE_S1159 0x00000028
#define LOCALE_S2359 0x00000029
// Not a published LCTYPE: the language's words for true and false, kept with the locale.
#define WEXL_LOCALE_STRUE 0x7F000001
#define WEXL_LOCALE_SFALSE 0x7F000002

extern "C" {

// BSTRs: a 4-byte byte count, then the UTF-16 text, then a NUL code unit.
WEXL_API BSTR SysAllocString(const OLECHAR* psz);
WEXL_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
WEXL_API BSTR SysAllocStringByteLen(const char* psz, UINT len);
WEXL_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
WEXL_API void SysFreeString(BSTR bstr);
WEXL_API UINT SysStringLen(BSTR bstr);
WEXL_API UINT SysStringByteLen(BSTR bstr);

// Variants. A failed VariantCopy, VariantCopyInd or VariantChangeType(Ex) leaves the
// destination as it was, also when it is the source. VariantChangeType converts in the calling
// thread's locale (GetThreadLocale), VariantChangeTypeEx in the one given; a by-reference
// source converts from the value it points at into a by-value result.
//   VT_BSTR "1,5" -> VT_R8: 1.5 in de-DE, 15 in en-US;  VT_R8 1e15 -> VT_BSTR "1E+15"
//   VT_BOOL VARIANT_TRUE -> VT_BSTR "-1" (VARIANT_ALPHABOOL: "True"; VARIANT_LOCALBOOL: "Wahr")
WEXL_API void VariantInit(VARIANTARG* pvarg);
WEXL_API HRESULT VariantClear(VARIANTARG* pvarg);
WEXL_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
WEXL_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
WEXL_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                   VARTYPE vt);
WEXL_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                                     USHORT wFlags, VARTYPE vt);

// Number parsing shared by every text-to-number conversion. pnumprs->cDig is the room of
// rgbDig on input (never written beyond) and the digits returned on output.
//   "1,000" with NUMPRS_THOUSANDS -> digits [1], nPwr10 3;  "-0.51" -> [5,1], nPwr10 -2, NEG
//   "&HFF" with NUMPRS_HEX_OCT -> digits [15,15], nBaseShift 4
WEXL_API HRESULT VarParseNumFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags,
                                    NUMPARSE* pnumprs, BYTE* rgbDig);
WEXL_API HRESULT VarNumFromParseNum(NUMPARSE* pnumprs, BYTE* rgbDig, ULONG dwVtBits, VARIANT* pvar);

// Text to value: the grammar of VarParseNumFromStr under NUMPRS_STD, the whole text used.
//   VarI4FromStr("2.5") -> 2, ("3.5") -> 4 (half to even); ("2147483648") -> DISP_E_OVERFLOW
//   VarCyFromStr("0.00015") -> 0.0002 (half to even on the digits); VarR8FromStr(null) ->
//   DISP_E_TYPEMISMATCH; VarBoolFromStr("#TRUE#") -> VARIANT_TRUE; VarDateFromStr
//   ("2005-11-30 12:00:00") -> 38686.5 in every locale.
WEXL_API HRESULT VarI1FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, CHAR* pcOut);
WEXL_API HRESULT VarI2FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, SHORT* psOut);
WEXL_API HRESULT VarI4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, LONG* plOut);
WEXL_API HRESULT VarI8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, LONGLONG* pOut);
WEXL_API HRESULT VarUI1FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, BYTE* pbOut);
WEXL_API HRESULT VarUI2FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, USHORT* puiOut);
WEXL_API HRESULT VarUI4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONG* pulOut);
WEXL_API HRESULT VarUI8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONGLONG* pOut);
WEXL_API HRESULT VarR4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, FLOAT* pfltOut);
WEXL_API HRESULT VarR8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DOUBLE* pdblOut);
WEXL_API HRESULT VarCyFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, CY* pcyOut);
WEXL_API HRESULT VarDecFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut);
WEXL_API HRESULT VarBoolFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags,
                                VARIANT_BOOL* pboolOut);
WEXL_API HRESULT VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);

// Value to text, with the locale's decimal separator and no grouping.
//   VarBstrFromR8(3.141592653589793) -> "3.14159265358979"; (5.6789e-12) -> "5.6789E-12";
//   VarBstrFromR4(654322.23456f) -> "654322.3"; VarBstrFromCy(15000) -> "1.5" ("1,5" in
//   de-DE); VarBstrFromDate(38686.5) -> "11/30/2005 12:00:00 PM" in en-US; NaN -> error.
WEXL_API HRESULT VarBstrFromI1(CHAR cIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromI2(SHORT iVal, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromI4(LONG lIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromI8(LONGLONG i64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromUI1(BYTE bVal, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromUI2(USHORT uiIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromUI4(ULONG ulIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromUI8(ULONGLONG ui64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromR4(FLOAT fltIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WEXL_API HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

// Conversions between numeric types, BOOL and DATE, as the platform names them:
// X(To, ToType, From, FromType) declares HRESULT Var<To>From<From>(FromType in, ToType* out).
//   VarI4FromR8(2.5) -> 2 and VarI4FromR8(3.5) -> 4 (half to even); VarI4FromR8(2147483647.5)
//   -> DISP_E_OVERFLOW; VarCyFromR8(0.00015) -> 0.0001 (its exact binary value is below the
//   half; exact halves go to even);
//   VarDecFromR8(0.1) -> 0.1 (15 significant digits); VarBoolFromR8(-0.5) -> VARIANT_TRUE;
//   VarDecFromBool(1) -> -1; an invalid DECIMAL (scale > 28, sign not 0/0x80) -> E_INVALIDARG.
// Kept as written: a few conversions a line read better than the formatter's fill.
// clang-format off
#define WEXL_NUMERIC_CONVERSIONS(X) \
  X(I2, SHORT, I4, LONG) X(I2, SHORT, I8, LONGLONG) X(I2, SHORT, UI1, BYTE) \
  X(I2, SHORT, R4, FLOAT) X(I2, SHORT, R8, DOUBLE) X(I2, SHORT, Cy, CY) \
  X(I2, SHORT, Dec, const DECIMAL*) X(I2, SHORT, Bool, VARIANT_BOOL) X(I2, SHORT, Date, DATE) \
  X(I4, LONG, I2, SHORT) X(I4, LONG, I8, LONGLONG) X(I4, LONG, UI1, BYTE) \
  X(I4, LONG, R4, FLOAT) X(I4, LONG, R8, DOUBLE) X(I4, LONG, Cy, CY) \
  X(I4, LONG, Dec, const DECIMAL*) X(I4, LONG, Bool, VARIANT_BOOL) X(I4, LONG, Date, DATE) \
  X(I8, LONGLONG, I2, SHORT) X(I8, LONGLONG, I4, LONG) X(I8, LONGLONG, UI1, BYTE) \
  X(I8, LONGLONG, R4, FLOAT) X(I8, LONGLONG, R8, DOUBLE) X(I8, LONGLONG, Cy, CY) \
  X(I8, LONGLONG, Dec, const DECIMAL*) X(I8, LONGLONG, Bool, VARIANT_BOOL) \
  X(I8, LONGLONG, Date, DATE) \
  X(UI1, BYTE, I2, SHORT) X(UI1, BYTE, I4, LONG) X(UI1, BYTE, I8, LONGLONG) \
  X(UI1, BYTE, R4, FLOAT) X(UI1, BYTE, R8, DOUBLE) X(UI1, BYTE, Cy, CY) \
  X(UI1, BYTE, Dec, const DECIMAL*) X(UI1, BYTE, Bool, VARIANT_BOOL) X(UI1, BYTE, Date, DATE) \
  X(R4, FLOAT, I2, SHORT) X(R4, FLOAT, I4, LONG) X(R4, FLOAT, I8, LONGLONG) \
  X(R4, FLOAT, UI1, BYTE) X(R4, FLOAT, R8, DOUBLE) X(R4, FLOAT, Cy, CY) \
  X(R4, FLOAT, Dec, const DECIMAL*) X(R4, FLOAT, Bool, VARIANT_BOOL) X(R4, FLOAT, Date, DATE) \
  X(R8, DOUBLE, I2, SHORT) X(R8, DOUBLE, I4, LONG) X(R8, DOUBLE, I8, LONGLONG) \
  X(R8, DOUBLE, UI1, BYTE) X(R8, DOUBLE, R4, FLOAT) X(R8, DOUBLE, Cy, CY) \
  X(R8, DOUBLE, Dec, const DECIMAL*) X(R8, DOUBLE, Bool, VARIANT_BOOL) \
  X(R8, DOUBLE, Date, DATE) \
  X(Cy, CY, I2, SHORT) X(Cy, CY, I4, LONG) X(Cy, CY, I8, LONGLONG) X(Cy, CY, UI1, BYTE) \
  X(Cy, CY, R4, FLOAT) X(Cy, CY, R8, DOUBLE) X(Cy, CY, Dec, const DECIMAL*) \
  X(Cy, CY, Bool, VARIANT_BOOL) X(Cy, CY, Date, DATE) \
  X(Dec, DECIMAL, I2, SHORT) X(Dec, DECIMAL, I4, LONG) X(Dec, DECIMAL, I8, LONGLONG) \
  X(Dec, DECIMAL, UI1, BYTE) X(Dec, DECIMAL, R4, FLOAT) X(Dec, DECIMAL, R8, DOUBLE) \
  X(Dec, DECIMAL, Cy, CY) X(Dec, DECIMAL, Bool, VARIANT_BOOL) X(Dec, DECIMAL, Date, DATE) \
  X(Bool, VARIANT_BOOL, I2, SHORT) X(Bool, VARIANT_BOOL, I4, LONG) \
  X(Bool, VARIANT_BOOL, I8, LONGLONG) X(Bool, VARIANT_BOOL, UI1, BYTE) \
  X(Bool, VARIANT_BOOL, R4, FLOAT) X(Bool, VARIANT_BOOL, R8, DOUBLE) \
  X(Bool, VARIANT_BOOL, Cy, CY) X(Bool, VARIANT_BOOL, Dec, const DECIMAL*) \
  X(Bool, VARIANT_BOOL, Date, DATE) \
  X(Date, DATE, I2, SHORT) X(Date, DATE, I4, LONG) X(Date, DATE, I8, LONGLONG) \
  X(Date, DATE, UI1, BYTE) X(Date, DATE, R4, FLOAT) X(Date, DATE, R8, DOUBLE) \
  X(Date, DATE, Cy, CY) X(Date, DATE, Dec, const DECIMAL*) X(Date, DATE, Bool, VARIANT_BOOL)
// clang-format on

#define WEXL_DECLARE_NUMERIC(To, ToType, Src, SrcType) \
  WEXL_API HRESULT Var##To##From##Src(SrcType in, ToType* out);
WEXL_NUMERIC_CONVERSIONS(WEXL_DECLARE_NUMERIC)
#undef WEXL_DECLARE_NUMERIC

// Thread locale.
WEXL_API LCID GetThreadLocale(void);
WEXL_API BOOL SetThreadLocale(LCID locale);
WEXL_API LCID GetUserDefaultLCID(void);
WEXL_API int GetLocaleInfoW(LCID locale, LCTYPE lctype, OLECHAR* lpLCData, int cchData);
WEXL_API BOOL SetLocaleInfoW(LCID locale, LCTYPE lctype, const OLECHAR* lpLCData);

}  // extern "C"

#endif  // _WIN32

#endif  // WEXLCALC_PLATFORM_H_

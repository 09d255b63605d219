// VARIANT life cycle, thread locale and the basic text conversions through the published API
// only, so that the same tests can run against the system library on Windows.
#include <thread>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"
#include "wexlcalc/com.h"

namespace {

using wexl_test::Bstr;
using wexl_test::Ole;
using wexl_test::ScopedThreadLocale;
using wexl_test::SetBstr;
using wexl_test::Show;
using wexl_test::Text;
using wexl_test::Variant;

constexpr LCID kEnUs = 1033;
constexpr LCID kDeDe = 1031;

std::u16string LocaleInfo(LCID lcid, LCTYPE type) {
  OLECHAR buf[64];
  const int n = GetLocaleInfoW(lcid, type | LOCALE_NOUSEROVERRIDE, buf, 64);
  // The count includes the terminating NUL, hence n - 1. A failure gives a marker text, which no
  // table entry matches, so it shows up in the test output.
  return n > 0 ? Text(buf, static_cast<size_t>(n - 1)) : u"<failed>";
}

TEST(ThreadLocale, EachThreadKeepsItsOwnLocale) {
  ScopedThreadLocale german(kDeDe);
  EXPECT_EQ(kDeDe, GetThreadLocale());
  LCID other = 0;
  std::thread([&] {
    // The locale is read before it is set, so this is what the new thread started with. The join
    // below makes the value readable here without a race.
    other = GetThreadLocale();
    SetThreadLocale(1036);
  }).join();
  EXPECT_NE(1036u, other);  // a new thread starts from the default, not from this thread
  EXPECT_EQ(kDeDe, GetThreadLocale());
}

TEST(ThreadLocale, ReportsEntriesOfTheLocaleTable) {
  struct {
    LCID lcid;
    LCTYPE type;
    const char16_t* value;
  } cases[] = {
      {kEnUs, LOCALE_SDECIMAL, u"."},
      {kEnUs, LOCALE_STHOUSAND, u","},
      {kEnUs, LOCALE_SCURRENCY, u"$"},
      {kEnUs, LOCALE_SSHORTDATE, u"M/d/yyyy"},
      {kEnUs, LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
      {kEnUs, LOCALE_S1159, u"AM"},
      {kDeDe, LOCALE_SDECIMAL, u","},
      {kDeDe, LOCALE_STHOUSAND, u"."},
      {kDeDe, LOCALE_SCURRENCY, u"\u20ac"},
      {kDeDe, LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
      {kDeDe, LOCALE_STIMEFORMAT, u"HH:mm:ss"},
      {kDeDe, LOCALE_SMONDECIMALSEP, u","},
  };
  for (const auto& c : cases) {
    std::u16string expected = c.value;
    if (wexl_test::OnWine() && c.lcid == kDeDe && c.type == LOCALE_SSHORTDATE) {
      expected = u"d.M.yyyy";  // known difference of Wine 8.0's locale data
    }
    EXPECT_EQ(Show(expected), Show(LocaleInfo(c.lcid, c.type))) << c.lcid << " " << c.type;
  }
}

TEST(ThreadLocale, GetLocaleInfoReportsSizesAndRefusesShortBuffers) {
  // With no buffer the call reports the size needed: "." and the terminating NUL make 2.
  EXPECT_EQ(2, GetLocaleInfoW(kEnUs, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, nullptr, 0));
  OLECHAR one[1] = {0x7777};
  // "dd.MM.yyyy" needs 11 characters with its NUL, so a buffer of one is refused with 0.
  EXPECT_EQ(0, GetLocaleInfoW(kDeDe, LOCALE_SSHORTDATE | LOCALE_NOUSEROVERRIDE, one, 1));
}

// Counts references so that copies and clears can be checked.
struct CountedUnknown : IUnknown {
  // The first reference belongs to the test itself.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Nothing is deleted at zero: the object lives on the test's stack, and the count is read after
  // the variants are gone.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(Variant, CopyDuplicatesTextsAndCountsReferences) {
  Variant text;
  SetBstr(&text, std::u16string(u"a\0b", 3));  // an embedded NUL survives the copy
  Variant copy;
  ASSERT_EQ(S_OK, VariantCopy(&copy, &text));
  ASSERT_EQ(VT_BSTR, copy->vt);
  // Each variant frees its own string, so a shared pointer would be freed twice.
  EXPECT_NE(text->bstrVal, copy->bstrVal);
  EXPECT_EQ(std::u16string(u"a\0b", 3), Text(copy->bstrVal));

  CountedUnknown unk;
  {
    Variant object;
    object->vt = VT_UNKNOWN;
    object->punkVal = &unk;
    // The variant gives back one reference when it is cleared, so it must be given one first;
    // without this the count would end at 0.
    unk.AddRef();
    Variant copy2;
    ASSERT_EQ(S_OK, VariantCopy(&copy2, &object));
    // One reference each for the test, object and copy2; the end of the block takes the last two
    // back.
    EXPECT_EQ(3u, unk.refs);
  }
  EXPECT_EQ(1u, unk.refs);
}

// A BSTR made of an odd count of bytes ends with a NUL code unit inside it, so that whatever
// reads it up to its NUL (a copy, a conversion) stays within the string.
TEST(Variant, OddByteLengthTextsEndWithANulCodeUnit) {
  const char bytes[] = "1234567890";
  for (UINT n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    BSTR bstr = SysAllocStringByteLen(bytes, n);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringByteLen(bstr), n);
    EXPECT_EQ(reinterpret_cast<const char*>(bstr)[n], 0);
    EXPECT_EQ(bstr[(n + 1) / 2], 0);
    Variant text;
    text->vt = VT_BSTR;
    text->bstrVal = bstr;
    Variant copy;
    EXPECT_EQ(S_OK, VariantCopy(&copy, &text));
    Variant number;
    VariantChangeType(&number, &copy, 0, VT_CY);
  }
}

TEST(Variant, CopyKeepsReferencesAndCopyIndFollowsThem) {
  LONG x = 42;
  Variant ref;
  ref->vt = VT_I4 | VT_BYREF;
  ref->plVal = &x;
  Variant copy;
  ASSERT_EQ(S_OK, VariantCopy(&copy, &ref));
  EXPECT_EQ(VT_I4 | VT_BYREF, copy->vt);
  EXPECT_EQ(&x, copy->plVal);
  // The destination still holds the reference from VariantCopy, so this also covers replacing a
  // reference by the value behind it.
  ASSERT_EQ(S_OK, VariantCopyInd(&copy, &ref));
  EXPECT_EQ(VT_I4, copy->vt);
  EXPECT_EQ(42, copy->lVal);

  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_I4 | VT_BYREF;
  inner.plVal = &x;
  Variant outer;
  outer->vt = VT_VARIANT | VT_BYREF;
  // inner is itself a reference, which makes outer a reference to a reference.
  outer->pvarVal = &inner;
  // Known difference of Wine 8.0: it follows both references and copies the value.
  EXPECT_EQ(wexl_test::OnWine() ? S_OK : E_INVALIDARG, VariantCopyInd(&copy, &outer));
  // On a refusal this is the VT_I4 left by the VariantCopyInd above: a failed copy must not touch
  // its destination.
  EXPECT_EQ(VT_I4, copy->vt);
}

TEST(Variant, ClearRefusesAnInvalidTypeAndLeavesIt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = 0xff;
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&v));
  EXPECT_EQ(0xff, v.vt);
}

// Around the end of the types that own nothing: each by value is emptied, the flags and the
// types with no meaning are refused and left as they were.
TEST(Variant, ClearAroundTheTypesThatOwnNothing) {
  struct Case {
    VARTYPE vt;
    HRESULT hr;
    bool bPlatformOnly;  // the system's may judge these otherwise
  };
  const Case cases[] = {
      {VT_EMPTY, S_OK, false},
      {VT_NULL, S_OK, false},
      {VT_I2, S_OK, false},
      {VT_DATE, S_OK, false},
      {VT_BSTR, S_OK, false},      // a null text
      {VT_DISPATCH, S_OK, false},  // a null pointer
      {VT_I4 | VT_BYREF, S_OK, false},
      {VT_DATE | VT_BYREF, S_OK, false},
      {15, DISP_E_BADVARTYPE, false},
      {VT_EMPTY | VT_BYREF, DISP_E_BADVARTYPE, true},
      {VT_I4 | VT_ARRAY, DISP_E_BADVARTYPE, true},
      {VT_I4 | VT_VECTOR, DISP_E_BADVARTYPE, true},
      {VT_I4 | VT_RESERVED, DISP_E_BADVARTYPE, true},
      {VT_DATE | VT_RESERVED, DISP_E_BADVARTYPE, true},
      {VT_EMPTY | VT_RESERVED, DISP_E_BADVARTYPE, true},
  };
  for (const Case& c : cases) {
    if (c.bPlatformOnly && wexl_test::OnSystemLibrary()) continue;
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    v.llVal = 0;
    EXPECT_EQ(c.hr, VariantClear(&v)) << "type 0x" << std::hex << c.vt;
    EXPECT_EQ(c.hr == S_OK ? VARTYPE{VT_EMPTY} : c.vt, v.vt) << "type 0x" << std::hex << c.vt;
  }
}

struct TextCase {
  LCID lcid;
  const char16_t* text;
  VARTYPE vt;
  HRESULT hr;
  double value;  // R8 value, I4 value, or the CY as a decimal number
};

TEST(ChangeType, ReadsPlainTextsInTheGivenLocale) {
  // The overflow rows lie one step beyond the range: LONG ends at 2147483647 and CY at
  // 922337203685477.5807. In the German row "1.000" the point groups thousands, so the value is
  // 1000 and not 1.
  const TextCase cases[] = {
      {kEnUs, u"1234.5", VT_R8, S_OK, 1234.5},
      {kDeDe, u"1234,5", VT_R8, S_OK, 1234.5},
      {kEnUs, u"-17", VT_I4, S_OK, -17},
      {kDeDe, u"1.000", VT_I4, S_OK, 1000},
      {kEnUs, u"12.3456", VT_CY, S_OK, 12.3456},
      {kDeDe, u"-0,0001", VT_CY, S_OK, -0.0001},
      {kEnUs, u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {kEnUs, u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
      {kEnUs, u"922337203685477.5808", VT_CY, DISP_E_OVERFLOW, 0},
  };
  for (const TextCase& c : cases) {
    Variant src, dst;
    SetBstr(&src, c.text);
    const HRESULT hr = VariantChangeTypeEx(&dst, &src, c.lcid, 0, c.vt);
    EXPECT_EQ(c.hr, hr) << Show(c.text);
    if (hr != S_OK) {
      // dst is new in each round, so VT_EMPTY shows that the failed conversion stored nothing.
      EXPECT_EQ(VT_EMPTY, dst->vt);
      continue;
    }
    ASSERT_EQ(c.vt, dst->vt) << Show(c.text);
    // A CY counts ten-thousandths: "12.3456" is stored as 123456 and divided back for the
    // comparison.
    const double got = c.vt == VT_R8   ? dst->dblVal
                       : c.vt == VT_I4 ? dst->lVal
                                       : static_cast<double>(dst->cyVal.int64) / 10000;
    EXPECT_DOUBLE_EQ(c.value, got) << Show(c.text);
  }
}

TEST(ChangeType, WritesTextInTheCallingThreadsLocale) {
  Variant r8;
  r8->vt = VT_R8;
  r8->dblVal = 1234.5;
  Variant cy;
  cy->vt = VT_CY;
  cy->cyVal.int64 = -15000;
  Variant i4;
  i4->vt = VT_I4;
  // The lowest LONG is written as a subtraction because 2147483648 does not fit an int. It checks
  // that the sign is split off without overflow.
  i4->lVal = -2147483647 - 1;
  struct {
    LCID lcid;
    VARIANT* src;
    const char16_t* text;
  } cases[] = {
      {kEnUs, &r8, u"1234.5"}, {kDeDe, &r8, u"1234,5"},      {kEnUs, &cy, u"-1.5"},
      {kDeDe, &cy, u"-1,5"},   {kDeDe, &i4, u"-2147483648"},
  };
  // The system's VariantChangeType ignores the thread locale and follows the user default
  // (en-US in make test-windows): there every case gives the text of the en-US row.
  const bool bUserDefault = wexl_test::OnSystemLibrary();
  if (bUserDefault) {
    // The expected texts below hold only for this default, so with another one the test stops
    // here.
    ASSERT_EQ(kEnUs, GetUserDefaultLCID());
  }
  for (const auto& c : cases) {
    // VariantChangeType takes no LCID, so the thread's locale has to be set before the call.
    ScopedThreadLocale locale(c.lcid);
    Variant dst;
    ASSERT_EQ(S_OK, VariantChangeType(&dst, c.src, 0, VT_BSTR));
    ASSERT_EQ(VT_BSTR, dst->vt);
    std::u16string expected = c.text;
    if (bUserDefault) {
      // The text is taken from the en-US row of the same source. i4 has no such row and keeps its
      // own text, which contains no separator and is the same in both locales.
      for (const auto& en : cases) {
        if (en.lcid == kEnUs && en.src == c.src) expected = en.text;
      }
    }
    EXPECT_EQ(Show(expected), Show(Text(dst->bstrVal))) << c.lcid;
  }
}

TEST(ChangeType, InPlaceReplacesTheSourceOnlyOnSuccess) {
  Variant v;
  SetBstr(&v, u"12.5");
  // Source and destination are the same variant, so the text must be read before it is freed.
  ASSERT_EQ(S_OK, VariantChangeTypeEx(&v, &v, kEnUs, 0, VT_R8));
  EXPECT_EQ(VT_R8, v->vt);
  // 12.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(12.5, v->dblVal);
  ASSERT_EQ(S_OK, VariantChangeTypeEx(&v, &v, kEnUs, 0, VT_BSTR));
  EXPECT_EQ(u"12.5", Text(v->bstrVal));

  SetBstr(&v, u"twelve");
  const BSTR before = v->bstrVal;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeTypeEx(&v, &v, kEnUs, 0, VT_I4));
  EXPECT_EQ(VT_BSTR, v->vt);
  // The same pointer, not just an equal text: the failed conversion must neither free nor replace
  // the string.
  EXPECT_EQ(before, v->bstrVal);
}

}  // namespace

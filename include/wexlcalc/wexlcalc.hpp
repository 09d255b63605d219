// wexl: a header-only C++ companion of the library's interface (<wexlcalc/wexlcalc.h>), which
// it leaves as it is. The library throws errors as ZErr pointers and hands out raw owners;
// these turn them into what C++ code expects:
//
//   wexl::Evaluate("12.5 2 *")                          -> "25.0"
//   try { wexl::Evaluate("1 0 /"); }
//   catch (const std::exception& e) { e.what(); }       -> "ZUtlCalc::Divide: Divide by zero."
//
//   ZUtlRecord record;  ...
//   wexl::ByteString image = wexl::ByteString::Adopt(record.Serialize());
//   wexl::Call([&] { copy.Deserialize(image.data()); });  // a ZErr* becomes a wexl::Error
//
//   auto rs = wexl::Ref<ZUtlResultset>::Adopt(new ZUtlResultset("ls", 0));
//   auto nested = wexl::Ref<ZUtlResultset>::Share(rs->GetRecordPtr(0, 0));  // kept alive
//
// Needs C++17. Nothing here is exported: the header builds on the exported API only.
#ifndef WEXLCALC_WEXLCALC_HPP_
#define WEXLCALC_WEXLCALC_HPP_

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "wexlcalc/wexlcalc.h"

namespace wexl {

// A library error as a standard exception: the ZErr's code, operation (source), message and
// status. what() is "SOURCE: MESSAGE", as wexlcalc prints it. Copying never throws.
class Error : public std::runtime_error {
 public:
  Error(LONG nCode, const std::string& strSource, const std::string& strMessage,
        HRESULT hrStatus = 0)
      : std::runtime_error(strSource.empty() ? strMessage : strSource + ": " + strMessage),
        m_pTexts(std::make_shared<const Texts>(Texts{strSource, strMessage})),
        m_nCode(nCode),
        m_hrStatus(hrStatus) {}

  // The error a caught ZErr* stands for; deletes the ZErr on every path, also when copying
  // its texts runs out of memory (then std::bad_alloc leaves instead).
  static Error FromZErr(ZErr* pErr) {
    const std::unique_ptr<ZErr> pOwned(pErr);
    if (pErr == nullptr) return Error(0, std::string(), "A null ZErr was thrown.");
    return Error(pErr->GetErrorCode(), pErr->GetOperation(), pErr->GetErrorMessage(),
                 pErr->GetStatus());
  }

  // ZErr::kCalcError or ZErr::kRecordError for the library's own errors. LONG, as ZErr keeps
  // it: 32 bits on every platform.
  LONG code() const noexcept { return m_nCode; }
  // The failing operation, such as "ZUtlCalc::Divide".
  const std::string& source() const noexcept { return m_pTexts->strSource; }
  const std::string& message() const noexcept { return m_pTexts->strMessage; }
  // The HRESULT of a failed conversion; 0 when the error carries none.
  HRESULT status() const noexcept { return m_hrStatus; }

 private:
  struct Texts {
    std::string strSource;
    std::string strMessage;
  };
  std::shared_ptr<const Texts> m_pTexts;
  LONG m_nCode;
  HRESULT m_hrStatus;
};

// Calls f(args...) and returns what it returns; a ZErr* thrown out of it leaves as a
// wexl::Error (the ZErr is deleted). std::bad_alloc and every other exception pass unchanged.
template <typename F, typename... Args>
decltype(auto) Call(F&& f, Args&&... args) {
  try {
    return std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
  } catch (ZErr* pErr) {
    throw Error::FromZErr(pErr);
  }
}

// The one owner of a runtime byte string (the images of Serialize, GetSysStringAndClear,
// ZBinSysAllocStringByteLen), which it frees with ZBinSysFreeString. Move-only; empty (null)
// when default-made, moved from or released.
class ByteString {
 public:
  ByteString() noexcept = default;
  // Takes over pBytes, which may be null (Serialize gives null when memory runs out).
  static ByteString Adopt(char* pBytes) noexcept {
    ByteString bytes;
    bytes.m_pBytes = pBytes;
    return bytes;
  }
  ~ByteString() { reset(); }

  ByteString(ByteString&& other) noexcept : m_pBytes(other.release()) {}
  ByteString& operator=(ByteString&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;

  // The bytes (followed by a NUL that size() does not count); null when nothing is held.
  char* data() noexcept { return m_pBytes; }
  const char* data() const noexcept { return m_pBytes; }
  std::size_t size() const noexcept { return ZBinSysStringByteLen(m_pBytes); }
  bool empty() const noexcept { return size() == 0; }
  explicit operator bool() const noexcept { return m_pBytes != nullptr; }
  std::string_view view() const noexcept {
    return m_pBytes != nullptr ? std::string_view(m_pBytes, size()) : std::string_view();
  }

  // Hands the byte string to the caller, who frees it with ZBinSysFreeString (or passes it
  // to a call that takes it over, such as ZUtlRecord::DeserializeAndFree).
  char* release() noexcept {
    char* pBytes = m_pBytes;
    m_pBytes = nullptr;
    return pBytes;
  }
  // Frees the byte string held and takes over pBytes.
  void reset(char* pBytes = nullptr) noexcept {
    char* pOld = m_pBytes;
    m_pBytes = pBytes;
    if (pOld != pBytes) ZBinSysFreeString(pOld);
  }

 private:
  char* m_pBytes = nullptr;
};

namespace detail {
template <typename T, typename = void>
struct IsCounted : std::false_type {};
template <typename T>
struct IsCounted<
    T, std::void_t<decltype(std::declval<T&>().AddRef()), decltype(std::declval<T&>().Release())>>
    : std::true_type {};
}  // namespace detail

// Holds one counted reference of a result set (or of any object with AddRef and Release):
// a copy takes a reference of its own, destruction and reset() give it back, so the object
// lives while a Ref holds it. A ZUtlParamSet is not counted: it has one owner (hold it in a
// std::unique_ptr), and a Ref can share the result set it carries (GetResultset).
template <typename T>
class Ref {
  static_assert(detail::IsCounted<T>::value,
                "wexl::Ref holds objects counted by AddRef and Release, such as ZUtlResultset");

 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}  // NOLINT(runtime/explicit): an empty Ref

  // Takes over a reference the caller holds, such as the one of a set fresh from new.
  static Ref Adopt(T* p) noexcept {
    Ref ref;
    ref.m_p = p;
    return ref;
  }
  // Takes a reference of its own (AddRef) on a borrowed object, such as the nested set that
  // GetRecordPtr returns; p may be null.
  static Ref Share(T* p) {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }

  ~Ref() { reset(); }
  Ref(const Ref& other) : m_p(other.m_p) {
    if (m_p != nullptr) m_p->AddRef();
  }
  Ref(Ref&& other) noexcept : m_p(other.release()) {}
  Ref& operator=(const Ref& other) {
    Ref copy(other);
    swap(copy);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    Ref moved(std::move(other));
    swap(moved);
    return *this;
  }

  T* get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  T& operator*() const noexcept { return *m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  // Gives the reference back (Release); the Ref is empty afterwards.
  void reset() noexcept {
    T* p = m_p;
    m_p = nullptr;
    if (p != nullptr) p->Release();
  }
  // Hands the reference to the caller, who gives it back with Release.
  T* release() noexcept {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void swap(Ref& other) noexcept { std::swap(m_p, other.m_p); }

 private:
  T* m_p = nullptr;
};

// A new counted object, held: wexl::MakeRef<ZUtlResultset>("ls", 0).
template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Evaluates an RPN expression, tokens separated by blanks (spaces, tabs, line ends), as many as
// it has, on an engine of the given precision and scale, and returns the top value as
// `wexlcalc --diag` prints it ("0" when no value is left):
//
//   Evaluate("1 3 / 3 *")        -> "0.9999999999"
//   Evaluate("1 3 /", 20, 2)     -> "0.33"
//
// Tokens are read as they stand, with "." as the decimal point in every locale. Errors are
// wexl::Error: the engine's own, and from "wexl::Evaluate" a precision outside 1 to 42, a
// scale outside 0 to precision - 1 (where the engine would give texts without a point or
// lose digits), an expression holding a NUL byte and a token of 2 GiB or more.
// std::bad_alloc when memory runs out.
inline std::string Evaluate(std::string_view strRpn, int nPrecision = 42, int nScale = 10) {
  constexpr const char* kSource = "wexl::Evaluate";
  if (nPrecision < 1 || nPrecision > 42) {
    throw Error(ZErr::kCalcError, kSource, "The precision must lie between 1 and 42.");
  }
  if (nScale < 0 || nScale >= nPrecision) {
    throw Error(ZErr::kCalcError, kSource,
                "The scale must lie between 0 and the precision minus 1.");
  }
  if (strRpn.find('\0') != std::string_view::npos) {
    throw Error(ZErr::kCalcError, kSource, "The expression holds a NUL byte.");
  }
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  ZUtlCalc calc(nPrecision, nScale);
  COleVariant args[7];
  std::size_t nPos = strRpn.find_first_not_of(kBlanks);
  // Seven tokens per Calc call, the most it takes; the engine keeps its stack between calls.
  while (nPos != std::string_view::npos) {
    COleVariant* p[7] = {};
    for (int i = 0; i < 7 && nPos != std::string_view::npos; ++i) {
      const std::size_t nEnd = std::min(strRpn.find_first_of(kBlanks, nPos), strRpn.size());
      if (nEnd - nPos > static_cast<std::size_t>(INT_MAX)) {
        throw Error(ZErr::kCalcError, kSource, "A token is longer than the engine can read.");
      }
      args[i].Clear();
      args[i].bstrVal = ZGetWBstrFromZBstr(strRpn.data() + nPos, static_cast<int>(nEnd - nPos));
      // A null BSTR would read as an empty text, the number 0.
      if (args[i].bstrVal == nullptr) throw std::bad_alloc();
      args[i].vt = VT_BSTR;
      p[i] = &args[i];
      nPos = strRpn.find_first_not_of(kBlanks, nEnd);
    }
    Call([&] { calc.Calc(p[0], p[1], p[2], p[3], p[4], p[5], p[6]); });
  }
  return Call([&] {
    const ZString strTop = calc.DiagInfo(0, 0);
    return std::string(static_cast<const char*>(strTop),
                       static_cast<std::size_t>(strTop.GetLength()));
  });
}

}  // namespace wexl

#endif  // WEXLCALC_WEXLCALC_HPP_

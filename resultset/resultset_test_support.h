// Small helpers shared by the result set and parameter set tests.
#ifndef WEXLCALC_RESULTSET_RESULTSET_TEST_SUPPORT_H_
#define WEXLCALC_RESULTSET_RESULTSET_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>

#include "runtime/zerr_test_util.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

// Runs fn, which must raise the record error with exactly this operation and message.
template <class Fn>
void ExpectRecordError(Fn&& fn, const char* pszOperation, const char* pszMessage) {
  ExpectZErr(fn, ZErr::kRecordError, pszOperation, pszMessage);
}

constexpr const char* kIllegalImage = "Illegal image";
constexpr const char* kDeserializeOp = "ZUtlResultset::Deserialize";

// Owns a byte string returned by a serializer.
class OwnedImage {
 public:
  explicit OwnedImage(char* pImage) : m_pImage(pImage) {}
  ~OwnedImage() { ZBinSysFreeString(m_pImage); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  const char* get() const { return m_pImage; }
  std::string str() const { return m_pImage; }
  UINT ByteLen() const { return ZBinSysStringByteLen(m_pImage); }

 private:
  char* m_pImage;
};

// Sets ZUtlResultset::m_nInproc for the life of a scope.
class InprocMode {
 public:
  explicit InprocMode(LONG nMode) : m_nSaved(ZUtlResultset::m_nInproc) {
    ZUtlResultset::m_nInproc = nMode;
  }
  ~InprocMode() { ZUtlResultset::m_nInproc = m_nSaved; }
  InprocMode(const InprocMode&) = delete;
  InprocMode& operator=(const InprocMode&) = delete;

 private:
  LONG m_nSaved;
};

// The documented images (doc/resultset-image.md), without their closing NUL: the worked
// example (columns "ls", one row holding 7 and "ab") and an empty set of type "l".
inline const std::string kLsExampleImage =
    std::string("Head") + "AAAAAAAB" + "ls\x01" + "\x01" + "AAAAAAAH" + "ab\x01" + "Tail";
inline const std::string kEmptyLImage = std::string("Head") + "AAAAAAAA" + "l\x01" + "Tail";

// The one-row set of the worked example: columns "ls", row (7, "ab").
inline void FillLsExample(ZUtlResultset& rs) {
  rs.Initialize("ls", 0);
  rs.SetLong(0, 0, 7);
  rs.SetString(0, 1, "ab");
}

#endif  // WEXLCALC_RESULTSET_RESULTSET_TEST_SUPPORT_H_

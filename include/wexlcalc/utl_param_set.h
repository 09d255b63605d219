// ZUtlParamSet: an ordered list of typed values carried on a result set.
#ifndef WEXLCALC_UTL_PARAM_SET_H_
#define WEXLCALC_UTL_PARAM_SET_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zstring.h"

// A cursor over a result set of 64 wildcard columns: position k lives in row k / 64, column
// k % 64, and takes the type of the value written there. The sender appends with SetNext, the
// receiver reads back in the same order with GetNext after Deserialize (or Rewind).
//
//   ZUtlParamSet p;  p.SetNext(LONG{7});  p.SetNext("ab");
//   p.Serialize()  -> "HeadAAAAAAAB" + 64 "x" + "\x01" + "ls" + 62 "x" + "\x01AAAAAAAHab\x01Tail"
//
// Every call that reads or writes a value moves the cursor on by one only when it succeeds; a
// failed call leaves the cursor where it was, so the position can be retried with the right
// type. Errors are those of ZUtlResultset: a read beyond the last row, "The given row and column
// numbers are invalid." from "ZUtlResultset::GetCell"; a read of a position never written or of
// another type, "Invalid column data type." from "ZUtlResultRow::GetCell".
// Not thread-safe: one thread uses a parameter set at a time.
class WEXL_API ZUtlParamSet {
 public:
  ZUtlParamSet();
  virtual ~ZUtlParamSet();  // releases its reference on the result set

  ZUtlParamSet(const ZUtlParamSet&) = delete;
  ZUtlParamSet& operator=(const ZUtlParamSet&) = delete;

  // Cursor back to 0; the values stay, and later writes replace them in order.
  void Rewind();
  LONG GetCursor() const { return m_nCursor; }
  // The result set that holds the values, borrowed.
  ZUtlResultset* GetResultset() const { return m_pResultset; }

  void SetNext(LONG nValue);
  // A copy of the text (up to 0x01); null stores an absent text.
  void SetNext(const char* pszValue);
  void SetNext(double dblValue);
  void SetNextDate(DATE dtValue);
  // Moves the rows of pRs into a nested set held by the position; pRs stays the caller's, with
  // its columns and no rows. REQUIRES: pRs not null.
  void SetNext(ZUtlResultset* pRs);

  void GetNext(LONG& nValue);
  // Borrowed text, null for an absent text; valid until the position is written again.
  void GetNext(const char*& pszValue);
  void GetNext(ZString& strValue);  // an absent text gives ""
  void GetNext(double& dblValue);
  void GetNextDate(DATE& dtValue);
  // Borrowed nested set, no reference taken; null when the position holds none.
  void GetNext(ZUtlResultset*& pRs);

  // The result set's image; the cursor stays. The caller frees it with ZBinSysFreeString.
  char* Serialize();
  // Cursor 0, then the result set's SerializeAndPurge: in in-process mode the values leave with
  // the image. The caller frees it with ZBinSysFreeString.
  char* SerializeAndPurge();
  // Replaces the values with the image's and sets the cursor to 0; when reading fails, the
  // cursor stays (the values are as ZUtlResultset::Deserialize leaves them).
  void Deserialize(const char* pImage);

  static constexpr LONG kColumns = 64;

 private:
  LONG Row() const { return m_nCursor >> 6; }
  LONG Col() const { return m_nCursor & 63; }

  ZUtlResultset* m_pResultset;
  LONG m_nCursor;
};

#endif  // WEXLCALC_UTL_PARAM_SET_H_

// wexl-image: JSON documents built into trees through the library and written by its writers.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "tools/wexl_image.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace wexl_image {

namespace {

// Record names and runtime classes keep 31 bytes, column names 63; longer ones would be cut.
constexpr size_t kMaxRecordName = 31;
constexpr size_t kMaxColumnName = 63;

// A path deep in a tree is shortened to its last members, so that the error stays one line.
[[noreturn]] void Fail(const std::string& path, const std::string& message) {
  // The root document has the empty path, which prints as "document". A path of 100 bytes prints
  // as "..." and its last 80 bytes; the cut counts bytes, so the text may start in the middle of a
  // member name.
  constexpr size_t kMaxPath = 80;
  const std::string where = path.empty()              ? std::string("document")
                            : path.size() <= kMaxPath ? path
                                                      : "..." + path.substr(path.size() - kMaxPath);
  throw ToolError(where + ": " + message);
}

// Trees nested deeper than the library's readers go are refused before they can exhaust the
// stack (both readers stop at the same depth).
class NestingGuard {
 public:
  explicit NestingGuard(const std::string& path) {
    // The count includes the guard being made, so the document itself is level 1 and kMaxNesting
    // more levels may lie below it.
    if (++s_nDepth > ZUtlResultset::kMaxNesting + 1) {
      // A constructor that throws never gets its destructor run, so the count is taken back by
      // hand. Without this, every refused tree would lower the limit for the next one.
      --s_nDepth;
      Fail(path, "nested deeper than the library reads");
    }
  }
  ~NestingGuard() { --s_nDepth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  // One plain counter serves both BuildRecord and BuildResultset, so trees must be built by one
  // thread at a time.
  static int s_nDepth;
};

int NestingGuard::s_nDepth = 0;

// Runs f; an error of the library becomes a ToolError naming path.
template <class F>
void AtPath(const std::string& path, F f) {
  // Only a ZErr pointer is caught. A ToolError from deeper down passes through unchanged, so with
  // nested calls the innermost, most exact path is the one reported.
  try {
    f();
  } catch (ZErr* pErr) {
    Fail(path, TakeErrorText(pErr));
  }
}

// Refuses members outside keys, so a misspelt name is reported instead of being ignored. Missing
// members pass here; callers meet them as the null that Member returns and decide whether that is
// allowed.
void RequireObject(const Json& value, const std::string& path,
                   std::initializer_list<const char*> keys) {
  if (!value.is_object()) Fail(path, "expected an object");
  for (const auto& item : value.items()) {
    bool bKnown = false;
    for (const char* pszKey : keys) bKnown = bKnown || item.key() == pszKey;
    if (!bKnown) Fail(path, "unknown member \"" + item.key() + "\"");
  }
}

const Json& RequireArray(const Json& value, const std::string& path) {
  if (!value.is_array()) Fail(path, "expected an array");
  return value;
}

// The member, or null when it is absent.
const Json& Member(const Json& object, const char* pszKey) {
  // A single static null gives the returned reference something lasting to refer to. Callers
  // cannot tell an absent member from one written as null, and both are treated alike throughout.
  static const Json kNull;
  auto it = object.find(pszKey);
  return it != object.end() ? *it : kNull;
}

LONG LongFromJson(const Json& value, const std::string& path) {
  if (value.is_number_integer()) {
    const int64_t n = value.get<int64_t>();
    // An unsigned number is compared as uint64_t because one above INT64_MAX turns negative in n:
    // 18446744073709551615 would become -1 and pass the signed test. Numbers written with a
    // fraction, even 3.0, do not get this far.
    if (value.is_number_unsigned() ? value.get<uint64_t>() <= INT32_MAX
                                   : n >= INT32_MIN && n <= INT32_MAX) {
      return static_cast<LONG>(n);
    }
  }
  Fail(path, "expected a 32-bit signed number");
}

// JSON has no number for infinity or NaN, so these three come as strings; any other string fails.
double DoubleFromJson(const Json& value, const std::string& path) {
  if (value.is_number()) return value.get<double>();
  if (value == "inf") return HUGE_VAL;
  if (value == "-inf") return -HUGE_VAL;
  if (value == "nan") return std::nan("");
  Fail(path, "expected a number, \"inf\", \"-inf\" or \"nan\"");
}

// A text of the image: no NUL (which ends every text), and for result sets no 0x01 (which
// ends their fields), at most nMax bytes.
std::string TextFromJson(const Json& value, const std::string& path, bool bResultset,
                         size_t nMax = std::string::npos) {
  const std::string text = BytesFromJson(value, path);
  if (text.find('\0') != std::string::npos) Fail(path, "a text cannot hold the byte 0");
  if (bResultset && text.find('\x01') != std::string::npos) {
    Fail(path, "a result set text cannot hold the byte 0x01");
  }
  if (text.size() > nMax) Fail(path, "longer than " + std::to_string(nMax) + " bytes");
  return text;
}

// Compares the class bits alone, so types that carry further bits still count as strings, records
// or byte strings. BuildRecord relies on that to tell the plain types of these classes from their
// variants.
bool IsOwningClass(LONG nType) {
  const LONG nClass = nType & REC_CLASS_MASK;
  return nClass == REC_CLASS_STRING || nClass == REC_CLASS_RECORD || nClass == REC_CLASS_ZBSTR;
}

// Declared ahead because SetRecordCell and BuildRecord call each other for nested records.
void BuildRecord(RecordTree& record, const Json& doc, const std::string& path);

void SetRecordCell(RecordTree& record, LONG nRow, LONG nCol, const Json& cell,
                   const std::string& path) {
  // The type is asked of the record rather than of the JSON, so all columns must be set before the
  // first cell is.
  const LONG nType = record.GetColDataType(nCol);
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      // A float column is a REC_LONG column whose SQL type is REAL, and the form of the JSON
      // number picks the branch: 1.0 goes to SetFloat, while the integer 1 is stored as the 32-bit
      // number 1.
      if (nType == REC_LONG && record.GetSqlDataType(nCol) == SQLTYPE_REAL &&
          cell.is_number_float()) {
        const double d = cell.get<double>();
        // The negated comparison also refuses NaN, for which every comparison is false. The check
        // must precede the cast, since converting a double beyond the range of float is undefined.
        if (!(std::fabs(d) <= FLT_MAX)) Fail(path, "outside the range of a float");
        record.SetFloat(nRow, nCol, static_cast<float>(d));
      } else {
        const LONG nValue = LongFromJson(cell, path);
        // A slot is as wide as a pointer. Going through LONG_PTR extends the sign first, so -1
        // fills the whole slot with one bits.
        record.StoreSlot(nRow, nCol, reinterpret_cast<void*>(static_cast<LONG_PTR>(nValue)));
      }
      break;
    case REC_CLASS_STRING:
      record.SetString(nRow, nCol, TextFromJson(cell, path, false).c_str());
      break;
    case REC_CLASS_RECORD: {
      // The unique_ptr frees a half-built record when BuildRecord throws; release() gives up
      // ownership only once the record is complete. A null cell fails in BuildRecord, which wants
      // an object.
      auto nested = std::make_unique<RecordTree>();
      BuildRecord(*nested, cell, path);
      record.StoreSlot(nRow, nCol, nested.release());
      break;
    }
    case REC_CLASS_ZBSTR: {
      // Read as bytes rather than text, so zero bytes are allowed here, and the allocation below
      // goes by length to keep them.
      const std::string bytes = BytesFromJson(cell, path);
      if (bytes.empty()) break;  // an empty byte string is written, and read, as none
      char* pBytes = ZBinSysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
      if (pBytes == nullptr) throw std::bad_alloc();
      record.SetZBstr(nRow, nCol, pBytes, 0);
      break;
    }
    default:  // no item: the library's writer refuses the column
      if (!cell.is_null()) Fail(path, "a cell of this cell type holds nothing (null)");
      break;
  }
}

void BuildRecord(RecordTree& record, const Json& doc, const std::string& path) {
  // Must come first: it stops the recursion through SetRecordCell before a deep document uses up
  // the stack, and its destructor lowers the count on every way out.
  const NestingGuard guard(path);
  RequireObject(doc, path, {"kind", "name", "runtimeClass", "columns", "rows"});
  const Json& name = Member(doc, "name");
  if (!name.is_null()) {
    record.SetName(TextFromJson(name, path + "/name", false, kMaxRecordName).c_str());
  }
  const Json& runtimeClass = Member(doc, "runtimeClass");
  if (!runtimeClass.is_null()) {
    record.SetRuntimeClass(
        TextFromJson(runtimeClass, path + "/runtimeClass", false, kMaxRecordName).c_str());
  }
  // Both arrays are required, even when empty, because an absent member arrives as null and fails
  // here.
  const Json& columns = RequireArray(Member(doc, "columns"), path + "/columns");
  const Json& rows = RequireArray(Member(doc, "rows"), path + "/rows");
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string at = path + "/columns/" + std::to_string(i);
    const Json& column = columns[i];
    RequireObject(column, at, {"name", "sqlType", "cellType"});
    const Json& columnName = Member(column, "name");
    const std::string text =
        columnName.is_null() ? "" : TextFromJson(columnName, at + "/name", false, kMaxColumnName);
    const Json& sqlType = Member(column, "sqlType");
    const Json& cellType = Member(column, "cellType");
    const LONG nSqltype = sqlType.is_null() ? 0 : SqlTypeFromJson(sqlType, at + "/sqlType");
    const LONG nType = cellType.is_null() ? 0 : CellTypeFromJson(cellType, at + "/cellType");
    // Variants of the string, record and byte string classes are accepted only in a record without
    // rows, where just the column description has to be written.
    if (!rows.empty() && IsOwningClass(nType) && nType != REC_STRING && nType != REC_RECORD &&
        nType != REC_ZBSTR) {
      Fail(at + "/cellType", "the library reads no cells of this cell type");
    }
    AtPath(at, [&] {
      // A column without a name passes a null pointer, while an explicit "" passes an empty
      // string, so the library can see the difference.
      record.SetColType(static_cast<LONG>(i), nType, columnName.is_null() ? nullptr : text.c_str(),
                        nSqltype, nullptr);
    });
  }
  // Also protects the subtraction below, where rows.size() - 1 would wrap round for an empty
  // array.
  if (rows.empty()) return;
  if (columns.empty()) Fail(path + "/rows", "rows need columns");
  // One call makes all the rows, given the index of the last: three rows pass 2. Cells can be set
  // only after this.
  AtPath(path + "/rows", [&] { record.NewRow(static_cast<LONG>(rows.size() - 1)); });
  for (size_t nRow = 0; nRow < rows.size(); ++nRow) {
    const std::string at = path + "/rows/" + std::to_string(nRow);
    const Json& cells = RequireArray(rows[nRow], at);
    if (cells.size() != columns.size()) Fail(at, "expected one cell per column");
    for (size_t nCol = 0; nCol < cells.size(); ++nCol) {
      const std::string cellAt = at + "/" + std::to_string(nCol);
      AtPath(cellAt, [&] {
        SetRecordCell(record, static_cast<LONG>(nRow), static_cast<LONG>(nCol), cells[nCol],
                      cellAt);
      });
    }
  }
}

// The image keeps a DATE's whole days in a 32-bit field; the library's writer saturates what
// does not fit, so such a date would come back as another.
DATE ImageDateFromJson(const Json& value, const std::string& path) {
  const DATE dtValue = DoubleFromJson(value, path);
  // Only whole days count, so 2147483647.75 passes and 2147483648 does not. The negated form also
  // refuses NaN, and infinities fail the comparison itself.
  if (!(std::trunc(dtValue) >= INT32_MIN && std::trunc(dtValue) <= INT32_MAX)) {
    Fail(path, "a date whose whole days do not fit in 32 bits (the image cannot hold it)");
  }
  return dtValue;
}

// Accepts a bare number, an object with "date", or one with "text". If both members are present,
// "date" wins and "text" is not looked at.
DATE DateFromJson(const Json& value, const std::string& path) {
  if (!value.is_object()) return ImageDateFromJson(value, path);
  RequireObject(value, path, {"date", "text"});
  const Json& date = Member(value, "date");
  if (!date.is_null()) return ImageDateFromJson(date, path + "/date");
  const Json& text = Member(value, "text");
  if (!text.is_string()) Fail(path, "expected \"date\" or \"text\"");
  const std::string strText = text.get<std::string>();
  const DATE dtValue = UtlLnStringToDate(strText.c_str());
  // The parsed date is formatted again and must give the same text. This catches whatever the
  // parser tolerates or misreads: a month written 3 instead of 03 comes back with two digits and
  // is refused.
  if (strText != UtlDateToLnString(dtValue).GetString()) {
    Fail(path + "/text", "expected a date as \"%Y-%m-%d %H:%M:%S\"");
  }
  return dtValue;
}

// Declared ahead for the recursion through SetResultsetCell, which builds nested sets.
void BuildResultset(ResultsetTree& set, const Json& doc, const std::string& path,
                    const char* pszDefaultTypes);

// Sets one cell of letter chType; bWildcard when the column is a wildcard column, whose cells
// record a letter even without a value.
void SetResultsetCell(ResultsetTree& set, LONG nRow, LONG nCol, char chType, bool bWildcard,
                      const Json& cell, const std::string& path) {
  // Letters l, f and d have no null form: a null cell fails in the conversion. For s and r a null
  // cell is allowed.
  switch (chType) {
    case 'l':
      set.SetLong(nRow, nCol, LongFromJson(cell, path));
      break;
    case 's':
      // The temporary string lives until the end of the whole statement, so its c_str() stays
      // valid during the call. Keeping that pointer in a variable for later use would leave it
      // dangling.
      set.SetString(nRow, nCol, cell.is_null() ? nullptr : TextFromJson(cell, path, true).c_str());
      break;
    case 'f':
      set.SetDouble(nRow, nCol, DoubleFromJson(cell, path));
      break;
    case 'd':
      set.SetDate(nRow, nCol, DateFromJson(cell, path));
      break;
    case 'r': {
      if (cell.is_null()) {
        // A null in a plain r column needs no call, because the column's own letter already says
        // what it is.
        if (bWildcard) set.SetCell(nRow, nCol, 'r', nullptr);
        break;
      }
      // The set is reference counted. The reference held here is dropped on both paths, after
      // success and after an exception, and never with delete, since the cell may hold a reference
      // too.
      ResultsetTree* pNested = new ResultsetTree;
      try {
        // Passing no default types means a nested set does not take over the wildcard columns of a
        // parameter set around it.
        BuildResultset(*pNested, cell, path, nullptr);
        set.SetCell(nRow, nCol, 'r', pNested);  // the cell takes its own reference
      } catch (...) {
        pNested->Release();
        throw;
      }
      pNested->Release();
      break;
    }
    default:  // a letter without values; the library's writer refuses it
      if (!cell.is_null()) Fail(path, std::string("a cell of letter ") + chType + " holds nothing");
      if (bWildcard) set.SetCell(nRow, nCol, chType, nullptr);
      break;
  }
}

void BuildResultset(ResultsetTree& set, const Json& doc, const std::string& path,
                    const char* pszDefaultTypes) {
  const NestingGuard guard(path);
  RequireObject(doc, path, {"kind", "columnTypes", "rows"});
  const Json& columnTypes = Member(doc, "columnTypes");
  // The default types apply only when "columnTypes" is absent or null; a parameter set that states
  // its own types keeps them.
  const std::string types = columnTypes.is_null() && pszDefaultTypes != nullptr
                                ? std::string(pszDefaultTypes)
                                : TextFromJson(columnTypes, path + "/columnTypes", true);
  // The order is fixed: types first, then all rows at once, then the cells.
  set.Initialize(types.c_str(), 0);
  // A single x makes this a wildcard set, and then every row must give a letter for all its
  // columns, not just for the x ones.
  const bool bWildcard = types.find('x') != std::string::npos;
  const Json& rows = RequireArray(Member(doc, "rows"), path + "/rows");
  if (rows.empty()) return;
  set.AddNewRows(static_cast<LONG>(rows.size()));
  for (size_t nRow = 0; nRow < rows.size(); ++nRow) {
    const std::string at = path + "/rows/" + std::to_string(nRow);
    const Json& row = rows[nRow];
    RequireObject(row, at, {"rowTypes", "cells"});
    const Json& rowTypes = Member(row, "rowTypes");
    // The library gives every row of a set with wildcard columns its own type string, and no
    // row of any other set.
    if (bWildcard && rowTypes.is_null()) {
      Fail(at, "a row of a set with wildcard columns needs \"rowTypes\"");
    }
    if (!bWildcard && !rowTypes.is_null()) {
      Fail(at + "/rowTypes", "only rows of a set with wildcard columns have their own types");
    }
    const std::string own =
        rowTypes.is_null() ? types : TextFromJson(rowTypes, at + "/rowTypes", true);
    if (own.size() != types.size()) Fail(at + "/rowTypes", "expected one letter per column");
    const Json& cells = RequireArray(Member(row, "cells"), at + "/cells");
    if (cells.size() != types.size()) Fail(at + "/cells", "expected one cell per column");
    for (size_t nCol = 0; nCol < types.size(); ++nCol) {
      const std::string cellAt = at + "/cells/" + std::to_string(nCol);
      const char chColumn = types[nCol];
      const char chType = own[nCol];
      // With column types "lx", a row typed "ld" passes: l repeats its column and d fills the
      // wildcard. A row typed "sd" fails at the first letter.
      if (chColumn != 'x' && chType != chColumn) {
        Fail(at + "/rowTypes", std::string("letter ") + chType + " in a column of letter " +
                                   chColumn + ": only wildcard columns take other letters");
      }
      // After the check above, x can occur only in a wildcard column. Such a cell is left as
      // AddNewRows made it.
      if (chType == 'x') {
        if (!cells[nCol].is_null()) Fail(cellAt, "an unset wildcard cell holds nothing (null)");
        continue;
      }
      AtPath(cellAt, [&] {
        SetResultsetCell(set, static_cast<LONG>(nRow), static_cast<LONG>(nCol), chType,
                         chColumn == 'x', cells[nCol], cellAt);
      });
    }
  }
}

// Takes a byte string from the library: its bytes, or for a result set image (which ends at
// its NUL inside a longer byte string) the bytes up to and including the NUL.
std::string TakeImage(char* pImage, bool bTextImage) {
  if (pImage == nullptr) throw std::bad_alloc();
  const size_t n = bTextImage ? std::strlen(pImage) + 1 : ZBinSysStringByteLen(pImage);
  // Copied by length, so zero bytes inside a record image survive. The library's string is freed
  // next, and callers must not touch it again.
  std::string image(pImage, n);
  ZBinSysFreeString(pImage);
  return image;
}

std::string WriteRecord(const Json& doc) {
  RecordTree record;
  BuildRecord(record, doc, "");
  std::string image;
  AtPath("", [&] { image = TakeImage(record.Serialize(), false); });
  return image;
}

std::string ReadAndWriteRecord(const std::string& image) {
  ZUtlRecord back;
  // The library gets a fresh copy of the image and frees it itself, so there is no free here.
  // Errors are left to RequireReadsBack, which catches them.
  back.DeserializeAndFree(ZBinSysAllocStringByteLen(image.data(), static_cast<UINT>(image.size())));
  return TakeImage(back.Serialize(), false);
}

std::string WriteResultset(const Json& doc, const char* pszDefaultTypes) {
  ResultsetTree set;
  BuildResultset(set, doc, "", pszDefaultTypes);
  std::string image;
  AtPath("", [&] { image = TakeImage(set.Serialize(), true); });
  return image;
}

std::string ReadAndWriteResultset(const std::string& image) {
  ZUtlResultset back;
  // A result set image carries its own NUL as its last byte, so c_str() hands over the whole of
  // it.
  back.Deserialize(image.c_str());
  return TakeImage(back.Serialize(), true);
}

// An image that the library would read back as another is refused rather than written.
void RequireReadsBack(const std::string& image, std::string (*pReadAndWrite)(const std::string&)) {
  std::string again;
  try {
    again = pReadAndWrite(image);
  } catch (ZErr* pErr) {
    throw ToolError("the library refuses the image it wrote: " + TakeErrorText(pErr));
  }
  if (again == image) return;
  // Finds the first differing byte, counted from 0: "abcd" against "abXd" gives 2. If one image is
  // the beginning of the other, the result is the shorter length.
  size_t nAt = 0;
  while (nAt < image.size() && nAt < again.size() && image[nAt] == again[nAt]) ++nAt;
  throw ToolError("the library would read this image back as another (from byte " +
                  std::to_string(nAt) + " on); nothing written");
}

}  // namespace

// Chooses the builder by "kind", writes the image, and returns it only after reading it back and
// writing it again has given the same bytes. A missing "kind" matches none of the names and ends
// in the last error.
std::string MakeImage(const Json& doc) {
  if (!doc.is_object()) Fail("", "expected an object");
  const Json& kind = Member(doc, "kind");
  if (kind == "record") {
    const std::string image = WriteRecord(doc);
    RequireReadsBack(image, ReadAndWriteRecord);
    return image;
  }
  if (kind == "resultset" || kind == "paramset") {
    // A parameter set is a result set whose columns are all wildcards by default; kColumns of 3
    // would give "xxx". The string must outlive the call below, which takes only a pointer to it.
    const std::string paramTypes(ZUtlParamSet::kColumns, 'x');
    const std::string image =
        WriteResultset(doc, kind == "paramset" ? paramTypes.c_str() : nullptr);
    RequireReadsBack(image, ReadAndWriteResultset);
    return image;
  }
  if (kind == "inproc") {
    Fail("/kind",
         "an in-process image cannot be made: its rows live only in the process that "
         "wrote it");
  }
  Fail("/kind", "expected \"record\", \"resultset\" or \"paramset\"");
}

}  // namespace wexl_image

// wexl-image: the trees that the library's readers build, as JSON.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "tools/wexl_image.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace wexl_image {

namespace {

// Turns image bytes into JSON and maps byte strings and type codes both ways. A record image is
// loaded into a RecordTree; AddRecordFields and RecordCellToJson then call each other down through
// nested records, moving each one out of its cell, so a tree can be walked just once. Result sets
// go through AddResultsetFields and ResultsetCellToJson in the same manner, but nested sets are
// read in place. An in-process image is parsed field by field with a cursor.
const char* const kCellTypeNames[] = {"REC_LONG", "REC_STRING", "REC_RECORD", "REC_ZBSTR",
                                      "REC_ANY"};
// Runs parallel to kCellTypeNames: entry i of one belongs to entry i of the other. The count comes
// from this array alone, so a new code needs its name added at the same position.
const LONG kCellTypes[] = {REC_LONG, REC_STRING, REC_RECORD, REC_ZBSTR, REC_ANY};
constexpr size_t kCellTypeCount = sizeof kCellTypes / sizeof kCellTypes[0];

// The position in this table is the SQL type code itself, so entries may not be reordered or
// dropped: SQLTYPE_REAL is code 3, and SQLTYPE_13 fills position 13, which keeps SQLTYPE_RECORD at
// 14.
const char* const kSqlTypeNames[] = {
    "SQLTYPE_INT",    "SQLTYPE_SMALLINT", "SQLTYPE_TINYINT",  "SQLTYPE_REAL", "SQLTYPE_FLOAT",
    "SQLTYPE_FLOAT2", "SQLTYPE_CHAR",     "SQLTYPE_VARCHAR",  "SQLTYPE_TEXT", "SQLTYPE_DATETIME",
    "SQLTYPE_TEXT2",  "SQLTYPE_DECIMAL",  "SQLTYPE_CURRENCY", "SQLTYPE_13",   "SQLTYPE_RECORD",
    "SQLTYPE_ANY",    "SQLTYPE_BLOB"};
constexpr size_t kSqlTypeCount = sizeof kSqlTypeNames / sizeof kSqlTypeNames[0];

std::string Hex(const char* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned step a byte such as 0xE9 could be a negative char, and b >> 4 would
    // index before kDigits; here it gives "e9".
    const unsigned char b = static_cast<unsigned char>(p[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A double as JSON: a number, or "inf", "-inf", "nan", which JSON numbers cannot hold.
Json DoubleToJson(double d) {
  // Left as numbers, these would be dumped as null, and the three could no longer be told apart.
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return d;
}

// A byte string to be read by the record reader, which takes its length from it.
char* ByteStringOf(const std::string& bytes) {
  char* p = ZBinSysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void AddRecordFields(RecordTree& record, Json& out);

Json RecordCellToJson(RecordTree& record, LONG nRow, LONG nCol) {
  const LONG nType = record.GetColDataType(nCol);
  void* pSlot = record.CellSlot(nRow, nCol);
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      // A value cell keeps its number in the pointer slot itself, so the slot is cast, not
      // dereferenced.
      return static_cast<LONG>(reinterpret_cast<LONG_PTR>(pSlot));
    case REC_CLASS_STRING:
      return BytesToJson(pSlot != nullptr ? static_cast<const char*>(pSlot) : "");
    case REC_CLASS_RECORD: {
      Json nested = Json::object();
      // The temporary tree lives to the end of this statement, which covers the whole recursive
      // call. The cell is empty afterwards, so reading it again would give an empty record.
      AddRecordFields(*record.TakeNested(nRow, nCol), nested);
      return nested;
    }
    case REC_CLASS_ZBSTR: {
      const char* pBytes = static_cast<const char*>(pSlot);
      // The length comes from the byte string, not from a terminator, so zero bytes are kept. The
      // hex form is used even when the bytes are readable text.
      return Json{{"hex", Hex(pBytes, ZBinSysStringByteLen(pBytes))}};
    }
    default:  // the reader reads no cell of such a column
      throw ToolError("a cell of a column of cell type " + std::to_string(nType));
  }
}

void AddRecordFields(RecordTree& record, Json& out) {
  out["name"] = BytesToJson(record.GetName());
  out["runtimeClass"] = BytesToJson(record.GetRuntimeClass());
  Json columns = Json::array();
  const LONG nCols = record.GetColCount();
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    columns.push_back({{"name", BytesToJson(record.GetColName(nCol))},
                       {"sqlType", SqlTypeToJson(record.GetSqlDataType(nCol))},
                       {"cellType", CellTypeToJson(record.GetColDataType(nCol))}});
  }
  out["columns"] = std::move(columns);
  Json rows = Json::array();
  for (LONG nRow = 0; nRow < record.GetCount(); ++nRow) {
    Json cells = Json::array();
    for (LONG nCol = 0; nCol < nCols; ++nCol) cells.push_back(RecordCellToJson(record, nRow, nCol));
    rows.push_back(std::move(cells));
  }
  out["rows"] = std::move(rows);
}

void AddResultsetFields(ZUtlResultset& set, Json& out);

Json ResultsetCellToJson(ZUtlResultset& set, LONG nRow, LONG nCol, char chType) {
  switch (chType) {
    case 'l':
      return set.GetLong(nRow, nCol);
    case 's': {
      const char* pszText = set.GetStringPtr(nRow, nCol);
      return BytesToJson(pszText != nullptr ? pszText : "");
    }
    case 'f':
      return DoubleToJson(set.GetDouble(nRow, nCol));
    case 'd': {
      const DATE dtValue = set.GetDate(nRow, nCol);
      // The raw number is stored in either case, so nothing is lost when the library has no text
      // for the date; "text" is then left out.
      Json date = {{"date", DoubleToJson(dtValue)}};
      const ZString strText = UtlDateToLnString(dtValue);
      if (!strText.IsEmpty()) date["text"] = strText.GetString();
      return date;
    }
    case 'r': {
      ZUtlResultset* pNested = set.GetRecordPtr(nRow, nCol);
      // An absent set and an 'x' cell are both JSON null; the type letter in the document tells
      // them apart.
      if (pNested == nullptr) return nullptr;
      Json nested = Json::object();
      AddResultsetFields(*pNested, nested);
      return nested;
    }
    case 'x':
      return nullptr;
    default:  // the reader refuses rows with such a letter
      throw ToolError(std::string("a cell of letter ") + chType);
  }
}

std::string ColumnTypesOf(const ZUtlResultset& set) {
  std::string types;
  for (LONG nCol = 0; nCol < set.GetColCount(); ++nCol) types += set.GetColDataType(nCol);
  return types;
}

void AddResultsetFields(ZUtlResultset& set, Json& out) {
  const std::string types = ColumnTypesOf(set);
  out["columnTypes"] = BytesToJson(types);
  Json rows = Json::array();
  for (LONG nRow = 0; nRow < set.GetCount(); ++nRow) {
    Json row = Json::object();
    const char* pszOwn = set.GetRowTypes(nRow);
    if (pszOwn != nullptr) row["rowTypes"] = BytesToJson(pszOwn);
    // A row's own letters replace the column types for that row: with columns "lsl" and row types
    // "lxl", cell 1 is read as 'x' and becomes null. There must be a letter for each column.
    const std::string effective = pszOwn != nullptr ? pszOwn : types;
    Json cells = Json::array();
    for (LONG nCol = 0; nCol < set.GetColCount(); ++nCol) {
      cells.push_back(ResultsetCellToJson(set, nRow, nCol, effective[nCol]));
    }
    row["cells"] = std::move(cells);
    rows.push_back(std::move(row));
  }
  out["rows"] = std::move(rows);
}

}  // namespace

std::string TakeErrorText(ZErr* pErr) {
  std::string text = std::string(pErr->GetOperation()) + ": " + pErr->GetErrorMessage();
  delete pErr;
  return text;
}

ImageKind KindOf(const std::string& bytes) {
  if (bytes.size() < 4) return ImageKind::kUnknown;
  if (bytes.compare(0, 4, "\x19\x34\x72\x4F") == 0) return ImageKind::kRecord;
  if (bytes.compare(0, 4, "Head") == 0) return ImageKind::kResultset;
  if (bytes.compare(0, 4, "Inpr") == 0) return ImageKind::kInproc;
  return ImageKind::kUnknown;
}

std::unique_ptr<RecordTree> RecordTree::TakeNested(LONG nRow, LONG nCol) {
  const ZUtlRecord* pNested = GetRecordPtr(nRow, nCol);
  auto tree = std::make_unique<RecordTree>();
  tree->SetRuntimeClass(pNested->GetRuntimeClass());  // the move leaves it behind
  GetRecord(nRow, nCol, *tree, 1);
  return tree;
}

Json RecordImageToJson(const std::string& bytes) {
  RecordTree record;
  record.DeserializeAndFree(ByteStringOf(bytes));
  Json doc = {{"kind", "record"}};
  AddRecordFields(record, doc);
  return doc;
}

Json ResultsetImageToJson(const std::string& bytes) {
  ZUtlResultset set;
  set.Deserialize(bytes.c_str());
  // The kind rests on the column types alone: exactly kColumns letters, each 'x'. One letter more,
  // or one other letter, makes it a plain result set. The fields are written the same way for
  // both.
  const bool bParamSet = ColumnTypesOf(set) == std::string(ZUtlParamSet::kColumns, 'x');
  Json doc = {{"kind", bParamSet ? "paramset" : "resultset"}};
  AddResultsetFields(set, doc);
  return doc;
}

// REQUIRES: bytes begin with the four-byte mark that KindOf reports as kInproc; it is skipped here
// without being compared.
Json InprocImageToJson(const std::string& bytes) {
  // Only the fields are read here: the rows stay with the process that wrote the image.
  const char* pCursor = bytes.c_str() + 4;
  // Fields are read in image order: row count, column types up to byte 01, handle, "Tail". Each
  // read starts where the one before left the cursor.
  const LONG nRows = ZUtlResultRow::ReadLong(pCursor);
  const char* pszTypesEnd = std::strchr(pCursor, '\x01');
  if (pszTypesEnd == nullptr) throw ToolError("in-process image without its column type string");
  const std::string types(pCursor, pszTypesEnd);
  pCursor = pszTypesEnd + 1;
  const LONG nHandle = ZUtlResultRow::ReadLong(pCursor);
  if (std::strncmp(pCursor, "Tail", 4) != 0) {
    throw ToolError("in-process image without \"Tail\" after its fields");
  }
  return Json{{"kind", "inproc"},
              {"columnTypes", BytesToJson(types)},
              {"rowCount", nRows},
              {"handle", nHandle}};
}

Json BytesToJson(const std::string& bytes) {
  Json text = bytes;
  // The trial dump decides the form, and its result is dropped: "caf" followed by byte E9 throws
  // and becomes {"hex": "636166e9"}, while plain "caf" stays a string.
  try {
    (void)text.dump();  // refuses what is not UTF-8
    return text;
  } catch (const Json::type_error&) {
    return Json{{"hex", Hex(bytes.data(), bytes.size())}};
  }
}

std::string BytesFromJson(const Json& value, const std::string& path) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string()) {
    const std::string& hex = value["hex"].get_ref<const std::string&>();
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]);
      const int lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) break;
      bytes += static_cast<char>(hi << 4 | lo);
    }
    // One test catches both bad digits and an odd length: "4g" stops with 0 bytes against 2
    // characters, "414" gives 1 byte against 3. An empty text passes as an empty byte string.
    if (2 * bytes.size() == hex.size()) return bytes;
    throw ToolError(path + ": \"hex\" needs pairs of hexadecimal digits");
  }
  throw ToolError(path + ": expected a text or {\"hex\": \"...\"}");
}

Json CellTypeToJson(LONG nType) {
  for (size_t i = 0; i < kCellTypeCount; ++i) {
    if (kCellTypes[i] == nType) return kCellTypeNames[i];
  }
  return nType;
}

Json SqlTypeToJson(LONG nSqltype) {
  if (nSqltype >= 0 && static_cast<size_t>(nSqltype) < kSqlTypeCount)
    return kSqlTypeNames[nSqltype];
  return nSqltype;
}

namespace {

// A code given by its name in names[0..n) or as a 32-bit number.
LONG CodeFromJson(const Json& value, const std::string& path, const char* const* ppszNames,
                  const LONG* pCodes, size_t nNames) {
  if (value.is_string()) {
    for (size_t i = 0; i < nNames; ++i) {
      // Without pCodes the position is the code: "SQLTYPE_REAL" gives 3. With it, "REC_STRING" at
      // position 1 gives pCodes[1]. Names must match exactly, case included.
      if (value == ppszNames[i]) return pCodes != nullptr ? pCodes[i] : static_cast<LONG>(i);
    }
    throw ToolError(path + ": unknown name " + value.dump());
  }
  if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
      value.get<int64_t>() <= INT32_MAX) {
    return static_cast<LONG>(value.get<int64_t>());
  }
  throw ToolError(path + ": expected a name or a 32-bit number");
}

}  // namespace

LONG CellTypeFromJson(const Json& value, const std::string& path) {
  return CodeFromJson(value, path, kCellTypeNames, kCellTypes, kCellTypeCount);
}

LONG SqlTypeFromJson(const Json& value, const std::string& path) {
  return CodeFromJson(value, path, kSqlTypeNames, nullptr, kSqlTypeCount);
}

}  // namespace wexl_image

// wexl-image: record images, result set images and parameter sets as text and JSON.
//
// Every image is read by the library's own readers and written by its own writers; this tool
// only walks the trees they build (read side) or builds trees through the library's classes
// (write side). The JSON shape is described in doc/wexl-image.md.
#ifndef WEXLCALC_TOOLS_WEXL_IMAGE_H_
#define WEXLCALC_TOOLS_WEXL_IMAGE_H_

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zerr.h"

namespace wexl_image {

// Object keys keep the order in which they were written.
using Json = nlohmann::ordered_json;

// A failure of the tool itself (a malformed JSON document, a tree the library cannot build):
// one line, already naming where it happened.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "ZUtlRecord::LoadFromImage: Illegal Image format" of a library error, which it deletes.
std::string TakeErrorText(ZErr* pErr);

enum class ImageKind { kRecord, kResultset, kInproc, kUnknown };

// By the first bytes: the record image's magic number 19 34 72 4F, "Head" or "Inpr".
ImageKind KindOf(const std::string& bytes);

// A record that reaches every cell whatever its column's cell type: the public getters and
// setters name only the five valid codes, but the image format goes by the code's class.
class RecordTree : public ZUtlRecord {
 public:
  // The slot of cell (nRow, nCol), by the column's own cell type. REQUIRES: the row exists.
  void* CellSlot(LONG nRow, LONG nCol) { return GetCell(nRow, nCol, GetColDataType(nCol)); }
  // Stores p in the slot without releasing what was there; the record owns it by the column's
  // cell type from then on.
  void StoreSlot(LONG nRow, LONG nCol, void* p) { SetCell(nRow, nCol, GetColDataType(nCol), p); }
  // Moves the nested record of cell (nRow, nCol), name and runtime class included, into a
  // record of its own; the cell is left holding an empty record.
  std::unique_ptr<RecordTree> TakeNested(LONG nRow, LONG nCol);
};

// A result set that may create rows and record letters without values.
class ResultsetTree : public ZUtlResultset {
 public:
  using ZUtlResultset::AddNewRows;
  using ZUtlResultset::SetCell;
};

// ---- Images to JSON (wexl_image_read.cpp) ----
// Each reads the image with the library and throws the library's ZErr when it is refused.
Json RecordImageToJson(const std::string& bytes);
Json ResultsetImageToJson(const std::string& bytes);
// The fields of an in-process image (its rows are not in it); ToolError when they cannot be
// read.
Json InprocImageToJson(const std::string& bytes);
// Bytes as a JSON string when they are UTF-8 text, else as {"hex": "..."}; and back. The
// second throws ToolError naming path for any other value.
Json BytesToJson(const std::string& bytes);
std::string BytesFromJson(const Json& value, const std::string& path);
// Cell and SQL type codes by their names where they have one: "REC_LONG", "SQLTYPE_INT"; other
// codes as numbers. The readers accept either form and throw ToolError otherwise.
Json CellTypeToJson(LONG nType);
Json SqlTypeToJson(LONG nSqltype);
LONG CellTypeFromJson(const Json& value, const std::string& path);
LONG SqlTypeFromJson(const Json& value, const std::string& path);

// ---- JSON to images (wexl_image_write.cpp) ----
// Builds the tree of a JSON document of kind "record", "resultset" or "paramset" through the
// library and returns the image the library writes for it (a result set image up to and
// including its NUL). Throws ToolError for a document the library cannot build or whose image
// it would not read back as written.
std::string MakeImage(const Json& doc);

// ---- JSON to readable text (wexl_image_text.cpp) ----
std::string RenderText(const Json& doc);

}  // namespace wexl_image

#endif  // WEXLCALC_TOOLS_WEXL_IMAGE_H_

// The documented record images and the one byte builder of hand-written ones, shared by the
// record image tests, the fault tests and the wexl-image tests.
#ifndef WEXLCALC_RECORD_RECORD_IMAGE_TEST_UTIL_H_
#define WEXLCALC_RECORD_RECORD_IMAGE_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

namespace wexlcalc_record_test {

using ImageBytes = std::vector<unsigned char>;

// clang-format off
// The image of a new, empty record (doc/record-image.md).
inline const ImageBytes kEmptyRecordImage = {
    0x19, 0x34, 0x72, 0x4F,                                  // magic
    'B', 'e', 'g', 'i', 'n', 'R', 'e', 'c', 'o', 'r', 'd', 0,  // begin marker
    3, 0, 0, 0,                                              // version
    0, 0, 0, 0,                                              // rows
    0, 0, 0, 0,                                              // columns
    0,                                                       // name
    'R', 'e', 'c', 'o', 'r', 'd', 0,                         // runtime class
    0,                                                       // type letters
    'E', 'n', 'd', 'R', 'e', 'c', 'o', 'r', 'd', 0,          // end marker
};

// The worked example: one row, long column "Id" (SQL int) holding 5, string column "Nm" (SQL
// varchar) holding "ab".
inline const ImageBytes kRecordImageExample = {
    0x19, 0x34, 0x72, 0x4F,                                  // magic
    'B', 'e', 'g', 'i', 'n', 'R', 'e', 'c', 'o', 'r', 'd', 0,  // begin marker
    3, 0, 0, 0,                                              // version
    1, 0, 0, 0,                                              // rows
    2, 0, 0, 0,                                              // columns
    0,                                                       // name
    'R', 'e', 'c', 'o', 'r', 'd', 0,                         // runtime class
    0,                                                       // type letters
    'A', 'I', 'd', 0,                                        // column 0: int, "Id"
    'H', 'N', 'm', 0,                                        // column 1: varchar, "Nm"
    0x04, 0x0A, 0, 0,                                        // column 0: REC_LONG
    0x00, 0x10, 0, 0,                                        // column 1: REC_STRING
    5, 0, 0, 0,                                              // row 0: 5
    'a', 'b', 0,                                             //        "ab"
    'E', 'n', 'd', 'R', 'e', 'c', 'o', 'r', 'd', 0,          // end marker
};
// clang-format on

inline std::string ImageString(const ImageBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Writes images by hand, as another module's writer would.
class RecordImageBuilder {
 public:
  RecordImageBuilder& Value(int32_t n) {
    const uint32_t u = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<unsigned char>(u >> (8 * i)));
    return *this;
  }
  RecordImageBuilder& Text(const std::string& s) {
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
    return *this;
  }
  RecordImageBuilder& Raw(const ImageBytes& b) {
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  RecordImageBuilder& RawString(const std::string& s) {
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Magic, begin marker, version and counts, an empty name and runtime class "Record".
  RecordImageBuilder& Header(int32_t nVersion, int32_t nRows, int32_t nCols,
                             const std::string& letters = "") {
    return Value(0x4F723419)
        .Text("BeginRecord")
        .Value(nVersion)
        .Value(nRows)
        .Value(nCols)
        .Text("")
        .Text("Record")
        .Text(letters);
  }
  // Column texts, then the same cell type for each column.
  RecordImageBuilder& Columns(const std::vector<std::string>& texts, int32_t nType) {
    for (const std::string& t : texts) Text(t);
    for (size_t i = 0; i < texts.size(); ++i) Value(nType);
    return *this;
  }
  // Columns of these cell types, each of SQL type 0 with no name.
  RecordImageBuilder& Columns(const std::vector<int32_t>& types) {
    for (size_t i = 0; i < types.size(); ++i) Text("A");
    for (int32_t nType : types) Value(nType);
    return *this;
  }
  RecordImageBuilder& End() { return Text("EndRecord"); }
  const ImageBytes& bytes() const { return m_bytes; }
  std::string str() const { return ImageString(m_bytes); }

 private:
  ImageBytes m_bytes;
};

}  // namespace wexlcalc_record_test

#endif  // WEXLCALC_RECORD_RECORD_IMAGE_TEST_UTIL_H_

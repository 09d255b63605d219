// wexl-image: JSON documents of images as readable, indented text.
#include <cstdint>
#include <cstring>

#include "tools/wexl_image.h"
#include "wexlcalc/utl_param_set.h"

namespace wexl_image {

namespace {

// Collects the text of one document in a string, line by line. Record and RecordCell call each
// other for nested records, and Resultset and ResultsetCell do the same for nested sets, so the
// depth of the output follows the depth of the tree. The caller passes a lead such as "0 r: ", and
// a nested tree puts it before its own heading, which therefore stands on the cell's line. The
// methods index the JSON without checking it: keys and cells must be there, as the image readers
// produce them.
class TextWriter {
 public:
  // Moves the text out, so it is called once, after the last line has been written.
  std::string Take() { return std::move(m_strOut); }

  void Record(const Json& record, int nIndent, const std::string& lead);
  void Resultset(const Json& set, int nIndent, const std::string& lead);
  void ParamSet(const Json& set);
  void Inproc(const Json& image);

 private:
  // One level of indentation is two spaces: nIndent 2 gives four. It must not be negative, since
  // the product becomes an unsigned length.
  void Line(int nIndent, const std::string& text) {
    m_strOut.append(2 * nIndent, ' ');
    m_strOut += text;
    m_strOut += '\n';
  }
  void RecordCell(const Json& cell, const Json& column, int nIndent, const std::string& lead);
  void ResultsetCell(const Json& cell, char chType, int nIndent, const std::string& lead);

  std::string m_strOut;
};

std::string Plural(int64_t n, const char* pszWord) {
  return std::to_string(n) + " " + pszWord + (n == 1 ? "" : "s");
}
// Sizes go through the signed overload, which exists for counts read from an image, such as the
// rowCount in Inproc.
std::string Plural(size_t n, const char* pszWord) {
  return Plural(static_cast<int64_t>(n), pszWord);
}

// The byte is unsigned so that the shift gives an index from 0 to 15: 0x1B becomes \x1b.
void AppendHex(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 0xF];
}

// A text in double quotes, control bytes (and, for texts that are not UTF-8, every byte above
// 0x7E) as \xHH. The C1 controls U+0080 to U+009F (C2 80 to C2 9F) too: a terminal may act on
// them as on ESC.
std::string Quote(const Json& value) {
  // BytesToJson gives a string only for UTF-8 text and a hex object otherwise, so the JSON type
  // alone tells whether bytes above 0x7F may pass unescaped.
  const bool bUtf8 = value.is_string();
  const std::string bytes = BytesFromJson(value, "");
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || (c > 0x7F && !bUtf8)) {
      AppendHex(out, c);
    } else if (c == 0xC2 && i + 1 < bytes.size() &&
               static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
      // Both bytes of the pair are escaped and the second is consumed here: C2 9B becomes
      // \xc2\x9b, while C2 A0 falls through and is copied.
      AppendHex(out, c);
      AppendHex(out, static_cast<unsigned char>(bytes[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A code with a name is shown by it; any other is shown as its number, for example "code 77".
std::string CodeText(const Json& code) {
  return code.is_string() ? code.get<std::string>() : "code " + code.dump();
}

void TextWriter::Record(const Json& record, int nIndent, const std::string& lead) {
  const Json& columns = record["columns"];
  const Json& rows = record["rows"];
  Line(nIndent, lead + "record " + Quote(record["name"]) + ", runtime class " +
                    Quote(record["runtimeClass"]) + ": " + Plural(rows.size(), "row") + ", " +
                    Plural(columns.size(), "column"));
  for (size_t i = 0; i < columns.size(); ++i) {
    const Json& column = columns[i];
    std::string sqlText = CodeText(column["sqlType"]);
    const LONG nSqltype = SqlTypeFromJson(column["sqlType"], "");
    // A numeric code from the image may lie outside the library's name table, so the range is
    // tested before indexing.
    if (nSqltype >= 0 && nSqltype < kSqlTypeNameCount) {
      sqlText += std::string(" (") + ZUtlRecord::m_szSqlServerTypeNames[nSqltype] + ")";
    }
    Line(nIndent + 1, "column " + std::to_string(i) + " " + Quote(column["name"]) + ": " + sqlText +
                          ", " + CodeText(column["cellType"]));
  }
  for (size_t nRow = 0; nRow < rows.size(); ++nRow) {
    Line(nIndent + 1, "row " + std::to_string(nRow));
    for (size_t nCol = 0; nCol < columns.size(); ++nCol) {
      RecordCell(rows[nRow][nCol], columns[nCol], nIndent + 2,
                 std::to_string(nCol) + " " + Quote(columns[nCol]["name"]) + ": ");
    }
  }
}

void TextWriter::RecordCell(const Json& cell, const Json& column, int nIndent,
                            const std::string& lead) {
  const LONG nType = CellTypeFromJson(column["cellType"], "");
  // The choice goes by the class bits, not the exact code, so cells whose code has no name are
  // still shown.
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY: {
      std::string text = cell.dump();
      if (nType == REC_LONG && SqlTypeFromJson(column["sqlType"], "") == SQLTYPE_REAL) {
        // For a REAL column the LONG holds the bits of a float, not a number to convert:
        // 1065353216 (0x3F800000) is shown with "(float 1.0)" after it. A NaN or an infinity
        // prints as null, because JSON has no form for them.
        const LONG nBits = cell.get<LONG>();
        float fValue;
        std::memcpy(&fValue, &nBits, sizeof fValue);
        text += " (float " + Json(static_cast<double>(fValue)).dump() + ")";
      }
      Line(nIndent, lead + text);
      break;
    }
    case REC_CLASS_STRING:
      Line(nIndent, lead + Quote(cell));
      break;
    case REC_CLASS_RECORD:
      Record(cell, nIndent, lead);
      break;
    default: {  // byte strings, as hex
      // Two digits make one byte, so "0aff" prints as "2 bytes 0a ff" and an empty value as "0
      // bytes".
      const std::string hex = cell["hex"].get<std::string>();
      std::string text = Plural(hex.size() / 2, "byte");
      for (size_t i = 0; i < hex.size(); i += 2) text += " " + hex.substr(i, 2);
      Line(nIndent, lead + text);
      break;
    }
  }
}

void TextWriter::Resultset(const Json& set, int nIndent, const std::string& lead) {
  const Json& rows = set["rows"];
  Line(nIndent,
       lead + "result set " + Quote(set["columnTypes"]) + ": " + Plural(rows.size(), "row"));
  const std::string types = BytesFromJson(set["columnTypes"], "");
  for (size_t nRow = 0; nRow < rows.size(); ++nRow) {
    const Json& row = rows[nRow];
    const bool bOwn = row.contains("rowTypes");
    // A row's own types replace the column types entirely, and their length decides how many cells
    // are read.
    const std::string effective = bOwn ? BytesFromJson(row["rowTypes"], "") : types;
    Line(nIndent + 1,
         "row " + std::to_string(nRow) + (bOwn ? ", row types " + Quote(row["rowTypes"]) : ""));
    for (size_t nCol = 0; nCol < effective.size(); ++nCol) {
      ResultsetCell(row["cells"][nCol], effective[nCol], nIndent + 2,
                    std::to_string(nCol) + " " + effective[nCol] + ": ");
    }
  }
}

void TextWriter::ResultsetCell(const Json& cell, char chType, int nIndent,
                               const std::string& lead) {
  switch (chType) {
    case 's':
      Line(nIndent, lead + Quote(cell));
      break;
    case 'f':
      // A string is printed bare here, as dump would put it in quotes.
      Line(nIndent, lead + (cell.is_string() ? cell.get<std::string>() : cell.dump()));
      break;
    case 'd':
      // The raw date value is always printed, so a value without a calendar form is not lost.
      Line(nIndent, lead + cell["date"].dump() +
                        (cell.contains("text") ? " (" + cell["text"].get<std::string>() + ")"
                                               : " (no calendar date)"));
      break;
    case 'r':
      if (cell.is_null()) {
        Line(nIndent, lead + "no set");
      } else {
        Resultset(cell, nIndent, lead);
      }
      break;
    case 'x':
      Line(nIndent, lead + "unset");
      break;
    default:
      Line(nIndent, lead + cell.dump());
      break;
  }
}

void TextWriter::ParamSet(const Json& set) {
  const Json& rows = set["rows"];
  size_t nValues = 0;
  // The heading needs the number of values, which is known only after the walk, so the value lines
  // are gathered in a second writer and appended below it.
  TextWriter values;
  for (size_t nRow = 0; nRow < rows.size(); ++nRow) {
    const Json& row = rows[nRow];
    // A row without types of its own adds no values, but it still counts in the heading and in the
    // positions of later rows.
    if (!row.contains("rowTypes")) continue;
    const std::string types = BytesFromJson(row["rowTypes"], "");
    for (size_t nCol = 0; nCol < types.size(); ++nCol) {
      if (types[nCol] == 'x') continue;
      ++nValues;
      // Positions run on from row to row, starting at 0: column 2 of row 1 is kColumns + 2.
      values.ResultsetCell(row["cells"][nCol], types[nCol], 1,
                           "position " + std::to_string(nRow * ZUtlParamSet::kColumns + nCol) +
                               " " + types[nCol] + ": ");
    }
  }
  Line(0, "parameter set: " + Plural(nValues, "value") + " in " + Plural(rows.size(), "row") +
              " of " + std::to_string(ZUtlParamSet::kColumns) + " wildcard columns");
  m_strOut += values.Take();
}

void TextWriter::Inproc(const Json& image) {
  Line(0, "in-process image: " + Plural(image["rowCount"].get<int64_t>(), "row") +
              " of column types " + Quote(image["columnTypes"]) + " under handle " +
              image["handle"].dump());
  Line(1,
       "its rows are not in the image: they live in the process that wrote it, and only that "
       "process can read them");
}

}  // namespace

// A kind other than the three named is rendered as a result set.
std::string RenderText(const Json& doc) {
  TextWriter writer;
  const std::string kind = doc["kind"].get<std::string>();
  if (kind == "record") {
    writer.Record(doc, 0, "");
  } else if (kind == "paramset") {
    writer.ParamSet(doc);
  } else if (kind == "inproc") {
    writer.Inproc(doc);
  } else {
    writer.Resultset(doc, 0, "");
  }
  return writer.Take();
}

}  // namespace wexl_image

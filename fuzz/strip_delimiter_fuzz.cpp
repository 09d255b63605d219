// Any text and delimiter: UtlStripDelimiter gives what the rule says (checked against a plain
// model of it), a text delimited with ' or " strips back to itself, and UtlDelimitString
// refuses every other delimiter without touching the text. NULs inside the text are allowed.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/delimit.h"
#include "wexlcalc/zstring.h"

namespace {

// The stripping rule, written the obvious way.
std::string Strip(const std::string& text, char d) {
  if (text.size() < 2 || text[0] != d) return text;
  if (text.size() == 2) return std::string();
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != d) {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == d) {
      out += d;
      ++i;
    } else {
      break;  // the closing delimiter
    }
  }
  return out;
}

std::string Text(const ZString& s) { return std::string(s.GetString(), s.GetLength()); }

}  // namespace

// Byte 0 is the delimiter for stripping the rest as it is; the rest is also delimited with
// ' and with " and stripped back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const char d = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  ZString s(text.data(), static_cast<int>(text.size()));
  const char* psz = UtlStripDelimiter(s, d);
  if (psz != s.GetString()) fuzz::Fail("the stripped text is not the string's own");
  if (Text(s) != Strip(text, d)) fuzz::Fail("stripping differs from the rule");

  for (char q : {'\'', '"'}) {
    ZString delimited(text.data(), static_cast<int>(text.size()));
    if (UtlDelimitString(delimited, q) == nullptr) fuzz::Fail("a quote delimiter was refused");
    if (delimited.GetLength() < static_cast<int>(text.size()) + 2) fuzz::Fail("delimited short");
    UtlStripDelimiter(delimited, q);
    if (Text(delimited) != text) fuzz::Fail("a delimited text does not strip back to itself");
  }
  if (d != '\'' && d != '"') {
    ZString kept(text.data(), static_cast<int>(text.size()));
    if (UtlDelimitString(kept, d) != nullptr || Text(kept) != text) {
      fuzz::Fail("a delimiter other than a quote was taken");
    }
  }
  return 0;
}

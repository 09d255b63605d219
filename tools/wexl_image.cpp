// wexl-image: shows, checks and makes record images, result set images and parameter sets.
//
//   wexl-image show [--json] FILE|-     the image as indented text, or as JSON
//   wexl-image make [-o OUT] FILE.json|- the image of a JSON document (as show --json prints);
//                                       never to a terminal
//   wexl-image check FILE|-             well formed, or why the library refuses it
//
// Exit status: 0 done, 1 refused or failed, 2 wrong usage.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/wexl_image.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace wexl_image {

namespace {

const char kUsage[] =
    "usage: wexl-image show [--json] FILE|-\n"
    "       wexl-image make [-o OUT] FILE.json|-\n"
    "       wexl-image check FILE|-\n"
    "       wexl-image --help | --version\n";

const char kHelp[] =
    "Shows, checks and makes the images that WexlCalc writes: record images (magic number\n"
    "19 34 72 4F), result set and parameter set images (\"Head\" ... \"Tail\") and in-process\n"
    "images (\"Inpr\" ... \"Tail\"). Every image is read and written by the library itself.\n"
    "\n"
    "  show FILE          the image as indented text: records with their columns and rows,\n"
    "                     result sets with their column and row types, nested trees indented\n"
    "  show --json FILE   the same as JSON (the shape is in doc/wexl-image.md)\n"
    "  make FILE.json     writes the image of a JSON document to standard output, or to OUT\n"
    "                     with -o OUT (also -oOUT, --output OUT, --output=OUT); make of\n"
    "                     show --json gives back the image's bytes. It writes no image to a\n"
    "                     terminal: name a file with -o, or redirect the output\n"
    "  check FILE         says whether the library reads the image (kind, size, counts) or\n"
    "                     exactly why it refuses it; exit status 0 or 1\n"
    "\n"
    "  -h, --help         print this text\n"
    "  -V, --version      print the version\n"
    "  --                 end of the options: a later argument is the FILE, even -x\n"
    "\n"
    "FILE - reads standard input. An in-process image names rows that live only in the process\n"
    "that wrote it: show prints its fields, check refuses it, make cannot write one.\n"
    "Exit status: 0 done, 1 refused or failed, 2 wrong usage.\n";

// What is too large to read: no image, and no document worth making one from, is 2 GiB or
// more (the readers count bytes in a LONG).
constexpr size_t kMaxInput = static_cast<size_t>(INT32_MAX);

// The whole file. For an image, a stream whose first bytes are no image's is read no further:
// nothing after them changes the verdict, and /dev/zero would otherwise fill the memory.
std::string ReadAll(std::FILE* pFile, bool bImage) {
  struct stat info;
  const bool bStat = fstat(fileno(pFile), &info) == 0;
  if (bStat && S_ISDIR(info.st_mode)) throw ToolError(std::strerror(EISDIR));
  std::string bytes;
  if (bStat && S_ISREG(info.st_mode) && info.st_size > 0) {
    // A regular file says its size: refuse it unread when it is too large.
    if (static_cast<uint64_t>(info.st_size) > kMaxInput) throw ToolError("2 GiB or larger");
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[1 << 16];
  size_t nRead = 0;
  while ((nRead = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) {
    bytes.append(buffer, nRead);
    if (bytes.size() > kMaxInput) throw ToolError("2 GiB or larger");
    if (bImage && bytes.size() >= 4 && KindOf(bytes) == ImageKind::kUnknown) return bytes;
  }
  if (std::ferror(pFile)) throw ToolError(std::strerror(errno));
  return bytes;
}

std::string ReadInput(const std::string& path, bool bImage) {
  if (path == "-") return ReadAll(stdin, bImage);
  std::FILE* pFile = std::fopen(path.c_str(), "rb");
  if (pFile == nullptr) throw ToolError(std::strerror(errno));
  try {
    std::string bytes = ReadAll(pFile, bImage);
    std::fclose(pFile);
    return bytes;
  } catch (...) {
    std::fclose(pFile);
    throw;
  }
}

// Standard output failed (nothing more is written to it), and whether that was said.
bool g_bOutputFailed = false;
bool g_bOutputReported = false;

// Writes to standard output as it is: a descriptor left non-blocking by whoever handed it over
// is waited for, not given up on.
void PutOut(const std::string& bytes) {
  const char* p = bytes.data();
  size_t nLeft = bytes.size();
  while (nLeft > 0 && !g_bOutputFailed) {
    const ssize_t n = write(STDOUT_FILENO, p, nLeft);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fd = {STDOUT_FILENO, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n <= 0) {
      g_bOutputFailed = true;
    } else {
      p += n;
      nLeft -= static_cast<size_t>(n);
    }
  }
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  if (path.empty() || path == "-") {
    PutOut(bytes);
    if (g_bOutputFailed) {
      g_bOutputReported = true;
      throw ToolError("cannot write standard output");
    }
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw ToolError(path + ": " + std::strerror(errno));
}

// For bytes that KindOf could not place; it makes no test of its own beyond telling an empty file
// from a wrong start.
std::string NotAnImage(const std::string& bytes) {
  if (bytes.empty()) return "not an image: the file is empty";
  return "not an image: it starts with neither the record image's magic number 19 34 72 4F nor "
         "\"Head\" nor \"Inpr\"";
}

// The tree of an image as JSON, read by the library's reader for its kind.
Json LoadImage(const std::string& bytes) {
  try {
    // An unknown kind only leaves the switch, and the throw after the try block reports it.
    switch (KindOf(bytes)) {
      case ImageKind::kRecord:
        return RecordImageToJson(bytes);
      case ImageKind::kResultset:
        return ResultsetImageToJson(bytes);
      case ImageKind::kInproc:
        return InprocImageToJson(bytes);
      case ImageKind::kUnknown:
        break;
    }
  } catch (ZErr* pErr) {
    throw ToolError("refused by the library's reader: " + TakeErrorText(pErr));
  }
  throw ToolError(NotAnImage(bytes));
}

int Show(const std::string& path, bool bJson) {
  const Json doc = LoadImage(ReadInput(path, true));
  PutOut(bJson ? doc.dump(2) + "\n" : RenderText(doc));
  return 0;
}

int Make(const std::string& path, const std::string& outPath) {
  // An image is binary: on a terminal it would only garble the screen.
  if ((outPath.empty() || outPath == "-") && isatty(STDOUT_FILENO)) {
    std::cerr << "wexl-image: make writes no image to a terminal: name a file with -o OUT, or "
                 "redirect the output\n";
    return 1;
  }
  // The image would replace the document it is made from, and a write that fails on the way
  // would leave neither.
  struct stat out;
  struct stat in;
  if (!outPath.empty() && outPath != "-" && stat(outPath.c_str(), &out) == 0 &&
      (path == "-" ? fstat(STDIN_FILENO, &in) : stat(path.c_str(), &in)) == 0 &&
      out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
    throw ToolError("input file is output file");
  }
  Json doc;
  try {
    doc = Json::parse(ReadInput(path, false));
  } catch (const Json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ..." without its tag.
    const char* pszText = std::strstr(e.what(), "] ");
    throw ToolError(pszText != nullptr ? pszText + 2 : e.what());
  }
  WriteOutput(outPath, MakeImage(doc));
  return 0;
}

// ---- check ----

struct Counts {
  size_t nCells = 0;
  size_t nNested = 0;
};

// The cells of the top level, and the records nested at every level.
void CountRecord(const Json& record, Counts& counts, bool bTop) {
  // A row's cells are matched to columns by position. Two rows with a plain column and a record
  // column give 4 cells and 2 nested records, plus whatever is nested deeper; cells inside those
  // are not counted, as the recursion passes false for bTop.
  const Json& columns = record["columns"];
  for (const Json& row : record["rows"]) {
    for (size_t nCol = 0; nCol < row.size(); ++nCol) {
      if (bTop) ++counts.nCells;
      if ((CellTypeFromJson(columns[nCol]["cellType"], "") & REC_CLASS_MASK) == REC_CLASS_RECORD) {
        ++counts.nNested;
        CountRecord(row[nCol], counts, false);
      }
    }
  }
}

// The cells of the top level that carry a field (every letter but "x"), and the sets nested at
// every level.
void CountResultset(const Json& set, Counts& counts, bool bTop) {
  const std::string types = BytesFromJson(set["columnTypes"], "");
  for (const Json& row : set["rows"]) {
    // A row with its own type letters overrides the set's for that row only, so whether a cell
    // holds a nested set is decided row by row.
    const std::string effective =
        row.contains("rowTypes") ? BytesFromJson(row["rowTypes"], "") : types;
    for (size_t nCol = 0; nCol < effective.size(); ++nCol) {
      // Skips the count but not the position. With the types "xr" the nested set is still read
      // from cells[1], and one cell is counted.
      if (effective[nCol] == 'x') continue;
      if (bTop) ++counts.nCells;
      // A null here is a nested set that is absent: it counts as a cell but not as a set.
      if (effective[nCol] == 'r' && !row["cells"][nCol].is_null()) {
        ++counts.nNested;
        CountResultset(row["cells"][nCol], counts, false);
      }
    }
  }
}

// Only ever appends an "s", so the word must form its plural that way; 0 takes the plural too.
std::string Plural(size_t n, const char* pszWord) {
  return std::to_string(n) + " " + pszWord + (n == 1 ? "" : "s");
}

// The bytes the record reader took before it stopped: the offset of the item it could not read
// (when it raised an error) or the end of the marker it did not accept.
size_t RecordReadOffset(const std::string& bytes) {
  // Reads the image a second time, from a copy and into a tree that is thrown away, just to learn
  // the position. The reader counts nRemaining down, so 40 left of 100 bytes means it stopped at
  // offset 60. After a successful read the same sum gives the image's size without trailing bytes.
  std::vector<unsigned char> image(bytes.begin(), bytes.end());
  LONG nRemaining = static_cast<LONG>(image.size());
  RecordTree scratch;
  try {
    scratch.DeserializeImp(image.data(), nRemaining);
  } catch (ZErr* pErr) {
    // Only the position matters here; CheckRecord has already taken the text of the same error.
    delete pErr;
  }
  return image.size() - static_cast<size_t>(nRemaining);
}

std::string CheckRecord(const std::string& bytes, bool& bWellFormed) {
  ZUtlRecord record;
  try {
    // The string is not freed here, since the call takes it over.
    record.DeserializeAndFree(
        ZBinSysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size())));
  } catch (ZErr* pErr) {
    // The operation name tells the two cases apart: the record's own Deserialize rejects a marker
    // it has already read, while another name means that an item could not be read. It must be
    // examined before TakeErrorText gets the pointer, and pErr is not used after that.
    const bool bItem = std::strcmp(pErr->GetOperation(), "ZUtlRecord::Deserialize") != 0;
    const std::string error = TakeErrorText(pErr);
    bWellFormed = false;
    const size_t nAt = RecordReadOffset(bytes);
    return "refused record image: " + error +
           (bItem ? ", in the item at byte " : ", in the item that ends at byte ") +
           std::to_string(nAt);
  }
  bWellFormed = true;
  // Returns before the counts are made, with bWellFormed already true, so such an image ends with
  // status 0.
  if (bytes.size() < 16) {
    return "record image read as an empty record: the library reads any image shorter than 16 "
           "bytes so";
  }
  const Json doc = RecordImageToJson(bytes);
  Counts counts;
  CountRecord(doc, counts, true);
  // The size comes from the reader and not from the file: if it takes 100 of 120 bytes, the text
  // says 100 bytes and adds "20 bytes after it".
  const size_t nSize = RecordReadOffset(bytes);
  std::string text = "well formed record image of " + Plural(nSize, "byte") + ": " +
                     Plural(doc["rows"].size(), "row") + ", " +
                     Plural(doc["columns"].size(), "column") + ", " +
                     Plural(counts.nCells, "cell") + ", " + Plural(counts.nNested, "nested record");
  if (nSize < bytes.size()) text += "; " + Plural(bytes.size() - nSize, "byte") + " after it";
  return text;
}

std::string CheckResultset(const std::string& bytes, bool& bWellFormed) {
  Json doc;
  try {
    doc = ResultsetImageToJson(bytes);
  } catch (ZErr* pErr) {
    bWellFormed = false;
    return "refused result set image: " + TakeErrorText(pErr);
  }
  bWellFormed = true;
  const size_t nNul = bytes.find('\0');
  // The image ends at its first NUL, which belongs to it. In a file of 50 bytes with the NUL at
  // index 40 the size is 41, and 9 bytes are reported after it.
  const size_t nSize = nNul == std::string::npos ? bytes.size() : nNul + 1;
  Counts counts;
  CountResultset(doc, counts, true);
  std::string text;
  // A parameter set comes through the same reader and differs only in the kind the tree carries;
  // its cells are reported as values.
  if (doc["kind"] == "paramset") {
    text = "well formed parameter set image of " + Plural(nSize, "byte") + ": " +
           Plural(counts.nCells, "value") + " in " + Plural(doc["rows"].size(), "row") + ", " +
           Plural(counts.nNested, "nested set");
  } else {
    text = "well formed result set image of " + Plural(nSize, "byte") + ": " +
           Plural(doc["rows"].size(), "row") + ", " +
           Plural(BytesFromJson(doc["columnTypes"], "").size(), "column") + ", " +
           Plural(counts.nCells, "cell") + ", " + Plural(counts.nNested, "nested set");
  }
  // Tested first because nSize then equals the file size, and the other branch would say nothing.
  if (nNul == std::string::npos) {
    text += "; the file lacks the closing NUL";
  } else if (nSize < bytes.size()) {
    text += "; " + Plural(bytes.size() - nSize, "byte") + " after its NUL";
  }
  return text;
}

std::string CheckInproc(const std::string& bytes, bool& bWellFormed) {
  // The library's reader in in-process mode: it accepts the image only in the process that
  // holds its rows, which this one never does.
  bWellFormed = false;
  // The mode is a static member shared by all result sets, so the old value is saved and put back
  // after the try block, whether the image was read or refused with a ZErr. Left at 1, it would
  // affect later reads in this process.
  const LONG nSaved = ZUtlResultset::m_nInproc;
  ZUtlResultset::m_nInproc = 1;
  std::string error;
  try {
    ZUtlResultset set;
    set.Deserialize(bytes.c_str());
    bWellFormed = true;
  } catch (ZErr* pErr) {
    error = TakeErrorText(pErr);
  }
  ZUtlResultset::m_nInproc = nSaved;
  if (bWellFormed) return "well formed in-process image";
  return "refused in-process image: " + error +
         " (its rows live only in the process that wrote it)";
}

int Check(const std::string& path) {
  const std::string bytes = ReadInput(path, true);
  bool bWellFormed = false;
  std::string verdict;
  switch (KindOf(bytes)) {
    case ImageKind::kRecord:
      verdict = CheckRecord(bytes, bWellFormed);
      break;
    case ImageKind::kResultset:
      verdict = CheckResultset(bytes, bWellFormed);
      break;
    case ImageKind::kInproc:
      verdict = CheckInproc(bytes, bWellFormed);
      break;
    case ImageKind::kUnknown:
      verdict = "refused: " + NotAnImage(bytes);
      break;
  }
  PutOut(path + ": " + verdict + "\n");
  return bWellFormed ? 0 : 1;
}

// Wrong usage: what is wrong, then the usage lines.
int Usage(const std::string& problem) {
  std::cerr << "wexl-image: " << problem << "\n"
            << kUsage << "Try 'wexl-image --help' for more information.\n";
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("missing command");
  const std::string& command = args[0];
  if (command == "help") {
    PutOut(std::string(kUsage) + "\n" + kHelp);
    return 0;
  }
  const bool bKnown = command == "show" || command == "make" || command == "check";
  std::vector<std::string> files;
  bool bJson = false;
  std::string outPath;
  bool bOptions = true;
  for (size_t i = bKnown ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!bOptions || arg.size() < 2 || arg[0] != '-') {
      if (!bKnown) return Usage("unknown command '" + command + "'");
      files.push_back(arg);
    } else if (arg == "--") {
      bOptions = false;
    } else if (arg == "--help" || arg == "-h") {
      PutOut(std::string(kUsage) + "\n" + kHelp);
      return 0;
    } else if (arg == "--version" || arg == "-V") {
      PutOut(std::string("wexl-image ") + WEXLCALC_VERSION + "\n");
      return 0;
    } else if (!bKnown) {
      return Usage("unknown option '" + arg + "'");
    } else if (arg == "--json") {
      if (command != "show") return Usage("option '--json' is only for show");
      bJson = true;
    } else if (arg.compare(0, 2, "-o") == 0 || arg == "--output" ||
               arg.compare(0, 9, "--output=") == 0) {
      const std::string name = arg[1] == 'o' ? "-o" : "--output";
      if (command != "make") return Usage("option '" + name + "' is only for make");
      if (arg == "-o" || arg == "--output") {
        if (i + 1 == args.size()) return Usage("option '" + name + "' needs a file name");
        outPath = args[++i];
      } else {
        outPath = arg.substr(name == "-o" ? 2 : 9);
      }
      if (outPath.empty()) return Usage("option '" + name + "' needs a file name");
    } else {
      return Usage("unknown option '" + arg + "'");
    }
  }
  if (!bKnown) return Usage("unknown command '" + command + "'");
  if (files.empty()) return Usage(command + " needs a FILE (- for standard input)");
  if (files.size() > 1) return Usage("one FILE only, and '" + files[1] + "' is a second");
  const std::string& path = files[0];
  try {
    if (command == "show") return Show(path, bJson);
    if (command == "make") return Make(path, outPath);
    return Check(path);
  } catch (const ToolError& e) {
    std::cerr << "wexl-image: " << path << ": " << e.what() << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "wexl-image: " << path << ": out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "wexl-image: " << path << ": " << e.what() << "\n";
  } catch (ZErr* pErr) {
    std::cerr << "wexl-image: " << path << ": " << TakeErrorText(pErr) << "\n";
  }
  return 1;
}

}  // namespace

}  // namespace wexl_image

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int nStatus = wexl_image::Run(std::vector<std::string>(argv + 1, argv + argc));
  // Text that never reached the disk or the reader is a failure, not a done run.
  if (wexl_image::g_bOutputFailed && !wexl_image::g_bOutputReported) {
    std::cerr << "wexl-image: cannot write standard output\n";
    return 1;
  }
  return nStatus;
}

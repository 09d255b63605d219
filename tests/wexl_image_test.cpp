// wexl-image run as its users run it: images that the library writes go through show --json
// and make and must come back byte for byte; bad images and documents must be refused with the
// library's own messages, in one line, never with a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "record/record_image_test_util.h"
#include "resultset/resultset_test_support.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace {

using std::string;

// ---- Running the tool ----

class ScratchDir {
 public:
  // mkdtemp overwrites the X's of its argument with the name it picked, so the template has to be
  // a writable array and not a pointer to a literal.
  ScratchDir() {
    char szTemplate[] = "/tmp/wexl-image-test.XXXXXX";
    m_path = mkdtemp(szTemplate);
  }
  // Runs when the fixture object is destroyed. GoogleTest builds a new fixture object for each
  // TEST_F, so no file of one test is seen by the next. The single quotes suffice because the path
  // comes from the template above, which contains none.
  ~ScratchDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  // An empty name gives the folder's path with a trailing slash. DirectoryIsNamed and
  // OptionsAsGnuToolsTakeThem use that form to name the folder itself.
  string File(const string& name) const { return m_path + "/" + name; }

 private:
  string m_path;
};

// Reads raw bytes, so NULs inside an image are kept. A file that cannot be opened gives an empty
// string, and MakeRefusesWhatTheLibraryCannotBuild counts on that when make has created no output
// file.
string ReadFile(const string& path) {
  std::ifstream in(path, std::ios::binary);
  return string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces earlier content. The stream is a temporary that closes at the end of the statement, so
// the bytes are in the file before a tool started next opens it.
void WriteFile(const string& path, const string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What one run of the tool left behind. The status is the exit code, or -1 when the shell itself
// did not exit normally. A crash of the tool gives -1 or the shell's code above 128, which none of
// the expected codes 0, 1 and 2 matches.
struct Outcome {
  int status;
  string out;
  string err;
};

// Fixture that runs the real executable through the shell and captures what it prints in the
// scratch folder. The helpers use fixed file names there, so a later call overwrites the files of
// an earlier one.
class WexlImage : public ::testing::Test {
 protected:
  // Runs wexl-image with these arguments (file names in the scratch folder are passed as
  // they are given); the input file, when given, is its standard input, and the output file,
  // when given, takes its standard output.
  Outcome Tool(const string& args, const string& stdinFile = "", const string& stdoutFile = "") {
    // With a caller's own output file, such as /dev/full or a terminal, nothing is read back and
    // Outcome.out stays empty. Reading such a file here would not return what the tool wrote.
    const string out = stdoutFile.empty() ? m_dir.File("stdout") : stdoutFile;
    const string err = m_dir.File("stderr");
    // The arguments go to the shell unquoted so that one string can hold several of them. Callers
    // therefore put quotes around each path themselves. Both redirections truncate their files, so
    // no output of an earlier run is left in them.
    string command =
        string("'") + WEXL_IMAGE_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
    if (!stdinFile.empty()) command += " <'" + stdinFile + "'";
    const int raw = std::system(command.c_str());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                   stdoutFile.empty() ? ReadFile(out) : string(), ReadFile(err)};
  }

  // The image through show --json and make; also shows it as text. Returns make's bytes.
  string RoundTrip(const string& image) {
    // The checks below are EXPECT and not ASSERT because ASSERT returns without a value, which
    // does not compile in a function that returns a string. After a failed step the remaining ones
    // still run, and the caller's comparison of the bytes fails as well.
    const string in = m_dir.File("in.img");
    const string json = m_dir.File("in.json");
    WriteFile(in, image);
    const Outcome show = Tool("show --json '" + in + "'");
    EXPECT_EQ(show.status, 0) << show.err;
    // The JSON passes through a file of its own, so make works from the document alone and has no
    // access to the image it must reproduce.
    WriteFile(json, show.out);
    const Outcome make = Tool("make '" + json + "'");
    EXPECT_EQ(make.status, 0) << make.err << "\n" << show.out;
    const Outcome text = Tool("show '" + in + "'");
    EXPECT_EQ(text.status, 0) << text.err;
    return make.out;
  }

  // check of the image: its exit status and its one line.
  Outcome Check(const string& image) {
    // The name check.img is relied on outside this helper: tests run show on the same file after
    // calling Check, and they expect its path at the start of the verdict.
    const string in = m_dir.File("check.img");
    WriteFile(in, image);
    return Tool("check '" + in + "'");
  }

  ScratchDir m_dir;
};

// ---- Images ----

string TakeRecordImage(const ZUtlRecord& record) {
  // A record image holds NUL bytes, so its length comes from the byte count stored with the string
  // and not from strlen. The image is copied before the buffer is freed.
  char* p = record.Serialize();
  string image(p, ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return image;
}

// A result set image up to and including its NUL, as the library writes it.
string TakeSetImage(char* p) {
  // Result set images are text without inner NULs, so strlen finds their end. The extra byte takes
  // in the closing NUL, which make writes too and the round trips compare.
  string image(p, std::strlen(p) + 1);
  ZBinSysFreeString(p);
  return image;
}

const string kEmptyRecord =
    wexlcalc_record_test::ImageString(wexlcalc_record_test::kEmptyRecordImage);
const string kRecordExample =
    wexlcalc_record_test::ImageString(wexlcalc_record_test::kRecordImageExample);

// The result set examples as files hold them, with the closing NUL.
const string kLsExample = kLsExampleImage + '\0';
// Adding the char '\0' really lengthens a std::string, here from 18 bytes to the 19 that the table
// of worked examples expects.
const string kEmptyL = kEmptyLImage + '\0';

// Two values of different types at positions 0 and 1. The other 62 of the 64 wildcard columns stay
// unset, which makes the image 158 bytes long for so little content.
string ParamSetExample() {
  ZUtlParamSet params;
  params.SetNext(LONG{7});
  params.SetNext("ab");
  return TakeSetImage(params.Serialize());
}

TEST_F(WexlImage, WorkedExamplesComeBackByteForByte) {
  struct Case {
    const char* name;
    string image;
    size_t size;
    const char* check;
  };
  // The sizes follow from the layout. The empty l set is "Head" (4), the row count (8), one column
  // letter, a separator, "Tail" (4) and the NUL: 4 + 8 + 1 + 1 + 4 + 1 = 19. The parameter set has
  // 64 column letters and repeats 64 letters as row types: 4 + 8 + 65 + 65, then 8 for the long, 3
  // for "ab" with its separator, 4 and 1, which is 158.
  const Case cases[] = {
      {"empty record", kEmptyRecord, 47,
       "well formed record image of 47 bytes: 0 rows, 0 columns, 0 cells, 0 nested records"},
      {"one-row record", kRecordExample, 70,
       "well formed record image of 70 bytes: 1 row, 2 columns, 2 cells, 0 nested records"},
      {"ls set", kLsExample, 32,
       "well formed result set image of 32 bytes: 1 row, 2 columns, 2 cells, 0 nested sets"},
      {"empty l set", kEmptyL, 19,
       "well formed result set image of 19 bytes: 0 rows, 1 column, 0 cells, 0 nested sets"},
      {"parameter set", ParamSetExample(), 158,
       "well formed parameter set image of 158 bytes: 2 values in 1 row, 0 nested sets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked before the tool runs: if the library wrote another size, the texts in the table
    // would no longer describe this image, so the test stops here.
    ASSERT_EQ(c.image.size(), c.size);
    EXPECT_EQ(RoundTrip(c.image), c.image);
    const Outcome check = Check(c.image);
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find(c.check), string::npos) << check.out;
  }
}

TEST_F(WexlImage, ShowsTreesAsIndentedText) {
  ZUtlRecord record;
  // The letter before each column name picks its type, as the expected listing shows: L gives an
  // int, S a varchar, B a blob, R a nested record and F a real.
  record.RemoveAll("tree", "Lid,Sname,Bblob,Rsub,Fratio");
  record.SetLong(0, 0, 5);
  // The literal is split after \x9b because a hex escape takes in all hex digits that follow, and
  // the "2" would become part of it.
  record.SetString(0, 1,
                   "a\tb\xc2\x9b"
                   "2J\xc2\xa0");  // C1 CSI: escaped; NBSP: kept
  // The length is passed because the first byte is a NUL, at which a C string would end.
  char* pBlob = ZBinSysAllocStringByteLen("\x00\xff\x10", 3);
  record.SetZBstr(0, 2, pBlob, 0);
  ZUtlRecord* pSub = record.GetRecordPtr(0, 3);
  pSub->SetName("child");
  // The null name leaves "child" from the line before in place, as the expected text shows; only
  // the columns are set here.
  pSub->RemoveAll(nullptr, "Lx");
  pSub->SetLong(0, 0, -1);
  // A real is kept in a REC_LONG cell as its bit pattern. 1.5f is 0x3FC00000, so the listing shows
  // the long 1069547520 with the float beside it.
  record.SetFloat(0, 4, 1.5f);
  WriteFile(m_dir.File("tree.img"), TakeRecordImage(record));
  const Outcome shown = Tool("show '" + m_dir.File("tree.img") + "'");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out,
            "record \"tree\", runtime class \"Record\": 1 row, 5 columns\n"
            "  column 0 \"id\": SQLTYPE_INT (int), REC_LONG\n"
            "  column 1 \"name\": SQLTYPE_VARCHAR (varchar), REC_STRING\n"
            "  column 2 \"blob\": SQLTYPE_BLOB, REC_ZBSTR\n"
            "  column 3 \"sub\": SQLTYPE_RECORD, REC_RECORD\n"
            "  column 4 \"ratio\": SQLTYPE_REAL (real), REC_LONG\n"
            "  row 0\n"
            "    0 \"id\": 5\n"
            "    1 \"name\": \"a\\x09b\\xc2\\x9b2J\xc2\xa0\"\n"
            "    2 \"blob\": 3 bytes 00 ff 10\n"
            "    3 \"sub\": record \"child\", runtime class \"Record\": 1 row, 1 column\n"
            "      column 0 \"x\": SQLTYPE_INT (int), REC_LONG\n"
            "      row 0\n"
            "        0 \"x\": -1\n"
            "    4 \"ratio\": 1069547520 (float 1.5)\n");

  ZUtlResultset nested("l", 0);
  nested.SetLong(0, 0, 3);
  // The middle column is a wildcard, so each row states its own types: the text in row 0 makes
  // them "dsr", while row 1 leaves the cell unset and keeps "dxr".
  ZUtlResultset set("dxr", 0);
  set.SetDate(0, 0, 36526.5);
  set.SetString(0, 1, "t");
  set.SetRecordAndPurge(0, 2, &nested);
  // Before day 0 the fraction still counts forward from midnight: -1.25 is day -1, 1899-12-29,
  // plus a quarter of a day, so 06:00. Row 1 gets no other value, which gives the "unset" and "no
  // set" lines.
  set.SetDate(1, 0, -1.25);
  WriteFile(m_dir.File("set.img"), TakeSetImage(set.Serialize()));
  const Outcome setShown = Tool("show - ", m_dir.File("set.img"));
  EXPECT_EQ(setShown.status, 0) << setShown.err;
  EXPECT_EQ(setShown.out,
            "result set \"dxr\": 2 rows\n"
            "  row 0, row types \"dsr\"\n"
            "    0 d: 36526.5 (2000-01-01 12:00:00)\n"
            "    1 s: \"t\"\n"
            "    2 r: result set \"l\": 1 row\n"
            "      row 0\n"
            "        0 l: 3\n"
            "  row 1, row types \"dxr\"\n"
            "    0 d: -1.25 (1899-12-29 06:00:00)\n"
            "    1 x: unset\n"
            "    2 r: no set\n");

  WriteFile(m_dir.File("params.img"), ParamSetExample());
  EXPECT_EQ(Tool("show '" + m_dir.File("params.img") + "'").out,
            "parameter set: 2 values in 1 row of 64 wildcard columns\n"
            "  position 0 l: 7\n"
            "  position 1 s: \"ab\"\n");
}

// ---- Generated trees ----

class TreeMaker {
 public:
  // Builds random records and result sets from a seed. The engine's sequence is fixed by the C++
  // standard but the distributions are not, so a seed gives the same tree again only with the same
  // standard library.
  explicit TreeMaker(unsigned seed) : m_rng(seed) {}

  // A number from 0 to n - 1. n must be at least 1, since the distribution needs its lower bound
  // not to exceed the upper one. Below(4) used as a condition is true three times in four.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
  // The engine yields 32 random bits, so the cast reaches negative values too.
  LONG AnyLong() { return static_cast<LONG>(m_rng()); }

  // Any bytes but NUL, and not ending in 0x01 (the record reader drops such a last byte).
  string Text(int nMax, bool bResultset) {
    // The length is 0 to nMax, so empty texts occur. 0x01 separates fields in a result set image
    // and is replaced wherever it falls; in a record only the last byte matters, and the check
    // after the loop handles that.
    string text;
    for (int n = Below(nMax + 1); n > 0; --n) {
      char c = static_cast<char>(1 + Below(255));
      if (bResultset && c == '\x01') c = 'q';
      text += c;
    }
    if (!text.empty() && text.back() == '\x01') text.back() = 'z';
    return text;
  }

  void FillRecord(ZUtlRecord& record, int nDepth) {
    // 31 bytes is the longest name that make accepts, so the random lengths reach up to that
    // limit.
    record.SetName(Text(31, false).c_str());
    if (Below(2)) record.SetRuntimeClass(Text(31, false).c_str());
    struct Kind {
      LONG nType;
      LONG nSqltype;
    };
    // The order matters: REC_RECORD stands at index 6, so a draw from the first six entries cannot
    // nest. The same cell type appears with several SQL types because the image carries both and
    // both must survive.
    const Kind kinds[] = {{REC_LONG, SQLTYPE_INT},       {REC_LONG, SQLTYPE_REAL},
                          {REC_STRING, SQLTYPE_VARCHAR}, {REC_STRING, SQLTYPE_DATETIME},
                          {REC_ZBSTR, SQLTYPE_BLOB},     {REC_ANY, SQLTYPE_ANY},
                          {REC_RECORD, SQLTYPE_RECORD},  {REC_STRING, SQLTYPE_CURRENCY}};
    const int nCols = Below(6);
    for (int c = 0; c < nCols; ++c) {
      // The root has depth 0 and may draw any entry, as may a record at depth 1. At depth 2 the
      // draw ends at index 5, so the recursion stops after at most three levels.
      const Kind& kind = kinds[Below(nDepth < 2 ? 8 : 6)];  // 6 and 7 nest records
      record.SetColType(c, kind.nType, Text(63, false).c_str(), kind.nSqltype, nullptr);
    }
    const int nRows = nCols > 0 ? Below(4) : 0;
    for (int r = 0; r < nRows; ++r) {
      // The row is created explicitly because the switch below may skip its cells; a row without
      // any value must come back as well.
      record.NewRow(r);
      for (int c = 0; c < nCols; ++c) {
        switch (record.GetColDataType(c)) {
          case REC_LONG:
            // In a SQLTYPE_REAL column these random bits stand for a float, so the patterns of NaN
            // and infinity can occur and must pass through JSON unchanged.
            record.SetLong(r, c, AnyLong());
            break;
          case REC_STRING:
            if (Below(4)) record.SetString(r, c, Text(20, false).c_str());
            break;
          case REC_ZBSTR:
            if (Below(4)) {
              // 0 to 7 bytes of any value, so empty blobs and blobs with NULs occur; the explicit
              // length keeps them whole. The cells skipped by Below(4) stay unset, a state that
              // differs from an empty blob.
              const int n = Below(8);
              string bytes;
              for (int i = 0; i < n; ++i) bytes += static_cast<char>(Below(256));
              record.SetZBstr(r, c, ZBinSysAllocStringByteLen(bytes.data(), n), 0);
            }
            break;
          case REC_ANY:
            record.SetVoidPtr(r, c, reinterpret_cast<void*>(static_cast<LONG_PTR>(AnyLong())));
            break;
          case REC_RECORD:
            // The nested record is filled in place inside its cell, one level deeper. One cell in
            // four is left as NewRow made it.
            if (Below(4)) FillRecord(*record.GetRecordPtr(r, c), nDepth + 1);
            break;
        }
      }
    }
  }

  double AnyDouble() {
    switch (Below(4)) {
      case 0:
        // Exact: dividing a 32-bit integer by 64 only changes the exponent of the double.
        return AnyLong() / 64.0;
      case 1:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(m_rng);
      case 2:
        // Exponents from -60 to 139, for very small and very large magnitudes whose text needs all
        // significant digits.
        return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(m_rng), Below(200) - 60);
      default:
        // Both zeros compare equal as doubles but differ in the sign bit, so only the comparison
        // of bytes can notice a lost sign.
        return Below(2) ? 0.0 : -0.0;
    }
  }

  // A DATE of whole milliseconds, as the image keeps it.
  DATE AnyDate() {
    // Days from -700000 to 2299999, on both sides of day 0, where the sign rule of the last line
    // changes.
    const LONG nDays = Below(3000000) - 700000;
    const LONG nMillis = Below(86400000);
    const double ms = nMillis * 1.1574074074074074e-08;
    // The time of day moves a date away from zero on either side. Day -1 with 21600000 ms (6
    // hours) is -1 - 0.25 = -1.25; adding the fraction instead would give -0.75, which belongs to
    // another day.
    return nDays >= 0 ? nDays + ms : nDays - ms;
  }

  // Writes one random value of the given letter. "x" has no case and leaves the cell unset; an "r"
  // cell is also left alone at depth 2 and in one of three draws above it, which is why FillSet
  // has to look for rows without a value.
  void SetValue(ZUtlResultset& set, LONG r, LONG c, char chType, int nDepth) {
    switch (chType) {
      case 'l':
        set.SetLong(r, c, AnyLong());
        break;
      case 's':
        // One text in four is a null pointer, so that a null string is tested beside empty ones.
        // The temporary from Text lives until the end of the call, which keeps its c_str() valid.
        set.SetString(r, c, Below(4) ? Text(12, true).c_str() : nullptr);
        break;
      case 'f':
        set.SetDouble(r, c, AnyDouble());
        break;
      case 'd':
        set.SetDate(r, c, AnyDate());
        break;
      case 'r':
        // FillSet and SetValue call each other; this depth limit ends the recursion with sets at
        // depth 2.
        if (nDepth < 2 && Below(3)) {
          ZUtlResultset nested;
          FillSet(nested, nDepth + 1);
          set.SetRecordAndPurge(r, c, &nested);
        }
        break;
    }
  }

  void FillSet(ZUtlResultset& set, int nDepth) {
    static const char kLetters[] = "lsfdrx";
    // 0 to 5 columns with letters drawn independently, so a set without columns is possible; such
    // a set gets no rows.
    string types;
    for (int n = Below(6); n > 0; --n) types += kLetters[Below(6)];
    set.Initialize(types.c_str(), 0);
    const int nRows = types.empty() ? 0 : Below(4);
    for (int r = 0; r < nRows; ++r) {
      for (size_t c = 0; c < types.size(); ++c) {
        // A wildcard cell takes any letter, or stays unset ("x").
        const char chType = types[c] == 'x' ? kLetters[Below(6)] : types[c];
        SetValue(set, r, static_cast<LONG>(c), chType, nDepth);
      }
      // Only unset wildcard cells and empty "r" cells left the row without a value.
      if (set.GetCount() > r) continue;
      // Without a value the row would not count, and the next row would leave a gap before it. At
      // this point column 0 can only be "r" or "x": an empty set fits the first, and a long fits
      // the wildcard.
      if (types[0] == 'r') {
        ZUtlResultset empty("l", 0);
        set.SetRecordAndPurge(r, 0, &empty);
      } else {
        set.SetLong(r, 0, 0);
      }
    }
  }

 private:
  std::mt19937 m_rng;
};

TEST_F(WexlImage, GeneratedRecordTreesComeBack) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ZUtlRecord record;
    // A temporary maker per seed restarts the sequence, so a failing seed from the trace can be
    // run alone and builds the same tree.
    TreeMaker(seed).FillRecord(record, 0);
    const string image = TakeRecordImage(record);
    EXPECT_EQ(RoundTrip(image), image);
  }
}

TEST_F(WexlImage, GeneratedResultsetsComeBack) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ZUtlResultset set;
    TreeMaker(seed).FillSet(set, 0);
    const string image = TakeSetImage(set.Serialize());
    EXPECT_EQ(RoundTrip(image), image);
  }
}

TEST_F(WexlImage, ParameterSetsOfEveryTypeComeBack) {
  TreeMaker maker(7);
  ZUtlParamSet params;
  // A row holds 64 values, so 70 of them fill the first row and put 6 into the second, which
  // covers the step from one row to the next.
  for (int i = 0; i < 70; ++i) {  // two rows
    switch (i % 6) {
      case 0:
        params.SetNext(maker.AnyLong());
        break;
      case 1:
        params.SetNext(maker.Text(10, true).c_str());
        break;
      case 2:
        params.SetNext(maker.AnyDouble());
        break;
      case 3:
        params.SetNextDate(maker.AnyDate());
        break;
      case 4: {
        ZUtlResultset nested;
        // Starting at depth 1 leaves room for one more level of sets inside this one.
        maker.FillSet(nested, 1);
        params.SetNext(&nested);
        break;
      }
      default:
        // The cast selects the overload for texts; a bare nullptr would match the result set
        // pointer equally well.
        params.SetNext(static_cast<const char*>(nullptr));
        break;
    }
  }
  const string image = TakeSetImage(params.Serialize());
  EXPECT_EQ(RoundTrip(image), image);
  EXPECT_NE(Check(image).out.find("parameter set image of " + std::to_string(image.size()) +
                                  " bytes: 70 values in 2 rows"),
            string::npos);
}

// Opens the protected cell write, for a wildcard cell typed "r" that holds no set.
class CellSet : public ZUtlResultset {
 public:
  using ZUtlResultset::SetCell;
  using ZUtlResultset::ZUtlResultset;
};

TEST_F(WexlImage, EdgeValuesComeBack) {
  ZUtlRecord record;
  // The longest texts that this test puts into the fixed fields: 63 bytes for the column, 31 for
  // the name and the runtime class below.
  record.SetColType(0, REC_STRING, string(63, 'n').c_str(), SQLTYPE_TEXT, nullptr);
  record.SetName(string(31, 'N').c_str());
  record.SetRuntimeClass(string(31, 'C').c_str());
  // 0x01 is kept inside a record text; only as the last byte would the reader drop it. The invalid
  // UTF-8 must pass through the JSON document byte for byte.
  record.SetString(0, 0, "\xff\xfe not UTF-8 \x01 inside");
  record.SetString(1, 0, "");
  const string recordImage = TakeRecordImage(record);
  EXPECT_EQ(RoundTrip(recordImage), recordImage);

  CellSet set("xf", 0);
  // The row type becomes "r" although the cell holds no set. That is another image than an unset
  // "x" cell, and the public setters used elsewhere in these tests do not produce it.
  set.SetCell(0, 0, 'r', nullptr);
  // Infinity, for which JSON has no number, so the document needs another way to carry it.
  set.SetDouble(0, 1, HUGE_VAL);
  set.SetDouble(1, 1, 1e300);
  set.SetString(1, 0, "caf\xc3\xa9");
  const string setImage = TakeSetImage(set.Serialize());
  EXPECT_EQ(RoundTrip(setImage), setImage);

  // The first and last whole days that the day field holds.
  CellSet dates("dd", 0);
  // 2147483647 and -2147483648 are the limits of a 32-bit signed day. The next lower day,
  // -2147483649, is among the refused documents further down.
  dates.SetDate(0, 0, 2147483647.5);
  dates.SetDate(0, 1, -2147483648.25);
  const string datesImage = TakeSetImage(dates.Serialize());
  EXPECT_EQ(RoundTrip(datesImage), datesImage);
}

// ---- Refusals ----

// The image with bytes [at, at + n) replaced.
string Patched(string image, size_t at, const string& bytes) {
  // The image is a copy, so the shared example stays unchanged. As many bytes are replaced as are
  // put in, so all later offsets keep their places as long as the patch ends within the image.
  return image.replace(at, bytes.size(), bytes);
}

TEST_F(WexlImage, CheckRefusesCorruptImagesWithTheLibrarysMessages) {
  const string kFormat = "refused record image: ZUtlRecord::LoadFromImage: Illegal Image format";
  const string kImage = "refused record image: ZUtlRecord::Deserialize: Illegal image";
  const string kSet = "refused result set image: ZUtlResultset::Deserialize: Illegal image";
  struct Case {
    const char* name;
    string image;
    string verdict;
  };
  // The offsets depend on the exact layout of the examples. The begin marker covers bytes 14 and
  // 15, so its item ends at 16; the end marker covers 68 and 69 of the 70 bytes. The row count
  // patch passes its length to the string constructor because its bytes start with NUL.
  const Case cases[] = {
      {"begin marker", Patched(kRecordExample, 14, "X"),
       kImage + ", in the item that ends at byte 16"},
      {"end marker", Patched(kRecordExample, 68, "X"),
       kImage + ", in the item that ends at byte 70"},
      {"negative column count", Patched(kRecordExample, 24, "\xff\xff\xff\xff"),
       kFormat + ", in the item at byte 28"},
      {"cut in a column text", kRecordExample.substr(0, 40), kFormat + ", in the item at byte 37"},
      {"cut in a cell", kRecordExample.substr(0, 55), kFormat + ", in the item at byte 53"},
      {"text code of no owner", Patched(kRecordExample, 49, "\x01\x10"),
       kFormat + ", in the item at byte 57"},
      {"row count beyond the bytes", Patched(kRecordExample, 20, string("\0\0\x01\0", 4)),
       kFormat + ", in the item at byte 53"},
      {"displaced tail", Patched(kLsExample, 27, "Tai!"), kSet},
      {"row count beyond the rows", Patched(kLsExample, 11, "C"), kSet},
      {"row types of another length", Patched(kLsExample, 15, "l\x01"), kSet},
      {"unknown letter", Patched(kLsExample, 13, "q"),
       "refused result set image: ZUtlResultRow::Deserialize: The given column type is unknown."},
      {"first marker", Patched(kLsExample, 1, "x"),
       "refused: not an image: it starts with neither the record image's magic number 19 34 72 "
       "4F nor \"Head\" nor \"Inpr\""},
  };
  // check gives its verdict on standard output and show complains on standard error, yet both exit
  // with 1. show reads the file that Check has just written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome check = Check(c.image);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, m_dir.File("check.img") + ": " + c.verdict + "\n");
    const Outcome show = Tool("show '" + m_dir.File("check.img") + "'");
    EXPECT_EQ(show.status, 1);
    EXPECT_EQ(std::count(show.err.begin(), show.err.end(), '\n'), 1) << show.err;
  }
}

TEST_F(WexlImage, EveryCutImageIsRefused) {
  // Below 16 bytes the library reads a record image as an empty record.
  for (size_t n = 16; n < kRecordExample.size(); ++n) {
    const Outcome check = Check(kRecordExample.substr(0, n));
    EXPECT_EQ(check.status, 1) << n;
    EXPECT_NE(check.out.find("refused record image: ZUtlRecord::"), string::npos) << check.out;
  }
  // Without its NUL the file still holds the whole image; shorter ones are refused.
  for (size_t n = 4; n + 1 < kLsExample.size(); ++n) {
    const Outcome check = Check(kLsExample.substr(0, n));
    EXPECT_EQ(check.status, 1) << n;
    EXPECT_NE(check.out.find("ZUtlResultset::Deserialize: Illegal image"), string::npos)
        << check.out;
  }
  const Outcome whole = Check(kLsExample.substr(0, kLsExample.size() - 1));
  EXPECT_EQ(whole.status, 0);
  EXPECT_NE(whole.out.find("the file lacks the closing NUL"), string::npos) << whole.out;
  const Outcome shortRecord = Check(kRecordExample.substr(0, 15));
  EXPECT_EQ(shortRecord.status, 0);
  EXPECT_NE(shortRecord.out.find("read as an empty record"), string::npos);
}

TEST_F(WexlImage, EveryFlippedByteGivesAVerdictOrOneLine) {
  for (const string& image : {kRecordExample, kLsExample}) {
    // The last byte is left out: in the result set it is the closing NUL, which is not needed to
    // read the image.
    for (size_t at = 0; at + 1 < image.size(); ++at) {
      string flipped = image;
      // XOR with 0xFF changes all eight bits, so the byte is sure to differ. A change within a
      // value may still give a readable image, hence the two permitted statuses.
      flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
      const Outcome check = Check(flipped);
      EXPECT_TRUE(check.status == 0 || check.status == 1) << at;
      EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1) << at;
      const Outcome show = Tool("show --json '" + m_dir.File("check.img") + "'");
      // Both commands must agree on whether an image can be read, so show may not accept what
      // check refuses.
      EXPECT_EQ(show.status, check.status) << at << show.err;
      if (show.status != 0) {
        EXPECT_EQ(std::count(show.err.begin(), show.err.end(), '\n'), 1) << at;
      }
    }
  }
}

TEST_F(WexlImage, MakeRefusesWhatTheLibraryCannotBuild) {
  struct Case {
    const char* name;
    const char* json;
    const char* error;
  };
  // Deeper than any image the library reads.
  string deep = R"({"kind": "record", "columns": [{"sqlType": 14}], "rows": [[)";
  for (int i = 0; i < 100000; ++i) deep += R"({"columns": [{"sqlType": 14}], "rows": [[)";
  deep += "{}";
  for (int i = 0; i <= 100000; ++i) deep += "]]}";
  // Most messages begin with the path of the offending element, counted from 0, so the table also
  // tests that the right place is named. They are compared as parts of the line, while the count
  // of newlines ensures that there is just one.
  const Case cases[] = {
      {"not JSON", "{\"kind\": ", "parse error at line 1, column 10"},
      {"SQL type out of range",
       R"({"kind": "record", "columns": [{"name": "a", "sqlType": 17, "cellType": "REC_LONG"}],
           "rows": []})",
       "/columns/0: ZUtlRecord::SetColType: nSqltype is invalid"},
      {"SQL type without a default",
       R"({"kind": "record", "columns": [{"sqlType": "SQLTYPE_FLOAT2"}], "rows": []})",
       "/columns/0: ZUtlRecord::SetColType: Illegal Type"},
      {"text the reader cuts",
       R"({"kind": "record", "columns": [{"sqlType": 7}], "rows": [["a\u0001"]]})",
       "the library would read this image back as another (from byte 47 on)"},
      {"name too long", R"({"kind": "record", "name": "12345678901234567890123456789012",
           "columns": [], "rows": []})",
       "/name: longer than 31 bytes"},
      {"cells per row", R"({"kind": "record", "columns": [{"sqlType": 0}], "rows": [[1, 2]]})",
       "/rows/0: expected one cell per column"},
      {"unknown member", R"({"kind": "record", "colums": []})",
       "document: unknown member \"colums\""},
      {"not a long", R"({"kind": "resultset", "columnTypes": "l", "rows": [{"cells": ["7"]}]})",
       "/rows/0/cells/0: expected a 32-bit signed number"},
      {"date beyond the day field",
       R"({"kind": "resultset", "columnTypes": "d", "rows": [{"cells": [{"date": 1e300}]}]})",
       "/rows/0/cells/0/date: a date whose whole days do not fit in 32 bits"},
      {"day count of 3e9",
       R"({"kind": "resultset", "columnTypes": "d", "rows": [{"cells": [3e9]}]})",
       "/rows/0/cells/0: a date whose whole days do not fit in 32 bits"},
      {"negative day count",
       R"({"kind": "resultset", "columnTypes": "d", "rows": [{"cells": [-2147483649.0]}]})",
       "/rows/0/cells/0: a date whose whole days do not fit in 32 bits"},
      {"date not a number",
       R"({"kind": "resultset", "columnTypes": "d", "rows": [{"cells": [{"date": "nan"}]}]})",
       "/rows/0/cells/0/date: a date whose whole days do not fit in 32 bits"},
      {"count of 3e9 in a long",
       R"({"kind": "resultset", "columnTypes": "l", "rows": [{"cells": [3000000000]}]})",
       "/rows/0/cells/0: expected a 32-bit signed number"},
      {"letter of a typed column",
       R"({"kind": "resultset", "columnTypes": "lx",
           "rows": [{"rowTypes": "sx", "cells": ["a", null]}]})",
       "/rows/0/rowTypes: letter s in a column of letter l"},
      {"wildcard row without its types",
       R"({"kind": "resultset", "columnTypes": "x", "rows": [{"cells": [null]}]})",
       "/rows/0: a row of a set with wildcard columns needs \"rowTypes\""},
      {"unknown letter",
       R"({"kind": "resultset", "columnTypes": "q", "rows": [{"cells": [null]}]})",
       "document: ZUtlResultRow::GetSerializeByteCount: The given column type is unknown."},
      {"separator in a text",
       R"({"kind": "resultset", "columnTypes": "s", "rows": [{"cells": ["a\u0001"]}]})",
       "/rows/0/cells/0: a result set text cannot hold the byte 0x01"},
      {"in-process image", R"({"kind": "inproc"})", "/kind: an in-process image cannot be made"},
      {"nested too deep", deep.c_str(), "/rows/0/0: nested deeper than the library reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_dir.File("doc.json"), c.json);
    const Outcome make =
        Tool("make -o '" + m_dir.File("out.img") + "' '" + m_dir.File("doc.json") + "'");
    EXPECT_EQ(make.status, 1);
    EXPECT_NE(make.err.find(c.error), string::npos) << make.err;
    EXPECT_EQ(std::count(make.err.begin(), make.err.end(), '\n'), 1) << make.err;
    // An empty result covers both an output file that was not created and one without content.
    EXPECT_EQ(ReadFile(m_dir.File("out.img")), "") << "nothing is written";
  }
}

TEST_F(WexlImage, MakeTakesHandWrittenValues) {
  WriteFile(m_dir.File("doc.json"), R"({"kind": "resultset", "columnTypes": "dd", "rows": [
      {"cells": [{"text": "2000-01-01 12:00:00"}, -1.25]}]})");
  const Outcome dates = Tool("make '" + m_dir.File("doc.json") + "'");
  EXPECT_EQ(dates.status, 0) << dates.err;
  // The literal has 52 characters, and the length 53 also takes in its terminating NUL, the
  // closing NUL of the image. It is split after \x01\x01 because the A's that follow are hex
  // digits and would be read as part of the escape.
  EXPECT_EQ(dates.out, string("HeadAAAAAAABdd\x01\x01"
                              "AAAAIOKOACJDCOAAPPPPPPPPABEJJHAATail",
                              53));

  // The first column names its cell type and takes a plain 1.5; the second gives only an SQL type,
  // so the library must choose the cell type.
  WriteFile(m_dir.File("doc.json"), R"({"kind": "record", "columns": [
      {"name": "f", "sqlType": "SQLTYPE_REAL", "cellType": "REC_LONG"}, {"sqlType": 16}],
      "rows": [[1.5, {"hex": "00ff"}]]})");
  const Outcome floats = Tool("make '" + m_dir.File("doc.json") + "'");
  ASSERT_EQ(floats.status, 0) << floats.err;
  ZUtlRecord back;
  // The image goes back through the library itself and not through the tool, so an error shared by
  // make and show could not hide. The byte count is passed because the image contains NULs.
  back.DeserializeAndFree(
      ZBinSysAllocStringByteLen(floats.out.data(), static_cast<UINT>(floats.out.size())));
  EXPECT_EQ(back.GetFloat(0, 0), 1.5f);
  EXPECT_EQ(back.GetColDataType(1), REC_ZBSTR);  // the default of SQL type 16
  // Lengths are given on both sides because the first of the two bytes is NUL.
  EXPECT_EQ(string(back.GetZBstr(0, 1, 0), 2), string("\0\xff", 2));
}

TEST_F(WexlImage, InProcessImagesAreShownButNotRead) {
  ZUtlResultset set("ls", 0);
  set.SetLong(0, 0, 7);
  // While this static is 1, SerializeAndPurge hands out a handle to the rows and not their text.
  // The checks up to its reset are EXPECT, since an ASSERT would leave the test early with the
  // flag still set for later tests in this process.
  ZUtlResultset::m_nInproc = 1;
  const string image = TakeSetImage(set.SerializeAndPurge());
  WriteFile(m_dir.File("inproc.img"), image);
  const Outcome show = Tool("show '" + m_dir.File("inproc.img") + "'");
  EXPECT_EQ(show.status, 0);
  // rfind with position 0 tests whether the text starts with the argument. The handle after it
  // differs from run to run, so only the beginning is compared.
  EXPECT_EQ(show.out.rfind("in-process image: 1 row of column types \"ls\" under handle ", 0), 0u)
      << show.out;
  const Outcome check = Check(image);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("refused in-process image: ZUtlResultset::Deserialize: Illegal image "
                           "(its rows live only in the process that wrote it)"),
            string::npos)
      << check.out;
  // The rows come back to this process, which is the only one that can read them.
  set.Deserialize(image.c_str());
  ZUtlResultset::m_nInproc = 0;
  EXPECT_EQ(set.GetLong(0, 0), 7);
}

TEST_F(WexlImage, UsageAndHelp) {
  // Wrong usage says what is wrong in its first line, then shows the usage.
  struct Case {
    const char* args;
    const char* problem;
  };
  // Wrong usage exits with 2, which keeps it apart from the 1 of a refused image or an unreadable
  // file.
  const Case cases[] = {
      {"", "missing command"},
      {"show", "show needs a FILE (- for standard input)"},
      {"frobnicate x", "unknown command 'frobnicate'"},
      {"--frobnicate", "unknown option '--frobnicate'"},
      {"show --frob x", "unknown option '--frob'"},
      {"check -j x", "unknown option '-j'"},
      {"show -o out x", "option '-o' is only for make"},
      {"check --json x", "option '--json' is only for show"},
      {"make x -o", "option '-o' needs a file name"},
      {"make --output= x", "option '--output' needs a file name"},
      {"show a b", "one FILE only, and 'b' is a second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome usage = Tool(c.args);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind(string("wexl-image: ") + c.problem + "\nusage: wexl-image show", 0),
              0u)
        << usage.err;
  }
  // Help that was asked for goes to standard output with status 0; the same usage text after an
  // error goes to standard error.
  for (const char* pszHelp : {"--help", "-h", "help", "show --help"}) {
    const Outcome help = Tool(pszHelp);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: wexl-image show [--json] FILE|-", 0), 0u) << pszHelp;
  }
  // "wexl-image MAJOR.MINOR.PATCH", the same for both spellings.
  const Outcome version = Tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("wexl-image [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  EXPECT_EQ(Tool("-V").out, version.out);
  const Outcome missing = Tool("show '" + m_dir.File("missing.img") + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), string::npos);
}

TEST_F(WexlImage, OptionsAsGnuToolsTakeThem) {
  ZUtlResultset set("l", 0);
  set.SetLong(0, 0, 7);
  const string image = TakeSetImage(set.Serialize());
  // After "--" a file may start with "-"; options may follow the file.
  WriteFile(m_dir.File("-set.img"), image);
  // Only a relative name can start with "-", so the shell changes into the scratch folder first,
  // and Tool is bypassed. Standard error goes to shown.txt as well, so that the failure message
  // below can print it.
  const int raw = std::system(
      ("cd '" + m_dir.File("") + "' && '" + WEXL_IMAGE_PATH + "' show -- -set.img >shown.txt 2>&1")
          .c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << ReadFile(m_dir.File("shown.txt"));
  EXPECT_EQ(ReadFile(m_dir.File("shown.txt")).rfind("result set \"l\": 1 row\n", 0), 0u);
  const Outcome json = Tool("show '" + m_dir.File("-set.img") + "' --json");
  ASSERT_EQ(json.status, 0) << json.err;
  WriteFile(m_dir.File("set.json"), json.out);
  const string out = "'" + m_dir.File("a.img") + "'";
  // The quotes are removed by the shell, so "-o" and the path arrive as one argument in the first
  // spelling and the second has the path after "=". The third passes two arguments.
  for (const string& output : {"-o" + out, "--output=" + out, "--output " + out}) {
    // Without this, the file from the previous spelling would let a spelling that writes nothing
    // pass.
    std::remove(m_dir.File("a.img").c_str());
    const Outcome make = Tool("make '" + m_dir.File("set.json") + "' " + output);
    EXPECT_EQ(make.status, 0) << output << make.err;
    EXPECT_EQ(ReadFile(m_dir.File("a.img")), image) << output;
  }
}

TEST_F(WexlImage, DirectoryIsNamed) {
  const string dir = m_dir.File("");
  // Declared as a string so that the + below joins texts; the list itself holds plain character
  // pointers.
  for (const string command : {"show", "check", "make"}) {
    const Outcome named = Tool(command + " '" + dir + "'");
    EXPECT_EQ(named.status, 1) << command;
    EXPECT_EQ(named.err, "wexl-image: " + dir + ": Is a directory\n") << command;
    // The shell can open a directory for reading, so the tool starts normally and meets the error
    // on its own standard input, which it names "-".
    const Outcome piped = Tool(command + " -", dir);
    EXPECT_EQ(piped.status, 1) << command;
    EXPECT_EQ(piped.err, "wexl-image: -: Is a directory\n") << command;
  }
}

// Output that never arrives is a failure, said once, whatever the command wrote.
TEST_F(WexlImage, OutputThatCannotBeWrittenFails) {
  // Both inputs are well formed, so an exit status of 1 can only come from the lost output.
  ZUtlResultset set("l", 0);
  set.SetLong(0, 0, 7);
  WriteFile(m_dir.File("set.img"), TakeSetImage(set.Serialize()));
  WriteFile(m_dir.File("doc.json"), R"({"kind": "resultset", "columnTypes": "l", "rows": []})");
  const string img = " '" + m_dir.File("set.img") + "'";
  const string doc = " '" + m_dir.File("doc.json") + "'";
  for (const string& args : {"show" + img, "show --json" + img, "check" + img, string("--help"),
                             string("--version"), "make" + doc}) {
    SCOPED_TRACE(args);
    // Linux lets /dev/full be opened but answers writes with "no space left on device".
    const Outcome full = Tool(args, "", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write standard output\n"), string::npos) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
  }
}

// Standard output handed over non-blocking and read late: an image larger than the pipe
// waits for room and arrives whole.
TEST_F(WexlImage, MakeWaitsForANonBlockingOutput) {
  // 300000 characters are more than the 64 KiB that a Linux pipe holds by default, so make must
  // meet a full pipe before the reader starts.
  WriteFile(m_dir.File("doc.json"), R"({"kind": "resultset", "columnTypes": "s", "rows": [
      {"cells": [")" + string(300000, 'a') +
                                        "\"]}]}");
  // The same document written to a regular file first gives the bytes that the pipe must deliver.
  const Outcome named =
      Tool("make -o '" + m_dir.File("set.img") + "' '" + m_dir.File("doc.json") + "'");
  ASSERT_EQ(named.status, 0) << named.err;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The flag belongs to the open pipe end and not to the descriptor number, so the child's
  // standard output has it after fork and dup2. The read end is separate and still blocks, as the
  // reading loop needs.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  const string doc = m_dir.File("doc.json");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child closes both original descriptors once standard output refers to the pipe. If exec
    // fails, _exit ends it without running the test program's exit handlers or flushing its copied
    // buffers.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(WEXL_IMAGE_PATH, WEXL_IMAGE_PATH, "make", doc.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must give up its own write end, or the reading loop would never see the end of the
  // data.
  close(fds[1]);
  usleep(200000);  // the pipe fills meanwhile
  string image;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) image.append(buffer, n);
  close(fds[0]);
  int nStatus = 0;
  // Waiting comes after reading: the child cannot finish while the pipe is full, so the reverse
  // order would block both processes.
  ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
  EXPECT_EQ(image, ReadFile(m_dir.File("set.img")));
}

// An input that is no image is refused by its first bytes, however much follows (/dev/zero
// has no end); a regular file too large to read is refused by its size, unread.
TEST_F(WexlImage, EndlessAndHugeInputsAreRefusedEarly) {
  const Outcome zeros = Tool("check /dev/zero");
  EXPECT_EQ(zeros.status, 1);
  EXPECT_EQ(zeros.out,
            "/dev/zero: refused: not an image: it starts with neither the record image's magic "
            "number 19 34 72 4F nor \"Head\" nor \"Inpr\"\n");
  const Outcome shown = Tool("show -", "/dev/zero");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err.rfind("wexl-image: -: not an image: it starts with neither", 0), 0u)
      << shown.err;
  const string huge = m_dir.File("huge.img");
  // The file begins like a result set image, so its first bytes give no ground for a refusal and
  // the size has to.
  WriteFile(huge, "Head");
  // The LL suffix is needed because 3 << 30 does not fit in a 32-bit int; the result is 3221225472
  // bytes, above the limit of 2 GiB.
  ASSERT_EQ(truncate(huge.c_str(), 3LL << 30), 0);  // sparse: it takes no disk space
  for (const string command : {"show", "check", "make"}) {
    const Outcome refused = Tool(command + " '" + huge + "'");
    EXPECT_EQ(refused.status, 1) << command;
    EXPECT_EQ(refused.err, "wexl-image: " + huge + ": 2 GiB or larger\n") << command;
  }
}

// make reads its whole document before it writes, but an image written over the document
// would still lose it when the write fails half-way: the same file, by any name, is refused.
TEST_F(WexlImage, MakeKeepsItsInput) {
  const string json = R"({"kind": "resultset", "columnTypes": "l", "rows": []})";
  const string doc = m_dir.File("doc.json");
  WriteFile(doc, json);
  // A symbolic and a hard link give the document two more names, which a comparison of path texts
  // would take for other files.
  ASSERT_EQ(symlink(doc.c_str(), m_dir.File("link.img").c_str()), 0);
  ASSERT_EQ(link(doc.c_str(), m_dir.File("hard.img").c_str()), 0);
  struct Case {
    string args;
    string stdinFile;
    string named;
  };
  // In the last case the document arrives on standard input, so no name on the command line
  // matches the output and the message calls it "-".
  const Case cases[] = {
      {"make -o '" + doc + "' '" + doc + "'", "", doc},
      {"make --output='" + m_dir.File("link.img") + "' '" + doc + "'", "", doc},
      {"make -o '" + m_dir.File("hard.img") + "' '" + doc + "'", "", doc},
      {"make -o '" + doc + "' -", doc, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome refused = Tool(c.args, c.stdinFile);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "wexl-image: " + c.named + ": input file is output file\n");
    EXPECT_EQ(ReadFile(doc), json);
  }
  // An output that is another file is accepted, which shows that the refusals above come from the
  // shared file and not from -o.
  const Outcome made = Tool("make -o '" + m_dir.File("set.img") + "' '" + doc + "'");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(ReadFile(m_dir.File("set.img")).compare(0, 4, "Head"), 0);
}

// A pseudo-terminal as the tool's standard output: make writes no binary image there, and
// says so before it reads anything.
TEST_F(WexlImage, MakeWritesNoImageToATerminal) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // The other end can be opened only after grantpt and unlockpt.
  const int nMaster = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(nMaster, 0);
  ASSERT_EQ(grantpt(nMaster), 0);
  ASSERT_EQ(unlockpt(nMaster), 0);
  // ptsname returns a static buffer, so the name is copied at once.
  const string terminal = ptsname(nMaster);
  WriteFile(m_dir.File("doc.json"), R"({"kind": "resultset", "columnTypes": "l", "rows": []})");
  const string doc = " '" + m_dir.File("doc.json") + "'";
  // Standard output is reached by default, through "-o -", and with the document read from
  // standard input; the three must be refused alike.
  for (const string& args : {"make" + doc, "make -o -" + doc, string("make -")}) {
    SCOPED_TRACE(args);
    const Outcome refused = Tool(args, m_dir.File("doc.json"), terminal);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "wexl-image: make writes no image to a terminal: name a file with -o OUT, or "
              "redirect the output\n");
  }
  // With an output file named, a terminal as standard output is no obstacle, since no image goes
  // there.
  const Outcome named = Tool("make -o '" + m_dir.File("out.img") + "'" + doc, "", terminal);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadFile(m_dir.File("out.img")).compare(0, 4, "Head"), 0);
  // Text goes to a terminal as it always did.
  const Outcome shown = Tool("show '" + m_dir.File("out.img") + "'", "", terminal);
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Nothing of the refused images reached the terminal, only the shown text.
  const int nFlags = fcntl(nMaster, F_GETFL);
  // Without O_NONBLOCK the loop below could wait for more output after the last byte; now a read
  // with nothing left returns -1 and ends it.
  fcntl(nMaster, F_SETFL, nFlags | O_NONBLOCK);
  string seen;
  char buffer[4096];
  for (ssize_t n; (n = read(nMaster, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  close(nMaster);
  EXPECT_EQ(seen.find("Head"), string::npos) << seen;
  // This also proves that output from the terminal reached the test, without which the absence of
  // "Head" would say nothing. Only fragments are searched because a terminal may turn "\n" into
  // "\r\n".
  EXPECT_NE(seen.find("result set"), string::npos) << seen;
}

}  // namespace

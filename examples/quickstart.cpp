// A first program on WexlCalc: 12.5 x 2 through the calculator, a record written to its image
// and read back, and an error caught as a standard exception. Built from an installed WexlCalc
// by CMake (CMakeLists.txt beside it) or by pkg-config (Makefile beside it).
#include <wexlcalc/wexlcalc.h>
#include <wexlcalc/wexlcalc.hpp>

#include <cstdio>
#include <exception>
#include <new>

namespace {

void Calculate() {
  // The exact value, as `wexlcalc --diag` prints it.
  std::printf("12.5 * 2 = %s\n", wexl::Evaluate("12.5 2 *").c_str());

  // The engine itself, fed as the automation object feeds it; the result as currency.
  ZUtlCalc calc;  // precision 42, scale 10
  const CY cyResult = wexl::Call([&] {
    calc.Calc(COleVariant("12.5"), COleVariant("2"), COleVariant("*"));
    return calc.GetCalcResult(1);  // 1: the engine is emptied afterwards
  });
  std::printf("as currency: %s\n", static_cast<const char*>(UtlCurrencyToLnString(cyResult)));
}

void WriteAndReadRecord() {
  ZUtlRecord people;
  wexl::Call([&] {
    people.SetName("people");
    people.SetColType(0, REC_LONG, "Id", SQLTYPE_INT, nullptr);
    people.SetColType(1, REC_STRING, "Name", SQLTYPE_VARCHAR, nullptr);
    people.SetLong(0, 0, 1);
    people.SetString(0, 1, "Ada");
    people.SetLong(1, 0, 2);
    people.SetString(1, 1, "Grace");
  });

  // The image is a runtime byte string; ByteString frees it with ZBinSysFreeString.
  wexl::ByteString image = wexl::ByteString::Adopt(people.Serialize());
  if (!image) throw std::bad_alloc();

  ZUtlRecord copy;
  wexl::Call([&] { copy.Deserialize(image.data()); });
  std::printf("record \"%s\": %ld rows in an image of %zu bytes, read back:", copy.GetName(),
              static_cast<long>(copy.GetCount()), image.size());
  for (LONG nRow = 0; nRow < copy.GetCount(); ++nRow) {
    wexl::Call([&] {
      std::printf(" %ld %s", static_cast<long>(copy.GetLong(nRow, 0)), copy.GetStringPtr(nRow, 1));
    });
  }
  std::printf("\n");
}

void CatchAnError() {
  try {
    wexl::Evaluate("1 0 /");
  } catch (const wexl::Error& e) {
    // what() is "SOURCE: MESSAGE"; code() tells calculator errors from record errors.
    std::printf("error caught: %s (%s)\n", e.what(),
                e.code() == ZErr::kCalcError ? "a calculator error" : "another error");
  }
}

}  // namespace

int main() {
  try {
    Calculate();
    WriteAndReadRecord();
    CatchAnError();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quickstart: %s\n", e.what());
    return 1;
  }
  return 0;
}

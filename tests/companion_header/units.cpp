// <wexlcalc/wexlcalc.hpp> in a consumer's strict build: this file is compiled twice into one
// program (WEXL_UNIT 1 and 2), so that a definition of the header that is not inline fails the
// link, and each unit uses every part of the header so that the warnings of its templates show.
#include <wexlcalc/wexlcalc.hpp>

#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

static_assert(std::is_same_v<decltype(std::declval<const wexl::Error&>().code()), long>);

#if WEXL_UNIT == 1
#define WEXL_UNIT_NAME UnitOne
#else
#define WEXL_UNIT_NAME UnitTwo
#endif

std::string UnitOne();
std::string UnitTwo();

std::string WEXL_UNIT_NAME() {
  std::string strOut = wexl::Evaluate("12.5 2 *", 20, 2);
  try {
    wexl::Call([] { ZThrowError(ZErr::kCalcError, "Unit::Op", "It broke."); });
  } catch (const wexl::Error& e) {
    strOut += std::string(" ") + e.what() + " " + std::to_string(e.code());
  }
  wexl::Ref<ZUtlResultset> rs = wexl::MakeRef<ZUtlResultset>("l", 0);
  wexl::Call([&] { rs->SetLong(0, 0, 7); });
  wexl::Ref<ZUtlResultset> copy = rs;
  wexl::ByteString image = wexl::ByteString::Adopt(copy->Serialize());
  auto back = wexl::Ref<ZUtlResultset>::Adopt(new ZUtlResultset());
  wexl::Call([&] { back->Deserialize(image.data()); });
  strOut += " " + std::to_string(wexl::Call([&] { return back->GetLong(0, 0); }));
  strOut += " " + std::to_string(image.view().size() == image.size());
  return strOut;
}

#if WEXL_UNIT == 1
int main() {
  const std::string strOne = UnitOne();
  const std::string strTwo = UnitTwo();
  std::printf("%s\n", strOne.c_str());
  return strOne == strTwo && strOne == "25.0 Unit::Op: It broke. 145752265 7 1" ? 0 : 1;
}
#endif

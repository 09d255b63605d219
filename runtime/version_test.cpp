/*
 * Checks that the version macros, the library's function and the first line of the VERSION file
 * give the same text, with the header's string as the reference. Off Windows, a second test looks
 * the function up by name at run time.
 */
#include "wexlcalc/version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

TEST(WexlCalcVersionTest, HeaderLibraryAndVersionFileAgree) {
  std::ifstream in(std::string(WEXLCALC_TESTDATA_DIR) + "/../../VERSION");
  std::string strFile;
  ASSERT_TRUE(std::getline(in, strFile));
  EXPECT_EQ(strFile, WEXLCALC_VERSION_STRING);
  EXPECT_EQ(std::to_string(WEXLCALC_VERSION_MAJOR) + "." + std::to_string(WEXLCALC_VERSION_MINOR) +
                "." + std::to_string(WEXLCALC_VERSION_PATCH),
            WEXLCALC_VERSION_STRING);
  ASSERT_NE(WexlCalcVersion(), nullptr);
  EXPECT_STREQ(WexlCalcVersion(), WEXLCALC_VERSION_STRING);
}

#if !defined(_WIN32)
// A host that loads the library at run time finds the function under its plain name.
TEST(WexlCalcVersionTest, IsExportedUnmangled) {
  using VersionFunction = const char* (*)();
  // dlsym matches the exact symbol name, so a function with C++ linkage would give null here.
  auto pfn = reinterpret_cast<VersionFunction>(dlsym(RTLD_DEFAULT, "WexlCalcVersion"));
  ASSERT_NE(pfn, nullptr);
  EXPECT_STREQ(pfn(), WEXLCALC_VERSION_STRING);
}
#endif

}  // namespace

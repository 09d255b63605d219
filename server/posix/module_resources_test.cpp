/*
 * Checks the embedded resource table against the source files it should carry byte for byte, and
 * against the expected project name and version block, reading entries through the same lookup
 * functions the module offers.
 */
#include "server/module_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "server/resource.h"
#include "wexlcalc/version.h"

namespace {

std::string SourceFile(const char* pszName) {
  // Binary mode keeps line endings as they are, since the texts are compared exactly.
  std::ifstream in(std::string(WEXLCALC_TESTDATA_DIR) + "/../../server/" + pszName,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Resource(const char* pszType, UINT nId) {
  const void* pData = nullptr;
  DWORD cbData = 0;
  // A marker instead of an empty string keeps a missing resource distinct from an empty one.
  if (!WexlFindResource(pszType, nId, &pData, &cbData)) return "<none>";
  return std::string(static_cast<const char*>(pData), cbData);
}

TEST(WexlModuleResourcesTest, CarriesTheScriptTypeLibraryNameAndVersion) {
  EXPECT_EQ(Resource("REGISTRY", IDR_WEXLUTLCALC), SourceFile("WexlCalc.rgs"));
  EXPECT_EQ(IDR_WEXLUTLCALC, 102);
  EXPECT_EQ(Resource("TYPELIB", 1), SourceFile("WexlCalc.idl"));
  std::string strName;
  ASSERT_TRUE(WexlLoadString(IDS_PROJNAME, &strName));
  EXPECT_EQ(IDS_PROJNAME, 100);
  EXPECT_EQ(strName, "WexlCalc");
  // The version is the library's (from VERSION); its fourth part stays 1, as 1.0.0.1 had it.
  const std::string strVersion = WEXLCALC_VERSION_STRING;
  std::string strWant = "FILEVERSION\t" + strVersion + ".1\nPRODUCTVERSION\t" + strVersion + ".1\n";
  strWant += "040904B0\\CompanyName\t\n040904B0\\FileDescription\tWexlCalc Module\n";
  strWant += "040904B0\\FileVersion\t" + strVersion + ".1\n";
  strWant += "040904B0\\InternalName\tWexlCalc\n040904B0\\OriginalFilename\tWexlCalc.DLL\n";
  strWant += "040904B0\\ProductName\tWexlCalc Module\n";
  strWant += "040904B0\\ProductVersion\t" + strVersion + "\n";
  strWant += "040904B0\\OLESelfRegister\t\nTranslation\t0x409, 1200\n";
  EXPECT_EQ(Resource("VERSION", 1), strWant);
  // Id 1 exists under TYPELIB and VERSION, so this miss proves that the type is compared too.
  EXPECT_EQ(Resource("REGISTRY", 1), "<none>");
  EXPECT_EQ(Resource("STRING", 101), "<none>");
}

}  // namespace

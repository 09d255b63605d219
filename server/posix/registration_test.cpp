#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wexlcalc/com.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

const char kClassKey[] = "CLSID\\{2D58732D-50F7-4C44-A0E7-D7F2EA4CDF12}";
const char kLibid[] = "{7EAB7DC6-2B1F-4873-8829-2E7A9117EB81}";

// The module as the process loaded it.
std::string ModulePath() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0) return "";
  // dladdr may report a relative name for the module; realpath then makes it absolute against the
  // current directory. An empty result means failure, which the first test rules out before it
  // compares texts.
  if (info.dli_fname[0] == '/') return info.dli_fname;
  char szReal[PATH_MAX];
  return realpath(info.dli_fname, szReal) != nullptr ? szReal : "";
}

// Everything registration writes into an empty registry, in the file's own order.
std::string RegisteredText() {
  const std::string strModule = ModulePath();
  const std::string strDir = strModule.substr(0, strModule.rfind('/'));
  const std::string strClass = "[CLSID\\{2D58732D-50F7-4C44-A0E7-D7F2EA4CDF12}";
  const std::string strIface = "[Interface\\{50B28A22-1E8D-433E-8C5C-173801045286}";
  const std::string strLib = "[TypeLib\\{7EAB7DC6-2B1F-4873-8829-2E7A9117EB81}";
  const std::string strClsidValue = "@=\"{2D58732D-50F7-4C44-A0E7-D7F2EA4CDF12}\"\n";
  const std::string strLibidValue = std::string("@=\"") + kLibid + "\"\n";
  const std::string strProxy = "@=\"{00020424-0000-0000-C000-000000000046}\"\n";
  const char* pszSysKind = sizeof(void*) == 8 ? "win64" : "win32";
  // Sections follow the writer's order: a parent before its subkeys, siblings sorted without
  // regard to case. So 0 comes before FLAGS and HELPDIR, and WexlCalc.WexlUtlCalc before
  // WexlCalc.WexlUtlCalc.1, of which it is a prefix. A key added to registration must go in at its
  // sorted place here, or the byte comparisons fail.
  return "WexlCalc registry 1\n"
         "\n[CLSID]\n" +
         ("\n" + strClass + "]\n@=\"WexlUtlCalc Class\"\n") +
         ("\n" + strClass + "\\InprocServer32]\n@=\"" + strModule + "\"\n") +
         ("\n" + strClass + "\\ProgID]\n@=\"WexlCalc.WexlUtlCalc.1\"\n") +
         ("\n" + strClass + "\\Programmable]\n") +
         ("\n" + strClass + "\\TypeLib]\n" + strLibidValue) +
         ("\n" + strClass + "\\VersionIndependentProgID]\n@=\"WexlCalc.WexlUtlCalc\"\n") +
         "\n[Interface]\n" + ("\n" + strIface + "]\n@=\"IWexlUtlCalc\"\n") +
         ("\n" + strIface + "\\ProxyStubClsid]\n" + strProxy) +
         ("\n" + strIface + "\\ProxyStubClsid32]\n" + strProxy) +
         ("\n" + strIface + "\\TypeLib]\n" + strLibidValue + "\"Version\"=\"1.0\"\n") +
         "\n[TypeLib]\n" + ("\n" + strLib + "]\n") +
         ("\n" + strLib + "\\1.0]\n@=\"WexlCalc 1.0 Type Library\"\n") +
         ("\n" + strLib + "\\1.0\\0]\n") +
         ("\n" + strLib + "\\1.0\\0\\" + pszSysKind + "]\n@=\"" + strModule + "\"\n") +
         ("\n" + strLib + "\\1.0\\FLAGS]\n@=\"0\"\n") +
         ("\n" + strLib + "\\1.0\\HELPDIR]\n@=\"" + strDir + "\"\n") +
         "\n[WexlCalc.WexlUtlCalc]\n@=\"WexlUtlCalc Class\"\n"
         "\n[WexlCalc.WexlUtlCalc\\CLSID]\n" +
         strClsidValue +
         "\n[WexlCalc.WexlUtlCalc\\CurVer]\n@=\"WexlCalc.WexlUtlCalc.1\"\n"
         "\n[WexlCalc.WexlUtlCalc.1]\n@=\"WexlUtlCalc Class\"\n"
         "\n[WexlCalc.WexlUtlCalc.1\\CLSID]\n" +
         strClsidValue;
}

// What stays of an empty registry after registration and unregistration: the keys that
// belong to the system.
const char kUnregisteredText[] = "WexlCalc registry 1\n\n[CLSID]\n\n[Interface]\n\n[TypeLib]\n";

// Gives each test its own registry file, so that tests do not see one another's keys. Read, Write
// and Files go straight to the file system and take no lock.
class WexlRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/wexlcalc-registry-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_strDir = szTemplate;
    // The sub directory does not exist yet, so registration has to create it unless the test calls
    // Write first.
    m_strPath = m_strDir + "/sub/registry";
    setenv("WEXLCALC_REGISTRY", m_strPath.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("WEXLCALC_REGISTRY");
    std::system(("rm -rf '" + m_strDir + "'").c_str());
  }

  std::string Read() const {
    std::ifstream in(m_strPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& strText) const {
    // Overwrites in place and without the lock, so a test may call this only while no writer is
    // running or while it holds the lock itself.
    std::system(("mkdir -p '" + m_strDir + "/sub'").c_str());
    std::ofstream(m_strPath, std::ios::binary) << strText;
  }

  // The names in the registry's directory.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    DIR* pDir = opendir((m_strDir + "/sub").c_str());
    if (pDir == nullptr) return names;
    while (const dirent* pEntry = readdir(pDir)) {
      const std::string strName = pEntry->d_name;
      if (strName != "." && strName != "..") names.insert(strName);
    }
    closedir(pDir);
    return names;
  }

  // A child process that registers (or unregisters) nTimes, or without end for nTimes < 0.
  static pid_t StartWriter(bool bRegister, int nTimes) {
    std::fflush(stdout);  // else the child's copy of the buffer may be written twice
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int i = 0; nTimes < 0 || i < nTimes; ++i) {
      // The child leaves through _exit, on failure with status 1: returning would run the rest of
      // the test in a second process, and exit would run handlers inherited from the parent.
      if ((bRegister ? DllRegisterServer() : DllUnregisterServer()) != S_OK) _exit(1);
    }
    _exit(0);
  }

  // Whole registration or none: what a reader may see at any moment.
  bool IsAllOrNothing(const std::string& strText) const {
    // The bare header is accepted as well, because the racing tests start from it and a reader may
    // come before the first commit.
    return strText == RegisteredText() || strText == kUnregisteredText ||
           strText == "WexlCalc registry 1\n";
  }

  std::string m_strDir;
  std::string m_strPath;
};

TEST_F(WexlRegistrationTest, WritesExactlyItsKeysAndRemovesThem) {
  ASSERT_FALSE(ModulePath().empty());
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), RegisteredText());
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(Read(), RegisteredText()) << "registering twice changes nothing";
  ASSERT_EQ(DllUnregisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), kUnregisteredText);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(Read(), kUnregisteredText);
}

// regsvr32 /n /i:user calls DllInstall(TRUE, "user"), /u with it DllInstall(FALSE, "user"). Our
// registry is the user's own, so both write and remove the same keys as the machine-wide
// entry points; without a command line DllInstall is DllRegisterServer.
TEST_F(WexlRegistrationTest, DllInstallRegistersForTheUserAndRefusesOtherCommands) {
  struct Case {
    const char* pszName;
    const OLECHAR* pszInstall;
    const OLECHAR* pszRemove;
  };
  const Case cases[] = {
      {"user", u"user", u"user"},
      {"any case", u"User", u"USER"},
      {"no command line", nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_EQ(DllInstall(TRUE, c.pszInstall), S_OK) << WexlComLastErrorText();
    EXPECT_EQ(Read(), RegisteredText());
    ASSERT_EQ(DllInstall(FALSE, c.pszRemove), S_OK) << WexlComLastErrorText();
    EXPECT_EQ(Read(), kUnregisteredText);
  }
  // Near misses: "users" and the text with a trailing blank would pass a comparison of the first
  // four characters, "use" one limited to the length given.
  for (const OLECHAR* psz : {u"machine", u"users", u"use", u"user "}) {
    EXPECT_EQ(DllInstall(TRUE, psz), E_INVALIDARG);
    EXPECT_EQ(DllInstall(FALSE, psz), E_INVALIDARG);
  }
  EXPECT_EQ(Read(), kUnregisteredText) << "a refused command changes nothing";
}

TEST_F(WexlRegistrationTest, UnregistrationKeepsWhatOthersWrote) {
  // Written as the formatter would write it, in sorted order with the same escapes, so that
  // whatever registration leaves alone comes back byte for byte. The type library key already has
  // a 2.0 subkey, which must outlive the removal of 1.0, and the Note value sends quotes and a
  // backslash through parsing and formatting.
  const std::string strOthers =
      "WexlCalc registry 1\n"
      "\n[CLSID]\n"
      "\n[CLSID\\{11111111-2222-3333-4444-555555555555}]\n@=\"Other Class\"\n"
      "\n[Interface]\n"
      "\n[TypeLib]\n"
      "\n[TypeLib\\{7EAB7DC6-2B1F-4873-8829-2E7A9117EB81}]\n"
      "\n[TypeLib\\{7EAB7DC6-2B1F-4873-8829-2E7A9117EB81}\\2.0]\n@=\"Newer\"\n"
      "\n[WexlCalc.WexlUtlCalc]\n"
      "\n[WexlCalc.WexlUtlCalc\\Extra]\n\"Note\"=\"say \\\"hi\\\"\\\\\"\n";
  Write(strOthers);
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  ASSERT_EQ(DllUnregisterServer(), S_OK) << WexlComLastErrorText();
  // The version-independent key keeps the subkey that someone else gave it, and with it the
  // default value that registration wrote.
  std::string strExpected = strOthers;
  const std::string strKey = "\n[WexlCalc.WexlUtlCalc]\n";
  strExpected.insert(strExpected.find(strKey) + strKey.size(), "@=\"WexlUtlCalc Class\"\n");
  EXPECT_EQ(Read(), strExpected);
}

TEST_F(WexlRegistrationTest, ForceRemoveReplacesTheClassKey) {
  Write(std::string("WexlCalc registry 1\n\n[CLSID]\n\n[") + kClassKey + "]\n\n[" + kClassKey +
        "\\Stale]\n\n[" + kClassKey +
        "\\InprocServer32]\n@=\"/old/WexlCalc.so\"\n\"ThreadingModel\"=\"Both\"\n");
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), RegisteredText());
}

TEST_F(WexlRegistrationTest, MalformedFileIsRefusedAndLeftUntouched) {
  struct Case {
    const char* pszText;
    const char* pszWhere;
  };
  const Case cases[] = {
      {"[CLSID]\n", "line 1"},
      {"WexlCalc registry 2\n", "line 1"},
      {"WexlCalc registry 1\n@=\"orphan\"\n", "line 2"},
      {"WexlCalc registry 1\n[A]\n@=\"unclosed\n", "line 3"},
      {"WexlCalc registry 1\n[A]\n@=\"bad \\q escape\"\n", "line 3"},
      {"WexlCalc registry 1\n[A]\n\"v\"=\"1\"\n\"V\"=\"2\"\n", "line 4"},
      {"WexlCalc registry 1\n[A]\n@=\"x\"\n[a]\n", "line 4"},
      {"WexlCalc registry 1\n[A\\\\B]\n", "line 2"},
      {"WexlCalc registry 1\n[A]\nnonsense\n", "line 3"},
      {"WexlCalc registry 1\n[A]\n[a]\n", "line 3: key [a] appears twice"},
      {"WexlCalc registry 1\n[A]\n[A\\B]\n[A]\n", "line 4: key [A] appears twice"},
      {"WexlCalc registry 1\n[A]\n[A\\B\\C]\n",
       "line 3: key [A\\B\\C] comes before its parent [A\\B]"},
      {"WexlCalc registry 1\n\n[CLSID\\{X}\\InprocServer32]\n",
       "comes before its parent [CLSID\\{X}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText);
    Write(c.pszText);
    EXPECT_EQ(DllRegisterServer(), REGDB_E_READREGDB);
    const std::string strError = WexlComLastErrorText();
    EXPECT_NE(strError.find(m_strPath), std::string::npos) << strError;
    EXPECT_NE(strError.find("malformed"), std::string::npos) << strError;
    EXPECT_NE(strError.find(c.pszWhere), std::string::npos) << strError;
    EXPECT_EQ(DllUnregisterServer(), REGDB_E_READREGDB);
    EXPECT_EQ(Read(), c.pszText);
  }
}

// Hostile texts where a registry belongs: keys nested without end, in one line or one level a
// line, and lines of nothing but separators. Each is refused with the line that breaks the
// rules, quickly and without crashing (one deep line once overflowed the writer's stack); a tree
// as deep as the system registry allows is read and written back whole.
TEST_F(WexlRegistrationTest, DeepAndHugeKeysAreRefusedOrKept) {
  auto chain = [](int nLevels) {
    std::string strText = "WexlCalc registry 1\n";
    std::string strKey;
    for (int i = 0; i < nLevels; ++i) {
      strKey += (i == 0 ? "" : "\\") + std::string("k");
      strText += "\n[" + strKey + "]\n";
    }
    return strText;
  };
  struct Case {
    const char* pszName;
    std::string strText;
    std::string strWhere;
  };
  std::string strOneLine = "WexlCalc registry 1\n[k";
  for (int i = 0; i < 400000; ++i) strOneLine += "\\k";
  const Case cases[] = {
      {"400,001 levels in one line", strOneLine + "]\n", "line 2: key [k\\k"},
      {"one level a line", chain(600), "line 1027: key [k\\k"},
      {"separators alone", "WexlCalc registry 1\n[" + std::string(4 << 20, '\\') + "]\n",
       "line 2: key [\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    Write(c.strText);
    EXPECT_EQ(DllRegisterServer(), REGDB_E_READREGDB);
    const std::string strError = WexlComLastErrorText();
    EXPECT_NE(strError.find(c.strWhere), std::string::npos) << strError.substr(0, 200);
    EXPECT_NE(strError.find("deeper than 512 levels"), std::string::npos)
        << strError.substr(0, 200);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid), REGDB_E_READREGDB);
    EXPECT_TRUE(Read() == c.strText) << "the file stays as it is";
  }
  const std::string strDeepest = chain(512);
  Write(strDeepest);
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  ASSERT_EQ(DllUnregisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), "WexlCalc registry 1\n\n[CLSID]\n\n[Interface]\n" +
                        chain(512).substr(std::strlen("WexlCalc registry 1\n")) + "\n[TypeLib]\n");
}

// Names compare without regard to ASCII case alone, whatever the host's locale: in Latin-1 the
// C library folds 0xC3, the lead byte of "À", to 0xE3, which would move "À" behind "\u07C0"
// (lead byte 0xDF) and make the file's order depend on who wrote it.
TEST_F(WexlRegistrationTest, NamesCompareByAsciiCaseInAnyLocale) {
  const char* pszLatin1 = nullptr;
  for (const char* psz : {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "fr_FR.ISO-8859-1"}) {
    if (std::setlocale(LC_CTYPE, psz) != nullptr) pszLatin1 = psz;
  }
  if (pszLatin1 == nullptr && access("/usr/bin/localedef", X_OK) == 0) {
    // None installed: one made for the test, where the machine has the sources.
    const std::string strLocales = m_strDir + "/locales";
    mkdir(strLocales.c_str(), 0755);
    const std::string strMake =
        "localedef -i de_DE -f ISO-8859-1 '" + strLocales + "/de_DE.iso88591' >/dev/null 2>&1";
    if (std::system(strMake.c_str()) == 0) {
      setenv("LOCPATH", strLocales.c_str(), 1);
      if (std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") != nullptr) pszLatin1 = "de_DE.ISO-8859-1";
    }
  }
  if (pszLatin1 == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no Latin-1 locale here";
  }
  ASSERT_EQ(std::tolower(0xC3), 0xE3) << pszLatin1;
  const std::string strKeys = "\n[\xC3\x80]\n\n[\xC3\xA0x]\n\n[\xDF\x80]\n@=\"nko\"\n";
  Write("WexlCalc registry 1\n" + strKeys);
  const HRESULT hr = DllRegisterServer();
  const std::string strError = WexlComLastErrorText();
  std::setlocale(LC_CTYPE, "C");
  unsetenv("LOCPATH");
  ASSERT_EQ(hr, S_OK) << strError;
  std::string strExpected = RegisteredText();
  strExpected += strKeys;
  EXPECT_EQ(Read(), strExpected);
}

// Registry texts damaged at random (bytes changed, dropped, repeated; escapes, brackets, NULs
// and line feeds among them): each is refused as malformed and left as it is, or read, and
// then what the writer makes of it reads back to the same file.
TEST_F(WexlRegistrationTest, DamagedTextsAreRefusedOrWrittenBackAlike) {
  std::string strBase = RegisteredText();
  strBase += "\n[Other]\n@=\"a \\\"quoted\\\" \\\\ \\n \\t\"\n\"Name\"=\"\"\n\n[Other\\Sub]\n";
  const char kBytes[] = "[]\\\"@=\n\r\tnx\0\x80\xC3";
  unsigned int nSeed = static_cast<unsigned int>(time(nullptr));
  SCOPED_TRACE("seed " + std::to_string(nSeed));
  int nRead = 0;
  for (int nRound = 0; nRound < 300; ++nRound) {
    std::string strText = strBase;
    for (int nEdits = 1 + rand_r(&nSeed) % 4; nEdits > 0; --nEdits) {
      const size_t nAt = rand_r(&nSeed) % strText.size();
      const char ch = kBytes[rand_r(&nSeed) % (sizeof(kBytes) - 1)];
      switch (rand_r(&nSeed) % 3) {
        case 0:
          strText[nAt] = ch;
          break;
        case 1:
          strText.erase(nAt, 1 + rand_r(&nSeed) % 8);
          break;
        default:
          strText.insert(nAt, std::string(1 + rand_r(&nSeed) % 3, ch));
      }
    }
    Write(strText);
    const HRESULT hr = DllRegisterServer();
    if (FAILED(hr)) {
      const std::string strError = WexlComLastErrorText();
      EXPECT_EQ(hr, REGDB_E_READREGDB) << strError;
      EXPECT_NE(strError.find(m_strPath + ": malformed, left untouched (line "), std::string::npos)
          << strError;
      EXPECT_TRUE(Read() == strText) << "round " << nRound;
      continue;
    }
    ++nRead;
    const std::string strWritten = Read();
    ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
    EXPECT_TRUE(Read() == strWritten) << "round " << nRound << ":\n" << strText;
  }
  EXPECT_GT(nRead, 0);
}

TEST_F(WexlRegistrationTest, DefaultLocations) {
  unsetenv("WEXLCALC_REGISTRY");
  const char* pszHome = getenv("HOME");
  const char* pszData = getenv("XDG_DATA_HOME");
  // Copies, because the setenv and unsetenv calls below may invalidate the pointers that getenv
  // returned.
  const std::string strHome = pszHome != nullptr ? pszHome : "";
  const std::string strData = pszData != nullptr ? pszData : "";

  setenv("XDG_DATA_HOME", m_strDir.c_str(), 1);
  EXPECT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(access((m_strDir + "/wexlcalc/registry").c_str(), F_OK), 0);

  // With XDG_DATA_HOME gone the path falls back to HOME. The checks are EXPECTs, so that a failure
  // still reaches the lines that put the environment back.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", m_strDir.c_str(), 1);
  EXPECT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(access((m_strDir + "/.local/share/wexlcalc/registry").c_str(), F_OK), 0);

  setenv("HOME", strHome.c_str(), 1);
  if (pszData != nullptr) setenv("XDG_DATA_HOME", strData.c_str(), 1);
}

// A writer waits for the one that holds the registry and then reads what that one wrote.
TEST_F(WexlRegistrationTest, WritersTakeTurns) {
  Write("WexlCalc registry 1\n");
  const int fdLock = open((m_strPath + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fdLock, 0);
  ASSERT_EQ(flock(fdLock, LOCK_EX), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // A flock belongs to the open file description, which fork shares. If the child kept its copy,
  // the parent's close would not release the lock and the child would wait on itself for ever.
  if (pid == 0) {
    close(fdLock);  // the lock stays with the parent's descriptor
    _exit(DllRegisterServer() == S_OK ? 0 : 1);
  }

  // Wait until the child blocks on the lock, as /proc/locks shows it.
  bool bWaiting = false;
  // Up to 10000 polls at least a millisecond apart, so ten seconds or more before giving up. In
  // /proc/locks an arrow marks a waiter, and the blanks around the pid keep 12 from matching 123.
  for (int i = 0; i < 10000 && !bWaiting; ++i) {
    std::ifstream locks("/proc/locks");
    std::string strLine;
    const std::string strPid = " " + std::to_string(pid) + " ";
    while (std::getline(locks, strLine)) {
      if (strLine.find("->") != std::string::npos && strLine.find(strPid) != std::string::npos) {
        bWaiting = true;
      }
    }
    if (!bWaiting) usleep(1000);
  }
  EXPECT_TRUE(bWaiting) << "the second writer did not wait for the lock";
  const std::string strOther = "\n[Other]\n@=\"written meanwhile\"\n";
  // Changes the file while the child waits. Had the child read before it got the lock, its commit
  // would overwrite this key and the comparison below would miss it.
  Write("WexlCalc registry 1\n" + strOther);
  close(fdLock);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  std::string strExpected = RegisteredText();
  // Other sorts between Interface and TypeLib, so its section belongs just before the top-level
  // [TypeLib] line; the closing bracket keeps the search off the longer TypeLib keys.
  strExpected.insert(strExpected.find("\n[TypeLib]"), strOther);
  EXPECT_EQ(Read(), strExpected);
}

// Registration and unregistration racing each other: every state a reader sees, and the state
// at the end, is the whole registration or none of it.
TEST_F(WexlRegistrationTest, ConcurrentRegistrationIsAllOrNothing) {
  // Without a file to begin with, an early Read would return an empty text and count as torn.
  Write("WexlCalc registry 1\n");
  const pid_t register_pid = StartWriter(true, 40);
  const pid_t unregister_pid = StartWriter(false, 40);
  ASSERT_GT(register_pid, 0);
  ASSERT_GT(unregister_pid, 0);
  int nRunning = 2;
  int nTorn = 0;
  std::string strTorn;
  while (nRunning > 0) {
    const std::string strText = Read();
    if (!IsAllOrNothing(strText) && nTorn++ == 0) strTorn = strText;
    int status = 0;
    for (pid_t pid : {register_pid, unregister_pid}) {
      // WNOHANG keeps the reader polling. For a child already reaped waitpid returns -1, so
      // neither is counted twice.
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        --nRunning;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
    }
  }
  EXPECT_EQ(nTorn, 0) << "a half registration was seen:\n" << strTorn;
  EXPECT_TRUE(IsAllOrNothing(Read())) << Read();
  EXPECT_EQ(Files(), (std::set<std::string>{"registry", "registry.lock"}));
}

// Writers killed at random moments, mid-write included, leave the old or the new registration
// and at most the file they were writing, which the next writer removes.
TEST_F(WexlRegistrationTest, KilledWritersLeaveAllOrNothing) {
  Write("WexlCalc registry 1\n");
  unsigned int nSeed = static_cast<unsigned int>(time(nullptr));
  for (int nRound = 0; nRound < 30; ++nRound) {
    // rand_r advances nSeed, so the trace shows the value from which this round's two delays
    // follow.
    SCOPED_TRACE("round " + std::to_string(nRound) + ", seed " + std::to_string(nSeed));
    const pid_t register_pid = StartWriter(true, -1);
    const pid_t unregister_pid = StartWriter(false, -1);
    ASSERT_GT(register_pid, 0);
    ASSERT_GT(unregister_pid, 0);
    // Waits 200 to 3199 microseconds, then up to 499 more before the second kill, so that the
    // signals fall at varying points of the writers' work.
    usleep(200 + rand_r(&nSeed) % 3000);
    kill(register_pid, SIGKILL);
    usleep(rand_r(&nSeed) % 500);
    kill(unregister_pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(register_pid, &status, 0), register_pid);
    // An unlimited writer ends by itself only when a call fails, with exit status 1; death by the
    // signal therefore shows that its calls had succeeded until then.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
    ASSERT_EQ(waitpid(unregister_pid, &status, 0), unregister_pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
    EXPECT_TRUE(IsAllOrNothing(Read())) << Read();
    std::set<std::string> files = Files();
    files.erase("registry.new");
    files.erase("registry.lock");  // absent when both were killed before they began
    EXPECT_EQ(files, std::set<std::string>{"registry"});
  }
  // The kernel drops a flock when its holder dies, so the lock file left behind does not block
  // this writer.
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), RegisteredText());
  EXPECT_EQ(Files(), (std::set<std::string>{"registry", "registry.lock"}))
      << "the next writer removes what a killed one was writing";
}

// Users for the tests of other users' files: the one who registers, and the one who plants.
constexpr uid_t kUser = 65534;
constexpr uid_t kOther = 54321;

// Runs fn as kUser in a child process and gives back what it returned.
std::string RunAsUser(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string strResult = "cannot become the user";
    if (setgid(kUser) == 0 && setuid(kUser) == 0) strResult = fn();
    if (write(fds[1], strResult.data(), strResult.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string strResult;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) strResult.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return strResult;
}

std::string Hr(HRESULT hr) {
  char sz[16];
  std::snprintf(sz, sizeof(sz), "%08X", static_cast<unsigned>(hr));
  return sz;
}

std::string ReadFile(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In a directory that every user may write (sticky, as /tmp), another user plants PATH.new,
// as a link to a file of the user who registers or as a file of its own, which that user
// cannot remove. Registration never writes through it, never changes the linked file, and
// names what is in its way; a file of its own that a killed writer left is removed.
TEST_F(WexlRegistrationTest, PlantedTemporaryIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string strShared = m_strDir + "/shared";
  const std::string strVictim = m_strDir + "/victim";
  const std::string strPath = strShared + "/registry";
  const std::string strTemp = strPath + ".new";
  ASSERT_EQ(chmod(m_strDir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(strShared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(strShared.c_str(), 01777), 0);
  setenv("WEXLCALC_REGISTRY", strPath.c_str(), 1);
  auto registerAsUser = [] {
    const HRESULT hr = DllRegisterServer();
    return Hr(hr) + " " + (FAILED(hr) ? WexlComLastErrorText() : "");
  };

  struct Case {
    const char* pszName;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a link to the user's own file",
       [&] { ASSERT_EQ(symlink(strVictim.c_str(), strTemp.c_str()), 0); }},
      {"a link to a file that does not exist yet",
       [&] { ASSERT_EQ(symlink((m_strDir + "/absent").c_str(), strTemp.c_str()), 0); }},
      {"a file of another user", [&] { std::ofstream(strTemp) << "planted\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::ofstream(strVictim) << "secret\n";
    ASSERT_EQ(chown(strVictim.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(strVictim.c_str(), 0600), 0);
    c.plant();
    ASSERT_EQ(lchown(strTemp.c_str(), kOther, kOther), 0);

    const std::string strResult = RunAsUser(registerAsUser);
    EXPECT_EQ(strResult.substr(0, 8), Hr(REGDB_E_WRITEREGDB)) << strResult;
    EXPECT_NE(strResult.find("cannot remove the stale " + strTemp), std::string::npos) << strResult;
    EXPECT_EQ(ReadFile(strVictim), "secret\n");
    struct stat st;
    ASSERT_EQ(stat(strVictim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(access((m_strDir + "/absent").c_str(), F_OK), -1);
    EXPECT_EQ(access(strPath.c_str(), F_OK), -1) << "nothing was registered";
    ASSERT_EQ(unlink(strTemp.c_str()), 0);
  }

  // The user's own leftover is a killed writer's, and goes.
  std::ofstream(strTemp) << "WexlCalc registry 1\n[Half";
  ASSERT_EQ(chown(strTemp.c_str(), kUser, kUser), 0);
  EXPECT_EQ(RunAsUser(registerAsUser), Hr(S_OK) + " ");
  EXPECT_EQ(ReadFile(strPath), RegisteredText());
  EXPECT_EQ(access(strTemp.c_str(), F_OK), -1);

  // A hard link to the user's own file looks like such a leftover: only the name goes, and
  // the file keeps its text, its mode and its other name.
  ASSERT_EQ(link(strVictim.c_str(), strTemp.c_str()), 0);
  EXPECT_EQ(RunAsUser(registerAsUser), Hr(S_OK) + " ");
  EXPECT_EQ(ReadFile(strPath), RegisteredText());
  EXPECT_EQ(ReadFile(strVictim), "secret\n");
  struct stat st;
  ASSERT_EQ(stat(strVictim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 1u);
}

// Another user who may write the parent of the registry's directory swaps that directory, again
// and again, with one of its own that anyone may write, while the user registers. Whatever the
// moment, the user writes only into the directory it checked: a registration succeeds there or
// is refused for the other user's directory, and that directory gets nothing.
TEST_F(WexlRegistrationTest, SwappedDirectoryIsNeverWrittenInto) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string strParent = m_strDir + "/open";
  const std::string strDir = strParent + "/reg";
  const std::string strEvil = strParent + "/evil";
  ASSERT_EQ(chmod(m_strDir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(strParent.c_str(), 0777), 0);
  ASSERT_EQ(chmod(strParent.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(strDir.c_str(), 0755), 0);
  ASSERT_EQ(chown(strDir.c_str(), kUser, kUser), 0);
  ASSERT_EQ(mkdir(strEvil.c_str(), 0777), 0);
  ASSERT_EQ(chmod(strEvil.c_str(), 0777), 0);
  ASSERT_EQ(chown(strEvil.c_str(), kOther, kOther), 0);
  if (renameat2(AT_FDCWD, strDir.c_str(), AT_FDCWD, strEvil.c_str(), RENAME_EXCHANGE) != 0 ||
      renameat2(AT_FDCWD, strDir.c_str(), AT_FDCWD, strEvil.c_str(), RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "no atomic exchange of names here";
  }
  struct stat st;
  ASSERT_EQ(stat(strEvil.c_str(), &st), 0);
  const ino_t nEvil = st.st_ino;
  setenv("WEXLCALC_REGISTRY", (strDir + "/registry").c_str(), 1);

  std::fflush(stdout);
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(1);
    for (;;) renameat2(AT_FDCWD, strDir.c_str(), AT_FDCWD, strEvil.c_str(), RENAME_EXCHANGE);
  }
  // How many of the registrations land while the names are swapped depends on the machine's
  // load; what matters is that each either lands in the checked directory or is refused for
  // the other user's.
  const std::string strErrors = RunAsUser([] {
    std::string strUnexpected;
    for (int i = 0; i < 400; ++i) {
      const HRESULT hr = DllRegisterServer();
      const std::string strError = FAILED(hr) ? WexlComLastErrorText() : "";
      if (FAILED(hr) &&
          strError.find("is owned by another user (uid 54321)") == std::string::npos &&
          strUnexpected.size() < 1000) {
        strUnexpected += Hr(hr) + " " + strError + "\n";
      }
    }
    return strUnexpected;
  });
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(strErrors, "");
  ASSERT_EQ(stat(strEvil.c_str(), &st), 0);
  if (st.st_ino != nEvil) {
    ASSERT_EQ(renameat2(AT_FDCWD, strDir.c_str(), AT_FDCWD, strEvil.c_str(), RENAME_EXCHANGE), 0);
  }
  // With the names back in place, the user's own directory serves again.
  EXPECT_EQ(RunAsUser([] { return Hr(DllRegisterServer()); }), Hr(S_OK));
  DIR* pDir = opendir(strEvil.c_str());
  ASSERT_NE(pDir, nullptr);
  std::string strPlanted;
  while (const dirent* pEntry = readdir(pDir)) {
    if (std::string(pEntry->d_name) != "." && std::string(pEntry->d_name) != "..") {
      strPlanted += std::string(pEntry->d_name) + " ";
    }
  }
  closedir(pDir);
  EXPECT_EQ(strPlanted, "") << "written into the other user's directory";
  EXPECT_EQ(ReadFile(strDir + "/registry"), RegisteredText());
}

// Whoever may open a file may flock it: another user who held the lock would make every
// registration wait for ever. The lock is the user's alone, made so or (as earlier writers
// left it, 0644) closed to others at the next registration.
TEST_F(WexlRegistrationTest, AnotherUserCannotHoldTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string strDir = m_strDir + "/sub";
  const std::string strLock = m_strPath + ".lock";
  ASSERT_EQ(chmod(m_strDir.c_str(), 0755), 0);
  auto otherOpens = [&] {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(2);
      _exit(open(strLock.c_str(), O_RDONLY) >= 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  };
  for (bool bEarlierLock : {false, true}) {
    SCOPED_TRACE(bEarlierLock ? "a lock of mode 0644 stands" : "no lock yet");
    std::system(("rm -rf '" + strDir + "'").c_str());
    ASSERT_EQ(mkdir(strDir.c_str(), 0755), 0);
    ASSERT_EQ(chown(strDir.c_str(), kUser, kUser), 0);
    if (bEarlierLock) {
      std::ofstream(strLock).close();
      ASSERT_EQ(chmod(strLock.c_str(), 0644), 0);
      ASSERT_EQ(chown(strLock.c_str(), kUser, kUser), 0);
    }
    EXPECT_EQ(RunAsUser([] { return Hr(DllRegisterServer()); }), Hr(S_OK));
    struct stat st;
    ASSERT_EQ(stat(strLock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(otherOpens(), 0) << "another user opened the lock";
  }
}

// In a sticky directory another user plants the registry's own name, as a link to an empty file
// of the user who registers. The link is read (the file is the user's own), but the new
// registry never goes through it into that file: the rename that would replace another user's
// link fails, with an error that says so, and nothing is left beside it.
TEST_F(WexlRegistrationTest, PlantedRegistryLinkIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string strShared = m_strDir + "/shared";
  const std::string strVictim = m_strDir + "/empty";
  const std::string strPath = strShared + "/registry";
  ASSERT_EQ(chmod(m_strDir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(strShared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(strShared.c_str(), 01777), 0);
  std::ofstream(strVictim).close();
  ASSERT_EQ(chown(strVictim.c_str(), kUser, kUser), 0);
  ASSERT_EQ(symlink(strVictim.c_str(), strPath.c_str()), 0);
  ASSERT_EQ(lchown(strPath.c_str(), kOther, kOther), 0);
  setenv("WEXLCALC_REGISTRY", strPath.c_str(), 1);
  const std::string strResult = RunAsUser([] {
    const HRESULT hr = DllRegisterServer();
    return Hr(hr) + " " + (FAILED(hr) ? WexlComLastErrorText() : "");
  });
  EXPECT_EQ(strResult, Hr(REGDB_E_WRITEREGDB) + " registry file " + strPath +
                           ": cannot replace it with " + strPath + ".new: Operation not permitted");
  EXPECT_EQ(ReadFile(strVictim), "");
  EXPECT_EQ(access((strPath + ".new").c_str(), F_OK), -1);

  // A hard link to the user's file in its place is replaced, as a name, and the file stays.
  ASSERT_EQ(unlink(strPath.c_str()), 0);
  ASSERT_EQ(link(strVictim.c_str(), strPath.c_str()), 0);
  EXPECT_EQ(RunAsUser([] { return Hr(DllRegisterServer()); }), Hr(S_OK));
  EXPECT_EQ(ReadFile(strPath), RegisteredText());
  EXPECT_EQ(ReadFile(strVictim), "");
}

// What is not the file it should be, where the registry, its lock or its temporary belongs,
// stops the writer (and the reader, for the registry) with an error that names it; nothing is
// created or written through it, and nobody waits on a FIFO.
TEST_F(WexlRegistrationTest, WrongKindOfFileInThePlaceOfOneOfOursIsNamed) {
  const std::string strAbsent = m_strDir + "/absent";
  struct Case {
    const char* pszName;
    const char* pszPlace;  // beside the registry
    std::function<int(const std::string&)> make;
    std::string strError;
    bool bRead;  // readers refuse it too
  };
  const Case cases[] = {
      {"temporary is a directory", ".new",
       [](const std::string& p) { return mkdir(p.c_str(), 0755); },
       m_strPath + ".new is a directory, where a writer puts the new registry file before it "
                   "replaces the old one: remove that directory, then register again",
       false},
      {"lock is a link", ".lock",
       [&](const std::string& p) { return symlink(strAbsent.c_str(), p.c_str()); },
       "registry lock " + m_strPath + ".lock: Too many levels of symbolic links", false},
      {"lock is a directory", ".lock", [](const std::string& p) { return mkdir(p.c_str(), 0755); },
       "registry lock " + m_strPath + ".lock: Is a directory", false},
      {"registry is a FIFO", "", [](const std::string& p) { return mkfifo(p.c_str(), 0644); },
       "registry file " + m_strPath + ": refused: not a regular file", true},
      {"registry is a directory", "", [](const std::string& p) { return mkdir(p.c_str(), 0755); },
       "registry file " + m_strPath + ": refused: not a regular file", true},
      {"registry is a link to a FIFO", "",
       [](const std::string& p) {
         return mkfifo((p + ".fifo").c_str(), 0644) != 0
                    ? -1
                    : symlink((p + ".fifo").c_str(), p.c_str());
       },
       "registry file " + m_strPath + ": refused: not a regular file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::system(("rm -rf '" + m_strDir + "/sub'").c_str());
    Write("WexlCalc registry 1\n");
    const std::string strPlace = m_strPath + c.pszPlace;
    unlink(strPlace.c_str());
    ASSERT_EQ(c.make(strPlace), 0);
    // What stands at the registry's name is refused without being opened (a device may act on
    // its opening); the watch follows a link to what it names.
    const int fdWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fdWatch, 0);
    if (c.bRead) {
      ASSERT_GE(inotify_add_watch(fdWatch, strPlace.c_str(), IN_OPEN), 0);
    }
    for (HRESULT (*pfn)() : {&DllRegisterServer, &DllUnregisterServer}) {
      EXPECT_TRUE(FAILED(pfn()));
      EXPECT_NE(std::string(WexlComLastErrorText()).find(c.strError), std::string::npos)
          << WexlComLastErrorText();
    }
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid);
    EXPECT_EQ(hr, c.bRead ? REGDB_E_READREGDB : CO_E_CLASSSTRING) << WexlComLastErrorText();
    char events[4096];
    EXPECT_LT(read(fdWatch, events, sizeof(events)), 0) << "opened";
    close(fdWatch);
    EXPECT_EQ(access(strAbsent.c_str(), F_OK), -1) << "created through a link";
    if (*c.pszPlace != '\0') {
      EXPECT_EQ(Read(), "WexlCalc registry 1\n");
    }
  }
}

// The registry names libraries that its readers load: one that another user could have
// written is refused, for reading and for writing, and left as it is.
TEST_F(WexlRegistrationTest, RegistryOthersCouldWriteIsRefused) {
  const std::string strDir = m_strDir + "/sub";
  struct Case {
    const char* pszName;
    const char* pszReason;
    bool bNeedsRoot;
    std::function<int()> setUp;
  };
  const Case cases[] = {
      {"group-writable file", "refused: writable by other users (mode 0664)", false,
       [&] { return chmod(m_strPath.c_str(), 0664); }},
      {"world-writable file", "refused: writable by other users (mode 0606)", false,
       [&] { return chmod(m_strPath.c_str(), 0606); }},
      {"file of another user", "refused: owned by another user (uid 54321)", true,
       [&] { return chown(m_strPath.c_str(), kOther, kOther); }},
      {"world-writable directory", "is writable by other users without the sticky bit (mode 0777)",
       false, [&] { return chmod(strDir.c_str(), 0777); }},
      {"group-writable directory", "without the sticky bit (mode 0775)", false,
       [&] { return chmod(strDir.c_str(), 0775); }},
      {"directory of another user", "is owned by another user (uid 54321)", true,
       [&] { return chown(strDir.c_str(), kOther, kOther); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    if (c.bNeedsRoot && geteuid() != 0) continue;
    std::system(("rm -rf '" + strDir + "'").c_str());
    Write("WexlCalc registry 1\n");
    ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
    ASSERT_EQ(c.setUp(), 0);
    for (HRESULT (*pfn)() : {&DllRegisterServer, &DllUnregisterServer}) {
      EXPECT_TRUE(FAILED(pfn()));
      const std::string strError = WexlComLastErrorText();
      EXPECT_NE(strError.find("registry file " + m_strPath + ": refused"), std::string::npos)
          << strError;
      EXPECT_NE(strError.find(c.pszReason), std::string::npos) << strError;
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid), REGDB_E_READREGDB);
    EXPECT_NE(std::string(WexlComLastErrorText()).find(c.pszReason), std::string::npos)
        << WexlComLastErrorText();
    EXPECT_EQ(Read(), RegisteredText());
  }
}

// Whoever may replace nothing in it is trusted: a sticky directory that all may write, and
// root's files for any user. A missing file in a missing directory is an empty registry.
TEST_F(WexlRegistrationTest, RegistryOnlyItsOwnerCanWriteIsServed) {
  const std::string strDir = m_strDir + "/sub";
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid), CO_E_CLASSSTRING);
  Write("WexlCalc registry 1\n");
  ASSERT_EQ(chmod(strDir.c_str(), 01777), 0);
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_WexlUtlCalc);
  if (geteuid() != 0) return;
  ASSERT_EQ(chmod(m_strDir.c_str(), 0755), 0);
  const std::string strResult = RunAsUser([] {
    CLSID clsidRead;
    const HRESULT hr = CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsidRead);
    return Hr(hr) + " " + (FAILED(hr) ? WexlComLastErrorText() : "");
  });
  EXPECT_EQ(strResult, Hr(S_OK) + " ") << "root's registry, read by another user";
}

// A registration that cannot be written (a file size limit here) leaves what it found: the
// previous registration stays whole, and so does a registry without it.
TEST_F(WexlRegistrationTest, FailedWriteLeavesWhatItFound) {
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limit = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlim_t nOldLimit = limit.rlim_cur;
  auto setLimit = [&](rlim_t n) {
    limit.rlim_cur = n;
    return setrlimit(RLIMIT_FSIZE, &limit);
  };

  const std::string strOthers = "WexlCalc registry 1\n\n[Other]\n@=\"kept\"\n";
  struct Case {
    const char* pszName;
    std::string strBefore;
    rlim_t nLimit;  // room for a removal, not for a registration; or for nothing
    std::function<HRESULT()> call;
  };
  const rlim_t nHalf = RegisteredText().size() / 2;
  const Case cases[] = {
      {"DllRegisterServer over a registration", RegisteredText(), nHalf,
       [] { return DllRegisterServer(); }},
      {"DllInstall over a registration", RegisteredText(), nHalf,
       [] { return DllInstall(TRUE, nullptr); }},
      {"DllInstall user over a registration", RegisteredText(), nHalf,
       [] { return DllInstall(TRUE, u"user"); }},
      {"DllInstall user over others' keys", strOthers, nHalf,
       [] { return DllInstall(TRUE, u"user"); }},
      {"DllUnregisterServer", RegisteredText(), 10, [] { return DllUnregisterServer(); }},
      {"DllInstall removal", RegisteredText(), 10, [] { return DllInstall(FALSE, nullptr); }},
      {"DllInstall user removal", RegisteredText(), 10, [] { return DllInstall(FALSE, u"user"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    Write(c.strBefore);
    ASSERT_EQ(setLimit(c.nLimit), 0);
    const HRESULT hr = c.call();
    const std::string strError = WexlComLastErrorText();
    ASSERT_EQ(setLimit(nOldLimit), 0);
    EXPECT_EQ(hr, REGDB_E_WRITEREGDB);
    EXPECT_NE(strError.find("cannot write " + m_strPath + ".new: File too large"),
              std::string::npos)
        << strError;
    EXPECT_EQ(Read(), c.strBefore);
    EXPECT_EQ(Files(), (std::set<std::string>{"registry", "registry.lock"}));
  }
  sigaction(SIGXFSZ, &previous, nullptr);
}

// A full file system (out of blocks, or out of inodes for the temporary) fails the writer with
// the file it could not write; the registry stays as it was and nothing is left beside it.
TEST_F(WexlRegistrationTest, FullFileSystemLeavesWhatItFound) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string strMount = m_strDir + "/small";
  ASSERT_EQ(mkdir(strMount.c_str(), 0755), 0);
  struct Case {
    const char* pszName;
    const char* pszOptions;
    std::string strError;
  };
  const std::string strPath = strMount + "/registry";
  const Case cases[] = {
      {"no blocks left", "size=8k", "cannot write " + strPath + ".new: No space left on device"},
      {"no inodes left", "nr_inodes=4",
       "cannot create " + strPath + ".new: No space left on device"},
  };
  setenv("WEXLCALC_REGISTRY", strPath.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    if (mount("tmpfs", strMount.c_str(), "tmpfs", 0, c.pszOptions) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
    // Fill what is left: a file as large as it may grow, then files until no inode is left.
    {
      std::ofstream fill(strMount + "/fill", std::ios::binary);
      const std::string strBlock(1024, 'x');
      for (int i = 0; i < 64 && fill; ++i) fill << strBlock;
    }
    for (int i = 0; i < 8; ++i) std::ofstream(strMount + "/f" + std::to_string(i));
    for (HRESULT (*pfn)() : {&DllUnregisterServer, &DllRegisterServer}) {
      EXPECT_EQ(pfn(), REGDB_E_WRITEREGDB);
      const std::string strError = WexlComLastErrorText();
      EXPECT_NE(strError.find(c.strError), std::string::npos) << strError;
      EXPECT_EQ(ReadFile(strPath), RegisteredText());
      EXPECT_EQ(access((strPath + ".new").c_str(), F_OK), -1);
    }
    ASSERT_EQ(umount2(strMount.c_str(), MNT_DETACH), 0);
  }
}

// The registry's path as the environment gives it: relative to the working directory, with a
// line feed in a name, or too long for the system; one that names a directory (it ends in a
// slash) is refused before anything is created in it.
TEST_F(WexlRegistrationTest, UnusualPathsAreServedOrNamed) {
  char szCwd[PATH_MAX];
  ASSERT_NE(getcwd(szCwd, sizeof(szCwd)), nullptr);
  ASSERT_EQ(chdir(m_strDir.c_str()), 0);
  setenv("WEXLCALC_REGISTRY", "sub/registry", 1);
  EXPECT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  ASSERT_EQ(chdir(szCwd), 0);
  EXPECT_EQ(Read(), RegisteredText());

  const std::string strLineFeed = m_strDir + "/line\nfeed/registry";
  setenv("WEXLCALC_REGISTRY", strLineFeed.c_str(), 1);
  EXPECT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(ReadFile(strLineFeed), RegisteredText());

  struct Case {
    const char* pszName;
    std::string strPath;
    HRESULT hr;
    std::string strError;
  };
  const std::string strLongName = m_strDir + "/sub/" + std::string(252, 'r');
  const std::string strLongPath = m_strDir + "/" + std::string(5000, 'd') + "/registry";
  const Case cases[] = {
      {"a directory", m_strDir + "/sub/", REGDB_E_READREGDB,
       "registry file " + m_strDir + "/sub/: refused: not a regular file"},
      {"a name too long for its lock", strLongName, REGDB_E_WRITEREGDB,
       "registry lock " + strLongName + ".lock: File name too long"},
      {"a path too long", strLongPath, REGDB_E_WRITEREGDB,
       "registry file " + strLongPath + ": cannot create its directory: File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    setenv("WEXLCALC_REGISTRY", c.strPath.c_str(), 1);
    const std::set<std::string> before = Files();
    for (HRESULT (*pfn)() : {&DllRegisterServer, &DllUnregisterServer}) {
      EXPECT_EQ(pfn(), c.hr);
      // A text too long to keep whole keeps its start and its end, where the reason is.
      const std::string strError = WexlComLastErrorText();
      const size_t nEnd = c.strError.size() < 60 ? c.strError.size() : 60;
      EXPECT_LE(strError.size(), 1023u);
      EXPECT_EQ(strError.substr(0, 200), c.strError.substr(0, 200));
      EXPECT_EQ(strError.substr(strError.size() - nEnd),
                c.strError.substr(c.strError.size() - nEnd));
      if (c.strError.size() <= 1023) {
        EXPECT_EQ(strError, c.strError);
      }
    }
    EXPECT_EQ(Files(), before) << "created beside the registry";
  }
}

// What a killed writer was writing is removed by the next writer, which writes in its place.
TEST_F(WexlRegistrationTest, KilledWriterFileIsRemovedByTheNextWriter) {
  Write("WexlCalc registry 1\n");
  // Breaks off inside a key line, so it would be refused as malformed if it were read as the
  // registry.
  std::ofstream(m_strPath + ".new") << "WexlCalc registry 1\n[Half";
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), RegisteredText());
  EXPECT_EQ(Files(), (std::set<std::string>{"registry", "registry.lock"}));
}

}  // namespace

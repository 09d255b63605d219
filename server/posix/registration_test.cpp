#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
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

class WexlRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/wexlcalc-registry-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_strDir = szTemplate;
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
      if ((bRegister ? DllRegisterServer() : DllUnregisterServer()) != S_OK) _exit(1);
    }
    _exit(0);
  }

  // Whole registration or none: what a reader may see at any moment.
  bool IsAllOrNothing(const std::string& strText) const {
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
  for (const OLECHAR* psz : {u"machine", u"users", u"use", u"user "}) {
    EXPECT_EQ(DllInstall(TRUE, psz), E_INVALIDARG);
    EXPECT_EQ(DllInstall(FALSE, psz), E_INVALIDARG);
  }
  EXPECT_EQ(Read(), kUnregisteredText) << "a refused command changes nothing";
}

TEST_F(WexlRegistrationTest, UnregistrationKeepsWhatOthersWrote) {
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
  Write(std::string("WexlCalc registry 1\n\n[") + kClassKey + "\\Stale]\n\n[" + kClassKey +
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

TEST_F(WexlRegistrationTest, DefaultLocations) {
  unsetenv("WEXLCALC_REGISTRY");
  const char* pszHome = getenv("HOME");
  const char* pszData = getenv("XDG_DATA_HOME");
  const std::string strHome = pszHome != nullptr ? pszHome : "";
  const std::string strData = pszData != nullptr ? pszData : "";

  setenv("XDG_DATA_HOME", m_strDir.c_str(), 1);
  EXPECT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(access((m_strDir + "/wexlcalc/registry").c_str(), F_OK), 0);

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
  if (pid == 0) {
    close(fdLock);  // the lock stays with the parent's descriptor
    _exit(DllRegisterServer() == S_OK ? 0 : 1);
  }

  // Wait until the child blocks on the lock, as /proc/locks shows it.
  bool bWaiting = false;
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
  Write("WexlCalc registry 1\n" + strOther);
  close(fdLock);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  std::string strExpected = RegisteredText();
  strExpected.insert(strExpected.find("\n[TypeLib]"), strOther);
  EXPECT_EQ(Read(), strExpected);
}

// Registration and unregistration racing each other: every state a reader sees, and the state
// at the end, is the whole registration or none of it.
TEST_F(WexlRegistrationTest, ConcurrentRegistrationIsAllOrNothing) {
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
    SCOPED_TRACE("round " + std::to_string(nRound) + ", seed " + std::to_string(nSeed));
    const pid_t register_pid = StartWriter(true, -1);
    const pid_t unregister_pid = StartWriter(false, -1);
    ASSERT_GT(register_pid, 0);
    ASSERT_GT(unregister_pid, 0);
    usleep(200 + rand_r(&nSeed) % 3000);
    kill(register_pid, SIGKILL);
    usleep(rand_r(&nSeed) % 500);
    kill(unregister_pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(register_pid, &status, 0), register_pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
    ASSERT_EQ(waitpid(unregister_pid, &status, 0), unregister_pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
    EXPECT_TRUE(IsAllOrNothing(Read())) << Read();
    std::set<std::string> files = Files();
    files.erase("registry.new");
    files.erase("registry.lock");  // absent when both were killed before they began
    EXPECT_EQ(files, std::set<std::string>{"registry"});
  }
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::system(("rm -rf '" + m_strDir + "/sub'").c_str());
    Write("WexlCalc registry 1\n");
    const std::string strPlace = m_strPath + c.pszPlace;
    unlink(strPlace.c_str());
    ASSERT_EQ(c.make(strPlace), 0);
    for (HRESULT (*pfn)() : {&DllRegisterServer, &DllUnregisterServer}) {
      EXPECT_TRUE(FAILED(pfn()));
      EXPECT_NE(std::string(WexlComLastErrorText()).find(c.strError), std::string::npos)
          << WexlComLastErrorText();
    }
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid);
    EXPECT_EQ(hr, c.bRead ? REGDB_E_READREGDB : CO_E_CLASSSTRING) << WexlComLastErrorText();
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

// What a killed writer was writing is removed by the next writer, which writes in its place.
TEST_F(WexlRegistrationTest, KilledWriterFileIsRemovedByTheNextWriter) {
  Write("WexlCalc registry 1\n");
  std::ofstream(m_strPath + ".new") << "WexlCalc registry 1\n[Half";
  ASSERT_EQ(DllRegisterServer(), S_OK) << WexlComLastErrorText();
  EXPECT_EQ(Read(), RegisteredText());
  EXPECT_EQ(Files(), (std::set<std::string>{"registry", "registry.lock"}));
}

}  // namespace

// The library used by several threads at once, as a multi-threaded host uses it: threads in
// different thread locales convert texts, calculate through automation objects of their own
// (made through DllGetClassObject, or by ProgID through the COM runtime), race the first
// DllGetClassObject of a fresh process, and hand in-process images to each other. Each failed check
// prints one line (the first 20) and makes the status 1. Built with ThreadSanitizer by make
// test-threads, where any report fails the run.
//
// Usage: wexlcalc_thread_stress [--rounds N] [--races N]
//   --rounds  iterations of every worker (default 200)
//   --races   fresh processes whose threads race the first DllGetClassObject (default 20)
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/com_test_util.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zbytestring.h"

namespace {

constexpr int kThreads = 8;

std::atomic<int> g_nFailures{0};

void Check(bool bOk, const std::string& strWhat) {
  if (bOk) return;
  if (g_nFailures.fetch_add(1) < 20) std::fprintf(stderr, "FAIL %s\n", strWhat.c_str());
}

// Releases every waiting thread at once, so that they reach the code under test together.
class StartLine {
 public:
  explicit StartLine(int nThreads) : m_nWaiting(nThreads) {}
  void Arrive() {
    m_nWaiting.fetch_sub(1);
    while (m_nWaiting.load() > 0) {
    }
  }

 private:
  std::atomic<int> m_nWaiting;
};

// One child process per round: its threads ask for the class object before anyone in that
// process has. Every thread must get the same factory, and once all let go the module may
// unload.
int RaceFirstClassObject() {
  StartLine start(kThreads);
  IClassFactory* factories[kThreads] = {};
  HRESULT results[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.Arrive();
      results[i] = DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factories[i]));
    });
  }
  for (std::thread& t : threads) t.join();
  int nDistinct = 0;
  for (int i = 0; i < kThreads; ++i) {
    Check(results[i] == S_OK, "DllGetClassObject failed");
    bool bSeen = false;
    for (int j = 0; j < i; ++j) bSeen = bSeen || factories[j] == factories[i];
    if (!bSeen) ++nDistinct;
  }
  Check(nDistinct == 1, std::to_string(nDistinct) + " class factories for one class");
  for (IClassFactory* p : factories) {
    if (p != nullptr) p->Release();
  }
  Check(DllCanUnloadNow() == S_OK, "the module stays locked after the race");
  return g_nFailures.load() == 0 ? 0 : 1;
}

void RunRaces(int nRaces) {
  for (int i = 0; i < nRaces; ++i) {
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
      Check(false, "fork failed");
      return;
    }
    if (pid == 0) _exit(RaceFirstClassObject());
    int status = 0;
    Check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "race round " + std::to_string(i) + " failed");
  }
}

// Each worker's thread locale and how numbers read and print there.
struct Locale {
  LCID lcid;
  const char* pszHalf;    // 0.5 in the locale's own text
  const char* pszTwelve;  // 12.5 as the automation object reads a text in that locale
};

const Locale kLocales[] = {
    {0x0409, "0.5", "12.5"},  // en-US
    {0x0407, "0,5", "12,5"},  // de-DE
    {0x040C, "0,5", "12,5"},  // fr-FR
    {0x0809, "0.5", "12.5"},  // en-GB
};

// Conversions in the thread's locale: the locale-neutral text stays with ".".
void Convert(const Locale& locale, int nRound) {
  ZString strHalf("0.5");
  Check(std::string(UtlConvertFromLnString(strHalf).GetString()) == locale.pszHalf,
        "locale text of 0.5");
  ZString strBack(locale.pszHalf);
  Check(std::string(UtlConvertToLnString(strBack).GetString()) == "0.5",
        "locale-neutral text of 0.5");
  const double d = nRound + 0.25;
  Check(UtlLnStringToDouble(UtlDoubleToLnString(d)) == d, "double through its text");
  Check(UtlLnStringToLong(UtlLongToLnString(-nRound)) == -nRound, "long through its text");
}

// The calculator through an object of the thread's own: 12.5 given as the locale's text, times
// the one-character "2", and (7 2 /) given as longs.
void Calculate(IDispatch* pCalc, const Locale& locale) {
  std::vector<OLECHAR> text(locale.pszTwelve, locale.pszTwelve + std::strlen(locale.pszTwelve) + 1);
  WexlInvokeResult r = WexlTestInvoke(
      pCalc, 1, {COleVariant(text.data()), COleVariant(OLESTR("2")), COleVariant(OLESTR("*"))});
  Check(r.hr == S_OK, "Calculate 12.5 2 *: " + r.strDescription);
  r = WexlTestInvoke(pCalc, 2, {COleVariant(LONG{1}, VT_BOOL)});
  Check(r.hr == S_OK && r.result.vt == VT_CY && r.result.cyVal.int64 == 250000, "12.5 2 * is 25");
  r = WexlTestInvoke(pCalc, 1,
                     {COleVariant(LONG{7}), COleVariant(LONG{2}), COleVariant(OLESTR("/"))});
  Check(r.hr == S_OK, "Calculate 7 2 /");
  r = WexlTestInvoke(pCalc, 2, {COleVariant(LONG{1}, VT_BOOL)});
  Check(r.hr == S_OK && r.result.vt == VT_CY && r.result.cyVal.int64 == 35000, "7 2 / is 3.5");
}

// In-process images passed from each worker to the next one through a mailbox.
class Mailbox {
 public:
  void Put(char* pImage) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_images.push_back(pImage);
    }
    m_ready.notify_one();
  }
  char* Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_images.empty(); });
    char* p = m_images.front();
    m_images.pop_front();
    return p;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<char*> m_images;
};

char* MakeImage(int nSender, int nRound) {
  ZUtlResultset set("lsr", 0);
  set.SetLong(0, 0, nSender);
  set.SetString(0, 1, std::to_string(nRound).c_str());
  ZUtlResultset nested("l", 0);
  nested.SetLong(0, 0, nRound);
  set.SetRecordAndPurge(0, 2, &nested);
  set.SetLong(1, 0, -nSender);
  char* pImage = set.SerializeAndPurge();
  Check(std::strncmp(pImage, "Inpr", 4) == 0 && set.GetCount() == 0,
        "the in-process image takes the rows");
  return pImage;
}

void ReadImage(char* pImage, int nSender, int nRound) {
  ZUtlResultset set;
  set.Deserialize(pImage);
  ZBinSysFreeString(pImage);
  Check(set.GetCount() == 2 && set.GetLong(0, 0) == nSender && set.GetLong(1, 0) == -nSender &&
            std::to_string(nRound) == set.GetStringPtr(0, 1) &&
            set.GetRecordPtr(0, 2)->GetLong(0, 0) == nRound,
        "the rows of an in-process image from another thread");
}

// As a script host creates it: by ProgID from the registry, through the COM runtime.
IDispatch* CreateByProgID() {
  CLSID clsid;
  if (CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc.1"), &clsid) != S_OK) return nullptr;
  IDispatch* pDispatch = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                   reinterpret_cast<void**>(&pDispatch));
  return pDispatch;
}

void Worker(int nIndex, int nRounds, StartLine* pStart, Mailbox* pMailboxes) {
  const Locale& locale = kLocales[nIndex % (sizeof kLocales / sizeof kLocales[0])];
  Check(SetThreadLocale(locale.lcid) != FALSE, "SetThreadLocale");
  pStart->Arrive();
  // Half of the workers through the module's entry point, half through the COM runtime.
  IDispatch* pCalc = nIndex % 2 == 0 ? WexlTestCreateCalculator() : CreateByProgID();
  Check(pCalc != nullptr, "the calculator is created: " + std::string(WexlComLastErrorText()));
  const int nSender = (nIndex + kThreads - 1) % kThreads;
  for (int nRound = 0; nRound < nRounds; ++nRound) {
    pMailboxes[(nIndex + 1) % kThreads].Put(MakeImage(nIndex, nRound));
    Convert(locale, nRound);
    if (pCalc != nullptr) Calculate(pCalc, locale);
    ReadImage(pMailboxes[nIndex].Take(), nSender, nRound);
  }
  if (pCalc != nullptr) pCalc->Release();
}

void RunWorkers(int nRounds) {
  // A registry of this run's own, for the workers that create the calculator by ProgID.
  char szDir[] = "/tmp/wexlcalc-thread-stress-XXXXXX";
  Check(mkdtemp(szDir) != nullptr, "mkdtemp");
  const std::string strRegistry = std::string(szDir) + "/registry";
  setenv("WEXLCALC_REGISTRY", strRegistry.c_str(), 1);
  Check(DllRegisterServer() == S_OK, std::string("DllRegisterServer: ") + WexlComLastErrorText());
  ZUtlResultset::m_nInproc = 1;  // before the threads start: they only read it
  StartLine start(kThreads);
  Mailbox mailboxes[kThreads];
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(Worker, i, nRounds, &start, mailboxes);
  for (std::thread& t : threads) t.join();
  ZUtlResultset::m_nInproc = 0;
  CoFreeUnusedLibraries();
  Check(DllCanUnloadNow() == S_OK, "the module stays locked after the workers");
  Check(DllUnregisterServer() == S_OK, "DllUnregisterServer");
  unlink(strRegistry.c_str());
  unlink((strRegistry + ".lock").c_str());
  rmdir(szDir);
}

bool ParseCount(const char* pszText, int* pnValue) {
  char* pEnd = nullptr;
  const long n = std::strtol(pszText, &pEnd, 10);
  if (pEnd == pszText || *pEnd != '\0' || n < 0 || n > 1000000) return false;
  *pnValue = static_cast<int>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int nRounds = 200;
  int nRaces = 20;
  for (int i = 1; i < argc; ++i) {
    int* pnTarget = std::strcmp(argv[i], "--rounds") == 0  ? &nRounds
                    : std::strcmp(argv[i], "--races") == 0 ? &nRaces
                                                           : nullptr;
    if (pnTarget == nullptr || i + 1 == argc || !ParseCount(argv[++i], pnTarget)) {
      std::fprintf(stderr, "usage: %s [--rounds N] [--races N]\n", argv[0]);
      return 2;
    }
  }
  // The races first, while this process itself has not asked for the class object.
  RunRaces(nRaces);
  RunWorkers(nRounds);
  const int nFailures = g_nFailures.load();
  std::printf("thread stress: %d races, %d workers of %d rounds, %d failed checks\n", nRaces,
              kThreads, nRounds, nFailures);
  return nFailures == 0 ? 0 : 1;
}

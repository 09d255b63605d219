// The wexlcalc command in batch mode: one million generated expressions, one per line, read
// from a file by `wexlcalc --diag`; reports expressions per second. The file is written once,
// in the benchmark's build folder, and each run is a whole process from start to exit.
#include <benchmark/benchmark.h>

#if defined(WEXLCALC_CLI_PATH) && !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

extern char** environ;

namespace {

constexpr int kExpressions = 1000000;

// Two operands of up to nine integer and four fraction digits and one of the four operators.
std::string MakeInput() {
  const std::string strPath = std::string(WEXLCALC_BENCH_DATA_DIR) + "/batch-1m.txt";
  if (std::FILE* pExisting = std::fopen(strPath.c_str(), "r")) {
    std::fclose(pExisting);
    return strPath;
  }
  std::mt19937 rng(5);
  const std::string strTemp = strPath + "." + std::to_string(getpid());
  std::FILE* pFile = std::fopen(strTemp.c_str(), "w");
  if (pFile == nullptr) return std::string();
  const char kOperators[] = "+-*/";
  for (int i = 0; i < kExpressions; ++i) {
    const unsigned a = static_cast<unsigned>(rng() % 1000000000u);
    const unsigned aFraction = static_cast<unsigned>(rng() % 10000u);
    const unsigned b = static_cast<unsigned>(1 + rng() % 999999u);
    const unsigned bFraction = static_cast<unsigned>(rng() % 100u);
    std::fprintf(pFile, "%u.%04u %u.%02u %c\n", a, aFraction, b, bFraction, kOperators[rng() % 4]);
  }
  if (std::fclose(pFile) != 0 || std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
    std::remove(strTemp.c_str());
    return std::string();
  }
  return strPath;
}

// Runs the command with the file as its input and its output thrown away; true when it ran
// to a successful exit.
bool RunBatch(const std::string& strInput) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, strInput.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char szProgram[] = WEXLCALC_CLI_PATH;
  char szDiag[] = "--diag";
  char* argv[] = {szProgram, szDiag, nullptr};
  pid_t pid = 0;
  const int nError = posix_spawn(&pid, szProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (nError != 0) return false;
  int nStatus = 0;
  if (waitpid(pid, &nStatus, 0) != pid) return false;
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

void BM_BatchDiag(benchmark::State& state) {
  static const std::string strInput = MakeInput();
  if (strInput.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  for (auto _ : state) {
    if (!RunBatch(strInput)) {
      state.SkipWithError("wexlcalc --diag failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kExpressions);
}
BENCHMARK(BM_BatchDiag)
    ->Name("Batch/DiagMillionLines")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

#endif

// Runs every row (or those whose name matches the regular expression given as the argument)
// under the callgrind client requests of meter.h; outside callgrind that only runs them. With
// --time N every side of every row is timed N times instead, the sides of all rows shuffled
// afresh for each repetition, on one core; the table gives the medians. Both print the build.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench/instructions/meter.h"
#include "bench/run_context.h"

namespace wexlcalc_instructions {

std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string FormatTime(double dNanos) {
  char sz[32];
  if (dNanos >= 1e6) {
    std::snprintf(sz, sizeof sz, "%.3g ms", dNanos / 1e6);
  } else if (dNanos >= 1e3) {
    std::snprintf(sz, sizeof sz, "%.3g us", dNanos / 1e3);
  } else {
    std::snprintf(sz, sizeof sz, "%.3g ns", dNanos);
  }
  return sz;
}

// The spread of the ratios, (max - min) / median, shows how far one run can move a ratio.
void TimeRows(const std::vector<const Row*>& rows, int nRepetitions) {
  const int nCpu = wexlcalc_bench::PinToOneCore();
  std::printf("timed on core %d, %d repetitions in random interleaving, median per row\n", nCpu,
              nRepetitions);
  struct Side {
    size_t nRow;
    bool bPeer;
  };
  std::vector<Side> sides;
  for (size_t i = 0; i < rows.size(); ++i) {
    sides.push_back({i, false});
    if (rows[i]->peer != nullptr) sides.push_back({i, true});
  }
  std::vector<std::vector<double>> ours(rows.size()), peer(rows.size());
  std::mt19937 rng(std::random_device{}());
  for (int r = 0; r < nRepetitions; ++r) {
    std::shuffle(sides.begin(), sides.end(), rng);
    for (const Side& side : sides) {
      const Row& row = *rows[side.nRow];
      Meter meter(row.pszName, Meter::Mode::kTime);
      (side.bPeer ? row.peer : row.ours)(meter);
      (side.bPeer ? peer : ours)[side.nRow].push_back(meter.Nanos());
    }
  }
  size_t nWidth = 4;
  for (const Row* row : rows) nWidth = std::max(nWidth, std::strlen(row->pszName));
  std::printf("%-*s  %10s  %10s  %9s  %7s  %s\n", static_cast<int>(nWidth), "time per operation",
              "ours", "peer", "ours/peer", "spread", "peer");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = *rows[i];
    if (row.peer == nullptr) {
      std::printf("%-*s  %10s  %10s  %9s  %7s\n", static_cast<int>(nWidth), row.pszName,
                  FormatTime(Median(ours[i])).c_str(), "-", "-", "-");
      continue;
    }
    std::vector<double> ratios;
    for (int r = 0; r < nRepetitions; ++r) ratios.push_back(ours[i][r] / peer[i][r]);
    const double dRatio = Median(ratios);
    const auto range = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-*s  %10s  %10s  %9.2f  %6.1f%%  %s\n", static_cast<int>(nWidth), row.pszName,
                FormatTime(Median(ours[i])).c_str(), FormatTime(Median(peer[i])).c_str(), dRatio,
                100 * (*range.second - *range.first) / dRatio, row.pszPeer);
  }
}

}  // namespace

}  // namespace wexlcalc_instructions

int main(int argc, char** argv) {
  using namespace wexlcalc_instructions;
  int nRepetitions = 0;
  int nArg = 1;
  if (argc > 2 && std::strcmp(argv[1], "--time") == 0) {
    nRepetitions = std::max(1, std::atoi(argv[2]));
    nArg = 3;
  }
  const std::regex filter(argc > nArg ? argv[nArg] : ".*");
  std::printf("build: %s\n", WEXLCALC_BENCH_BUILD);
  std::fflush(stdout);
  std::vector<const Row*> rows;
  for (const Row& row : Rows()) {
    if (std::regex_search(row.pszName, filter)) rows.push_back(&row);
  }
  if (nRepetitions > 0) {
    TimeRows(rows, nRepetitions);
    return 0;
  }
  for (const Row* row : rows) {
    Meter ours(std::string(row->pszName) + "|ours");
    row->ours(ours);
    if (row->peer != nullptr) {
      Meter peer(std::string(row->pszName) + "|" + row->pszPeer);
      row->peer(peer);
    }
  }
  return 0;
}

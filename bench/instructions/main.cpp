// Runs every row (or those whose name matches the regular expression given as the argument)
// under the callgrind client requests of meter.h. Outside callgrind it only runs them.
#include <regex>

#include "bench/instructions/meter.h"

namespace wexlcalc_instructions {

std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

}  // namespace wexlcalc_instructions

int main(int argc, char** argv) {
  using namespace wexlcalc_instructions;
  const std::regex filter(argc > 1 ? argv[1] : ".*");
  for (const Row& row : Rows()) {
    if (!std::regex_search(row.pszName, filter)) continue;
    Meter ours(std::string(row.pszName) + "|ours");
    row.ours(ours);
    if (row.peer != nullptr) {
      Meter peer(std::string(row.pszName) + "|" + row.pszPeer);
      row.peer(peer);
    }
  }
  return 0;
}

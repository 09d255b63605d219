// Linked statically into the test program, the library gets no DllMain call of its own: this
// starts and stops its server module around the tests, as the loader does for the DLL.
#include <gtest/gtest.h>

#include "server/wexl_calc_app.h"

namespace {

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { WexlDllProcessAttach(); }
  void TearDown() override { WexlDllProcessDetach(); }
};

::testing::Environment* const g_pModule =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

}  // namespace

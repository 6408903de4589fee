// A test of machine settings given in the environment: Apply reads them as the
// program's start does; the variables named are cleared after each test.
#pragma once
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/settings/settings.h"
#include "support/machine_fixture.h"

namespace testsupport {

class SettingsTest : public MachineTest {
 protected:
  explicit SettingsTest(std::vector<const char*> variables) : variables_(std::move(variables)) {}
  void TearDown() override {
    for (const char* v : variables_) unsetenv(v);
    MachineTest::TearDown();
  }
  std::string Apply() {
    char name[] = "glintfield";
    char* argv[] = {name, nullptr};
    return platform::ApplyEnvironmentSettings(m, 1, argv);
  }

 private:
  std::vector<const char*> variables_;
};

}  // namespace testsupport

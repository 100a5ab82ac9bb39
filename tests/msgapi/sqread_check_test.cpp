// The check of Squish bases by the tossers' own reader, which the store tests
// and the end-to-end tests lean on: it must fail on a damaged base (naming it), and fail
// rather than pass when it cannot run in CI.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// Sets an environment variable for the life of the object.
struct EnvSetting {
  std::string name, old;
  bool had;
  EnvSetting(const char* n, const char* value) : name(n) {
    const char* v = getenv(n);
    had = v != nullptr;
    if (had) old = v;
    setenv(n, value, 1);
  }
  ~EnvSetting() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

TEST(SqreadCheck, AGoodBasePassesAndADamagedOneFails) {
  if (system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  CopyTestData("fixtures/squish/echo.sqd", dir / "echo.sqd");
  CopyTestData("fixtures/squish/echo.sqi", dir / "echo.sqi");
  CheckSqread(dir / "echo");
  CopyTestData("damaged/chain-loop.sqd", dir / "loop.sqd");
  CopyTestData("damaged/chain-loop.sqi", dir / "loop.sqi");
  EXPECT_NONFATAL_FAILURE(CheckSqread(dir / "loop"), "sqread.py --check --strict");
}

TEST(SqreadCheck, WithoutPythonInCiTheCheckFails) {
  TempDir dir;
  CopyTestData("fixtures/squish/echo.sqd", dir / "echo.sqd");
  CopyTestData("fixtures/squish/echo.sqi", dir / "echo.sqi");
  EnvSetting path("PATH", dir.path.c_str());
  EnvSetting ci("KELPO_CI", "1");
  EXPECT_NONFATAL_FAILURE(CheckSqread(dir / "echo"), "python3 is missing");
}

}  // namespace

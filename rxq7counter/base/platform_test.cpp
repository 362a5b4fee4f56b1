#include "base/platform.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "base/atomicfile.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(Platform, RunWaitPassesArgumentsUntouched) {
  fs::path out = fs::temp_directory_path() / ("kvr-plat-" + std::to_string(::getpid()));
  // Characters a shell would act on reach the program as plain text.
  auto r = platform::runWait({"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.string(),
                              "a b", "$(touch /nonexistent)", ";|&"});
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.value, 0);
  std::string err;
  EXPECT_EQ(readFile(out.string(), err), "a b|$(touch /nonexistent)|;|&|");
  fs::remove(out);
  auto status = platform::runWait({"/bin/sh", "-c", "exit 7"});
  EXPECT_EQ(status.value, 7);
  EXPECT_FALSE(platform::runWait({"/no/such/program"}).ok());
  EXPECT_FALSE(platform::runWait({}).ok());
}

TEST(Platform, OpenerNeverTakesTheTargetAsAnOption) {
  auto args = platform::openerArgs("-x", true);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.back(), "-x");
  EXPECT_GE(args.size(), 2u);
}

}  // namespace
}  // namespace kvr

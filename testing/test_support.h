// What the tests share, on every system: the failure a call raises, and a
// skip that fails where the continuous integration runs (the CI environment
// variable is set, to any value), since there every test must run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace brindle4 {

/// Runs `call` and returns the number of the failure it raised, or 0 when
/// it raised none.
template <typename Call>
int FailureOf(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

/// The section of the manual page at `path` that begins with the line
/// `heading` (".SH TROUBLESHOOTING", ".SS Numbers") and runs up to the next
/// heading of its level; fails the test and returns "" when the page or the
/// heading cannot be found.
inline std::string ManualSection(const char* path, std::string_view heading) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string page = bytes.str();
  const std::size_t from = page.find(std::string(heading) + "\n");
  EXPECT_NE(from, std::string::npos) << "no " << heading << " in the manual";
  if (from == std::string::npos) return "";
  const std::string next = "\n" + std::string(heading.substr(0, 3)) + " ";
  return page.substr(from, page.find(next, from + 1) - from);
}

/// Whether the tests run under the continuous integration.
inline bool UnderContinuousIntegration() { return std::getenv("CI") != nullptr; }

}  // namespace brindle4

/// Skips the test, saying `reason`; fails it under the continuous
/// integration. Ends the test (or the SetUp) it is used in.
#define SKIP_OR_FAIL_UNDER_CI(reason)                                          \
  do {                                                                         \
    if (::brindle4::UnderContinuousIntegration()) {                            \
      GTEST_FAIL() << (reason) << "; under CI (CI is set) this test must run"; \
    }                                                                          \
    GTEST_SKIP() << (reason);                                                  \
  } while (false)

// Skipping a test that cannot run on this machine. Where the continuous
// integration runs (the CI environment variable is set, to any value), every
// test must run, so there a skip fails the test instead of hiding it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace brindle4 {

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

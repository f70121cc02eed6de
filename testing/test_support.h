// What the tests share, on every system: the failure a call raises, and a
// skip that fails where the continuous integration runs (the CI environment
// variable is set, to any value), since there every test must run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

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

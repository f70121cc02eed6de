// Helpers shared by the tests.
#pragma once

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

}  // namespace brindle4

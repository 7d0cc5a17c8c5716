#pragma once
// What a call of the program's code ends in, for tests that expect a failure.

#include <functional>

#include "errors/Failure.h"

namespace gleantxt {

// 0 when the call returns, else the ErrorCode it raises.
inline ErrorCode Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

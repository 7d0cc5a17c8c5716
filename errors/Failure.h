#pragma once
// The one failure type. RaiseError throws it where a failure happens; the top
// of the program catches it once and hands it to the ErrorReporter, so nothing
// of a failing operation runs after the raise.

#include <cstdint>
#include <source_location>

namespace gleantxt {

using ErrorCode = std::int16_t;

struct Failure {
  ErrorCode code;
  // Where it was raised; the last-resort report shows it as its address.
  std::source_location where;
};

[[noreturn]] inline void RaiseError(ErrorCode code,
                                    std::source_location where = std::source_location::current()) {
  throw Failure{code, where};
}

// Thrown by EndRun: the normal end of a run, taken at the top of the program.
struct RunEnded {};

}  // namespace gleantxt

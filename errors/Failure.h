#pragma once
// The one failure type. RaiseError throws it where a failure happens; the top
// of the program catches it once and hands it to the ErrorReporter, so nothing
// of a failing operation runs after the raise.

#include <string>
#include <string_view>

#include "errors/ErrorCode.h"

namespace gleantxt {

// Where a failure was raised. The compiler builtins behind it, unlike
// std::source_location, are there in every compiler the program is built
// with, and as a default argument they name the caller's line.
struct RaisePlace {
  const char* file;
  unsigned line;
};

constexpr RaisePlace Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  return {file, line};
}

struct Failure {
  ErrorCode code;
  // The last-resort report shows it as its address.
  RaisePlace where;
  // The command-line word of the file or switch whose handling failed, as
  // the messages show it; empty when the failure concerns no one name.
  std::string subject;
  // Nothing is written about it: the reader of the output has gone, and the
  // run ends with the code alone, as other tools stop when their reader does.
  bool silent = false;
};

[[noreturn]] inline void RaiseError(ErrorCode code, RaisePlace where = Here()) { throw Failure{code, where, {}}; }

[[noreturn]] inline void RaiseError(ErrorCode code, std::string_view subject, RaisePlace where = Here()) {
  throw Failure{code, where, std::string(subject)};
}

[[noreturn]] inline void RaiseSilently(ErrorCode code, std::string_view subject, RaisePlace where = Here()) {
  throw Failure{code, where, std::string(subject), true};
}

}  // namespace gleantxt

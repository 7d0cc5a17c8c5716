#pragma once
// clang 14 lacks the builtin that libstdc++ 12 builds std::source_location
// on, so <source_location> declares nothing there. The fuzz build, and only
// it, fills the gap with clang's older location builtins; a failure's
// location only ever feeds the last-resort report's address.

#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {  // NOLINT(cert-dcl58-cpp): stands in for what the library lacks

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = __builtin_COLUMN()) noexcept {
    source_location location;
    location.file_ = file;
    location.function_ = function;
    location.line_ = line;
    location.column_ = column;
    return location;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};

}  // namespace std
#endif

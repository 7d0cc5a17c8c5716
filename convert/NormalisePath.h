#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

inline constexpr std::size_t kLongestPath = 129;

struct NormalisedPath {
  // The full path in upper case; two names of one file compare equal here.
  std::string path;
  // The same path in the case the user typed, which is what gets opened: a
  // new file takes that case.
  std::string hostPath;
  // A '*' or '?' in the last component.
  bool wildcard = false;
};

// Builds the full DOS path for a file name: drive, current directory, '.'
// and '..' resolved, every component cut to 8.3. Consults the platform only
// for the current drive and directory. Raises 64 for a name DOS would not
// take and 68 for a drive without a current directory, each naming the name
// in upper case, the word the messages show.
NormalisedPath NormalisePath(std::string_view name, Platform& platform);

}  // namespace gleantxt

#pragma once

#include <vector>

#include "convert/FileAccess.h"

namespace gleantxt {

// The conversion: opens both files, writes every paragraph of the source as
// a line of the destination, closes them and ends the run. Never returns.
[[noreturn]] void ConvertFile(FileAccess& files, std::vector<char>& BlockBuffer, const FileWord& source,
                              const FileWord& destination);

}  // namespace gleantxt

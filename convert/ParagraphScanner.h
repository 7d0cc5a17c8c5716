#pragma once

#include <vector>

#include "convert/FileAccess.h"

namespace gleantxt {

// The conversion: opens both files, writes every paragraph of the source as
// a line of the destination in the form asked for, closes them and ends the
// run, with a warning when the UTF-8 form had to leave bytes out. Never
// returns.
[[noreturn]] void ConvertFile(FileAccess& files, std::vector<char>& blockBuffer, const FileWord& source,
                              const FileWord& destination, LineForm form = LineForm::kAsStored);

}  // namespace gleantxt

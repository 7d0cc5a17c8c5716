#pragma once
// The conversion: one source to one destination. It opens both files,
// finds where the text starts (after a Program-editor header, or after the
// first 0x00 of the lead block), reads the source block after block and
// writes every paragraph, ended by 0x06, as a line of the destination, and
// stops at the first 0x01 where a paragraph would begin or after the first
// block read short. At the finish both files are closed and what the run
// could not keep is told: a source that changed or is cut short, bytes the
// UTF-8 form left out.

#include <vector>

#include "convert/FileAccess.h"

namespace gleantxt {

// Never returns: the run ends at its finish, or at the first failure.
[[noreturn]] void ConvertFile(FileAccess& files, std::vector<char>& blockBuffer, const FileWord& source,
                              const FileWord& destination, LineForm form = LineForm::kAsStored);

}  // namespace gleantxt

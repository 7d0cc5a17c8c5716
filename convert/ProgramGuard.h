#pragma once
// A file that a destination would replace is looked at first: a Program
// editor file is never written over, and neither is a source open under
// another name. Every form that writes a destination asks here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

// Called with the handle and identity of the file found there; raises 55 (the
// handle closed first) when that file is a source.
using RefuseSource = std::function<void(Handle, const std::optional<FileIdentity>&)>;

// 58 naming word when the disk file at the path begins with a Program-editor
// header. Nothing there, or nothing that can be read (a write-only file, a
// printer), passes: the opening for writing decides, and tells its own
// refusal; a disk in trouble is told at once.
void KeepProgram(Platform& platform, std::string_view word, const std::string& hostPath,
                 const RefuseSource& refuseSource);

}  // namespace gleantxt

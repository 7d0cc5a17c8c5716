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
// header, or is one cut short after its identifiers. Nothing there passes; a
// disk in trouble is told at once. A file that cannot be opened for reading
// gives the refusal: a device (a printer) may refuse so and passes, but a
// disk file that is there and cannot be read may be a program, and the
// caller does not write over it.
[[nodiscard]] std::optional<Refusal> KeepProgram(Platform& platform, std::string_view word, const std::string& hostPath,
                                                 const RefuseSource& refuseSource);

}  // namespace gleantxt

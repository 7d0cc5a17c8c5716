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

// A destination opened for reading and writing at once, where the host
// grants both: the disk file there is looked at as KeepProgram looks (58,
// or 55 through refuseSource, the handle closed first) and stays open, to
// be locked and replaced. The look reads at an offset, which may leave the
// file pointer past it.
struct OpenedUnlessProgram {
  std::optional<Handle> handle;
  // Nothing there: nothing to keep, and a file to create.
  bool missing = false;
  // A symbolic link there, which the open did not follow: the file it leads
  // to is not replaced, but written through the link.
  bool link = false;
};
// Neither a handle nor missing: the open was refused for another reason or
// found no disk file, and the caller looks with KeepProgram and opens for
// writing on its own, so that what those tell is told as ever.
[[nodiscard]] OpenedUnlessProgram OpenUnlessProgram(Platform& platform, std::string_view word,
                                                    const std::string& hostPath, const RefuseSource& refuseSource);
// The file an open of a target tree gave (OpenIn), looked at the same way;
// any refusal but a missing file is raised, naming word.
[[nodiscard]] OpenedUnlessProgram LookAtOpened(Platform& platform, const Outcome<Handle>& opened,
                                               std::string_view word, const RefuseSource& refuseSource);

}  // namespace gleantxt

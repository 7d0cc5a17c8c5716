#pragma once
// Standard output as the destination of a form that writes one text or one
// program there, written whole or failing: a reader that has gone ends the
// run silently, as other tools stop when their reader does. A file the
// shell sent it to keeps whole lines on a full disk, cut back from where
// the text began, as CONS: keeps them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

class StandardOutput {
 public:
  explicit StandardOutput(Platform& platform);
  // Every byte went out through Write, which told its own failure; the
  // close of standard output has nothing left to lose.
  ~StandardOutput() { static_cast<void>(platform_.Close(handle_)); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  std::optional<FileIdentity> Identity() { return platform_.Identity(handle_); }

  // How many of a write's first count bytes end at the last line end among
  // them.
  using WholeWithin = std::function<std::size_t(std::size_t count)>;

  // Without whole: a text whose every LF ends a line.
  void Write(std::string_view bytes, const WholeWithin& whole = {});

 private:
  // Cuts the file back to the end of its last whole line of the text, of
  // those before and the accepted part of the write that failed (whole of
  // them ending lines), where the text is what ends the file (nothing was
  // written after it meanwhile).
  void CutBack(std::size_t accepted, std::size_t whole);

  Platform& platform_;
  Handle handle_ = -1;
  bool character_ = false;
  std::int64_t start_ = 0;       // where the text begins in the file
  std::int64_t total_ = 0;       // bytes of the text written
  std::int64_t wholeLines_ = 0;  // where its last whole line ends
};

}  // namespace gleantxt

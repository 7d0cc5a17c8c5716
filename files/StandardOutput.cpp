/*
 * Writes text to standard output and, where that is a file, counts the bytes written and where the
 * last whole line ends, both from the size found at opening. When a write fails or falls short,
 * the file is cut back by these counts before the error is raised, as raising leaves Write.
 */
#include "files/StandardOutput.h"

#include "errors/Failure.h"
#include "files/HostFile.h"
#include "files/RefusalCodes.h"

namespace gleantxt {

StandardOutput::StandardOutput(Platform& platform) : platform_(platform) {
  const Outcome<Handle> opened = platform_.OpenDevice(Device::kConsole, Access::kWrite, {});
  if (!opened.ok()) RaiseRefusal(platform_, opened.refusal(), code::kDeviceError, "-", true);
  handle_ = opened.value();
  character_ = platform_.IsCharacterDevice(handle_);
  if (!character_) {
    const Outcome<std::int64_t> size = platform_.Size(handle_);
    start_ = size.ok() ? size.value() : 0;
  }
}

void StandardOutput::Write(std::string_view bytes, const WholeWithin& whole) {
  const auto wholeWithin = [&bytes, &whole](std::size_t count) -> std::size_t {
    if (whole) return whole(count);
    const std::size_t end = bytes.substr(0, count).rfind('\n');
    return end == std::string_view::npos ? 0 : end + 1;
  };
  const Outcome<std::size_t> written = platform_.Write(handle_, bytes.data(), bytes.size());
  if (!written.ok()) {
    if (written.refusal().error == DosError::kBrokenPipe) RaiseSilently(code::kDeviceError, "-");
    // None of this write is counted, so only an unfinished line of earlier writes can go.
    if (!character_) CutBack(0, 0);
    RaiseRefusal(platform_, written.refusal(), TransferCode(written.refusal(), character_), "-", character_);
  }
  if (written.value() < bytes.size()) {
    if (!character_) CutBack(written.value(), wholeWithin(written.value()));
    RaiseError(character_ ? code::kDeviceError : code::kDiskFull, "-");
  }
  if (character_) return;
  const std::size_t end = wholeWithin(bytes.size());
  // Without a line end in this write the mark stays, as the unfinished line may span several
  // writes.
  if (end > 0) wholeLines_ = total_ + static_cast<std::int64_t>(end);
  total_ += static_cast<std::int64_t>(bytes.size());
}

void StandardOutput::CutBack(std::size_t accepted, std::size_t whole) {
  // With start_ 100, total_ 50 and 30 bytes accepted, 20 of them whole lines, wholeLines_ becomes
  // 70 and onDisk 80: a file of 180 bytes is cut to 170.
  if (whole > 0) wholeLines_ = total_ + static_cast<std::int64_t>(whole);
  const std::int64_t onDisk = total_ + static_cast<std::int64_t>(accepted);
  if (wholeLines_ >= onDisk) return;
  const Outcome<std::int64_t> now = platform_.Size(handle_);
  // The failed write is what is told; a cut-back refused as well leaves
  // what the disk took, and has nothing truer to tell.
  if (now.ok() && now.value() == start_ + onDisk) static_cast<void>(platform_.Truncate(handle_, start_ + wholeLines_));
}

}  // namespace gleantxt

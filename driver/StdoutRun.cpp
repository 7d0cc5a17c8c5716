#include "driver/StdoutRun.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "files/HostFile.h"
#include "files/NormalisePath.h"
#include "format/ParagraphStream.h"
#include "files/RefusalCodes.h"
#include "files/TextSource.h"
#include "driver/FormLines.h"
#include "errors/Messages.h"

namespace gleantxt {

namespace {

constexpr std::string_view kStandardInput = "-";

// Standard output, written whole or failing: a reader that has gone ends the
// run silently, as other tools stop when their reader does.
class StandardOutput {
 public:
  explicit StandardOutput(Platform& platform) : platform_(platform) {
    const Outcome<Handle> opened = platform_.OpenDevice(Device::kConsole, Access::kWrite, {});
    if (!opened.ok()) RaiseRefusal(platform_, opened.refusal(), code::kDeviceError, "-", true);
    handle_ = opened.value();
    character_ = platform_.IsCharacterDevice(handle_);
  }
  // Every byte went out through Write, which told its own failure; the
  // close of standard output has nothing left to lose.
  ~StandardOutput() { static_cast<void>(platform_.Close(handle_)); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  std::optional<FileIdentity> Identity() { return platform_.Identity(handle_); }

  void Write(std::string_view bytes) {
    const Outcome<std::size_t> written = platform_.Write(handle_, bytes.data(), bytes.size());
    if (!written.ok()) {
      if (written.refusal().error == DosError::kBrokenPipe) RaiseSilently(code::kDeviceError, "-");
      RaiseRefusal(platform_, written.refusal(), TransferCode(written.refusal(), character_), "-", character_);
    }
    if (written.value() < bytes.size()) RaiseError(character_ ? code::kDeviceError : code::kDiskFull, "-");
  }

 private:
  Platform& platform_;
  Handle handle_ = -1;
  bool character_ = false;
};

std::unique_ptr<TextSource> OpenSource(Platform& platform, const std::string& source) {
  if (source == kStandardInput) {
    const Outcome<Handle> input = platform.OpenDevice(Device::kKeyboard, Access::kRead, {});
    if (!input.ok()) RaiseRefusal(platform, input.refusal(), code::kDeviceError, source, true);
    return std::make_unique<TextSource>(platform, input.value(), source);
  }
  std::string path;
  try {
    path = NormalisePath(source, platform).path.typed;
  } catch (const Failure& failure) {
    RaiseError(failure.code, source, failure.where);
  }
  return std::make_unique<TextSource>(platform, path, Spelling::kAnyCase, source);
}

void Write(Platform& platform, const std::string& source, LineForm form) {
  StandardOutput output(platform);
  const std::unique_ptr<TextSource> input = OpenSource(platform, source);
  // Text appended to the source while it is read would be read again.
  if (input->Identity() && input->Identity() == output.Identity()) RaiseError(code::kFileAlreadyOpen, source);
  const std::optional<EditorText> text = input->ReadHeader();
  const auto sink = [&output](std::string_view bytes) { output.Write(bytes); };
  if (!text) {
    input->CopyTo(sink);
    input->Close();
    return;
  }
  ParagraphStream stream(form, sink);
  input->ConvertTo(stream, *text);
  input->Close();
  if (stream.LeftOut() > 0) WriteErrorLine(platform, LeftOutText(std::to_string(stream.LeftOut()), source));
}

}  // namespace

int WriteToStandardOutput(Platform& platform, const std::string& source, LineForm form) {
  try {
    Write(platform, source, form);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

#include "driver/StdoutRun.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "format/ArchiveNames.h"
#include "archive/ArchiveReader.h"
#include "archive/EntrySource.h"
#include "files/HostFile.h"
#include "format/FileKinds.h"
#include "text/Sha256.h"
#include "text/TextCheck.h"
#include "files/NormalisePath.h"
#include "files/ProgramOutput.h"
#include "format/ParagraphStream.h"
#include "files/RefusalCodes.h"
#include "files/TextSource.h"
#include "driver/FormLines.h"
#include "errors/Messages.h"

namespace gleantxt {

namespace {

constexpr std::string_view kStandardInputName = "-";

// Standard output, written whole or failing: a reader that has gone ends the
// run silently, as other tools stop when their reader does.
class StandardOutput {
 public:
  explicit StandardOutput(Platform& platform) : platform_(platform) {
    const Outcome<Handle> opened = platform_.OpenDevice(Device::kConsole, Access::kWrite, {});
    if (!opened.ok()) RaiseRefusal(platform_, opened.refusal(), code::kDeviceError, "-", true);
    handle_ = opened.value();
    character_ = platform_.IsCharacterDevice(handle_);
    // A file the shell sent it to: a full disk leaves whole lines there, cut
    // back from where the text began, as CONS: leaves them.
    if (!character_) {
      const Outcome<std::int64_t> size = platform_.Size(handle_);
      start_ = size.ok() ? size.value() : 0;
    }
  }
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
  void Write(std::string_view bytes, const WholeWithin& whole = {}) {
    const auto wholeWithin = [&bytes, &whole](std::size_t count) -> std::size_t {
      if (whole) return whole(count);
      const std::size_t end = bytes.substr(0, count).rfind('\n');
      return end == std::string_view::npos ? 0 : end + 1;
    };
    const Outcome<std::size_t> written = platform_.Write(handle_, bytes.data(), bytes.size());
    if (!written.ok()) {
      if (written.refusal().error == DosError::kBrokenPipe) RaiseSilently(code::kDeviceError, "-");
      if (!character_) CutBack(0, 0);
      RaiseRefusal(platform_, written.refusal(), TransferCode(written.refusal(), character_), "-", character_);
    }
    if (written.value() < bytes.size()) {
      if (!character_) CutBack(written.value(), wholeWithin(written.value()));
      RaiseError(character_ ? code::kDeviceError : code::kDiskFull, "-");
    }
    if (character_) return;
    const std::size_t end = wholeWithin(bytes.size());
    if (end > 0) wholeLines_ = total_ + static_cast<std::int64_t>(end);
    total_ += static_cast<std::int64_t>(bytes.size());
  }

 private:
  // Cuts the file back to the end of its last whole line of the text, of
  // those before and the accepted part of the write that failed (whole of
  // them ending lines), where the text is what ends the file (nothing was
  // written after it meanwhile).
  void CutBack(std::size_t accepted, std::size_t whole) {
    if (whole > 0) wholeLines_ = total_ + static_cast<std::int64_t>(whole);
    const std::int64_t onDisk = total_ + static_cast<std::int64_t>(accepted);
    if (wholeLines_ >= onDisk) return;
    const Outcome<std::int64_t> now = platform_.Size(handle_);
    // The failed write is what is told; a cut-back refused as well leaves
    // what the disk took, and has nothing truer to tell.
    if (now.ok() && now.value() == start_ + onDisk) static_cast<void>(platform_.Truncate(handle_, start_ + wholeLines_));
  }

  Platform& platform_;
  Handle handle_ = -1;
  bool character_ = false;
  std::int64_t start_ = 0;       // where the text begins in the file
  std::int64_t total_ = 0;       // bytes of the text written
  std::int64_t wholeLines_ = 0;  // where its last whole line ends
};

// A program's lines to standard output, cut back on a full disk where the
// stream says its lines end: a byte of a paragraph may be an LF.
ParagraphStream::BatchSink LinesTo(StandardOutput& output) {
  return [&output](std::string_view bytes, const ParagraphStream& stream) {
    output.Write(bytes, [&stream](std::size_t count) { return stream.WholeWithin(count); });
  };
}

// The texts of a zipped backup's programs, one after another, each after a
// line naming it as head(1) names each of several files, so that a diff of
// two backups shows which program changed: by its name in the archive
// alone, as git hands a textconv a temporary file of a name of its own.
// Nothing is written from an entry's name, so every entry that is a file is
// read, whatever its name; the others hold no program and are passed over,
// as is every entry that is not a program.
void WriteArchive(Platform& platform, TextSource& input, StandardOutput& output, LineForm form,
                  const std::string& source) {
  ArchiveReader archive(platform, ArchiveSource{input.handle(), input.Disk(), input.Length(), input.First()},
                        source);
  const std::string_view lineEnd = form == LineForm::kUtf8 ? "\n" : kDosLineEnd;
  bool first = true;
  std::string firstCut;
  while (const std::optional<ArchiveEntry> entry = archive.Next()) {
    if (entry->kind != ArchiveEntryKind::kFile) continue;
    const std::string shown = source + "/" + entry->name;
    const std::unique_ptr<TextSource> program = OpenEntry(platform, archive, *entry, shown);
    const std::optional<EditorText> text = program->ReadHeader();
    if (!text) continue;
    output.Write(std::string(first ? "" : lineEnd) + "==> " + entry->name + " <==" + std::string(lineEnd));
    first = false;
    ParagraphStream stream(form, LinesTo(output));
    // Cut short, as a file cut short is: its lines, then its message; the
    // entries after it still come, as -t converts them, and the run ends
    // with the failure of the first.
    if (!program->ConvertTo(stream, *text)) {
      WriteFailureLine(platform, Failure{code::kSourceTruncated, Here(), shown});
      if (firstCut.empty()) firstCut = shown;
    }
    if (stream.LeftOut() > 0) WriteErrorLine(platform, LeftOutText(std::to_string(stream.LeftOut()), shown));
  }
  if (!firstCut.empty()) RaiseSilently(code::kSourceTruncated, firstCut);
}

// For git: a file that is text goes through as it is; one that is not, as
// one line that names its kind, its size and its SHA-256, so that a diff
// shows it changed without raw bytes. A disk file is read twice, once to
// tell and once to copy, and never held; a pipe, which cannot be read
// again, is held while it is told.
void Describe(Platform& platform, TextSource& input, const std::string& source,
              const std::function<void(std::string_view)>& sink) {
  const std::string_view first = input.First();
  const std::string kind = FileKindText(std::span<const char>(first.data(), std::min(first.size(), kKindSpan)));
  const bool disk = input.Identity().has_value();
  TextCheck check;
  Sha256 digest;
  std::uint64_t size = 0;
  std::string held;
  input.CopyTo([&](std::string_view bytes) {
    check.Add(bytes);
    digest.Add(bytes);
    size += bytes.size();
    if (!disk && check.IsText()) held += bytes;
  });
  input.Close();
  if (!check.IsText()) {
    sink(kind + ", " + std::to_string(size) + " bytes, SHA-256 " + digest.Hex() + "\n");
  } else if (!disk) {
    sink(held);
  } else {
    const std::unique_ptr<TextSource> again = OpenNamedSource(platform, source);
    again->ReadHeader();
    again->CopyTo(sink);
    again->Close();
  }
}

void Write(Platform& platform, const std::string& source, LineForm form, bool textconv) {
  StandardOutput output(platform);
  const std::unique_ptr<TextSource> input = OpenNamedSource(platform, source);
  // Text appended to the source while it is read would be read again.
  if (input->Identity() && input->Identity() == output.Identity()) RaiseError(code::kFileAlreadyOpen, source);
  const std::optional<EditorText> text = input->ReadHeader();
  const auto sink = [&output](std::string_view bytes) { output.Write(bytes); };
  if (!text && IsArchiveStart(input->First())) {
    WriteArchive(platform, *input, output, form, source);
    input->Close();
    return;
  }
  if (!text && textconv) {
    Describe(platform, *input, source, sink);
    return;
  }
  if (!text) {
    input->CopyTo(sink);
    input->Close();
    return;
  }
  ParagraphStream stream(form, LinesTo(output));
  const bool whole = input->ConvertTo(stream, *text);
  input->Close();
  if (!whole) RaiseError(code::kSourceTruncated, source);
  if (stream.LeftOut() > 0) WriteErrorLine(platform, LeftOutText(std::to_string(stream.LeftOut()), source));
}

void WriteProgram(Platform& platform, const std::string& text, LineForm form, bool copyThrough) {
  StandardOutput output(platform);
  const std::unique_ptr<TextSource> input = OpenNamedSource(platform, text);
  if (input->Identity() && input->Identity() == output.Identity()) RaiseError(code::kFileAlreadyOpen, text);
  // What git's clean stored as it was comes back so: a program kept before
  // the filter was set, and every other file of the Psion's own that a
  // backup holds among its programs (a Word document, a picture).
  const bool alreadyProgram = input->ReadHeader().has_value();
  if (alreadyProgram && !copyThrough) RaiseError(code::kTextIsProgram, text);
  const std::string_view first = input->First();
  if (copyThrough &&
      (alreadyProgram || IsPsionFile(std::span<const char>(first.data(), std::min(first.size(), kKindSpan))))) {
    input->CopyTo([&output](std::string_view bytes) { output.Write(bytes); });
    input->Close();
    return;
  }
  // Its texts would be one program run into the next: -t takes them apart.
  if (IsArchiveStart(input->First())) RaiseError(code::kArchiveNotText, text);
  const ProgramImage program = ReadProgram(*input, form, text);
  input->Close();
  output.Write(program.View());
}

}  // namespace

std::unique_ptr<TextSource> OpenNamedSource(Platform& platform, const std::string& source) {
  if (source == kStandardInputName) {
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

int WriteToStandardOutput(Platform& platform, const std::string& source, LineForm form, bool textconv) {
  try {
    Write(platform, source, form, textconv);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    // git gives up on a diff, and on a whole log -p, at a textconv that
    // fails: a program or an archive that an old backup holds damaged has
    // shown all it holds, and its message says the rest.
    if (textconv && (failure.code == code::kSourceTruncated || failure.code == code::kDamagedArchive)) return 0;
    return failure.code;
  }
  return 0;
}


int WriteProgramToStandardOutput(Platform& platform, const std::string& text, LineForm form, bool copyThrough) {
  try {
    WriteProgram(platform, text, form, copyThrough);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

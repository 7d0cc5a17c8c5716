#include "convert/FileConversion.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "archive/ArchiveReader.h"
#include "archive/EntrySource.h"
#include "files/DeviceNames.h"
#include "files/HostFile.h"
#include "files/NormalisePath.h"
#include "files/ProgramOutput.h"
#include "files/StandardOutput.h"
#include "files/TextSource.h"
#include "format/ArchiveNames.h"
#include "format/FileKinds.h"
#include "format/ParagraphStream.h"
#include "text/AsciiCase.h"
#include "text/DosLineEnd.h"
#include "text/Sha256.h"
#include "text/TextCheck.h"

namespace gleantxt {

namespace {

constexpr std::string_view kStandardInputName = "-";

// A source named on the command line, "-" standing for standard input.
std::unique_ptr<TextSource> OpenNamedSource(Platform& platform, const std::string& source) {
  if (source == kStandardInputName) {
    const Outcome<Handle> input = platform.OpenDevice(Device::kKeyboard, Access::kRead, {});
    if (!input.ok()) RaiseRefusal(platform, input.refusal(), code::kDeviceError, source, true);
    return std::make_unique<TextSource>(platform, input.value(), source);
  }
  std::string path;
  try {
    path = NormalisePath(source, platform, Parent::kAsTheHostTakesIt).path.typed;
  } catch (const Failure& failure) {
    RaiseError(failure.code, source, failure.where);
  }
  return std::make_unique<TextSource>(platform, path, Spelling::kAnyCase, source);
}

// A named source opened where standard output is not the same file: text
// appended to the source while it is read would be read again.
std::unique_ptr<TextSource> OpenApart(Platform& platform, const std::string& source, StandardOutput& output) {
  // As -t refuses it: the file would open, a host taking the separator off.
  if (source != kStandardInputName) RefuseFileNamedAsAFolder(platform, source);
  std::unique_ptr<TextSource> input = OpenNamedSource(platform, source);
  if (input->Identity() && input->Identity() == output.Identity()) RaiseError(code::kFileAlreadyOpen, source);
  return input;
}

// A program's lines to standard output, cut back on a full disk where the
// stream says its lines end: a byte of a paragraph may be an LF.
ParagraphStream::BatchSink LinesTo(StandardOutput& output) {
  return [&output](std::string_view bytes, const ParagraphStream& stream) {
    output.Write(bytes, [&stream](std::size_t count) { return stream.WholeWithin(count); });
  };
}

// A program's lines on standard output, and what its conversion came to.
FileOutcome LinesOut(TextSource& program, const EditorText& text, StandardOutput& output, LineForm form,
                     const std::string& shown) {
  FileOutcome done;
  done.shown = shown;
  ParagraphStream stream(form, LinesTo(output));
  done.damaged = !program.ConvertTo(stream, text);
  done.leftOut = stream.LeftOut();
  return done;
}

// The texts of a zipped backup's programs, one after another, each after a
// line naming it as head(1) names each of several files, so that a diff of
// two backups shows which program changed: by its name in the archive
// alone, as git hands a textconv a temporary file of a name of its own.
// Nothing is written from an entry's name, so every entry that is a file is
// read, whatever its name; the others hold no program and are passed over,
// as is every entry that is not a program.
void WriteArchive(Platform& platform, TextSource& input, StandardOutput& output, LineForm form,
                  const std::string& source, const TellFile& tell) {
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
    std::string head(first ? "" : lineEnd);
    head.append("==> ").append(entry->name).append(" <==").append(lineEnd);
    output.Write(head);
    first = false;
    // Cut short, as a file cut short is: its lines, then its message; the
    // entries after it still come, as -t converts them, and the run ends
    // with the failure of the first.
    const FileOutcome done = LinesOut(*program, *text, output, form, shown);
    if (done.damaged && firstCut.empty()) firstCut = done.shown;
    tell(done);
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
  const std::string kind = FileKindText(std::span<const char>(input.First()));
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

// What the source is, from its first bytes; a named source that is
// neither a program nor an archive is refused. On the way back, whether it
// is a text to take: every source that has a target and is no program,
// which is refused.
std::optional<EditorText> Recognise(const TreeRun& run, TextSource& source, const FoundFile& file,
                                    FileOutcome& done) {
  std::optional<EditorText> text = source.ReadHeader();
  if (run.toProgram) {
    if (text) RaiseError(code::kTextIsProgram, file.shown);
    // A zip of texts, named: read as a folder once the walk is done.
    done.archive = IsArchiveStart(source.First());
    done.program = !done.archive;
    return text;
  }
  done.program = text.has_value();
  if (done.program) return text;
  done.archive = IsArchiveStart(source.First());
  if (done.archive) return text;
  if (file.named) RaiseError(code::kNotProgram, file.shown);
  done.why = FileKindText(std::span<const char>(source.First()));
  return text;
}

// Whether the failure is DIR's own, which ends the run: DIR is made by
// the first result written, and its failure then kept for every other.
bool TargetFailed(const TreeRun& run, const Failure& failure) {
  const std::optional<Failure> own = run.tree.MakeFailure();
  return own && own->code == failure.code && own->subject == failure.subject;
}

// A zipped backup read from a pipe has given away what it held once
// looked at: it is kept open for its entries, which come after the walk.
void HoldPipedArchive(const std::shared_ptr<TextSource>& source, FileOutcome& done) {
  if (done.archive && !source->Disk()) done.heldArchive = source;
}

void ConvertInto(const TreeRun& run, const FoundFile& file, FileOutcome& done) {
  const auto held = std::make_shared<TextSource>(run.platform, file.path, SpellingOf(file), file.shown);
  TextSource& source = *held;
  const std::optional<EditorText> text = Recognise(run, source, file, done);
  HoldPipedArchive(held, done);
  if (!done.program) return;
  if (run.toProgram) {
    // A text made a program again at its target.
    done.unchanged = WriteProgramAt(run, file.target, source, file.shown);
    source.Close();
    return;
  }
  const TextWritten written = WriteTextAt(run, file.target, source.handle(), [&](ParagraphStream& stream) {
    const bool whole = source.ConvertTo(stream, *text);
    source.Close();
    return whole;
  });
  done.Take(written);
}

}  // namespace

FileOutcome LookAtFile(const TreeRun& run, const FoundFile& file) {
  FileOutcome done;
  try {
    const auto source = std::make_shared<TextSource>(run.platform, file.path, SpellingOf(file), file.shown);
    Recognise(run, *source, file, done);
    HoldPipedArchive(source, done);
    if (!done.heldArchive) source->Close();
  } catch (const Failure& failure) {
    done.failure = failure;
    done.heldArchive.reset();
  }
  return done;
}

std::optional<bool> HoldsProgram(Platform& platform, const FoundFile& file) {
  try {
    TextSource source(platform, file.path, SpellingOf(file), file.shown);
    const bool program = source.ReadHeader().has_value();
    source.Close();
    return program;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

FileOutcome ConvertFile(const TreeRun& run, const FoundFile& file) {
  FileOutcome done;
  // On the way back a file without a text's name has no target.
  if (run.toProgram && file.target.empty()) return done;
  try {
    ConvertInto(run, file, done);
  } catch (const Failure& failure) {
    done.failure = failure;
    done.targetFailed = TargetFailed(run, failure);
  } catch (const std::bad_alloc&) {
    // A paragraph longer than the memory there is: this file fails, on
    // its worker thread, and the others go on.
    done.failure = Failure{code::kOutOfStringSpace, Here(), file.shown};
  }
  return done;
}

void TextToStandardOutput(Platform& platform, const std::string& source, LineForm form, bool textconv,
                          const TellFile& tell) {
  StandardOutput output(platform);
  const std::unique_ptr<TextSource> input = OpenApart(platform, source, output);
  const std::optional<EditorText> text = input->ReadHeader();
  const auto sink = [&output](std::string_view bytes) { output.Write(bytes); };
  if (!text && IsArchiveStart(input->First())) {
    WriteArchive(platform, *input, output, form, source, tell);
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
  const FileOutcome done = LinesOut(*input, *text, output, form, source);
  input->Close();
  if (done.damaged) RaiseError(code::kSourceTruncated, source);
  tell(done);
}

void ProgramToStandardOutput(Platform& platform, const std::string& text, LineForm form, bool copyThrough) {
  StandardOutput output(platform);
  const std::unique_ptr<TextSource> input = OpenApart(platform, text, output);
  // What git's clean stored as it was comes back so: a program kept before
  // the filter was set, and every other file of the Psion's own that a
  // backup holds among its programs (a Word document, a picture).
  const bool alreadyProgram = input->ReadHeader().has_value();
  if (alreadyProgram && !copyThrough) RaiseError(code::kTextIsProgram, text);
  const std::string_view first = input->First();
  if (copyThrough && (alreadyProgram || IsPsionFile(std::span<const char>(first.data(), first.size())))) {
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

void ProgramToFile(Platform& platform, const std::string& text, const std::string& program, LineForm form) {
  // Standard output, as a DESTINATION of - is; a file of that name is ./-.
  if (IsStandardStream(program)) {
    ProgramToStandardOutput(platform, text, form, false);
    return;
  }
  // A device of the DOS form's takes lines, not a program: no file of its
  // name is made in its place (./CONS: is one).
  if (FindDeviceName(UpperCased(program))) RaiseError(code::kIllegalRole, program);
  const std::unique_ptr<TextSource> input = OpenNamedSource(platform, text);
  if (input->ReadHeader()) RaiseError(code::kTextIsProgram, text);
  // Its texts would be one program run into the next, as --stdout says.
  if (IsArchiveStart(input->First())) RaiseError(code::kArchiveNotText, text);
  std::string path;
  try {
    path = NormalisePath(program, platform, Parent::kAsTheHostTakesIt).path.typed;
  } catch (const Failure& failure) {
    RaiseError(failure.code, program, failure.where);
  }
  WriteProgram(platform, path, program, *input, form, text);
  input->Close();
}

}  // namespace gleantxt

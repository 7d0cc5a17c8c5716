#include "web/PageRun.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "format/ArchiveNames.h"
#include "format/EditorFormat.h"
#include "format/FileKinds.h"
#include "format/ParagraphStream.h"
#include "format/ProgramFile.h"
#include "format/TextNames.h"
#include "format/TextParagraphs.h"
#include "errors/ErrorCode.h"
#include "errors/Failure.h"
#include "errors/Messages.h"
#include "errors/TextFaults.h"
#include "text/AsciiCase.h"
#include "text/RunSummary.h"

namespace gleantxt {

namespace {

std::string Joined(std::string_view folder, std::string_view below) {
  if (folder.empty()) return std::string(below);
  return std::string(folder) + "/" + std::string(below);
}

std::string Shown(const PageSource& source) {
  return source.shown.empty() ? Joined(source.folder, source.below) : std::string(source.shown);
}

// The path whose name the file's output takes: a chosen folder keeps its own
// name in the target, as cp -r keeps it, and a file chosen by itself is its
// own name.
std::string TargetPath(const PageSource& source) { return Joined(source.folder, source.below); }

// The first bytes of a file, as many as it has up to count, for telling
// what it is.
std::span<const char> Start(std::string_view bytes, std::size_t count) {
  return {bytes.data(), std::min(bytes.size(), count)};
}

std::string Line(ErrorCode code, std::string_view subject) { return FailureLine(Failure{code, Here(), std::string(subject)}); }

// The path's components, for comparing walks.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return parts;
    at = slash + 1;
  }
}

}  // namespace

std::string_view PageStatusWord(PageStatus status) {
  switch (status) {
    case PageStatus::kConverted:
      return "converted";
    case PageStatus::kKeptDamaged:
      return "kept-damaged";
    case PageStatus::kSkipped:
      return "skipped";
    case PageStatus::kFailed:
      return "failed";
  }
  return "failed";
}

std::vector<std::size_t> PageOrder(std::span<const PageSource> sources) {
  // A chosen folder or file is a named source: -t sorts those by the name
  // typed, then walks each folder entry by entry, so the comparison goes
  // component by component (a folder "a" comes before a file "a.x").
  std::vector<std::vector<std::string_view>> keys;
  keys.reserve(sources.size());
  for (const PageSource& source : sources) {
    std::vector<std::string_view> key = Components(source.below);
    if (!source.folder.empty()) key.insert(key.begin(), source.folder);
    keys.push_back(std::move(key));
  }
  std::vector<std::size_t> order(sources.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

PageEntryKind EntryKindOf(std::optional<unsigned> madeBy, std::uint32_t attributes, std::string_view name) {
  constexpr unsigned kUnix = 3;
  constexpr unsigned kDos = 0;
  constexpr std::uint32_t kTypeMask = 0170000;
  constexpr std::uint32_t kRegular = 0100000;
  constexpr std::uint32_t kFolder = 0040000;
  constexpr std::uint32_t kLink = 0120000;
  constexpr std::uint32_t kPipe = 0010000;
  constexpr std::uint32_t kDosFolder = 0x10;
  std::uint32_t type = 0;
  if (madeBy == kUnix) {
    type = (attributes >> 16) & kTypeMask;
  } else if (madeBy == kDos) {
    type = (attributes & kDosFolder) != 0 ? kFolder : kRegular;
  }
  // A pipe's mode the command line's library reads as a file's, as it
  // reads one with no type.
  if (type == 0 || type == kRegular || type == kPipe) return name.ends_with('/') ? PageEntryKind::kFolder : PageEntryKind::kFile;
  if (type == kFolder) return PageEntryKind::kFolder;
  if (type == kLink) return PageEntryKind::kLink;
  return PageEntryKind::kOther;
}

PageEntry EntryOf(const PageSource& zip, std::string_view stored, std::string_view extra) {
  const std::string name = EntryNameUtf8(stored, extra);
  PageEntry entry;
  entry.shown = Shown(zip) + "/" + std::string(name);
  // Chosen by itself, the zip is a folder chosen; below one, a folder at its
  // place there.
  const std::size_t slash = zip.below.find_last_of('/');
  const std::string inside = ArchiveFolderName(zip.below.substr(slash == std::string_view::npos ? 0 : slash + 1));
  if (zip.folder.empty()) {
    entry.folder = inside;
  } else {
    entry.folder = std::string(zip.folder);
    entry.below = std::string(zip.below.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + inside + "/";
  }
  const std::optional<std::string> below = EntryPathBelow(name);
  entry.outside = !below || below->empty();
  entry.below += below.value_or(std::string(name));
  return entry;
}

std::string PageRun::FolderEnd(std::string_view shown) {
  std::string line;
  if (inFolder_ == 0) {
    folderTold_ = true;
    line = Line(code::kNoProgram, shown);
  }
  inFolder_ = 0;
  return line;
}

std::string PageRun::RunEnd() const {
  // Texts taken back to programs are found by their names alone.
  if (anyProgram_ || toProgram_ || folderTold_) return {};
  return Line(code::kNoProgram, {});
}

std::string PageRun::Summary() const {
  RunCounts counts;
  counts.converted = converted_;
  counts.damaged = damaged_;
  counts.skipped = skipped_;
  counts.failed = failed_;
  return SummaryText(counts);
}

PageFile PageRun::Counted(PageFile file) {
  // A program kept only in part is counted apart, as the command line
  // counts it.
  switch (file.status) {
    case PageStatus::kConverted:
      ++converted_;
      break;
    case PageStatus::kSkipped:
      ++skipped_;
      break;
    case PageStatus::kKeptDamaged:
      ++damaged_;
      break;
    case PageStatus::kFailed:
      ++failed_;
      break;
  }
  return file;
}

PageFile PageRun::Refused(const PageSource& source, ErrorCode code) {
  PageFile file;
  file.shown = Shown(source);
  file.status = PageStatus::kFailed;
  file.message = Line(code, file.shown);
  return Counted(std::move(file));
}

PageFile PageRun::BrokenArchive(const PageSource& source) { return Refused(source, code::kDamagedArchive); }

PageFile PageRun::Skipped(const PageSource& source, std::string_view why) {
  PageFile file;
  file.shown = Shown(source);
  file.message = SkippedText(file.shown, why);
  return Counted(std::move(file));
}

void PageRun::ArchiveMet(const PageSource& zip) {
  if (!zip.folder.empty()) ++inFolder_;
}

void PageRun::ArchiveBegins() { inFolder_ = 0; }

std::string PageRun::ArchiveEnds(const PageSource& zip) { return FolderEnd(Shown(zip)); }

PageEntryStep PageRun::Entry(const PageSource& zip, const PageEntryFacts& facts, bool toProgram) {
  PageEntryStep step;
  step.entry = EntryOf(zip, facts.name, facts.extra);
  if (facts.kind == PageEntryKind::kFolder) {
    step.next = PageEntryStep::Next::kPass;
    return step;
  }
  const PageSource source{step.entry.folder, step.entry.below, {}, step.entry.shown};
  step.next = PageEntryStep::Next::kTold;
  if (facts.kind == PageEntryKind::kLink) {
    step.file = Refused(source, code::kEntryIsLink);
  } else if (step.entry.outside) {
    step.file = Refused(source, code::kEntryOutside);
  } else if (facts.kind == PageEntryKind::kOther) {
    step.file = Skipped(source, kDeviceOrPipe);
  } else if (toProgram && ProgramTargetName(step.entry.below, false).empty()) {
    step.file = Skipped(source, kNotATextName);
  } else if (facts.size && *facts.size > static_cast<std::uint64_t>(kLargestEditorFile)) {
    step.file = Refused(source, code::kEntryTooLarge);
  } else {
    step.next = PageEntryStep::Next::kRead;
  }
  return step;
}

bool PageRun::Claim(PageFile& file, const std::string& name) {
  const auto [taken, first] = taken_.try_emplace(UpperCased(name), file.shown);
  if (!first) {
    file.status = PageStatus::kFailed;
    file.message = Line(code::kSameDestination, taken->second + ", " + file.shown);
    return false;
  }
  file.name = name;
  return true;
}

PageFile PageRun::ToProgram(const PageSource& source) {
  toProgram_ = true;
  return Counted(ToProgramOne(source));
}

void PageRun::Found(const PageSource& source) {
  anyProgram_ = true;
  // A file chosen by itself is a source of its own, in no folder chosen.
  if (!source.folder.empty()) ++inFolder_;
}

PageFile PageRun::ToProgramOne(const PageSource& source) {
  PageFile file;
  file.shown = Shown(source);
  // A text chosen by itself is taken whatever its name; one in a folder
  // only by its ending.
  const std::string name = ProgramTargetName(TargetPath(source), source.folder.empty());
  if (name.empty()) {
    file.message = SkippedText(file.shown, kNotATextName);
    return file;
  }
  std::array<char, kEditorHeaderSize> header{};
  std::copy_n(source.bytes.begin(), std::min(source.bytes.size(), header.size()), header.begin());
  if (FindEditorText(header)) {
    file.status = PageStatus::kFailed;
    file.message = Line(code::kTextIsProgram, file.shown);
    return file;
  }
  Found(source);
  if (!Claim(file, name)) return file;
  try {
    std::string paragraphs;
    if (const std::optional<TextFault> fault = AppendParagraphs(source.bytes, LineForm::kUtf8, paragraphs)) {
      file.name.clear();
      file.status = PageStatus::kFailed;
      file.message = FailureLine(TextFaultFailure(*fault, file.shown));
      return file;
    }
    file.output = ProgramFile(paragraphs);
    file.status = PageStatus::kConverted;
  } catch (const std::bad_alloc&) {
    file.name.clear();
    std::string().swap(file.output);
    file.status = PageStatus::kFailed;
    file.message = Line(code::kOutOfStringSpace, file.shown);
  }
  return file;
}

PageFile PageRun::Convert(const PageSource& source) { return Counted(ConvertOne(source)); }

PageFile PageRun::ConvertOne(const PageSource& source) {
  PageFile file;
  file.shown = Shown(source);
  const std::string& shown = file.shown;
  // Bytes past the end of a short file read as 0x00, as the command line
  // reads them.
  std::array<char, kEditorHeaderSize> header{};
  std::copy_n(source.bytes.begin(), std::min(source.bytes.size(), header.size()), header.begin());
  const std::optional<EditorText> text = FindEditorText(header);
  if (!text) {
    // Named, it was asked for and is refused; found in a folder, it is
    // passed by.
    if (source.folder.empty()) {
      file.status = PageStatus::kFailed;
      file.message = Line(code::kNotProgram, shown);
    } else {
      file.status = PageStatus::kSkipped;
      file.message = SkippedText(shown, FileKindText(Start(source.bytes, kKindSpan)));
    }
    return file;
  }
  Found(source);
  if (!Claim(file, TextName(TargetPath(source)))) return file;
  try {
    ParagraphStream stream(LineForm::kUtf8, [&file](std::string_view lines) { file.output.append(lines); });
    const auto start = static_cast<std::size_t>(text->position - 1);
    if (start < source.bytes.size()) stream.Feed(source.bytes.substr(start));
    stream.Finish();
    if (!HoldsWholeText(*text, static_cast<std::int64_t>(source.bytes.size()))) {
      file.status = PageStatus::kKeptDamaged;
      file.message = KeptDamagedText(shown);
    } else {
      file.status = PageStatus::kConverted;
      if (stream.LeftOut() > 0) file.message = LeftOutText(std::to_string(stream.LeftOut()), shown);
    }
  } catch (const std::bad_alloc&) {
    file.name.clear();
    std::string().swap(file.output);
    file.status = PageStatus::kFailed;
    file.message = Line(code::kOutOfStringSpace, shown);
  }
  return file;
}

}  // namespace gleantxt

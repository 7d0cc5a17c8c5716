// The calls the page's worker makes into the converter compiled to
// WebAssembly. Bytes cross as pointers into the module's memory and lengths;
// a result stays here until the next call asks for another.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/ArchiveNames.h"
#include "web/PageRun.h"

namespace {

gleantxt::PageRun run;
gleantxt::PageFile last;
std::string said;  // the last text given back that is not a file's
std::vector<std::uint32_t> order;
// The file the next call is about, as gt_source set it.
std::string folder;
std::string below;
std::string shown;
// The zip whose entries are being read, as gt_source set it.
std::string zipFolder;
std::string zipBelow;
std::string zipShown;

std::string_view View(const char* data, std::size_t size) { return {data, size}; }

gleantxt::PageSource Source(std::string_view bytes = {}) { return {folder, below, bytes, shown}; }
gleantxt::PageSource Zip() { return {zipFolder, zipBelow, {}, zipShown}; }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* gt_alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
EMSCRIPTEN_KEEPALIVE void gt_free(void* data) { std::free(data); }

// A new set of files: no name is taken yet, nothing counted.
EMSCRIPTEN_KEEPALIVE void gt_begin() { run = gleantxt::PageRun{}; }

// The order of count files whose folders and paths below them are given one
// after another, each ended by a 0x00; the indices, count of them, at the
// pointer given back.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* gt_order(const char* paths, std::size_t size, std::size_t count) {
  std::vector<gleantxt::PageSource> sources(count);
  std::string_view rest(paths, size);
  for (gleantxt::PageSource& source : sources) {
    source.folder = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), source.folder.size() + 1));
    source.below = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), source.below.size() + 1));
  }
  order.clear();
  for (const std::size_t index : gleantxt::PageOrder(sources)) order.push_back(static_cast<std::uint32_t>(index));
  return order.data();
}

// The file the calls below are about: its folder chosen, its path below
// that, and the name the messages give it where that is not the two joined
// (empty).
EMSCRIPTEN_KEEPALIVE void gt_source(const char* folderBytes, std::size_t folderSize, const char* belowBytes,
                                    std::size_t belowSize, const char* shownBytes, std::size_t shownSize) {
  folder.assign(folderBytes, folderSize);
  below.assign(belowBytes, belowSize);
  shown.assign(shownBytes, shownSize);
}

// Converts the file of these bytes; gives its status, the rest through the
// calls below.
EMSCRIPTEN_KEEPALIVE int gt_convert(const char* bytes, std::size_t size) {
  last = run.Convert(Source(View(bytes, size)));
  return static_cast<int>(last.status);
}

// Makes the text of these bytes a program again.
EMSCRIPTEN_KEEPALIVE int gt_to_program(const char* bytes, std::size_t size) {
  last = run.ToProgram(Source(View(bytes, size)));
  return static_cast<int>(last.status);
}

// Whether the file that begins with these bytes is a zip, read as a folder.
EMSCRIPTEN_KEEPALIVE int gt_is_archive(const char* start, std::size_t size) {
  return gleantxt::IsArchiveStart(std::span<const char>(start, size)) ? 1 : 0;
}

// The source is a zip met among the files, to be read after them.
EMSCRIPTEN_KEEPALIVE void gt_archive_met() { run.ArchiveMet(Source()); }

// The source is the zip whose entries the calls below are about.
EMSCRIPTEN_KEEPALIVE void gt_zip_begin() {
  zipFolder = folder;
  zipBelow = below;
  zipShown = shown;
  run.ArchiveBegins();
}

// The entry of this name of the zip (as the zip stores it, beside its
// extra fields), its size (negative: not stated), the
// system that made it (negative: not known) and its external attributes:
// 0 when it is passed by, 1 when it is told (the file through the calls
// below), 2 when its bytes are wanted; from here on the source is the
// entry.
EMSCRIPTEN_KEEPALIVE int gt_zip_entry(const char* name, std::size_t size, const char* extra, std::size_t extraSize,
                                      double entrySize, int madeBy, std::uint32_t attributes, int toProgram) {
  const std::string_view entryName = View(name, size);
  gleantxt::PageEntryFacts facts;
  facts.name = entryName;
  facts.extra = View(extra, extraSize);
  facts.kind = gleantxt::EntryKindOf(madeBy < 0 ? std::nullopt : std::optional<unsigned>(static_cast<unsigned>(madeBy)),
                                     attributes, entryName);
  if (entrySize >= 0) facts.size = static_cast<std::uint64_t>(entrySize);
  gleantxt::PageEntryStep step = run.Entry(Zip(), facts, toProgram != 0);
  folder = std::move(step.entry.folder);
  below = std::move(step.entry.below);
  shown = std::move(step.entry.shown);
  switch (step.next) {
    case gleantxt::PageEntryStep::Next::kPass:
      return 0;
    case gleantxt::PageEntryStep::Next::kTold:
      last = std::move(step.file);
      return 1;
    case gleantxt::PageEntryStep::Next::kRead:
      break;
  }
  return 2;
}

// The entry (the source) could not be read to its end; or the zip itself,
// at its start or between two entries.
EMSCRIPTEN_KEEPALIVE void gt_entry_damaged() { last = run.BrokenArchive(Source()); }
EMSCRIPTEN_KEEPALIVE void gt_zip_damaged() { last = run.BrokenArchive(Zip()); }

// After the last entry of a zip read to its end: the line saying it held
// no program, or an empty one; ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_zip_end() {
  said = run.ArchiveEnds(Zip());
  return said.c_str();
}

// After the last file of a folder or zip chosen: the line saying it held no
// program, or an empty one; ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_folder_end(const char* name, std::size_t size) {
  said = run.FolderEnd(View(name, size));
  return said.c_str();
}

// After the last file of the run: the line saying no program was found, or
// an empty one; ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_run_end() {
  said = run.RunEnd();
  return said.c_str();
}

// The run's summary, ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_summary() {
  said = run.Summary();
  return said.c_str();
}

// The last file's: the word of its status (ended by a 0x00), its shown
// name, its output's name, its output and its message.
EMSCRIPTEN_KEEPALIVE const char* gt_status_word() { return gleantxt::PageStatusWord(last.status).data(); }
EMSCRIPTEN_KEEPALIVE const char* gt_shown() { return last.shown.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t gt_shown_size() { return last.shown.size(); }
EMSCRIPTEN_KEEPALIVE const char* gt_name() { return last.name.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t gt_name_size() { return last.name.size(); }
EMSCRIPTEN_KEEPALIVE const char* gt_text() { return last.output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t gt_text_size() { return last.output.size(); }
EMSCRIPTEN_KEEPALIVE const char* gt_message() { return last.message.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t gt_message_size() { return last.message.size(); }

}  // extern "C"

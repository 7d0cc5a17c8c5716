// The calls the page's worker makes into the converter compiled to
// WebAssembly. Bytes cross as pointers into the module's memory and lengths;
// a result stays here until the next call asks for another.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/PageRun.h"

namespace {

gleantxt::PageRun run;
gleantxt::PageFile last;
std::string said;  // the last text given back that is not a file's
std::vector<std::uint32_t> order;

std::string_view View(const char* data, std::size_t size) { return {data, size}; }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* gt_alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
EMSCRIPTEN_KEEPALIVE void gt_free(void* data) { std::free(data); }

// A new set of files: no name is taken yet, nothing counted.
EMSCRIPTEN_KEEPALIVE void gt_begin(int) { run = gleantxt::PageRun{}; }

// The run's summary, ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_summary() {
  said = run.Summary();
  return said.c_str();
}

// After the last file of a folder or zip chosen: the line saying it held no
// program, or an empty one; ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_folder_end(const char* shown, std::size_t size) {
  said = run.FolderEnd(View(shown, size));
  return said.c_str();
}

// After the last file of the run: the line saying no program was found, or
// an empty one; ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_run_end() {
  said = run.RunEnd();
  return said.c_str();
}

// Whether the file that begins with these bytes is a zip, read as a folder.
EMSCRIPTEN_KEEPALIVE int gt_is_archive(const char* start, std::size_t size) {
  return gleantxt::IsZipArchive(View(start, size)) ? 1 : 0;
}

// The folder that a zip of this path is read as, ended by a 0x00.
EMSCRIPTEN_KEEPALIVE const char* gt_archive_folder(const char* path, std::size_t size) {
  said = gleantxt::ArchiveFolder(View(path, size));
  return said.c_str();
}

// The path of a zip's entry below its folder, ended by a 0x00; nothing
// (a null pointer) for a name that is refused.
EMSCRIPTEN_KEEPALIVE const char* gt_archive_entry(const char* name, std::size_t size) {
  const std::optional<std::string> path = gleantxt::ArchiveEntryPath(View(name, size));
  if (!path) return nullptr;
  said = *path;
  return said.c_str();
}

// An entry of a zip that is refused.
EMSCRIPTEN_KEEPALIVE void gt_refused_entry(const char* folder, std::size_t folderSize, const char* below,
                                           std::size_t belowSize) {
  last = run.RefusedEntry({View(folder, folderSize), View(below, belowSize), {}});
}

// A zip that could not be read.
EMSCRIPTEN_KEEPALIVE void gt_archive_broken(const char* folder, std::size_t folderSize, const char* below,
                                            std::size_t belowSize) {
  last = run.BrokenArchive({View(folder, folderSize), View(below, belowSize), {}});
}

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

// Makes a text a program again; gives its status, the rest through the
// calls below.
EMSCRIPTEN_KEEPALIVE int gt_to_program(const char* folder, std::size_t folderSize, const char* below,
                                       std::size_t belowSize, const char* bytes, std::size_t size) {
  last = run.ToProgram({View(folder, folderSize), View(below, belowSize), View(bytes, size)});
  return static_cast<int>(last.status);
}

// Converts one file; gives its status, the rest through the calls below.
EMSCRIPTEN_KEEPALIVE int gt_convert(const char* folder, std::size_t folderSize, const char* below,
                                    std::size_t belowSize, const char* bytes, std::size_t size) {
  last = run.Convert({View(folder, folderSize), View(below, belowSize), View(bytes, size)});
  return static_cast<int>(last.status);
}

// The word of the last file's status, ended by a 0x00.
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

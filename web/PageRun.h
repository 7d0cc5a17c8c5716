#pragma once
// What the browser page shows of the files a user gives it: for each one,
// the name of its text as the target-folder form (-t) gives it, what became
// of it and the text itself, found by the same rules as the command line
// and told in the same words. The page's script only moves bytes: every
// decision about a file is taken here, from its bytes and its path alone,
// with no platform and no files.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gleantxt {

// What became of a file; the page shows the word of each (PageStatusWord).
enum class PageStatus { kConverted, kKeptDamaged, kSkipped, kFailed };

std::string_view PageStatusWord(PageStatus status);

// A file as the user gave it: chosen by itself (named, as a SOURCE of -t
// is), or found in a folder or archive the user chose.
struct PageSource {
  // The folder or archive chosen, as its name came; empty for a file
  // chosen by itself.
  std::string_view folder;
  // The path below that folder, '/' between its components; for a file
  // chosen by itself, its own name.
  std::string_view below;
  std::string_view bytes;
};

struct PageFile {
  // The text's path in the target folder, '/' between its components, as
  // -t gives it; empty when nothing is written for the file.
  std::string name;
  PageStatus status = PageStatus::kSkipped;
  std::string text;
  // The line the command line writes about the file, if any.
  std::string message;
};

// The order -t meets files in: the chosen ones by name, each folder's
// entries by name, a folder's files at its place among them (names in byte
// order). Gives the indices of the sources in that order.
std::vector<std::size_t> PageOrder(std::span<const PageSource> sources);

// One run of the page over a set of files, given in PageOrder: two files
// whose texts would share a name (or names that a disk folding case takes
// for one) are settled as -t settles them, the first keeping it.
class PageRun {
 public:
  PageFile Convert(const PageSource& source);

 private:
  // The texts' names taken so far, upper cased, and who took each.
  std::map<std::string, std::string> taken_;
};

}  // namespace gleantxt

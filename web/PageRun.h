#pragma once
// What the browser page shows of the files a user gives it: for each one,
// the name of its text as the target-folder form (-t) gives it, what became
// of it and the text itself, found by the same rules as the command line
// and told in the same words. The page's script only moves bytes: every
// decision about a file is taken here, from its bytes and its path alone,
// with no platform and no files.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/ErrorCode.h"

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
  // How the messages name it where that is not the folder and the path
  // below it: an entry of a zip is named by the zip and the entry's own
  // name, as the zip spells it.
  std::string_view shown = {};
};

// An entry of a zip as a file of the page: where its output goes and how
// it is named; outside when its name would lead out of the zip's folder.
struct PageEntry {
  std::string folder;
  std::string below;
  std::string shown;
  bool outside = false;
};

// The entry of this name of the zip that source is: read as a folder of the
// zip's name (ArchiveFolderName), chosen by itself or at its place below a
// folder chosen. The name is as the zip stores it, beside the entry's extra
// fields, and read as the command line reads it (EntryNameUtf8).
PageEntry EntryOf(const PageSource& zip, std::string_view stored, std::string_view extra = {});

enum class PageEntryKind { kFile, kFolder, kLink, kOther };

// What an entry is, from what its zip says of it, as the command line's
// zip library reads it: the system that made it (the high byte of "made
// by") and its external attributes where the zip's directory gives them, a
// Unix mode above a Unix system's (a pipe's read as a file's), a DOS folder
// bit below a DOS one's, no kind at all from any other; without a kind
// (none stated, or the entry met by its own header alone, when the
// directory is lost) it is a file, or a folder if its name ends in '/'.
PageEntryKind EntryKindOf(std::optional<unsigned> madeBy, std::uint32_t attributes, std::string_view name);

// What a zip states of an entry, before anything of it is read.
struct PageEntryFacts {
  std::string_view name;  // as the zip stores it
  PageEntryKind kind = PageEntryKind::kFile;
  std::optional<std::uint64_t> size;
  std::string_view extra = {};  // its extra fields, where the zip says
};

struct PageFile {
  // The file as the messages name it: the folder chosen, then the path
  // below it.
  std::string shown;
  // The text's path in the target folder, '/' between its components, as
  // -t gives it; empty when nothing is written for the file.
  std::string name;
  PageStatus status = PageStatus::kSkipped;
  // What is written: the text, or on the way back the program's bytes.
  std::string output;
  // The line the command line writes about the file, if any.
  std::string message;
};

// What becomes of an entry before its bytes are read: nothing (a folder),
// told by its name, kind or size alone (file holds it), or read.
struct PageEntryStep {
  enum class Next { kPass, kTold, kRead };
  Next next = Next::kRead;
  PageEntry entry;
  PageFile file;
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
  // The way back: a text made a program, as --to-program -t makes it.
  PageFile ToProgram(const PageSource& source);
  // A zip that could not be read, or an entry of one that could not be
  // read to its end: a file that failed.
  PageFile BrokenArchive(const PageSource& source);

  // A zip met among the files: read once every file is done, as -t reads
  // those it meets, and its folder holds something all the same.
  void ArchiveMet(const PageSource& zip);
  // A zip about to be read: its entries' programs are counted as a
  // folder's.
  void ArchiveBegins();
  // An entry of the zip, taken as -t takes it: a link, a name outside the
  // zip's folder, a device or pipe, a text's name wanted and missing on the
  // way back, a size larger than any program, each told without a byte of
  // it read.
  PageEntryStep Entry(const PageSource& zip, const PageEntryFacts& facts, bool toProgram);
  // After the last entry of a zip read to its end: the line saying it held
  // no program, if it held none.
  std::string ArchiveEnds(const PageSource& zip);

  // After the last file of a folder or zip chosen (shown as the user named
  // it): the line saying it held no program, if it held none.
  std::string FolderEnd(std::string_view shown);
  // After the last file of the run: the line saying no program was found
  // at all, unless a folder's line said so already.
  std::string RunEnd() const;

  // The run's summary, in the command line's words.
  std::string Summary() const;

 private:
  PageFile ConvertOne(const PageSource& source);
  // A file that failed with the code, naming it.
  PageFile Refused(const PageSource& source, ErrorCode code);
  PageFile ToProgramOne(const PageSource& source);
  PageFile Skipped(const PageSource& source, std::string_view why);
  // Takes the name for the file; false, with the file failed, when an
  // earlier one of the run has it.
  bool Claim(PageFile& file, const std::string& name);
  PageFile Counted(PageFile file);
  // A program (or a text to take back) found.
  void Found(const PageSource& source);

  // The texts' names taken so far, upper cased, and who took each.
  std::map<std::string, std::string> taken_;
  bool toProgram_ = false;
  // Programs (texts, on the way back) found in the folder being walked and
  // in the whole run, and whether a folder was said to hold none.
  std::size_t inFolder_ = 0;
  bool anyProgram_ = false;
  bool folderTold_ = false;
  std::size_t converted_ = 0;
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
  std::size_t damaged_ = 0;
};

}  // namespace gleantxt

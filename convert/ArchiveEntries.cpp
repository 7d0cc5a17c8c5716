#include "convert/ArchiveEntries.h"

#include <algorithm>
#include <memory>
#include <span>
#include <new>
#include <vector>

#include "format/ArchiveNames.h"
#include "archive/ArchiveReader.h"
#include "archive/EntrySource.h"
#include "format/FileKinds.h"
#include "format/TextNames.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

// An entry up to this size is read whole and converted on a worker; a
// larger one is converted as it is read, on the calling thread.
constexpr std::uint64_t kHeldEntry = std::uint64_t{16} << 20;
// What a batch of held entries may hold before they are converted: as
// many entries' bytes as keep each worker busy for a while, and no more,
// since the batch is read whole before any of it is converted. One
// conversion at a time converts each entry as soon as it is read.
constexpr std::size_t kBatchEntries = 1024;
constexpr std::size_t kBatchBytesPerWorker = std::size_t{256} << 10;
constexpr std::size_t kBatchBytes = std::size_t{64} << 20;

struct EntryJob {
  FileOutcome outcome;
  bool held = false;
  std::string bytes;  // a held entry, whole
};

class ArchiveConversion {
 public:
  ArchiveConversion(const ArchiveRun& run, const std::string& shown, std::string folder)
      : run_(run), shown_(shown), folder_(std::move(folder)) {}

  void Run(TextSource& source) {
    permissionsFrom_ = source.handle();
    ArchiveReader archive(run_.tree.platform,
                          ArchiveSource{source.handle(), source.Disk(), source.Length(), source.First()}, shown_);
    try {
      while (const std::optional<ArchiveEntry> entry = archive.Next()) {
        if (entry->kind == ArchiveEntryKind::kFolder) continue;
        EntryJob job;
        job.outcome.shown = shown_ + "/" + entry->name;
        try {
          Take(archive, *entry, job);
        } catch (const Failure& failure) {
          job.outcome.failure = failure;
        } catch (const std::bad_alloc&) {
          job.outcome.failure = Failure{code::kOutOfStringSpace, Here(), job.outcome.shown};
        }
        batchBytes_ += job.bytes.size();
        batch_.push_back(std::move(job));
        if (batch_.size() >= kBatchEntries || batchBytes_ >= BatchBytes()) Flush();
      }
    } catch (...) {
      // The entries before the archive's failure are told first.
      Flush();
      throw;
    }
    Flush();
  }

 private:
  // An entry's name checked before anything of it is read; a program's
  // text given its name, in the archive's order, the first to want a name
  // having it; a small one read whole for a worker, a larger one converted
  // here.
  void Take(ArchiveReader& archive, const ArchiveEntry& entry, EntryJob& job) {
    FileOutcome& done = job.outcome;
    if (entry.kind == ArchiveEntryKind::kLink) RaiseError(code::kEntryIsLink, done.shown);
    const std::optional<std::string> below = EntryPathBelow(entry.name);
    if (!below || below->empty()) RaiseError(code::kEntryOutside, done.shown);
    if (entry.kind != ArchiveEntryKind::kFile) {
      done.why = kDeviceOrPipe;
      return;
    }
    // On the way back a text is taken by its name alone, before anything
    // of it is read.
    std::optional<std::string> programName;
    if (run_.tree.toProgram) {
      const std::size_t slash = below->find_last_of('/');
      programName = ProgramName(slash == std::string::npos ? *below : below->substr(slash + 1));
      if (!programName) {
        done.why = kNotATextName;
        return;
      }
      if (slash != std::string::npos) programName = below->substr(0, slash + 1) + *programName;
    }
    const bool held = entry.size && *entry.size <= kHeldEntry;
    std::unique_ptr<TextSource> source;
    if (held) {
      job.bytes = ReadEntry(archive, entry, done.shown);
      source = std::make_unique<TextSource>(run_.tree.platform, MemoryPull(job.bytes), done.shown);
    } else {
      // Told after every entry before it.
      Flush();
      source = OpenEntry(run_.tree.platform, archive, entry, done.shown);
    }
    const std::optional<EditorText> text = source->ReadHeader();
    if (run_.tree.toProgram) {
      if (text) RaiseError(code::kTextIsProgram, done.shown);
      done.program = true;
      done.target = folder_ + "/" + *programName;
      Claim(done);
      if (held) {
        job.held = true;
      } else {
        done.unchanged = WriteProgramAt(run_.tree, done.target, *source, done.shown);
      }
      return;
    }
    if (!text) {
      const std::string_view first = source->First();
      done.why = FileKindText(std::span<const char>(first));
      job.bytes.clear();
      return;
    }
    done.program = true;
    done.target = folder_ + "/" + TextName(*below);
    Claim(done);
    if (held) {
      job.held = true;
      return;
    }
    done.Take(WriteTextAt(run_.tree, done.target, permissionsFrom_,
                          [&](ParagraphStream& stream) { return source->ConvertTo(stream, *text); }));
  }

  // The text's name for this entry, or the first that has it named.
  void Claim(const FileOutcome& done) {
    const std::string folded = UpperCased(done.target);
    if (const auto first = run_.claimed.find(folded); first != run_.claimed.end()) {
      RaiseError(code::kSameDestination, first->second + ", " + done.shown);
    }
    if (const std::optional<std::string> file = run_.texts.FileWithText(folded)) {
      RaiseError(code::kSameDestination, *file + ", " + done.shown);
    }
    run_.claimed.emplace(folded, done.shown);
  }

  // A held entry converted, on a worker; true where the host had too few
  // files for it, its bytes then kept for another try.
  bool Convert(EntryJob& job) {
    if (!job.held) return false;
    FileOutcome& done = job.outcome;
    done.failure.reset();
    try {
      TextSource source(run_.tree.platform, MemoryPull(job.bytes), done.shown);
      const std::optional<EditorText> text = source.ReadHeader();
      if (run_.tree.toProgram) {
        done.unchanged = WriteProgramAt(run_.tree, done.target, source, done.shown);
      } else {
        done.Take(WriteTextAt(run_.tree, done.target, permissionsFrom_,
                              [&](ParagraphStream& stream) { return source.ConvertTo(stream, *text); }));
      }
    } catch (const Failure& failure) {
      done.failure = failure;
      if (failure.code == code::kTooManyOpenFiles) return true;
    } catch (const std::bad_alloc&) {
      done.failure = Failure{code::kOutOfStringSpace, Here(), done.shown};
    }
    std::string().swap(job.bytes);
    return false;
  }

  // The batch's held entries converted at once, every entry of it told in
  // order.
  void Flush() {
    if (batch_.empty()) return;
    run_.texts.RunInOrder(
        batch_.size(), [this](std::size_t i) { return Convert(batch_[i]); },
        [this](std::size_t i) { run_.texts.Tell(batch_[i].outcome); });
    batch_.clear();
    batchBytes_ = 0;
  }

  std::size_t BatchBytes() const {
    return run_.workers > 1 ? std::min(kBatchBytes, run_.workers * kBatchBytesPerWorker) : 0;
  }

  const ArchiveRun& run_;
  const std::string& shown_;
  const std::string folder_;
  Handle permissionsFrom_ = -1;
  std::vector<EntryJob> batch_;
  std::size_t batchBytes_ = 0;
};

// The folder a zipped backup's entries go to below DIR: its own place, its
// name without ".zip".
std::string ArchiveTarget(const FoundFile& file) {
  const std::string name = ArchiveFolderName(file.path.substr(file.path.find_last_of('/') + 1));
  const std::size_t slash = file.target.find_last_of('/');
  return slash == std::string::npos ? name : file.target.substr(0, slash + 1) + name;
}

}  // namespace

void ConvertArchive(const ArchiveRun& run, const FoundFile& file, TextSource* held) {
  if (held != nullptr) {
    ArchiveConversion(run, file.shown, ArchiveTarget(file)).Run(*held);
    held->Close();
    return;
  }
  TextSource source(run.tree.platform, file.path, SpellingOf(file), file.shown);
  source.ReadHeader();
  ArchiveConversion(run, file.shown, ArchiveTarget(file)).Run(source);
  source.Close();
}

}  // namespace gleantxt

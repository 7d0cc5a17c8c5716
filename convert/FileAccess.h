#pragma once
// The file layer of the conversion: the source read in blocks at 1-based
// positions, the destination written line by line, every refusal of the
// platform turned into its ErrorCode, and everything closed at every end.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

// A file name from the command line, in the upper case every check uses and
// in the case it was typed.
struct FileWord {
  std::string_view word;
  std::string_view typed;
};

enum class Role { kProbe, kSource, kDestination };
enum class FileKind { kDisk, kCharacterDevice, kNamedDevice };
// How the destination's lines are written: the paragraph's bytes as they
// are stored and the device's line end, or UTF-8 ended by LF.
enum class LineForm { kAsStored, kUtf8 };

inline constexpr std::size_t kOutputBufferSize = 512;

struct OpenFile {
  Role role = Role::kSource;
  // The command-line word that named the file; every failure of the file
  // names it.
  std::string word;
  Handle handle = -1;
  FileKind kind = FileKind::kDisk;
  std::string path;                 // the normalised path; empty for a device
  std::optional<FileIdentity> identity;
  std::string_view lineEnd = "\r\n";
  LineForm form = LineForm::kAsStored;
  std::int32_t position = 0;        // offset of the next byte to read
  bool EndReached = false;
  std::array<char, kOutputBufferSize> buffer{};
  std::size_t fill = 0;
  bool PendingCut = false;

  bool IsCharacter() const { return kind != FileKind::kDisk; }
};

class FileAccess {
 public:
  explicit FileAccess(Platform& platform);
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  // Opens the source the way a text reader would and closes it again: a
  // missing source is reported before anything is created.
  void ProbeSource(const FileWord& name);
  OpenFile& OpenSource(const FileWord& name);
  OpenFile& OpenDestination(const FileWord& name, LineForm form = LineForm::kAsStored);

  // Fills the whole buffer from the current position; a short read sets the
  // end indicator and leaves 0x00 in the rest of the buffer.
  void ReadBlock(OpenFile& source, std::span<char> buffer);
  void SetPosition(OpenFile& source, std::int32_t position);
  bool AtEnd(const OpenFile& source) const { return source.EndReached; }

  // Appends text and the line end. A disk file gathers output in 512 bytes;
  // a character device gets it byte by byte, without 0x1A.
  void WriteLine(OpenFile& destination, std::string_view text);
  // How many bytes of the lines written in UTF-8 stood for no character and
  // were left out.
  std::size_t LeftOut() const { return leftOut_; }

  void CloseFile(OpenFile& file);
  void CloseAll();

 private:
  OpenFile& Open(Role role, const FileWord& name);
  OpenFile& OpenDevice(Role role, const FileWord& name);
  Handle OpenDiskFile(Role role, const FileWord& name, const std::string& hostPath);
  // 55 naming the source when the handle reaches the open source.
  void RefuseSecondNameOfSource(Handle handle, const std::optional<FileIdentity>& identity);
  void SwitchToRaw(OpenFile& file);
  OpenFile& MakeRecord(Role role, const FileWord& name, Handle handle, FileKind kind);
  void Store(OpenFile& destination, std::string_view bytes);
  void WriteOut(OpenFile& destination);
  void WriteToDevice(OpenFile& destination, std::string_view bytes);
  // Closes the handle, whatever the platform says, and frees the record.
  void Release(OpenFile& file);
  void Free(OpenFile& file);
  bool IsOpen(const OpenFile& file) const;
  // The one raiser for a refusal of the platform: a hardware failure under
  // the call keeps its own code (a write-protected medium has the disks
  // reset first); any other refusal gets the code the caller names. Either
  // way the failure names the word of the file concerned.
  [[noreturn]] void Refused(const Refusal& refusal, ErrorCode code, std::string_view word, bool characterDevice,
                            RaisePlace where = Here());

  Platform& platform_;
  const DosVersion version_;
  // The (at most two) open files, in the order they were opened.
  std::vector<std::unique_ptr<OpenFile>> open_;
  std::string utf8_;  // a line in UTF-8, kept to reuse its memory
  std::size_t leftOut_ = 0;
};

}  // namespace gleantxt

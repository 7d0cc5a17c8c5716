#pragma once
// The two files of one conversion, owned by it from their opening to their
// closing: what concerns both of them. The destination is checked against
// the open source; the destination's write-outs reach the platform before the
// source is closed; and at the end every file still open is closed, in the
// order they were opened.

#include "files/DestinationFile.h"
#include "files/SourceFile.h"
#include "files/TransferSizes.h"

namespace gleantxt {

class FileAccess {
 public:
  explicit FileAccess(Platform& platform, const TransferSizes& sizes = {});
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  void ProbeSource(const Word& name);
  SourceFile& OpenSource(const Word& name);
  DestinationFile& OpenDestination(const Word& name, LineForm form = LineForm::kAsStored);

  void CloseFile(SourceFile& source);
  void CloseFile(DestinationFile& destination) { destination.Close(); }
  // Closes every file still open; the first refusal is raised, after the
  // file is released, so that a second call closes the rest.
  void CloseAll();
  // Hands the destination's gathered output to the platform. Runs before
  // any message.
  void HandOnGathered();
  // The failure the run met first, given a later one: a write still in
  // flight came before it.
  Failure FailureBefore(const Failure& later) { return destination_.FailureBefore(later); }

 private:
  SourceFile source_;
  DestinationFile destination_;
  bool destinationFirst_ = false;
};

}  // namespace gleantxt

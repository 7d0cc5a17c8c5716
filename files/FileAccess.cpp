/*
 * Joins the source and the destination of one conversion: each opening notes in destinationFirst_
 * which file was open before the other, and CloseAll goes by that.
 */
#include "files/FileAccess.h"

namespace gleantxt {

FileAccess::FileAccess(Platform& platform, const TransferSizes& sizes)
    : source_(platform, sizes), destination_(platform, sizes) {}

void FileAccess::ProbeSource(const Word& name) {
  destinationFirst_ = destination_.IsOpen();
  source_.Probe(name);
}

SourceFile& FileAccess::OpenSource(const Word& name) {
  // A source already open from its probe keeps the order noted then, even if the destination was
  // opened since.
  if (!source_.IsOpen()) destinationFirst_ = destination_.IsOpen();
  source_.Open(name);
  return source_;
}

DestinationFile& FileAccess::OpenDestination(const Word& name, LineForm form) {
  destinationFirst_ = !source_.IsOpen();
  // While the source is only being probed, its length is not passed on.
  destination_.ExpectSource(source_.IsOpen() && !source_.probing ? source_.length : -1);
  destination_.Open(name, form, SameFile(source_.IsOpen() ? &source_ : nullptr, !source_.copied));
  return destination_;
}

void FileAccess::CloseFile(SourceFile& source) {
  if (!source.IsOpen()) return;
  HandOnGathered();
  source.Close();
}

void FileAccess::CloseAll() {
  if (destinationFirst_) CloseFile(destination_);
  CloseFile(source_);
  CloseFile(destination_);
}

void FileAccess::HandOnGathered() { destination_.HandOn(); }

}  // namespace gleantxt

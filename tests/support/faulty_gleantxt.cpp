// The real program on the real platform, except that every write of a
// destination finds the disk full. Tests run it where a real run must end in
// a last-resort report, for instance on a pseudo-terminal for the pause.

#include "driver/Program.h"
#include "support/PlatformWrapper.h"
#include "platform/PosixPlatform.h"

namespace {

class FullDisk : public gleantxt::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;

  // Nothing is accepted, as on a disk without a free byte; the zero-byte
  // write that cuts a file still goes through.
  gleantxt::Outcome<std::size_t> Write(gleantxt::Handle handle, const char* bytes,
                                       std::size_t count) override {
    if (count == 0) return target().Write(handle, bytes, count);
    return std::size_t{0};
  }
};

}  // namespace

int main(int argc, char** argv) {
  gleantxt::PosixPlatform platform(argc, argv);
  FullDisk full(platform);
  return gleantxt::RunProgram(full);
}

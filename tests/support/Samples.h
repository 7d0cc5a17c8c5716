#pragma once
// The published sample programs, which are not part of the project and are
// read where they are: in the folder that GLEANTXT_SAMPLES names, else in
// ../shared/samples beside the project. The folder holds each program under
// its name (opldev_TESTOPX2, opldev_TOPXCLBK, opolua_Music) and beside it
// the text it was published with, NAME.reference.txt. A test that reads
// them skips when they are not there.

#include <cstdlib>
#include <filesystem>

namespace gleantxt::samples {

inline std::filesystem::path Folder() {
  if (const char* elsewhere = std::getenv("GLEANTXT_SAMPLES"); elsewhere != nullptr && *elsewhere != '\0') {
    return elsewhere;
  }
  return std::filesystem::path(GLEANTXT_SOURCE_DIR).parent_path() / "shared" / "samples";
}

// The published text of a program in the folder.
inline std::filesystem::path Reference(const std::filesystem::path& program) {
  return program.string() + ".reference.txt";
}

}  // namespace gleantxt::samples

// The status kept for each open file is given back, and forgotten, alike
// for the low descriptors kept without a lock and for the high ones kept
// beside them, and the two never answer for each other.
#ifndef _WIN32

#include "platform/OpenedFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace gleantxt {
namespace {

OpenedFile FileOf(int seed) {
  return OpenedFile{static_cast<mode_t>(0100000 | seed),
                    {static_cast<std::uint64_t>(seed) + 1, static_cast<std::uint64_t>(seed) * 7 + 3},
                    static_cast<nlink_t>(seed % 3 + 1),
                    static_cast<off_t>(seed) * 1000 + 5};
}

void ExpectSame(const std::optional<OpenedFile>& found, const OpenedFile& kept) {
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->mode, kept.mode);
  EXPECT_EQ(found->identity, kept.identity);
  EXPECT_EQ(found->links, kept.links);
  EXPECT_EQ(found->size, kept.size);
}

class OpenedFilesTest : public testing::TestWithParam<int> {};

TEST_P(OpenedFilesTest, KeepsFindsAndForgetsEachDescriptorAlone) {
  const int descriptor = GetParam();
  auto files = std::make_unique<OpenedFiles>();
  EXPECT_FALSE(files->Find(descriptor).has_value());

  files->Keep(descriptor, FileOf(descriptor));
  files->Keep(descriptor + 1, FileOf(descriptor + 1));
  ExpectSame(files->Find(descriptor), FileOf(descriptor));
  ExpectSame(files->Find(descriptor + 1), FileOf(descriptor + 1));

  // A descriptor given to another open gets that open's status.
  files->Keep(descriptor, FileOf(descriptor + 50));
  ExpectSame(files->Find(descriptor), FileOf(descriptor + 50));

  files->Forget(descriptor);
  EXPECT_FALSE(files->Find(descriptor).has_value());
  ExpectSame(files->Find(descriptor + 1), FileOf(descriptor + 1));
}

// The low ones, the last of them and the first past them, and a process
// with thousands of files open.
INSTANTIATE_TEST_SUITE_P(Descriptors, OpenedFilesTest, testing::Values(0, 3, 254, 255, 256, 5000),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Descriptor" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace gleantxt

#endif

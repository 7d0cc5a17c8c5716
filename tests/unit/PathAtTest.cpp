// Paths past PATH_MAX reached by the *at calls, from the root or from the
// working directory.
#ifndef _WIN32

#include "platform/PathAt.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace gleantxt {
namespace {

class PathAtTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "glaXXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    base_ = name;
    // Folders made one below the other through their descriptors: past
    // PATH_MAX, a whole path would not do.
    int folder = open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    deep_ = base_;
    while (deep_.size() < PATH_MAX + 500) {
      ASSERT_EQ(mkdirat(folder, kStep.c_str(), 0700), 0);
      const int next = openat(folder, kStep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      close(folder);
      ASSERT_GE(next, 0);
      folder = next;
      deep_ += "/" + kStep;
    }
    const int file = openat(folder, "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    close(file);
    close(folder);
  }
  void TearDown() override {
    // rm -r walks down by descriptors too.
    EXPECT_EQ(std::system(("rm -rf " + base_).c_str()), 0);
  }

  const std::string kStep = std::string(200, 'p');
  std::string base_;
  std::string deep_;
};

TEST_F(PathAtTest, ReachesAFileBelowTheLimitFromTheRoot) {
  const PathAt at(deep_ + "/leaf.txt");
  ASSERT_EQ(at.error(), 0);
  EXPECT_LT(std::string(at.name()).size(), static_cast<std::size_t>(PATH_MAX));
  struct stat status;
  EXPECT_EQ(fstatat(at.folder(), at.name(), &status, 0), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));

  // A missing folder on the way, or the file that is not there, is told
  // as the host tells it.
  const PathAt missing(deep_.substr(0, deep_.size() - 1) + "q/" + std::string(200, 'x') +
                       "/leaf.txt");
  struct stat none;
  EXPECT_TRUE(missing.error() == ENOENT ||
              (fstatat(missing.folder(), missing.name(), &none, 0) != 0 && errno == ENOENT));
}

TEST_F(PathAtTest, AShortPathIsTheCallsOwn) {
  const PathAt at(base_);
  EXPECT_EQ(at.folder(), AT_FDCWD);
  EXPECT_EQ(std::string(at.name()), base_);
  EXPECT_EQ(at.error(), 0);
}

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32

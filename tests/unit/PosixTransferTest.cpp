// Moving bytes through descriptors: what a write that takes part, nothing or
// fails tells the file layer, and the waits for a slow reader or writer.
#ifndef _WIN32

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/PosixPlatform.h"
#include "platform/PosixTransfer.h"

namespace gleantxt {
namespace {

// --- A scripted write(2) ------------------------------------------------------

// What one call of the write does: take up to this many bytes, or fail.
struct Step {
  std::size_t taken = 0;
  int error = 0;
};

std::vector<Step> script;
std::size_t calls = 0;

ssize_t ScriptedWrite(int, const void*, std::size_t count) {
  // A loop that goes on past the script is stopped by a refusal the case
  // does not expect.
  if (calls >= script.size()) {
    errno = ENOTRECOVERABLE;
    return -1;
  }
  const Step step = script[calls++];
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  return static_cast<ssize_t>(std::min(step.taken, count));
}

struct WriteCase {
  const char* name;
  std::vector<Step> steps;
  std::optional<std::size_t> taken;  // nothing: a refusal
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteAllTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteAllTest, TakesEveryByteOrTellsHowManyOrRefuses) {
  const WriteCase& c = GetParam();
  script = c.steps;
  calls = 0;
  const std::string bytes = "abcdefgh";
  const Outcome<std::size_t> written = WriteAll(7, bytes.data(), bytes.size(), ScriptedWrite);
  if (c.taken) {
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), *c.taken);
  } else {
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.refusal().hardware, HardwareFailure::kOther);
  }
  EXPECT_EQ(calls, script.size());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriteAllTest,
    testing::Values(WriteCase{"AllAtOnce", {{8}}, 8},
                    WriteCase{"InParts", {{3}, {4}, {1}}, 8},
                    WriteCase{"InterruptedIsRepeated", {{3}, {0, EINTR}, {5}}, 8},
                    // Nothing taken for bytes given: the medium takes no more.
                    WriteCase{"NothingTakenIsShort", {{3}, {0}}, 3},
                    WriteCase{"FullDiskIsShort", {{3}, {0, ENOSPC}}, 3},
                    WriteCase{"QuotaIsShort", {{3}, {0, EDQUOT}}, 3},
                    WriteCase{"FileSizeLimitIsShort", {{3}, {0, EFBIG}}, 3},
                    WriteCase{"FailureIsARefusal", {{3}, {0, EIO}}, std::nullopt}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// --- Real descriptors -----------------------------------------------------------

class Pipe {
 public:
  explicit Pipe(int flags = 0) {
    if (pipe2(ends_, flags | O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    for (int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int reader() const { return ends_[0]; }
  int writer() const { return ends_[1]; }
  void CloseWriter() {
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2];
};

TEST(WriteAllTest, WaitsForASlowReaderOfANonBlockingPipe) {
  Pipe pipe(O_NONBLOCK);
  ASSERT_GE(pipe.reader(), 0);
  // Fill the pipe until it takes no more.
  const std::string chunk(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t put; (put = write(pipe.writer(), chunk.data(), chunk.size())) > 0;) filled += static_cast<std::size_t>(put);
  ASSERT_EQ(errno, EAGAIN);

  std::string drained;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[8192];
    for (;;) {
      const ssize_t got = read(pipe.reader(), buffer, sizeof buffer);
      if (got == 0) break;
      if (got > 0) drained.append(buffer, static_cast<std::size_t>(got));
    }
  });
  const std::string payload(65536, 'p');
  const Outcome<std::size_t> written = WriteAll(pipe.writer(), payload.data(), payload.size());
  pipe.CloseWriter();
  reader.join();
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), payload.size());
  EXPECT_EQ(drained, std::string(filled, 'f') + payload);
}

volatile sig_atomic_t interruptions = 0;
void CountInterruption(int) { interruptions = interruptions + 1; }

TEST(PosixReadTest, AReadInterruptedByASignalGoesOn) {
  // A handler without SA_RESTART: every signal that arrives during the read
  // makes the read fail with EINTR.
  struct sigaction counting {}, saved {};
  counting.sa_handler = CountInterruption;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &counting, &saved), 0);
  interruptions = 0;

  Pipe pipe;
  ASSERT_GE(pipe.reader(), 0);
  const pthread_t readingThread = pthread_self();
  std::thread interrupter([&] {
    for (int i = 0; i < 20; ++i) {
      pthread_kill(readingThread, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(write(pipe.writer(), "abc", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pthread_kill(readingThread, SIGUSR1);
    ASSERT_EQ(write(pipe.writer(), "def", 3), 3);
  });
  PosixPlatform platform(0, nullptr);
  char buffer[6] = {};
  const Outcome<std::size_t> read = platform.Read(pipe.reader(), buffer, sizeof buffer);
  interrupter.join();
  sigaction(SIGUSR1, &saved, nullptr);

  EXPECT_GT(interruptions, 0);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(buffer, read.value()), "abcdef");
}

}  // namespace
}  // namespace gleantxt

#endif

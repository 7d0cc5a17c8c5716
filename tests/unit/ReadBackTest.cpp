// An old destination read back, to be compared with what would replace it
// or looked at before it is written over, on a host that gives fewer bytes
// than asked before the end: only a read that gives none ends the file, so
// an unchanged text or program is still left as it was, a changed one is
// still replaced whole, and a program is still never written over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/ProgramFiles.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

const std::string kSource = programs::Program({"PROC first:", "\tPRINT \"a line long enough to be read in many pieces\"", "ENDP"});
const std::string kOther = programs::Program({"PROC second:", "ENDP"});

// The way a run goes: the source it reads and the destination it writes.
struct Way {
  std::vector<std::string> arguments;
  std::string source;
  std::string destination;
};

const Way kToText{{"-j", "1", "-t", "OUT", "PSION"}, "C:\\WORK\\PSION\\A", "C:\\WORK\\OUT\\PSION\\A.txt"};
const Way kDosForm{{"PSION\\A", "A.TXT"}, "C:\\WORK\\PSION\\A", "C:\\WORK\\A.TXT"};
const Way kToProgram{{"-j", "1", "-r", "-t", "OUT", "PSION"}, "C:\\WORK\\PSION\\A.txt", "C:\\WORK\\OUT\\PSION\\A"};

// What the run writes where nothing was.
std::string Written(const Way& way, const std::string& source) {
  FakePlatform fake;
  fake.AddFile(way.source, source);
  fake.arguments = way.arguments;
  EXPECT_EQ(RunProgram(fake), 0) << fake.errors;
  return fake.FileBytes(way.destination);
}

struct ReadBackCase {
  const char* name;
  Way way;
  // The old destination, from what the run writes where nothing was.
  std::string (*old)(const std::string& written);
  int status;
  std::string errors;
  bool replaced;
};

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

class ReadBackTest : public testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackTest, AShortReadIsNoEndOfTheOldFile) {
  const ReadBackCase& c = GetParam();
  const std::string text = Written(kToText, kSource);
  const std::string source = c.way.source == kToText.source ? kSource : text;
  const std::string written = Written(c.way, source);
  ASSERT_GT(written.size(), 40u);
  const std::string old = c.old(written);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
    FakePlatform fake;
    fake.AddFile(c.way.source, source);
    fake.AddFile(c.way.destination, old)->readPiece = piece;
    fake.arguments = c.way.arguments;
    EXPECT_EQ(RunProgram(fake), c.status) << "pieces of " << piece;
    EXPECT_EQ(fake.errors, c.errors) << "pieces of " << piece;
    EXPECT_EQ(fake.FileBytes(c.way.destination), c.replaced ? written : old) << "pieces of " << piece;
    EXPECT_EQ(fake.CallCount(Call::kCreateReplacement), c.replaced ? 1 : 0) << "pieces of " << piece;
  }
}

std::string Same(const std::string& written) { return written; }
std::string LastByteOtherwise(const std::string& written) {
  std::string old = written;
  old.back() = static_cast<char>(old.back() ^ 1);
  return old;
}
std::string Longer(const std::string& written) { return written + "more"; }
std::string AProgram(const std::string&) { return kOther; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackTest,
    testing::Values(
        ReadBackCase{"TextUnchanged", kToText, Same, 0, "", false},
        ReadBackCase{"TextChangedAtItsEnd", kToText, LastByteOtherwise, 0, "", true},
        ReadBackCase{"TextLonger", kToText, Longer, 0, "", true},
        ReadBackCase{"ProgramUnchanged", kToProgram, Same, 0, "", false},
        ReadBackCase{"ProgramChangedAtItsEnd", kToProgram, LastByteOtherwise, 0, "", true},
        ReadBackCase{"ProgramLonger", kToProgram, Longer, 0, "", true},
        ReadBackCase{"ProgramWhereTheTextGoes", kToText, AProgram, 58,
                     "File already exists - OUT/PSION/A.txt\n", false},
        ReadBackCase{"ProgramWhereTheDosFormWrites", kDosForm, AProgram, 58, "File already exists - A.TXT\r\n", false}),
    [](const testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt

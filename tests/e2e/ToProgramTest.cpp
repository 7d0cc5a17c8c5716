// Texts made Program editor files again, for real: each form there and back
// with the real programs, every refusal with nothing written, the names
// and skips of -t, and standard input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/Samples.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

// What a program the tool writes differs in from the real one: the
// application's name in one spelling ("texted.app", 156 bytes past the
// text's 0x06s) and, through today's text, each 0x10 of the text a space.
std::string AsWritten(std::string original, bool utf8) {
  const std::size_t textStart = 38;
  const std::size_t textEnd = textStart + ((static_cast<unsigned char>(original[36]) | (static_cast<unsigned char>(original[37]) << 8)) >> 2);
  original.replace(textEnd + 156, 10, "texted.app");
  if (utf8) {
    for (std::size_t at = textStart; at < textEnd; ++at) {
      if (original[at] == '\x10') original[at] = ' ';
    }
  }
  return original;
}

struct FormCase {
  const char* name;
  bool dos;
  // How the text goes back: 0 TEXT PROGRAM, 1 -t, 2 --stdout from a file,
  // 3 --stdout from standard input.
  int form;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class ThereAndBackTest : public testing::TestWithParam<FormCase> {};

TEST_P(ThereAndBackTest, EachRealProgramComesBackAsTheEditorWroteIt) {
  const fs::path folder = samples::Folder();
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is not here";
  const FormCase& c = GetParam();
  for (const char* sample : {"opldev_TESTOPX2", "opldev_TOPXCLBK", "opolua_Music"}) {
    TempDir dir;
    const std::string original = Slurp(folder / sample);
    dir.Write("Prog", original);
    std::vector<std::string> dos;
    if (c.dos) dos.push_back("--dos");
    std::vector<std::string> there = dos;
    there.insert(there.end(), {"--stdout", "Prog"});
    const RunResult text = RunGleantxt(there, dir.path());
    ASSERT_EQ(text.exitStatus, 0) << text.errors;
    dir.Write("Prog.txt", text.output);
    std::vector<std::string> back = dos;
    back.push_back("--to-program");
    std::string input;
    if (c.form == 0) back.insert(back.end(), {"Prog.txt", "Back"});
    if (c.form == 1) back.insert(back.end(), {"-t", "out", "Prog.txt"});
    if (c.form == 2) back.insert(back.end(), {"--stdout", "Prog.txt"});
    if (c.form == 3) {
      back.push_back("-c");
      input = text.output;
    }
    const RunResult result = RunGleantxt(back, dir.path(), {.input = input, .timeoutSeconds = 10});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::string program = c.form == 0 ? dir.Read("Back") : c.form == 1 ? dir.Read("out/Prog") : result.output;
    EXPECT_EQ(program, AsWritten(original, !c.dos)) << sample;
    if (c.form < 2) {
      EXPECT_EQ(result.output, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ThereAndBackTest,
                         testing::Values(FormCase{"DosFile", true, 0}, FormCase{"DosTarget", true, 1},
                                         FormCase{"DosStdout", true, 2}, FormCase{"DosStandardInput", true, 3},
                                         FormCase{"Utf8File", false, 0}, FormCase{"Utf8Target", false, 1},
                                         FormCase{"Utf8Stdout", false, 2}, FormCase{"Utf8StandardInput", false, 3}),
                         [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

const std::string kProgram = programs::Program({"PROC main:", "\tPRINT \"hi\"", "ENDP", ""});

// The program the tool writes for a text of these lines, as the
// application's name spells it and the shortest length field states it.
std::string WrittenProgram(const std::string& paragraphs) {
  std::string file("\x37\x00\x00\x10\x6D\x00\x00\x10\x85\x00\x00\x10\xF4\x63\x08\x55", 16);
  const std::size_t head = paragraphs.size() < 128 ? 37 : 38;
  const std::size_t end = head + paragraphs.size();
  const auto put = [&file](std::size_t value, int width) {
    for (int i = 0; i < width; ++i) file += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(end + 166, 4);
  file += std::string("\x5C\x00\x00\x10\x63\x00\x00\x10\x00\x00\x00\x00\x64\x00\x00\x10", 16);
  if (head == 37) {
    put(paragraphs.size() << 1, 1);
  } else {
    put((paragraphs.size() << 2) | 1, 2);
  }
  return file + paragraphs;
}

TEST(ToProgramTest, TheProgramIsTheHeaderTheTextAndTheRecords) {
  TempDir dir;
  dir.Write("a.txt", "PROC a:\n\tPRINT \"\u00A3\u00E9\"\r\nENDP");
  const RunResult result = RunGleantxt({"-r", "a.txt", "a"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  const std::string program = dir.Read("a");
  const std::string paragraphs = "PROC a:\x06\tPRINT \"\xA3\xE9\"\x06" "ENDP\x06";
  ASSERT_EQ(program.size(), 37 + paragraphs.size() + 191);
  EXPECT_EQ(program.substr(0, 37 + paragraphs.size()), WrittenProgram(paragraphs));
  EXPECT_EQ(program[37 + paragraphs.size()], '\x01');
  EXPECT_NE(program.find("*texted.app"), std::string::npos);
  // And it is a program to the tool again.
  const RunResult text = RunGleantxt({"-c", "a"}, dir.path());
  EXPECT_EQ(text.output, "PROC a:\n\tPRINT \"\u00A3\u00E9\"\nENDP\n");
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string text;  // what text.txt holds
  std::string errors;
  int status;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ToProgramRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ToProgramRefusalTest, RefusesAndWritesNothing) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  dir.Write("text.txt", c.text);
  dir.Write("prog", kProgram);
  dir.Write("notes.md", "my notes\n");
  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.output, "");
  // -t makes its folder before it looks at the sources; nothing is in it.
  std::set<std::string> names = dir.Names();
  if (fs::is_directory(dir / "out") && fs::is_empty(dir / "out")) names.erase("out");
  EXPECT_EQ(names, (std::set<std::string>{"text.txt", "prog", "notes.md"}));
  EXPECT_EQ(dir.Read("prog"), kProgram);
  EXPECT_EQ(dir.Read("notes.md"), "my notes\n");
}

const std::string kText = "PROC main:\n\tPRINT \"hi\"\nENDP\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, ToProgramRefusalTest,
    testing::Values(
        RefusalCase{"NotUtf8", {"-r", "text.txt", "out"}, "PROC a:\n\tPRINT \"caf\xE9\"\n",
                    "Not UTF-8 - text.txt, line 2, column 12\n", 90},
        RefusalCase{"NoPsionByte", {"-r", "text.txt", "out"}, "ok\n\tPRINT \"\u0100\"\n",
                    "Character a program cannot hold - U+0100, text.txt, line 2, column 9\n", 91},
        RefusalCase{"Emoji", {"-r", "-c", "text.txt"}, "\U0001F600\n",
                    "Character a program cannot hold - U+1F600, text.txt, line 1, column 1\n", 91},
        RefusalCase{"TextEndFirst", {"-r", "-t", "out", "text.txt"}, "a\n\x01" "b\n",
                    "Character a program cannot hold - U+0001 at a line's start, text.txt, line 2, column 1\n", 91},
        RefusalCase{"DosTextEndFirst", {"--dos", "-r", "text.txt", "out"}, "\x01\r\n",
                    "Character a program cannot hold - U+0001 at a line's start, text.txt, line 1, column 1\n", 91},
        RefusalCase{"ProgramAsText", {"-r", "prog", "out"}, kText, "Already a Program editor file - prog\n", 93},
        RefusalCase{"ProgramAsTextOfTarget", {"-r", "-t", "out", "prog"}, kText,
                    "Already a Program editor file - prog\n", 93},
        RefusalCase{"OtherFileNeverReplaced", {"-r", "text.txt", "notes.md"}, kText,
                    "File already exists - notes.md\n", 58},
        RefusalCase{"TextOverItself", {"-r", "text.txt", "text.txt"}, kText, "File already exists - text.txt\n", 58},
        RefusalCase{"MissingText", {"-r", "gone.txt", "out"}, kText, "File not found - gone.txt\n", 53},
        // What the program's name names, as the DOS form tells it of a text.
        RefusalCase{"ProgramInAMissingFolder", {"-r", "text.txt", "gone/out"}, kText,
                    "Error 76 - Path not found - gone/out\n", 76},
        RefusalCase{"ProgramIsAFolder", {"-r", "text.txt", "."}, kText, "Is a folder - .\n", 86},
        // A program is no text for a device of the DOS form's; a file of
        // such a name is ./CONS:.
        RefusalCase{"DeviceAsProgram", {"-r", "text.txt", "cons:"}, kText,
                    "Error 54 - Device cannot be used there - cons:\n", 54},
        // A zip is no one text in any form that makes one program.
        RefusalCase{"ArchiveAsText", {"-r", "text.txt", "out"}, std::string("PK\x05\x06", 4) + std::string(18, '\0'),
                    "An archive, not one text - text.txt\n", 105},
        RefusalCase{"OneName", {"-r", "text.txt"}, kText, "Insufficient command line parameters\r\n", 77},
        RefusalCase{"ThreeNames", {"-r", "text.txt", "a", "b"}, kText, "Too many command line parameters\r\n", 80},
        RefusalCase{"JobsWithoutTarget", {"-r", "-j", "2", "text.txt", "out"}, kText,
                    "Invalid switch - -j 2 (only with -t)\r\n", 78},
        RefusalCase{"BufferSwitch", {"-r", "/B100", "text.txt", "out"}, kText,
                    "Invalid switch - /B100 (not with -r)\r\n", 78}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(ToProgramTest, AProgramThereIsReplacedAndOneThatWouldNotChangeIsLeftUntouched) {
  TempDir dir;
  dir.Write("a.txt", kText);
  dir.Write("a", kProgram);
  ASSERT_EQ(RunGleantxt({"-r", "a.txt", "a"}, dir.path()).exitStatus, 0);
  const std::string written = dir.Read("a");
  EXPECT_NE(written, kProgram);
  EXPECT_EQ(RunGleantxt({"-c", "a"}, dir.path()).output, kText);
  // Dated back, it keeps its date when its bytes would not change, and so
  // does its folder: nothing was made beside it and removed. -t counts it
  // unchanged, as it counts a text.
  const fs::file_time_type old = fs::last_write_time(dir / "a") - std::chrono::hours(24);
  fs::last_write_time(dir / "a", old);
  fs::last_write_time(dir.path(), old);
  for (const auto& [arguments, errors] :
       {std::pair{std::vector<std::string>{"-r", "a.txt", "a"}, std::string()},
        std::pair{std::vector<std::string>{"-r", "-v", "-t", ".", "a.txt"},
                  std::string("a.txt -> ./a, unchanged\nConverted 0 programs, 1 unchanged, skipped 0 other files, "
                              "0 failed\n")}}) {
    const RunResult again = RunGleantxt(arguments, dir.path());
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.errors, errors);
    EXPECT_EQ(fs::last_write_time(dir / "a"), old);
    EXPECT_EQ(fs::last_write_time(dir.path()), old) << arguments[1];
    EXPECT_EQ(dir.Read("a"), written);
  }
}

TEST(ToProgramTest, ALargeTextGoesOutAsItIsReadAndItsHeaderComesLast) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "\tPRINT \"caf\u00E9\", " + std::to_string(i) + "\n";
  dir.Write("big.txt", text);
  ASSERT_EQ(RunGleantxt({"-r", "big.txt", "big"}, dir.path()).exitStatus, 0);
  const std::string program = dir.Read("big");
  // The four-byte length field, then the records' directory where the
  // header says.
  EXPECT_EQ(program[36] & 0x07, 0x03);
  EXPECT_EQ(RunGleantxt({"-c", "big"}, dir.path()).output, text);
  const RunResult stdoutForm = RunGleantxt({"-r", "-c", "big.txt"}, dir.path());
  EXPECT_EQ(stdoutForm.output, program);
  // Again: untouched, its date and its folder's kept, nothing made beside
  // it; a change at the end: replaced.
  const fs::file_time_type old = fs::last_write_time(dir / "big") - std::chrono::hours(24);
  fs::last_write_time(dir / "big", old);
  fs::last_write_time(dir.path(), old);
  ASSERT_EQ(RunGleantxt({"-r", "-t", ".", "big.txt"}, dir.path()).exitStatus, 0);
  EXPECT_EQ(fs::last_write_time(dir / "big"), old);
  EXPECT_EQ(fs::last_write_time(dir.path()), old);
  // An old one that differs in its header alone, or that goes on past the
  // new one's end, is replaced by the program whole.
  std::string otherHeader = program;
  otherHeader[16] = static_cast<char>(otherHeader[16] ^ 1);
  for (const std::string& damaged : {otherHeader, program + "more"}) {
    dir.Write("big", damaged);
    ASSERT_EQ(RunGleantxt({"-r", "big.txt", "big"}, dir.path()).exitStatus, 0);
    EXPECT_EQ(dir.Read("big"), program);
  }
  dir.Write("big.txt", text + "ENDP\n");
  ASSERT_EQ(RunGleantxt({"-r", "big.txt", "big"}, dir.path()).exitStatus, 0);
  EXPECT_EQ(RunGleantxt({"-c", "big"}, dir.path()).output, text + "ENDP\n");
  // A fault far into it: nothing written, the old program kept.
  const std::string kept = dir.Read("big");
  dir.Write("big.txt", text + "\xFF\n");
  const RunResult refused = RunGleantxt({"-r", "big.txt", "big"}, dir.path());
  EXPECT_EQ(refused.exitStatus, 90);
  EXPECT_EQ(dir.Read("big"), kept);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"big.txt", "big"}));
}

TEST(ToProgramTest, TargetTakesTextsByTheirEndingAndNamesTheProgramsWithoutIt) {
  TempDir dir;
  Put(dir.path(), "txt/Music.txt", kText);
  Put(dir.path(), "txt/LOUD.TXT", kText);
  Put(dir.path(), "txt/sub/Deep.Txt", kText);
  Put(dir.path(), "txt/notes.md", "skipped\n");
  Put(dir.path(), "txt/.txt", "skipped: no name before the ending\n");
  Put(dir.path(), "plain", kText);
  const RunResult result = RunGleantxt({"--to-program", "-v", "-j", "1", "-t", "out", "txt", "plain"}, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors,
            "plain -> out/plain\n"
            "Skipped - txt/.txt: not a NAME.txt text\n"
            "txt/LOUD.TXT -> out/txt/LOUD\n"
            "txt/Music.txt -> out/txt/Music\n"
            "Skipped - txt/notes.md: not a NAME.txt text\n"
            "txt/sub/Deep.Txt -> out/txt/sub/Deep\n"
            "Converted 4 programs, skipped 2 other files, 0 failed\n");
  const std::map<std::string, std::string> tree = Tree(dir / "out");
  EXPECT_EQ(tree.size(), 4U);
  for (const char* name : {"plain", "txt/LOUD", "txt/Music", "txt/sub/Deep"}) {
    ASSERT_EQ(tree.count(name), 1U) << name;
    EXPECT_EQ(RunGleantxt({"-c", "out/" + std::string(name)}, dir.path()).output, kText) << name;
  }
}

TEST(ToProgramTest, TwoTextsForOneProgramLeaveItToTheFirstInNameOrder) {
  TempDir dir;
  Put(dir.path(), "t/a.txt", "PROC a:\n");
  Put(dir.path(), "t/A.TXT", "PROC b:\n");
  const RunResult result = RunGleantxt({"-r", "-t", "out", "t"}, dir.path());
  EXPECT_EQ(result.errors, "Two sources for one destination - t/A.TXT, t/a.txt\n");
  EXPECT_EQ(result.exitStatus, 84);
  EXPECT_EQ(Tree(dir / "out").size(), 1U);
  EXPECT_EQ(RunGleantxt({"-c", "out/t/A"}, dir.path()).output, "PROC b:\n");
}

TEST(ToProgramTest, StandardInputIsReadWithNoNameAndWithDash) {
  TempDir dir;
  dir.Write("prog", kProgram);
  const std::string program = RunGleantxt({"-r", "-c"}, dir.path(), {.input = kText, .timeoutSeconds = 10}).output;
  EXPECT_EQ(program.substr(0, 16), kProgram.substr(0, 16));
  EXPECT_EQ(RunGleantxt({"-r", "-c", "-"}, dir.path(), {.input = kText, .timeoutSeconds = 10}).output, program);
  // A program given as the text is copied through, as git's checkout of a
  // program stored before the filter was set needs.
  EXPECT_EQ(RunGleantxt({"-r", "-c", "prog"}, dir.path()).output, kProgram);
  EXPECT_EQ(RunGleantxt({"-r", "-c"}, dir.path(), {.input = kProgram, .timeoutSeconds = 10}).output, kProgram);
  // --stdout with no name reads standard input the other way too.
  EXPECT_EQ(RunGleantxt({"--stdout"}, dir.path(), {.input = kProgram, .timeoutSeconds = 10}).output, kText + "\n");
}

// A PROGRAM of - is standard output, as a DESTINATION of - is; a file of
// that name is ./-. A program given as the text is refused there, as it is
// for any PROGRAM named.
TEST(ToProgramTest, AProgramOfDashIsStandardOutput) {
  TempDir dir;
  dir.Write("a.txt", kText);
  dir.Write("prog", kProgram);
  const RunResult out = RunGleantxt({"-r", "a.txt", "-"}, dir.path());
  EXPECT_EQ(out.errors, "");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.output, RunGleantxt({"-r", "-c", "a.txt"}, dir.path()).output);
  const RunResult refused = RunGleantxt({"-r", "prog", "-"}, dir.path());
  EXPECT_EQ(refused.errors, "Already a Program editor file - prog\n");
  EXPECT_EQ(refused.exitStatus, 93);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.txt", "prog"}));
  ASSERT_EQ(RunGleantxt({"-r", "a.txt", "./-"}, dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.Read("-"), out.output);
}

}  // namespace
}  // namespace gleantxt::e2e

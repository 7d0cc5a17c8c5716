// Option words read as getopt reads them, and an option table without two
// rows of one name or letter.

#include "driver/Options.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "errors/Failure.h"
#include "text/AsciiCase.h"

namespace gleantxt {
namespace {

// A table with what the program's own has not yet: options that take a
// value, a short one and a long one. The options it names stand in as tags.
constexpr std::array kTable = {
    OptionRow{"target-directory", 't', true, Option::kHelp},
    OptionRow{"verbose", 'v', false, Option::kVersion},
    OptionRow{"version", '\0', false, Option::kVersion},
    OptionRow{"utf8", '\0', false, Option::kUtf8},
};

std::vector<Word> Words(const std::vector<std::string>& arguments) { return ArgumentWords(arguments); }

// What reading the first word gave: each option with its value as typed,
// then where reading stopped; or the subject of the refusal.
std::string Read(const std::vector<std::string>& arguments) {
  const std::vector<Word> words = Words(arguments);
  std::size_t at = 0;
  try {
    std::string read;
    for (const TakenOption& taken : ReadOptionWord(kTable, words, at)) {
      read += std::to_string(static_cast<int>(taken.option)) + "[" + taken.value.typed + "|" + taken.value.upper + "]";
    }
    return read + " next " + std::to_string(at + 1);
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::kInvalidSwitch);
    return "refused: " + failure.subject;
  }
}

struct ReadCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string read;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class OptionWordTest : public testing::TestWithParam<ReadCase> {};

TEST_P(OptionWordTest, ReadsAsGetoptDoes) { EXPECT_EQ(Read(GetParam().arguments), GetParam().read); }

INSTANTIATE_TEST_SUITE_P(
    Forms, OptionWordTest,
    testing::Values(
        ReadCase{"LongName", {"--verbose", "x"}, "1[|] next 1"},
        ReadCase{"LongNameInAnyCase", {"--VerBose"}, "1[|] next 1"},
        ReadCase{"LongValueAfterEquals", {"--target-directory=Out Dir", "x"}, "0[Out Dir|OUT DIR] next 1"},
        ReadCase{"LongValueMayHoldEquals", {"--target-directory=a=b"}, "0[a=b|A=B] next 1"},
        ReadCase{"LongValueMayBeEmpty", {"--target-directory=", "x"}, "0[|] next 1"},
        ReadCase{"LongValueInTheNextWord", {"--target-directory", "Out", "x"}, "0[Out|OUT] next 2"},
        // As with getopt, the next word is the value whatever it looks like.
        ReadCase{"NextWordIsTheValueEvenADash", {"--target-directory", "--", "x"}, "0[--|--] next 2"},
        ReadCase{"Letter", {"-v"}, "1[|] next 1"},
        ReadCase{"LetterInEitherCase", {"-V"}, "1[|] next 1"},
        ReadCase{"LetterValueInTheWord", {"-tOut"}, "0[Out|OUT] next 1"},
        ReadCase{"LetterValueInTheNextWord", {"-t", "Out"}, "0[Out|OUT] next 2"},
        ReadCase{"Cluster", {"-vv"}, "1[|]1[|] next 1"},
        ReadCase{"ClusterEndingInAValue", {"-vtOut"}, "1[|]0[Out|OUT] next 1"},
        ReadCase{"ClusterValueInTheNextWord", {"-vt", "Out"}, "1[|]0[Out|OUT] next 2"},
        ReadCase{"LetterTakesTheRestOfTheCluster", {"-tv"}, "0[v|V] next 1"},
        // Cut short where no other name begins so, as getopt takes them.
        ReadCase{"LongNameCutShort", {"--verb"}, "1[|] next 1"},
        ReadCase{"LongNameCutShortWithAValue", {"--target=Out"}, "0[Out|OUT] next 1"},
        ReadCase{"LongNameCutShortValueNext", {"--TARGET-DIR", "Out"}, "0[Out|OUT] next 2"},
        ReadCase{"OneLetterOfALongName", {"--u"}, "2[|] next 1"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refusals, OptionWordTest,
    testing::Values(
        // One edit away: a byte put in, left out, changed, or two swapped.
        ReadCase{"ByteTooMany", {"--utf-8"}, "refused: --utf-8 (did you mean --utf8?)"},
        ReadCase{"ByteLeftOut", {"--verbse"}, "refused: --verbse (did you mean --verbose?)"},
        ReadCase{"ByteChanged", {"--verbosa"}, "refused: --verbosa (did you mean --verbose?)"},
        ReadCase{"BytesSwapped", {"--vebrose"}, "refused: --vebrose (did you mean --verbose?)"},
        ReadCase{"OneDashTooFew", {"-utf8"}, "refused: -utf8 (did you mean --utf8?)"},
        ReadCase{"AsTypedAndInAnyCase", {"--UTF-8"}, "refused: --UTF-8 (did you mean --utf8?)"},
        ReadCase{"HintFromTheNameBeforeEquals", {"--target-directori=x"},
                 "refused: --target-directori=x (did you mean --target-directory?)"},
        // Two edits or more: no guess.
        ReadCase{"TwoEditsAway", {"--utf_8x"}, "refused: --utf_8x"},
        ReadCase{"APrefixOfTwoNames", {"--v"}, "refused: --v (ambiguous: --verbose, --version)"},
        ReadCase{"APrefixOfTwoNamesWithAValue", {"--v=1"}, "refused: --v=1 (ambiguous: --verbose, --version)"},
        ReadCase{"MoreThanTheName", {"--verbosely"}, "refused: --verbosely"},
        ReadCase{"EmptyName", {"--=x"}, "refused: --=x"},
        // cp and mv read -T as "no target folder": not taken for -t.
        ReadCase{"CapitalT", {"-T", "out"}, "refused: -T (did you mean -t DIR?)"},
        ReadCase{"CapitalTInACluster", {"-vT", "out"}, "refused: -vT (did you mean -t DIR?)"},
        ReadCase{"UnknownLetter", {"-o", "out.txt"}, "refused: -o"},
        ReadCase{"UnknownLetterInACluster", {"-vx"}, "refused: -vx"},
        ReadCase{"ValueForAnOptionWithout", {"--utf8=yes"}, "refused: --utf8=yes (--utf8 takes no value)"},
        ReadCase{"LongValueMissing", {"--target-directory"}, "refused: --target-directory (--target-directory needs a value)"},
        ReadCase{"LetterValueMissing", {"-vt"}, "refused: -vt (-t needs a value)"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// What a refusal names of an option: as typed, with the word that gave its
// value when that was the next one.
TEST(OptionWordTest, KeepsEachOptionAsTyped) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> typed;
  };
  const std::vector<Case> cases = {
      {{"--target=Out"}, {"--target=Out"}},
      {{"--target-directory", "Out"}, {"--target-directory Out"}},
      {{"-tOut"}, {"-tOut"}},
      {{"-Vt", "Out"}, {"-Vt", "-Vt Out"}},
      {{"--VERB"}, {"--VERB"}},
  };
  for (const Case& c : cases) {
    const std::vector<Word> words = Words(c.arguments);
    std::size_t at = 0;
    std::vector<std::string> typed;
    for (const TakenOption& taken : ReadOptionWord(kTable, words, at)) typed.push_back(taken.typed);
    EXPECT_EQ(typed, c.typed) << c.arguments[0];
  }
}

// The words that are options at all: "-" is a name (the standard streams),
// "--" ends the options.
TEST(OptionWordTest, OnlyADashWithMoreIsAnOptionWord) {
  EXPECT_TRUE(IsOptionWord("-h"));
  EXPECT_TRUE(IsOptionWord("--help"));
  EXPECT_TRUE(IsOptionWord("---"));
  EXPECT_FALSE(IsOptionWord("-"));
  EXPECT_FALSE(IsOptionWord("--"));
  EXPECT_FALSE(IsOptionWord(""));
  EXPECT_FALSE(IsOptionWord("a-h"));
}

// Each name and letter of the program's own table is found by one row only.
TEST(OptionTableTest, NamesAndLettersAreUnique) {
  const auto table = OptionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].name, table[j].name);
      if (table[i].letter != '\0') {
        EXPECT_NE(UpperCase(table[i].letter), UpperCase(table[j].letter)) << table[i].name;
      }
    }
  }
}

}  // namespace
}  // namespace gleantxt

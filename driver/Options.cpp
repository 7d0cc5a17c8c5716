#include "driver/Options.h"

#include <array>
#include <string>

#include "errors/Failure.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

// Adding an option: a row here (its long name, its letter or '\0', whether
// it takes a value, the value's name and its line of --help), then its case
// in Driver::Take and its entry in the manual page. --help lists the rows in
// this order.
constexpr std::array kOptions = {
    OptionRow{"help", 'h', false, Option::kHelp, {}, "display this help and exit"},
    OptionRow{"version", '\0', false, Option::kVersion, {}, "display the version, copyright, licence and exit"},
    OptionRow{"utf8", '\0', false, Option::kUtf8, {}, "write the text in UTF-8, each line ended by LF"},
    OptionRow{"target-directory", 't', true, Option::kTarget, "DIR", "convert every program among the sources into DIR"},
    OptionRow{"jobs", 'j', true, Option::kJobs, "N", "with -t: N conversions at once (default: CPUs)"},
    OptionRow{"verbose", 'v', false, Option::kVerbose, {}, "with -t: list each source and its text, sum up"},
    OptionRow{"stdout", 'c', false, Option::kStdout, {}, "write the text of one source to standard output"},
    OptionRow{"to-program", 'r', false, Option::kToProgram, {}, "turn texts back into programs"},
    OptionRow{"textconv", '\0', false, Option::kTextconv, {}, "as -c, a file of no text as kind, size, SHA-256"},
    OptionRow{"dos", '\0', false, Option::kDos, {}, "with -t, -c, -r: the DOS bytes, CR LF, not UTF-8"},
    OptionRow{"fsync", '\0', false, Option::kFsync, {}, "flush each file to disk before it takes its name"},
};

// Whether an upper-case word spells a lower-case name, letters in either case.
bool Spells(std::string_view upper, std::string_view name) {
  if (upper.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper[i] != UpperCase(name[i])) return false;
  }
  return true;
}

bool Begins(std::string_view name, std::string_view upper) {
  return upper.size() <= name.size() && Spells(upper, name.substr(0, upper.size()));
}

// Letters that GNU's tools give a meaning of their own, which the program
// must not guess at by reading them in the other case: cp -T and mv -T mean
// "DIR is the destination itself, no folder to put it in".
struct RefusedLetter {
  char typed;
  std::string_view hint;
};
constexpr std::array kRefusedLetters = {
    RefusedLetter{'T', " (did you mean -t DIR?)"},
};

// One byte put in, left out or changed, or two neighbours swapped: the
// mistypes a hint is worth giving for.
bool WithinOneEdit(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > 1) return false;
  std::size_t at = 0;
  while (at < b.size() && a[at] == b[at]) ++at;
  if (at == b.size()) return true;
  if (a.size() != b.size()) return a.substr(at + 1) == b.substr(at);
  if (a.substr(at + 1) == b.substr(at + 1)) return true;
  return at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at] && a.substr(at + 2) == b.substr(at + 2);
}

// The long option an unknown word was probably meant as; the word's own
// spelling of a name goes before any '='.
std::string Hint(std::span<const OptionRow> table, std::string_view upper) {
  upper = upper.substr(0, upper.find('='));
  for (const OptionRow& row : table) {
    const std::string meant = "--" + std::string(row.name);
    if (WithinOneEdit(upper, UpperCased(meant))) return " (did you mean " + meant + "?)";
  }
  return "";
}

[[noreturn]] void Refuse(const Word& word, std::string_view why) {
  RaiseError(code::kInvalidSwitch, word.typed + std::string(why));
}

std::string OptionName(const OptionRow& row, bool longForm) {
  return longForm ? "--" + std::string(row.name) : std::string{'-', row.letter};
}

// The option of a long word: the one it spells, else the one it begins.
const OptionRow& LongOption(std::span<const OptionRow> table, const Word& word, std::string_view name) {
  const OptionRow* begun = nullptr;
  std::size_t begunCount = 0;
  std::string begunNames;
  for (const OptionRow& row : table) {
    if (Spells(name, row.name)) return row;
    if (name.empty() || !Begins(row.name, name)) continue;
    begunNames += std::string(begunCount == 0 ? "" : ", ") + OptionName(row, true);
    begun = &row;
    ++begunCount;
  }
  if (begunCount == 0) Refuse(word, Hint(table, word.upper));
  if (begunCount > 1) Refuse(word, " (ambiguous: " + begunNames + ")");
  return *begun;
}

// The value of an option that needs one and has none in its own word.
TakenOption ValueInNextWord(const OptionRow& row, bool longForm, std::span<const Word> words, std::size_t& at) {
  if (at + 1 >= words.size()) Refuse(words[at], " (" + OptionName(row, longForm) + " needs a value)");
  const Word& word = words[at];
  const Word& value = words[++at];
  return {row.option, value, word.typed + " " + value.typed};
}

Word Tail(const Word& word, std::size_t from) { return Word{word.upper.substr(from), word.typed.substr(from)}; }

}  // namespace

std::span<const OptionRow> OptionTable() { return kOptions; }

bool IsOptionWord(std::string_view word) { return word.size() > 1 && word[0] == '-' && word != "--"; }

std::vector<TakenOption> ReadOptionWord(std::span<const OptionRow> table, std::span<const Word> words,
                                        std::size_t& at) {
  const Word& word = words[at];
  if (word.upper[1] == '-') {
    const std::size_t equals = word.upper.find('=');
    const OptionRow& row = LongOption(table, word, std::string_view(word.upper).substr(2, equals - 2));
    if (!row.takesValue) {
      if (equals != std::string::npos) Refuse(word, " (" + OptionName(row, true) + " takes no value)");
      return {{row.option, {}, word.typed}};
    }
    if (equals != std::string::npos) return {{row.option, Tail(word, equals + 1), word.typed}};
    return {ValueInNextWord(row, true, words, at)};
  }
  // Letters, one option each, until one that takes a value takes the rest.
  std::vector<TakenOption> taken;
  for (std::size_t letter = 1; letter < word.upper.size(); ++letter) {
    for (const RefusedLetter& refused : kRefusedLetters) {
      if (word.typed[letter] == refused.typed) Refuse(word, refused.hint);
    }
    const OptionRow* found = nullptr;
    for (const OptionRow& row : table) {
      if (row.letter != '\0' && UpperCase(row.letter) == word.upper[letter]) found = &row;
    }
    if (found == nullptr) Refuse(word, Hint(table, word.upper));
    if (!found->takesValue) {
      taken.push_back({found->option, {}, word.typed});
      continue;
    }
    if (letter + 1 < word.upper.size()) {
      taken.push_back({found->option, Tail(word, letter + 1), word.typed});
    } else {
      taken.push_back(ValueInNextWord(*found, false, words, at));
    }
    break;
  }
  return taken;
}

}  // namespace gleantxt

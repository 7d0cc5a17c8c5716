#pragma once
// The options of today's hosts, in the form getopt users know: --name,
// --name=value or --name value for one that takes a value, -l, -lvalue or
// -l value, and letters clustered (-ab). They hold before "--", wherever
// they stand among the names and the DOS switches.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ArgumentWords.h"

namespace gleantxt {

enum class Option {
  kHelp,     // the help of today's hosts
  kVersion,  // the version, copyright and licence
  kUtf8,     // the text in UTF-8, lines ended by LF
  kTarget,   // -t DIR: every program among the sources, its text into DIR
  kJobs,     // -j N: up to N conversions at once
  kVerbose,  // -v: each source and its destination, and the summary
  kStdout,   // -c: the text of one source on standard output
  kDos,      // the DOS form's bytes in the forms that default to UTF-8
  kToProgram,  // -r: texts back into programs
  kTextconv,   // as -c, for git: a file of no text as one line of what it is
  kFsync,      // each file flushed to its disk before it takes its name
};

struct OptionRow {
  std::string_view name;  // the long name, after "--", in lower case
  char letter;            // the short letter, lower case; '\0' for none
  bool takesValue;
  Option option;
  // What --help shows: the value's name (for one that takes a value) and
  // what the option does, as a phrase of the help's column.
  std::string_view valueName = {};
  std::string_view help = {};
};

// Every option of the program. Adding one is a row there (Options.cpp) and a
// case for it in Driver::Take; --help lists it from the row, and its entry
// in the manual page goes with it.
std::span<const OptionRow> OptionTable();

// One option met on the command line, with its value when it takes one
// (in the case typed and in upper case, as every word has it).
struct TakenOption {
  Option option;
  Word value;
  // The option as the user typed it, for a refusal to name: its word, and
  // after a blank the next word when that gave the value ("-j 0").
  std::string typed;
};

// A word that begins with '-' and holds more than that is an option word,
// "--" apart, which ends the options.
bool IsOptionWord(std::string_view word);

// Reads the option word at words[at]: the options it names, in order. An
// option that takes a value takes the rest of its word (after '=' for a
// long name) or else the next word, and then `at` moves onto that word.
// Names and letters match in either case, and a long name may be cut short
// where no other name begins the same way (--target, --verb), as getopt
// takes it. A word that names no option, or more than one, gives a value to
// one that takes none or lacks one that is needed raises 78, naming the
// word as typed, with the option meant when one is a single edit away; -T,
// which GNU cp and mv read as "no target folder", is refused rather than
// taken for -t.
std::vector<TakenOption> ReadOptionWord(std::span<const OptionRow> table, std::span<const Word> words,
                                        std::size_t& at);

}  // namespace gleantxt

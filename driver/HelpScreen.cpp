/*
 * Builds the help and version texts as lists of lines, leaving it to the caller to end and write
 * them. The option rows come from the table passed in, while the usage forms, the switches and the
 * fixed sentences are constants. The options and the switches are each measured first and laid out
 * second, since the widest form of a block decides where its help texts begin.
 */
#include "driver/HelpScreen.h"

#include <algorithm>

namespace gleantxt {

namespace {

constexpr std::string_view kProgram = "gleantxt";

// What the program does, after the Usage: lines.
constexpr std::array<std::string_view, 8> kPurpose = {
    "Convert a Psion OPL32 program, as the Program editor saves it, to plain text:",
    "one line for each paragraph, ended CR LF, its bytes as the Psion stored them.",
    "A SOURCE of - is standard input, a DESTINATION of - standard output.",
    "--to-program turns a text back into the program, as the editor saves it;",
    "a TEXT of - (or none, with --stdout) is standard input.",
    "With -t, a SOURCE or TEXT of - is a file of that name, as cp takes it.",
    "-t, --stdout and --to-program -t read a zipped backup (.zip) as the folder",
    "it holds; --to-program --stdout reads none.",
};

// After the table's options; "--" is no option of the table, it ends them.
constexpr std::string_view kEndOfOptions = "    --";
constexpr std::string_view kEndOfOptionsHelp = "end the options: every word after it is a name";

struct SwitchLine {
  std::string_view form;
  std::string_view help;
};
constexpr std::array kSwitches = {
    SwitchLine{"/H, /?", "display the DOS tool's help screen and exit"},
    SwitchLine{"/Bn", "read the source in blocks of n bytes (default 1024, max 32767)"},
};

constexpr std::array<std::string_view, 2> kClosing = {
    "Exit status: 0 when nothing was lost, else the number of the failure.",
    "Full documentation: man gleantxt",
};

// A row without a letter gets four blanks, the length of "-h, ", so that the long names line up.
// With letter t, name target-directory and value DIR the form is "-t, --target-directory=DIR", 26
// characters.
std::string OptionForm(const OptionRow& row) {
  std::string form = row.letter != '\0' ? std::string{'-', row.letter, ',', ' '} : std::string(4, ' ');
  form.append("--").append(row.name);
  if (row.takesValue) form.append("=").append(row.valueName);
  return form;
}

// "  FORM  HELP", every help of a block beginning in one column.
std::string Column(std::string_view form, std::string_view help, std::size_t width) {
  // The width must be at least the form's size, or the unsigned subtraction wraps to a huge count.
  // For "/Bn" in a width of 6 it adds 6 - 3 + 2 = 5 blanks, so the help begins after 10
  // characters.
  std::string line = "  " + std::string(form);
  line.append(width - form.size() + 2, ' ');
  return line + std::string(help);
}

}  // namespace

std::vector<std::string> HostsHelp(std::span<const OptionRow> options) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kUsageForms.size(); ++i) {
    // Both prefixes are seven characters long, which keeps the program's name in one column.
    lines.push_back(std::string(i == 0 ? "Usage: " : "  or:  ") + std::string(kProgram) + " " +
                    std::string(kUsageForms[i]));
  }
  lines.insert(lines.end(), kPurpose.begin(), kPurpose.end());

  // Starts from the "--" line, which is no row of the table but shares its column.
  std::size_t width = kEndOfOptions.size();
  for (const OptionRow& row : options) width = std::max(width, OptionForm(row).size());
  lines.emplace_back();
  lines.emplace_back("Options, anywhere before --, in either letter case but -T, long ones cut short:");
  for (const OptionRow& row : options) lines.push_back(Column(OptionForm(row), row.help, width));
  lines.push_back(Column(kEndOfOptions, kEndOfOptionsHelp, width));

  // Measured afresh, so the long option names don't push the switches' help to the right.
  width = 0;
  for (const SwitchLine& line : kSwitches) width = std::max(width, line.form.size());
  lines.emplace_back();
  lines.emplace_back("DOS switches, anywhere before --, in either letter case:");
  for (const SwitchLine& line : kSwitches) lines.push_back(Column(line.form, line.help, width));
  lines.emplace_back();
  lines.insert(lines.end(), kClosing.begin(), kClosing.end());
  return lines;
}

std::vector<std::string> VersionText(std::string_view version) {
  return {
      std::string(kProgram) + " " + std::string(version),
      "Copyright (c) 2026 The gleantxt developers",
      "MIT License: free to use, copy, change and pass on, with no warranty.",
  };
}

}  // namespace gleantxt

// The manual page's DIAGNOSTICS section against the texts the program writes,
// so that neither can change without the other.
//
// In that section every .It line names one console text: Li introduces its
// fixed words and Ar what varies (a word of the command line, the failure's
// text, the address). Nothing else there is an .It line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "errors/ErrorReporter.h"
#include "errors/Messages.h"
#include "support/FakePlatform.h"

namespace gleantxt {
namespace {

// Stands for an Ar argument in the shape of an item.
constexpr std::string_view kVaries = "{}";

struct Item {
  int line;
  std::string shape;  // the rendered words, each Ar argument as kVaries
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of an mdoc argument as it is printed. A bare '-' would print as a
// hyphen rather than the program's hyphen-minus, so it counts as a fault.
std::optional<std::string> Unescape(std::string_view argument, std::string& fault) {
  std::string text;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char byte = argument[i];
    if (byte == '-') {
      fault = "bare '-' (write \\-)";
      return std::nullopt;
    }
    if (byte != '\\') {
      text += byte;
      continue;
    }
    const std::string_view rest = argument.substr(i + 1);
    if (rest.starts_with("-")) {
      text += '-';
      i += 1;
    } else if (rest.starts_with("&")) {
      i += 1;
    } else if (rest.starts_with("e")) {
      text += '\\';
      i += 1;
    } else if (rest.starts_with("(dq")) {
      text += '"';
      i += 3;
    } else if (rest.starts_with("(aq")) {
      text += '\'';
      i += 3;
    } else {
      fault = "unknown escape \\" + std::string(rest.substr(0, 3));
      return std::nullopt;
    }
  }
  return text;
}

// Splits the arguments of a macro line: blanks separate them, and a double
// quote holds blanks inside one.
std::vector<std::string> Arguments(std::string_view rest) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (rest[i] == '"') {
      const std::size_t close = rest.find('"', i + 1);
      argument = std::string(rest.substr(i + 1, close - i - 1));
      i = close == std::string_view::npos ? rest.size() : close + 1;
      arguments.push_back("\"" + argument);  // marked: never a macro name
      continue;
    }
    const std::size_t blank = rest.find(' ', i);
    arguments.emplace_back(rest.substr(i, blank - i));
    i = blank == std::string_view::npos ? rest.size() : blank;
  }
  return arguments;
}

// The shape of an .It line, or a description of what makes it unreadable.
std::string ShapeOf(std::string_view rest, std::string& fault) {
  std::vector<std::string> words;
  enum class Mode { kNone, kLiteral, kVarying } mode = Mode::kNone;
  for (const std::string& argument : Arguments(rest)) {
    if (argument == "Li") {
      mode = Mode::kLiteral;
      continue;
    }
    if (argument == "Ar") {
      mode = Mode::kVarying;
      continue;
    }
    if (argument.size() == 2 && std::isupper(static_cast<unsigned char>(argument[0])) &&
        std::islower(static_cast<unsigned char>(argument[1]))) {
      fault = "macro " + argument + " in a message item (only Li and Ar)";
      return {};
    }
    if (mode == Mode::kNone) {
      fault = "a message item must start with Li or Ar";
      return {};
    }
    if (mode == Mode::kVarying) {
      words.emplace_back(kVaries);
      continue;
    }
    const std::string_view raw = argument.starts_with('"') ? std::string_view(argument).substr(1) : argument;
    const std::optional<std::string> text = Unescape(raw, fault);
    if (!text) return {};
    words.push_back(*text);
  }
  std::string shape;
  for (const std::string& word : words) {
    if (!shape.empty()) shape += ' ';
    shape += word;
  }
  return shape;
}

class ManPageTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> lines = ReadLines(GLEANTXT_MAN_PAGE);
    ASSERT_FALSE(lines.empty()) << "cannot read " << GLEANTXT_MAN_PAGE;
    bool inside = false;
    bool seen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.starts_with(".Sh ")) {
        inside = line == ".Sh DIAGNOSTICS";
        seen = seen || inside;
        continue;
      }
      if (!inside || !line.starts_with(".It")) continue;
      std::string fault;
      const std::string shape = ShapeOf(std::string_view(line).substr(3), fault);
      EXPECT_TRUE(fault.empty()) << "line " << i + 1 << ": " << fault << "\n  " << line;
      if (fault.empty()) items_.push_back(Item{static_cast<int>(i + 1), shape});
    }
    ASSERT_TRUE(seen) << "no DIAGNOSTICS section";
  }

  bool Lists(const std::string& shape) const {
    for (const Item& item : items_) {
      if (item.shape == shape) return true;
    }
    return false;
  }

  std::vector<Item> items_;
};

// The shape of a fallback line on the page: without the word that follows
// when the failure concerns one, and without the line end.
std::string FallbackShape(ErrorCode code) {
  std::string text = FallbackText(code, {});
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  return text;
}

// The shape a row's message has on the page: its text, then the word it
// names; or its fallback line.
std::string RowShape(const MessageRow& row) {
  if (row.message.empty()) return FallbackShape(row.code);
  if (row.appended == Appended::kNothing) return std::string(row.message);
  // The bare form is the message alone, the other its subject after a dash.
  if (row.appended == Appended::kSubjectWhenGiven) return std::string(row.message) + " - " + std::string(kVaries);
  // The blank that ends the text is the blank between the page's words.
  std::string text(row.message);
  if (text.ends_with(' ')) text.pop_back();
  return text + " " + std::string(kVaries);
}

// What a last-resort report writes, taken from the reporter itself.
std::string LastResortLine(ErrorCode code) {
  FakePlatform platform;
  ErrorReporter reporter(platform);
  // Unarmed, so the report cannot use the message table.
  reporter.Report(Failure{code, Here(), {}});
  return platform.errors;
}

std::string RegexQuote(std::string_view text) {
  std::string quoted;
  for (char byte : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(byte) != std::string_view::npos) quoted += '\\';
    quoted += byte;
  }
  return quoted;
}

// The page's form of the last-resort report as a pattern: the failure's text
// in the first varying place, four and four hexadecimal digits in the second.
std::optional<std::regex> LastResortPattern(const std::string& shape, std::string_view text) {
  const std::size_t first = shape.find(kVaries);
  if (first != 0) return std::nullopt;
  const std::size_t second = shape.find(kVaries, first + kVaries.size());
  if (second == std::string::npos || second + kVaries.size() != shape.size()) return std::nullopt;
  const std::string middle = shape.substr(kVaries.size(), second - kVaries.size());
  return std::regex("\r\n" + RegexQuote(text) + RegexQuote(middle) + "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
}

TEST_F(ManPageTest, ListsEveryMessageTheProgramWrites) {
  for (const MessageRow& row : MessageTable()) {
    EXPECT_TRUE(Lists(RowShape(row))) << "the page lacks the message of code " << row.code << ": \""
                                      << RowShape(row) << "\"";
    const std::string_view lastResort = LastResortText(row.code);
    EXPECT_TRUE(Lists(std::string(lastResort))) << "the page lacks the last-resort text \"" << lastResort << "\"";
  }
  for (std::string_view text : {kRequiresDosText, kOutOfMemoryText, kPauseText}) {
    EXPECT_TRUE(Lists(std::string(text))) << "the page lacks \"" << text << "\"";
  }
  const std::string leftOut = LeftOutText(kVaries, kVaries);
  EXPECT_TRUE(Lists(leftOut)) << "the page lacks the warning \"" << leftOut << "\"";
}

TEST_F(ManPageTest, ShowsTheLastResortReportAsTheProgramWritesIt) {
  int forms = 0;
  for (const Item& item : items_) {
    if (!item.shape.starts_with(kVaries)) continue;
    ++forms;
    for (const MessageRow& row : MessageTable()) {
      const std::optional<std::regex> pattern = LastResortPattern(item.shape, LastResortText(row.code));
      ASSERT_TRUE(pattern) << "line " << item.line << ": the form needs the text first and the address last";
      const std::string written = LastResortLine(row.code);
      EXPECT_TRUE(std::regex_match(written, *pattern))
          << "line " << item.line << " shows \"" << item.shape << "\"; the program writes \"" << written << "\"";
    }
  }
  EXPECT_EQ(forms, 1) << "the page should show the form of the last-resort report once";
}

TEST_F(ManPageTest, NamesNoMessageTheProgramDoesNotHave) {
  std::vector<std::string> known;
  for (const MessageRow& row : MessageTable()) {
    known.push_back(RowShape(row));
    known.emplace_back(LastResortText(row.code));
  }
  for (std::string_view text : {kRequiresDosText, kOutOfMemoryText, kPauseText}) known.emplace_back(text);
  known.push_back(LeftOutText(kVaries, kVaries));

  for (const Item& item : items_) {
    if (std::find(known.begin(), known.end(), item.shape) != known.end()) continue;
    if (item.shape.starts_with(kVaries)) continue;  // the last-resort form, checked on its own
    ADD_FAILURE() << "line " << item.line << ": the program writes no message \"" << item.shape << "\"";
  }
}

// The sections in the order man-pages(7) gives, the messages standing where
// it puts ERRORS, and none of those a reader looks for missing.
TEST(ManPageSectionsTest, FollowTheOrderOfManPages) {
  const std::vector<std::string> order = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                          "EXIT STATUS", "DIAGNOSTICS", "ENVIRONMENT", "FILES",
                                          "NOTES",       "BUGS",     "EXAMPLES",    "AUTHORS",
                                          "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"};
  std::vector<std::string> sections;
  for (const std::string& line : ReadLines(GLEANTXT_MAN_PAGE)) {
    if (line.starts_with(".Sh ")) sections.push_back(line.substr(4));
  }
  std::size_t last = 0;
  for (const std::string& section : sections) {
    const auto at = std::find(order.begin(), order.end(), section);
    ASSERT_NE(at, order.end()) << "a section man-pages(7) does not place: " << section;
    const std::size_t place = static_cast<std::size_t>(at - order.begin());
    EXPECT_GE(place, last) << section << " stands after a section that man-pages(7) puts later";
    last = place;
  }
  for (const char* needed : {"ENVIRONMENT", "REPORTING BUGS", "SEE ALSO", "EXIT STATUS"}) {
    EXPECT_NE(std::find(sections.begin(), sections.end(), needed), sections.end()) << "no " << needed;
  }
}

// A merge that was committed with its conflict still in it leaves both sides
// and the markers on the page a user reads; mandoc prints them as text.
TEST(DocumentsTest, HoldNoConflictMarkers) {
  for (const char* name : {"man/gleantxt.1", "README.md", "ARCHITECTURE.md", "CHANGELOG.md", "bench/README.md"}) {
    const std::string path = std::string(GLEANTXT_SOURCE_DIR) + "/" + name;
    const std::vector<std::string> lines = ReadLines(path);
    EXPECT_FALSE(lines.empty()) << "cannot read " << path;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const bool marker = line.starts_with("<<<<<<< ") || line.starts_with(">>>>>>> ") || line == "=======";
      EXPECT_FALSE(marker) << name << ":" << i + 1 << ": a conflict marker: " << line;
    }
  }
}

}  // namespace
}  // namespace gleantxt

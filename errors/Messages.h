#pragma once
// Every text the program can show about a failure, in one place, so that the
// manual page can be checked against it.

#include <span>
#include <string>
#include <string_view>

#include "errors/Failure.h"

namespace gleantxt {

// What a table message appends to its text: nothing, or the failure's
// subject, the command-line word of the file or switch that failed.
enum class Appended { kNothing, kSubject };

struct MessageRow {
  ErrorCode code;
  std::string_view text;
  Appended appended;
};

// The codes with a message of their own; every other code takes the
// fallback form.
std::span<const MessageRow> MessageTable();

// The few plain words that say what a code without a message of its own
// means, for its fallback line.
struct ReasonRow {
  ErrorCode code;
  std::string_view reason;
};
std::span<const ReasonRow> ReasonTable();

// "Error", a blank where a sign would stand, the digits, a blank; then a
// dash and the code's reason, and a dash and the subject when there is one;
// then the line end.
std::string FallbackText(ErrorCode code, std::string_view subject);

// A failure's message without its line end: its table text and what that
// appends, else the fallback. With alwaysNamed, a table text that names
// nothing is followed by " - " and the subject, so that among many files
// every line tells which one failed.
std::string MessageText(const Failure& failure, bool alwaysNamed = false);

struct LastResortRow {
  ErrorCode code;
  std::string_view text;
};
std::span<const LastResortRow> LastResortTable();
// The last-resort text for a code; codes without a row share one text.
std::string_view LastResortText(ErrorCode code);

// The warning after a conversion to UTF-8 that left bytes out (pictures,
// bytes Windows-1252 leaves undefined): how many, and the source word.
std::string LeftOutText(std::string_view count, std::string_view source);

inline constexpr std::string_view kRequiresDosText = "Requires DOS 2.10 or later";
inline constexpr std::string_view kOutOfMemoryText = "Out of memory";
inline constexpr std::string_view kPauseText = "Hit any key to return to system";

}  // namespace gleantxt

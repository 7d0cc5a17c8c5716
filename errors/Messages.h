#pragma once
// Every text the program can show about a failure, in one place, so that the
// manual page can be checked against it.

#include <span>
#include <string>
#include <string_view>

#include "errors/Failure.h"

namespace gleantxt {

// What a message of its own appends to its text: nothing, or the failure's
// subject, the command-line word of the file or switch that failed; or, for
// a message complete without it, " - " and the subject when there is one.
enum class Appended { kNothing, kSubject, kSubjectWhenGiven };

// One row for each code the program raises.
struct MessageRow {
  ErrorCode code;
  // The code's message of its own; empty: the code shows its fallback line,
  // "Error", a blank, the digits, a blank, a dash and the reason, then a
  // dash and the subject when there is one.
  std::string_view message;
  Appended appended;
  // The few plain words of the fallback line; empty for a code with a
  // message of its own.
  std::string_view reason;
  // What the last-resort report says of the code; empty: the words every
  // code without a text of its own shares (kUnprintableText).
  std::string_view lastResort;
};

std::span<const MessageRow> MessageTable();
// The code's row; nothing for a code the program never raises.
const MessageRow* FindMessageRow(ErrorCode code);

// The line the reporter writes for a failure, its line end included: the
// code's message, or its fallback line.
std::string MessageLine(ErrorCode code, std::string_view subject);
// The fallback line, line end included; a code without a row has the
// reason kUnknownReason.
std::string FallbackText(ErrorCode code, std::string_view subject);
// The last-resort text for a code.
std::string_view LastResortText(ErrorCode code);

// A failure's line as the forms that recognise programs show it, without a
// line end: the code's message, naming its file also where the DOS form's
// text names none ("Disk full"), since among many files each line tells
// which one. The command line and the browser page show the same words.
std::string FailureLine(const Failure& failure);

// The line for a program cut short whose text was written as far as it
// goes: the failure's line, and what became of the text.
std::string KeptDamagedText(std::string_view source);

// The line -v writes for a file it skipped, and why (what the file is).
std::string SkippedText(std::string_view source, std::string_view why);

// The warning after a conversion to UTF-8 that left bytes out (pictures,
// bytes Windows-1252 leaves undefined): how many, and the source word.
std::string LeftOutText(std::string_view count, std::string_view source);

inline constexpr std::string_view kUnknownReason = "Unknown failure";
inline constexpr std::string_view kUnprintableText = "Unprintable error";
inline constexpr std::string_view kRequiresDosText = "Requires DOS 2.10 or later";
inline constexpr std::string_view kOutOfMemoryText = "Out of memory";
inline constexpr std::string_view kPauseText = "Hit any key to return to system";

}  // namespace gleantxt

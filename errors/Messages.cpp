/*
 * Turns an error code and its subject into the words shown, drawn from one constant table.
 * MessageLine looks up the code's row and hands over to FallbackText when there is no row or its
 * message is empty. FailureLine takes what MessageLine made, strips the line end and adds the
 * subject if it is still missing, while LastResortText reads a column of its own from the same
 * row. Subjects go through VisibleText wherever they join a line, so a line break in a file name
 * comes out as an escape. No state is changed here, so the functions can be called in any order.
 */
#include "errors/Messages.h"

#include <array>

#include "errors/VisibleText.h"
#include "platform/Platform.h"

namespace gleantxt {

namespace {

constexpr Appended kNothing = Appended::kNothing;
constexpr Appended kSubject = Appended::kSubject;
constexpr Appended kSubjectWhenGiven = Appended::kSubjectWhenGiven;

// code, message, what it appends, fallback reason, last-resort text.
constexpr std::array kMessageTable = {
    MessageRow{code::kNegativeBuffer, "", kNothing, "Negative buffer size", ""},
    MessageRow{code::kOverflow, "Overflow - Maybe /B buffer size too large? (max = 32767)", kNothing, "", ""},
    MessageRow{code::kNoRecord, "", kNothing, "No memory to open a file", ""},
    MessageRow{code::kTypeMismatch, "", kNothing, "Buffer size does not fit its type mark", ""},
    MessageRow{code::kOutOfStringSpace, "", kNothing, "Out of memory", "Out of string space"},
    MessageRow{code::kDeviceTimeout, "", kNothing, "Device timeout", "Device timeout"},
    MessageRow{code::kDeviceFault, "", kNothing, "Device fault", "Device fault"},
    MessageRow{code::kOutOfPaper, "", kNothing, "Out of paper", "Out of paper"},
    MessageRow{code::kFileNotFound, "File not found - ", kSubject, "", ""},
    MessageRow{code::kIllegalRole, "", kNothing, "Device cannot be used there", ""},
    MessageRow{code::kFileAlreadyOpen, "File already open - ", kSubject, "", ""},
    MessageRow{code::kDeviceError, "Device I/O error", kNothing, "", "Device I/O error"},
    MessageRow{code::kFileAlreadyExists, "File already exists - ", kSubject, "", ""},
    // Bare for the destination, as DOS wrote it; with the folder for the
    // copy of a source that cannot be positioned.
    MessageRow{code::kDiskFull, "Disk full", kSubjectWhenGiven, "", "Disk full"},
    MessageRow{code::kBadPosition, "", kNothing, "Cannot position the file", ""},
    MessageRow{code::kBadFileName, "Bad file name - ", kSubject, "", ""},
    MessageRow{code::kTooManyFiles, "Too many files", kNothing, "", ""},
    MessageRow{code::kDeviceUnavailable, "", kNothing, "Device unavailable", "Device unavailable"},
    MessageRow{code::kPermissionDenied, "", kNothing, "File in use or write-protected", "Permission denied"},
    MessageRow{code::kDiskNotReady, "", kNothing, "Disk not ready", "Disk not ready"},
    MessageRow{code::kDiskMediaError, "", kNothing, "Disk-media error", "Disk-media error"},
    MessageRow{code::kNeedsDos3, "", kNothing, "Requires DOS 3.0 or later", ""},
    MessageRow{code::kAccessError, "", kNothing, "Access denied", "Path/File access error"},
    MessageRow{code::kPathNotFound, "", kNothing, "Path not found", ""},
    MessageRow{code::kTooFewWords, "Insufficient command line parameters", kNothing, "", ""},
    MessageRow{code::kInvalidSwitch, "Invalid switch - ", kSubject, "", ""},
    MessageRow{code::kParagraphTooLong, "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)",
               kNothing, "", ""},
    MessageRow{code::kTooManyNames, "Too many command line parameters", kNothing, "", ""},
    MessageRow{code::kSourceTruncated, "Source ends before its stated length - ", kSubject, "", ""},
    MessageRow{code::kSourceChanged, "Source changed while it was read - ", kSubject, "", ""},
    MessageRow{code::kNotProgram, "Not a Program editor file - ", kSubject, "", ""},
    MessageRow{code::kSameDestination, "Two sources for one destination - ", kSubject, "", ""},
    MessageRow{code::kNotUtf8, "Not UTF-8 - ", kSubject, "", ""},
    MessageRow{code::kNoPsionCharacter, "Character a program cannot hold - ", kSubject, "", ""},
    MessageRow{code::kTextTooLong, "Text too long for a program - ", kSubject, "", ""},
    MessageRow{code::kTextIsProgram, "Already a Program editor file - ", kSubject, "", ""},
    MessageRow{code::kNotAFolder, "Not a folder - ", kSubject, "", ""},
    MessageRow{code::kIsAFolder, "Is a folder - ", kSubject, "", ""},
    MessageRow{code::kTooManyOpenFiles, "Too many open files", kSubjectWhenGiven, "", ""},
    MessageRow{code::kLinkInTarget, "Symbolic link, not written through - ", kSubject, "", ""},
    MessageRow{code::kNotAPlainFile, "Not a plain file, not replaced - ", kSubject, "", ""},
    MessageRow{code::kNoProgram, "No program found", kSubjectWhenGiven, "", ""},
    MessageRow{code::kDamagedArchive, "Damaged archive - ", kSubject, "", ""},
    MessageRow{code::kEntryOutside, "Archive entry outside its folder, not written - ", kSubject, "", ""},
    MessageRow{code::kEntryIsLink, "Archive entry is a link, not followed - ", kSubject, "", ""},
    MessageRow{code::kEntryTooLarge, "Archive entry too large for a program - ", kSubject, "", ""},
    MessageRow{code::kArchivesNotBuilt, "Archive not read, built without libarchive - ", kSubject, "", ""},
    MessageRow{code::kArchiveNotText, "An archive, not one text - ", kSubject, "", ""},
};

}  // namespace

// The rows behind the span live as long as the program, so a caller may keep it.
std::span<const MessageRow> MessageTable() { return kMessageTable; }

// Searches from the top, so a second row for the same code would never be found. The pointer leads
// into the constant table and stays valid.
const MessageRow* FindMessageRow(ErrorCode code) {
  for (const MessageRow& row : kMessageTable) {
    if (row.code == code) return &row;
  }
  // MessageLine, FallbackText, FailureLine and LastResortText each test for this before they read
  // the row.
  return nullptr;
}

std::string MessageLine(ErrorCode code, std::string_view subject) {
  const MessageRow* row = FindMessageRow(code);
  // An empty message marks a code that has only a reason. The fallback line already carries the
  // subject and the line end, so it is returned as it is.
  if (row == nullptr || row->message.empty()) return FallbackText(code, subject);
  std::string line(row->message);
  // A kSubject message ends in its own dash, so the subject follows directly: "File not found - "
  // becomes "File not found - A.OPL". A kSubjectWhenGiven message holds no dash, which comes with
  // the subject: "Disk full" or "Disk full - A.OPL".
  if (row->appended == Appended::kSubject) line += VisibleText(subject);
  if (row->appended == Appended::kSubjectWhenGiven && !subject.empty()) line += " - " + VisibleText(subject);
  return line + std::string(kDosLineEnd);
}

std::string FallbackText(ErrorCode code, std::string_view subject) {
  const MessageRow* row = FindMessageRow(code);
  std::string text = "Error " + std::to_string(code) + " - ";
  // Rows with a message of their own leave the reason empty, so asking for their fallback line
  // directly gives kUnknownReason, just as a code without a row does.
  text += row != nullptr && !row->reason.empty() ? row->reason : kUnknownReason;
  if (!subject.empty()) {
    text += " - ";
    text += VisibleText(subject);
  }
  return text + std::string(kDosLineEnd);
}

std::string FailureLine(const Failure& failure) {
  std::string text = MessageLine(failure.code, failure.subject);
  if (text.ends_with(kDosLineEnd)) text.resize(text.size() - kDosLineEnd.size());
  const MessageRow* row = FindMessageRow(failure.code);
  // True when MessageLine has dealt with the subject already: the fallback line adds it, and so do
  // kSubject and kSubjectWhenGiven. That leaves the messages with kNothing, so "Too many files"
  // becomes "Too many files - A.OPL" here. Without this test a file not found would be named
  // twice.
  const bool named = row == nullptr || row->message.empty() || row->appended != Appended::kNothing;
  if (!named && !failure.subject.empty()) text += " - " + VisibleText(failure.subject);
  return text;
}

// Returns a view of constant text and builds no string, so it needs no memory even when the lack
// of it is the failure. kOutOfStringSpace gives "Out of string space"; kFileNotFound has nothing
// in that column and gives kUnprintableText.
std::string_view LastResortText(ErrorCode code) {
  const MessageRow* row = FindMessageRow(code);
  return row != nullptr && !row->lastResort.empty() ? row->lastResort : kUnprintableText;
}

// Borrows the wording of a kSourceTruncated failure without raising one; the place from Here()
// only fills the struct and does not show in the text.
std::string KeptDamagedText(std::string_view source) {
  return FailureLine(Failure{code::kSourceTruncated, Here(), std::string(source)}) +
         ": text kept as far as the program goes";
}

// Only the source is escaped: why goes in as given, so it must hold no control bytes.
std::string SkippedText(std::string_view source, std::string_view why) {
  return "Skipped - " + VisibleText(source) + ": " + std::string(why);
}

std::string LeftOutText(std::string_view count, std::string_view source) {
  return "Bytes with no character left out: " + std::string(count) + " - " + VisibleText(source);
}

}  // namespace gleantxt

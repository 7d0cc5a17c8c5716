#include "errors/Messages.h"

#include <array>

namespace gleantxt {

namespace {

constexpr std::array kMessageTable = {
    MessageRow{code::kOverflow, "Overflow - Maybe /B buffer size too large? (max = 32767)", Appended::kNothing},
    MessageRow{code::kFileNotFound, "File not found - ", Appended::kSubject},
    MessageRow{code::kFileAlreadyOpen, "File already open - ", Appended::kSubject},
    MessageRow{code::kFileAlreadyExists, "File already exists - ", Appended::kSubject},
    MessageRow{code::kDeviceError, "Device I/O error", Appended::kNothing},
    MessageRow{code::kDiskFull, "Disk full", Appended::kNothing},
    MessageRow{code::kBadFileName, "Bad file name - ", Appended::kSubject},
    MessageRow{code::kTooManyFiles, "Too many files", Appended::kNothing},
    MessageRow{code::kTooFewWords, "Insufficient command line parameters", Appended::kNothing},
    MessageRow{code::kInvalidSwitch, "Invalid switch - ", Appended::kSubject},
    MessageRow{code::kParagraphTooLong,
               "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)",
               Appended::kNothing},
    MessageRow{code::kTooManyNames, "Too many command line parameters", Appended::kNothing},
    MessageRow{code::kSourceTruncated, "Source ends before its stated length - ", Appended::kSubject},
    MessageRow{code::kSourceChanged, "Source changed while it was read - ", Appended::kSubject},
    MessageRow{code::kNotProgram, "Not a Program editor file - ", Appended::kSubject},
    MessageRow{code::kSameDestination, "Two sources for one destination - ", Appended::kSubject},
};

constexpr std::array kReasonTable = {
    ReasonRow{code::kNegativeBuffer, "Negative buffer size"},
    ReasonRow{code::kNoRecord, "No memory to open a file"},
    ReasonRow{code::kTypeMismatch, "Buffer size does not fit its type mark"},
    ReasonRow{code::kOutOfStringSpace, "Out of memory"},
    ReasonRow{code::kDeviceTimeout, "Device timeout"},
    ReasonRow{code::kDeviceFault, "Device fault"},
    ReasonRow{code::kOutOfPaper, "Out of paper"},
    ReasonRow{code::kIllegalRole, "Device cannot be used there"},
    ReasonRow{code::kBadPosition, "Cannot position the file"},
    ReasonRow{code::kDeviceUnavailable, "Device unavailable"},
    ReasonRow{code::kPermissionDenied, "File in use or write-protected"},
    ReasonRow{code::kDiskNotReady, "Disk not ready"},
    ReasonRow{code::kDiskMediaError, "Disk-media error"},
    ReasonRow{code::kNeedsDos3, "Requires DOS 3.0 or later"},
    ReasonRow{code::kAccessError, "Access denied"},
    ReasonRow{code::kPathNotFound, "Path not found"},
};

constexpr std::array kLastResortTable = {
    LastResortRow{code::kOutOfStringSpace, "Out of string space"}, LastResortRow{code::kDeviceTimeout, "Device timeout"},
    LastResortRow{code::kDeviceFault, "Device fault"},        LastResortRow{code::kOutOfPaper, "Out of paper"},
    LastResortRow{code::kDeviceError, "Device I/O error"},    LastResortRow{code::kDiskFull, "Disk full"},
    LastResortRow{code::kDeviceUnavailable, "Device unavailable"},  LastResortRow{code::kPermissionDenied, "Permission denied"},
    LastResortRow{code::kDiskNotReady, "Disk not ready"},      LastResortRow{code::kDiskMediaError, "Disk-media error"},
    LastResortRow{code::kAccessError, "Path/File access error"},
};

}  // namespace

std::span<const MessageRow> MessageTable() { return kMessageTable; }

std::span<const LastResortRow> LastResortTable() { return kLastResortTable; }

std::span<const ReasonRow> ReasonTable() { return kReasonTable; }

std::string MessageText(const Failure& failure, bool alwaysNamed) {
  for (const MessageRow& row : kMessageTable) {
    if (row.code != failure.code) continue;
    std::string text(row.text);
    if (row.appended == Appended::kSubject) {
      text += failure.subject;
    } else if (alwaysNamed && !failure.subject.empty()) {
      text += " - " + failure.subject;
    }
    return text;
  }
  std::string text = FallbackText(failure.code, failure.subject);
  text.resize(text.size() - 2);
  return text;
}

std::string FallbackText(ErrorCode code, std::string_view subject) {
  std::string text = "Error " + std::to_string(code) + " - ";
  std::string_view reason = "Unknown failure";
  for (const ReasonRow& row : kReasonTable) {
    if (row.code == code) reason = row.reason;
  }
  text += reason;
  if (!subject.empty()) {
    text += " - ";
    text += subject;
  }
  return text + "\r\n";
}

std::string_view LastResortText(ErrorCode code) {
  for (const LastResortRow& row : kLastResortTable) {
    if (row.code == code) return row.text;
  }
  return "Unprintable error";
}

std::string LeftOutText(std::string_view count, std::string_view source) {
  return "Bytes with no character left out: " + std::string(count) + " - " + std::string(source);
}

}  // namespace gleantxt

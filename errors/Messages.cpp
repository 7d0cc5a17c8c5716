#include "errors/Messages.h"

#include <array>

namespace gleantxt {

namespace {

constexpr std::array kMessageTable = {
    MessageRow{code::kOverflow, "Overflow - Maybe /B buffer size too large? (max = 32767)", Appended::kNothing},
    MessageRow{code::kFileNotFound, "File not found - ", Appended::kSubject},
    MessageRow{code::kFileAlreadyOpen, "File already open - ", Appended::kSubject},
    MessageRow{code::kDeviceError, "Device I/O error", Appended::kNothing},
    MessageRow{code::kDiskFull, "Disk full", Appended::kNothing},
    MessageRow{code::kBadFileName, "Bad file name - ", Appended::kSubject},
    MessageRow{code::kTooManyFiles, "Too many files", Appended::kNothing},
    MessageRow{code::kTooFewWords, "Insufficient command line parameters", Appended::kNothing},
    MessageRow{code::kInvalidSwitch, "Invalid switch - ", Appended::kSubject},
    MessageRow{code::kParagraphTooLong,
               "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)",
               Appended::kNothing},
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

std::string FallbackText(ErrorCode code) {
  return "Error " + std::to_string(code) + " ";
}

std::string_view LastResortText(ErrorCode code) {
  for (const LastResortRow& row : kLastResortTable) {
    if (row.code == code) return row.text;
  }
  return "Unprintable error";
}

}  // namespace gleantxt

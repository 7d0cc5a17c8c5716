#include "errors/Messages.h"

#include <array>

namespace gleantxt {

namespace {

constexpr std::array kMessageTable = {
    MessageRow{6, "Overflow - Maybe /B buffer size too large? (max = 32767)", Appended::kNothing},
    MessageRow{53, "File not found - ", Appended::kSourceWord},
    MessageRow{55, "File already open - ", Appended::kSourceWord},
    MessageRow{57, "Device I/O error", Appended::kNothing},
    MessageRow{61, "Disk full", Appended::kNothing},
    MessageRow{64, "Bad file name - ", Appended::kSourceWord},
    MessageRow{67, "Too many files", Appended::kNothing},
    MessageRow{77, "Insufficient command line parameters", Appended::kNothing},
    MessageRow{78, "Invalid switch - ", Appended::kExaminedWord},
    MessageRow{kParagraphTooLong,
               "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)",
               Appended::kNothing},
};

constexpr std::array kLastResortTable = {
    LastResortRow{14, "Out of string space"}, LastResortRow{24, "Device timeout"},
    LastResortRow{25, "Device fault"},        LastResortRow{27, "Out of paper"},
    LastResortRow{57, "Device I/O error"},    LastResortRow{61, "Disk full"},
    LastResortRow{68, "Device unavailable"},  LastResortRow{70, "Permission denied"},
    LastResortRow{71, "Disk not ready"},      LastResortRow{72, "Disk-media error"},
    LastResortRow{75, "Path/File access error"},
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

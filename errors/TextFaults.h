#pragma once
// Why a text cannot become a program, as the failure every form tells: the
// code of the fault's kind and the subject naming the file, the line and
// the column (and the character, where one is to blame).

#include <string_view>

#include "errors/Failure.h"
#include "format/TextParagraphs.h"

namespace gleantxt {

// 90 for bytes that are no UTF-8, 91 for a character a program cannot hold
// (a 0x01 at a line's start among them), 92 for a text past the length a
// program states; shown names the file.
Failure TextFaultFailure(const TextFault& fault, std::string_view shown, RaisePlace where = Here());

}  // namespace gleantxt

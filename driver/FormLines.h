#pragma once
// What the forms that recognise programs write to standard error: whole
// lines ended as today's hosts end them, a failure as its message naming the
// file as it was found.

#include <string>
#include <string_view>

#include "errors/Failure.h"
#include "errors/VisibleText.h"
#include "platform/Platform.h"

namespace gleantxt {

inline void WriteErrorLine(Platform& platform, std::string_view text) {
  // The names in a line are shown, never obeyed by the terminal.
  platform.WriteStandardError(VisibleText(text) + "\n");
}

// The failure's line (FailureLine), unless the failure is a silent one.
void WriteFailureLine(Platform& platform, const Failure& failure);

}  // namespace gleantxt

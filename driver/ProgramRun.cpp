/*
 * Turns a conversion's Failure into a message and an exit status.
 */
#include "driver/ProgramRun.h"

#include "convert/FileConversion.h"
#include "driver/FormLines.h"
#include "errors/Failure.h"

namespace gleantxt {

int WriteProgramFile(Platform& platform, const std::string& text, const std::string& program, LineForm form) {
  try {
    ProgramToFile(platform, text, program, form);
  } catch (const Failure& failure) {
    // Only Failure stops here; any other exception reaches the caller.
    WriteFailureLine(platform, failure);
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

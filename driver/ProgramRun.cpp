#include "driver/ProgramRun.h"

#include "convert/FileConversion.h"
#include "driver/FormLines.h"
#include "driver/StdoutRun.h"
#include "errors/Failure.h"
#include "files/DeviceNames.h"

namespace gleantxt {

int WriteProgramFile(Platform& platform, const std::string& text, const std::string& program, LineForm form) {
  // Standard output, as a DESTINATION of - is; a file of that name is ./-.
  if (IsStandardStream(program)) return WriteProgramToStandardOutput(platform, text, form, false);
  try {
    ProgramToFile(platform, text, program, form);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

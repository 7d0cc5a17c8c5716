#include "driver/ProgramRun.h"

#include <memory>

#include "driver/FormLines.h"
#include "driver/StdoutRun.h"
#include "errors/Failure.h"
#include "files/DeviceNames.h"
#include "files/NormalisePath.h"
#include "files/ProgramOutput.h"
#include "format/ArchiveNames.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

void Write(Platform& platform, const std::string& text, const std::string& program, LineForm form) {
  const std::unique_ptr<TextSource> input = OpenNamedSource(platform, text);
  if (input->ReadHeader()) RaiseError(code::kTextIsProgram, text);
  // Its texts would be one program run into the next, as --stdout says.
  if (IsArchiveStart(input->First())) RaiseError(code::kArchiveNotText, text);
  std::string path;
  try {
    path = NormalisePath(program, platform).path.typed;
  } catch (const Failure& failure) {
    RaiseError(failure.code, program, failure.where);
  }
  WriteProgram(platform, path, program, *input, form, text);
  input->Close();
}

}  // namespace

int WriteProgramFile(Platform& platform, const std::string& text, const std::string& program, LineForm form) {
  // Standard output, as a DESTINATION of - is; a file of that name is ./-.
  if (IsStandardStream(program)) return WriteProgramToStandardOutput(platform, text, form, false);
  try {
    // A device of the DOS form's takes lines, not a program: no file of its
    // name is made in its place (./CONS: is one).
    if (FindDeviceName(UpperCased(program))) RaiseError(code::kIllegalRole, program);
    Write(platform, text, program, form);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

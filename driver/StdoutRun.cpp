#include "driver/StdoutRun.h"

#include "convert/FileConversion.h"
#include "driver/FormLines.h"
#include "errors/Messages.h"

namespace gleantxt {

int WriteToStandardOutput(Platform& platform, const std::string& source, LineForm form, bool textconv) {
  // An entry cut short is told between the texts, as a file cut short is
  // told after its lines.
  const auto tell = [&platform](const FileOutcome& done) {
    if (done.damaged) WriteFailureLine(platform, Failure{code::kSourceTruncated, Here(), done.shown});
    if (done.leftOut > 0) WriteErrorLine(platform, LeftOutText(std::to_string(done.leftOut), done.shown));
  };
  try {
    TextToStandardOutput(platform, source, form, textconv, tell);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    // git gives up on a diff, and on a whole log -p, at a textconv that
    // fails: a program or an archive that an old backup holds damaged has
    // shown all it holds, and its message says the rest.
    if (textconv && (failure.code == code::kSourceTruncated || failure.code == code::kDamagedArchive)) return 0;
    return failure.code;
  }
  return 0;
}

int WriteProgramToStandardOutput(Platform& platform, const std::string& text, LineForm form, bool copyThrough) {
  try {
    ProgramToStandardOutput(platform, text, form, copyThrough);
  } catch (const Failure& failure) {
    WriteFailureLine(platform, failure);
    return failure.code;
  }
  return 0;
}

}  // namespace gleantxt

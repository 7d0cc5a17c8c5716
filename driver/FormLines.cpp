/*
 * Writes a failure's line through WriteErrorLine, so names in it are made visible.
 */
#include "driver/FormLines.h"

#include "errors/Messages.h"

namespace gleantxt {

void WriteFailureLine(Platform& platform, const Failure& failure) {
  if (!failure.silent) WriteErrorLine(platform, FailureLine(failure));
}

}  // namespace gleantxt

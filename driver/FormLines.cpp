#include "driver/FormLines.h"

#include "errors/Messages.h"

namespace gleantxt {

void WriteFailureLine(Platform& platform, const Failure& failure) {
  if (failure.silent) return;
  std::string text = MessageLine(failure.code, failure.subject);
  if (text.ends_with(kDosLineEnd)) text.resize(text.size() - kDosLineEnd.size());
  const MessageRow* row = FindMessageRow(failure.code);
  const bool named = row == nullptr || row->message.empty() || row->appended != Appended::kNothing;
  if (!named && !failure.subject.empty()) text += " - " + VisibleText(failure.subject);
  WriteErrorLine(platform, text);
}

}  // namespace gleantxt

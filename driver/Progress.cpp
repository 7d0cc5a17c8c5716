#include "driver/Progress.h"

#include "driver/FormLines.h"

namespace gleantxt {

namespace {

// Short of the 80 columns of a terminal, so the line never wraps and its
// carriage return always goes back to its start.
constexpr std::size_t kWidth = 79;
// Often enough to look alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{100};

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return GroupedCount(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

Progress::Progress(Platform& platform, std::size_t total, bool summaryAlways)
    : platform_(platform), total_(total), terminal_(platform.IsConsole(2)), summaryAlways_(summaryAlways) {}

void Progress::Clear() {
  if (shownWidth_ == 0) return;
  platform_.WriteStandardError("\r" + std::string(shownWidth_, ' ') + "\r");
  shownWidth_ = 0;
}

void Progress::Line(const std::function<void()>& write) {
  Clear();
  write();
}

void Progress::Done(std::string_view name) {
  ++done_;
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done_ != total_ && now - lastShown_ < kInterval) return;
  lastShown_ = now;
  std::string line = GroupedCount(done_) + " of " + GroupedCount(total_) + " ";
  // The end of a long name tells more than its start.
  const std::size_t room = line.size() < kWidth ? kWidth - line.size() : 0;
  line += name.size() <= room ? std::string(name) : "..." + std::string(name.substr(name.size() - room + 3));
  const std::size_t width = line.size();
  if (width < shownWidth_) line += std::string(shownWidth_ - width, ' ');
  platform_.WriteStandardError("\r" + line);
  shownWidth_ = std::max(width, shownWidth_);
}

void Progress::Finish(std::size_t converted, std::size_t skipped, std::size_t failed) {
  Clear();
  if (terminal_ || summaryAlways_) WriteErrorLine(platform_, SummaryText(converted, skipped, failed));
}

std::string GroupedCount(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string SummaryText(std::size_t converted, std::size_t skipped, std::size_t failed) {
  return "Converted " + Counted(converted, "program", "programs") + ", skipped " +
         Counted(skipped, "other file", "other files") + ", " + GroupedCount(failed) + " failed";
}

}  // namespace gleantxt

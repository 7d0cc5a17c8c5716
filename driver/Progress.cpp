#include "driver/Progress.h"

#include "driver/FormLines.h"
#include "text/RunSummary.h"

namespace gleantxt {

namespace {

// Short of the 80 columns of a terminal, so the line never wraps and its
// carriage return always goes back to its start.
constexpr std::size_t kWidth = 79;
// Often enough to look alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{100};

}  // namespace

Progress::Progress(Platform& platform, std::size_t total, bool summaryAlways)
    : platform_(platform), total_(total), terminal_(Shown(platform)), summaryAlways_(summaryAlways) {}

void Progress::Clear() {
  if (shownWidth_ == 0) return;
  std::string blank(shownWidth_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  platform_.WriteStandardError(blank);
  shownWidth_ = 0;
}

void Progress::Line(const std::function<void()>& write) {
  Clear();
  write();
}

void Progress::Show(std::size_t done, std::string_view shownName) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done != total_ && now - lastShown_ < kInterval) return;
  lastShown_ = now;
  const std::string name = VisibleText(shownName);
  // The carriage return first: the line is drawn over the last one.
  std::string line(1, '\r');
  line += GroupedCount(done);
  line += " of ";
  line += GroupedCount(total_);
  line += ' ';
  // The end of a long name tells more than its start.
  const std::size_t room = line.size() - 1 < kWidth ? kWidth - (line.size() - 1) : 0;
  if (name.size() <= room) {
    line += name;
  } else {
    line += "...";
    line += name.substr(name.size() - room + 3);
  }
  const std::size_t width = line.size() - 1;
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  platform_.WriteStandardError(line);
  shownWidth_ = std::max(width, shownWidth_);
}

void Progress::Finish(std::size_t converted, std::size_t skipped, std::size_t failed) {
  Clear();
  if (terminal_ || summaryAlways_) WriteErrorLine(platform_, SummaryText(converted, skipped, failed));
}

}  // namespace gleantxt

#include "driver/Progress.h"

#include <algorithm>
#include <vector>

#include "driver/FormLines.h"
#include "errors/VisibleText.h"
#include "text/RunSummary.h"

namespace gleantxt {

namespace {

// Where the terminal does not say how wide it is: its usual 80 columns.
constexpr std::size_t kUsualColumns = 80;
// Often enough to look alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{100};

}  // namespace

// One column short of the terminal's, so the line never wraps and its
// carriage return always goes back to its start.
Progress::Progress(Platform& platform, std::size_t total, bool summaryAlways)
    : platform_(platform),
      total_(total),
      terminal_(Shown(platform)),
      summaryAlways_(summaryAlways),
      width_((terminal_ && platform.TerminalColumns() > 1 ? platform.TerminalColumns() : kUsualColumns) - 1) {}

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
  // The last state is drawn once, however often the end is told.
  if (done == total_ && drawnDone_ == total_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done != total_ && now - lastShown_ < kInterval) return;
  lastShown_ = now;
  drawnDone_ = done;
  const std::string name = VisibleText(shownName);
  // Where each column of the name begins: a terminal shows a UTF-8
  // character in one, and any other byte in one of its own, as a terminal
  // reading Latin-1 does; half a character would show as a broken one.
  std::vector<std::size_t> columns;
  for (std::size_t at = 0; at < name.size(); at += std::max<std::size_t>(Utf8SequenceAt(name, at), 1)) {
    columns.push_back(at);
  }
  std::string counts = GroupedCount(done) + " of " + GroupedCount(total_);
  if (counts.size() > width_) counts.resize(width_);
  // The carriage return first: the line is drawn over the last one.
  std::string line = "\r" + counts;
  std::size_t width = counts.size();
  // The end of a long name tells more than its start; a name that has
  // not even room for its dots is left out.
  const std::size_t room = width_ - counts.size() > 1 ? width_ - counts.size() - 1 : 0;
  if (columns.size() <= room) {
    if (!name.empty()) {
      line += ' ';
      line += name;
      width += 1 + columns.size();
    }
  } else if (room > 3) {
    line += " ...";
    line += name.substr(columns[columns.size() - (room - 3)]);
    width += 1 + room;
  }
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  platform_.WriteStandardError(line);
  shownWidth_ = std::max(width, shownWidth_);
}

void Progress::Finish(const RunCounts& counts) {
  Clear();
  if (terminal_ || summaryAlways_) WriteErrorLine(platform_, SummaryText(counts));
}

}  // namespace gleantxt

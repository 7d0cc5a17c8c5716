#pragma once
// What a run over many files shows while it goes: on a terminal a line that
// updates in place (done of total, the current name) and a summary at the
// end; elsewhere nothing but the run's own lines, and the summary when asked
// for.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "text/RunSummary.h"

namespace gleantxt {

class Progress {
 public:
  Progress(Platform& platform, std::size_t total, bool summaryAlways);
  // Whether a progress line is drawn at all (standard error is a terminal):
  // only then is the total needed.
  static bool Shown(Platform& platform) { return platform.IsConsole(2); }

  // Writes one line of the run's own, the progress line cleared first.
  void Line(const std::function<void()>& write);
  // How many files are done, and the name of one just done.
  void Show(std::size_t done, std::string_view name);
  // Clears the progress line and writes the summary when it is due.
  void Finish(const RunCounts& counts);

 private:
  void Clear();

  Platform& platform_;
  const std::size_t total_;
  const bool terminal_;
  const bool summaryAlways_;
  const std::size_t width_;     // the most the progress line covers
  std::size_t shownWidth_ = 0;  // what the progress line covers now
  std::size_t drawnDone_ = static_cast<std::size_t>(-1);  // the count last drawn
  std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace gleantxt

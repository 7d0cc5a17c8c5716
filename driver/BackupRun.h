#pragma once
// gleantxt -t DIR SOURCE...: the text of every program among the sources
// into DIR, its tree kept. Each text is written beside its destination and
// moved into place only when whole; two sources never share a destination;
// a program file, a source of the run and a file reached only by a match
// that ignores case are never replaced. Up to N conversions run at once,
// and everything the run shows and leaves is the same for every N.

#include <string>
#include <vector>

#include "format/LineForm.h"
#include "platform/Platform.h"

namespace gleantxt {

struct BackupSettings {
  std::string target;                // DIR, as typed
  std::vector<std::string> sources;  // as typed
  LineForm form = LineForm::kUtf8;
  unsigned jobs = 1;
  bool verbose = false;
  // The way back: every text among the sources made a program in DIR.
  bool toProgram = false;
  // How many files are held at once: the run's memory is this many files'
  // names and outcomes, whatever the size of the tree.
  std::size_t window = 1024;
};

// Converts, writes one line for each failure (and, on a terminal or with
// verbose, the progress and the summary), and gives the exit status: 0, or
// the code of the first failure in the order of the run.
int RunBackup(Platform& platform, const BackupSettings& settings);

}  // namespace gleantxt

#pragma once
// The names the programs of earlier windows took, each kept as the number
// NameKey gives it, in one sorted array: eight bytes a file, where a hash
// set's nodes and buckets took five times that, so that what a run of
// 100,000 files keeps of its names is under a MiB. Used on the run's own
// thread alone.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gleantxt {

class TakenNames {
 public:
  void Add(std::uint64_t key) { added_.push_back(key); }

  bool Contains(std::uint64_t key) {
    Merge();
    return std::binary_search(taken_.begin(), taken_.end(), key);
  }

 private:
  // The keys added since the last look, sorted into the others: a window's
  // at a time, so that the merge costs the run its files once each.
  void Merge() {
    if (added_.empty()) return;
    std::sort(added_.begin(), added_.end());
    const auto middle = static_cast<std::ptrdiff_t>(taken_.size());
    taken_.insert(taken_.end(), added_.begin(), added_.end());
    std::inplace_merge(taken_.begin(), taken_.begin() + middle, taken_.end());
    added_.clear();
  }

  std::vector<std::uint64_t> taken_;
  std::vector<std::uint64_t> added_;
};

}  // namespace gleantxt

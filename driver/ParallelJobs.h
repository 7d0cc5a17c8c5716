#pragma once
// Jobs run on several threads, their results taken in the jobs' own order:
// what a run shows and ends with is then the same however many threads ran
// it.

#include <cstddef>
#include <functional>

namespace gleantxt {

// Runs job(0) to job(count - 1), up to `threads` of them at once, and calls
// taken(i) on the calling thread for each i in order, as soon as job i and
// every job before it are done. With one thread every job runs on the
// calling thread. A job must not throw.
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job,
                const std::function<void(std::size_t)>& taken);

// The number of processors, at least 1.
unsigned ProcessorCount();

}  // namespace gleantxt

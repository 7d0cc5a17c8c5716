#include "text/SpareBuffer.h"

#include <array>
#include <new>

namespace gleantxt {

namespace {

// A conversion holds at most a read piece, a second one while it looks at
// a file's end, a batch of output and its line-end bits at once.
constexpr std::size_t kSpares = 4;

struct Spare {
  void* data = nullptr;
  std::size_t size = 0;
};

// Each thread's own: a buffer never passes between threads while kept.
// Plain storage, there to the thread's very end, so that a buffer given
// back by anything destroyed after the spares were let go is only freed.
thread_local std::array<Spare, kSpares> tKept{};
thread_local bool tGone = false;

// Lets the thread's spares go when the thread ends.
struct SparesGone {
  SparesGone() = default;
  SparesGone(const SparesGone&) = delete;
  SparesGone& operator=(const SparesGone&) = delete;
  ~SparesGone() {
    for (Spare& spare : tKept) {
      ::operator delete(spare.data);
      spare.data = nullptr;
    }
    tGone = true;
  }
};

std::array<Spare, kSpares>* ThreadSpares() {
  thread_local SparesGone gone;
  if (tGone) return nullptr;
  // Touched, so that it is constructed, and its destructor runs, on every
  // thread that keeps a spare.
  static_cast<void>(&gone);
  return &tKept;
}

}  // namespace

SpareBuffer::SpareBuffer(std::size_t size) : data_(nullptr), size_(size) {
  std::array<Spare, kSpares>* kept = ThreadSpares();
  if (kept == nullptr) {
    data_ = ::operator new(size);
    return;
  }
  for (Spare& spare : *kept) {
    if (spare.data != nullptr && spare.size == size) {
      data_ = spare.data;
      spare.data = nullptr;
      return;
    }
  }
  data_ = ::operator new(size);
}

SpareBuffer::~SpareBuffer() {
  if (data_ == nullptr) return;
  std::array<Spare, kSpares>* kept = ThreadSpares();
  if (kept == nullptr) {
    ::operator delete(data_);
    return;
  }
  for (Spare& spare : *kept) {
    if (spare.data == nullptr) {
      spare = {data_, size_};
      return;
    }
  }
  ::operator delete(data_);
}

}  // namespace gleantxt

#pragma once
// A failure that may come with one file of many: a pointer where there is
// none, as there is none for nearly every file, so that a window of a
// thousand files found and converted holds 8 bytes of it for each rather
// than a whole Failure. Used as an optional of one.

#include <memory>
#include <optional>

#include "errors/Failure.h"

namespace gleantxt {

class KeptFailure {
 public:
  KeptFailure() = default;
  KeptFailure(std::nullopt_t) {}                                                     // NOLINT: as an optional
  KeptFailure(const Failure& failure) : kept_(std::make_unique<Failure>(failure)) {}  // NOLINT: as an optional
  KeptFailure(const std::optional<Failure>& failure)                                 // NOLINT: as an optional
      : kept_(failure ? std::make_unique<Failure>(*failure) : nullptr) {}
  KeptFailure(const KeptFailure& other) : kept_(other.kept_ ? std::make_unique<Failure>(*other.kept_) : nullptr) {}
  KeptFailure(KeptFailure&&) noexcept = default;
  KeptFailure& operator=(const KeptFailure& other) {
    if (this != &other) kept_ = other.kept_ ? std::make_unique<Failure>(*other.kept_) : nullptr;
    return *this;
  }
  KeptFailure& operator=(KeptFailure&&) noexcept = default;
  ~KeptFailure() = default;

  explicit operator bool() const { return kept_ != nullptr; }
  bool has_value() const { return kept_ != nullptr; }
  const Failure& operator*() const { return *kept_; }
  Failure& operator*() { return *kept_; }
  const Failure* operator->() const { return kept_.get(); }
  Failure* operator->() { return kept_.get(); }
  void reset() { kept_.reset(); }
  // As the optional the outcomes of single files hold.
  std::optional<Failure> Optional() const { return kept_ ? std::optional<Failure>(*kept_) : std::nullopt; }

 private:
  std::unique_ptr<Failure> kept_;
};

}  // namespace gleantxt

#pragma once
// SHA-256 of a stream of bytes given in pieces, so that a file of any size
// is told by its digest without being held: git then shows that a file of
// no text changed, and a reader can check it against any other copy.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gleantxt {

class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // The digest in lower-case hexadecimal; the hash takes no more bytes.
  std::string Hex();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t held_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

}  // namespace gleantxt

// The yardstick: the least work a converter with gleantxt's output can do.
// 1 MiB reads, one memchr for each 0x06, the same bytes out in 1 MiB writes,
// no checks. It gives gleantxt's output for sources in the fixed layout
// (every source the benchmark makes): the first 38 bytes skipped and as many
// more as the position of the first 0x00 among the first 1024, a line for
// each paragraph, the text ending at a 0x01 where a paragraph would begin.
// With --utf8 each byte goes out as its character from a table, lines ended
// by LF, as gleantxt --utf8 writes them.
//
//   floor [--utf8] SOURCE DESTINATION      DESTINATION - is standard output

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "format/Utf8Text.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;
char in[2 * kChunk];
char out[kChunk + 4];  // room for a last 4-byte store
std::size_t fill = 0;
int destination = 1;

// Each byte's UTF-8 form, up to three bytes, and its length.
struct Encoded {
  char bytes[4];
  unsigned char size;
};
Encoded table[256];

void Flush() {
  if (fill > 0 && write(destination, out, fill) < 0) _exit(1);
  fill = 0;
}

// Appends a line and its end; a line that does not fit what is left of the
// output buffer first writes the buffer out.
void PutLine(const char* bytes, std::size_t count, std::string_view end) {
  if (fill + count + end.size() > kChunk) {
    Flush();
    if (count + end.size() > kChunk) _exit(3);  // a paragraph of over 1 MiB: not a benchmark source
  }
  std::memcpy(out + fill, bytes, count);
  fill += count;
  for (const char byte : end) out[fill++] = byte;
}

// The same, each byte as its character: at most three bytes of output each.
void PutUtf8Line(const char* bytes, std::size_t count) {
  if (fill + 3 * count + 1 > kChunk) {
    Flush();
    if (3 * count + 1 > kChunk) _exit(3);
  }
  char* at = out + fill;
  for (std::size_t i = 0; i < count; ++i) {
    const Encoded& e = table[static_cast<unsigned char>(bytes[i])];
    std::memcpy(at, e.bytes, 4);
    at += e.size;
  }
  *at++ = '\n';
  fill = static_cast<std::size_t>(at - out);
}

}  // namespace

int main(int argc, char** argv) {
  const bool utf8 = argc == 4 && std::strcmp(argv[1], "--utf8") == 0;
  if (argc != 3 + (utf8 ? 1 : 0)) return 2;
  const int source = open(argv[argc - 2], O_RDONLY);
  if (std::strcmp(argv[argc - 1], "-") != 0) destination = open(argv[argc - 1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (source < 0 || destination < 0) return 1;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view text = gleantxt::Utf8FormOf(static_cast<unsigned char>(byte)).View();
    std::memcpy(table[byte].bytes, text.data(), text.size());
    table[byte].size = static_cast<unsigned char>(text.size());
  }

  ssize_t got = read(source, in, kChunk);
  if (got < 1024) return 0;  // shorter than the lead block: no line
  const char* zero = static_cast<const char*>(std::memchr(in, 0, 1024));
  std::size_t at = 38 + (zero ? static_cast<std::size_t>(zero - in) + 1 : 0);
  std::size_t end = static_cast<std::size_t>(got);
  for (;;) {
    while (at < end) {
      if (in[at] == '\x01') {
        Flush();
        return 0;
      }
      const char* stop = static_cast<const char*>(std::memchr(in + at, '\x06', end - at));
      if (stop == nullptr) break;
      const std::size_t length = static_cast<std::size_t>(stop - (in + at));
      if (utf8) {
        PutUtf8Line(in + at, length);
      } else {
        PutLine(in + at, length, "\r\n");
      }
      at += length + 1;
    }
    // The unfinished paragraph moves to the front, and the next chunk
    // follows it.
    std::memmove(in, in + at, end - at);
    end -= at;
    at = 0;
    if (end > kChunk) return 3;
    got = read(source, in + end, kChunk);
    if (got <= 0) break;
    end += static_cast<std::size_t>(got);
  }
  Flush();
  return 0;
}

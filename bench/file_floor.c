/* The floor of one conversion in the DOS form: the least a plain static C
 * program does for the job of `gleantxt SOURCE DESTINATION`. It reads the
 * source whole, finds its text (after a Program editor file's header, else
 * the fixed layout's 38 bytes and as many more as the place of the first
 * 0x00 among the first 1024), converts it in one pass and writes it to a
 * file without a name in the destination's folder, linked into place once
 * whole, as a new file is made safely. With --utf8 the text is UTF-8, lines
 * ended LF.
 *
 *   file_floor [--utf8] SOURCE DESTINATION
 *
 * It assumes what the benchmark's data holds: a destination that is not
 * there yet, paragraphs within the default block. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_text.h"

static unsigned char in[(1 << 20) + 32]; /* 32 bytes past any source, for the sweep */
static unsigned char out[3 * (1 << 20) + 16];

int main(int argc, char **argv) {
  const int utf8 = argc == 4 && strcmp(argv[1], "--utf8") == 0;
  if (argc != 3 + utf8) return 2;
  const char *destination = argv[argc - 1];
  const int source = open(argv[argc - 2], O_RDONLY | O_CLOEXEC);
  if (source < 0) return 1;
  const ssize_t got = read(source, in, 1 << 20);
  if (got < 0 || got == 1 << 20) return 3; /* not a benchmark source */
  size_t start = floor_text_start(in, (size_t)got);
  if (start == 0) {
    if (got < 1024) return 0; /* shorter than the lead block: no line */
    const unsigned char *zero = memchr(in, 0, 1024);
    start = 38 + (zero ? (size_t)(zero - in) + 1 : 0);
  }
  if (utf8) floor_make_forms();
  const size_t size = floor_convert(in + start, in + got, out, utf8);

  /* The folder of the destination, for the file without a name. */
  const char *slash = strrchr(destination, '/');
  char folder[4096] = ".";
  if (slash) {
    const size_t n = slash == destination ? 1 : (size_t)(slash - destination);
    if (n >= sizeof folder) return 3;
    memcpy(folder, destination, n);
    folder[n] = 0;
  }
  const int file = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file < 0 || write(file, out, size) != (ssize_t)size) return 1;
  if (linkat(file, "", AT_FDCWD, destination, AT_EMPTY_PATH) != 0) return 1;
  return 0;
}

/* The floor of a whole backup: the least a plain program does for the job
 * of gleantxt -t, in one thread. Each SOURCE folder is walked (openat,
 * readdir), each regular file read whole, its 36-byte header checked, its
 * text converted in one pass, and TARGET/NAME/.../TEXT.txt written to a file
 * without a name (O_TMPFILE) that is linked into place once whole. The name
 * of each SOURCE is kept under TARGET, as gleantxt -t keeps it: `tree_floor T
 * B` gives what `gleantxt -t T B` gives, and so does `tree_floor T/B B/F000`
 * and `tree_floor T/B B/F001` side by side, which is how xargs shares the
 * folders out among processes. TARGET is made with the folders above it.
 *
 *   tree_floor [--dos] TARGET SOURCE...
 *
 * It assumes what the benchmark's data holds: no file that another one
 * would give the same text to, nothing that changes while it runs. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_text.h"

static int utf8 = 1;
static unsigned char *in;
static size_t in_size = 1 << 20;
static unsigned char *out;

static void fail(const char *what, const char *name) {
  fprintf(stderr, "tree_floor: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

/* A final .opl in any case becomes .txt; else .txt is added. */
static void text_name(const char *name, char *text) {
  const size_t n = strlen(name);
  if (n > 4 && strcasecmp(name + n - 4, ".opl") == 0) {
    memcpy(text, name, n - 4);
    memcpy(text + n - 4, ".txt", 5);
  } else {
    memcpy(text, name, n);
    memcpy(text + n, ".txt", 5);
  }
}

static void convert(int from, const char *name, int target) {
  const int source = openat(from, name, O_RDONLY | O_CLOEXEC);
  if (source < 0) fail("open", name);
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(source, in + got, in_size - got);
    if (n < 0) fail("read", name);
    got += (size_t)n;
    if (got < in_size) break; /* a short read of a regular file is its end */
    in_size *= 2;
    in = realloc(in, in_size + 32);
    out = realloc(out, 3 * in_size + 16);
    if (!in || !out) fail("memory for", name);
  }
  close(source);
  const size_t start = floor_text_start(in, got);
  if (start == 0) return;
  const size_t size = floor_convert(in + start, in + got, out, utf8);
  char text[NAME_MAX + 5];
  text_name(name, text);
  const int file = openat(target, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file < 0) fail("make a file in the folder of", text);
  if (write(file, out, size) != (ssize_t)size) fail("write", text);
  if (linkat(file, "", target, text, AT_EMPTY_PATH) != 0) fail("link", text);
  close(file);
}

/* The folder name in from, its texts into the folder name in into. */
static void walk(int from, const char *name, int into) {
  if (mkdirat(into, name, 0777) != 0 && errno != EEXIST) fail("make", name);
  const int target = openat(into, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int folder = openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (target < 0 || folder < 0) fail("open", name);
  DIR *listing = fdopendir(folder);
  if (!listing) fail("list", name);
  for (struct dirent *entry; (entry = readdir(listing)) != NULL;) {
    const char *child = entry->d_name;
    if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0))) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(folder, child, &status, AT_SYMLINK_NOFOLLOW) != 0) fail("look at", child);
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      walk(folder, child, target);
    } else if (type == DT_REG) {
      convert(folder, child, target);
    }
  }
  closedir(listing);
  close(target);
}

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--dos") == 0) {
    utf8 = 0;
    first = 2;
  }
  if (argc < first + 2) {
    fprintf(stderr, "usage: tree_floor [--dos] TARGET SOURCE...\n");
    return 2;
  }
  floor_make_forms();
  in = calloc(in_size + 32, 1);
  out = malloc(3 * in_size + 16);
  if (!in || !out) fail("memory for", "the buffers");
  /* TARGET and the folders above it that are missing. */
  for (char *slash = argv[first]; (slash = strchr(slash + 1, '/')) != NULL;) {
    *slash = 0;
    if (mkdir(argv[first], 0777) != 0 && errno != EEXIST) fail("make", argv[first]);
    *slash = '/';
  }
  if (mkdir(argv[first], 0777) != 0 && errno != EEXIST) fail("make", argv[first]);
  const int target = open(argv[first], O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (target < 0) fail("open", argv[first]);
  for (int i = first + 1; i < argc; ++i) {
    /* SOURCE's last name under TARGET, the folder above it to walk from. */
    char *path = argv[i];
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/') path[--n] = 0;
    char *slash = strrchr(path, '/');
    int from = AT_FDCWD;
    const char *name = path;
    if (slash) {
      *slash = 0;
      from = open(slash == path ? "/" : path, O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (from < 0) fail("open", path);
      name = slash + 1;
    }
    walk(from, name, target);
    if (from != AT_FDCWD) close(from);
  }
  return 0;
}

#include "platform/PathAt.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace gleantxt {

namespace {

// The working directory however deep it is; empty when it cannot be told.
std::string WorkingDirectory() {
  std::string directory(PATH_MAX, '\0');
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return {};
    directory.resize(directory.size() * 2);
  }
  directory.resize(std::strlen(directory.c_str()));
  return directory;
}

}  // namespace

PathAt::PathAt(const std::string& path) : folder_(AT_FDCWD) {
  if (path.size() < PATH_MAX) {
    name_ = path;
    return;
  }
  // Below the working directory the path is taken from there, as a relative
  // name typed in it would be; else from the root.
  std::string_view rest = path;
  const std::string working = WorkingDirectory();
  if (!working.empty() && path.size() > working.size() + 1 && path.compare(0, working.size(), working) == 0 &&
      path[working.size()] == '/') {
    rest.remove_prefix(working.size() + 1);
  } else {
    folder_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
      error_ = errno;
      return;
    }
    owned_ = true;
  }
  while (rest.size() >= PATH_MAX) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::size_t cut = rest.find('/');
    // One name longer than the limit: the call itself refuses it.
    if (cut == std::string_view::npos) break;
    const std::string step(rest.substr(0, cut));
    const int next = openat(folder_, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    if (owned_) close(folder_);
    folder_ = next;
    owned_ = next >= 0;
    if (next < 0) {
      error_ = error;
      folder_ = AT_FDCWD;
      return;
    }
    rest.remove_prefix(cut + 1);
  }
  name_ = std::string(rest);
}

PathAt::~PathAt() {
  if (owned_) close(folder_);
}

DIR* OpenFolderAt(const std::string& path) {
  const PathAt at(path);
  if (at.error() != 0) {
    errno = at.error();
    return nullptr;
  }
  const int descriptor = openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  DIR* folder = fdopendir(descriptor);
  if (folder == nullptr) {
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return folder;
}

}  // namespace gleantxt

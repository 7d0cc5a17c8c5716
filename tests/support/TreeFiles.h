#pragma once
// Trees of files for the end-to-end tests of the forms that walk folders:
// files put at paths below a folder, folders made as needed, and a whole
// tree read back as its paths and bytes.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace gleantxt::e2e {

inline void Put(const std::filesystem::path& root, const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = root / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Every file below the folder by its path relative to it, hidden ones too,
// each with its bytes; links are not followed.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[std::filesystem::relative(entry.path(), root).generic_string()] = Slurp(entry.path());
    }
  }
  return files;
}

}  // namespace gleantxt::e2e

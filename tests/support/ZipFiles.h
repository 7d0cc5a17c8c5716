#pragma once
// Zipped backups for the tests, made in the tests themselves with
// libarchive's writer (names, links and all, as no careful tool would make
// them), and one made byte by byte whose directory states a size larger
// than any program.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gleantxt::zips {

enum class Kind { kFile, kFolder, kLink };

struct Entry {
  std::string name;
  std::string bytes;  // a file's; a link's target
  Kind kind = Kind::kFile;
};

// What the writer said when it refused, which may be nothing.
inline std::runtime_error Refused(archive* writer) {
  const char* said = archive_error_string(writer);
  return std::runtime_error(said != nullptr ? said : "libarchive refused the entry");
}

inline std::string Zip(const std::vector<Entry>& entries) {
  std::string zip;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  // Every byte reaches the callback at once, not a block at a time.
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_set_options(writer, "hdrcharset=UTF-8");
  const auto write = [](archive*, void* data, const void* bytes, std::size_t size) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open2(writer, &zip, nullptr, write, nullptr, nullptr) != ARCHIVE_OK) {
    const std::runtime_error refused = Refused(writer);
    archive_write_free(writer);
    throw refused;
  }
  for (const Entry& entry : entries) {
    archive_entry* header = archive_entry_new();
    // Stored as UTF-8 whatever the locale, which has no say in a test.
    archive_entry_set_pathname_utf8(header, entry.name.c_str());
    archive_entry_set_mtime(header, 946684800, 0);
    switch (entry.kind) {
      case Kind::kFile:
        archive_entry_set_filetype(header, AE_IFREG);
        archive_entry_set_perm(header, 0644);
        archive_entry_set_size(header, static_cast<la_int64_t>(entry.bytes.size()));
        break;
      case Kind::kFolder:
        archive_entry_set_filetype(header, AE_IFDIR);
        archive_entry_set_perm(header, 0755);
        break;
      case Kind::kLink:
        archive_entry_set_filetype(header, AE_IFLNK);
        archive_entry_set_perm(header, 0777);
        archive_entry_set_symlink(header, entry.bytes.c_str());
        break;
    }
    if (archive_write_header(writer, header) != ARCHIVE_OK) {
      const std::runtime_error refused = Refused(writer);
      archive_entry_free(header);
      archive_write_free(writer);
      throw refused;
    }
    if (entry.kind == Kind::kFile && !entry.bytes.empty()) {
      archive_write_data(writer, entry.bytes.data(), entry.bytes.size());
    }
    archive_entry_free(header);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return zip;
}

namespace detail {

inline void Little(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The record that ends a directory of one entry, which began at directory
// and runs to the end of zip.
inline void EndOfOneEntrysDirectory(std::string& zip, std::size_t directory) {
  const std::size_t directorySize = zip.size() - directory;
  Little(zip, 0x06054b50, 4);
  Little(zip, 0, 2);  // this disk
  Little(zip, 0, 2);  // the directory's disk
  Little(zip, 1, 2);  // entries on this disk
  Little(zip, 1, 2);  // entries in all
  Little(zip, directorySize, 4);
  Little(zip, directory, 4);
  Little(zip, 0, 2);  // comment
}

}  // namespace detail

// One stored entry whose sizes, in the local header and the directory
// alike, are stated as size (in zip64 fields), followed by only the bytes
// given: an archive that claims a huge entry without holding it.
inline std::string ClaimedSizeZip(const std::string& name, std::uint64_t size, const std::string& bytes) {
  using detail::Little;
  std::string zip;
  std::string extra;
  Little(extra, 0x0001, 2);
  Little(extra, 16, 2);
  Little(extra, size, 8);  // uncompressed
  Little(extra, size, 8);  // compressed
  Little(zip, 0x04034b50, 4);
  Little(zip, 45, 2);  // version needed: zip64
  Little(zip, 0, 2);   // flags
  Little(zip, 0, 2);   // stored
  Little(zip, 0, 4);   // time and date
  Little(zip, 0, 4);   // crc
  Little(zip, 0xFFFFFFFF, 4);
  Little(zip, 0xFFFFFFFF, 4);
  Little(zip, name.size(), 2);
  Little(zip, extra.size(), 2);
  zip += name + extra + bytes;
  const std::size_t directory = zip.size();
  Little(zip, 0x02014b50, 4);
  Little(zip, 45, 2);  // made by
  Little(zip, 45, 2);  // needed
  Little(zip, 0, 2);
  Little(zip, 0, 2);
  Little(zip, 0, 4);
  Little(zip, 0, 4);
  Little(zip, 0xFFFFFFFF, 4);
  Little(zip, 0xFFFFFFFF, 4);
  Little(zip, name.size(), 2);
  Little(zip, extra.size(), 2);
  Little(zip, 0, 2);  // comment
  Little(zip, 0, 2);  // disk
  Little(zip, 0, 2);  // internal attributes
  Little(zip, 0, 4);  // external attributes
  Little(zip, 0, 4);  // the local header's offset
  zip += name + extra;
  detail::EndOfOneEntrysDirectory(zip, directory);
  return zip;
}

namespace detail {

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
  }
  return ~crc;
}

}  // namespace detail

// An entry's name as an old tool stored it: its bytes as they are, the
// flag that says they are UTF-8 or not, and any extra fields.
struct StoredName {
  std::string bytes;
  bool utf8Flag = false;
  std::string extra;
};

// The extra field in which Info-ZIP keeps a name's UTF-8 form beside the
// name stored, with the checksum of the name it stands for.
inline std::string UnicodePathField(const std::string& storedName, const std::string& utf8) {
  std::string field;
  detail::Little(field, 0x7075, 2);
  detail::Little(field, 5 + utf8.size(), 2);
  field += '\x01';
  detail::Little(field, detail::Crc32(storedName), 4);
  return field + utf8;
}

// A file's bytes as the zip holds them packed, and the method that packed
// them (95: an xz stream); none: stored as they are.
struct Packed {
  std::uint16_t method = 0;
  std::string bytes;
};

// One file under a name given byte by byte, in its local header and the
// directory alike: no library writes a CP437 name today, nor (in
// libarchive 3.6) an entry packed other than by deflate.
inline std::string NamedZip(const StoredName& name, const std::string& bytes, const Packed& packed = {}) {
  using detail::Little;
  const std::string& held = packed.method == 0 ? bytes : packed.bytes;
  const auto header = [&](std::string& out) {
    Little(out, packed.method == 0 ? 20 : 63, 2);  // version needed
    Little(out, name.utf8Flag ? 0x800 : 0, 2);
    Little(out, packed.method, 2);
    Little(out, 0x28210000, 4);              // 2000-01-01, as time and date
    Little(out, detail::Crc32(bytes), 4);
    Little(out, held.size(), 4);
    Little(out, bytes.size(), 4);
    Little(out, name.bytes.size(), 2);
    Little(out, name.extra.size(), 2);
  };
  std::string zip;
  Little(zip, 0x04034b50, 4);
  header(zip);
  zip += name.bytes + name.extra + held;
  const std::size_t directory = zip.size();
  Little(zip, 0x02014b50, 4);
  Little(zip, 20, 2);  // made by: MS-DOS
  header(zip);
  Little(zip, 0, 2);   // comment
  Little(zip, 0, 2);   // disk
  Little(zip, 0, 2);   // internal attributes
  Little(zip, 0, 4);   // external attributes
  Little(zip, 0, 4);   // the local header's offset
  zip += name.bytes + name.extra;
  detail::EndOfOneEntrysDirectory(zip, directory);
  return zip;
}

}  // namespace gleantxt::zips

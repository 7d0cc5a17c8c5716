// The Windows platform on real files (under Wine in CI): what the program
// cannot show end to end because no command reaches it on Windows (the
// unnamed temporary file), and the file calls whose answers the file layer
// relies on.
#ifdef _WIN32

#include "platform/WindowsPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowsText.h"

namespace gleantxt {
namespace {

// The names of the temporary files this platform makes, in the host's folder
// for them.
int TemporaryFileCount() {
  // MAX_PATH + 1 is the longest answer GetTempPathW gives, so the buffer needs no second try with
  // a larger one.
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  WIN32_FIND_DATAW found{};
  // The folder's name comes back ending in a backslash, so the pattern follows it directly.
  const HANDLE search = FindFirstFileW((std::wstring(folder) + L"glt*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  // FindFirstFileW has already filled in the first match, so it is counted before the next one is
  // asked for.
  do {
    ++count;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

// Gives each test a folder of its own under the host's temporary one. The same folder is held
// twice: folder_ is the wide name for direct Win32 calls, root_ the form handed to the platform.
// So a test can act through one and look at the result through the other.
class WindowsPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    wchar_t name[MAX_PATH + 1];
    // With 0 for its number GetTempFileNameW picks an unused name and creates an empty file there
    // to hold it. That file must go before CreateDirectoryW can take the name. The prefix differs
    // from the "glt" that TemporaryFileCount looks for, so these names do not enter its count.
    ASSERT_NE(GetTempFileNameW(folder, L"gwp", 0, name), 0U);
    DeleteFileW(name);
    ASSERT_TRUE(CreateDirectoryW(name, nullptr));
    folder_ = name;
    // The platform's form of a path: the console's code page and '/'.
    root_ = FromWide(folder_, ConsoleCodePage());
    std::replace(root_.begin(), root_.end(), '\\', '/');
  }
  // RemoveDirectoryW takes only an empty folder, so the entries go first. This clears one level: a
  // test that makes a subfolder has to leave it empty, and one that opens a file has to close it,
  // or the folder may stay behind.
  void TearDown() override {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        // An empty folder, or a link to one, goes as a folder.
        const std::wstring entry = folder_ + L"\\" + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveDirectoryW(entry.c_str());
        } else {
          DeleteFileW(entry.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(folder_.c_str());
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // A file of these bytes, open for writing.
  Handle Written(const std::string& name, const std::string& bytes) {
    // Creating and opening are two calls. The handle returned is still open, its pointer after the
    // last byte written, and the caller must close it.
    EXPECT_TRUE(platform_.Create(Path(name), Spelling::kAnyCase, -1).ok());
    const Outcome<Handle> file = platform_.Open(Path(name), Access::kWrite, Spelling::kAnyCase);
    EXPECT_TRUE(file.ok());
    const Outcome<std::size_t> put = platform_.Write(file.value(), bytes.data(), bytes.size());
    EXPECT_TRUE(put.ok());
    EXPECT_EQ(put.value(), bytes.size());
    return file.value();
  }

  // Gives only the bytes that were there, so a read across the end comes back shorter than count.
  // A failed read fails the test and gives an empty string. The checks are EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::string ReadAt(Handle handle, std::size_t count, std::int64_t offset) {
    std::string bytes(count, '\0');
    const Outcome<std::size_t> got = platform_.ReadAt(handle, bytes.data(), count, offset);
    EXPECT_TRUE(got.ok());
    bytes.resize(got.ok() ? got.value() : 0);
    return bytes;
  }

  // The names in the folder, with whether each is hidden.
  std::vector<std::pair<std::wstring, bool>> Entries() const {
    // Leaves out "." and "..", so the size counts just what the test and the platform put there.
    // FindNextFileW promises no order, hence the sort: the tests pick entries by index.
    std::vector<std::pair<std::wstring, bool>> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        entries.emplace_back(name, (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // A file that cannot be opened gives "(none)", which keeps it apart from an empty one. At most
  // the first 100 bytes are read, plenty for the short texts used here.
  std::string Contents(const std::string& name) {
    const Outcome<Handle> file = platform_.Open(Path(name), Access::kRead, Spelling::kAnyCase);
    if (!file.ok()) return "(none)";
    const std::string bytes = ReadAt(file.value(), 100, 0);
    EXPECT_TRUE(platform_.Close(file.value()).ok());
    return bytes;
  }

  WindowsPlatform platform_{0, nullptr};
  std::wstring folder_;
  std::string root_;
};

TEST_F(WindowsPlatformTest, TemporaryFileReadsBackAtAnyOffsetAndLeavesNothing) {
  // Compared with the count afterwards rather than with 0, as the shared folder may hold such
  // files already.
  const int before = TemporaryFileCount();
  const Outcome<Handle> temporary = platform_.CreateTemporary();
  ASSERT_TRUE(temporary.ok());
  const std::string bytes = "0123456789";
  ASSERT_EQ(platform_.Write(temporary.value(), bytes.data(), bytes.size()).value(), bytes.size());
  // Of ten bytes, four from offset 3 are all there; twenty from offset 8 come back as the last
  // two; a read at offset 10, the very end, succeeds with none.
  EXPECT_EQ(ReadAt(temporary.value(), 4, 3), "3456");
  EXPECT_EQ(ReadAt(temporary.value(), 20, 8), "89");
  EXPECT_EQ(ReadAt(temporary.value(), 4, 10), "");
  EXPECT_EQ(platform_.Size(temporary.value()).value(), 10);
  EXPECT_TRUE(platform_.Close(temporary.value()).ok());
  EXPECT_EQ(TemporaryFileCount(), before);
}

TEST_F(WindowsPlatformTest, TruncateCutsAndLeavesThePointer) {
  const Handle file = Written("cut.txt", "0123456789");
  ASSERT_TRUE(platform_.Truncate(file, 4).ok());
  EXPECT_EQ(platform_.Size(file).value(), 4);
  // The next write goes where the pointer stood, past the cut.
  ASSERT_EQ(platform_.Write(file, "X", 1).value(), 1U);
  EXPECT_TRUE(platform_.Close(file).ok());
  const Outcome<Handle> back = platform_.Open(Path("cut.txt"), Access::kRead, Spelling::kAnyCase);
  ASSERT_TRUE(back.ok());
  // Ten bytes were written and cut to four, and the pointer stayed at 10. X therefore lands at
  // offset 10 and offsets 4 to 9 read as zeros: 4 + 6 + 1 = 11 bytes. The length is given because
  // the literal would otherwise end at its first zero.
  EXPECT_EQ(ReadAt(back.value(), 20, 0), std::string("0123\0\0\0\0\0\0X", 11));
  EXPECT_TRUE(platform_.Close(back.value()).ok());
}

TEST_F(WindowsPlatformTest, LocksOfTwoOpensMeetAsTheirModesSay) {
  EXPECT_TRUE(platform_.Close(Written("locked.txt", "text")).ok());
  const Handle first = platform_.Open(Path("locked.txt"), Access::kRead, Spelling::kAnyCase).value();
  const Handle second = platform_.Open(Path("locked.txt"), Access::kRead, Spelling::kAnyCase).value();
  // Two shared locks on one file go together, though each belongs to a separate open.
  EXPECT_TRUE(platform_.Lock(first, LockMode::kShared).ok());
  EXPECT_TRUE(platform_.Lock(second, LockMode::kShared).ok());
  EXPECT_TRUE(platform_.Close(second).ok());

  const Handle writer = platform_.Open(Path("locked.txt"), Access::kWrite, Spelling::kAnyCase).value();
  // The second reader is closed, so the first one's shared lock alone stands in the way. Opening
  // for writing was still allowed: the refusal comes from the lock, not the open.
  const Status refused = platform_.Lock(writer, LockMode::kExclusive);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.refusal().error, DosError::kAccessDenied);
  // The extended reason matters here, since kAccessDenied is also the answer for a file in use or
  // for another file at the name.
  EXPECT_EQ(refused.refusal().extended, ExtendedReason::kLockViolation);
  // The close releases the lock.
  EXPECT_TRUE(platform_.Close(first).ok());
  // The same handle is tried again: a refused lock leaves it open and usable.
  EXPECT_TRUE(platform_.Lock(writer, LockMode::kExclusive).ok());
  EXPECT_TRUE(platform_.Close(writer).ok());
}

TEST_F(WindowsPlatformTest, OneFileHasOneIdentityWhateverItsSpelling) {
  EXPECT_TRUE(platform_.Close(Written("Same.txt", "a")).ok());
  EXPECT_TRUE(platform_.Close(Written("other.txt", "b")).ok());
  const Handle one = platform_.Open(Path("Same.txt"), Access::kRead, Spelling::kAnyCase).value();
  // Differs from the name the file was made under in both case and separators.
  std::string otherSpelling = Path("SAME.TXT");
  std::replace(otherSpelling.begin(), otherSpelling.end(), '/', '\\');
  const Handle two = platform_.Open(otherSpelling, Access::kRead, Spelling::kAnyCase).value();
  const Handle other = platform_.Open(Path("other.txt"), Access::kRead, Spelling::kAnyCase).value();
  // Checked first because two empty identities would compare equal, and the next line would then
  // prove nothing.
  ASSERT_TRUE(platform_.Identity(one).has_value());
  EXPECT_EQ(platform_.Identity(one), platform_.Identity(two));
  EXPECT_NE(platform_.Identity(one), platform_.Identity(other));
  for (Handle handle : {one, two, other}) EXPECT_TRUE(platform_.Close(handle).ok());
}

TEST_F(WindowsPlatformTest, MissingNamesAndExistingFiles) {
  // A missing name in a folder that exists and a missing folder on the way are different DOS
  // errors.
  EXPECT_EQ(platform_.Open(Path("none.txt"), Access::kRead, Spelling::kAnyCase).refusal().error, DosError::kFileNotFound);
  EXPECT_EQ(platform_.Open(Path("nodir/none.txt"), Access::kRead, Spelling::kAnyCase).refusal().error, DosError::kPathNotFound);
  // Creation never destroys what is there.
  EXPECT_TRUE(platform_.Close(Written("kept.txt", "kept")).ok());
  // The call answers ok although the file exists, so it is the read below that shows the bytes
  // were kept.
  EXPECT_TRUE(platform_.Create(Path("kept.txt"), Spelling::kAnyCase, -1).ok());
  const Handle kept = platform_.Open(Path("kept.txt"), Access::kRead, Spelling::kAnyCase).value();
  EXPECT_EQ(ReadAt(kept, 10, 0), "kept");
  EXPECT_TRUE(platform_.Close(kept).ok());
}

TEST_F(WindowsPlatformTest, AReplacementIsHiddenBesideTheOldFileUntilItMovesOverIt) {
  EXPECT_TRUE(platform_.Close(Written("dst.txt", "old")).ok());
  const Outcome<Handle> replacement = platform_.CreateReplacement(Path("dst.txt"), -1);
  ASSERT_TRUE(replacement.ok());
  ASSERT_EQ(platform_.Write(replacement.value(), "new", 3).value(), 3U);
  const auto during = Entries();
  ASSERT_EQ(during.size(), 2U);
  // "dst.txt" sorts before any longer name that begins with it, so the replacement is entry 1.
  // Searching backwards from position 0 can match only at the start, which leaves the rest of the
  // name open.
  EXPECT_EQ(during[1].first.rfind(L"dst.txt.gleantxt-", 0), 0U);
  EXPECT_TRUE(during[1].second);
  EXPECT_EQ(Contents("dst.txt"), "old");

  // The commit takes the handle over as well: it is not closed separately, here or in the other
  // tests.
  ASSERT_TRUE(platform_.CommitReplacement(replacement.value()).ok());
  EXPECT_EQ(Contents("dst.txt"), "new");
  const auto after = Entries();
  ASSERT_EQ(after.size(), 1U);
  // The file that moved was hidden; under its final name it must no longer be.
  EXPECT_FALSE(after[0].second);
}

TEST_F(WindowsPlatformTest, AReplacementRefusedOrDiscardedLeavesTheOldFileAlone) {
  EXPECT_TRUE(platform_.Close(Written("dst.txt", "old")).ok());
  // Discarding takes the handle and removes the hidden file, so dst.txt is the one entry left.
  platform_.DiscardReplacement(platform_.CreateReplacement(Path("dst.txt"), -1).value());
  EXPECT_EQ(Entries().size(), 1U);

  // Another program holds the old file open without sharing its deletion.
  const HANDLE reader = CreateFileW((folder_ + L"\\dst.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const Outcome<Handle> replacement = platform_.CreateReplacement(Path("dst.txt"), -1);
  ASSERT_TRUE(replacement.ok());
  EXPECT_TRUE(platform_.Write(replacement.value(), "new", 3).ok());
  const Status moved = platform_.CommitReplacement(replacement.value());
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.refusal().error, DosError::kAccessDenied);
  // Closed before the test ends, since a handle that does not share deletion would keep TearDown
  // from deleting the file.
  CloseHandle(reader);
  EXPECT_EQ(Contents("dst.txt"), "old");
  // No discard follows the refused commit: the commit itself has removed the replacement.
  EXPECT_EQ(Entries().size(), 1U);

  // The replacement is made beside its target, so a missing folder shows already here, before
  // anything is written.
  EXPECT_EQ(platform_.CreateReplacement(Path("nodir/dst.txt"), -1).refusal().error, DosError::kPathNotFound);
}

// The replacement is of the file the caller has open: another file at the
// name (put there since the open) is refused, and nothing is made.
TEST_F(WindowsPlatformTest, AReplacementIsOfTheFileOpenUnderItsNameOrRefused) {
  EXPECT_TRUE(platform_.Close(Written("dst.txt", "old")).ok());
  EXPECT_TRUE(platform_.Close(Written("other.txt", "other")).ok());
  const Handle other = platform_.Open(Path("other.txt"), Access::kRead, Spelling::kAnyCase).value();
  // The name says dst.txt while the handle is that of other.txt, so the two identities differ.
  const Outcome<Handle> refused = platform_.CreateReplacement(Path("dst.txt"), other);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.refusal().error, DosError::kAccessDenied);
  EXPECT_EQ(refused.refusal().extended, ExtendedReason::kOtherFile);
  EXPECT_TRUE(platform_.Close(other).ok());
  EXPECT_EQ(Entries().size(), 2U);

  const Handle old = platform_.Open(Path("dst.txt"), Access::kRead, Spelling::kAnyCase).value();
  const Outcome<Handle> replacement = platform_.CreateReplacement(Path("dst.txt"), old);
  ASSERT_TRUE(replacement.ok());
  // The handle is needed only for the comparison when the replacement is made. It is closed before
  // the commit because a host may refuse to move over a file that is open.
  EXPECT_TRUE(platform_.Close(old).ok());
  ASSERT_EQ(platform_.Write(replacement.value(), "new", 3).value(), 3U);
  ASSERT_TRUE(platform_.CommitReplacement(replacement.value()).ok());
  EXPECT_EQ(Contents("dst.txt"), "new");
  EXPECT_EQ(Entries().size(), 2U);
}

// A target tree's entries are what their own handles say: a folder is no
// file to read, a file no folder to make.
TEST_F(WindowsPlatformTest, EntriesOfATargetTreeAreWhatTheirOwnHandlesSay) {
  EXPECT_TRUE(platform_.Close(Written("file.txt", "text")).ok());
  ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\sub").c_str(), nullptr));
  const Handle top = platform_.OpenFolder(root_).value();

  const Outcome<Handle> file = platform_.OpenIn(top, "file.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(ReadAt(file.value(), 10, 0), "text");
  EXPECT_TRUE(platform_.Close(file.value()).ok());
  const Outcome<Handle> folder = platform_.OpenIn(top, "sub");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.refusal().extended, ExtendedReason::kIsAFolder);
  EXPECT_EQ(platform_.OpenIn(top, "none.txt").refusal().error, DosError::kFileNotFound);

  // "sub" is there already and "new" is not; both give a folder handle, so making a tree again
  // over an old one works.
  for (const char* name : {"sub", "new"}) {
    const Outcome<Handle> made = platform_.MakeFolderIn(top, name);
    ASSERT_TRUE(made.ok()) << name;
    platform_.CloseFolder(made.value());
  }
  EXPECT_NE(GetFileAttributesW((folder_ + L"\\new").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0U);
  const Outcome<Handle> onAFile = platform_.MakeFolderIn(top, "file.txt");
  ASSERT_FALSE(onAFile.ok());
  EXPECT_EQ(onAFile.refusal().extended, ExtendedReason::kNotAFolder);
  platform_.CloseFolder(top);
}

// Links, where the host makes them (Windows in developer mode or to an
// administrator; Wine's CreateSymbolicLinkW says it made one and makes
// nothing): each is refused by its own entry, whether the DOS form reached
// it as a destination or a target tree meets it, and what it leads to is
// left alone.
TEST_F(WindowsPlatformTest, ALinkIsRefusedByItsOwnEntry) {
  EXPECT_TRUE(platform_.Close(Written("target.txt", "old")).ok());
  ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\sub").c_str(), nullptr));
  const DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Each target is relative, so it is looked up from the link's own folder.
  CreateSymbolicLinkW((folder_ + L"\\file-link").c_str(), L"target.txt", unprivileged);
  CreateSymbolicLinkW((folder_ + L"\\folder-link").c_str(), L"sub", SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
  for (const wchar_t* link : {L"\\file-link", L"\\folder-link"}) {
    // GetFileAttributesW describes the link, not what it leads to, so the reparse bit shows
    // whether one was really made.
    const DWORD attributes = GetFileAttributesW((folder_ + link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      GTEST_SKIP() << "this host makes no symbolic link";
    }
  }
  // Opened through the link, as the DOS form opens its destination.
  const Handle through = platform_.Open(Path("file-link"), Access::kReadWrite, Spelling::kAnyCase).value();
  // The handle leads to target.txt but the name is the link's own, and the reason given is the
  // link, not another file.
  const Outcome<Handle> replacement = platform_.CreateReplacement(Path("file-link"), through);
  ASSERT_FALSE(replacement.ok());
  EXPECT_EQ(replacement.refusal().extended, ExtendedReason::kSymbolicLink);
  EXPECT_TRUE(platform_.Close(through).ok());

  const Handle top = platform_.OpenFolder(root_).value();
  const Outcome<Handle> file = platform_.OpenIn(top, "file-link");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.refusal().extended, ExtendedReason::kSymbolicLink);
  const Outcome<Handle> folder = platform_.MakeFolderIn(top, "folder-link");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.refusal().extended, ExtendedReason::kSymbolicLink);
  platform_.CloseFolder(top);
  EXPECT_EQ(Contents("target.txt"), "old");
  // The target, the folder and the two links: no replacement was left behind.
  EXPECT_EQ(Entries().size(), 4U);
}

// Windows 10 moves the replacement over a file that another run has open
// (sharing its deletion); a host that cannot (Wine, older Windows) refuses
// the move as a file in use, and the old file stays whole.
TEST_F(WindowsPlatformTest, AReplacementMovesOverAFileAnotherRunHasOpenOrIsRefusedAsInUse) {
  EXPECT_TRUE(platform_.Close(Written("dst.txt", "old")).ok());
  const Handle other = platform_.Open(Path("dst.txt"), Access::kRead, Spelling::kAnyCase).value();
  const Outcome<Handle> replacement = platform_.CreateReplacement(Path("dst.txt"), -1);
  ASSERT_TRUE(replacement.ok());
  EXPECT_TRUE(platform_.Write(replacement.value(), "new", 3).ok());
  const Status moved = platform_.CommitReplacement(replacement.value());
  // Holds either way: after a move the handle still reads the old file it was opened on, and after
  // a refusal nothing has changed.
  EXPECT_EQ(ReadAt(other, 10, 0), "old");
  EXPECT_TRUE(platform_.Close(other).ok());
  if (moved.ok()) {
    EXPECT_EQ(Contents("dst.txt"), "new");
  } else {
    EXPECT_EQ(moved.refusal().error, DosError::kAccessDenied);
    EXPECT_EQ(moved.refusal().extended, ExtendedReason::kSharingViolation);
    EXPECT_EQ(Contents("dst.txt"), "old");
  }
  // One entry on both paths: the replacement has become dst.txt, or the refused commit has removed
  // it.
  EXPECT_EQ(Entries().size(), 1U);
}

TEST(WindowsReservedNames, AreKnownInAnyFolderCaseAndExtension) {
  WindowsPlatform platform(0, nullptr);
  // The part after the last separator counts, of either kind, without its extension or a trailing
  // space, and it must match whole: CONS and CONFIG.SYS are ordinary names. Ports run from 1 to a
  // single digit, so COM0 and COM10 are not reserved, nor is a name with a colon.
  const std::pair<const char*, ReservedName> cases[] = {
      {"CON", ReservedName::kConsole},       {"c:\\dir\\Con.txt", ReservedName::kConsole},
      {"sub/con ", ReservedName::kConsole},  {"NUL.x", ReservedName::kNull},
      {"AUX", ReservedName::kPort},          {"prn.log", ReservedName::kPort},
      {"COM1", ReservedName::kPort},         {"lpt9.txt", ReservedName::kPort},
      {"CONS", ReservedName::kNone},         {"COM0", ReservedName::kNone},
      {"COM10", ReservedName::kNone},        {"CONFIG.SYS", ReservedName::kNone},
      {"con-tents.txt", ReservedName::kNone}, {"CON:", ReservedName::kNone},
  };
  for (const auto& [name, reserved] : cases) EXPECT_EQ(platform.ReservedNameOf(name), reserved) << name;
}

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32

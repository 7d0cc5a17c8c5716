#pragma once
// Every ErrorCode the program can raise, named once. The numbers are the
// program's failure vocabulary and, since a script reads them, its exit
// statuses too; a number never changes meaning.

#include <cstdint>

namespace gleantxt {

using ErrorCode = std::int16_t;

namespace code {

inline constexpr ErrorCode kNegativeBuffer = 5;
inline constexpr ErrorCode kOverflow = 6;
inline constexpr ErrorCode kNoRecord = 7;
inline constexpr ErrorCode kTypeMismatch = 13;
inline constexpr ErrorCode kOutOfStringSpace = 14;
inline constexpr ErrorCode kDeviceTimeout = 24;
inline constexpr ErrorCode kDeviceFault = 25;
inline constexpr ErrorCode kOutOfPaper = 27;
inline constexpr ErrorCode kFileNotFound = 53;
inline constexpr ErrorCode kIllegalRole = 54;
inline constexpr ErrorCode kFileAlreadyOpen = 55;
inline constexpr ErrorCode kDeviceError = 57;
// A destination that is a program file is never written over.
inline constexpr ErrorCode kFileAlreadyExists = 58;
inline constexpr ErrorCode kDiskFull = 61;
inline constexpr ErrorCode kBadPosition = 63;
inline constexpr ErrorCode kBadFileName = 64;
inline constexpr ErrorCode kTooManyFiles = 67;
inline constexpr ErrorCode kDeviceUnavailable = 68;
inline constexpr ErrorCode kPermissionDenied = 70;
inline constexpr ErrorCode kDiskNotReady = 71;
inline constexpr ErrorCode kDiskMediaError = 72;
inline constexpr ErrorCode kNeedsDos3 = 73;
inline constexpr ErrorCode kAccessError = 75;
inline constexpr ErrorCode kPathNotFound = 76;
inline constexpr ErrorCode kTooFewWords = 77;
inline constexpr ErrorCode kInvalidSwitch = 78;
// The program's own codes past the DOS vocabulary.
inline constexpr ErrorCode kParagraphTooLong = 79;
inline constexpr ErrorCode kTooManyNames = 80;
inline constexpr ErrorCode kSourceTruncated = 81;
inline constexpr ErrorCode kSourceChanged = 82;
// A source named for the forms that recognise programs is not one.
inline constexpr ErrorCode kNotProgram = 83;
// Two sources of one run would give one destination (or two that differ only
// in the case of their letters); the second in name order is refused.
inline constexpr ErrorCode kSameDestination = 84;
// A folder was wanted where a file is (-t notes.txt), or a file where a
// folder is (--stdout FOLDER).
inline constexpr ErrorCode kNotAFolder = 85;
inline constexpr ErrorCode kIsAFolder = 86;
// The host gives the process no more files open at once.
inline constexpr ErrorCode kTooManyOpenFiles = 87;
// A symbolic link stands where a text or a folder of a target tree would
// go: nothing is written through it.
inline constexpr ErrorCode kLinkInTarget = 88;
// A FIFO, a socket or a device stands where a text would go: it is not
// replaced by a file.
inline constexpr ErrorCode kNotAPlainFile = 89;
// With -t: no source holds a program, so there is nothing to write.
inline constexpr ErrorCode kNoProgram = 95;

// A text that cannot become a program: bytes that are no UTF-8, a
// character a program cannot hold, a text past the length a program
// states; and a text given that is a program already.
inline constexpr ErrorCode kNotUtf8 = 90;
inline constexpr ErrorCode kNoPsionCharacter = 91;
inline constexpr ErrorCode kTextTooLong = 92;
inline constexpr ErrorCode kTextIsProgram = 93;

// A zipped backup that cannot be read as one, or an entry of it whose data
// is damaged.
inline constexpr ErrorCode kDamagedArchive = 100;
// Entries of a zipped backup that are never written: a name that leads out
// of the archive's folder, a link, one larger than any program.
inline constexpr ErrorCode kEntryOutside = 101;
inline constexpr ErrorCode kEntryIsLink = 102;
inline constexpr ErrorCode kEntryTooLarge = 103;
// A build without libarchive meets a zipped backup.
inline constexpr ErrorCode kArchivesNotBuilt = 104;
// An archive given where one text is taken (--to-program --stdout).
inline constexpr ErrorCode kArchiveNotText = 105;

}  // namespace code

}  // namespace gleantxt

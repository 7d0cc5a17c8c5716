/*
 * Converts between UTF-16 and code-page bytes by asking Windows for the size first and then
 * filling a string of exactly that length; the argument splitter passes each word through the same
 * conversion.
 */
#include "platform/WindowsText.h"

#include <shellapi.h>

#include <climits>
#include <memory>

namespace gleantxt {

UINT ConsoleCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}

std::string FromWide(std::wstring_view text, UINT codePage, char unmapped) {
  // Windows takes the length as an int and rejects 0, so empty and oversized text both give an
  // empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // UTF-8 holds every character and takes neither flag nor default.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char standIn[2] = {unmapped, '\0'};
  const char* byDefault = utf8 ? nullptr : standIn;
  const int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, byDefault, nullptr);
  if (size <= 0) return std::string(text.size(), unmapped);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, byDefault, nullptr);
  return bytes;
}

std::wstring ToWide(std::string_view bytes, UINT codePage) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring(bytes.size(), L'?');
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, text.data(), size);
  return text;
}

std::vector<std::string> CommandLineArguments(const wchar_t* commandLine, UINT codePage) {
  // An empty line would give the program's own path as its only argument.
  if (commandLine == nullptr || *commandLine == L'\0') return {};
  int count = 0;
  // The pointers and their strings share one block, so a single LocalFree releases them all, after
  // the words are copied.
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(CommandLineToArgvW(commandLine, &count),
                                                                 &LocalFree);
  std::vector<std::string> words;
  if (!arguments) return words;
  // Word 0 is the program's name; a count of 3 gives words 1 and 2.
  for (int i = 1; i < count; ++i) words.push_back(FromWide(arguments.get()[i], codePage));
  return words;
}

}  // namespace gleantxt

#include "web/PageRun.h"

#include <algorithm>
#include <array>
#include <new>

#include "format/EditorFormat.h"
#include "format/ParagraphStream.h"
#include "format/TextNames.h"
#include "errors/ErrorCode.h"
#include "errors/Failure.h"
#include "errors/Messages.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

std::string Shown(const PageSource& source) {
  if (source.folder.empty()) return std::string(source.below);
  return std::string(source.folder) + "/" + std::string(source.below);
}

std::string Line(ErrorCode code, std::string_view subject) { return FailureLine(Failure{code, Here(), std::string(subject)}); }

// The path's components, for comparing walks.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return parts;
    at = slash + 1;
  }
}

}  // namespace

std::string_view PageStatusWord(PageStatus status) {
  switch (status) {
    case PageStatus::kConverted:
      return "converted";
    case PageStatus::kKeptDamaged:
      return "kept-damaged";
    case PageStatus::kSkipped:
      return "skipped";
    case PageStatus::kFailed:
      return "failed";
  }
  return "failed";
}

std::vector<std::size_t> PageOrder(std::span<const PageSource> sources) {
  // A chosen folder or file is a named source: -t sorts those by the name
  // typed, then walks each folder entry by entry, so the comparison goes
  // component by component (a folder "a" comes before a file "a.x").
  std::vector<std::vector<std::string_view>> keys;
  keys.reserve(sources.size());
  for (const PageSource& source : sources) {
    std::vector<std::string_view> key = Components(source.below);
    if (!source.folder.empty()) key.insert(key.begin(), source.folder);
    keys.push_back(std::move(key));
  }
  std::vector<std::size_t> order(sources.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

PageFile PageRun::Convert(const PageSource& source) {
  PageFile file;
  const std::string shown = Shown(source);
  // Bytes past the end of a short file read as 0x00, as the command line
  // reads them.
  std::array<char, kEditorHeaderSize> header{};
  std::copy_n(source.bytes.begin(), std::min(source.bytes.size(), header.size()), header.begin());
  const std::optional<EditorText> text = FindEditorText(header);
  if (!text) {
    // Named, it was asked for and is refused; found in a folder, it is
    // passed by.
    if (source.folder.empty()) {
      file.status = PageStatus::kFailed;
      file.message = Line(code::kNotProgram, shown);
    } else {
      file.status = PageStatus::kSkipped;
    }
    return file;
  }
  const std::string name = TextName(source.below);
  const auto [taken, first] = taken_.try_emplace(UpperCased(name), shown);
  if (!first) {
    file.status = PageStatus::kFailed;
    file.message = Line(code::kSameDestination, taken->second + ", " + shown);
    return file;
  }
  file.name = name;
  try {
    ParagraphStream stream(LineForm::kUtf8, [&file](std::string_view lines) { file.text.append(lines); });
    const auto start = static_cast<std::size_t>(text->position - 1);
    if (start < source.bytes.size()) stream.Feed(source.bytes.substr(start));
    stream.Finish();
    if (!HoldsWholeText(*text, static_cast<std::int64_t>(source.bytes.size()))) {
      file.status = PageStatus::kKeptDamaged;
      file.message = Line(code::kSourceTruncated, shown);
    } else {
      file.status = PageStatus::kConverted;
      if (stream.LeftOut() > 0) file.message = LeftOutText(std::to_string(stream.LeftOut()), shown);
    }
  } catch (const std::bad_alloc&) {
    file = PageFile{};
    file.status = PageStatus::kFailed;
    file.message = Line(code::kOutOfStringSpace, shown);
  }
  return file;
}

}  // namespace gleantxt

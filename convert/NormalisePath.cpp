#include "convert/NormalisePath.h"

#include <string_view>

#include "errors/Failure.h"
#include "platform/AsciiCase.h"

namespace gleantxt {

namespace {


bool IsSeparator(char byte) { return byte == '\\' || byte == '/'; }

bool IsForbidden(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || std::string_view("\"+,:;<=>[]|").find(byte) != std::string_view::npos;
}

// Appends the remaining bytes of a name to a path, one at a time, keeping
// every component to what a DOS directory entry can hold.
class PathBuilder {
 public:
  PathBuilder(std::string& out, std::string_view subject) : out_(out), subject_(subject) { StartComponent(); }

  void Append(char byte) {
    if (IsSeparator(byte)) {
      if (EndComponent()) Put(byte);
      StartComponent();
    } else if (IsForbidden(byte)) {
      RaiseError(code::kBadFileName, subject_);
    } else if (byte == '.') {
      AppendDot();
    } else {
      AppendNameByte(byte);
    }
  }

  // A name that ends in '.' or '..' ends as if a separator followed.
  void Finish() {
    if (dots_ > 0) {
      EndComponent();
      StartComponent();
    }
  }

  bool wildcard() const { return wildcard_; }

 private:
  void StartComponent() {
    componentStart_ = out_.size();
    nameLength_ = 0;
    extensionLength_ = 0;
    inExtension_ = false;
    dots_ = 0;
    wildcard_ = false;
  }

  // False when the component is dropped, and its separator with it.
  bool EndComponent() {
    if (dots_ == 1) {
      out_.erase(componentStart_);
      return false;
    }
    if (dots_ == 2) {
      out_.erase(componentStart_);
      // Right after "C:" or at the root there is no component to drop. Past
      // them, byte 2 is always a separator, so the search finds one.
      if (componentStart_ <= 3) RaiseError(code::kBadFileName, subject_);
      out_.erase(out_.find_last_of("\\/", componentStart_ - 2) + 1);
      return false;
    }
    return true;
  }

  void AppendDot() {
    if (out_.size() == componentStart_ || dots_ > 0) {
      // "." and ".." are the only components that may begin with a dot.
      if (dots_ == 2) RaiseError(code::kBadFileName, subject_);
      ++dots_;
      Put('.');
      return;
    }
    if (inExtension_) RaiseError(code::kBadFileName, subject_);
    inExtension_ = true;
    Put('.');
  }

  void AppendNameByte(char byte) {
    if (dots_ > 0) RaiseError(code::kBadFileName, subject_);
    if (!inExtension_ && nameLength_ == 8) {
      // A ninth byte begins the extension, as DOS would have stored it.
      inExtension_ = true;
      Put('.');
    }
    if (inExtension_) {
      if (extensionLength_ == 3) return;  // further bytes are dropped
      ++extensionLength_;
    } else {
      ++nameLength_;
    }
    Put(byte);
    if (byte == '*' || byte == '?') wildcard_ = true;
  }

  void Put(char byte) {
    out_ += byte;
    if (out_.size() > kLongestPath) RaiseError(code::kBadFileName, subject_);
  }

  std::string& out_;
  // The name's word, which a refusal names.
  std::string_view subject_;
  std::size_t componentStart_ = 0;
  int nameLength_ = 0;
  int extensionLength_ = 0;
  bool inExtension_ = false;
  int dots_ = 0;
  bool wildcard_ = false;
};

}  // namespace

NormalisedPath NormalisePath(std::string_view name, Platform& platform) {
  NormalisedPath result;
  // The word of the command line that a refusal names: the name as typed,
  // in the upper case every word is shown in.
  std::string subject(name);
  for (char& byte : subject) byte = UpperCase(byte);
  std::string& out = result.hostPath;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = UpperCase(name[0]);
    name.remove_prefix(2);
  } else {
    drive = platform.CurrentDrive();
  }
  out += drive;
  out += ':';
  if (name.empty() || !IsSeparator(name[0])) {
    const std::optional<std::string> directory = platform.CurrentDirectory(drive);
    if (!directory) RaiseError(code::kDeviceUnavailable, subject);
    out += '\\';
    if (!directory->empty()) {
      out += *directory;
      out += '\\';
    }
    if (out.size() > kLongestPath) RaiseError(code::kBadFileName, subject);
  }
  PathBuilder builder(out, subject);
  for (char byte : name) builder.Append(byte);
  builder.Finish();
  result.wildcard = builder.wildcard();
  // Folding keeps every length, so the two forms stay in step byte for byte.
  result.path = out;
  for (char& byte : result.path) byte = UpperCase(byte);
  return result;
}

}  // namespace gleantxt

#pragma once
// One conversion of one source to one destination, and all of its state.
//
// It opens both files, finds where the text starts (after a Program-editor
// header, or after the first 0x00 of the lead block), reads the source block
// after block and writes every paragraph, ended by 0x06, as a line of the
// destination, until a 0x01 stands where a paragraph would begin or a block
// is read short. At the finish both files are closed, and what could not be
// kept is told: a source that changed or is cut short, bytes that the UTF-8
// form left out.
//
// The run is a call that gives its outcome and never ends the process. A
// conversion holds nothing in common with another: two can run at once, on
// two threads, each on its own files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/EditorFormat.h"
#include "files/FileAccess.h"
#include "files/Word.h"
#include "errors/Failure.h"

namespace gleantxt {

// The block size when /B sets none; the help screens name it too.
inline constexpr std::int16_t kDefaultBufferSize = 1024;

struct ConversionRequest {
  Word source;
  Word destination;
  LineForm form = LineForm::kAsStored;
};

struct ConversionOutcome {
  std::size_t lines = 0;    // the lines written, the last one included
  std::size_t leftOut = 0;  // bytes the UTF-8 form had no character for
  // The first failure, with its code and the word it names; nothing when
  // the conversion went through.
  std::optional<Failure> failure;
};

class Conversion {
 public:
  // The block buffer is the conversion's, its size the block size; the
  // caller makes it, so that a want of memory for it is told before the
  // names are looked at.
  Conversion(Platform& platform, ConversionRequest request, std::vector<char> blockBuffer,
             const TransferSizes& sizes = {});
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Converts. After a success both files are closed. After a failure the
  // files still open stay so, their last output not yet written: the caller
  // tells the failure first, then hands on and closes (HandOnGathered,
  // CloseAll), the order a failure was always told in.
  ConversionOutcome Run();

  // The source's word, as the messages show it.
  const std::string& SourceWord() const { return request_.source.upper; }

  // What was gathered for the platform is handed on; raises a failure of it.
  void HandOnGathered() { files_.HandOnGathered(); }
  // Closes whatever is still open; raises the first refusal, the file
  // released first, so that another call closes the rest.
  void CloseAll() { files_.CloseAll(); }

 private:
  // Where the first pass begins.
  struct TextStart {
    std::int32_t blockPosition;
    std::int32_t scanIndex;
    bool passDue;
    std::optional<EditorText> editorText;
  };

  TextStart FindStart(SourceFile& source);
  void ConvertPasses(SourceFile& source, DestinationFile& destination, TextStart start);
  void Finish(SourceFile& source, DestinationFile& destination, const std::optional<EditorText>& editorText);

  const ConversionRequest request_;
  std::vector<char> blockBuffer_;
  FileAccess files_;
  ConversionOutcome outcome_;
};

// A conversion run and closed, for a caller that only wants its outcome: a
// failure of the closing is the outcome's failure when it is the first.
ConversionOutcome Convert(Platform& platform, ConversionRequest request, std::vector<char> blockBuffer,
                          const TransferSizes& sizes = {});

}  // namespace gleantxt

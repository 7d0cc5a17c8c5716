/*
 * Joins the target tree to the file writers: DIR is made first, the target's folder opened, then
 * the result written through that handle.
 */
#include "convert/TreeWrite.h"

#include "files/ProgramOutput.h"

namespace gleantxt {

TextWritten WriteTextAt(const TreeRun& run, const std::string& target, Handle permissionsFrom,
                        const std::function<bool(ParagraphStream&)>& convert) {
  run.tree.Make();
  const TreePlace place = run.tree.PlaceOf(target);
  // Passed as a callback, so the sources are walked again only if a lookup is needed.
  return WriteTextIn(run.platform, place.folder, place.name, place.shown, place.replaces, permissionsFrom, run.form,
                     convert, [&run](const FileIdentity& identity) { return run.tree.SourceWithIdentity(identity); });
}

bool WriteProgramAt(const TreeRun& run, const std::string& target, TextSource& text, const std::string& textShown) {
  run.tree.Make();
  const TreePlace place = run.tree.PlaceOf(target);
  // Any result other than unchanged gives false.
  return WriteProgramIn(run.platform, place.folder, place.name, place.shown, text, run.form, textShown,
                        place.replaces) == ProgramWritten::kUnchanged;
}

}  // namespace gleantxt

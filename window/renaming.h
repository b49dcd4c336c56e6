// Renaming dropped files with a pair of masks, or to lower case, as the console tab does.
//
// A path's folder part runs up to and including its last "/" or "\"; its name part is the
// rest (SplitPath, support/ansiext.h). A name's number is its first run of ASCII digits.
// A mask is literals separated by "*" ("*.*" is the literals "", "." and ""). Mask mode
// first pads the numbers of all the dropped names with zeros to the widest one, then walks
// the literals: the first source literal must start the name, each later one is looked for
// (case-sensitive) after the previous; a destination literal replaces its source literal,
// an empty one keeps it; the text matched by each "*" is kept. A name that does not fit is
// left alone in silence.
//
// Renames never replace an existing file: padding a1.jpg next to an a01.jpg refuses the
// rename and says why. Messages go to the console in the current language. Plain C++,
// any thread that may print on the console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

// Where the name's first run of ASCII digits starts, and its length (0 without digits).
struct NameNumber {
  size_t start = 0;
  size_t width = 0;
};
[[nodiscard]] NameNumber FirstNumber(std::string_view name);

// The greatest width of the numbers in the name parts of the paths.
[[nodiscard]] size_t WidestNumber(const std::vector<std::string>& paths);

// The name with zeros in front of its number up to `width` digits; unchanged when it has
// no number or one at least that wide. Any amount of padding is given, so that every
// padded name of a drop has numbers of one width (a name that becomes too long for the
// file system is then refused by the rename, with its reason).
[[nodiscard]] std::string PadNumber(std::string_view name, size_t width);

// The literals of a mask: one more than its stars.
[[nodiscard]] std::vector<std::string_view> MaskLiterals(std::string_view mask);

enum class MaskFit {
  kFits,          // `path` holds the new path
  kSkipped,       // the name does not fit the source mask
  kTooManyStars,  // it fits, but the destination mask has more stars than the source
};
struct MaskResult {
  MaskFit fit = MaskFit::kSkipped;
  std::string path;
};
// The new path of one file whose name is already padded (the folder never changes).
[[nodiscard]] MaskResult ApplyMasks(std::string_view path, std::string_view source_mask,
                                    std::string_view destination_mask);

// What became of one dropped file.
enum class RenameStatus {
  kSkipped,       // does not fit the source mask: nothing said, nothing done
  kTooManyStars,  // told in red, nothing done
  kTested,        // a dry run: the names were shown, nothing done
  kRenamed,       // has its new name (which may be its old one)
  kFailed,        // told in red with the reason; the file is as it was, unless only its
                  // date could not be set
};
struct RenameRecord {
  std::string from;
  std::string to;  // empty for kSkipped and kTooManyStars
  RenameStatus status = RenameStatus::kSkipped;
};

struct MaskOptions {
  std::string source = "*.*";
  std::string destination = "*.*";
  bool test = false;  // show the new names only
};

// Mask mode over the files of one drop, in order: "Ancien nom=", "Nouveau nom=", then
// "pour test seulement", or the rename and "ok" in green (the file's date set to now) or
// "erreur" and the reason in red. A file whose name does not change is not renamed; its
// date is set all the same.
[[nodiscard]] std::vector<RenameRecord> RenameWithMasks(const std::vector<std::string>& paths,
                                                        const MaskOptions& options);

// The name with the ASCII letters A to Z in lower case; the folder part is kept as it is.
[[nodiscard]] std::string LowerCaseName(std::string_view path);

// Lower-case mode: each file renamed to LowerCaseName, its date kept, "ok" in green or
// "erreur" and the reason in red. The window's "Test" box does not apply to this mode;
// the tool's dry run gives `test`: the old and new names and "pour test seulement" are
// shown, as in mask mode, and nothing is renamed.
[[nodiscard]] std::vector<RenameRecord> RenameToLowerCase(const std::vector<std::string>& paths,
                                                          bool test = false);

}  // namespace glanoir

// glanoir-cli signature and correlate: the 10 x 10 signature of image files, and the
// score of two of them as the correlation window's "Calcul" shows it.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "platform/picturecodec.h"
#include "similarity/bmp.h"
#include "similarity/reduceimage.h"
#include "support/console.h"
#include "support/tsv.h"

namespace glanoir::cli {

// Computes picture signatures and either prints them as hex or compares two of them. RunSignature
// is lenient: a missing file is reported, yet its line is still printed and only the exit status
// changes. RunCorrelate is strict: both files must pass Decodes before any signature is made,
// since a score against a placeholder signature would mean nothing. Both commands build signatures
// with the same NewSignature call and the same side, so the printed ones are the kind that gets
// compared.
const char* SignatureUsage() {
  return Tr(
      "glanoir-cli signature FICHIER...\n"
      "  Affiche une ligne par fichier : signature TAB path, signature étant 600 chiffres\n"
      "  hexadécimaux en minuscules.\n"
      "  Un fichier absent ou indécodable a la signature uniforme d'une image vide.\n"
      "  Code de sortie : 0 fait, 1 un fichier n'existe pas (sa ligne est quand même\n"
      "  affichée), 2 usage.\n",
      "glanoir-cli signature FILE...\n"
      "  Prints one line per file: signature TAB path, signature being 600 lower-case hex\n"
      "  digits.\n"
      "  A missing or undecodable file has the uniform signature of an empty picture.\n"
      "  Exit status: 0 done, 1 some file does not exist (its line is still printed), 2 usage.\n");
}

const char* CorrelateUsage() {
  return Tr(
      "glanoir-cli correlate FICHIER_A FICHIER_B [--threshold PCT]\n"
      "  Affiche le score des signatures des deux fichiers : \"score=  blue+ green+   red\"\n"
      "  (colonnes score, blue, green, red, chacune en %6.2f). PCT (0 à 100, 0 par défaut)\n"
      "  est le seuil sous lequel green et red ne sont pas calculés quand blue seul montre\n"
      "  que la paire ne peut pas l'atteindre (affichés 0.00).\n"
      "  Code de sortie : 0 fait, 1 un fichier absent ou indécodable (nommé, aucun score\n"
      "  affiché), 2 usage.\n",
      "glanoir-cli correlate FILE_A FILE_B [--threshold PCT]\n"
      "  Prints the score of the two files' signatures as \"score=  blue+ green+   red\"\n"
      "  (columns score, blue, green, red, each %6.2f). PCT (0 to 100, default 0) is the\n"
      "  threshold under which green and red are not computed when blue alone shows the\n"
      "  pair cannot pass it (printed as 0.00).\n"
      "  Exit status: 0 done, 1 a file is missing or cannot be decoded (it is named and no\n"
      "  score is printed), 2 usage.\n");
}

namespace {

// Writes two digits per byte, high half first, so 0x3A becomes "3a". The 600 digits promised by
// the usage text are thus 300 bytes, or three for each of the 10 x 10 cells.
std::string HexOf(const TBmp& signature) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(signature.Size() * 2);
  for (const std::uint8_t byte : signature.Bytes()) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// A file the signature could come from; what is not is still given a (uniform) signature.
bool Exists(const std::string& path, const char* command) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes. A folder or a pipe does not,
  // and gets the same message as a missing path.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
  std::fprintf(stderr,
               Tr("glanoir-cli %s : fichier absent %s\n", "glanoir-cli %s: no such file %s\n"),
               command, path.c_str());
  return false;
}

// A file whose signature is its picture's: it exists, its name gives a decoder and it
// decodes (perhaps partly, as the signature then uses what was decoded). Names the file
// and says why otherwise: its signature would be the uniform one of an empty picture,
// which scores 1.00 against anything.
bool Decodes(const std::string& path, const char* command) {
  // Exists has already printed its own message when it fails, so returning here keeps it to one
  // message per file.
  if (!Exists(path, command)) return false;
  // The format comes from the file's name, not its content: a picture under another kind of name
  // is refused without being opened for decoding.
  const std::optional<PictureFormat> format = SignatureFormatOf(path);
  std::string why;
  if (!format) {
    why = Tr("son nom n'est pas celui d'une image JPEG, GIF ou BMP",
             "its name is not that of a JPEG, GIF or BMP picture");
  } else {
    DecodeOptions options;
    // The scale the signature itself decodes at: enough to tell decodable from not.
    options.min_width = TBmp::kSide * kReductionDecodeFactor;
    options.min_height = TBmp::kSide * kReductionDecodeFactor;
    // Only success or the error text is used. The decoded picture is dropped, and NewSignature is
    // later given the path again.
    const DecodeResult decoded = DecodePictureFile(*format, path, options);
    if (decoded) return true;
    why = decoded.error;
  }
  std::fprintf(stderr,
               Tr("glanoir-cli %s : impossible de décoder %s : %s\n",
                  "glanoir-cli %s: cannot decode %s: %s\n"),
               command, path.c_str(), why.c_str());
  return false;
}

}  // namespace

// A percentage between 0 and 100 as a threshold between 0 and 1; false otherwise.
bool ParsePercent(const std::string& text, double& threshold) {
  // Needed because strtod converts nothing in an empty string and leaves end at its start, which
  // is also its end: the full-length test below would accept it as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would refuse a good number.
  errno = 0;
  const double percent = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "45%" is refused at the percent sign. isfinite is needed
  // for "nan", for which both range comparisons are false.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(percent) || percent < 0.0 ||
      percent > 100.0) {
    return false;
  }
  // Written only on success, so a refused text leaves the caller's value as it was. For example,
  // 45 gives 0.45.
  threshold = percent * 0.01;
  return true;
}

int RunSignature(int argc, char** argv) {
  Args args(argc, argv, 2, {}, {"help"});
  if (args.Has("help")) {
    std::fputs(SignatureUsage(), stdout);
    return kExitOk;
  }
  if (!args.ok() || args.Positionals().empty()) {
    std::fprintf(
        stderr,
        Tr("glanoir-cli signature : %s\nusage : %s", "glanoir-cli signature: %s\nusage: %s"),
        args.ok() ? Tr("au moins un FICHIER attendu", "expected at least one FILE")
                  : args.Error().c_str(),
        SignatureUsage());
    return kExitUsage;
  }
  bool all_found = true;
  for (const std::string& path : args.Positionals()) {
    // Exists stands on the left of && so that it runs for every path. The other way round, the
    // first missing file would stop the check, and later missing ones would not be named.
    all_found = Exists(path, "signature") && all_found;
    // Made even when the file was reported missing, so the output keeps one line per argument, in
    // the order given.
    const TBmp signature = NewSignature(path, TBmp::kSide, TBmp::kSide);
    std::printf("%s\n", TsvLine({HexOf(signature), path}).c_str());
  }
  return all_found ? kExitOk : kExitFailed;
}

int RunCorrelate(int argc, char** argv) {
  Args args(argc, argv, 2, {"threshold"}, {"help"});
  if (args.Has("help")) {
    std::fputs(CorrelateUsage(), stdout);
    return kExitOk;
  }
  // This 0 stays in force when --threshold is not given, as ParsePercent is then not called.
  double threshold = 0.0;
  const bool threshold_ok =
      !args.Has("threshold") || ParsePercent(args.Value("threshold"), threshold);
  // All three conditions lead to the usage status, and the message picks the first that applies: a
  // parsing error, then a bad threshold, then the wrong number of files.
  if (!args.ok() || args.Positionals().size() != 2 || !threshold_ok) {
    std::fprintf(
        stderr,
        Tr("glanoir-cli correlate : %s\nusage : %s", "glanoir-cli correlate: %s\nusage: %s"),
        !args.ok()      ? args.Error().c_str()
        : !threshold_ok ? Tr("--threshold prend un pourcentage de 0 à 100",
                             "--threshold takes a percentage from 0 to 100")
                        : Tr("FICHIER_A et FICHIER_B attendus", "expected FILE_A and FILE_B"),
        CorrelateUsage());
    return kExitUsage;
  }
  const std::string& path_a = args.Positionals()[0];
  const std::string& path_b = args.Positionals()[1];
  // Both are checked, so that both are named when both fail.
  const bool decodes_a = Decodes(path_a, "correlate");
  const bool decodes_b = Decodes(path_b, "correlate");
  if (!decodes_a || !decodes_b) return kExitFailed;
  const TBmp a = NewSignature(path_a, TBmp::kSide, TBmp::kSide);
  const TBmp b = NewSignature(path_b, TBmp::kSide, TBmp::kSide);
  // Correlate writes the formatted score line into text. Its return value is dropped because that
  // line is all the command prints, and a low score still exits with 0.
  std::string text;
  (void)a.Correlate(b, &text, threshold);
  std::printf("%s\n", text.c_str());
  return kExitOk;
}

}  // namespace glanoir::cli

// glanoir-cli signature and correlate: the 10 x 10 signature of image files, and the
// score of two of them as the correlation window's "Calcul" shows it.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "similarity/bmp.h"
#include "support/tsv.h"

namespace glanoir::cli {

static const char* const kSignatureUsage =
    "glanoir-cli signature FILE...\n"
    "  Prints one line per file: its signature as 600 lower-case hex digits TAB path.\n"
    "  A missing or undecodable file has the uniform signature of an empty picture.\n"
    "  Exit status: 0 done, 1 some file does not exist (its line is still printed), 2 usage.\n";
const char* SignatureUsage() { return kSignatureUsage; }

static const char* const kCorrelateUsage =
    "glanoir-cli correlate FILE_A FILE_B [--threshold PCT]\n"
    "  Prints the score of the two files' signatures as \"score=  blue+ green+   red\"\n"
    "  (each %6.2f). PCT (0 to 100, default 0) is the threshold under which green and red\n"
    "  are not computed when blue alone shows the pair cannot pass it (printed as 0.00).\n"
    "  Exit status: 0 done, 1 a file does not exist (the text is still printed), 2 usage.\n";
const char* CorrelateUsage() { return kCorrelateUsage; }

namespace {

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
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
  std::fprintf(stderr, "glanoir-cli %s: no such file %s\n", command, path.c_str());
  return false;
}

}  // namespace

// A percentage between 0 and 100 as a threshold between 0 and 1; false otherwise.
bool ParsePercent(const std::string& text, double& threshold) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double percent = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(percent) ||
      percent < 0.0 || percent > 100.0) {
    return false;
  }
  threshold = percent * 0.01;
  return true;
}

int RunSignature(int argc, char** argv) {
  Args args(argc, argv, 2, {}, {"help"});
  if (args.Has("help")) {
    std::fputs(kSignatureUsage, stdout);
    return kExitOk;
  }
  if (!args.ok() || args.Positionals().empty()) {
    std::fprintf(stderr, "glanoir-cli signature: %s\nusage: %s",
                 args.ok() ? "expected at least one FILE" : args.Error().c_str(), kSignatureUsage);
    return kExitUsage;
  }
  bool all_found = true;
  for (const std::string& path : args.Positionals()) {
    all_found = Exists(path, "signature") && all_found;
    const TBmp signature = NewSignature(path, TBmp::kSide, TBmp::kSide);
    std::printf("%s\n", TsvLine({HexOf(signature), path}).c_str());
  }
  return all_found ? kExitOk : kExitFailed;
}

int RunCorrelate(int argc, char** argv) {
  Args args(argc, argv, 2, {"threshold"}, {"help"});
  if (args.Has("help")) {
    std::fputs(kCorrelateUsage, stdout);
    return kExitOk;
  }
  double threshold = 0.0;
  const bool threshold_ok = !args.Has("threshold") || ParsePercent(args.Value("threshold"), threshold);
  if (!args.ok() || args.Positionals().size() != 2 || !threshold_ok) {
    std::fprintf(stderr, "glanoir-cli correlate: %s\nusage: %s",
                 !args.ok()           ? args.Error().c_str()
                 : !threshold_ok      ? "--threshold takes a percentage from 0 to 100"
                                      : "expected FILE_A and FILE_B",
                 kCorrelateUsage);
    return kExitUsage;
  }
  const std::string& path_a = args.Positionals()[0];
  const std::string& path_b = args.Positionals()[1];
  const bool found_a = Exists(path_a, "correlate");
  const bool found_b = Exists(path_b, "correlate");
  const TBmp a = NewSignature(path_a, TBmp::kSide, TBmp::kSide);
  const TBmp b = NewSignature(path_b, TBmp::kSide, TBmp::kSide);
  std::string text;
  (void)a.Correlate(b, &text, threshold);
  std::printf("%s\n", text.c_str());
  return found_a && found_b ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli

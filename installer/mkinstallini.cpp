// glanoir-mkinstallini OUT [--fr TEXT]... [--en TEXT]... [--file PATH]... [--menu LINE]...
//                      [--startup LINE]...
// Writes the install file OUT of a distribution: the French and English welcome lines, the
// files to copy (relative to the distribution folder) and the shortcut lines
// ("name=target [arguments]"). A build tool: the "distribution" target runs it.
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/installfile.h"
#include "support/atomicwrite.h"

int main(int argc, char** argv) {
  using glanoir::InstallFile;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: glanoir-mkinstallini OUT [--fr|--en|--file|--menu|--startup TEXT]...\n");
    return 2;
  }
  InstallFile file;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    InstallFile::Section section;
    if (option == "--fr") {
      section = InstallFile::kFrenchWelcome;
    } else if (option == "--en") {
      section = InstallFile::kEnglishWelcome;
    } else if (option == "--file") {
      section = InstallFile::kFiles;
    } else if (option == "--menu") {
      section = InstallFile::kMenuShortcuts;
    } else if (option == "--startup") {
      section = InstallFile::kStartupShortcuts;
    } else {
      std::fprintf(stderr, "glanoir-mkinstallini: unknown option %s\n", option.c_str());
      return 2;
    }
    if (value.size() >= InstallFile::kLineBytes || value.find('\n') != std::string::npos) {
      std::fprintf(stderr, "glanoir-mkinstallini: line too long or holding a line feed: %s\n",
                   value.c_str());
      return 2;
    }
    file.sections[section].push_back(value);
  }
  if (argc % 2 != 0) {
    std::fprintf(stderr, "glanoir-mkinstallini: %s takes a value\n", argv[argc - 1]);
    return 2;
  }
  if (!glanoir::ReplaceFileWith(argv[1], glanoir::FormatInstallFile(file))) {
    std::fprintf(stderr, "glanoir-mkinstallini: cannot write %s: %s\n", argv[1],
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

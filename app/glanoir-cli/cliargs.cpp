/*
 * Sorts the words of a command line into named option values, positionals and at most one error.
 * The constructor does the reading in a single pass, and the accessors look up what it stored.
 * Values are kept per option name in the order given, so a repeated option can be read whole or by
 * its last value. Reading ends at the first error, so callers check ok() before they rely on the
 * rest.
 */
#include "app/glanoir-cli/cliargs.h"

#include "support/console.h"

namespace glanoir::cli {
namespace {

// The short forms every command that has the long option understands.
const char* LongFormOf(const std::string& short_name) {
  if (short_name == "q") return "quiet";
  if (short_name == "v") return "verbose";
  return nullptr;
}

}  // namespace

Args::Args(int argc, char** argv, int first, const std::set<std::string>& with_value,
           const std::set<std::string>& flags) {
  bool options_done = false;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      positionals_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // "--name" or "-n": the dashes as written, for the messages.
    const size_t dashes = arg[1] == '-' ? 2 : 1;
    const std::string written = arg.substr(0, dashes);
    std::string name = arg.substr(dashes);
    std::string value;
    bool inline_value = false;
    if (size_t eq = name.find('='); dashes == 2 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inline_value = true;
    }
    // A letter the command lists itself wins over the long form: "-q" stays "q" there.
    if (const char* long_name = LongFormOf(name); dashes == 1 && long_name != nullptr &&
                                                  !with_value.count(name) && !flags.count(name) &&
                                                  flags.count(long_name)) {
      name = long_name;
    }
    if (with_value.count(name)) {
      if (!inline_value) {
        if (i + 1 >= argc) {
          error_ = std::string(Tr("l'option ", "option ")) + written + name +
                   Tr(" demande une valeur", " needs a value");
          return;
        }
        // The next word is taken whatever it looks like: "--url --links" gives url the value
        // "--links".
        value = argv[++i];
      }
      values_[name].push_back(value);
    } else if (flags.count(name) && !inline_value) {
      // The empty value makes Has() find the flag; "--links=1" goes to the error below instead.
      values_[name].push_back("");
    } else {
      error_ = std::string(Tr("option inconnue ", "unknown option ")) + written + name;
      return;
    }
  }
}

std::string Args::Value(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second.back();
}

const std::vector<std::string>& Args::Values(const std::string& name) const {
  static const std::vector<std::string> kNone;
  auto it = values_.find(name);
  return it == values_.end() ? kNone : it->second;
}

}  // namespace glanoir::cli

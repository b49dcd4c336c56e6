// A small GNU-style option reader for the sub-commands of the headless tool:
// "--name value", "--name=value", flags, repeated options, "--" and positionals. A word
// of one dash and one or more characters ("-t", "-q") is an option too, named by what
// follows the dash and looked up in the same lists ("-q" is the flag "q"; "-j 4" the
// option "j" with its value), except "-q" and "-v", which stand for "--quiet" and
// "--verbose" in the commands that have those flags; only "-" alone (standard input) and
// the words after "--" are positionals that start with a dash.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace glanoir::cli {

class Args {
 public:
  // `with_value` lists the options that take a value, `flags` those that do not.
  // Fills Error() on an unknown option or a missing value, in the run's language, and
  // stops reading there.
  Args(int argc, char** argv, int first, const std::set<std::string>& with_value,
       const std::set<std::string>& flags);

  bool ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // Last value given, or the fallback.
  std::string Value(const std::string& name, const std::string& fallback = "") const;
  const std::vector<std::string>& Values(const std::string& name) const;
  const std::vector<std::string>& Positionals() const { return positionals_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positionals_;
  std::string error_;
};

}  // namespace glanoir::cli

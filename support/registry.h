// The settings store: hives of keys holding named values (text or 32-bit integer), one
// text file per hive. Key and value names compare without regard to ASCII letter case
// and keep the spelling they were first written with. One thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace glanoir {

// Looks an environment variable up; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
[[nodiscard]] EnvironmentLookup ProcessEnvironment();
// The value of a variable that is set and not empty.
[[nodiscard]] std::optional<std::string> NonEmptyVariable(const EnvironmentLookup& env,
                                                          const std::string& name);

enum class RegistryRoot { kCurrentUser, kLocalMachine };

// The folder of the hive files: GLANOIR_REGISTRY_DIR, else $XDG_CONFIG_HOME/Orvane (an
// absolute XDG_CONFIG_HOME only), else $HOME/.config/Orvane; empty when HOME is unknown.
[[nodiscard]] std::string RegistryFolder(const EnvironmentLookup& env);
// That folder followed by "user.reg" or "machine.reg"; empty when the folder is unknown.
[[nodiscard]] std::string HivePath(RegistryRoot root, const EnvironmentLookup& env);

using RegistryValue = std::variant<std::string, int32_t>;

// The keys and values of one hive in memory, and its text form:
//   [Software\Orvane\Glanoir]
//   "Name"="text with \\, \", \n, \r, \t and \xHH escapes"
//   "Count"=dword:00000008
// Blank lines and lines starting with ";" are ignored. Key paths are "\"-separated names
// without control characters; empty names between separators are dropped.
class HiveData {
 public:
  // Caps on what a hive file may hold; anything beyond is refused, line by line.
  static constexpr size_t kMaxFileBytes = 8u << 20;
  static constexpr size_t kMaxKeyNameBytes = 255;  // one component of a path
  static constexpr size_t kMaxKeyDepth = 64;
  static constexpr size_t kMaxValueNameBytes = 16383;
  static constexpr size_t kMaxStringBytes = 1u << 20;

  // Reads what can be read; every line that cannot be read is skipped and counted in
  // `bad_lines`. Text beyond kMaxFileBytes is ignored and counted as one bad line.
  [[nodiscard]] static HiveData Parse(std::string_view text, size_t& bad_lines);
  // The text form; Parse of it gives the same hive with no bad line.
  [[nodiscard]] std::string Format() const;

  [[nodiscard]] bool HasKey(std::string_view path) const;
  // Creates the key and its missing ancestors; false for a path that is not valid.
  [[nodiscard]] bool CreateKey(std::string_view path);
  // Deletes the key with its sub-keys; false when it does not exist.
  [[nodiscard]] bool DeleteKey(std::string_view path);
  // Null when the key or the value does not exist.
  [[nodiscard]] const RegistryValue* FindValue(std::string_view path, std::string_view name) const;
  // False when the key does not exist or the name or the text is over its cap.
  [[nodiscard]] bool SetValue(std::string_view path, std::string_view name, RegistryValue value);
  [[nodiscard]] bool DeleteValue(std::string_view path, std::string_view name);
  [[nodiscard]] size_t KeyCount() const { return keys_.size(); }
  // The values of every key.
  [[nodiscard]] size_t ValueCount() const;

 private:
  struct NamedValue {
    std::string name;  // as first written
    RegistryValue value;
  };
  struct Key {
    std::string path;                          // as first written, components joined by "\"
    std::map<std::string, NamedValue> values;  // by lower-cased name
  };
  // The key, created with its missing ancestors; null for a path that is not valid.
  Key* FindOrCreate(std::string_view path);
  static bool SetIn(Key& key, std::string_view name, RegistryValue value);

  // Keys by lower-cased path.
  std::map<std::string, Key> keys_;
};

// An accessor of one hive, in the manner of the system registry object: open a key,
// read and write its values, close it. A key's changes reach the file when it is closed
// (or another key is opened, or the object goes), merged into the file as it is then;
// opening a key reads the file afresh, so that two objects on one hive see each other's
// closed changes. The file is replaced by renaming a complete new file into place.
class Registry {
 public:
  // The hive of the root in the folder RegistryFolder gives for the process environment.
  explicit Registry(RegistryRoot root);
  // A hive kept in the given file.
  explicit Registry(std::string hive_file);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Closes the current key, then opens `path`, creating it (and its ancestors) when
  // `can_create` is set. False when the key does not exist and may not be created, the
  // path is not valid, or the hive file exists but cannot be read; no key is open then.
  [[nodiscard]] bool OpenKey(std::string_view path, bool can_create);
  // Writes the current key's changes, if any, and leaves no key open. True when there
  // was nothing to write or the file was written; a failure (a hive text over the file
  // cap included) is printed on the console and leaves the old file.
  [[nodiscard]] bool CloseKey();
  [[nodiscard]] bool HasOpenKey() const { return !current_.empty(); }

  // Reads the file afresh. DeleteKey closes the current key first and writes at once.
  [[nodiscard]] bool KeyExists(std::string_view path) const;
  [[nodiscard]] bool DeleteKey(std::string_view path);

  // Values of the current key. A read fails (nullopt) when no key is open, the value is
  // missing or it holds the other type; a boolean is an integer, true when not 0.
  [[nodiscard]] bool ValueExists(std::string_view name) const;
  [[nodiscard]] std::optional<std::string> ReadString(std::string_view name) const;
  [[nodiscard]] std::optional<int32_t> ReadInteger(std::string_view name) const;
  [[nodiscard]] std::optional<bool> ReadBool(std::string_view name) const;
  // A write fails when no key is open or the name or the text is over its cap.
  [[nodiscard]] bool WriteString(std::string_view name, std::string_view value);
  [[nodiscard]] bool WriteInteger(std::string_view name, int32_t value);
  [[nodiscard]] bool WriteBool(std::string_view name, bool value);
  [[nodiscard]] bool DeleteValue(std::string_view name);

  const std::string& HiveFile() const { return file_; }

 private:
  struct Change {
    enum Kind { kCreateKey, kSetValue, kDeleteValue } kind;
    std::string name;
    RegistryValue value;
  };
  enum class Load { kRead, kMissing, kUnreadable };

  [[nodiscard]] Load LoadFile(HiveData& hive) const;
  [[nodiscard]] bool SaveFile(const HiveData& hive) const;
  [[nodiscard]] bool Record(Change change);

  std::string file_;
  HiveData snapshot_;    // the file when the key was opened, with this object's changes
  std::string current_;  // path of the open key; empty when none is open
  std::vector<Change> changes_;
};

}  // namespace glanoir

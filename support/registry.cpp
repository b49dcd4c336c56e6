/*
 * Keeps a tree of named settings in a text file, parsed into a HiveData and written back whole.
 * Opening a key on a Registry loads a snapshot; reads come from it, and writes go both to it and
 * to a list of changes. Closing the key loads the file afresh, replays the list and saves, so
 * nothing reaches the disk before CloseKey, the destructor or another OpenKey. Keys and value
 * names are looked up by an ASCII lower-case form, while the spelling first stored is kept for
 * output.
 */
#include "support/registry.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/ansiext.h"
#include "support/atomicwrite.h"
#include "support/console.h"
#include "support/uniquefile.h"

namespace glanoir {
namespace {

// Starts with a semicolon, so Parse skips it like a comment line.
constexpr std::string_view kHeader = "; Orvane settings hive\n";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr size_t kReadChunk = 64 * 1024;

// The cast matters where char is signed: bytes of UTF-8 letters would be negative there and count
// as control characters.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = AsciiLower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The components of a key path, or nullopt for a path that names no valid key.
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty parts are skipped, so leading, trailing and doubled backslashes don't matter: "\A\\B\"
  // gives A and B. The returned views point into the caller's text and must not outlive it.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      // The depth is tested before the part is added, so exactly kMaxKeyDepth parts are accepted
      // and one more fails the path.
      if (part.size() > HiveData::kMaxKeyNameBytes || parts.size() == HiveData::kMaxKeyDepth) {
        return std::nullopt;
      }
      for (char c : part) {
        // Key paths are written unescaped between brackets, so a line break in a name would split
        // its line in the file.
        if (IsControl(c)) return std::nullopt;
      }
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// Builds the form used to look keys up: "Software\App" and "\software\APP\" both give
// "software\app". An invalid or empty path gives nullopt, never an empty text.
std::optional<std::string> FoldedPath(std::string_view path) {
  const auto parts = SplitKeyPath(path);
  if (!parts) return std::nullopt;
  std::string folded;
  for (std::string_view part : *parts) {
    if (!folded.empty()) folded += '\\';
    folded += AsciiLowerCopy(part);
  }
  return folded;
}

// The inverse of ReadQuotedText: an escape added here needs its case there. Line breaks have to be
// escaped because Parse splits the file at them before it looks at quotes.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          // Room for the backslash, the x, two digits and the terminator; byte 7 becomes \x07.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Reads a quoted text starting at line[pos] (a '"'); returns the position after its
// closing quote, or npos when it is not well formed or longer than `cap`.
size_t ReadQuotedText(std::string_view line, size_t pos, size_t cap, std::string& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != '"') return std::string_view::npos;
  for (size_t i = pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      // A backslash as the last character has nothing to escape, so the text is malformed.
      if (++i == line.size()) return std::string_view::npos;
      switch (line[i]) {
        case '\\':
          c = '\\';
          break;
        case '"':
          c = '"';
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'x': {
          // Both digits must lie inside the line. They are skipped by the step of 2 below, and the
          // loop's own increment then moves past the second one.
          if (i + 2 >= line.size()) return std::string_view::npos;
          const int high = HexDigit(line[i + 1]);
          const int low = HexDigit(line[i + 2]);
          if (high < 0 || low < 0) return std::string_view::npos;
          c = static_cast<char>(high * 16 + low);
          i += 2;
          break;
        }
        default:
          return std::string_view::npos;
      }
    }
    // The cap counts decoded bytes, so an escape such as \x07 weighs one. A text of exactly cap
    // bytes still passes, since its closing quote returns before this test.
    if (out.size() == cap) return std::string_view::npos;
    out += c;
  }
  // The line ended without a closing quote.
  return std::string_view::npos;
}

std::optional<int32_t> ReadDword(std::string_view text) {
  if (text.substr(0, kDwordPrefix.size()) != kDwordPrefix) return std::nullopt;
  text.remove_prefix(kDwordPrefix.size());
  // Eight hex digits fill 32 bits exactly, so the loop below cannot overflow.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  // The bits are kept and reread as signed: ffffffff gives -1, matching what Format writes for it.
  return static_cast<int32_t>(value);
}

// A value line ("name"=...); false when it cannot be read.
bool DecodeValueLine(std::string_view line, std::string& name, RegistryValue& value) {
  size_t pos = ReadQuotedText(line, 0, HiveData::kMaxValueNameBytes, name);
  if (pos == std::string_view::npos || pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  if (pos < line.size() && line[pos] == '"') {
    std::string text;
    // The closing quote must end the line; anything after it makes the whole line unreadable.
    if (ReadQuotedText(line, pos, HiveData::kMaxStringBytes, text) != line.size()) return false;
    value = std::move(text);
    return true;
  }
  const auto number = ReadDword(line.substr(pos));
  if (number) value = *number;
  return number.has_value();
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied at once, because the buffer behind getenv may change when the environment does.
    return std::string(value);
  };
}

// Treats a variable set to an empty text as not set, so RegistryFolder moves on to its next
// choice.
std::optional<std::string> NonEmptyVariable(const EnvironmentLookup& env, const std::string& name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// The first usable variable wins, in the order tested. With none, the result is empty; HivePath
// passes that on and LoadFile reports it.
std::string RegistryFolder(const EnvironmentLookup& env) {
  if (auto folder = NonEmptyVariable(env, "GLANOIR_REGISTRY_DIR")) return *folder;
  // The base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (auto config = NonEmptyVariable(env, "XDG_CONFIG_HOME"); config && (*config)[0] == '/') {
    return *config + "/Orvane";
  }
  if (auto home = NonEmptyVariable(env, "HOME")) return *home + "/.config/Orvane";
  return std::string();
}

std::string HivePath(RegistryRoot root, const EnvironmentLookup& env) {
  const std::string folder = RegistryFolder(env);
  if (folder.empty()) return folder;
  return folder + (root == RegistryRoot::kCurrentUser ? "/user.reg" : "/machine.reg");
}

HiveData HiveData::Parse(std::string_view text, size_t& bad_lines) {
  bad_lines = 0;
  if (text.size() > kMaxFileBytes) {
    // The cut line is dropped whole: a truncated number would still parse.
    const size_t last_end = text.substr(0, kMaxFileBytes).rfind('\n');
    text = last_end == std::string_view::npos ? std::string_view() : text.substr(0, last_end + 1);
    ++bad_lines;
  }
  HiveData hive;
  // The key the value lines belong to, found once for all of them; null after a bad key
  // line.
  Key* key = nullptr;
  std::string name;
  RegistryValue value;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Lets a file with CR LF line ends read the same as one with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Blank lines and comments are not stored, so the next save writes the file without them.
    if (line.empty() || line.front() == ';') continue;
    bool ok = false;
    if (line.front() == '[') {
      key = line.size() >= 2 && line.back() == ']'
                ? hive.FindOrCreate(line.substr(1, line.size() - 2))
                : nullptr;
      ok = key != nullptr;
    } else if (line.front() == '"' && key != nullptr) {
      // A line is stored just when it decodes fully and passes the size limits. A name that comes
      // twice under a key keeps its last value.
      ok = DecodeValueLine(line, name, value) && SetIn(*key, name, std::move(value));
    }
    if (!ok) ++bad_lines;
  }
  return hive;
}

std::string HiveData::Format() const {
  std::string out(kHeader);
  // Keys without values are written too, so an empty key survives a save and a reload.
  for (const auto& [folded, key] : keys_) {
    out += '\n';
    out += '[';
    out += key.path;
    out += "]\n";
    for (const auto& [folded_name, named] : key.values) {
      AppendQuoted(out, named.name);
      out += '=';
      if (const auto* text = std::get_if<std::string>(&named.value)) {
        AppendQuoted(out, *text);
      } else {
        char number[32];
        // The cast to unsigned gives negative numbers their 32-bit pattern: -1 is written as
        // dword:ffffffff, and 5 as dword:00000005.
        std::snprintf(number, sizeof number, "dword:%08" PRIx32,
                      static_cast<uint32_t>(std::get<int32_t>(named.value)));
        out += number;
      }
      out += '\n';
    }
  }
  return out;
}

size_t HiveData::ValueCount() const {
  size_t count = 0;
  for (const auto& [path, key] : keys_) count += key.values.size();
  return count;
}

bool HiveData::HasKey(std::string_view path) const {
  const auto folded = FoldedPath(path);
  return folded && keys_.count(*folded) != 0;
}

// Creates each missing ancestor on the way: "A\B" adds "a", then "a\b". The path is checked in
// full first, so an invalid one adds nothing. An existing ancestor keeps its spelling:
// "SOFTWARE\New" below a stored "Software" gets the path "Software\New".
HiveData::Key* HiveData::FindOrCreate(std::string_view path) {
  const auto parts = SplitKeyPath(path);
  if (!parts) return nullptr;
  std::string folded;
  Key* key = nullptr;
  for (std::string_view part : *parts) {
    if (!folded.empty()) folded += '\\';
    folded += AsciiLowerCopy(part);
    auto [it, inserted] = keys_.try_emplace(folded);
    if (inserted) {
      it->second.path = key == nullptr ? std::string(part) : key->path + '\\' + std::string(part);
    }
    key = &it->second;
  }
  return key;
}

bool HiveData::CreateKey(std::string_view path) { return FindOrCreate(path) != nullptr; }

bool HiveData::DeleteKey(std::string_view path) {
  const auto folded = FoldedPath(path);
  if (!folded) return false;
  if (keys_.erase(*folded) == 0) return false;
  // The sub-keys are together, though not always right after the key ("a2" < "a\\b").
  const std::string prefix = *folded + '\\';
  const auto first = keys_.lower_bound(prefix);
  auto last = first;
  while (last != keys_.end() && last->first.compare(0, prefix.size(), prefix) == 0) ++last;
  keys_.erase(first, last);
  return true;
}

// The result points into this hive, so it must not be used after the value is deleted or the hive
// is replaced.
const RegistryValue* HiveData::FindValue(std::string_view path, std::string_view name) const {
  const auto folded = FoldedPath(path);
  if (!folded) return nullptr;
  const auto key = keys_.find(*folded);
  if (key == keys_.end()) return nullptr;
  const auto value = key->second.values.find(AsciiLowerCopy(name));
  return value == key->second.values.end() ? nullptr : &value->second.value;
}

// Does not create the key: a path that is absent gives false, which is why CloseKey calls
// CreateKey first.
bool HiveData::SetValue(std::string_view path, std::string_view name, RegistryValue value) {
  const auto folded = FoldedPath(path);
  if (!folded) return false;
  const auto key = keys_.find(*folded);
  return key != keys_.end() && SetIn(key->second, name, std::move(value));
}

bool HiveData::SetIn(Key& key, std::string_view name, RegistryValue value) {
  // The same limits apply in DecodeValueLine, so a value accepted here isn't refused for its
  // length when read back.
  if (name.size() > kMaxValueNameBytes) return false;
  if (const auto* text = std::get_if<std::string>(&value); text && text->size() > kMaxStringBytes) {
    return false;
  }
  auto [it, inserted] = key.values.try_emplace(AsciiLowerCopy(name));
  // Only a new value takes the given spelling: writing "Width" and then "WIDTH" leaves one value,
  // named "Width", with the second content.
  if (inserted) it->second.name = std::string(name);
  it->second.value = std::move(value);
  return true;
}

bool HiveData::DeleteValue(std::string_view path, std::string_view name) {
  const auto folded = FoldedPath(path);
  if (!folded) return false;
  const auto key = keys_.find(*folded);
  return key != keys_.end() && key->second.values.erase(AsciiLowerCopy(name)) != 0;
}

Registry::Registry(RegistryRoot root) : file_(HivePath(root, ProcessEnvironment())) {}

Registry::Registry(std::string hive_file) : file_(std::move(hive_file)) {}

// Pending changes are written here at the latest, but the outcome is lost; a caller that needs it
// must call CloseKey itself.
Registry::~Registry() { (void)CloseKey(); }

Registry::Load Registry::LoadFile(HiveData& hive) const {
  hive = HiveData();
  if (file_.empty()) {
    MainConsole.PrintColor(kColourRed, "%s",
                           Tr("emplacement du registre inconnu (HOME absent)\n",
                              "registry location unknown (HOME not set)\n"));
    return Load::kUnreadable;
  }
  // Cleared so that the test after a failed open doesn't see a number left by an earlier call.
  errno = 0;
  const UniqueFile file = OpenFile(file_, "rb");
  if (!file) {
    // A file that doesn't exist yet is no error: nothing is printed, and OpenKey goes on with an
    // empty hive.
    if (errno == ENOENT || errno == ENOTDIR) return Load::kMissing;
    MainConsole.PrintColor(
        kColourRed, Tr("impossible de lire le registre %s\n", "unable to read the registry %s\n"),
        file_.c_str());
    return Load::kUnreadable;
  }
  // One byte past the cap tells the parser that the file was longer.
  std::string text;
  while (text.size() <= HiveData::kMaxFileBytes) {
    const size_t old_size = text.size();
    text.resize(old_size + kReadChunk);
    const size_t got = std::fread(text.data() + old_size, 1, kReadChunk, file.get());
    text.resize(old_size + got);
    if (got < kReadChunk) break;
  }
  // A read error ends the loop just as the end of the file does. Without this test a partial hive
  // would be parsed, and a later save would write it over the full one.
  if (std::ferror(file.get())) {
    MainConsole.PrintColor(
        kColourRed, Tr("impossible de lire le registre %s\n", "unable to read the registry %s\n"),
        file_.c_str());
    return Load::kUnreadable;
  }
  size_t bad_lines = 0;
  hive = HiveData::Parse(text, bad_lines);
  if (bad_lines != 0) {
    MainConsole.PrintColor(kColourRed,
                           Tr("registre %s abîmé : %zu ligne(s) ignorée(s)\n",
                              "registry %s damaged: %zu line(s) skipped\n"),
                           file_.c_str(), bad_lines);
  }
  // Skipped lines don't change the result: the rest of the hive is usable, and the next save
  // writes it without those lines.
  return Load::kRead;
}

bool Registry::SaveFile(const HiveData& hive) const {
  const std::string text = hive.Format();
  // What could not be read back in full is not written: the old file stays.
  if (text.size() > HiveData::kMaxFileBytes) {
    MainConsole.PrintColor(
        kColourRed,
        Tr("registre %s trop grand, non écrit\n", "registry %s too large, not written\n"),
        file_.c_str());
    return false;
  }
  std::error_code error;
  // A hive that is a link (kept with other settings files elsewhere) is replaced where
  // it really lives, so that the link stays.
  std::filesystem::path target(file_);
  if (std::filesystem::is_symlink(target, error)) {
    target = std::filesystem::weakly_canonical(target, error);
    // If the link can't be resolved, the path as given is used.
    if (error) target = file_;
  }
  // The error is not tested: if the folder can't be made, the write below fails and reports it.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  // A new hive is readable by its user alone, as hives always were; a rewritten one
  // keeps its own bits.
  AtomicFileOptions options;
  options.new_file_mode = 0600;
  const bool ok = ReplaceFileWith(target.string(), text, options);
  if (!ok) {
    MainConsole.PrintColor(
        kColourRed, Tr("impossible d'écrire le registre %s\n", "unable to write the registry %s\n"),
        file_.c_str());
  }
  return ok;
}

bool Registry::OpenKey(std::string_view path, bool can_create) {
  (void)CloseKey();
  // Closing the previous key came first, so its changes are already in the file when this snapshot
  // is loaded.
  if (LoadFile(snapshot_) == Load::kUnreadable) return false;
  if (!snapshot_.HasKey(path)) {
    if (!can_create || !snapshot_.CreateKey(path)) {
      snapshot_ = HiveData();
      return false;
    }
    // Recorded as a change of its own, so that closing writes the new key even if no value is ever
    // set in it.
    changes_.push_back({Change::kCreateKey, std::string(), RegistryValue()});
  }
  // A path that gets here has at least one part, so an empty current_ can stand for "no key open",
  // as CloseKey assumes.
  current_ = std::string(path);
  return true;
}

bool Registry::CloseKey() {
  if (current_.empty()) return true;
  bool ok = true;
  if (!changes_.empty()) {
    // Merged into the file as it is now, so that changes closed meanwhile by another
    // object stay.
    HiveData hive;
    // If the file can't be read, nothing is replayed or saved, since saving would replace it with
    // these changes alone. A missing file is fine and starts empty.
    ok = LoadFile(hive) != Load::kUnreadable;
    for (Change& change : changes_) {
      if (!ok) break;
      if (change.kind == Change::kDeleteValue) {
        (void)hive.DeleteValue(current_, change.name);
        continue;
      }
      // Repeated for each change because another object may have deleted the key since it was
      // opened; for an existing key it alters nothing.
      ok = hive.CreateKey(current_);
      if (change.kind == Change::kSetValue) {
        ok = ok && hive.SetValue(current_, change.name, std::move(change.value));
      }
    }
    ok = ok && SaveFile(hive);
  }
  // The changes are dropped even when saving failed, so a second call finds no open key and
  // returns true; the failure is told once.
  changes_.clear();
  current_.clear();
  snapshot_ = HiveData();
  return ok;
}

bool Registry::KeyExists(std::string_view path) const {
  // The snapshot knows keys created but not yet written; the file, read next, knows those added
  // since by others.
  if (HasOpenKey() && snapshot_.HasKey(path)) return true;
  HiveData hive;
  return LoadFile(hive) == Load::kRead && hive.HasKey(path);
}

bool Registry::DeleteKey(std::string_view path) {
  (void)CloseKey();
  // The open key was closed first, so its pending changes are in the file loaded here and can't
  // bring the deleted key back later. Afterwards no key is open, whatever the result.
  HiveData hive;
  if (LoadFile(hive) != Load::kRead || !hive.DeleteKey(path)) return false;
  return SaveFile(hive);
}

bool Registry::ValueExists(std::string_view name) const {
  return HasOpenKey() && snapshot_.FindValue(current_, name) != nullptr;
}

std::optional<std::string> Registry::ReadString(std::string_view name) const {
  if (!HasOpenKey()) return std::nullopt;
  const RegistryValue* value = snapshot_.FindValue(current_, name);
  if (value == nullptr) return std::nullopt;
  // Types are not converted: a number asked for as a text gives nullopt, just like a missing
  // value.
  const auto* text = std::get_if<std::string>(value);
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<int32_t> Registry::ReadInteger(std::string_view name) const {
  if (!HasOpenKey()) return std::nullopt;
  const RegistryValue* value = snapshot_.FindValue(current_, name);
  if (value == nullptr) return std::nullopt;
  const auto* number = std::get_if<int32_t>(value);
  if (number == nullptr) return std::nullopt;
  return *number;
}

std::optional<bool> Registry::ReadBool(std::string_view name) const {
  const auto number = ReadInteger(name);
  if (!number) return std::nullopt;
  return *number != 0;
}

bool Registry::Record(Change change) {
  if (!HasOpenKey()) return false;
  // The snapshot is changed first, so reads on the open key see the write at once and a refused
  // change, such as an overlong text or the deletion of an absent value, is not queued. The change
  // is moved into the list only after the snapshot has taken its copy.
  const bool ok = change.kind == Change::kSetValue
                      ? snapshot_.SetValue(current_, change.name, change.value)
                      : snapshot_.DeleteValue(current_, change.name);
  if (ok) changes_.push_back(std::move(change));
  return ok;
}

bool Registry::WriteString(std::string_view name, std::string_view value) {
  return Record({Change::kSetValue, std::string(name), std::string(value)});
}

bool Registry::WriteInteger(std::string_view name, int32_t value) {
  return Record({Change::kSetValue, std::string(name), value});
}

bool Registry::WriteBool(std::string_view name, bool value) {
  // Stored as a number, so ReadBool also accepts integers written by other means, with any
  // non-zero one as true.
  return WriteInteger(name, value ? 1 : 0);
}

bool Registry::DeleteValue(std::string_view name) {
  return Record({Change::kDeleteValue, std::string(name), RegistryValue()});
}

}  // namespace glanoir

/*
 * Moves the window's settings between a registry key, the DialSettings record and HuntSettings.
 * Reading runs through small helpers whose false ends the chain, so the order of the calls decides
 * which fields are filled when a stored value is bad; writing carries on after a failure and only
 * remembers it. Time-outs and size caps exist twice, as edit text and as the number in force, and
 * ParseEditInteger settles which one is stored. ReadDialSettings does not touch French although
 * WriteDialSettings stores it, so the language needs its own call to ReadLanguage or
 * ReadStartLanguage.
 */
#include "window/dialsettings.h"

#include <algorithm>
#include <limits>

#include "support/systemlanguage.h"

namespace glanoir {
namespace {

// The reads of the guarded block: false ends the block.

// A missing text reads as empty, as the window always did; a value of the other type is
// a failure.
bool ReadText(const Registry& key, const char* name, std::string& field) {
  if (!key.ValueExists(name)) {
    field.clear();
    return true;
  }
  auto text = key.ReadString(name);
  // The value exists at this point, so no result means it is not readable as text, and the field
  // keeps its earlier content.
  if (!text) return false;
  field = std::move(*text);
  return true;
}

bool ReadFlag(const Registry& key, const char* name, bool& field) {
  const auto flag = key.ReadBool(name);
  if (flag) field = *flag;
  return flag.has_value();
}

// Fills the edit text and the number from one stored value, so the two agree after a read; a
// failed read changes neither.
bool ReadSeconds(const Registry& key, const char* name, std::string& text, int32_t& seconds) {
  const auto number = key.ReadInteger(name);
  if (!number) return false;
  text = std::to_string(*number);
  seconds = *number;
  return true;
}

// A value that settings of an older version lack: `value` stays empty when it is missing
// (the default stays in force); false when it is there with the wrong type, which ends
// the guarded block as any integer of the wrong type does.
bool ReadLaterInteger(const Registry& key, const char* name, std::optional<int32_t>& value) {
  if (!key.ValueExists(name)) return true;
  value = key.ReadInteger(name);
  return value.has_value();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

DialSettings DefaultDialSettings(const EnvironmentLookup& env) {
  DialSettings settings;
  if (auto home = NonEmptyVariable(env, "HOME")) {
    settings.RepertoireDestination = *home + "/Pictures/Glanoir";
  }
  return settings;
}

std::optional<int32_t> ParseEditInteger(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches a blank text and a lone sign, which would otherwise come out of the loop as 0.
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at every digit, so the 64-bit value cannot overflow however long the text is. The
    // limit is 2147483648, one above the largest int32_t, because the sign is applied later and
    // -2147483648 is valid.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Without a minus sign 2147483648 got through the loop and is turned down here.
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool ReadDialSettings(const Registry& key, DialSettings& s, const EnvironmentLookup& env) {
  if (!key.HasOpenKey()) return false;
  // The || chain stops at the first failure, so moving a call changes which fields survive a bad
  // value.
  if (!ReadText(key, "RepertoireDestination", s.RepertoireDestination) ||
      !ReadText(key, "Extensions", s.Extensions) || !ReadFlag(key, "Redirection", s.Redirection) ||
      !ReadFlag(key, "Miniature", s.Miniature) ||
      !ReadFlag(key, "ChargerMiniatures", s.ChargerMiniatures) ||
      !ReadFlag(key, "GarderMiniatures", s.GarderMiniatures) || !ReadFlag(key, "Multi", s.Multi) ||
      !ReadFlag(key, "idHTTP", s.idHTTP)) {
    return false;
  }
  // The record holds the image time-out in milliseconds, so the seconds pass through a local: a
  // stored 120 gives the text "120" and 120000 ms.
  int32_t image_seconds = 0;
  if (!ReadSeconds(key, "TimeoutPage", s.TimeoutPage, s.PageTimeoutSeconds) ||
      !ReadSeconds(key, "TimeoutImage", s.TimeoutImage, image_seconds)) {
    return false;
  }
  // Widened before the multiplication: 3000000 seconds make 3000000000 ms, more than 32 bits hold.
  s.ImageTimeoutMs = int64_t{image_seconds} * 1000;
  if (!ReadFlag(key, "Iexplore", s.Iexplore)) return false;
  // Cleared first, so a value of the wrong type leaves the editor empty, where the other texts
  // keep their content.
  s.EditeurImage.clear();
  if (!ReadText(key, "EditeurImage", s.EditeurImage)) return false;
  // The temporary folder only stands in for a folder that was never chosen: replacing
  // the user's folder at every start would lose it.
  for (const char* name : {"TMP", "TEMP"}) {
    // Tested on each turn, so a folder taken from TMP is not replaced by TEMP.
    if (!s.RepertoireDestination.empty()) break;
    if (auto folder = NonEmptyVariable(env, name)) s.RepertoireDestination = *folder;
  }
  if (!ReadFlag(key, "Anonymous", s.Anonymous) || !ReadText(key, "ProxyServer", s.ProxyServer) ||
      !ReadText(key, "ProxyPort", s.ProxyPort) ||
      !ReadText(key, "ProxyUsername", s.ProxyUsername)) {
    return false;
  }
  std::optional<int32_t> page_cap, image_cap, simultaneous;
  // A value of the wrong type stops the reads after it, but the ones already read are still
  // applied below before false is returned.
  const bool complete = ReadLaterInteger(key, "TaillePageMax", page_cap) &&
                        ReadLaterInteger(key, "TailleImageMax", image_cap) &&
                        ReadLaterInteger(key, "TelechargementsSimultanes", simultaneous);
  // A negative cap means nothing: the default stays.
  if (page_cap && *page_cap >= 0) {
    s.PageMaxMb = *page_cap;
    s.TaillePageMax = std::to_string(*page_cap);
  }
  if (image_cap && *image_cap >= 0) {
    s.ImageMaxMb = *image_cap;
    s.TailleImageMax = std::to_string(*image_cap);
  }
  if (simultaneous) {
    // A stored 40 becomes 16 and a stored 0 becomes 1; unlike a negative cap, an odd number is not
    // ignored.
    s.TelechargementsSimultanes = std::clamp(*simultaneous, kSimultaneousMin, kSimultaneousMax);
  }
  return complete;
}

std::optional<int32_t> ParseSizeCap(std::string_view text) {
  const auto value = ParseEditInteger(text);
  // 0 is a valid result meaning no cap, so callers must test for a value and not for zero.
  if (!value || *value < 0) return std::nullopt;
  return value;
}

bool ReadLanguage(const Registry& user_key, Registry& machine, DialSettings& settings) {
  // Tests whether a value was read, not what it is: a stored false counts as found and keeps the
  // machine-wide hive out of it.
  if (const auto french = user_key.ReadBool("French")) {
    settings.French = *french;
    return true;
  }
  if (!machine.OpenKey(kSettingsKey, false)) return false;
  const auto french = machine.ReadBool("French");
  // The value is copied out and the key closed before the result is judged, so the machine
  // registry is not left open on either outcome.
  if (french) settings.French = *french;
  (void)machine.CloseKey();
  return french.has_value();
}

void ReadStartLanguage(const Registry& user_key, Registry& machine, DialSettings& settings,
                       const EnvironmentLookup& env) {
  if (!ReadLanguage(user_key, machine, settings)) settings.French = SystemIsFrench(env);
}

bool WriteDialSettings(Registry& key, const DialSettings& s) {
  // A time-out that is not a number keeps the value in force: stopping here, as the
  // window once did, lost every value after it and the whole history.
  const int32_t page = ParseEditInteger(s.TimeoutPage).value_or(s.PageTimeoutSeconds);
  // Brought into 32 bits before the cast below; 120000 ms give 120 seconds.
  const int64_t image_in_force =
      std::clamp<int64_t>(s.ImageTimeoutMs / 1000, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
  const int32_t image =
      ParseEditInteger(s.TimeoutImage).value_or(static_cast<int32_t>(image_in_force));
  bool ok = key.WriteString("RepertoireDestination", s.RepertoireDestination);
  // The write stands to the left of "&& ok" so that it runs even after an earlier failure; the
  // other way round, the short-circuit would skip all the remaining values.
  ok = key.WriteString("Extensions", s.Extensions) && ok;
  ok = key.WriteBool("Redirection", s.Redirection) && ok;
  ok = key.WriteBool("Miniature", s.Miniature) && ok;
  ok = key.WriteBool("ChargerMiniatures", s.ChargerMiniatures) && ok;
  ok = key.WriteBool("GarderMiniatures", s.GarderMiniatures) && ok;
  ok = key.WriteBool("Multi", s.Multi) && ok;
  ok = key.WriteBool("idHTTP", s.idHTTP) && ok;
  ok = key.WriteInteger("TimeoutPage", page) && ok;
  ok = key.WriteInteger("TimeoutImage", image) && ok;
  ok = key.WriteBool("Iexplore", s.Iexplore) && ok;
  ok = key.WriteString("EditeurImage", s.EditeurImage) && ok;
  ok = key.WriteBool("Anonymous", s.Anonymous) && ok;
  ok = key.WriteBool("French", s.French) && ok;
  ok = key.WriteString("ProxyServer", s.ProxyServer) && ok;
  ok = key.WriteString("ProxyPort", s.ProxyPort) && ok;
  ok = key.WriteString("ProxyUsername", s.ProxyUsername) && ok;
  // "-5" falls back to the cap in force just as "abc" does, so no negative cap comes from the edit
  // text.
  ok = key.WriteInteger("TaillePageMax", ParseSizeCap(s.TaillePageMax).value_or(s.PageMaxMb)) && ok;
  ok = key.WriteInteger("TailleImageMax", ParseSizeCap(s.TailleImageMax).value_or(s.ImageMaxMb)) &&
       ok;
  return key.WriteInteger("TelechargementsSimultanes", s.TelechargementsSimultanes) && ok;
}

// Time-outs and caps are taken from the numbers in force, not from the edit texts, so a half-typed
// edit has no effect here.
void ApplyToHuntSettings(const DialSettings& dial, HuntSettings& hunt) {
  if (!dial.RepertoireDestination.empty()) hunt.destination_folder = dial.RepertoireDestination;
  hunt.keep_thumbnails = dial.GarderMiniatures;
  hunt.follow_redirections = dial.Redirection;
  hunt.use_client = dial.idHTTP;
  hunt.anonymous = dial.Anonymous;
  // Whole seconds only: 1500 ms become 1.
  hunt.image_timeout_seconds = static_cast<int>(
      std::clamp<int64_t>(dial.ImageTimeoutMs / 1000, std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max()));
  hunt.page_timeout_seconds = dial.PageTimeoutSeconds;
  hunt.max_page_mb = dial.PageMaxMb;
  hunt.max_picture_mb = dial.ImageMaxMb;
  hunt.proxy_server = dial.ProxyServer;
  // The port has no number in force beside its text, so it is parsed here; an empty text leaves
  // the hunt's earlier port.
  if (const auto port = ParseEditInteger(dial.ProxyPort)) hunt.proxy_port = *port;
  hunt.proxy_user = dial.ProxyUsername;
  hunt.image_editor = dial.EditeurImage;
}

}  // namespace glanoir

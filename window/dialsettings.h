// The main window's stored settings as a plain record, how they are read from and
// written to the settings key, and how they become the engine-wide hunt settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/huntsettings.h"
#include "support/registry.h"

namespace glanoir {

// The key of the main window's settings (and of the history list) in both hives.
inline constexpr const char* kSettingsKey = "Software\\Orvane\\Glanoir";

// One field per stored value, named after it, holding what the window's control holds;
// the initial values are the window's defaults (see DefaultDialSettings for the folder).
// The range of the simultaneous downloads of the store command.
inline constexpr int32_t kSimultaneousMin = 1;
inline constexpr int32_t kSimultaneousMax = 16;
inline constexpr int32_t kSimultaneousDefault = 4;

struct DialSettings {
  std::string RepertoireDestination;
  std::string Extensions = ".jpg,.jpeg,";
  bool Redirection = true;
  bool Miniature = true;
  bool ChargerMiniatures = true;
  bool GarderMiniatures = false;
  bool Multi = true;
  bool idHTTP = true;
  std::string TimeoutPage = "60";  // edit texts, in seconds
  std::string TimeoutImage = "120";
  bool Iexplore = true;
  std::string EditeurImage;
  bool Anonymous = false;
  bool French = true;  // the language flag
  std::string ProxyServer;
  std::string ProxyPort;  // an edit text, stored as a string
  std::string ProxyUsername;
  std::string TaillePageMax = "256";  // edit texts, in MB of 2^20 bytes; 0: no cap
  std::string TailleImageMax = "512";
  // Transfers the store command runs at once (SpinBoxSimultanes).
  int32_t TelechargementsSimultanes = kSimultaneousDefault;

  // The time-outs in force: what the edits last held as a number. The window keeps
  // them in step; they are written when an edit's text is not a number.
  int32_t PageTimeoutSeconds = 60;
  int64_t ImageTimeoutMs = 120000;
  // The size caps in force, kept the same way.
  int32_t PageMaxMb = 256;
  int32_t ImageMaxMb = 512;
};

// The defaults, with the destination folder "$HOME/Pictures/Glanoir" (empty without HOME).
[[nodiscard]] DialSettings DefaultDialSettings(const EnvironmentLookup& env);

// The integer an edit text stands for: decimal, optional sign, blanks around allowed,
// within 32 bits; nullopt otherwise.
[[nodiscard]] std::optional<int32_t> ParseEditInteger(std::string_view text);
// A size cap an edit text stands for: an integer from 0 (no cap) up.
[[nodiscard]] std::optional<int32_t> ParseSizeCap(std::string_view text);

// Reads the values of the open key in the window's order, as one guarded block: a
// missing text empties its field; a missing boolean or integer, or a value of the wrong
// type, ends the block, leaving that field and all later ones as they were. TMP (else
// TEMP) fills the destination folder only when it is empty after its read. The size caps
// come after the block's last value and only when it ran to its end: settings written
// before they existed lack them and keep the defaults. True when the block ran to its
// end; nothing is read when no key is open. The simultaneous downloads come after the
// size caps the same way; a number out of their range is brought into it.
[[nodiscard]] bool ReadDialSettings(const Registry& key, DialSettings& settings,
                                    const EnvironmentLookup& env);

// The language flag: `French` of the open user key; when that read fails, `French` of
// the settings key in the machine-wide hive (opened there, not created); else unchanged.
// True when one of the two values was read.
bool ReadLanguage(const Registry& user_key, Registry& machine, DialSettings& settings);

// The language the window starts in: ReadLanguage, and when neither hive holds it, the
// system's (SystemIsFrench: GLANOIR_LANGUAGE, then the locale, else French).
void ReadStartLanguage(const Registry& user_key, Registry& machine, DialSettings& settings,
                       const EnvironmentLookup& env);

// Writes every value in the window's order into the open key, the size caps and then
// the simultaneous downloads last. A
// time-out or size edit whose text is not a number writes the value in force, and the
// writing goes on. True when every
// value was written.
[[nodiscard]] bool WriteDialSettings(Registry& key, const DialSettings& settings);

// The engine-wide settings that follow the record: destination folder (when not empty),
// keep thumbnails, redirections, client, anonymiser, page and image time-outs, size caps,
// proxy server, port (when its text is a number), user, and image editor. The rest is
// left as it is.
void ApplyToHuntSettings(const DialSettings& dial, HuntSettings& hunt);

}  // namespace glanoir

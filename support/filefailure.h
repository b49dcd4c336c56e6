// Why a stored file (a hunt file, a collection index) could not be read, so that every
// message about it names the file and the cause, and callers can tell the kinds apart.
#pragma once

#include <cstdint>
#include <string>

namespace glanoir {

enum class FileFailureKind : uint8_t {
  kNone,
  kMissing,     // no such file, or a folder on its path is missing
  kNotAFolder,  // a part of the path is a file, not a folder
  kPermission,  // the system refused access
  kNotAFile,    // a folder or a device stands under the name
  kTooLarge,    // larger than a reader accepts
  kDamaged,     // the content ends early or holds impossible values
  kRefused,     // the content is sound but may not be used (a password, an unsafe name)
  kOther,       // another system error
};

struct FileFailure {
  FileFailureKind kind = FileFailureKind::kNone;
  int error_number = 0;  // the system's error number, when it said why
  uint64_t offset = 0;   // kDamaged: the byte where reading stopped
};

// The failure a system error number stands for.
[[nodiscard]] FileFailure FailureOfErrno(int error_number);

// A short reason in the user's language: "fichier introuvable" / "no such file",
// "endommagé à l'octet 123" / "damaged at byte 123".
[[nodiscard]] std::string FileFailureReason(const FileFailure& failure);

}  // namespace glanoir

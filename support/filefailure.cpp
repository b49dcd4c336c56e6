/*
 * Maps a system error number to a failure kind, and a failure to a short reason in the user's
 * language. The raw number stays in the record beside the kind, so an error without a kind of its
 * own can still be described by the system's text. The kinds for damaged and refused content are
 * not derived from a number here; whoever sets them must also fill in the offset for the damaged
 * one, because its text prints it.
 */
#include "support/filefailure.h"

#include <cerrno>
#include <cstring>

#include "support/console.h"

namespace glanoir {

FileFailure FailureOfErrno(int error_number) {
  FileFailure failure;
  failure.error_number = error_number;
  switch (error_number) {
    case ENOENT:
      failure.kind = FileFailureKind::kMissing;
      break;
    case ENOTDIR:
      failure.kind = FileFailureKind::kNotAFolder;
      break;
    case EACCES:
    case EPERM:
      failure.kind = FileFailureKind::kPermission;
      break;
    case EISDIR:
      failure.kind = FileFailureKind::kNotAFile;
      break;
    case EFBIG:
      failure.kind = FileFailureKind::kTooLarge;
      break;
    default:
      // Zero lands here too, so FailureOfErrno(0) gives kOther rather than kNone, and its reason
      // is the unknown-error text.
      failure.kind = FileFailureKind::kOther;
      break;
  }
  return failure;
}

std::string FileFailureReason(const FileFailure& failure) {
  switch (failure.kind) {
    case FileFailureKind::kNone:
      return {};
    case FileFailureKind::kMissing:
      return Tr("fichier introuvable", "no such file");
    case FileFailureKind::kNotAFolder:
      return Tr("un élément du chemin n'est pas un dossier", "a part of the path is not a folder");
    case FileFailureKind::kPermission:
      return Tr("accès refusé", "permission denied");
    case FileFailureKind::kNotAFile:
      return Tr("ce n'est pas un fichier", "not a file");
    case FileFailureKind::kTooLarge:
      return Tr("fichier trop grand", "file too large");
    case FileFailureKind::kDamaged:
      return std::string(Tr("endommagé à l'octet ", "damaged at byte ")) +
             std::to_string(failure.offset);
    case FileFailureKind::kRefused:
      return Tr("refusé", "refused");
    case FileFailureKind::kOther:
      break;
  }
  // Reached by kOther; the wording from strerror follows the C library's locale, not the language
  // that Tr picks.
  return failure.error_number != 0 ? std::strerror(failure.error_number)
                                   : std::string(Tr("erreur inconnue", "unknown error"));
}

}  // namespace glanoir

/*
 * Turns a failure record into the short reason shown to the user, with both wordings of each
 * message handed to Tr. FailureReason switches on the kind of failure and answers the simple ones
 * itself. Local file errors and network errors go to helpers, which read further fields of the
 * record: the system's error number, or the client's outcome with its status and limits. Where no
 * fixed wording fits, the helpers fall back on the system's or the client's own words. The
 * transfer kind only changes the message about the size cap.
 */
#include "engine/transferfailure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/console.h"

namespace glanoir {
namespace {

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

// The format must hold exactly one %lld, because the value is passed as a long long. A message
// longer than 159 bytes is cut, since snprintf keeps the last byte for the NUL.
std::string Format(const char* format, long long value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string TooLarge(const TransferFailure& failure, TransferKind kind) {
  // Whole megabytes, rounded down: a cap of 268435456 bytes gives 256.
  const auto megabytes = static_cast<long long>(failure.limit_bytes / kMegabyte);
  if (kind == TransferKind::kPage) {
    return Format(Tr("page de plus de %lld Mo", "page larger than %lld MB"), megabytes);
  }
  return Format(Tr("image de plus de %lld Mo", "picture larger than %lld MB"), megabytes);
}

std::string LocalFile(const TransferFailure& failure) {
  switch (failure.error_number) {
    case ENOSPC:
      return Tr("plus de place sur le disque", "no space left on device");
    case EDQUOT:
      return Tr("quota de disque dépassé", "disk quota exceeded");
    case EACCES:
    case EPERM:
    case EROFS:
      return Tr("écriture refusée dans le dossier", "writing refused in the folder");
    case ENOENT:
      return Tr("dossier de destination introuvable", "destination folder cannot be found");
    case ENOTDIR:
      return Tr("un élément du chemin n'est pas un dossier", "a part of the path is not a folder");
    default:
      break;
  }
  // An error number of 0 means that the system gave no reason, so the record's text is used. The
  // words from strerror are copied at once, as a later call may overwrite its buffer.
  const std::string detail =
      failure.error_number != 0 ? std::strerror(failure.error_number) : failure.text;
  return std::string(Tr("fichier local : ", "local file: ")) + detail;
}

std::string Network(const TransferFailure& failure, TransferKind kind) {
  switch (failure.outcome) {
    case HttpOutcome::HttpError:
      return "HTTP " + std::to_string(failure.status);
    case HttpOutcome::RedirectNotFollowed:
      // The status is a long; the parameter of Format widens it to the long long that %lld needs.
      return Format(Tr("HTTP %lld, redirection non suivie", "HTTP %lld, redirect not followed"),
                    failure.status);
    case HttpOutcome::TooManyRedirects:
      return Tr("trop de redirections", "too many redirects");
    case HttpOutcome::Incomplete:
      return Tr("réponse coupée avant la fin", "response cut short");
    case HttpOutcome::TooLarge:
      return TooLarge(failure, kind);
    case HttpOutcome::Timeout:
      return Tr("délai dépassé", "timed out");
    case HttpOutcome::ConnectTimeout:
      return Tr("délai de connexion dépassé", "connection timed out");
    case HttpOutcome::Stalled:
      return Format(Tr("aucune donnée depuis %lld s", "no data for %lld s"), failure.idle_seconds);
    case HttpOutcome::ResolveFailed:
      return Tr("nom d'hôte introuvable", "host name not found");
    case HttpOutcome::ConnectFailed:
      return Tr("connexion refusée", "connection refused");
    case HttpOutcome::TlsFailed:
      return Tr("certificat refusé ou échec TLS", "certificate not trusted or TLS failed");
    case HttpOutcome::ProtocolRefused:
      return Tr("type d'adresse non pris en charge", "unsupported address scheme");
    case HttpOutcome::BadAddress:
      return Tr("adresse invalide", "malformed address");
    case HttpOutcome::Aborted:
      return Tr("arrêté", "stopped");
    // These outcomes have no wording of their own and leave the switch for the client's text.
    // Without a default label, a compiler that checks enum switches can point out a new outcome.
    case HttpOutcome::SinkFailed:
    case HttpOutcome::Other:
    case HttpOutcome::Ok:
      break;
  }
  return failure.text.empty() ? std::string(Tr("échec", "failed")) : failure.text;
}

}  // namespace

std::string FailureReason(const TransferFailure& failure, TransferKind kind) {
  switch (failure.kind) {
    case FailureKind::kNone:
      return {};
    case FailureKind::kStopped:
      return Tr("arrêté", "stopped");
    case FailureKind::kNoClient:
      return Tr("client HTTP désactivé", "HTTP client turned off");
    case FailureKind::kPathBusy:
      return Tr("fichier déjà en cours de chargement", "file already being downloaded");
    case FailureKind::kLocalFile:
      return LocalFile(failure);
    case FailureKind::kEmptyBody:
      return Tr("réponse vide", "empty response");
    case FailureKind::kNotHtml:
      // For this kind the text holds the Content-Type; an empty one gets a placeholder, so that
      // the message does not end at its colon.
      return std::string(Tr("pas une page HTML : ", "not an HTML page: ")) +
             (failure.text.empty() ? std::string(Tr("(sans type)", "(no type)")) : failure.text);
    case FailureKind::kNetwork:
      return Network(failure, kind);
  }
  // Reached only by a value outside the enumerators, as every case above returns.
  return {};
}

}  // namespace glanoir

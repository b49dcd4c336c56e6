// The file names of a "text/uri-list" drop (what file managers put on a drag): one address
// per line, CR LF between lines (a lone LF is taken too), lines starting with "#" are
// comments. Only local files are taken: "file:" addresses whose host is empty,
// "localhost" or this machine's name; every other address is refused with its reason.
// Plain data, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

// Longest uri-list looked at; the rest of a larger one is left out.
inline constexpr size_t kMaxUriListBytes = size_t{4} << 20;

struct DroppedUris {
  std::vector<std::string> files;    // local paths, percent-escapes decoded, in list order
  std::vector<std::string> refused;  // the addresses left out, as they were written
};

// `host_name` is this machine's name (an address naming it is local); empty: only an
// empty host and "localhost" are.
[[nodiscard]] DroppedUris DecodeUriList(std::string_view text, std::string_view host_name);

// The local path of one "file:" address, or empty when it is not a local file: another
// scheme, another host, a broken percent-escape, a NUL byte (escaped or not) or a relative
// path.
[[nodiscard]] std::string LocalFileOfUri(std::string_view uri, std::string_view host_name);

// This machine's name, as gethostname gives it (empty when it gives none).
[[nodiscard]] std::string LocalHostName();

// Prints "%s ignoré : seuls les fichiers locaux sont acceptés" for each refused address.
void ReportRefusedUris(const std::vector<std::string>& refused);

}  // namespace glanoir

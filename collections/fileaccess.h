// File facts the collections decide on, in the sense the collections give them: a hidden
// file is one whose name starts with "."; a read-only file is one whose permission bits
// give the user no write access, whatever extra rights the user may have (root included),
// as a read-only attribute would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glanoir {

[[nodiscard]] bool IsHiddenName(std::string_view name);

// The size of the regular file at `path` (a link to a regular file counts as one); none
// for a missing file, a folder or any other kind of entry.
[[nodiscard]] std::optional<uint64_t> RegularFileSize(const std::string& path);

// False for a missing file and for one whose permission bits, for the class the user
// falls in (owner, group, others), hold no write bit.
[[nodiscard]] bool UserMayWrite(const std::string& path);

}  // namespace glanoir

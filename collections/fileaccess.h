// File facts the collections decide on, in the sense the collections give them: a hidden
// file is one whose name starts with "."; a read-only file is one whose permission bits
// give the user no write access, whatever extra rights the user may have (root included),
// as a read-only attribute would. A path lies under a folder when its real location does:
// links followed, "." and ".." taken away, compared component by component.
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

// The path with every link followed and every "." and ".." taken away; none when a part
// of it is missing or cannot be looked at.
[[nodiscard]] std::optional<std::string> RealPath(const std::string& path);

// Whether the real path `path` is the real path `folder` or lies below it, one whole
// component at a time: "/a/bc" is not below "/a/b".
[[nodiscard]] bool IsWithin(std::string_view folder, std::string_view path);

// Whether the entry at `path` really lies below the folder `root` (or is it). An entry
// that exists is followed to its end, so a link leading out of the root, or a dangling
// one, does not; a missing entry is judged by the nearest folder above it that exists,
// every missing component being a plain name (neither "." nor ".."). False when the root
// has no real path.
[[nodiscard]] bool ResolvesUnder(const std::string& root, const std::string& path);
// ResolvesUnder with the root's real path already known.
[[nodiscard]] bool LiesUnder(std::string_view real_root, const std::string& path);

}  // namespace glanoir

// Node states, held as Windows colour values (0x00BBGGRR) because they are part of the
// data: hunt files store them and the board paints the tiles with them.
#pragma once

#include <cstdint>

namespace glanoir {

inline constexpr uint32_t kStateNeutral = 0xFF00000F;  // button face: not loaded, or reset
inline constexpr uint32_t kStateLoading = 0x00FF0000;  // blue
inline constexpr uint32_t kStateLoaded = 0x0000FF00;   // green
inline constexpr uint32_t kStateFailed = 0x000000FF;   // red
inline constexpr uint32_t kStateMoved = 0x0000FFFF;    // yellow: moved into a collection
inline constexpr uint32_t kStateCopy = 0x00808080;     // grey: a copy already in a collection

}  // namespace glanoir

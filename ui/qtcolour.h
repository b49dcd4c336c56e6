// Colours of the engine (0x00BBGGRR, 0xFF0000nn = system colour nn) as Qt colours.
#pragma once

#include <cstdint>

#include <QColor>
#include <QPalette>

namespace glanoir {

// A system colour takes the palette's matching role (button face, window, window text...).
[[nodiscard]] QColor ToQColor(uint32_t colour, const QPalette& palette);

}  // namespace glanoir

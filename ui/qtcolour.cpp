/*
 * Turns an engine colour number into a QColor: a top byte of 0xFF sends the low byte to the
 * palette through SystemRole, and any other value is split into its colour bytes.
 */
#include "ui/qtcolour.h"

namespace glanoir {
namespace {

constexpr uint32_t kSystemColourFlag = 0xFF000000;

QPalette::ColorRole SystemRole(uint32_t index) {
  switch (index) {
    case 0x05:
      return QPalette::Base;  // window background
    case 0x08:
      return QPalette::Text;  // window text
    case 0x0D:
      return QPalette::Highlight;
    case 0x0E:
      return QPalette::HighlightedText;
    case 0x0F:
      return QPalette::Button;  // button face
    case 0x12:
      return QPalette::ButtonText;
    // An index without a role of its own takes the window colour.
    default:
      return QPalette::Window;
  }
}

}  // namespace

QColor ToQColor(uint32_t colour, const QPalette& palette) {
  if ((colour & kSystemColourFlag) == kSystemColourFlag) {
    return palette.color(SystemRole(colour & 0xFFu));
  }
  // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                static_cast<int>((colour >> 16) & 0xFFu));
}

}  // namespace glanoir

// GIF pictures through giflib: the first frame composited onto the logical screen, and
// single-frame files of at most 256 colours out.
#pragma once

#include <optional>
#include <span>

#include "platform/picturecodec.h"

namespace glanoir {

// The screen starts filled with the background colour (the global table's entry for the
// background index; black when that entry does not exist) and keeps it wherever the first
// frame does not cover it or is transparent. The frame is clipped to the screen; a screen
// of zero size takes the frame's extent. Indices beyond the colour table are black. When
// the stream breaks after some rows, the result is partial and the missing rows keep the
// background.
DecodeResult DecodeGif(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});

// The size DecodeGif gives (the logical screen, or the first frame's extent for a screen
// of zero size), from the headers up to the first frame's descriptor.
std::optional<PictureSize> GifSize(std::span<const std::uint8_t> bytes);

// A picture of at most 256 colours is stored exactly; a richer one goes through giflib's
// median-cut quantiser. Sides must not exceed 65535.
EncodeResult EncodeGif(const Bitmap24& picture);

}  // namespace glanoir

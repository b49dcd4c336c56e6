// Helpers shared by the picture tests: fixture files, synthetic pictures, comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap24.h"

namespace glanoir::picturetest {

// Path of a file under the shared images fixtures, e.g. "gif/treescap.gif".
std::string ImagePath(const std::string& relative);
// The file's bytes; fails the current test (and returns nothing) when it cannot be read.
std::vector<std::uint8_t> ReadImage(const std::string& relative);

// A picture of width x height whose every pixel differs from its neighbours: many colours.
Bitmap24 Gradient(int width, int height);
// A picture whose pixels take `colours` distinct values (colours <= 4096).
Bitmap24 FewColours(int width, int height, int colours);

// Mean absolute difference per byte; both pictures must have the same size.
double MeanDifference(const Bitmap24& a, const Bitmap24& b);

}  // namespace glanoir::picturetest

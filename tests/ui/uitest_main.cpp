// GUI tests run real widgets on the offscreen platform, without a display.
#include <stdlib.h>

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/curlglobal.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Without a stored language the window speaks the system's: the tests check the
  // window's French texts whatever the locale of the machine they run on.
  setenv("GLANOIR_LANGUAGE", "fr", 1);
  // libcurl's state, as the program's main() makes it before any window.
  const glanoir::CurlGlobal curl;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

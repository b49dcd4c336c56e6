// The Explorer tab's embedded browser: a page served on 127.0.0.1 is browsed inside and
// its body and address are taken back into the node. The web engine's sandbox cannot run
// as root (as in CI): then, and only then, the test turns it off for its own process.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <QApplication>

#include <gtest/gtest.h>

#include "engine/objhttp.h"
#include "support/lockhandover.h"
#include "tests/platform/testserver.h"
#include "tests/ui/dialtestutil.h"
#include "ui/embeddedbrowser.h"

// Under the address sanitizer the web engine's own library (not built with it) trips two
// checks that are about its code, not ours: a deletion through a base of another size
// inside it, and what it and the font library keep until exit. This test program alone
// leaves those to them; our code is checked as in every other program.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif
#endif

namespace glanoir {
namespace {

using testing::DialHarness;

TEST(DialBrowserTest, BrowsedPageGivesItsBodyAndAddressToTheNode) {
  TestServer server([](httplib::Server& s) {
    s.Get("/start.html",
          [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/shown.html"); });
    s.Get("/shown.html", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(
          "<html><head><title>t</title></head><body><h1>Served here</h1>"
          "<a href=\"pic.jpg\">pic</a></body></html>",
          "text/html");
    });
  });
  DialHarness h;
  TDial& dial = *h.dial;
  TWinHTTP* node = nullptr;
  {
    const HandOverLockHold hold(&dial.Lock(), [] {});
    node = TWinHTTP::Create(*dial.Tree().Root(), 0, "page", true, "", server.Url("/start.html"));
    node->PageText = "old";
  }
  dial.GetBoard().SetContextNode(node);
  dial.Controls().Explorateurinterne1->trigger();
  EXPECT_EQ(dial.Controls().PageControl1->currentWidget(), dial.Controls().TabSheetExplorer);
  EXPECT_FALSE(dial.Controls().CppWebBrowser1->Busy());
  EXPECT_EQ(node->Url, server.Url("/shown.html"));
  EXPECT_NE(node->PageText.find("<h1>Served here</h1>"), std::string::npos) << node->PageText;
  EXPECT_NE(node->PageText.find("<a href=\"pic.jpg\">pic</a>"), std::string::npos);
  EXPECT_EQ(node->PageText.find("<title>"), std::string::npos);  // the body only
  // Let the page paint before the picture is taken.
  testing::WaitUntil([] { return false; }, std::chrono::milliseconds(500));
  h.Shot("explorer-tab");
}

}  // namespace
}  // namespace glanoir

// Before the application: the engine reads its settings once, when it starts.
struct BrowserTestEnvironment {
  BrowserTestEnvironment() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
};
const BrowserTestEnvironment browser_test_environment;

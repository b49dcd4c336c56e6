// The main window's clipboard commands, Source tab and outside tools on the offscreen
// platform: clipboard data set by the test, pages served on 127.0.0.1, a recording port
// in place of the programs.
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include "engine/objhttp.h"
#include "support/lockhandover.h"
#include "tests/platform/testserver.h"
#include "tests/ui/dialtestutil.h"
#include "tests/window/recordingports.h"
#include "ui/pass.h"

namespace glanoir {
namespace {

using testing::DialHarness;

using RecordingPort = testing::RecordingExternalPort;

// Replaces the whole clipboard, so no flavour of an earlier case is left. All flavours go into one
// object, as a browser offers one copy in several formats.
void SetClipboard(const std::vector<std::pair<QString, QByteArray>>& flavours) {
  auto* data = new QMimeData;  // the clipboard takes it
  for (const auto& [name, bytes] : flavours) data->setData(name, bytes);
  QApplication::clipboard()->setMimeData(data);
}

// Lists the direct children only, in sibling order. A node sent to the bin stays linked in the
// tree with `InBin` set, so it has to be passed over here. No lock is taken: where an analysis was
// started, the tests wait for the workers before calling this.
std::vector<std::string> LiveUrls(const TWinHTTP& node) {
  std::vector<std::string> urls;
  for (const TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (!child->InBin) urls.push_back(child->Url);
  }
  return urls;
}

bool Holds(const std::vector<std::string>& urls, const std::string& url) {
  return std::find(urls.begin(), urls.end(), url) != urls.end();
}

// Serves three small pages and opens a window on demand. The pages form a chain for the list
// commands: lists.html links to p2.html, which links to two.jpg, while p1.html links straight to a
// picture.
class DialClipboardTest : public ::testing::Test {
 protected:
  DialClipboardTest()
      : server_([](httplib::Server& s) {
          s.Get("/p1.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><a href=\"one.jpg\">one</a></body></html>", "text/html");
          });
          s.Get("/lists.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<a href=\"p2.html\">p2</a>", "text/html");
          });
          s.Get("/p2.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<a href=\"two.jpg\">two</a>", "text/html");
          });
        }) {}

  // Not done in the constructor, because some tests need several windows in turn or must set the
  // harness up before the window opens.
  void Open() {
    h_ = std::make_unique<DialHarness>();
    h_->dial->Controls().CheckBoxChargerMiniatures->setChecked(false);
  }
  std::string Url(const char* path) const { return server_.Url(path); }

  // Declared before the harness so that it is destroyed after it: a window still open can reach
  // its pages until it is gone.
  TestServer server_;
  std::unique_ptr<DialHarness> h_;
};

// Five commands, each with and without a source address on the clipboard, make ten passes over the
// same HTML. Its three links lead to a page, a list page and a picture, so the url that turns up
// in the tree tells which kind of analysis ran.
TEST_F(DialClipboardTest, EveryPasteCommandWithAndWithoutAPageAddress) {
  const std::string source = Url("/copied.html");
  const std::string html = "<a href=\"" + Url("/p1.html") + "\"><img src=\"" + Url("/p1-t.jpg") +
                           "\"></a> <a href=\"" + Url("/lists.html") + "\">lists</a> <a href=\"" +
                           Url("/pic.jpg") + "\"><img src=\"" + Url("/pic-t.jpg") + "\"></a>";
  struct Case {
    const char* name;
    // A pointer to member, not to an action: every pass builds a new window with new actions, and
    // the member is looked up in the current one.
    QAction* DialControls::*action;
    // What the analysis made: a url among the root's pages, or among the pasted page's
    // children when `under_pasted`.
    std::string made;
    bool under_pasted;
  };
  // Each url is picked to show its command's work. For "Liste de liste" it is p2.html, which is
  // not in the copied HTML: it can only be found by fetching lists.html and reading the links
  // there.
  const Case cases[] = {
      {"Coller: page links", &DialControls::Coller2, Url("/p1.html"), false},
      {"Liste *.*: every link", &DialControls::Liste1, Url("/pic.jpg"), false},
      {"Liste de liste: the lists' links", &DialControls::Listedeliste1, Url("/p2.html"), false},
      {"Page normale: its pictures", &DialControls::Colerpage1, Url("/pic.jpg"), true},
      {"Page vers pages: its linked pages", &DialControls::Pageverspages1, Url("/p1.html"), true},
  };
  for (const Case& c : cases) {
    for (bool with_address : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (with_address ? ", with address" : ", without"));
      Open();
      const QByteArray html_bytes = QByteArray::fromStdString(html);
      if (with_address) {
        // The address travels as a flavour of its own, not inside the HTML.
        SetClipboard({{"text/html", html_bytes},
                      {"chromium/x-source-url", QByteArray::fromStdString(source)}});
      } else {
        SetClipboard({{"text/html", html_bytes}});
      }
      TDial& dial = *h_->dial;
      (dial.Controls().*c.action)->trigger();
      // The command only starts the analysis; the tree is complete once the workers have ended.
      ASSERT_TRUE(h_->WaitForWorkers());
      // Without a source address the page is filed under this fixed text, which then serves to
      // find its node.
      const std::string address = with_address ? source : "collé html";
      EXPECT_EQ(dial.Controls().Adresse->text().toStdString(), address);
      EXPECT_TRUE(dial.Modified());
      const TWinHTTP& root = *dial.Tree().Root();
      if (c.under_pasted) {
        const TWinHTTP* pasted = nullptr;
        for (const TWinHTTP* p = root.FirstChild(); p != nullptr; p = p->NextSibling()) {
          // The address is the key in both variants; a binned node with the same one does not
          // count.
          if (p->Url == address && !p->InBin) pasted = p;
        }
        ASSERT_NE(pasted, nullptr);
        // `rfind` from position 0 can match only at the start, so this means "begins with". A
        // known address is put on a line of its own before the markup; without one the text starts
        // with the markup itself.
        EXPECT_EQ(pasted->PageText.rfind(with_address ? source + "\r\n<a" : "<a", 0), 0u);
        EXPECT_TRUE(Holds(LiveUrls(*pasted), c.made)) << c.made;
      } else {
        EXPECT_TRUE(Holds(LiveUrls(root), c.made)) << c.made;
        // The pasted list went to the bin when its analysis ended.
        EXPECT_FALSE(Holds(LiveUrls(root), address));
      }
      // Every run button is up again.
      for (QToolButton* button :
           {dial.Controls().SpeedButtonAspirer, dial.Controls().SpeedButtonPlay,
            dial.Controls().SpeedButtonDouble}) {
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
      }
      // The old window goes before `Open` makes the next: assigning over it would build the new
      // one first and have two alive for a while.
      h_.reset();
    }
  }
}

// Covers the other ways HTML can arrive, and clipboards that hold nothing usable. A command that
// finds nothing must leave the address box, the tree and the run button untouched.
TEST_F(DialClipboardTest, HtmlFormatDataAndPlainText) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> flavours;
    QAction* DialControls::*action;
    std::string address;  // empty: the address box is left as it was
  };
  // The header has a SourceURL line but no offsets of the markup, so both the address and the link
  // have to be found without them.
  const std::string registered = "Version:0.9\r\nSourceURL:" + Url("/reg.html") + "\r\n<a href=\"" +
                                 Url("/p1.html") + "\">p1</a>";
  // The same kind of plain text is covered twice: "Coller" ignores it, while "Coller HTML" takes
  // it as markup. The latter files it as "Collé HTML", in other capitals than the "collé html" of
  // a flavour without an address, and the comparison is exact.
  const Case cases[] = {
      {"registered HTML format",
       {{"HTML Format", QByteArray::fromStdString(registered)}},
       &DialControls::Coller2,
       Url("/reg.html")},
      {"plain text as a page",
       {{"text/plain", QByteArray::fromStdString("<a href=\"" + Url("/p1.html") + "\">p1</a>")}},
       &DialControls::CollerHTML1,
       "Collé HTML"},
      {"no HTML: nothing", {{"text/plain", "just words"}}, &DialControls::Coller2, ""},
      {"no text: nothing", {{"image/png", "png"}}, &DialControls::CollerHTML1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    TDial& dial = *h_->dial;
    // A marker: if it is still there afterwards, the command did not write to the box.
    dial.Controls().Adresse->setText("before");
    SetClipboard(c.flavours);
    (dial.Controls().*c.action)->trigger();
    ASSERT_TRUE(h_->WaitForWorkers());
    const std::vector<std::string> pages = LiveUrls(*dial.Tree().Root());
    if (c.address.empty()) {
      EXPECT_EQ(dial.Controls().Adresse->text().toStdString(), "before");
      EXPECT_TRUE(pages.empty());
    } else {
      EXPECT_EQ(dial.Controls().Adresse->text().toStdString(), c.address);
      EXPECT_TRUE(Holds(pages, Url("/p1.html")));
    }
    EXPECT_FALSE(dial.Controls().SpeedButtonAspirer->isChecked());
    h_.reset();
  }
}

// Two commands meet the same state: "Coller" looks at the run button and gives up when it is down,
// "Liste" goes ahead regardless.
TEST_F(DialClipboardTest, CollerDoesNothingWhileAListRunsListeDoesNotLook) {
  Open();
  TDial& dial = *h_->dial;
  SetClipboard(
      {{"text/html", QByteArray::fromStdString("<a href=\"" + Url("/p1.html") + "\">p</a>")},
       {"text/x-moz-url-priv", QByteArray::fromStdString(Url("/src.html"))}});
  // Pressed by the test, so the button is down although no list is running. `setChecked` does not
  // count as a click.
  dial.Controls().SpeedButtonAspirer->setChecked(true);
  dial.Controls().Coller2->trigger();
  // No wait is needed, as nothing was started.
  EXPECT_TRUE(LiveUrls(*dial.Tree().Root()).empty());
  EXPECT_NE(dial.Controls().Adresse->text().toStdString(), Url("/src.html"));
  EXPECT_TRUE(dial.Controls().SpeedButtonAspirer->isChecked());
  // The clipboard has not changed since, so the different outcome comes from the command alone.
  dial.Controls().Liste1->trigger();
  ASSERT_TRUE(h_->WaitForWorkers());
  EXPECT_TRUE(Holds(LiveUrls(*dial.Tree().Root()), Url("/p1.html")));
  EXPECT_EQ(dial.Controls().Adresse->text().toStdString(), Url("/src.html"));
  // The end of the analysis raises the button, even though the test had pressed it.
  EXPECT_FALSE(dial.Controls().SpeedButtonAspirer->isChecked());
}

TEST_F(DialClipboardTest, ClipboardListingNamesEachFlavour) {
  Open();
  TDial& dial = *h_->dial;
  SetClipboard({{"text/html", "<b>listed</b>"}, {"chromium/x-source-url", "http://l.test/"}});
  // Emptied so that the texts found below come from this listing.
  dial.Controls().Memo1->clear();
  dial.Controls().Pressepapier1->trigger();
  const std::string console = dial.Controls().Memo1->toPlainText().toStdString();
  // Flavours are numbered from 1, and both the name and the content of each must appear. The
  // search does not check their order.
  for (const char* expected : {"nom format 1=", "nom format 2=", "text/html", "<b>listed</b>",
                               "chromium/x-source-url", "http://l.test/", "format 2 oui"}) {
    EXPECT_NE(console.find(expected), std::string::npos) << expected << " in " << console;
  }
}

TEST_F(DialClipboardTest, SourceTabShowsTheFirstLineAndAHundredThousandMoreThenTakesItBack) {
  Open();
  TDial& dial = *h_->dial;
  TWinHTTP* node = nullptr;
  // 80 letters and a line break make a first line of 81 bytes; the 299'919 that follow bring the
  // text to 300'000.
  const std::string text = std::string(80, 'a') + "\n" + std::string(299919, 'b');
  {
    // The tree is changed under the dialog's lock, and the block ends before a command is
    // triggered, so the command does not run with the lock held here.
    const HandOverLockHold hold(&dial.Lock(), [] {});
    node = TWinHTTP::Create(*dial.Tree().Root(), 0, "page", true, "", "http://n.test/");
    node->PageText = text;
  }
  dial.GetBoard().SetContextNode(node);
  dial.Controls().Copierverssource1->trigger();
  EXPECT_EQ(dial.Controls().PageControl1->currentWidget(), dial.Controls().TabSheetSource);
  const std::string shown = dial.Controls().MemoSource->toPlainText().toStdString();
  // 81 bytes of first line and 100'000 more, so 100'081 are shown.
  EXPECT_EQ(shown.size(), 81u + 100000u);
  EXPECT_EQ(shown, text.substr(0, 81 + 100000));
  EXPECT_EQ(node->PageText, text);  // showing changes nothing

  dial.Controls().MemoSource->appendPlainText("edited");
  // Set again because a command uses the node up; the last step below relies on that to have none.
  dial.GetBoard().SetContextNode(node);
  dial.Controls().CollerdepuisSource1->trigger();
  // The box replaces the node's text as a whole, so the 199'919 bytes that were not shown are no
  // longer in it. The line break comes from `appendPlainText`, which starts a new paragraph.
  EXPECT_EQ(node->PageText, text.substr(0, 81 + 100000) + "\nedited");
  // Without a popup node nothing is taken.
  dial.Controls().MemoSource->setPlainText("other");
  dial.Controls().CollerdepuisSource1->trigger();
  EXPECT_EQ(node->PageText.substr(node->PageText.size() - 6), "edited");
}

// A recording port takes the place of the real programs, so each step can be checked by the one
// call it makes and nothing is started.
TEST_F(DialClipboardTest, OutsideToolsGoThroughThePort) {
  RecordingPort port;
  h_ = std::make_unique<DialHarness>();
  h_->external = &port;
  // The harness has opened a window by now; it takes the port on when it is opened again.
  ASSERT_TRUE(h_->Close());
  h_->Open();
  TDial& dial = *h_->dial;
  DialControls& c = dial.Controls();
  dial.Tools().anonymiser_a = "https://a.test/?u=";
  dial.Tools().anonymiser_c = "https://c.test/";
  TWinHTTP* node = nullptr;
  {
    const HandOverLockHold hold(&dial.Lock(), [] {});
    node = TWinHTTP::Create(*dial.Tree().Root(), 0, "page", true, "", "https://site.test/p");
  }
  c.Adresse->setText("http://typed.test/");
  struct Step {
    const char* name;
    std::function<void()> act;
    std::string call;
  };
  const Step steps[] = {
      {"default handler",
       [&] {
         c.CheckBoxIexplore->setChecked(false);
         c.BitBtnNaviguer->click();
       },
       "handler http://typed.test/"},
      {"ticked, no program: handler",
       [&] {
         c.CheckBoxIexplore->setChecked(true);
         c.BitBtnNaviguer->click();
       },
       "handler http://typed.test/"},
      {"chosen browser",
       [&] {
         c.NavigateurChoisi->setText("/opt/web/browser");
         c.BitBtnNaviguer->click();
       },
       "/opt/web/browser http://typed.test/"},
      {"anonymiser A",
       [&] {
         dial.GetBoard().SetContextNode(node);
         c.AnonymizerA1->trigger();
       },
       "handler https://a.test/?u=https://site.test/p"},
      {"anonymiser C",
       [&] {
         dial.GetBoard().SetContextNode(node);
         c.AnonymizerC1->trigger();
       },
       "handler https://c.test/site.test/p"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Each step is judged by its own calls, and exactly one is expected.
    port.calls.clear();
    step.act();
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(port.calls[0], step.call);
  }
  // The path typed in the third step was also stored in the tool settings.
  EXPECT_EQ(dial.Tools().browser_program, "/opt/web/browser");

  // The clone: the running program, in the start folder, the password in its environment.
  dial.Pass().CurrentPassword = "clone pw";
  c.ButtonClone->click();
  ASSERT_EQ(port.launches.size(), 1u);
  const LaunchRequest& launch = port.launches[0];
  // Linux keeps this link to the running program's own file, so the clone does not depend on the
  // name or folder it was started by.
  EXPECT_EQ(launch.program, "/proc/self/exe");
  EXPECT_EQ(launch.arguments, std::vector<std::string>{"glanoir"});
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(launch.working_directory, cwd);
  // The password is the single variable handed over, and the argument list above does not contain
  // it.
  ASSERT_EQ(launch.environment.size(), 1u);
  EXPECT_EQ(launch.environment[0].first, "GLANOIR_CLONE_PASSWORD");
  EXPECT_EQ(launch.environment[0].second, std::optional<std::string>("clone pw"));
  // `port` is local and goes before the fixture's harness does, so the window is closed and the
  // pointer cleared while it still exists.
  h_->Close();
  h_->external = nullptr;
}

TEST_F(DialClipboardTest, AClonedWindowTakesThePasswordItWasHanded) {
  struct Case {
    std::optional<std::string> handed;
    std::string password;
  };
  // With nothing handed over, the password starts out empty.
  for (const Case& c : {Case{"handed", "handed"}, Case{std::nullopt, ""}}) {
    SCOPED_TRACE(c.password);
    h_ = std::make_unique<DialHarness>();
    h_->clone_password = c.handed;
    // Closed and opened again, since the password is taken when a window opens.
    ASSERT_TRUE(h_->Close());
    h_->Open();
    EXPECT_EQ(h_->dial->Pass().CurrentPassword, c.password);
    h_.reset();
  }
}

TEST_F(DialClipboardTest, ChosenImageEditorReachesTheSettings) {
  Open();
  TDial& dial = *h_->dial;
  // The answer is queued before the click, because the file is asked for while the click is being
  // handled.
  h_->dialogs.files.push_back(std::string("/opt/paint/editor"));
  dial.Controls().ParcourirEditeur->click();
  EXPECT_EQ(dial.Controls().EditeurImage->text().toStdString(), "/opt/paint/editor");
  EXPECT_EQ(dial.Settings().image_editor, "/opt/paint/editor");
  // Asserted first: `back()` on an empty list is undefined.
  ASSERT_FALSE(h_->dialogs.asked.empty());
  EXPECT_EQ(h_->dialogs.asked.back().caption, "Sélectionner l'éditeur d'image");
}

}  // namespace
}  // namespace glanoir

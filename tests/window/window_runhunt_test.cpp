// The toolbar's analyses and the engine's RunHunt (what the headless tool runs) grow the
// same tree from the same address: the pages, pictures, folders, colours and bin.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/huntsession.h"
#include "tests/window/window_testutil.h"

namespace glanoir::window_testing {
namespace {

// One hunt that both sides run: the toolbar through command and button, RunHunt through kind. The
// path, the thumbnail rule and the inclusions go to both, so a difference between the trees comes
// from the code and not from the input.
struct Case {
  const char* name;
  HuntKind kind;
  void (HuntCommands::*command)();
  HuntButton button;
  const char* path;
  bool thumbnail_required;
  std::vector<std::string> inclusions;
  size_t at_least;  // nodes below the root, so that a case cannot pass on empty trees
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// One line a node, depth first, with everything the analyses decide about it.
// The address without the site's scheme, host and port, which differ between runs.
std::string OnSite(const std::string& url, const std::string& site) {
  // rfind with position 0 can match only at the start, which makes it a prefix test. With site
  // "S", "S/g/1.html" gives "/g/1.html"; an address that does not begin with the site comes back
  // whole.
  return url.rfind(site, 0) == 0 ? url.substr(site.size()) : url;
}

// Writes the node's own line, then goes down into its children in sibling order, so a different
// order of nodes shows as a difference just as a missing one does. The indent is two spaces per
// Depth: a node of depth 2 starts after four. Depth must not be negative, as the cast would turn
// it into a huge length. The caller holds the tree's lock.
void Describe(const TWinHTTP& node, const std::string& site, std::ostringstream& out) {
  out << std::string(static_cast<size_t>(node.Depth) * 2, ' ') << OnSite(node.Url, site)
      << (node.IsPage ? " page" : " picture") << " folder " << node.FolderNumber << " colour "
      << node.Colour << " thumbnail " << OnSite(node.ThumbnailUrl, site) << " text '"
      << node.LinkText << "'" << (node.InBin ? " binned" : "") << "\n";
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    Describe(*child, site, out);
  }
}

// Counts the descendants and leaves out the node itself, so a bare root gives 0. Three children of
// which one has two of its own give (1+0) + (1+0) + (1+2) = 5. Nodes marked InBin count too,
// unlike in LiveChildren.
size_t CountBelow(const TWinHTTP& node) {
  size_t count = 0;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    count += 1 + CountBelow(*child);
  }
  return count;
}

class SameTreeTest : public WindowTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The lock is a parameter because the window's tree and the session's tree have one each, and it
  // must be the lock that belongs to the node passed. It is held for the whole walk; the result is
  // plain text, so the comparison needs no lock.
  std::string Tree(TWinHTTP& at, CommandLock& held) {
    const CommandLockHold hold(&held);
    std::ostringstream out;
    Describe(at, site.Url(""), out);
    return out.str();
  }
};

// Runs the hunt first through the window's command and then through RunHunt, against the same
// site, and compares the two trees as text.
TEST_P(SameTreeTest, AsTheToolbarCommandDoes) {
  const Case& c = GetParam();
  ASSERT_TRUE(site.Running());
  window.address = site.Url(c.path);
  window.thumbnail_required = c.thumbnail_required;
  window.inclusions = c.inclusions;
  window.hunt_buttons[c.button] = true;  // the click pressed it
  (commands.*c.command)();
  // The command leaves the work to page workers, so the tree is complete only when none is left.
  // ASSERT stops the test here, since comparing a half-grown tree would say nothing.
  ASSERT_TRUE(WaitNone(WorkerKind::kPages));

  // The tool's side gets a folder of its own, so it cannot meet files that the window's hunt left
  // in the fixture's folder. Folder and settings are declared before the session and so are
  // destroyed after it.
  testing::TempDir tool_dir;
  HuntSettings tool_settings;
  tool_settings.destination_folder = tool_dir.Path();
  tool_settings.user_agent = DefaultUserAgent();
  HuntSession session(tool_settings);
  // The fixture's constructor does the same for the window's tree: both hunts start from a fresh
  // root.
  session.Tree().MakeRoot();
  HuntRequest request;
  request.kind = c.kind;
  request.url = window.address;
  // The extensions are not part of the case; they are taken from the window so that both sides
  // filter by the same text.
  request.extensions = window.extensions;
  request.thumbnail_required = c.thumbnail_required;
  request.inclusions = c.inclusions;
  request.jobs = 2;
  (void)RunHunt(session, request);

  // Kept in a variable because it is used twice: as the expected tree, and as the text shown when
  // the count falls short.
  const std::string window_tree = Tree(*root, lock);
  EXPECT_EQ(Tree(session.Root(), session.Lock()), window_tree);
  EXPECT_GE(CountBelow(*root), c.at_least) << window_tree;
}

// The floors fit the pages that the test site serves. List: the list page, its 4 linked pages and
// 3 pictures for each make 1 + 4 + 12 = 17. With the inclusion "01/06/2009" two of the four link
// texts match: 1 + 2 + 6 = 9. Pages stops at the links: 1 + 4 = 5. An address that is not found
// still leaves its own page node, hence 1. When a page of the site changes, these numbers must be
// worked out again.
INSTANTIATE_TEST_SUITE_P(EachKind, SameTreeTest,
                         ::testing::Values(Case{"Normal",
                                                HuntKind::kNormal,
                                                &HuntCommands::SpeedButtonPlayClick,
                                                HuntButton::kPlay,
                                                "/g/1.html",
                                                true,
                                                {},
                                                4},
                                           Case{"NormalAnyLink",
                                                HuntKind::kNormal,
                                                &HuntCommands::SpeedButtonPlayClick,
                                                HuntButton::kPlay,
                                                "/g/1.html",
                                                false,
                                                {},
                                                4},
                                           Case{"Images",
                                                HuntKind::kImages,
                                                &HuntCommands::SpeedButtonImageInClick,
                                                HuntButton::kImageIn,
                                                "/free.html",
                                                true,
                                                {},
                                                3},
                                           Case{"Pages",
                                                HuntKind::kPages,
                                                &HuntCommands::SpeedButtonDoubleClick,
                                                HuntButton::kDouble,
                                                "/list.html",
                                                false,
                                                {},
                                                5},
                                           Case{"List",
                                                HuntKind::kList,
                                                &HuntCommands::SpeedButtonAspirerClick,
                                                HuntButton::kAspirer,
                                                "/list.html",
                                                true,
                                                {},
                                                17},
                                           Case{"ListWithInclusions",
                                                HuntKind::kList,
                                                &HuntCommands::SpeedButtonAspirerClick,
                                                HuntButton::kAspirer,
                                                "/list.html",
                                                true,
                                                {"01/06/2009"},
                                                9},
                                           Case{"Site",
                                                HuntKind::kSite,
                                                &HuntCommands::SpeedButtonAspirer2Click,
                                                HuntButton::kAspirer2,
                                                "/list.html",
                                                true,
                                                {},
                                                5},
                                           Case{"NormalNotFound",
                                                HuntKind::kNormal,
                                                &HuntCommands::SpeedButtonPlayClick,
                                                HuntButton::kPlay,
                                                "/missing.html",
                                                true,
                                                {},
                                                1},
                                           Case{"PagesNotFound",
                                                HuntKind::kPages,
                                                &HuntCommands::SpeedButtonDoubleClick,
                                                HuntButton::kDouble,
                                                "/missing.html",
                                                true,
                                                {},
                                                1}),
                         [](const ::testing::TestParamInfo<Case>& each) {
                           // The name becomes the end of the test's full name, so each must be
                           // unique and made of letters, digits and underscores.
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace glanoir::window_testing

/*
 * Exercises a hunt session from its construction to a complete hunt. The first tests parse kind
 * names, build sessions whose lock maker fails or succeeds, and run workers before and after a
 * stop. CollectionTest works on a bare tree under a held lock and checks that CollectAndPurge
 * drops finished download records first, because a binned node that still has a record stays in
 * the bin. RunHuntTest sends RunHunt to a local test server and reads the outcome from the
 * children of the tree. Its tests take the lock to clear or inspect the tree and release it before
 * calling RunHunt.
 */
#include "engine/huntsession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "engine/http.h"
#include "platform/curlglobal.h"
#include "tests/common/consolecapture.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;

TEST(HuntKindNames, OnlyTheFiveNamesParse) {
  const struct {
    const char* name;
    std::optional<HuntKind> kind;
  } cases[] = {
      {"normal", HuntKind::kNormal}, {"images", HuntKind::kImages}, {"pages", HuntKind::kPages},
      {"list", HuntKind::kList},     {"site", HuntKind::kSite},     {"", std::nullopt},
      {"Normal", std::nullopt},      {"site ", std::nullopt},       {"lists", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotes make the trailing blank of "site " and the empty name visible in a failure
    // message.
    SCOPED_TRACE(std::string("'") + c.name + "'");
    EXPECT_EQ(ParseHuntKind(c.name), c.kind);
  }
}

// A lock maker can fail in two ways, by throwing bad_alloc or by returning an empty pointer. Both
// must surface as CommandLockMissing, so that callers have one exception to catch.
TEST(HuntSessionLock, NoSessionWithoutItsCommandLock) {
  const struct {
    const char* name;
    HuntSession::LockMaker make;
  } cases[] = {
      {"no memory", []() -> std::unique_ptr<CommandLock> { throw std::bad_alloc(); }},
      {"none made", [] { return std::unique_ptr<CommandLock>(); }},
  };
  for (const auto& c : cases) {
    for (const auto language :
         {ConsoleCapture::Language::kFrench, ConsoleCapture::Language::kEnglish}) {
      SCOPED_TRACE(c.name);
      const bool french = language == ConsoleCapture::Language::kFrench;
      SCOPED_TRACE(french ? "French" : "English");
      // The capture has to exist before the session, since the message is written while the
      // constructor runs.
      const ConsoleCapture console(language);
      try {
        const HuntSession session(HuntSettings(), c.make);
        ADD_FAILURE() << "a session was made without a lock";
      } catch (const CommandLockMissing& error) {
        EXPECT_STREQ(error.what(),
                     french ? "echec de création du mutex" : "the command lock cannot be created");
      }
      // The exception text follows the console language, but the console line is expected in
      // French under both.
      EXPECT_EQ(console.Text(), "echec de création du mutex\n");
    }
  }
}

TEST(HuntSessionLock, TheTreeWorksUnderTheSessionsLockAndDownloader) {
  int made = 0;
  HuntSession session(HuntSettings(), [&made] {
    ++made;
    return std::make_unique<CommandLock>();
  });
  EXPECT_EQ(made, 1);
  // These checks compare addresses, not values: the tree must refer to the session's own lock,
  // downloader and settings, so that a change made through one is seen through the other.
  EXPECT_EQ(&session.Tree().Lock(), &session.Lock());
  EXPECT_EQ(session.Tree().downloader, &session.Downloads());
  EXPECT_EQ(&session.Tree().Settings(), &session.Settings());
  EXPECT_EQ(session.Tree().Root(), nullptr) << "the root is the owner's to make";
}

TEST(HuntSessionWorkers, EachWorkerHoldsTheLockAndNoneStartsOnceStopped) {
  HuntSession session;
  session.Tree().MakeRoot();
  std::atomic<int> walks{0}, held{0};
  session.RunWorkers(3, [&] {
    ++walks;
    if (session.Lock().HeldByCurrentThread()) ++held;
  });
  // The count is read without any further waiting, so RunWorkers may return only after its three
  // workers have finished.
  EXPECT_EQ(walks, 3);
  EXPECT_EQ(held, 3);
  EXPECT_FALSE(session.Lock().HeldByCurrentThread());

  TWinHTTP* page = nullptr;
  {
    // The hold lasts just for the creation of the page; the lock is free again when the stop is
    // requested.
    const CommandLockHold hold(&session.Lock());
    page = TWinHTTP::Create(session.Root(), 0, "", true, "", "http://a.test/p.html");
  }
  session.RequestStop();
  EXPECT_TRUE(session.Stopped());
  EXPECT_TRUE(page->StopRequested) << "the nodes are stopped too";
  // After a stop this call must still return, but without running the function: the count stays at
  // 3 instead of reaching 5.
  session.RunWorkers(2, [&] { ++walks; });
  EXPECT_EQ(walks, 3);
}

// A root with `binned` pages in the bin, each with a finished download record, and one
// live page whose transfer still runs.
class CollectionTest : public ::testing::Test {
 protected:
  CollectionTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    root = &tree.MakeRoot();
  }

  void Fill(size_t binned) {
    for (size_t i = 0; i < binned; ++i) {
      TWinHTTP* page =
          TWinHTTP::Create(*root, 0, "", true, "", "http://a.test/" + std::to_string(i) + ".html");
      // The record is attached before the move, so each page enters the bin still owning a
      // finished download.
      page->Download = Record(true);
      // A failed ASSERT leaves only Fill, not the test that called it; running and finished would
      // then still be null.
      ASSERT_TRUE(tree.MoveToBin(page));
    }
    running = TWinHTTP::Create(*root, 0, "", true, "", "http://a.test/running.html");
    running->Download = Record(false);
    // The finished image hangs below the running page, which shows that records are judged node by
    // node: the child loses its record while its parent keeps one.
    finished = TWinHTTP::Create(*running, 0, "", false, "", "http://a.test/done.jpg");
    finished->Download = Record(true);
  }
  // Makes a record that never transfers anything; Finished is the one thing set on it.
  static std::shared_ptr<Http> Record(bool done) {
    auto record = std::make_shared<Http>();
    record->Finished = done;
    return record;
  }

  TempDir dir;
  HuntSettings settings;
  CommandLock lock;
  // Members are destroyed in reverse order, so placing the hold between the lock and the tree
  // keeps the lock held from before the tree is built until after it is gone.
  const CommandLockHold hold{&lock};
  HuntTree tree;
  TWinHTTP* root = nullptr;
  TWinHTTP* running = nullptr;
  TWinHTTP* finished = nullptr;
};

TEST_F(CollectionTest, FinishedRecordsGoBeforeTheBinIsPurged) {
  // One page more than the bin keeps. If the purge ran before the records were dropped, that page
  // would still have its record and the count would remain kHuntBinKeep + 1.
  Fill(kHuntBinKeep + 1);
  CollectAndPurge(tree);
  EXPECT_EQ(tree.Bin().Count(), kHuntBinKeep)
      << "binned pages whose records were just dropped are purged in the same collection";
  EXPECT_EQ(finished->Download, nullptr);
  EXPECT_NE(running->Download, nullptr) << "a running transfer keeps its record";
}

TEST_F(CollectionTest, TheCollectorOfRecordsIsTheCallers) {
  Fill(kHuntBinKeep + 1);
  std::vector<TWinHTTP*> called;
  // This collector notes the node it is given and drops nothing. It is expected to be called once,
  // with the root, so walking the tree is left to the collector.
  CollectAndPurge(tree, [&](TWinHTTP& at) { called.push_back(&at); });
  EXPECT_EQ(called, std::vector<TWinHTTP*>{root});
  EXPECT_NE(finished->Download, nullptr) << "only the caller's collector drops records";
  EXPECT_EQ(tree.Bin().Count(), kHuntBinKeep + 1) << "a node with a record stays in the bin";
}

// A page of pictures with thumbnails and one standing picture; anything else is not found.
class RunHuntTest : public ::testing::Test {
 protected:
  RunHuntTest()
      : server([](httplib::Server& s) {
          // The links to a.jpg and b.jpg wrap a thumbnail, the link to c.jpg wraps text, and
          // free.jpg is an image outside any link. The expected children of each hunt kind follow
          // from these differences.
          s.Get("/g.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><a href=\"/pic/a.jpg\"><img src=\"/thumb/a.jpg\"></a>"
                "<a href=\"/pic/b.jpg\"><img src=\"/thumb/b.jpg\"></a>"
                "<a href=\"/pic/c.jpg\">no thumbnail</a><img src=\"/pic/free.jpg\"></html>",
                "text/html");
          });
        }) {
    HuntSettings settings;
    settings.destination_folder = dir.Path();
    settings.user_agent = DefaultUserAgent();
    session.emplace(settings);
    session->Tree().MakeRoot();
  }

  // Lists the addresses of the direct children in sibling order. Binned nodes are still linked
  // under their parent, so they are marked here, not missing. Both callers hold the session's
  // lock.
  std::vector<std::string> Children(const TWinHTTP& node) const {
    std::vector<std::string> urls;
    for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
      urls.push_back(child->Url + (child->InBin ? " (binned)" : ""));
    }
    return urls;
  }

  // The curl guard comes first and so is destroyed last, after the server and the session. The
  // session is optional because its settings are filled in the constructor body.
  CurlGlobal curl;
  TestServer server;
  TempDir dir;
  std::optional<HuntSession> session;
};

TEST_F(RunHuntTest, AStartPageThatCannotBeHadIsReportedAndBinnedByTheTileKinds) {
  ASSERT_TRUE(server.Running());
  const std::string missing = server.Url("/missing.html");
  const struct {
    HuntKind kind;
    bool binned;
  } cases[] = {{HuntKind::kNormal, true},
               {HuntKind::kImages, true},
               {HuntKind::kPages, false},
               {HuntKind::kList, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const ConsoleCapture console;
    {
      const CommandLockHold hold(&session->Lock());
      // Clearing removes the previous case's nodes but keeps the root, and the hold ends with this
      // block, before the hunt starts.
      session->Tree().ClearTree();
    }
    HuntRequest request;
    request.kind = c.kind;
    request.url = missing;
    std::vector<std::string> reported;
    request.start_page_failed = [&](const TWinHTTP* page, const std::string& url) {
      // Joins the node's address and the reported one, so a null page would show as "none|" and
      // the address. The comparison below also proves that the callback ran exactly once.
      reported.push_back((page != nullptr ? page->Url : "none") + "|" + url);
    };
    EXPECT_FALSE(RunHunt(*session, request));
    EXPECT_EQ(reported, std::vector<std::string>{missing + "|" + missing});
    const CommandLockHold hold(&session->Lock());
    // With the normal and images kinds the failed page is in the bin; with pages and list it stays
    // a live child of the root.
    EXPECT_EQ(Children(session->Root()),
              std::vector<std::string>{missing + (c.binned ? " (binned)" : "")});
  }
}

TEST_F(RunHuntTest, EachKindGrowsItsChildrenWithoutHoldingTheLockAfterwards) {
  ASSERT_TRUE(server.Running());
  const std::string page = server.Url("/g.html");
  const struct {
    const char* name;
    HuntKind kind;
    bool thumbnail_required;
    std::vector<std::string> children;
  } cases[] = {
      {"normal", HuntKind::kNormal, true, {server.Url("/pic/a.jpg"), server.Url("/pic/b.jpg")}},
      {"normal, any link",
       HuntKind::kNormal,
       false,
       {server.Url("/pic/a.jpg"), server.Url("/pic/b.jpg"), server.Url("/pic/c.jpg")}},
      {"images", HuntKind::kImages, true, {server.Url("/pic/free.jpg")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const CommandLockHold hold(&session->Lock());
      session->Tree().ClearTree();
    }
    HuntRequest request;
    request.kind = c.kind;
    request.url = page;
    // The flag decides the fate of c.jpg, whose link has no image inside: it is left out when a
    // thumbnail is required and taken otherwise. The images case expects only free.jpg, neither
    // the linked pictures nor their thumbnails.
    request.thumbnail_required = c.thumbnail_required;
    bool reported = false;
    request.start_page_failed = [&](const TWinHTTP*, const std::string&) { reported = true; };
    EXPECT_TRUE(RunHunt(*session, request));
    EXPECT_FALSE(reported);
    EXPECT_FALSE(session->Lock().HeldByCurrentThread());
    const CommandLockHold hold(&session->Lock());
    const TWinHTTP* start = session->Root().FirstChild();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Url, page);
    EXPECT_EQ(Children(*start), c.children);
  }
}

}  // namespace
}  // namespace glanoir

/*
 * Checks how the dial settings pass between registry hives, the DialSettings record and
 * HuntSettings. Most tests store the record from Changed(), alter or delete one value, read the
 * key back over the defaults and compare the fields. As Changed() departs from the defaults, each
 * field shows whether it was read or left alone. Where a reading must stop early, kReadOrder says
 * which fields come before the stop. Environment variables come from tables handed to the code, so
 * the expected folders do not depend on the machine running the tests.
 */
#include "window/dialsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

// The returned lookup owns its table through the moved capture, so it can outlive the argument. A
// name absent from the table gives nullopt, which differs from a variable that is set but empty.
EnvironmentLookup TableEnvironment(std::map<std::string, std::string> table) {
  return [table = std::move(table)](const std::string& name) -> std::optional<std::string> {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

const EnvironmentLookup kNoEnvironment = TableEnvironment({});

// Settings that differ from the defaults in every stored field.
DialSettings Changed() {
  DialSettings s;
  s.RepertoireDestination = "/data/chasse";
  s.Extensions = ".gif,";
  s.Redirection = false;
  s.Miniature = false;
  s.ChargerMiniatures = false;
  s.GarderMiniatures = true;
  s.Multi = false;
  s.idHTTP = false;
  // Only the edit texts are set here. Their numeric counterparts, such as PageTimeoutSeconds and
  // ImageTimeoutMs, keep their initial values, so a test that checks those after a reading sees
  // what was derived from the stored numbers.
  s.TimeoutPage = "30";
  s.TimeoutImage = "45";
  s.Iexplore = false;
  s.EditeurImage = "/usr/bin/gimp";
  s.Anonymous = true;
  s.French = false;
  s.ProxyServer = "proxy.example";
  s.ProxyPort = "3128";
  s.ProxyUsername = "me";
  s.TaillePageMax = "16";
  s.TailleImageMax = "0";
  // Inside the accepted range of 1 to 16, so it reads back unaltered.
  s.TelechargementsSimultanes = 9;
  return s;
}

// The stored fields in the order they are read, each with its comparison.
struct Field {
  // Name of the registry value. It is also the name of the member, since the macro makes both from
  // one argument.
  const char* value;
  std::function<bool(const DialSettings&, const DialSettings&)> same;
};
// Taking the value name and the comparison from the same argument keeps them from drifting apart.
// The lambda captures nothing and compares that single member of two records.
#define GLANOIR_FIELD(name)                                                              \
  Field {                                                                                \
#name, [](const DialSettings& a, const DialSettings& b) { return a.name == b.name; } \
  }
// The order matters: the tests walk this table and expect stored values up to the point where the
// reading ends, and defaults from there on. French is left out because ReadLanguage reads it
// separately, though WriteDialSettings stores it.
const Field kReadOrder[] = {
    GLANOIR_FIELD(RepertoireDestination),
    GLANOIR_FIELD(Extensions),
    GLANOIR_FIELD(Redirection),
    GLANOIR_FIELD(Miniature),
    GLANOIR_FIELD(ChargerMiniatures),
    GLANOIR_FIELD(GarderMiniatures),
    GLANOIR_FIELD(Multi),
    GLANOIR_FIELD(idHTTP),
    GLANOIR_FIELD(TimeoutPage),
    GLANOIR_FIELD(TimeoutImage),
    GLANOIR_FIELD(Iexplore),
    GLANOIR_FIELD(EditeurImage),
    GLANOIR_FIELD(Anonymous),
    GLANOIR_FIELD(ProxyServer),
    GLANOIR_FIELD(ProxyPort),
    GLANOIR_FIELD(ProxyUsername),
    GLANOIR_FIELD(TaillePageMax),
    GLANOIR_FIELD(TailleImageMax),
    GLANOIR_FIELD(TelechargementsSimultanes),
};
#undef GLANOIR_FIELD

// Gives each test its own two hives in a temporary folder. The user key is open from the start;
// the machine key stays closed until a test opens it.
class DialSettingsTest : public ::testing::Test {
 protected:
  // Passing true creates the key in the new hive; with false, opening a missing key fails. The
  // reads and writes of the tests then act on this open key.
  void SetUp() override { ASSERT_TRUE(user_.OpenKey(kSettingsKey, true)); }

  // Reads the stored settings over the defaults, as the window does at start.
  DialSettings ReadBack(const EnvironmentLookup& env, bool* complete = nullptr) {
    // HOME is fixed here so that the default destination is known. It is separate from `env`,
    // which only the reading sees and which supplies TMP and TEMP.
    DialSettings read = DefaultDialSettings(TableEnvironment({{"HOME", "/home/u"}}));
    const bool all = ReadDialSettings(user_, read, env);
    if (complete != nullptr) *complete = all;
    return read;
  }

  // Must stay the first member: the initializers of both hives call dir_.File, and members are
  // destroyed in reverse order, so the folder outlives them.
  testing::TempDir dir_;
  Registry user_{dir_.File("user.reg")};
  Registry machine_{dir_.File("machine.reg")};
};

// Uses its own hives rather than the fixture, whose SetUp would already have created the user key.
TEST(DialSettings, WithoutAKeyEverySettingKeepsItsDefault) {
  testing::TempDir dir;
  Registry user(dir.File("user.reg"));
  Registry machine(dir.File("machine.reg"));
  DialSettings settings = DefaultDialSettings(TableEnvironment({{"HOME", "/home/u"}}));
  ASSERT_FALSE(user.OpenKey(kSettingsKey, false));
  // With no key open the reading reports false and touches nothing. TMP is offered but must not
  // replace the default destination, which is not empty.
  EXPECT_FALSE(ReadDialSettings(user, settings, TableEnvironment({{"TMP", "/tmp/x"}})));
  ReadLanguage(user, machine, settings);
  EXPECT_EQ(settings.RepertoireDestination, "/home/u/Pictures/Glanoir");
  EXPECT_EQ(settings.TimeoutImage, "120");
  EXPECT_EQ(settings.ImageTimeoutMs, 120000);
  EXPECT_TRUE(settings.French);
  EXPECT_TRUE(dir.Names().empty());  // reading creates no hive

  HuntSettings hunt;
  // The image time-out changes unit on the way: 120000 milliseconds in the record become 120
  // seconds for the hunt.
  ApplyToHuntSettings(settings, hunt);
  EXPECT_EQ(hunt.destination_folder, "/home/u/Pictures/Glanoir");
  EXPECT_EQ(hunt.image_timeout_seconds, 120);
  EXPECT_TRUE(hunt.follow_redirections);
  EXPECT_TRUE(hunt.use_client);
  EXPECT_FALSE(hunt.keep_thumbnails);
  EXPECT_FALSE(hunt.anonymous);

  // Without HOME there is no folder to build the default from, so the destination stays empty.
  EXPECT_EQ(DefaultDialSettings(kNoEnvironment).RepertoireDestination, "");
}

TEST_F(DialSettingsTest, EveryValueWrittenReadsBack) {
  const DialSettings written = Changed();
  ASSERT_TRUE(WriteDialSettings(user_, written));
  bool complete = false;
  const DialSettings read = ReadBack(kNoEnvironment, &complete);
  EXPECT_TRUE(complete);
  for (const Field& field : kReadOrder) {
    EXPECT_TRUE(field.same(read, written)) << field.value;
  }
  // The stored numbers also set the values in force: 30 stays in seconds for pages, while 45
  // becomes 45000 milliseconds for images.
  EXPECT_EQ(read.PageTimeoutSeconds, 30);
  EXPECT_EQ(read.ImageTimeoutMs, 45000);
  EXPECT_EQ(user_.ReadInteger("TimeoutImage"), 45);  // stored as a number
  EXPECT_EQ(user_.ReadString("ProxyPort"), "3128");  // stored as a text
  // Looked up directly in the key, because ReadBack does not read the language.
  EXPECT_EQ(user_.ReadInteger("French"), 0);
}

// A missing boolean or integer ends the reading: the values before it are read, it and
// every later one keep their defaults.
TEST_F(DialSettingsTest, AMissingFlagOrNumberEndsTheReadingThere) {
  // The size caps and the simultaneous downloads are numbers too, but are not listed: a missing
  // one of those does not end the reading.
  const char* const ending[] = {"Redirection", "Miniature", "ChargerMiniatures", "GarderMiniatures",
                                "Multi",       "idHTTP",    "TimeoutPage",       "TimeoutImage",
                                "Iexplore",    "Anonymous"};
  for (const char* missing : ending) {
    SCOPED_TRACE(missing);
    // Writing the whole record again restores the value deleted in the previous round, so exactly
    // one is missing each time.
    ASSERT_TRUE(WriteDialSettings(user_, Changed()));
    ASSERT_TRUE(user_.DeleteValue(missing));
    // Starts as the opposite of the expected result, so the check cannot pass by leftover value.
    bool complete = true;
    const DialSettings read = ReadBack(kNoEnvironment, &complete);
    EXPECT_FALSE(complete);
    bool before = true;
    for (const Field& field : kReadOrder) {
      // The missing field itself already expects its default. With Multi missing,
      // RepertoireDestination to GarderMiniatures come from Changed(), and Multi and all that
      // follow come from the defaults. The string_view compares characters; two const char* would
      // compare addresses.
      if (std::string_view(field.value) == missing) before = false;
      const DialSettings fresh = DefaultDialSettings(TableEnvironment({{"HOME", "/home/u"}}));
      EXPECT_TRUE(field.same(read, before ? Changed() : fresh)) << field.value;
    }
  }
}

TEST_F(DialSettingsTest, AMissingTextEmptiesItsFieldAndTheReadingGoesOn) {
  for (const char* missing : {"RepertoireDestination", "Extensions", "EditeurImage", "ProxyServer",
                              "ProxyPort", "ProxyUsername"}) {
    SCOPED_TRACE(missing);
    ASSERT_TRUE(WriteDialSettings(user_, Changed()));
    ASSERT_TRUE(user_.DeleteValue(missing));
    bool complete = false;
    const DialSettings read = ReadBack(kNoEnvironment, &complete);
    EXPECT_TRUE(complete);
    for (const Field& field : kReadOrder) {
      // The missing field no longer matches Changed(), while every other one must, including those
      // read after it.
      if (std::string_view(field.value) == missing) continue;
      EXPECT_TRUE(field.same(read, Changed())) << field.value;
    }
  }
  // ProxyUsername is still missing from the last round. With Extensions deleted as well, the
  // reading passes over both and leaves an empty text here.
  ASSERT_TRUE(user_.DeleteValue("Extensions"));
  EXPECT_EQ(ReadBack(kNoEnvironment).Extensions, "");
}

TEST_F(DialSettingsTest, AValueOfTheWrongTypeEndsTheReadingThere) {
  struct Case {
    const char* name;
    bool as_text;
    const char* first_default;  // the first field left as it was
  };
  // Texts are included because they behave differently here: a missing text only empties its
  // field, but a number stored in its place ends the reading. With Extensions stored as a number,
  // only RepertoireDestination is read.
  const Case cases[] = {
      {"Extensions", false, "Extensions"},
      {"Redirection", true, "Redirection"},
      {"TimeoutImage", true, "TimeoutImage"},
      {"ProxyServer", false, "ProxyServer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteDialSettings(user_, Changed()));
    // Replaces the good value with one of the other type. The text "1" looks like a number, yet
    // must not be converted for Redirection or TimeoutImage.
    ASSERT_TRUE(c.as_text ? user_.WriteString(c.name, "1") : user_.WriteInteger(c.name, 1));
    bool complete = true;
    const DialSettings read = ReadBack(kNoEnvironment, &complete);
    EXPECT_FALSE(complete);
    bool before = true;
    for (const Field& field : kReadOrder) {
      if (std::string_view(field.value) == c.first_default) before = false;
      const DialSettings fresh = DefaultDialSettings(TableEnvironment({{"HOME", "/home/u"}}));
      EXPECT_TRUE(field.same(read, before ? Changed() : fresh)) << field.value;
    }
  }
}

TEST_F(DialSettingsTest, AStoredImageTimeOutOf60Gives60000Milliseconds) {
  ASSERT_TRUE(WriteDialSettings(user_, Changed()));
  ASSERT_TRUE(user_.WriteInteger("TimeoutImage", 60));
  const DialSettings read = ReadBack(kNoEnvironment);
  EXPECT_EQ(read.TimeoutImage, "60");
  EXPECT_EQ(read.ImageTimeoutMs, 60000);
  // The hunt takes seconds, so the 60000 milliseconds must come back as 60.
  HuntSettings hunt;
  ApplyToHuntSettings(read, hunt);
  EXPECT_EQ(hunt.image_timeout_seconds, 60);
}

// The size caps and the simultaneous downloads came later, read in that order after
// every older value: settings without them read whole and keep the defaults; one stored
// as a text ends the reading at it, as any number of the wrong type does; a negative cap
// keeps the default, a count out of range is brought into 1 to 16.
TEST_F(DialSettingsTest, LaterValuesComeLastAndOlderSettingsKeepTheirDefaults) {
  struct Case {
    const char* name;
    // Alters the key after Changed() was stored in it; false means the registry operation failed
    // and stops the test.
    std::function<bool(Registry&)> change;
    bool complete;
    int32_t page_mb;
    int32_t image_mb;
    int32_t simultaneous;
  };
  const auto write = [](const char* name, int32_t value) {
    return [name, value](Registry& key) { return key.WriteInteger(name, value); };
  };
  // Changed() stores 16, 0 and 9; the defaults are 256, 512 and 4. A page cap of the wrong type
  // stops the reading before all three, so all are defaults, while a count of the wrong type
  // leaves both caps read. A cap of 0 is kept as stored, but a count of 0 becomes 1 and 99 becomes
  // 16.
  const Case cases[] = {
      {"all stored", [](Registry&) { return true; }, true, 16, 0, 9},
      {"written before the caps existed",
       [](Registry& key) {
         return key.DeleteValue("TaillePageMax") && key.DeleteValue("TailleImageMax") &&
                key.DeleteValue("TelechargementsSimultanes");
       },
       true, 256, 512, 4},
      {"written before the simultaneous downloads existed",
       [](Registry& key) { return key.DeleteValue("TelechargementsSimultanes"); }, true, 16, 0, 4},
      {"page cap stored as a text",
       [](Registry& key) { return key.WriteString("TaillePageMax", "9"); }, false, 256, 512, 4},
      {"count stored as a text",
       [](Registry& key) { return key.WriteString("TelechargementsSimultanes", "3"); }, false, 16,
       0, 4},
      {"negative picture cap", write("TailleImageMax", -5), true, 16, 512, 9},
      {"too many downloads", write("TelechargementsSimultanes", 99), true, 16, 0, 16},
      {"no download", write("TelechargementsSimultanes", 0), true, 16, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteDialSettings(user_, Changed()));
    ASSERT_TRUE(c.change(user_));
    // Starts as the opposite of what the case expects, so a flag that is never set fails the
    // check.
    bool complete = !c.complete;
    const DialSettings read = ReadBack(kNoEnvironment, &complete);
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(read.ProxyUsername, "me") << "every older value is still read";
    EXPECT_EQ(read.PageMaxMb, c.page_mb);
    EXPECT_EQ(read.ImageMaxMb, c.image_mb);
    EXPECT_EQ(read.TelechargementsSimultanes, c.simultaneous);
    HuntSettings hunt;
    ApplyToHuntSettings(read, hunt);
    EXPECT_EQ(hunt.max_page_mb, c.page_mb);
    EXPECT_EQ(hunt.max_picture_mb, c.image_mb);
    EXPECT_EQ(hunt.page_timeout_seconds, 30);
  }
  EXPECT_EQ(DefaultDialSettings(kNoEnvironment).TelechargementsSimultanes, 4);
  // An edit that is not a cap writes the cap in force.
  DialSettings typed = Changed();
  typed.TaillePageMax = "lots";
  typed.PageMaxMb = 64;
  ASSERT_TRUE(WriteDialSettings(user_, typed));
  EXPECT_EQ(user_.ReadInteger("TaillePageMax"), 64);
  // The edit for this cap holds "0", which is a number, so it is written as it stands.
  EXPECT_EQ(user_.ReadInteger("TailleImageMax"), 0);
}

TEST_F(DialSettingsTest, TheTemporaryFolderOnlyFillsAnEmptyDestination) {
  struct Case {
    const char* name;
    // An absent value and a stored empty text are separate cases, but both leave the destination
    // open to TMP and TEMP.
    std::optional<std::string> stored;  // nullopt: no stored value
    std::map<std::string, std::string> env;
    const char* expected;
  };
  const Case cases[] = {
      {"stored folder wins over TMP", "/data/chasse", {{"TMP", "/tmp/x"}}, "/data/chasse"},
      {"TMP fills an empty folder", "", {{"TMP", "/tmp/x"}, {"TEMP", "/t2"}}, "/tmp/x"},
      {"TMP fills a missing folder", std::nullopt, {{"TMP", "/tmp/x"}}, "/tmp/x"},
      {"else TEMP", "", {{"TEMP", "/t2"}}, "/t2"},
      {"an empty TMP is no folder", "", {{"TMP", ""}, {"TEMP", "/t2"}}, "/t2"},
      {"neither", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteDialSettings(user_, Changed()));
    if (c.stored) {
      ASSERT_TRUE(user_.WriteString("RepertoireDestination", *c.stored));
    } else {
      ASSERT_TRUE(user_.DeleteValue("RepertoireDestination"));
    }
    // The reading starts from a default folder under HOME, yet the "neither" case expects an empty
    // text: the stored value replaces the default first, and only then is an empty result filled
    // from the environment.
    const DialSettings read = ReadBack(TableEnvironment(c.env));
    EXPECT_EQ(read.RepertoireDestination, c.expected);
  }
}

TEST_F(DialSettingsTest, TheLanguageFallsBackToTheMachineHiveThenToFrench) {
  struct Case {
    const char* name;
    std::optional<RegistryValue> user;
    std::optional<RegistryValue> machine;
    bool french;
  };
  // Only an integer decides the language. The last case shows it: the text "0" would give English
  // if it were converted, but the result is French.
  const Case cases[] = {
      {"user says English", RegistryValue(0), RegistryValue(1), false},
      {"user says French", RegistryValue(1), RegistryValue(0), true},
      {"no user value: the machine's", std::nullopt, RegistryValue(0), false},
      {"user value of the wrong type: the machine's", RegistryValue(std::string("0")),
       RegistryValue(0), false},
      {"no value anywhere: French", std::nullopt, std::nullopt, true},
      {"machine value of the wrong type: French", std::nullopt, RegistryValue(std::string("0")),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)user_.DeleteValue("French");
    // Clears the machine hive so that a value from an earlier case cannot answer for this one. The
    // user key stays open, so there only the value is deleted.
    std::filesystem::remove(dir_.File("machine.reg"));
    // Writes with the type the variant holds, which is how the wrong-type cases get a text under a
    // name that should hold an integer.
    auto write = [](Registry& key, const RegistryValue& value) {
      if (const auto* text = std::get_if<std::string>(&value))
        return key.WriteString("French", *text);
      return key.WriteInteger("French", std::get<int32_t>(value));
    };
    if (c.user) {
      ASSERT_TRUE(write(user_, *c.user));
    }
    if (c.machine) {
      ASSERT_TRUE(machine_.OpenKey(kSettingsKey, true));
      ASSERT_TRUE(write(machine_, *c.machine));
      // Closed again so that ReadLanguage has to open the key itself; the check after the call
      // expects it closed once more.
      ASSERT_TRUE(machine_.CloseKey());
    }
    DialSettings settings;
    ReadLanguage(user_, machine_, settings);
    EXPECT_EQ(settings.French, c.french);
    EXPECT_FALSE(machine_.HasOpenKey());
  }
  // Without a machine key nothing is created there.
  std::filesystem::remove(dir_.File("machine.reg"));
  (void)user_.DeleteValue("French");
  DialSettings settings;
  ReadLanguage(user_, machine_, settings);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("machine.reg")));
}

TEST_F(DialSettingsTest, ATimeOutThatIsNotANumberWritesTheValueInForceAndTheRest) {
  struct Case {
    const char* page;
    const char* image;
    int32_t page_written;
    int32_t image_written;
  };
  // A usable text is written as its number, blanks and a plus sign included; otherwise the value
  // in force set below is written, 25 for pages and 45 for images. So "12a" does not count as 12
  // but gives 45.
  const Case cases[] = {
      {"30", "12a", 30, 45},
      {"", "90", 25, 90},
      {"x", "", 25, 45},
      {" 15 ", "+20", 15, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + "|" + c.image);
    // Each case gets its own hive, named after its image text, so nothing written by an earlier
    // case can satisfy the checks. The image texts must therefore stay distinct.
    Registry fresh(dir_.File(std::string("write-") + c.image + ".reg"));
    ASSERT_TRUE(fresh.OpenKey(kSettingsKey, true));
    DialSettings settings = Changed();
    settings.TimeoutPage = c.page;
    settings.TimeoutImage = c.image;
    // Differs from the 30 in Changed(), so a fallback to the value in force can be told from a
    // parsed text. The image value is in milliseconds and is written as 45 seconds.
    settings.PageTimeoutSeconds = 25;
    settings.ImageTimeoutMs = 45000;
    // An unusable time-out is not a failure: the writing still reports success.
    EXPECT_TRUE(WriteDialSettings(fresh, settings));
    EXPECT_EQ(fresh.ReadInteger("TimeoutPage"), c.page_written);
    EXPECT_EQ(fresh.ReadInteger("TimeoutImage"), c.image_written);
    // Everything after the time-outs is written too.
    EXPECT_EQ(fresh.ReadBool("Iexplore"), false);
    EXPECT_EQ(fresh.ReadString("EditeurImage"), "/usr/bin/gimp");
    EXPECT_EQ(fresh.ReadBool("Anonymous"), true);
    EXPECT_EQ(fresh.ReadBool("French"), false);
    EXPECT_EQ(fresh.ReadString("ProxyServer"), "proxy.example");
    EXPECT_EQ(fresh.ReadString("ProxyPort"), "3128");
    EXPECT_EQ(fresh.ReadString("ProxyUsername"), "me");
  }
}

TEST(ParseEditInteger, TakesDecimalTextsWithin32Bits) {
  // Blanks around the number, one sign and leading zeros are accepted; anything else refuses the
  // whole text rather than keeping its leading digits. Both ends of the 32-bit range are taken,
  // and 2147483648, one above the top, gives nullopt instead of wrapping.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"120", 120},
      {"-5", -5},
      {"+7", 7},
      {"  60\t", 60},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseEditInteger(text), expected);
  }
}

TEST(ApplyToHuntSettings, MapsTheRecordAndKeepsWhatItCannotTell) {
  HuntSettings hunt;
  // These earlier values show what the mapping leaves alone: the folder and port when the record
  // has no usable one, the password and indirect links in any case.
  hunt.destination_folder = "/previous";
  hunt.proxy_port = 8080;
  hunt.proxy_password = "typed";
  hunt.indirect_links = true;
  DialSettings dial = Changed();
  dial.RepertoireDestination = "";
  dial.ProxyPort = "not a port";
  // Set directly because Changed() fills only the text of this time-out.
  dial.ImageTimeoutMs = 45000;
  ApplyToHuntSettings(dial, hunt);
  EXPECT_EQ(hunt.destination_folder, "/previous");
  EXPECT_EQ(hunt.proxy_port, 8080);
  EXPECT_EQ(hunt.proxy_password, "typed");  // never stored
  EXPECT_TRUE(hunt.indirect_links);         // not a stored setting
  EXPECT_TRUE(hunt.keep_thumbnails);
  EXPECT_FALSE(hunt.follow_redirections);
  EXPECT_FALSE(hunt.use_client);
  EXPECT_TRUE(hunt.anonymous);
  EXPECT_EQ(hunt.image_timeout_seconds, 45);
  EXPECT_EQ(hunt.proxy_server, "proxy.example");
  EXPECT_EQ(hunt.proxy_user, "me");
  EXPECT_EQ(hunt.image_editor, "/usr/bin/gimp");

  // With a usable folder and port, the same call now replaces the values it kept before.
  dial.RepertoireDestination = "/data/chasse";
  dial.ProxyPort = "3128";
  ApplyToHuntSettings(dial, hunt);
  EXPECT_EQ(hunt.destination_folder, "/data/chasse");
  EXPECT_EQ(hunt.proxy_port, 3128);
}

}  // namespace
}  // namespace glanoir

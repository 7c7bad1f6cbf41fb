/*
 * Tests the update check piece by piece and whole. The pieces are appcast reading on recorded and
 * built feeds, element and attribute extraction, the fixed curl command, curl ignoring .curlrc,
 * the update decision table, strict reading of Homebrew's JSON, cask filtering and Sparkle URL
 * checks. Full runs through scripted curl and brew cover merging and sorting, unread application
 * folders, each way Homebrew can fail, a hanging brew, and the batch limit with answers kept in
 * entry order.
 */
#include "engine/apps/app_updates.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/testing/fixture.h"
#include "engine/apps/bundle_fixtures.h"
#include "engine/core/runner.h"

namespace nimbra {
namespace {

using Opt = std::optional<std::string>;

std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/apps/testdata/" + rel);
}

std::string item(const std::string& body) { return "<item>" + body + "</item>\n"; }
std::string versions(const std::string& shorts, const std::string& build) {
  return "<sparkle:shortVersionString>" + shorts + "</sparkle:shortVersionString><sparkle:version>" + build +
         "</sparkle:version>";
}

TEST(Appcast, RecordedFeeds) {
  // Each answer holds the short version first, then the build version, as read from the real
  // feeds.
  EXPECT_EQ(read_appcast(testdata("sparkle/clashx-meta-appcast-element-form-deltas.xml")),
            (AppcastAnswer{"v1.4.43", "1507"}));
  EXPECT_EQ(read_appcast(testdata("sparkle/tomatobar-fork-appcast-element-and-attribute.xml")),
            (AppcastAnswer{"1.0.1", "5"}));
}

TEST(Appcast, ItemChoiceTable) {
  struct Case {
    std::string feed;
    std::optional<AppcastAnswer> answer;
  };
  // The first two rows compare items by version order, not by position or text, so 1.10 beats 1.2
  // either way. The third keeps the first of two equal keys. A channel item is skipped even with
  // an empty channel element.
  const Case cases[] = {
      {item(versions("1.2", "1.2")) + item(versions("1.10", "1.10")), AppcastAnswer{"1.10", "1.10"}},
      {item(versions("1.10", "1.10")) + item(versions("1.2", "1.2")), AppcastAnswer{"1.10", "1.10"}},
      {item(versions("first", "7")) + item(versions("second", "7")), AppcastAnswer{"first", "7"}},
      // Only a channel's items: no answer, whatever the channel element holds.
      {item("<sparkle:channel>beta</sparkle:channel>" + versions("9", "9")) +
           item("<sparkle:channel></sparkle:channel>" + versions("8", "8")),
       std::nullopt},
      {item("<sparkle:channel>beta</sparkle:channel>" + versions("9", "900")) + item(versions("2.0", "200")),
       AppcastAnswer{"2.0", "200"}},
      // Versions only as attributes of the enclosure, single quotes.
      {item("<enclosure url='https://x/a.zip' sparkle:version='501' sparkle:shortVersionString='2.0'/>"),
       AppcastAnswer{"2.0", "501"}},
      // The element wins over the attribute; an unquoted attribute is no value.
      {item("<sparkle:version> 12 </sparkle:version><enclosure sparkle:version=\"99\" sparkle:shortVersionString=3/>"),
       AppcastAnswer{std::nullopt, "12"}},
      // The key is the build version when present: short 9 with build 1 loses to build 2.
      {item(versions("9", "1")) + item("<sparkle:version>2</sparkle:version>"), AppcastAnswer{std::nullopt, "2"}},
      // Short versions alone as keys.
      {item("<sparkle:shortVersionString>1.9</sparkle:shortVersionString>") +
           item("<sparkle:shortVersionString>1.10</sparkle:shortVersionString>"),
       AppcastAnswer{"1.10", std::nullopt}},
      {item("<title>no versions</title>"), std::nullopt},
      {"<item>" + versions("3", "3"), AppcastAnswer{"3", "3"}},  // an unclosed item runs to the end
      {"<rss><channel></channel></rss>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_appcast(c.feed), c.answer) << c.feed;
}

TEST(Appcast, ElementsAndAttributes) {
  // The opening tag with an attribute is not taken for the element. The text found is trimmed of
  // its space and newline.
  EXPECT_EQ(element_text("<a x='1'>no</a><a> yes\n</a>", "a"), Opt("yes"));
  EXPECT_EQ(element_text("<a>open only", "a"), std::nullopt);
  // A closing tag before the opening one gives nothing.
  EXPECT_EQ(element_text("</a><a>", "a"), std::nullopt);
  // A quoted value keeps its spaces, and single quotes let a double quote stand inside.
  EXPECT_EQ(tag_attribute("<enclosure v=\"1 2\"", "v"), Opt("1 2"));
  EXPECT_EQ(tag_attribute("<enclosure v='it\"s'", "v"), Opt("it\"s"));
  EXPECT_EQ(tag_attribute("<enclosure v=\"open", "v"), std::nullopt);
  EXPECT_EQ(tag_attribute("<enclosure v=", "v"), std::nullopt);
  // White space around '=' is not accepted.
  EXPECT_EQ(tag_attribute("<enclosure v = \"1\"", "v"), std::nullopt);
}

TEST(Appcast, FetchRunsCurlWithItsFixedArgumentsOverHttpsOnly) {
  testing::StandInTools tools;
  tools.add(tools::curl, "<item><sparkle:version>4</sparkle:version></item>");
  // The stand-in logs its arguments beside itself: a write the runs are otherwise held from.
  set_write_limits_for_tests(WriteLimitsForTests::ignored);
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  // Plain http and a cut-off https are refused before curl ever runs, as the empty call log shows.
  EXPECT_EQ(fetch_appcast("http://example.com/feed.xml"), std::nullopt);
  EXPECT_EQ(fetch_appcast("https:/"), std::nullopt);
  EXPECT_TRUE(tools.calls(tools::curl).empty());

  // The "-o" in the path comes after "--", so curl takes it as part of the URL. --disable as the
  // first argument keeps curl from reading .curlrc, and --proto =https allows only https. Time and
  // size are capped at 8 seconds and 3000000 bytes. The log joins the arguments with tabs and ends
  // with one.
  EXPECT_EQ(parse_appcast(fetch_appcast, "https://example.com/-o/feed.xml"), (AppcastAnswer{std::nullopt, "4"}));
  EXPECT_EQ(tools.calls(tools::curl),
            std::vector<std::string>{"--disable\t-fsSL\t--proto\t=https\t--max-time\t8\t--max-filesize\t3000000\t-A\t"
                                     "NimbraPro-UpdateCheck\t--\thttps://example.com/-o/feed.xml\t"});

  // Exit status 22, as curl -f gives on an HTTP error, means no answer even with a body.
  tools.add(tools::curl, "<item><sparkle:version>4</sparkle:version></item>", 22);
  EXPECT_EQ(fetch_appcast("https://example.com/feed.xml"), std::nullopt);
}

// The system's own curl, as the update check runs it, against a local port that refuses
// the connection: a ".curlrc" in the home folder naming files elsewhere steers none of them.
TEST(Appcast, CurlReadsNoConfigurationFromTheHomeFolder) {
  if (::access(std::string(tools::curl).c_str(), X_OK) != 0) GTEST_SKIP() << "no curl here";
  testing::TempHome home;
  testing::TempDir outside;
  // Bound and never listening: a connection to it is refused at once.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Binding to port 0 takes a free port, and getsockname reads which one it was.
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/feed.xml";

  // Each option would make curl write a file. Each file starts as "kept" and .curlrc names it, so
  // a changed file would show the configuration was read.
  const char* options[] = {"trace-ascii", "trace", "output", "dump-header", "cookie-jar", "stderr"};
  std::string rc;
  for (const char* option : options) {
    testing::write_file(outside / option, "kept");
    rc += std::string(option) + " = \"" + (outside / option) + "\"\n";
  }
  testing::write_file(home / ".curlrc", rc);

  // Runs both with write limits held and with them ignored.
  for (bool held : {true, false}) {
    // Where the system cannot hold its writes, curl still reads no configuration.
    set_write_limits_for_tests(held ? WriteLimitsForTests::system : WriteLimitsForTests::ignored);
    EXPECT_EQ(fetch_appcast(url), std::nullopt);
    for (const char* option : options) EXPECT_EQ(testing::read_file(outside / option), "kept") << option << held;
  }
  set_write_limits_for_tests(WriteLimitsForTests::system);
  ::close(socket);
}

TEST(UpdateDecision, Table) {
  struct Case {
    Opt app_version, app_build;
    AppcastAnswer answer;
    bool update;
  };
  // In the last row the short versions are equal, so builds 1507 against 1506 decide.
  const Case cases[] = {
      {"2.0", "500", {"2.0", "501"}, true},       // equal short versions: the builds decide
      {"3.0", "100", {"2.9", "900"}, false},      // the feed's short version is lower
      {"3.0", "900", {"3.1", "100"}, true},       // higher short version, whatever the build
      {std::nullopt, "41", {"9.9", "42"}, true},  // no short version: builds only
      {std::nullopt, "42", {"9.9", "42"}, false},
      {"1.0", std::nullopt, {"1.0", "7"}, false},  // builds cannot decide without ours
      {"1.0", "7", {std::nullopt, std::nullopt}, false},
      {"v1.4.43", "1506", {"v1.4.43", "1507"}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_update(c.app_version, c.app_build, c.answer), c.update)
        << c.app_version.value_or("-") << "/" << c.app_build.value_or("-");
}

TEST(BrewOutdated, ReadsCasksStrictly) {
  // Formulae are not read, so their duplicate keys pass. A cask may be an object, with extra keys
  // such as auto_updates ignored, or an array of name, installed versions and current version.
  const std::string v2 = R"({"formulae":[{"name":"x","name":"y"}],"casks":[
      {"name":"firefox","installed_versions":["1.0","1.1"],"current_version":"2.0","auto_updates":true},
      ["zed",["0.1"],"0.2"]]})";
  auto casks = parse_brew_outdated(v2);
  ASSERT_TRUE(casks) << casks.error();
  EXPECT_EQ(*casks, (std::vector<Cask>{{"firefox", {"1.0", "1.1"}, "2.0"}, {"zed", {"0.1"}, "0.2"}}));
  // A top-level array holding an empty array reads as no casks.
  EXPECT_EQ(parse_brew_outdated(R"([[]])")->size(), 0u);

  // Refused: no casks key, duplicate keys in a cask or at the top, installed versions that are not
  // a list of strings, and a missing current version. Also refused are a short array, casks as an
  // object, a bare string, text that is not JSON, and empty text.
  const char* refused[] = {
      R"({"formulae":[]})",
      R"({"casks":[{"name":"a","installed_versions":[],"current_version":"1","name":"b"}]})",
      R"({"casks":[],"casks":[]})",
      R"({"casks":[{"name":"a","installed_versions":"1.0","current_version":"1"}]})",
      R"({"casks":[{"name":"a","installed_versions":[1],"current_version":"1"}]})",
      R"({"casks":[{"name":"a","installed_versions":[]}]})",
      R"({"casks":[["a",[]]]})",
      R"({"casks":{}})",
      R"("casks")",
      "not json",
      "",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_brew_outdated(text)) << text;
}

TEST(BrewOutdated, CaskUpdatesKeepOnlyPlainNonEmptyNames) {
  // The empty name and the ones with a space or a semicolon are dropped, while @, _ and . are
  // kept.
  const std::vector<Cask> casks = {{"visual-studio-code", {"1.0", "1.1"}, "1.2"},
                                   {"", {"1"}, "2"},
                                   {"a b", {"1"}, "2"},
                                   {"font-x;rm", {"1"}, "2"},
                                   {"Foo_Bar@2.x", {}, "3"}};
  // An empty installed list joins to "".
  EXPECT_EQ(cask_updates(casks),
            (std::vector<AppUpdate>{{"visual-studio-code", std::nullopt, "", "1.0, 1.1", "1.2", "homebrew",
                                     "brew upgrade --cask visual-studio-code"},
                                    {"Foo_Bar@2.x", std::nullopt, "", "", "3", "homebrew", "brew upgrade --cask Foo_Bar@2.x"}}));
}

TEST(SparkleFeed, UrlMustBePlainHttps) {
  testing::TempDir dir;
  struct Case {
    std::map<std::string, std::string> values;
    std::optional<std::string> url;
  };
  // Leading and trailing white space is trimmed. An http URL, an upper-case scheme, a space inside
  // and a missing key each give no feed.
  const Case cases[] = {
      {{{"SUFeedURL", "  https://x.test/a.xml\n"}, {"CFBundleVersion", "5"}}, "https://x.test/a.xml"},
      {{{"SUFeedURL", "http://x.test/a.xml"}}, std::nullopt},
      {{{"SUFeedURL", "HTTPS://x.test/a.xml"}}, std::nullopt},
      {{{"SUFeedURL", "https://x.test/a b.xml"}}, std::nullopt},
      {{{"CFBundleVersion", "5"}}, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string app = testing::make_bundle(dir / ("A" + std::to_string(n++) + ".app"), c.values);
    auto feed = read_sparkle_feed(app);
    EXPECT_EQ(feed ? Opt(feed->url) : std::nullopt, c.url);
  }
  // The build version comes from CFBundleVersion of the same Info.plist.
  EXPECT_EQ(read_sparkle_feed(dir / "A0.app")->build_version, Opt("5"));
  EXPECT_EQ(read_sparkle_feed(dir / "A1.app"), std::nullopt);
  EXPECT_EQ(read_sparkle_feed(dir / "missing.app"), std::nullopt);
}

// The whole check through the stand-in curl (recorded feeds by URL) and Homebrew.
class UpdatesFixture : public ::testing::Test {
 protected:
  // Bundles go under the tools' root, where the installed-application listing looks for
  // /Applications.
  std::string app(const std::string& name, std::map<std::string, std::string> values) {
    values["CFBundleName"] = name;
    return testing::make_bundle(tools.root() + "/Applications/" + name + ".app", values);
  }
  // The script takes its last argument as the URL and serves the file in feeds_dir named by the
  // URL's last component. It exits 22 when there is none, and its read loop also prints a last
  // line that has no newline.
  void curl_serves(const std::string& feeds_dir) {
    // Shell builtins only: curl runs held to starting nothing but itself.
    tools.add_script(tools::curl, "for a; do url=$a; done\nf=" + feeds_dir +
                                      "/${url##*/}\n[ -f \"$f\" ] || exit 22\n"
                                      "while IFS= read -r line || [ -n \"$line\" ]; do printf '%s\\n' \"$line\"; done <\"$f\"");
  }
  testing::TempHome home;
  testing::StandInTools tools;
  testing::TempDir feeds;
};

TEST_F(UpdatesFixture, SparkleAndHomebrewTogether) {
  testing::write_file(feeds / "clashx.xml", testdata("sparkle/clashx-meta-appcast-element-form-deltas.xml"));
  testing::write_file(feeds / "tomato.xml", testdata("sparkle/tomatobar-fork-appcast-element-and-attribute.xml"));
  testing::write_file(feeds / "beta.xml", item("<sparkle:channel>beta</sparkle:channel>" + versions("9", "9")));
  curl_serves(feeds.path());
  app("ClashX", {{"CFBundleIdentifier", "com.metacubex.ClashX.meta"},
                      {"CFBundleShortVersionString", "1.4.43"},
                      {"CFBundleVersion", "1506"},
                      {"SUFeedURL", "https://feeds.test/clashx.xml"}});
  app("TomatoBar", {{"CFBundleIdentifier", "com.github.tomatobar"},
                    {"CFBundleShortVersionString", "1.0.1"},
                    {"CFBundleVersion", "5"},
                    {"SUFeedURL", "https://feeds.test/tomato.xml"}});
  app("Beta", {{"CFBundleVersion", "1"}, {"SUFeedURL", "https://feeds.test/beta.xml"}});
  app("Gone", {{"CFBundleVersion", "1"}, {"SUFeedURL", "https://feeds.test/404.xml"}});
  app("Plain", {{"SUFeedURL", "http://feeds.test/clashx.xml"}});
  // Calendar's feed is https yet checked stays at 4 (ClashX, TomatoBar, Beta, Gone), so the
  // listing marks it protected. Plain's http URL is no feed at all.
  app("Calendar", {{"CFBundleIdentifier", "com.apple.iCal"}, {"SUFeedURL", "https://feeds.test/clashx.xml"}});
  // "clashx" is dropped beside Sparkle's ClashX, and "bad name" and the empty name are not plain,
  // so only CLASHX-META and alfred come from Homebrew.
  tools.add(tools::brew_homebrew,
            R"({"formulae":[],"casks":[
              {"name":"clashx","installed_versions":["1"],"current_version":"2"},
              {"name":"bad name","installed_versions":["1"],"current_version":"2"},
              {"name":"CLASHX-META","installed_versions":["1"],"current_version":"2"},
              {"name":"","installed_versions":["1"],"current_version":"2"},
              {"name":"alfred","installed_versions":["5.0","5.1"],"current_version":"5.5"}]})");

  auto report = check_app_updates();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->checked, 4u);
  EXPECT_EQ(report->failed, 2u);  // the channel-only feed and the HTTP error
  EXPECT_TRUE(report->homebrew_available);
  // TomatoBar is current and gives nothing. The order is by lower-cased name: alfred, ClashX,
  // CLASHX-META. Missing optional fields show as null.
  EXPECT_EQ(to_json(*report).dump(),
            "{\"updates\":["
            "{\"name\":\"alfred\",\"bundle_id\":null,\"path\":\"\",\"installed_version\":\"5.0, 5.1\","
            "\"latest_version\":\"5.5\",\"source\":\"homebrew\",\"command\":\"brew upgrade --cask alfred\"},"
            "{\"name\":\"ClashX\",\"bundle_id\":\"com.metacubex.ClashX.meta\",\"path\":\"" +
                tools.root() +
                "/Applications/ClashX.app\",\"installed_version\":\"1.4.43\",\"latest_version\":\"v1.4.43\","
                "\"source\":\"sparkle\",\"command\":null},"
                "{\"name\":\"CLASHX-META\",\"bundle_id\":null,\"path\":\"\",\"installed_version\":\"1\","
                "\"latest_version\":\"2\",\"source\":\"homebrew\",\"command\":\"brew upgrade --cask CLASHX-META\"}"
                "],\"checked\":4,\"failed\":2,\"homebrew_available\":true,\"homebrew_failure\":null,"
                "\"homebrew_error\":null,\"apps_not_read\":[]}");
  EXPECT_EQ(tools.calls(tools::brew_homebrew), std::vector<std::string>{"outdated\t--cask\t--json=v2\t"});
}

// The home folder's Applications on a disk not connected, or a loop: what /Applications
// holds is still checked, and the folder is named as not read. Without /Applications there
// is nothing to check.
TEST_F(UpdatesFixture, AnApplicationsFolderNotReadIsNamedAndTheOtherChecked) {
  testing::write_file(feeds / "tomato.xml", testdata("sparkle/tomatobar-fork-appcast-element-and-attribute.xml"));
  curl_serves(feeds.path());
  app("TomatoBar", {{"CFBundleShortVersionString", "1.0.1"},
                    {"CFBundleVersion", "5"},
                    {"SUFeedURL", "https://feeds.test/tomato.xml"}});
  const std::string user_apps = home / "Applications";
  // The home Applications becomes first a link to a missing volume, then a link to itself. Either
  // way it is named unread, and the TomatoBar in /Applications is still checked.
  for (const std::string& target : {tools.root() + "/Volumes/Gone", user_apps}) {
    SCOPED_TRACE(target);
    std::filesystem::create_directory_symlink(target, user_apps);
    auto report = check_app_updates();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->checked, 1u);
    EXPECT_EQ(report->apps_not_read, std::vector<std::string>{user_apps});
    EXPECT_EQ(to_json(*report)["apps_not_read"].dump(), Json::array({user_apps}).dump());
    std::filesystem::remove(user_apps);
  }
  std::filesystem::remove_all(tools.root() + "/Applications");
  // With /Applications a dangling link as well, the whole check fails with not_read instead of
  // reporting nothing.
  std::filesystem::create_directory_symlink(tools.root() + "/Volumes/Gone", tools.root() + "/Applications");
  auto report = check_app_updates();
  ASSERT_FALSE(report);
  EXPECT_EQ(to_api_error(report.error()).code, "not_read");
}

TEST_F(UpdatesFixture, HomebrewAbsentFailingOrUnreadable) {
  curl_serves(feeds.path());
  // With no brew installed at all, Homebrew is not available and has no failure, and there are no
  // feeds to count.
  auto report = check_app_updates();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->homebrew_available);
  EXPECT_EQ(report->checked, 0u);

  EXPECT_EQ(report->failed, 0u);
  EXPECT_FALSE(report->homebrew_failure);

  // A Homebrew that answers what is not its JSON, or fails, failed the check: it is no
  // "nothing outdated". It is said in its own fields: `failed` counts the feeds alone.
  tools.add(tools::brew_usr_local, "{not json");
  report = check_app_updates();
  EXPECT_TRUE(report->homebrew_available);
  EXPECT_TRUE(report->updates.empty());
  EXPECT_EQ(report->failed, 0u);

  EXPECT_EQ(report->homebrew_failure, (FailureReason{ReasonKind::tool_failed, "brew"}));
  EXPECT_EQ(report->homebrew_error, "brew outdated: resposta ilegível");

  // Valid JSON with exit status 1 still fails, and the cask in it is never reported.
  tools.add(tools::brew_usr_local, R"({"casks":[{"name":"a","installed_versions":[],"current_version":"1"}]})", 1);
  report = check_app_updates();
  EXPECT_TRUE(report->homebrew_available);
  EXPECT_TRUE(report->updates.empty());
  EXPECT_EQ(report->failed, 0u);
  EXPECT_EQ(report->homebrew_failure, (FailureReason{ReasonKind::tool_failed, "brew"}));
  EXPECT_EQ(report->homebrew_error, "brew outdated: exit status: 1");

  // One there that the system will not start (no execute permission) failed the check too,
  // and is no Homebrew that runs.
  ::chmod(system_path(tools::brew_usr_local).c_str(), 0644);
  report = check_app_updates();
  EXPECT_FALSE(report->homebrew_available);
  EXPECT_EQ(report->failed, 0u);
  EXPECT_EQ(report->homebrew_failure, (FailureReason{ReasonKind::tool_unavailable, "brew"}));
}

// A Homebrew that never answers is given up on at its limit: it was there and failed.
TEST_F(UpdatesFixture, HangingHomebrewIsGivenUpOn) {
  curl_serves(feeds.path());
  tools.add_hanging(tools::brew_usr_local);
  // The limit is cut to 300 ms and restored before any assertion can end the test.
  cap_time_limit_for_tests(system_path(tools::brew_usr_local), std::chrono::milliseconds(300));
  auto report = check_app_updates();
  cap_time_limit_for_tests(system_path(tools::brew_usr_local), std::nullopt);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->homebrew_available);
  EXPECT_EQ(report->failed, 0u);
  EXPECT_EQ(report->homebrew_failure, (FailureReason{ReasonKind::timed_out, "brew"}));
  EXPECT_TRUE(report->updates.empty());
  // Giving up also ends the process that was started.
  for (int pid : tools.hanging_pids(tools::brew_usr_local)) EXPECT_TRUE(testing::process_ended(pid));
}

TEST_F(UpdatesFixture, FeedsRunInBatchesAndAnswersKeepEntryOrder) {
  std::vector<InstalledApp> apps;
  // Nineteen feeds make batches of 8, 8 and 3.
  for (int i = 0; i < 19; ++i) {
    const std::string name = "App" + std::to_string(100 + i);
    const std::string path = app(name, {{"CFBundleVersion", "1"}, {"SUFeedURL", "https://f.test/" + name}});
    apps.push_back(InstalledApp{name, std::nullopt, std::nullopt, path, 0, false, std::nullopt});
  }
  std::atomic<int> running{0}, most{0};
  auto fetch = [&](const std::string& url) -> std::optional<std::string> {
    const int now = ++running;
    // Raises most to now unless a larger value is already there. A failed exchange reloads seen.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    // App105 throws inside its thread and App107 answers nothing, so both count as failed, leaving
    // 17 updates.
    if (url.ends_with("App105")) throw std::runtime_error("feed thread fails");
    if (url.ends_with("App107")) return std::nullopt;
    // The build is the URL's last three characters, so App100 gives "100", above the installed
    // "1".
    return item("<sparkle:version>" + url.substr(url.size() - 3) + "</sparkle:version>");
  };
  auto report = check_updates_of(apps, fetch);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->checked, 19u);
  EXPECT_EQ(report->failed, 2u);
  EXPECT_LE(most.load(), 8);
  ASSERT_EQ(report->updates.size(), 17u);
  EXPECT_EQ(report->updates[0].name, "App100");
  EXPECT_EQ(report->updates[0].latest_version, "100");
  EXPECT_EQ(report->updates[0].installed_version, "1");
  // Names sort from App100 to App118 without 105 and 107, so the last of the 17 is App118.
  EXPECT_EQ(report->updates[16].name, "App118");
}

}  // namespace
}  // namespace nimbra

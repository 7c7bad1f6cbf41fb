// Files a user's machine can hold that are made to hurt a reader (property lists nested or
// sharing without end, nesting hidden in quotes, entity references by the megabyte, keys
// given again and again, one large list hard-linked into a hundred bundles, small lists that
// build megabytes, hundreds of lists, device backup records, pipes, devices, huge sparse
// files) and legal ones in uncommon encodings, run through every command that reads them, in
// this one process: each command answers, and an application whose Info.plist is read keeps
// its data out of the leftovers. State files holding a number without end are refused by
// every reader, with a short reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "base/testing/fixture.h"
#include "engine/analysis/backup_info.h"
#include "engine/analysis/photo_cache.h"
#include "engine/analysis/photo_test_images.h"
#include "engine/apps/bundle_fixtures.h"
#include "engine/assistant/assistant_prefs.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/core/property_list.h"
#include "engine/core/property_list_fixtures.h"
#include "engine/trash/history.h"
#include "engine/trash/trash_journal.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

struct Places {
  std::string home, root;
  testing::StandInTools* tools;
  // Where a property list from outside is read: an application's Info.plist, a launch
  // agent, a settings pane's and a Quick Look plug-in's Info.plist.
  std::vector<std::string> plists() const {
    return {root + "/Applications/Hostile.app/Contents/Info.plist", home + "/Library/LaunchAgents/x.plist",
            home + "/Library/PreferencePanes/X.prefPane/Contents/Info.plist",
            home + "/Library/QuickLook/Y.qlgenerator/Contents/Info.plist"};
  }
};

void fifo(const std::string& path) {
  testing::make_dirs(parent_path(path));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

using Plant = std::function<void(const std::string&)>;

Plant bytes(std::string content) {
  return [content = std::move(content)](const std::string& path) { testing::write_file(path, content); };
}

void zero_link(const std::string& path) {
  testing::make_dirs(parent_path(path));
  ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
}

void sparse_gib(const std::string& path) {
  testing::write_file(path, "");
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
}

std::function<void(const Places&)> at_every_plist(Plant plant) {
  return [plant = std::move(plant)](const Places& p) {
    for (const auto& path : p.plists()) plant(path);
  };
}

// An installed application whose Info.plist is `info`, with a cache of its own (under its
// bundle id: only the Info.plist ties the two).
std::function<void(const Places&)> app_with_info(std::string id, std::string info) {
  return [id = std::move(id), info = std::move(info)](const Places& p) {
    testing::make_dirs(p.root + "/Applications/Hostile.app/Contents/MacOS");
    testing::write_file(p.root + "/Applications/Hostile.app/Contents/Info.plist", info);
    testing::make_dirs(p.home + "/Library/Caches/" + id);
  };
}

// An Info.plist naming `bundle_id`, padded with a text to `length` bytes.
std::string padded_info(std::string_view bundle_id, std::size_t length) {
  std::string info = testing::info_plist_xml(bundle_id);
  const std::string pad = "<key>Pad</key><string></string>";
  const std::size_t at = info.find("</dict>");
  info.insert(at, pad);
  info.insert(at + pad.size() - 9, std::string(length - info.size(), 'x'));
  return info;
}

// `apps` bundles whose Info.plist is one file, hard-linked, with a cache under `id`.
std::function<void(const Places&)> linked_apps(std::string id, std::string info, int apps) {
  return [id = std::move(id), info = std::move(info), apps](const Places& p) {
    const std::string shared = p.root + "/shared-Info.plist";
    testing::write_file(shared, info);
    for (int i = 0; i < apps; ++i) {
      const std::string contents = p.root + "/Applications/Linked" + std::to_string(i) + ".app/Contents";
      testing::make_dirs(contents + "/MacOS");
      ASSERT_EQ(::link(shared.c_str(), (contents + "/Info.plist").c_str()), 0);
    }
    testing::make_dirs(p.home + "/Library/Caches/" + id);
  };
}

// `count` bundles named <name><i>.app, each with an Info.plist of its own made by `info(i)`.
std::function<void(const Places&)> many_apps(std::string name, int count, std::function<std::string(int)> info) {
  return [name = std::move(name), count, info = std::move(info)](const Places& p) {
    for (int i = 0; i < count; ++i) {
      const std::string contents = p.root + "/Applications/" + name + std::to_string(i) + ".app/Contents";
      testing::make_dirs(contents + "/MacOS");
      testing::write_file(contents + "/Info.plist", info(i));
    }
  };
}

// Device backups whose records ("Info.plist") are `records`.
std::function<void(const Places&)> backup_records(std::vector<std::string> records) {
  return [records = std::move(records)](const Places& p) {
    for (std::size_t i = 0; i < records.size(); ++i)
      testing::write_file(p.home + "/Library/Application Support/MobileSync/Backup/dev" + std::to_string(i) +
                              "/Info.plist",
                          records[i]);
  };
}
std::function<void(const Places&)> backup_record(std::string record) { return backup_records({std::move(record)}); }

// A backup record in XML naming `device`, padded with a text to `length` bytes when longer.
std::string backup_record_xml(const std::string& device, std::size_t length = 0) {
  std::string record = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>Device Name</key><string>" + device +
                       "</string><key>Pad</key><string></string></dict></plist>";
  if (record.size() < length) record.insert(record.rfind("</string>"), std::string(length - record.size(), 'x'));
  return record;
}

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The device name of the one backup scan_forgotten found: nothing when null.
std::optional<std::string> backup_device_name(const std::string& answer) {
  auto doc = parse_json(answer);
  if (!doc || !doc->contains("ios_backups") || (*doc)["ios_backups"].size() != 1) {
    ADD_FAILURE() << answer.substr(0, 300);
    return std::nullopt;
  }
  const Json& name = (*doc)["ios_backups"][0]["device_name"];
  return name.is_string() ? std::optional(name.get<std::string>()) : std::nullopt;
}

// What a row checks in a command's answer beyond its being there.
using Check = std::function<void(std::string_view command, const std::string& answer)>;

// list_apps lists between `least` and `most` applications whose id starts `prefix`.
Check listed_ids(std::string prefix, std::size_t least, std::size_t most) {
  return [prefix = std::move(prefix), least, most](std::string_view command, const std::string& answer) {
    if (command != "list_apps") return;
    const std::size_t listed = count_of(answer, "\"bundle_id\":\"" + prefix);
    EXPECT_GE(listed, least);
    EXPECT_LE(listed, most);
  };
}

Check backup_named(std::function<void(const std::optional<std::string>&)> expect) {
  return [expect = std::move(expect)](std::string_view command, const std::string& answer) {
    if (command == "scan_forgotten") expect(backup_device_name(answer));
  };
}

// Sets each command's bound of property-list work for a row, and restores it.
struct WorkLimit {
  explicit WorkLimit(std::uint64_t bytes) {
    if (bytes) limit_property_list_work_for_tests(bytes);
  }
  ~WorkLimit() { limit_property_list_work_for_tests(std::nullopt); }
};

TEST(HostileFiles, EveryReaderAnswersAndKeepsInstalledAppsData) {
  const std::string info = testing::info_plist_xml("com.bom.App");
  // What one of the fanned-out lists below builds at least: 255 * 255 texts of 55 bytes.
  // Rows with a bound of their own scale the real one down, to build little.
  constexpr std::uint64_t kFannedOutBuild = 255 * 255 * (64 + 55);
  struct Case {
    const char* name;
    std::function<void(const Places&)> plant;
    std::string kept_bundle_id;  // an installed app listed with its id, its data no leftover
    Check check = nullptr;
    std::uint64_t work_limit = 0;  // each command's bound of property-list work, when not the real one
  } cases[] = {
      {"XML nested 200000 deep", at_every_plist(bytes(testing::deep_xml_plist(200000))), ""},
      {"binary nested 100000 deep", at_every_plist(bytes(testing::binary_plist_chain(100000, 1))), ""},
      {"binary sharing each level twice", at_every_plist(bytes(testing::binary_plist_chain(26, 2))), ""},
      {"binary cycle", at_every_plist(bytes(testing::binary_plist_of_arrays({{1}, {0}}))), ""},
      {"binary sharing a 16 KiB string at every reference",
       at_every_plist(bytes(testing::binary_plist_shared_string(65000, 16 << 10))), ""},
      {"binary sharing a 100 KiB string as an Info.plist",
       app_with_info("com.shared.App", testing::binary_plist_shared_string(65000, 100 << 10)), ""},
      {"a megabyte of entity references", at_every_plist(bytes(testing::entity_xml_plist(200000))), ""},
      {"nesting hidden in quoted attributes", at_every_plist(bytes(testing::quoted_attribute_xml_plist(40000))), ""},
      {"Dock preferences nested in quoted attributes",
       [](const Places& p) {
         testing::make_bundle(p.root + "/Applications/Hostile.app", {{"CFBundleIdentifier", "com.dock.App"}});
         p.tools->add(tools::defaults, testing::quoted_attribute_xml_plist(60000));
       },
       "com.dock.App"},
      {"an 8 MiB list hard-linked into 100 bundles", linked_apps("com.big.App", padded_info("com.big.App", 8 << 20), 100),
       ""},
      {"a list at the length limit hard-linked into 100 bundles",
       linked_apps("com.linked.App", padded_info("com.linked.App", (1 << 20) - 64), 100), "com.linked.App"},
      {"a dictionary repeating one late key 2,000 times",
       at_every_plist(bytes(testing::repeated_key_xml_plist("com.repeat.App", 2000, 2000))), "",
       listed_ids("com.repeat.App", 0, 0)},
      {"30 bundles whose lists of 2 KB each build 8 MB",
       many_apps("Fan", 30,
                 [](int i) {
                   return testing::binary_plist_fanned_out({{"CFBundleIdentifier", "com.fan.App" + std::to_string(i)}},
                                                           255, 55);
                 }),
       "", listed_ids("com.fan.App", 1, 4), 4 * kFannedOutBuild + kFannedOutBuild / 2},
      {"400 distinct lists past a command's bound",
       many_apps("Many", 400, [](int i) { return testing::info_plist_xml("com.many.App" + std::to_string(i)); }), "",
       listed_ids("com.many.App", 1, 399), 64 << 10},
      {"a device backup record past the length limit",
       backup_record(backup_record_xml("Big", kBackupInfoSizeLimit + 1)), "",
       backup_named([](const auto& name) { EXPECT_EQ(name, std::nullopt); })},
      {"a device backup record of 2 KB building 23 MB",
       backup_record(testing::binary_plist_fanned_out({{"Device Name", "Fan"}}, 255, 300)), "",
       backup_named([](const auto& name) { EXPECT_EQ(name, std::nullopt); })},
      {"a device backup record naming its device with a megabyte",
       backup_record(backup_record_xml(std::string(1 << 20, 'n'))), "", backup_named([](const auto& name) {
         ASSERT_TRUE(name);
         EXPECT_TRUE(name->starts_with("nnnn"));
         EXPECT_LE(name->size(), 1024u);
       })},
      {"a device backup record of a real size", backup_record(backup_record_xml("iPhone de Ana", 4 << 20)), "",
       backup_named([](const auto& name) { EXPECT_EQ(name, "iPhone de Ana"); })},
      {"three device backup records past a command's bound",
       backup_records({backup_record_xml("iPhone 1", 4 << 20), backup_record_xml("iPhone 2", 4 << 20),
                       backup_record_xml("iPhone 3", 4 << 20)}),
       "",
       [](std::string_view command, const std::string& answer) {
         if (command != "scan_forgotten") return;
         EXPECT_EQ(count_of(answer, "\"device_name\":\"iPhone "), 1u) << answer;
       },
       6 << 20},
      {"link to /dev/zero", at_every_plist(zero_link), ""},
      {"FIFO in a property list's place", at_every_plist(fifo), ""},
      {"sparse GiB property list", at_every_plist(sparse_gib), ""},
      {"FIFO icons",
       [](const Places& p) {
         testing::make_bundle(p.root + "/Applications/Hostile.app", {{"CFBundleIdentifier", "com.fifo.Icon"},
                                                                      {"CFBundleIconFile", "x"}});
         fifo(p.root + "/Applications/Hostile.app/Contents/Resources/x.icns");
         testing::make_bundle(p.root + "/Applications/Other.app", {{"CFBundleIdentifier", "com.fifo.Other"}});
         fifo(p.root + "/Applications/Other.app/Contents/Resources/y.icns");
       },
       ""},
      {"FIFO photo and photo hashes",
       [](const Places& p) {
         testing::make_dirs(p.home + "/Pictures");
         testing::save_bytes(p.home + "/Pictures/b.jpg", testing::jpeg_bytes(testing::wave_image(600, 400)));
         fifo(p.home + "/Pictures/a.jpg");
         fifo(p.home + "/Library/Application Support/Nimbra Pro/photo-hashes.json");
       },
       ""},
      {"Info.plist in UTF-8 with a mark", app_with_info("com.bom.App", "\xEF\xBB\xBF" + info), "com.bom.App"},
      {"Info.plist in UTF-16 little-endian",
       app_with_info("com.utf16le.App",
                     testing::utf16_with_mark(testing::info_plist_xml("com.utf16le.App", "UTF-16"), false)),
       "com.utf16le.App"},
      {"Info.plist in UTF-16 big-endian",
       app_with_info("com.utf16be.App",
                     testing::utf16_with_mark(testing::info_plist_xml("com.utf16be.App", "UTF-16"), true)),
       "com.utf16be.App"},
      {"Info.plist in UTF-16 little-endian without a mark",
       app_with_info("com.utf16nomark.App",
                     testing::utf16_without_mark(testing::info_plist_xml("com.utf16nomark.App", "UTF-16"), false)),
       "com.utf16nomark.App"},
      {"Info.plist in UTF-16 big-endian without a mark",
       app_with_info("com.utf16bnomark.App",
                     testing::utf16_without_mark(testing::info_plist_xml("com.utf16bnomark.App", "UTF-16"), true)),
       "com.utf16bnomark.App"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    testing::StandInTools tools;
    const Places p{home.path(), tools.root(), &tools};
    c.plant(p);
    WorkLimit work_limit(c.work_limit);
    auto with_places = [&](std::string args) {
      for (std::size_t at; (at = args.find("~H")) != std::string::npos;) args.replace(at, 2, p.home);
      for (std::size_t at; (at = args.find("~R")) != std::string::npos;) args.replace(at, 2, p.root);
      return args;
    };
    const std::pair<const char*, std::string> calls[] = {
        {"optimize_status", "{}"},
        {"run_optimize", R"({"tasks":["broken_agents"],"items":["~H/Library/LaunchAgents/x.plist"],"dryRun":true})"},
        {"list_apps", "{}"},
        {"find_orphans", "{}"},
        {"uninstall_app", R"({"path":"~R/Applications/Hostile.app","dryRun":true})"},
        {"uninstall_app_with_options",
         R"({"path":"~R/Applications/Hostile.app","dryRun":true,"skipPaths":[],"keepApp":false,"removeFromDock":true,"removeLoginItem":false})"},
        {"check_app_updates", "{}"},
        {"app_icon", R"({"path":"~R/Applications/Hostile.app"})"},
        {"app_icon", R"({"path":"~R/Applications/Other.app"})"},
        {"find_similar_photos", R"({"roots":["~/Pictures"],"maxDistance":null})"},
        {"photo_thumbnail", R"({"path":"~H/Pictures/a.jpg","maxSide":64})"},
        {"scan_forgotten", R"({"minAgeDays":0})"},
    };
    Dispatcher d({});
    for (const auto& [command, args] : calls) {
      CallResult answer = call(d, command, with_places(args));
      EXPECT_FALSE(answer.json.empty()) << command;
      if (c.check) {
        SCOPED_TRACE(command);
        c.check(command, answer.json);
      }
      if (c.kept_bundle_id.empty()) continue;
      const std::string id = "\"" + c.kept_bundle_id + "\"";
      if (std::string_view(command) == "list_apps") {
        EXPECT_NE(answer.json.find("\"bundle_id\":" + id), std::string::npos) << answer.json;
      }
      if (std::string_view(command) == "find_orphans") {
        EXPECT_EQ(answer.json.find(id), std::string::npos) << answer.json;
      }
    }
  }
}

// A binary Info.plist of `length` bytes naming `bundle_id`, nearly all of it one data value
// left as a hole: a list as long as a real one may be, written in an instant.
void sparse_info_plist(const std::string& path, const std::string& bundle_id, std::size_t length) {
  auto ascii = [](const std::string& text) {
    std::string out(1, static_cast<char>(0x5F));
    out += '\x10';
    out += static_cast<char>(text.size());  // short texts only
    return out + text;
  };
  auto be = [](std::uint64_t value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
  };
  // A dictionary {CFBundleIdentifier: id, Pad: <data>}: keys 1 and 3, values 2 and 4.
  std::vector<std::string> objects{std::string("\xD2\x01\x03\x02\x04", 5), ascii("CFBundleIdentifier"),
                                   ascii(bundle_id), std::string("\x53Pad", 4)};
  std::string head = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(head.size());
    head += object;
  }
  offsets.push_back(head.size());
  constexpr std::size_t kTail = 5 * 4 + 32;
  const std::size_t data = length - head.size() - 6 - kTail;
  head += "\x4F\x12" + be(data, 4);
  std::string tail;
  for (auto offset : offsets) tail += be(offset, 4);
  tail += std::string(6, '\0') + '\x04' + '\x01' + be(5, 8) + be(0, 8) + be(head.size() + data, 8);
  testing::make_dirs(parent_path(path));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(head.size() + data)),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

// A thousand applications whose Info.plists are 1 MiB each (each under its limit, together
// far past a command's bound of lists), ten of them Apple's. However the lists run out, no
// Apple application is planned or moved, the list names the applications it could not read,
// and no folder is offered as a leftover while an application's identifiers are not known.
// The bound is scaled down to two such lists (of the real one's 127), to copy little.
TEST(HostileFiles, ApplicationsPastTheBoundOfListsStayProtected) {
  WorkLimit work_limit(3 << 20);
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string apps = tools.root() + "/Applications";
  std::vector<std::string> apple;
  for (int i = 0; i < 1000; ++i) {
    const bool is_apple = i % 100 == 37;
    const std::string id = (is_apple ? "com.apple.Tool" : "com.acme.App") + std::to_string(i);
    const std::string bundle = apps + "/App" + std::to_string(i) + ".app";
    sparse_info_plist(bundle + "/Contents/Info.plist", id, kInfoPlistSizeLimit - 64);
    if (is_apple) apple.push_back(bundle);
  }
  ASSERT_EQ(apple.size(), 10u);
  // Data of one application of another vendor, and a folder named after one of its helpers.
  testing::make_dirs(home / "Library/Caches/com.acme.App5");
  testing::make_dirs(home / "Library/Caches/com.acme.App5.helper");
  Dispatcher d({});

  CallResult listed = call(d, "list_apps");
  ASSERT_TRUE(listed.ok) << listed.json.substr(0, 300);
  auto rows = parse_json(listed.json);
  ASSERT_TRUE(rows && rows->is_array());
  std::size_t unread = 0;
  for (const auto& row : *rows) {
    SCOPED_TRACE(row["path"].get<std::string>());
    // Every bundle names itself: a row without an identifier is one whose list was not read.
    EXPECT_EQ(row["bundle_id"].is_null(), row["bundle_unread"].get<bool>());
    if (row["bundle_unread"].get<bool>()) {
      ++unread;
    } else if (row["bundle_id"].get<std::string>().starts_with("com.apple.")) {
      EXPECT_TRUE(row["protected"].get<bool>());
    }
  }
  EXPECT_EQ(rows->size(), 1000u);
  EXPECT_GT(unread, 980u);

  for (const auto& bundle : apple) {
    SCOPED_TRACE(bundle);
    for (const char* dry_run : {"true", "false"}) {
      CallResult answer =
          call(d, "uninstall_app", R"({"path":")" + bundle + R"(","dryRun":)" + dry_run + "}");
      EXPECT_FALSE(answer.ok) << dry_run << " " << answer.json.substr(0, 300);
      EXPECT_NE(answer.json.find("\"code\":\"protected_app\""), std::string::npos) << answer.json.substr(0, 300);
    }
    struct stat st{};
    EXPECT_EQ(::stat(bundle.c_str(), &st), 0) << "moved";
  }

  // Another vendor's application is planned; its helper's folder may belong to one of the
  // applications not read, so it stays out and the plan says why.
  CallResult plan = call(d, "uninstall_app", R"({"path":")" + apps + R"(/App5.app","dryRun":true})");
  ASSERT_TRUE(plan.ok) << plan.json.substr(0, 300);
  auto report = parse_json(plan.json);
  ASSERT_TRUE(report);
  std::vector<std::string> planned;
  for (const auto& item : (*report)["items"]) planned.push_back(item["path"].get<std::string>());
  EXPECT_EQ(planned, (std::vector<std::string>{apps + "/App5.app", home / "Library/Caches/com.acme.App5"}));
  EXPECT_EQ((*report)["left_out"], Json::array({home / "Library/Caches/com.acme.App5.helper"}));
  EXPECT_GT((*report)["apps_not_read"].size(), 980u);

  CallResult orphans = call(d, "find_orphans");
  EXPECT_FALSE(orphans.ok) << orphans.json.substr(0, 300);
  EXPECT_NE(orphans.json.find("\"code\":\"not_read\""), std::string::npos) << orphans.json.substr(0, 300);
}

// A number of ten thousand digits in a place every reader skips: refused by each reader of
// the state files (and of any JSON text), whose reason, if it gives one, stays short.
TEST(HostileFiles, ALongNumberIsRefusedByEveryStateFileReader) {
  testing::TempHome home;
  Dispatcher d({});
  // Why the text was refused, "" when the reader gives no reason; nothing when it was read.
  using Refusal = std::optional<std::string>;
  auto reason = [](const auto& result) -> Refusal {
    if (result) return std::nullopt;
    return result.error();
  };
  struct Reader {
    const char* name;
    std::function<std::string(const std::string& number)> text;
    std::function<Refusal(const std::string& text)> read;
  } readers[] = {
      {"any JSON text", [](const std::string& n) { return "{\"x\":" + n + "}"; },
       [&](const std::string& text) { return reason(parse_json(text)); }},
      {"the whitelist", [](const std::string& n) { return R"({"x":)" + n + R"(,"excluded_target_ids":["a"]})"; },
       [&](const std::string& text) -> Refusal {
         testing::write_file(home.path() + "/Library/Application Support/Nimbra Pro/whitelist.json", text);
         CallResult answer = call(d, "get_whitelist");
         if (answer.ok) return std::nullopt;
         return answer.json;
       }},
      {"the undo history", [](const std::string& n) { return R"({"sessions":[],"x":)" + n + "}"; },
       [&](const std::string& text) { return reason(read_trash_history(text)); }},
      {"the undo history a piece at a time", [](const std::string& n) { return R"({"sessions":[],"x":)" + n + "}"; },
       [&](const std::string& text) {
         JsonPieces pieces(
             [&text, at = std::size_t{0}](char* buffer, std::size_t room) mutable -> Result<std::size_t, int> {
               const std::size_t n = std::min<std::size_t>({room, 1000, text.size() - at});
               text.copy(buffer, n, at);
               at += n;
               return n;
             });
         return reason(read_trash_history(pieces));
       }},
      {"a trash journal",
       [](const std::string& n) {
         std::string move = journal_move_line({"/h/a", "/h/.Trash/a", 1, 2});
         move.insert(move.rfind('}'), ",\"x\":" + n);
         return journal_header_line("clean") + "\n" + move + "\n";
       },
       [&](const std::string& text) -> Refusal {
         auto journal = read_trash_journal(text);
         if (journal && journal->moves.size() == 1) return std::nullopt;
         return "";
       }},
      {"the photo hashes",
       [](const std::string& n) {
         return R"({"/a.jpg":{"size":1,"mtime":2,"hash":3,"width":4,"height":5,"x":)" + n + "}}";
       },
       [&](const std::string& text) -> Refusal {
         if (read_photo_hash_cache(text)) return std::nullopt;
         return "";
       }},
      {"the assistant preferences",
       [](const std::string& n) {
         return R"({"provider":"openai","model":"m","effort":"low","persistTranscripts":false,"x":)" + n + "}";
       },
       [&](const std::string& text) -> Refusal {
         if (assistant_prefs_from_text(text)) return std::nullopt;
         return "";
       }},
  };
  const struct {
    const char* name;
    std::string number;
  } numbers[] = {
      {"a short number", "12"},
      {"a fraction of ten thousand digits", "0." + std::string(10000, '0') + "1"},
      {"an integer of ten thousand digits", "1" + std::string(10000, '0')},
  };
  for (const auto& reader : readers) {
    for (const auto& number : numbers) {
      SCOPED_TRACE(std::string(reader.name) + ", " + number.name);
      Refusal refusal = reader.read(reader.text(number.number));
      if (number.number.size() < 10) {
        EXPECT_EQ(refusal, std::nullopt);
        continue;
      }
      EXPECT_TRUE(refusal) << "read";
      if (refusal) {
        EXPECT_LE(refusal->size(), 512u) << refusal->substr(0, 300);
      }
    }
  }
}

}  // namespace
}  // namespace nimbra::host

/*
 * Tests the stored whitelist in a temporary home through get_whitelist, set_whitelist,
 * deserialize_whitelist and is_whitelisted. File texts and argument values are checked for the
 * shapes they accept and refuse, and a refused or unreadable file must come back as a failure,
 * never as an empty list. Writing is checked for its pretty form, its round trip, keeping an
 * unreadable file aside under a whitelist.json.corrupt- name, and readers racing a writer. A table
 * fixes how ids and home-relative paths match.
 */
#include "engine/core/whitelist.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engine/core/app_data.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Every call comes after a TempHome is set up, so the path lies in that home; the result is
// dereferenced without a check.
std::string file_path() { return *whitelist_path(); }

TEST(Whitelist, EmptyBeforeAnySetAndNoFileCreated) {
  TempHome home;
  auto wl = get_whitelist();
  ASSERT_TRUE(wl.ok());
  EXPECT_EQ(*wl, Whitelist{});
  // The empty record still writes both keys, in this order, with empty arrays.
  EXPECT_EQ(to_json_text(serialize_whitelist(*wl)), R"({"excluded_target_ids":[],"excluded_rel_paths":[]})");
  // Reading must not create the file: with no file, get_whitelist answers the empty record without
  // writing it.
  EXPECT_FALSE(std::filesystem::exists(file_path()));
}

TEST(Whitelist, FileShapes) {
  struct Case {
    const char* text;
    bool ok;
    Whitelist want;
  };
  // Duplicate entries inside a list are kept and an array holds at most two lists. A repeated key
  // is refused only when it is one of the two keys the reader takes.
  const Case cases[] = {
      {R"({"excluded_rel_paths": ["Library/Caches"]})", true, {{}, {"Library/Caches"}}},
      {R"({"excluded_target_ids": ["a"], "note": {"x": 1}, "excluded_rel_paths": []})", true, {{"a"}, {}}},
      {R"( [["a", "a"], ["p"]] )", true, {{"a", "a"}, {"p"}}},
      {R"([["a"]])", true, {{"a"}, {}}},
      {R"([])", true, {}},
      {R"({})", true, {}},
      {R"({"excluded_target_ids": ["a"], "note": {"x": 1, "x": 2}})", true, {{"a"}, {}}},  // skipped whatever it holds
      {R"({"excluded_target_ids": ["a"], "excluded_target_ids": ["b"]})", false, {}},
      {R"({"note": 1, "note": 2})", true, {}},  // a repeat of a key the reader does not read
      {R"([["a"], ["p"], []])", false, {}},
      {R"({"excluded_target_ids": [1]})", false, {}},
      {R"({"excluded_target_ids": "a"})", false, {}},
      {R"("text")", false, {}},
      {"", false, {}},
      {R"({"excluded_target_ids": []} x)", false, {}},
  };
  // Each case gets a fresh TempHome, so no file is left over from the case before.
  for (const auto& c : cases) {
    TempHome home;
    write_file(file_path(), c.text);
    auto wl = get_whitelist();
    ASSERT_EQ(wl.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*wl, c.want) << c.text;
    } else {
      // A bad shape and bad JSON alike come back with the Io kind.
      EXPECT_EQ(wl.error().kind, CoreError::Kind::Io) << c.text;
      // The file's path, then the reader's words without the library's tag.
      EXPECT_TRUE(wl.error().text.starts_with(file_path() + ": ")) << wl.error().text;
      EXPECT_EQ(wl.error().text.find("json.exception"), std::string::npos) << wl.error().text;
      EXPECT_EQ(read_file(file_path()), c.text);  // left as it was
    }
  }
  TempHome home;
  // The lone \xe9 byte makes the text invalid UTF-8. The error is compared whole: unlike the cases
  // above, it carries no file path prefix.
  write_file(file_path(), "[[\"caf\xe9\"]]");
  auto latin1 = get_whitelist();
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().text, "stream did not contain valid UTF-8");
}

// A whitelist that is there but cannot be read is a failure, never the empty list: the
// clean would then take what the user protected.
TEST(Whitelist, AListThatCannotBeReadIsAFailureNotAnEmptyOne) {
  // The kind the interface words the failure by: what went wrong, never "the system refused".
  struct Case {
    const char* name;
    // make puts something at the file's path that is not a readable regular file; kind is the
    // reason_kind the API error must report for it.
    std::function<void(const std::string& path)> make;
    const char* kind;
  };
  // A link to itself, a dangling link, a folder and a FIFO each stand where the file would be.
  const Case cases[] = {
      {"a link loop", [](const std::string& p) { std::filesystem::create_symlink(p, p); }, "link_loop"},
      {"a link to a disk not connected",
       [](const std::string& p) { std::filesystem::create_symlink("/Volumes/Gone/whitelist.json", p); }, "missing"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "not_a_file"},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not_a_file"},
  };
  for (const auto& c : cases) {
    TempHome home;
    c.make(file_path());
    auto wl = get_whitelist();
    ASSERT_FALSE(wl.ok()) << c.name;
    EXPECT_EQ(wl.error().kind, CoreError::Kind::Io) << c.name;
    EXPECT_TRUE(wl.error().text.starts_with(file_path() + ": ")) << c.name << ": " << wl.error().text;
    // Each case has the Io kind, so the reason_kind parameter from to_api_error is what tells them
    // apart.
    EXPECT_EQ(to_api_error(wl.error()).params["reason_kind"], c.kind) << c.name << ": " << wl.error().text;
  }
}

TEST(Whitelist, ArgumentForms) {
  // Each accepted value carries the same lists, so each must give {{"x"}, {"p"}}. An extra object
  // key passes; a third list, a non-string entry, null and a plain string are refused.
  const std::pair<Json, bool> cases[] = {
      {Json::parse(R"({"excluded_target_ids": ["x"], "excluded_rel_paths": ["p"]})"), true},
      {Json::parse(R"([["x"], ["p"]])"), true},
      {Json::parse(R"({"excluded_target_ids": ["x"], "excluded_rel_paths": ["p"], "other": 5})"), true},
      {Json::parse(R"([["x"], ["p"], []])"), false},
      {Json::parse(R"([["x"], [2]])"), false},
      {Json::parse(R"(null)"), false},
      {Json::parse(R"("x")"), false},
  };
  for (const auto& [value, ok] : cases) {
    auto wl = deserialize_whitelist(value);
    ASSERT_EQ(wl.ok(), ok) << value.dump();
    if (ok) {
      // The braced record holds commas, so it is wrapped in parentheses to pass as one macro
      // argument.
      EXPECT_EQ(*wl, (Whitelist{{"x"}, {"p"}})) << value.dump();
    }
  }
}

TEST(Whitelist, SetWritesThePrettyFileAndRoundTrips) {
  TempHome home;
  ASSERT_TRUE(set_whitelist(Whitelist{{"docker_build_cache"}, {}}).ok());
  // Pretty form: two-space indent, target ids first, no newline at the end.
  EXPECT_EQ(read_file(file_path()),
            "{\n  \"excluded_target_ids\": [\n    \"docker_build_cache\"\n  ],\n  \"excluded_rel_paths\": []\n}");
  // Unsorted and repeated entries and a trailing slash survive the round trip: the store neither
  // sorts, dedupes nor normalises.
  const Whitelist wl{{"b", "a", "b"}, {"Library/Caches/", "Documents", "Documents"}};
  ASSERT_TRUE(set_whitelist(wl).ok());
  EXPECT_EQ(*get_whitelist(), wl);
  // Clearing writes a file with both lists empty rather than removing it.
  ASSERT_TRUE(set_whitelist(Whitelist{}).ok());
  EXPECT_EQ(read_file(file_path()), "{\n  \"excluded_target_ids\": [],\n  \"excluded_rel_paths\": []\n}");
}

TEST(Whitelist, UnreadableFileIsKeptAsideWhenReplaced) {
  TempHome home;
  const std::string half = R"({"excluded_target_ids": ["keep_me", )";
  write_file(file_path(), half);
  ASSERT_FALSE(get_whitelist().ok());
  // Replacing an unreadable file succeeds, and its old bytes are moved aside into the application
  // data folder rather than lost.
  ASSERT_TRUE(set_whitelist(Whitelist{{"new"}, {}}).ok());
  EXPECT_EQ(*get_whitelist(), (Whitelist{{"new"}, {}}));
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(*app_data_dir()))
    if (e.path().filename().string().starts_with("whitelist.json.corrupt-")) {
      ++aside;
      EXPECT_EQ(read_file(e.path().string()), half);
    }
  // One replacement keeps exactly one copy aside.
  EXPECT_EQ(aside, 1);
}

TEST(Whitelist, ReadersNeverSeeAHalfWrittenFile) {
  TempHome home;
  Whitelist big;
  // 2000 paths make the file large, so a read could meet a partly written one if writes were not
  // whole.
  for (int i = 0; i < 2000; ++i) big.excluded_rel_paths.push_back("Library/Caches/item-" + std::to_string(i));
  ASSERT_TRUE(set_whitelist(big).ok());
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(set_whitelist(big).ok());
    done = true;
  });
  // The writer rewrites the same contents 30 times while this loop reads; every read must parse
  // and hold all 2000 paths.
  while (!done) {
    auto wl = get_whitelist();
    ASSERT_TRUE(wl.ok()) << wl.error().text;
    EXPECT_EQ(wl->excluded_rel_paths.size(), 2000u);
  }
  writer.join();
}

TEST(Whitelist, BytesAfterANulMakeTheFileUnreadableAndKeptAside) {
  TempHome home;
  // The length 42 keeps the NUL and the second object: 30 bytes of the first object, the NUL, then
  // 11 bytes.
  const std::string text("{\"excluded_target_ids\": [\"a\"]}\0{\"more\": 1}", 42);
  write_file(file_path(), text);
  // The bytes after the NUL make the whole file refused, even though the first object alone is
  // valid.
  ASSERT_FALSE(get_whitelist().ok());
  ASSERT_TRUE(set_whitelist(Whitelist{{"b"}, {}}).ok());
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file_path()).parent_path()))
    if (entry.path().filename().string().starts_with("whitelist.json.corrupt-")) kept = read_file(entry.path().string()) == text;
  EXPECT_TRUE(kept);
}

TEST(IsWhitelisted, Table) {
  const Whitelist wl{{"docker_build_cache"}, {"Library/Caches/", "Documents//Work"}};
  struct Case {
    const char *id, *rel;
    bool want;
  };
  // A listed id matches whatever the path. Paths match whole components, so a trailing or doubled
  // slash and "." parts are ignored. Library/CachesOld is not below Library/Caches, case counts, a
  // folder above a listed path is not covered, and an id must match whole.
  const Case cases[] = {
      {"docker_build_cache", "anything/at/all", true},
      {"other", "Library/Caches", true},
      {"other", "Library/Caches/com.example.app", true},
      {"other", "Library/./Caches/x/", true},
      {"other", "Library/CachesOld", false},
      {"other", "library/caches/x", false},
      {"other", "Documents/Work/report", true},
      {"other", "Documents", false},
      {"docker", "Library", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_whitelisted(wl, c.id, c.rel), c.want) << c.id << " " << c.rel;
  EXPECT_TRUE(is_whitelisted(Whitelist{{}, {"Library"}}, "x", "Library/Logs/y"));
  // An empty listed path covers every path.
  EXPECT_TRUE(is_whitelisted(Whitelist{{}, {""}}, "x", "whatever"));
  EXPECT_FALSE(is_whitelisted(Whitelist{}, "x", "whatever"));
}

}  // namespace
}  // namespace nimbra

/*
 * Checks rendering against kept trees built by hand, whose helpers keep the scan's rules: a
 * folder's size is its own bytes plus its children's, children run largest first, and kept_of adds
 * nonzero whole-scan counts. Several tests compare the serialized JSON text exactly.
 */
#include "engine/analysis/diskmap_render.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace nimbra {
namespace {

DiskScanNode file(std::string name, std::uint64_t size) {
  DiskScanNode n;
  n.name = std::move(name);
  n.size = n.own = size;
  return n;
}

// Sorting keeps a kept tree's largest-first order; e.g. folder("u", 4096, {file("a", 1 << 20)})
// has size 4096 + 1048576 = 1052672, the size_bytes expected below.
DiskScanNode folder(std::string name, std::uint64_t own, std::vector<DiskScanNode> children) {
  DiskScanNode n;
  n.name = std::move(name);
  n.is_dir = true;
  n.own = n.size = own;
  std::sort(children.begin(), children.end(), [](auto& a, auto& b) { return a.size > b.size; });
  for (auto& c : children) n.size += c.size;
  n.children = std::move(children);
  return n;
}

// A folder with fanouts[0] subfolders, each with fanouts[1]..., each leaf holding one file.
DiskScanNode wide(std::string name, std::span<const int> fanouts) {
  if (fanouts.empty()) return folder(std::move(name), 4096, {file("f", 1 << 20)});
  std::vector<DiskScanNode> kids;
  for (int i = 0; i < fanouts[0]; ++i) kids.push_back(wide("d" + std::to_string(i), fanouts.subspan(1)));
  return folder(std::move(name), 4096, std::move(kids));
}

// Counts every rendered node below n but not n itself, so the total can be set against the node
// budget.
std::size_t count_below(const DiskMapNode& n) {
  std::size_t total = n.children.size();
  for (const auto& c : n.children) total += count_below(c);
  return total;
}

DiskMapCache kept_of(DiskScanNode tree, std::string root = "/Users/u") {
  DiskMapCache kept;
  kept.root = std::move(root);
  kept.tree = std::move(tree);
  kept.scanned = 1234;
  kept.unreadable = 5;
  return kept;
}

TEST(RenderDiskMap, DepthZeroIsTheRootAloneWithItsCounts) {
  auto kept = kept_of(folder("u", 4096, {file("a", 1 << 20)}));
  // Zero counts are still written at the root; at depth 0 neither children nor other_bytes appear,
  // though the folder has a child.
  kept.scanned = 0;
  kept.unreadable = 0;
  auto map = render_disk_map(kept, "/Users/u", 0);
  ASSERT_TRUE(map);
  EXPECT_EQ(to_json_text(serialize_disk_map_node(*map)),
            R"({"name":"u","path":"/Users/u","size_bytes":1052672,"scanned":0,"unreadable":0})");
}

TEST(RenderDiskMap, HundredChildrenAndTheRestInOtherBytes) {
  std::vector<DiskScanNode> kids;
  for (int i = 0; i < 150; ++i) kids.push_back(folder("d" + std::to_string(i), 1000 + i, {}));
  auto kept = kept_of(folder("u", 7, std::move(kids)));
  auto map = render_disk_map(kept, "/Users/u", 1);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->children.size(), 100u);
  EXPECT_EQ(map->children.front().name, "d149");
  EXPECT_EQ(map->children.front().path, "/Users/u/d149");
  // The 50 children past the cap are d0..d49, so rest = 7 + 50 × 1000 + (0 + … + 49) = 7 + 50000 +
  // 1225 = 51232.
  std::uint64_t rest = 7;
  for (int i = 0; i < 50; ++i) rest += 1000 + i;
  EXPECT_EQ(map->other_bytes, rest);
  for (const auto& c : map->children) {
    EXPECT_TRUE(c.children.empty());
    EXPECT_EQ(c.other_bytes, 0u);
    EXPECT_FALSE(c.scanned);
  }
}

TEST(RenderDiskMap, NodeBudgetGoesToTheLargestBranchesFirst) {
  // 100 branches of 100 + 100 × 3 nodes each at depth 3: 40,100 nodes in all.
  const int fanouts[] = {100, 100, 3};
  auto kept = kept_of(wide("u", fanouts));
  auto map = render_disk_map(kept, "/Users/u", 3);
  ASSERT_TRUE(map);
  // The root's 100 children leave 24,900; each branch takes 100 + 300 = 400, so 62 branches use
  // 24,800 and the last 100 go to the 63rd branch's children.
  EXPECT_EQ(count_below(*map), kDiskMapNodeBudget);
  // The root reserves its 100 children, then each branch in order takes 100 + 100 × 3:
  // 62 branches are complete, the 63rd only reserves its children, the rest stay shallow.
  ASSERT_EQ(map->children.size(), 100u);
  for (int i = 0; i < 62; ++i) {
    ASSERT_EQ(map->children[i].children.size(), 100u) << i;
    EXPECT_EQ(map->children[i].children.back().children.size(), 3u) << i;
    // All three children of each middle folder are shown, so its other_bytes is only its own 4096
    // bytes.
    EXPECT_EQ(map->children[i].children.back().other_bytes, 4096u) << i;
  }
  EXPECT_EQ(map->children[62].children.size(), 100u);
  EXPECT_TRUE(map->children[62].children[0].children.empty());
  EXPECT_TRUE(map->children[63].children.empty());
  EXPECT_EQ(map->children[63].other_bytes, 0u);
}

TEST(RenderDiskMap, InnerRootCarriesTheWholeScansCounts) {
  auto kept = kept_of(folder("u", 4096, {folder("Library", 4096, {file("big", 1 << 20), folder("Caches", 8192, {})})}));
  kept.partial = true;
  // The trailing slash is kept in the root's path and still joins cleanly to the children's;
  // Library is 4096 + 1048576 + 8192 = 1060864, its own 4096 going to other_bytes.
  auto map = render_disk_map(kept, "/Users/u/Library/", 2);
  ASSERT_TRUE(map);
  EXPECT_EQ(to_json_text(serialize_disk_map_node(*map)),
            R"({"name":"Library","path":"/Users/u/Library/","size_bytes":1060864,)"
            R"("children":[{"name":"big","path":"/Users/u/Library/big","size_bytes":1048576},)"
            R"({"name":"Caches","path":"/Users/u/Library/Caches","size_bytes":8192}],)"
            R"("other_bytes":4096,"partial":true,"scanned":1234,"unreadable":5})");

  // A sibling not in the tree, a path below a file, a path beside the root and the root's parent
  // all give nothing.
  for (const char* absent : {"/Users/u/Nope", "/Users/u/Library/big/x", "/Users/other", "/Users"})
    EXPECT_FALSE(render_disk_map(kept, absent, 2)) << absent;
}

TEST(RenderDiskMap, DeniedAndOtherBytesClampedAtZero) {
  DiskScanNode denied = folder("locked", 0, {});
  denied.denied = true;
  DiskScanNode odd = folder("u", 0, {denied, file("f", 500)});
  // The children add up to 500, more than 100, so the remainder would be negative.
  odd.size = 100;  // smaller than its children: other_bytes stays 0
  DiskMapNode map = [&] {
    std::uint64_t budget = kDiskMapNodeBudget;
    // Called directly at depth 0 with a full budget, so no whole-scan counts are attached.
    return render_disk_map_node(odd, "/h", 0, 5, budget);
  }();
  Json j = serialize_disk_map_node(map);
  EXPECT_FALSE(j.contains("other_bytes"));
  EXPECT_EQ(to_json_text(j["children"][1]), R"({"name":"locked","path":"/h/locked","size_bytes":0,"denied":true})");
}

TEST(RenderDiskMap, AFolderHoldingWhatWasNotReadSaysSo) {
  DiskScanNode locked = folder("locked", 0, {});
  locked.denied = true;
  DiskScanNode inner = folder("inner", 0, {locked, file("f", 500)});
  inner.unread_within = true;
  // inner (500 bytes) sorts before g (400), so children[0] is inner.
  DiskScanNode root = folder("u", 0, {inner, file("g", 400)});
  root.unread_within = true;
  // Rendered one level deep, the child not expanded still carries its mark.
  for (std::uint32_t depth : {1u, 3u}) {
    std::uint64_t budget = kDiskMapNodeBudget;
    Json j = serialize_disk_map_node(render_disk_map_node(root, "/h", 0, depth, budget));
    EXPECT_EQ(j["unread_within"], true) << depth;
    EXPECT_EQ(j["children"][0]["unread_within"], true) << depth;
    EXPECT_FALSE(j["children"][1].contains("unread_within")) << depth;
  }
}

}  // namespace
}  // namespace nimbra

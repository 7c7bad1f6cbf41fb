/*
 * Turns a kept scan tree into the nested map sent to the interface. render_disk_map finds the
 * requested folder by path components below the kept root. render_disk_map_node then copies nodes
 * depth-first under a node budget shared by the whole call. It shows at most a fixed number of
 * children per folder and folds the rest into other_bytes. serialize_disk_map_node writes the
 * result to JSON, leaving out empty and default fields.
 */
#include "engine/analysis/diskmap_render.h"

#include <algorithm>

#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Copies one node's facts without its children; the caller supplies the path.
DiskMapNode shallow(const DiskScanNode& node, std::string path) {
  DiskMapNode out;
  out.name = node.name;
  out.path = std::move(path);
  out.size_bytes = node.size;
  out.denied = node.denied;
  out.unread_within = node.unread_within;
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> disk_map_relative(const std::string& path, const std::string& root) {
  auto p = path_components(path);
  auto r = path_components(root);
  // The root's components must be a prefix of the path's. An equal path gives an empty vector,
  // meaning the root itself.
  if (r.size() > p.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::nullopt;
  std::vector<std::string> rel;
  rel.reserve(p.size() - r.size());
  for (auto it = p.begin() + static_cast<std::ptrdiff_t>(r.size()); it != p.end(); ++it) rel.push_back(lossy_utf8(*it));
  return rel;
}

// Takes the first child matching each name; an empty rel returns root.
const DiskScanNode* find_disk_scan_node(const DiskScanNode& root, const std::vector<std::string>& rel) {
  const DiskScanNode* node = &root;
  for (const auto& name : rel) {
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const DiskScanNode& c) { return c.name == name; });
    if (it == node->children.end()) return nullptr;
    node = &*it;
  }
  return node;
}

DiskMapNode render_disk_map_node(const DiskScanNode& node, const std::string& path, std::uint32_t depth,
                                 std::uint32_t max_depth, std::uint64_t& budget) {
  DiskMapNode out = shallow(node, path);
  // A max_depth of 0 renders the top node alone, and an already spent budget leaves every further
  // node childless.
  if (depth >= max_depth || !node.is_dir || node.children.empty() || budget == 0) return out;

  // Reserve every shown child before expanding any, so the budget goes to the largest
  // branches first.
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>({node.children.size(), budget, kDiskMapChildrenPerNode}));
  // For example, three children with a remaining budget of 2, and a per-node cap above 2, show two
  // children and spend the whole budget. Neither shown child is then expanded.
  budget -= count;
  std::uint64_t shown = 0;
  out.children.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.children.push_back(shallow(node.children[i], join_path(path, node.children[i].name)));
    shown += node.children[i].size;
  }
  // Clamped at 0; for example, size 10 with shown children totalling 7 gives other_bytes 3.
  out.other_bytes = shown > node.size ? 0 : node.size - shown;
  for (std::size_t i = 0; i < count; ++i) {
    const DiskScanNode& child = node.children[i];
    if (child.is_dir && !child.children.empty() && depth + 1 < max_depth && budget > 0) {
      // The path built for the shallow copy is moved out and reused for the expanded child.
      std::string child_path = std::move(out.children[i].path);
      out.children[i] = render_disk_map_node(child, child_path, depth + 1, max_depth, budget);
    }
  }
  return out;
}

std::optional<DiskMapNode> render_disk_map(const DiskMapCache& kept, const std::string& requested_root,
                                           std::uint32_t max_depth) {
  auto rel = disk_map_relative(requested_root, kept.root);
  if (!rel) return std::nullopt;
  const DiskScanNode* node = find_disk_scan_node(kept.tree, *rel);
  if (!node) return std::nullopt;
  std::uint64_t budget = kDiskMapNodeBudget;
  DiskMapNode out = render_disk_map_node(*node, lossy_utf8(requested_root), 0, max_depth, budget);
  // These totals describe the whole kept scan, even when the requested root is a folder inside it,
  // and only the top node carries them.
  out.scanned = kept.scanned;
  out.unreadable = kept.unreadable;
  out.partial = kept.partial;
  return out;
}

Json serialize_disk_map_node(const DiskMapNode& node) {
  Json out = Json::object();
  out["name"] = node.name;
  out["path"] = node.path;
  out["size_bytes"] = node.size_bytes;
  if (!node.children.empty()) {
    Json children = Json::array();
    for (const auto& c : node.children) children.push_back(serialize_disk_map_node(c));
    out["children"] = std::move(children);
  }
  if (node.other_bytes != 0) out["other_bytes"] = node.other_bytes;
  if (node.partial) out["partial"] = true;
  if (node.scanned) out["scanned"] = *node.scanned;
  if (node.unreadable) out["unreadable"] = *node.unreadable;
  if (node.denied) out["denied"] = true;
  if (node.unread_within) out["unread_within"] = true;
  return out;
}

}  // namespace nimbra

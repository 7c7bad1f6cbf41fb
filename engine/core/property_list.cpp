#include "engine/core/property_list.h"

#include <plist/plist.h>

#include <vector>

#include "engine/core/outside_file.h"

namespace nimbra {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::uint64_t big_endian(const unsigned char* p, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = value << 8 | p[i];
  return value;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 text (after its mark) as UTF-8; nothing for an odd length or a lone surrogate.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool big) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return big ? (std::uint32_t{p[i]} << 8 | p[i + 1]) : (std::uint32_t{p[i + 1]} << 8 | p[i]);
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace

void PlistFree::operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }

bool property_list_xml_readable(std::string_view bytes) { return bytes.find('\0') == std::string_view::npos; }

std::optional<std::string> property_list_xml_text(std::string_view bytes) {
  std::optional<std::string> text;
  if (bytes.starts_with("\xEF\xBB\xBF"))
    text.emplace(bytes.substr(3));
  else if (bytes.starts_with("\xFF\xFE"))
    text = utf16_to_utf8(bytes.substr(2), false);
  else if (bytes.starts_with("\xFE\xFF"))
    text = utf16_to_utf8(bytes.substr(2), true);
  else
    text.emplace(bytes);
  if (text && !property_list_xml_readable(*text)) text.reset();
  return text;
}

bool xml_elements_within(std::string_view xml, int depth_limit, std::uint64_t element_limit) {
  int depth = 0;
  std::uint64_t elements = 0;
  std::size_t i = 0;
  // Past the end of what starts at `i`; false when it never ends (libplist refuses that).
  auto skip_past = [&](std::string_view end) {
    const std::size_t at = xml.find(end, i);
    if (at == std::string_view::npos) return false;
    i = at + end.size();
    return true;
  };
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(i);
    bool ended = true;
    if (rest.starts_with("<!--")) {
      ended = skip_past("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      ended = skip_past("]]>");
    } else if (rest.starts_with("<?")) {
      ended = skip_past("?>");
    } else if (rest.starts_with("<!")) {
      ended = skip_past(">");
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      ended = skip_past(">");
    } else {
      const std::size_t close = xml.find('>', i);
      if (close == std::string_view::npos) break;
      if (++elements > element_limit) return false;
      if (xml[close - 1] != '/' && ++depth > depth_limit) return false;
      i = close + 1;
    }
    if (!ended) break;
  }
  return true;
}

bool binary_property_list_within(std::string_view bytes, int depth_limit, std::uint64_t object_limit) {
  if (bytes.size() < kBinaryMagic.size() + kTrailerSize || !bytes.starts_with(kBinaryMagic)) return false;
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint64_t end = bytes.size() - kTrailerSize;  // where the trailer starts
  const unsigned char* trailer = d + end;
  const unsigned offset_width = trailer[6];
  const unsigned ref_width = trailer[7];
  const std::uint64_t count = big_endian(trailer + 8, 8);
  const std::uint64_t top = big_endian(trailer + 16, 8);
  const std::uint64_t table = big_endian(trailer + 24, 8);
  if (offset_width < 1 || offset_width > 8 || ref_width < 1 || ref_width > 8) return false;
  if (count == 0 || top >= count || table < kBinaryMagic.size() || table > end) return false;
  if (count > (end - table) / offset_width) return false;

  struct Frame {
    std::uint64_t index;
    std::uint64_t refs_at;  // the next reference to follow
    std::uint64_t left;
  };
  std::vector<Frame> path;
  std::vector<unsigned char> on_path(static_cast<std::size_t>(count), 0);
  std::uint64_t reached = 0;
  // Counts the object and, for a container, checks its references and goes down into it.
  auto enter = [&](std::uint64_t index) {
    if (index >= count || on_path[index] || ++reached > object_limit) return false;
    const std::uint64_t at = big_endian(d + table + index * offset_width, offset_width);
    if (at < kBinaryMagic.size() || at >= table) return false;
    const unsigned kind = d[at] >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return true;  // array, set, dictionary
    std::uint64_t n = d[at] & 0xF;
    std::uint64_t pos = at + 1;
    if (n == 0xF) {  // the length follows as an integer object
      if (pos >= table || d[pos] >> 4 != 0x1 || (d[pos] & 0xF) > 3) return false;
      const unsigned width = 1u << (d[pos] & 0xF);
      if (table - pos - 1 < width) return false;
      n = big_endian(d + pos + 1, width);
      pos += 1 + width;
    }
    const std::uint64_t room = (table - pos) / ref_width;
    if (n > room || (kind == 0xD && n > room / 2)) return false;
    if (static_cast<int>(path.size()) >= depth_limit) return false;
    on_path[index] = 1;
    path.push_back({index, pos, kind == 0xD ? 2 * n : n});
    return true;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.left == 0) {
      on_path[frame.index] = 0;
      path.pop_back();
      continue;
    }
    const std::uint64_t ref = big_endian(d + frame.refs_at, ref_width);
    frame.refs_at += ref_width;
    --frame.left;
    if (!enter(ref)) return false;
  }
  return true;
}

PlistNode parse_property_list(std::string_view bytes, std::uint64_t size_limit) {
  if (bytes.empty() || bytes.size() > size_limit || bytes.size() > UINT32_MAX) return nullptr;
  plist_t root = nullptr;
  if (bytes.starts_with(kBinaryMagic)) {
    if (!binary_property_list_within(bytes, kPropertyListDepthLimit, kPropertyListObjectLimit)) return nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  } else {
    auto xml = property_list_xml_text(bytes);
    if (!xml || xml->size() > UINT32_MAX || !xml_elements_within(*xml, kPropertyListDepthLimit, kPropertyListObjectLimit))
      return nullptr;
    plist_from_xml(xml->data(), static_cast<std::uint32_t>(xml->size()), &root);
  }
  return PlistNode(root);
}

PlistNode read_property_list_file(const std::string& path, std::uint64_t size_limit) {
  auto bytes = read_outside_file(path, size_limit);
  if (!bytes) return nullptr;
  return parse_property_list(*bytes, size_limit);
}

}  // namespace nimbra

// Test fixtures: property lists shaped to hurt a reader (deep nesting, shared and cyclic
// references in binary form, entity references, nesting hidden in quotes) and legal ones in the text encodings real tools write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::testing {

// An XML list of `depth` nested arrays.
inline std::string deep_xml_plist(std::size_t depth) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
  out.reserve(out.size() + depth * 15 + 8);
  for (std::size_t i = 0; i < depth; ++i) out += "<array>";
  for (std::size_t i = 0; i < depth; ++i) out += "</array>";
  return out + "</plist>";
}

// A "bplist00" list whose objects are all arrays: object i holds references to the objects
// `children[i]`; object 0 is the top.
inline std::string binary_plist_of_arrays(const std::vector<std::vector<std::uint32_t>>& children) {
  auto be = [](std::string& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& refs : children) {
    offsets.push_back(out.size());
    if (refs.size() < 15) {
      out.push_back(static_cast<char>(0xA0 | refs.size()));
    } else {
      out.push_back(static_cast<char>(0xAF));
      out.push_back(static_cast<char>(0x12));
      be(out, refs.size(), 4);
    }
    for (std::uint32_t r : refs) be(out, r, 4);
  }
  const std::uint64_t table = out.size();
  for (std::uint64_t at : offsets) be(out, at, 4);
  out.append(6, '\0');
  out.push_back(4);  // offset width
  out.push_back(4);  // reference width
  be(out, children.size(), 8);
  be(out, 0, 8);  // top
  be(out, table, 8);
  return out;
}

// `depth` arrays, each holding the next one `fan_out` times: depth * fan_out references
// that reach fan_out^depth objects.
inline std::string binary_plist_chain(std::uint32_t depth, std::uint32_t fan_out) {
  std::vector<std::vector<std::uint32_t>> children(depth + 1);
  for (std::uint32_t i = 0; i < depth; ++i) children[i].assign(fan_out, i + 1);
  return binary_plist_of_arrays(children);
}

// A "bplist00" list whose top array refers `refs` times to one ASCII string of `length`
// bytes: a short file that libplist would build `refs` copies of.
inline std::string binary_plist_shared_string(std::uint32_t refs, std::uint32_t length) {
  auto be = [](std::string& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string out = "bplist00";
  const std::uint64_t top = out.size();
  out += "\xAF\x12";
  be(out, refs, 4);
  for (std::uint32_t i = 0; i < refs; ++i) be(out, 1, 4);
  const std::uint64_t text = out.size();
  out += "\x5F\x12";
  be(out, length, 4);
  out.append(length, 'a');
  const std::uint64_t table = out.size();
  be(out, top, 4);
  be(out, text, 4);
  out.append(6, '\0');
  out.push_back(4);  // offset width
  out.push_back(4);  // reference width
  be(out, 2, 8);
  be(out, 0, 8);  // top
  be(out, table, 8);
  return out;
}

// An XML list holding one text of `count` "&amp;" references.
inline std::string entity_xml_plist(std::size_t count) {
  std::string out = "<plist version=\"1.0\"><array><string>";
  out.reserve(out.size() + count * 5 + 32);
  for (std::size_t i = 0; i < count; ++i) out += "&amp;";
  return out + "</string></array></plist>";
}

// `depth` nested arrays whose start tags hold a quoted "/>", which libplist skips.
inline std::string quoted_attribute_xml_plist(std::size_t depth) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
  for (std::size_t i = 0; i < depth; ++i) out += R"(<array a="/>">)";
  for (std::size_t i = 0; i < depth; ++i) out += "</array>";
  return out + "</plist>";
}

// `text` (ASCII) as UTF-16, without a byte-order mark.
inline std::string utf16_without_mark(std::string_view text, bool big_endian) {
  std::string out;
  for (char c : text) {
    if (big_endian) out.push_back('\0');
    out.push_back(c);
    if (!big_endian) out.push_back('\0');
  }
  return out;
}

// `text` (ASCII) as UTF-16 with its byte-order mark.
inline std::string utf16_with_mark(std::string_view text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    if (big_endian) out.push_back('\0');
    out.push_back(c);
    if (!big_endian) out.push_back('\0');
  }
  return out;
}

// An XML Info.plist naming `bundle_id`, in `encoding` as given by its declaration.
inline std::string info_plist_xml(std::string_view bundle_id, std::string_view encoding = "UTF-8") {
  return std::string(R"(<?xml version="1.0" encoding=")") + std::string(encoding) +
         R"("?><!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)"
         "\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
         std::string(bundle_id) + "</string></dict></plist>\n";
}

}  // namespace nimbra::testing

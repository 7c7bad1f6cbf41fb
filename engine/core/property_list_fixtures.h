// Test fixtures: property lists shaped to hurt a reader (deep nesting, shared and cyclic
// references in binary form, entity references, nesting hidden in quotes, keys given again and
// again) and legal ones in the text encodings real tools write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// A "bplist00" list whose top dictionary holds the texts `fields` and, under "Pad", an array
// of `fan` references to one array of `fan` references to one ASCII text of `length` bytes:
// a file of a few kilobytes that makes libplist build fan * fan copies of the text.
inline std::string binary_plist_fanned_out(const std::vector<std::pair<std::string, std::string>>& fields,
                                           std::uint32_t fan, std::uint32_t length) {
  auto be = [](std::string& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto marker = [&](std::string& out, unsigned kind, std::uint64_t count) {
    if (count < 15) {
      out.push_back(static_cast<char>(kind << 4 | count));
      return;
    }
    out.push_back(static_cast<char>(kind << 4 | 0xF));
    out.push_back(static_cast<char>(0x12));
    be(out, count, 4);
  };
  auto text = [&](std::string_view value) {
    std::string out;
    marker(out, 0x5, value.size());
    return out + std::string(value);
  };
  // Objects: 0 the top, then each field's key and text, then "Pad", the two arrays, the text.
  std::vector<std::string> objects(1);
  std::vector<std::uint32_t> keys, values;
  for (const auto& [key, value] : fields) {
    keys.push_back(static_cast<std::uint32_t>(objects.size()));
    objects.push_back(text(key));
    values.push_back(static_cast<std::uint32_t>(objects.size()));
    objects.push_back(text(value));
  }
  const auto pad = static_cast<std::uint32_t>(objects.size());
  keys.push_back(pad);
  values.push_back(pad + 1);
  objects.push_back(text("Pad"));
  for (std::uint32_t array = 0; array < 2; ++array) {
    std::string out;
    marker(out, 0xA, fan);
    for (std::uint32_t i = 0; i < fan; ++i) be(out, pad + 2 + array, 4);
    objects.push_back(out);
  }
  objects.push_back(text(std::string(length, 'a')));
  marker(objects[0], 0xD, keys.size());
  for (std::uint32_t k : keys) be(objects[0], k, 4);
  for (std::uint32_t v : values) be(objects[0], v, 4);

  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(out.size());
    out += object;
  }
  const std::uint64_t table = out.size();
  for (std::uint64_t at : offsets) be(out, at, 4);
  out.append(6, '\0');
  out.push_back(4);  // offset width
  out.push_back(4);  // reference width
  be(out, objects.size(), 8);
  be(out, 0, 8);  // top
  be(out, table, 8);
  return out;
}

// An XML Info.plist naming `bundle_id` whose dictionary then holds `distinct` keys and gives
// the last of them `repeats` more times: libplist walks the dictionary to replace each repeat.
inline std::string repeated_key_xml_plist(std::string_view bundle_id, std::size_t distinct, std::size_t repeats) {
  std::string out = "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                    std::string(bundle_id) + "</string>";
  for (std::size_t i = 0; i < distinct; ++i) out += "<key>k" + std::to_string(i) + "</key><true/>";
  const std::string late = "<key>k" + std::to_string(distinct - 1) + "</key><false/>";
  out.reserve(out.size() + repeats * late.size() + 16);
  for (std::size_t i = 0; i < repeats; ++i) out += late;
  return out + "</dict></plist>";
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

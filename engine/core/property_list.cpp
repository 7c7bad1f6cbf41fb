#include "engine/core/property_list.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/outside_file.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// What libplist builds for any object beside its content: its node and value records.
constexpr std::uint64_t kNodeCost = 64;

// The bound of each command's property-list work; tests may lower it.
std::atomic<std::uint64_t> g_work_limit_for_tests{0};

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
  else if (bytes.starts_with(std::string_view("<\0?\0x\0m\0l\0", 10)))  // the declaration names the encoding
    text = utf16_to_utf8(bytes, false);
  else if (bytes.starts_with(std::string_view("\0<\0?\0x\0m\0l", 10)))
    text = utf16_to_utf8(bytes, true);
  else
    text.emplace(bytes);
  if (text && !property_list_xml_readable(*text)) text.reset();
  return text;
}

namespace {

// What the checks of a list found: the bytes libplist will build from it, about; for a list
// refused, what they went through before refusing it.
struct Scan {
  std::uint64_t built = 0;
  // Refused for going past one of the limits, not for being no property list: what the
  // list says was not had.
  bool past_limit = false;
};

// xml_elements_within, also answering what the text makes libplist build: its own length
// and a node for each element.
bool scan_xml(std::string_view xml, int depth_limit, std::uint64_t element_limit, std::uint64_t entity_work_limit,
              int repeated_key_limit, Scan& scan) {
  constexpr auto npos = std::string_view::npos;
  // Where the first of `stops` at or after `from` stands, skipping double-quoted text as
  // libplist does in tags, instructions and the document type; npos when nothing ends it
  // (libplist refuses that too).
  auto quoted_find = [&](std::size_t from, std::string_view stops) {
    const std::string wanted = std::string(stops) + '"';
    for (std::size_t at = from;;) {
      at = xml.find_first_of(wanted, at);
      if (at == npos || xml[at] != '"') return at;
      at = xml.find('"', at + 1);
      if (at == npos) return npos;
      ++at;
    }
  };
  // The keys given in each open element. A key written as plain text is itself; one written
  // with references, CDATA or a comment may be any key, so it counts as given again.
  struct Open {
    std::unordered_set<std::string_view> keys;
    int repeated = 0;
  };
  std::vector<Open> open;
  std::uint64_t elements = 0;
  std::uint64_t entity_work = 0;
  std::size_t i = 0;
  for (;;) {
    scan.built = i + elements * kNodeCost;  // so far, for a text refused
    // Text up to the next markup: libplist decodes its entities one by one, shifting the
    // rest of the text at each.
    const std::size_t lt = std::min(xml.find('<', i), xml.size());
    const std::string_view text = xml.substr(0, lt);  // searches stop at the markup
    for (std::size_t amp = text.find('&', i); amp != npos; amp = text.find('&', amp + 1)) {
      entity_work += lt - amp;
      if (entity_work > entity_work_limit) return !(scan.past_limit = true);
    }
    if (lt == xml.size()) {
      scan.built = xml.size() + elements * kNodeCost;
      return true;
    }
    const std::string_view rest = xml.substr(lt);
    std::size_t end = npos;  // the markup's last byte
    if (rest.starts_with("<!--")) {
      end = xml.find("-->", lt + 4);
      if (end != npos) end += 2;
    } else if (rest.starts_with("<![CDATA[")) {
      end = xml.find("]]>", lt + 9);
      if (end != npos) end += 2;
    } else if (rest.starts_with("<?")) {
      for (std::size_t at = lt + 1; (at = quoted_find(at, "?")) != npos; ++at) {
        if (at + 1 < xml.size() && xml[at + 1] == '>') {
          end = at + 1;
          break;
        }
      }
    } else if (rest.starts_with("<!DOCTYPE")) {
      // An internal subset never appears in a real list and is read by rules of its own.
      end = quoted_find(lt + 9, "[>");
      if (end != npos && xml[end] == '[') return false;
    } else if (rest.starts_with("<!")) {
      return false;  // no other declaration belongs in a list
    } else if (rest.starts_with("</")) {
      if (!open.empty()) open.pop_back();
      end = quoted_find(lt + 2, ">");
    } else {
      end = quoted_find(lt + 1, ">");
      if (end == npos) return false;
      if (++elements > element_limit) return !(scan.past_limit = true);
      if (xml[end - 1] != '/') {
        // libplist replaces a key given again by walking its dictionary: a dictionary may
        // do that only a few times.
        const std::string_view name = xml.substr(lt + 1, xml.find_first_of(" \t\r\n\v\f/>", lt + 1) - lt - 1);
        if (name == "key" && !open.empty()) {
          const std::size_t next = std::min(xml.find('<', end + 1), xml.size());
          const std::string_view key = xml.substr(end + 1, next - end - 1);
          const bool plain = key.find('&') == npos && xml.substr(next).starts_with("</");
          Open& parent = open.back();
          if ((!plain || !parent.keys.insert(key).second) && ++parent.repeated > repeated_key_limit)
            return !(scan.past_limit = true);
        }
        if (static_cast<int>(open.size()) >= depth_limit) return !(scan.past_limit = true);
        open.emplace_back();
      }
    }
    if (end == npos) return false;
    i = end + 1;
  }
}

// binary_property_list_within, also answering what the list makes libplist build.
bool scan_binary(std::string_view bytes, int depth_limit, std::uint64_t object_limit, std::uint64_t build_limit,
                 Scan& scan) {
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
  std::uint64_t& built = scan.built;  // so far, for a list refused
  built = 0;
  // The count of an object whose marker stands at `at` (after it, or as an integer object
  // when the marker says 0xF), and where what it counts starts; false when malformed.
  auto length_of = [&](std::uint64_t at, std::uint64_t& n, std::uint64_t& pos) {
    n = d[at] & 0xF;
    pos = at + 1;
    if (n != 0xF) return true;
    if (pos >= table || d[pos] >> 4 != 0x1 || (d[pos] & 0xF) > 3) return false;
    const unsigned width = 1u << (d[pos] & 0xF);
    if (table - pos - 1 < width) return false;
    n = big_endian(d + pos + 1, width);
    pos += 1 + width;
    return n <= bytes.size();  // nothing counts more than the list's bytes
  };
  // Counts the object and what libplist builds for it and, for a container, checks its
  // references and goes down into it.
  auto enter = [&](std::uint64_t index) {
    if (index >= count || on_path[index]) return false;
    if (++reached > object_limit) return !(scan.past_limit = true);
    const std::uint64_t at = big_endian(d + table + index * offset_width, offset_width);
    if (at < kBinaryMagic.size() || at >= table) return false;
    const unsigned kind = d[at] >> 4;
    std::uint64_t n = 0, pos = 0;
    std::uint64_t own = 8;  // numbers, dates, identifiers; nothing for the rest
    if (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD) {
      if (!length_of(at, n, pos)) return false;
      // Data and ASCII as they are; UTF-16 at up to three bytes a unit once in UTF-8; slots.
      own = kind == 0x6 ? 3 * n : kind == 0xD ? 16 * n : kind >= 0xA ? 8 * n : n;
    } else if (kind == 0x0) {
      own = 0;
    }
    built += kNodeCost + own;
    if (built > build_limit) return !(scan.past_limit = true);
    if (kind != 0xA && kind != 0xC && kind != 0xD) return true;  // array, set, dictionary
    const std::uint64_t room = (table - pos) / ref_width;
    if (n > room || (kind == 0xD && n > room / 2)) return false;
    if (static_cast<int>(path.size()) >= depth_limit) return !(scan.past_limit = true);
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

}  // namespace

bool xml_elements_within(std::string_view xml, int depth_limit, std::uint64_t element_limit,
                         std::uint64_t entity_work_limit, int repeated_key_limit) {
  Scan scan;
  return scan_xml(xml, depth_limit, element_limit, entity_work_limit, repeated_key_limit, scan);
}

bool binary_property_list_within(std::string_view bytes, int depth_limit, std::uint64_t object_limit,
                                 std::uint64_t build_limit) {
  Scan scan;
  return scan_binary(bytes, depth_limit, object_limit, build_limit, scan);
}

struct PropertyListReadOnce::Kept {
  struct Seen {
    struct stat st;
    std::uint64_t size_limit;
    // The list's bytes as read and checked, when it was had (refused: none): it is built
    // again from them when met again. Keeping the bytes costs far less than keeping a copy of
    // what they built, and most lists are met once.
    std::string bytes;
    bool read = false;
    bool no_list = false;  // refused as no property list, not for a limit
  };
  std::map<std::pair<dev_t, ino_t>, Seen> seen;
  // What the command's lists made libplist build (for a list refused, what reading and
  // checking it went through), and what of that is kept here; each within `limit`.
  std::uint64_t built = 0;
  std::uint64_t kept_built = 0;
  std::uint64_t limit = kPropertyListCommandWorkLimit;

  bool spent() const { return built >= limit; }
  // Counts a list's cost: false when it does not fit what is left.
  bool take(std::uint64_t bytes) {
    if (bytes > limit - built) return false;
    built += bytes;
    return true;
  }
  // Counts a cost whether it fits or not.
  void charge(std::uint64_t bytes) { built = bytes > limit - built ? limit : built + bytes; }

  // The list as first read when the file is the one read then, unchanged, under the same limit.
  const Seen* find(const struct stat& st, std::uint64_t size_limit) const {
    auto it = seen.find({st.st_dev, st.st_ino});
    if (it == seen.end()) return nullptr;
    const struct stat& was = it->second.st;
    const bool same = was.st_size == st.st_size && was.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                      was.st_mtim.tv_nsec == st.st_mtim.tv_nsec && was.st_ctim.tv_sec == st.st_ctim.tv_sec &&
                      was.st_ctim.tv_nsec == st.st_ctim.tv_nsec && it->second.size_limit == size_limit;
    return same ? &it->second : nullptr;
  }
  // `bytes`: what built the list, when it was had (`read`).
  void remember(const struct stat& st, std::uint64_t size_limit, bool read, std::string bytes, std::uint64_t root_built,
                bool no_list) {
    if (read && kept_built + root_built > limit) return;
    if (read) kept_built += root_built;
    if (!read) bytes.clear();
    seen.insert_or_assign(std::pair{st.st_dev, st.st_ino}, Seen{st, size_limit, std::move(bytes), read, no_list});
  }
};

namespace {

thread_local PropertyListReadOnce::Kept* t_read_once = nullptr;

// The checked parse, answering what libplist built (about) for the list.
// `no_list`, when given, is set when the bytes were had whole and hold no property list
// (nothing, or neither XML nor binary list), as opposed to a list refused for a limit or
// the command's bound.
PlistNode parse_counted(std::string_view bytes, std::uint64_t size_limit, std::uint64_t& built,
                        bool* no_list = nullptr) {
  built = 0;
  if (no_list) *no_list = false;
  if (bytes.empty()) {
    if (no_list) *no_list = true;
    return nullptr;
  }
  if (bytes.size() > size_limit || bytes.size() > UINT32_MAX) return nullptr;
  PropertyListReadOnce::Kept* command = t_read_once;
  if (command && command->spent()) return nullptr;
  Scan scan;
  bool fits = false;
  std::optional<std::string> xml;
  if (bytes.starts_with(kBinaryMagic)) {
    // Twice the list's own length, for a long one: what a list of a few kilobytes may
    // build stays within the floor.
    const std::uint64_t build_limit = std::max<std::uint64_t>(kPropertyListBuildLimit, 2 * bytes.size());
    fits = scan_binary(bytes, kPropertyListDepthLimit, kPropertyListObjectLimit, build_limit, scan);
  } else {
    xml = property_list_xml_text(bytes);
    fits = xml && xml->size() <= UINT32_MAX &&
           scan_xml(*xml, kPropertyListDepthLimit, kPropertyListObjectLimit, kPropertyListEntityWorkLimit,
                    kPropertyListRepeatedKeyLimit, scan);
  }
  if (no_list) *no_list = !fits && !scan.past_limit;
  if (command && (!fits || !command->take(scan.built))) {
    // A list refused was still read and checked; one past what is left spends the rest.
    command->charge(std::max<std::uint64_t>(bytes.size(), scan.built));
    return nullptr;
  }
  if (!fits) return nullptr;
  plist_t root = nullptr;
  if (xml)
    plist_from_xml(xml->data(), static_cast<std::uint32_t>(xml->size()), &root);
  else
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (root) built = scan.built;
  else if (no_list) *no_list = true;  // within every limit, and still no list
  return PlistNode(root);
}

// The list that bytes parse_counted took built then, built again the same way: they were
// checked and counted then.
PlistNode parse_again(std::string_view bytes) {
  plist_t root = nullptr;
  if (bytes.starts_with(kBinaryMagic)) {
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  } else if (const auto xml = property_list_xml_text(bytes)) {
    plist_from_xml(xml->data(), static_cast<std::uint32_t>(xml->size()), &root);
  }
  return PlistNode(root);
}

}  // namespace

PlistNode parse_property_list(std::string_view bytes, std::uint64_t size_limit) {
  std::uint64_t built = 0;
  return parse_counted(bytes, size_limit, built);
}

PropertyListReadOnce::PropertyListReadOnce() {
  if (t_read_once) return;
  kept_ = std::make_unique<Kept>();
  if (const std::uint64_t limit = g_work_limit_for_tests.load()) kept_->limit = limit;
  t_read_once = kept_.get();
}

PropertyListReadOnce::~PropertyListReadOnce() {
  if (kept_) t_read_once = nullptr;
}

std::size_t PropertyListReadOnce::kept_lists() const {
  if (!kept_) return 0;
  std::size_t n = 0;
  for (const auto& [key, seen] : kept_->seen) n += seen.read;
  return n;
}

void limit_property_list_work_for_tests(std::optional<std::uint64_t> bytes) {
  g_work_limit_for_tests.store(bytes.value_or(0));
}

bool property_list_work_left() { return !t_read_once || !t_read_once->spent(); }

PropertyListFile read_property_list(const std::string& path, std::uint64_t size_limit) {
  return read_property_list_at(AT_FDCWD, path, path, size_limit);
}

PropertyListFile read_property_list_at(int dir_fd, const std::string& rel, const std::string& path,
                                       std::uint64_t size_limit) {
  auto file = OutsideFile::open_at(dir_fd, rel.c_str(), size_limit);
  if (!file) {
    // "No such file" is an answer (not a link that leads nowhere). Any other refusal leaves
    // what stands there unread, a folder or a pipe where the list belongs too: what it would
    // say is not had, as with a file that cannot be opened.
    const int e = file.error();
    return {is_no_such_file(path, e) ? ListReading::absent : ListReading::not_read, nullptr};
  }
  auto answer = [](PlistNode root, bool no_list = false) {
    return PropertyListFile{root ? ListReading::read : no_list ? ListReading::no_list : ListReading::not_read,
                            std::move(root)};
  };
  PropertyListReadOnce::Kept* kept = t_read_once;
  // The file as it was checked when opened: met before when it is the same one, unchanged.
  const struct stat& st = file->status();
  if (kept) {
    if (const auto* seen = kept->find(st, size_limit))
      return answer(seen->read ? parse_again(seen->bytes) : PlistNode(), seen->no_list);
  }
  // Once the command's bound is spent, the lists it has not met are not even read.
  if (!property_list_work_left()) return answer(nullptr);
  auto bytes = file->read_all();
  if (!bytes) return answer(nullptr);
  std::uint64_t built = 0;
  bool no_list = false;
  PlistNode root = parse_counted(*bytes, size_limit, built, &no_list);
  if (kept) kept->remember(st, size_limit, root != nullptr, std::move(*bytes), built, no_list);
  return answer(std::move(root), no_list);
}

PlistNode read_property_list_file(const std::string& path, std::uint64_t size_limit) {
  return read_property_list(path, size_limit).root;
}

PropertyListOwnBudget::PropertyListOwnBudget() : kept_(std::make_unique<PropertyListReadOnce::Kept>()), outer_(t_read_once) {
  if (const std::uint64_t limit = g_work_limit_for_tests.load()) kept_->limit = limit;
  t_read_once = kept_.get();
}

PropertyListOwnBudget::~PropertyListOwnBudget() { t_read_once = outer_; }

}  // namespace nimbra

/*
 * Reads the update manifest's JSON text into a Release, or into nothing when the offered version
 * is not newer than the running one. read_manifest first checks the document's shape: a string
 * version, optional text notes, an optional RFC 3339 pub_date and a platforms object. It then asks
 * version_is_newer about the version, and only for a newer one looks up the entry for `target`, so
 * a same or older manifest needs no entry for this system. is_rfc3339 and is_https_url are small
 * scanners that read character by character. update_info_json turns a Release into the check
 * command's answer, with null for absent notes or date.
 */
#include "host/commands/updater_manifest.h"

#include <cctype>

#include "host/commands/updater_version.h"

namespace nimbra::host {
namespace {

// Checks the bound before reading any character, so callers may pass any position; a count of zero
// passes whenever pos is within or at the end of `s`.
bool digits_at(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t i = pos; i < pos + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Reads no bounds and checks no digits; callers first prove both with digits_at. For "07" at pos
// it gives 0*10+7 = 7.
int two(std::string_view s, std::size_t pos) { return (s[pos] - '0') * 10 + (s[pos + 1] - '0'); }

// Empty text counts as only white space, so notes of "" are dropped like "  \n\t ".
bool only_space(std::string_view s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Checks the date and time fields at fixed offsets, because they always have the same width. A
// length of 20 is the shortest valid form, "YYYY-MM-DDTHH:MM:SSZ", and it is checked before any
// index above 4. The date and time separator may be 'T', 't' or a space.
bool is_rfc3339(std::string_view s) {
  // full-date "T" partial-time time-offset
  if (!digits_at(s, 0, 4) || s.size() < 20 || s[4] != '-' || !digits_at(s, 5, 2) || s[7] != '-' ||
      !digits_at(s, 8, 2) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits_at(s, 11, 2) ||
      s[13] != ':' || !digits_at(s, 14, 2) || s[16] != ':' || !digits_at(s, 17, 2))
    return false;
  int month = two(s, 5), day = two(s, 8), hour = two(s, 11), minute = two(s, 14), second = two(s, 17);
  // Ranges only: the day is not checked against its month, so "02-31" passes, and a second of 60
  // is allowed. Hours and minutes cannot be negative, since two digits always give 0..99.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  std::size_t pos = 19;
  // An optional fraction must have at least one digit, so "17:46:15.Z" fails here.
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == start) return false;
  }
  // A zone is required: "2026-12-13T17:46:15" ends at pos 19 and fails.
  if (pos >= s.size()) return false;
  // 'Z' must be the last character, so "...Zjunk" fails.
  if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  // The offset must be exactly "+HH:MM" and end the text. "+0200" is five characters, so pos+6 is
  // past the end and the text is refused.
  if (pos + 6 != s.size() || !digits_at(s, pos + 1, 2) || s[pos + 3] != ':' || !digits_at(s, pos + 4, 2)) return false;
  return two(s, pos + 1) <= 23 && two(s, pos + 4) <= 59;
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#' && first != '@';
}

// The shape checks come before the version check, so a malformed manifest fails even when it
// offers nothing newer.
Result<std::optional<Release>, std::string> read_manifest(std::string_view text, std::string_view current_version,
                                                          std::string_view target) {
  auto parsed = parse_json(text);
  if (!parsed) return err("the update manifest is not valid JSON: " + parsed.error());
  const Json& doc = *parsed;
  if (!doc.is_object()) return err(std::string("the update manifest is not a JSON object"));

  // Only the JSON type is checked here; whether the text is a semantic version is left to
  // version_is_newer.
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string())
    return err(std::string("the update manifest has no version"));
  auto notes = doc.find("notes");
  // A missing or null field is allowed; any other non-string value, such as ["a"], fails.
  if (notes != doc.end() && !notes->is_null() && !notes->is_string())
    return err(std::string("the update manifest's notes are not text"));
  auto date = doc.find("pub_date");
  if (date != doc.end() && !date->is_null() && !(date->is_string() && is_rfc3339(date->get<std::string>())))
    return err(std::string("the update manifest's pub_date is not an RFC 3339 date"));
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return err(std::string("the update manifest has no platforms"));

  // An error from version_is_newer, for example on "v1.0.0", is passed through with its own text.
  auto newer = version_is_newer(version->get<std::string>(), current_version);
  if (!newer) return err(newer.error());
  // A success with an empty optional, not an error; the platforms object is not searched.
  if (!*newer) return std::optional<Release>();

  // The key must equal `target` exactly; entries for other systems are never looked at.
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end())
    return err("the update manifest has no entry for this system (" + std::string(target) + ")");
  if (!entry->is_object()) return err("the update manifest's entry for " + std::string(target) + " is not an object");
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string())
    return err("the update manifest's entry for " + std::string(target) + " has no url");
  if (signature == entry->end() || !signature->is_string())
    return err("the update manifest's entry for " + std::string(target) + " has no signature");
  // The HTTPS check runs only on the entry that would be downloaded.
  if (!is_https_url(url->get<std::string>()))
    return err("the update's download address is not HTTPS: " + url->get<std::string>());

  Release release;
  release.version = version->get<std::string>();
  release.current_version = std::string(current_version);
  // The notes are kept as given when they have any visible character; otherwise they stay absent.
  if (notes != doc.end() && notes->is_string() && !only_space(notes->get<std::string>()))
    release.notes = notes->get<std::string>();
  if (date != doc.end() && date->is_string()) release.date = date->get<std::string>();
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return std::optional<Release>(std::move(release));
}

// Always gives all four keys, in the order set here, with null standing for absent notes or date.
Json update_info_json(const Release& release) {
  Json out = Json::object();
  out["version"] = release.version;
  out["current_version"] = release.current_version;
  out["notes"] = release.notes ? Json(*release.notes) : Json(nullptr);
  out["date"] = release.date ? Json(*release.date) : Json(nullptr);
  return out;
}

}  // namespace nimbra::host

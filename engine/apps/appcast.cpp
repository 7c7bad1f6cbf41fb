/*
 * Fetches a Sparkle update feed with the system's curl and picks its newest item by scanning the
 * text as plain substrings, with no XML parsing. read_appcast cuts the feed into slices from
 * "<item" to "</item>" and skips any item that has a sparkle:channel element. For each remaining
 * item, item_version takes each version from a child element or, failing that, from the enclosure
 * tag's attribute. element_text and tag_attribute are the two substring searches used for this.
 * parse_appcast joins any FetchFeed, such as fetch_appcast, to the reader.
 */
#include "engine/apps/appcast.h"

#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/core/version_order.h"

namespace nimbra {
namespace {

constexpr std::string_view kHttps = "https://";

// An element wins over the enclosure attribute of the same name even when it is empty:
// "<sparkle:version></sparkle:version>" gives an empty string, and the attribute is never
// consulted.
std::optional<std::string> item_version(std::string_view item, std::optional<std::string_view> enclosure,
                                        std::string_view name) {
  if (auto text = element_text(item, name)) return text;
  if (enclosure) return tag_attribute(*enclosure, name);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> element_text(std::string_view text, std::string_view tag) {
  // The open tag must be written exactly, with no attributes or spaces, so "<tag a='1'>" is not
  // found; only the first "<tag>" in the text counts.
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const auto begin = text.find(open);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto from = begin + open.size();
  // The close is searched only after the open, so a "</tag>" that comes before "<tag>" is passed
  // over.
  const auto end = text.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(trim(text.substr(from, end - from)));
}

std::optional<std::string> tag_attribute(std::string_view tag_text, std::string_view name) {
  const std::string marker = std::string(name) + "=";
  const auto at = tag_text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto quote_at = at + marker.size();
  // A marker at the very end of the text leaves no room for a quote.
  if (quote_at >= tag_text.size()) return std::nullopt;
  const char quote = tag_text[quote_at];
  // The quote must follow "=" directly, so `name = "x"` gives nothing.
  if (quote != '"' && quote != '\'') return std::nullopt;
  // The value ends at the next quote of the same kind, so the other kind may appear inside:
  // name="it's" gives it's.
  const auto end = tag_text.find(quote, quote_at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(tag_text.substr(quote_at + 1, end - quote_at - 1));
}

std::optional<std::string> fetch_appcast(const std::string& url) {
  if (url.size() < kHttps.size() || !url.starts_with(kHttps)) return std::nullopt;
  // "--disable" must come first: without it curl obeys a ".curlrc" in the home folder,
  // whose trace, output, header or cookie files could be anywhere. It writes nothing of
  // its own (the feed comes on standard output), so it may write nowhere where the system
  // can hold it so.
  CommandSpec curl{system_path(tools::curl),
                   {"--disable", "-fsSL", "--proto", "=https", "--max-time", "8", "--max-filesize", "3000000", "-A",
                    "NimbraPro-UpdateCheck", "--", url},
                   {},
                   {}};
  curl.writes = CommandSpec::WriteLimit{.folders = {}, .required = false, .starts = {}};
  // curl gives up after 8 s itself; this only covers a curl that never does.
  auto run = run_to_exit(curl, std::chrono::seconds(30));
  // A failed run gives nothing rather than a partial feed, for example -f's exit on an HTTP error
  // or a hit time or size limit.
  if (!run || !run->success()) return std::nullopt;
  return lossy_utf8(run->out);
}

std::optional<AppcastAnswer> read_appcast(std::string_view feed) {
  std::optional<AppcastAnswer> best;
  std::string best_key;
  std::size_t pos = 0;
  while ((pos = feed.find("<item", pos)) != std::string_view::npos) {
    const auto close = feed.find("</item>", pos);
    // The slice ends just past the 7-character "</item>", or at the feed's end when no close
    // follows. For "<item>A</item>" the close is at 7, so end is 14 and the slice is the whole
    // text. Searching on from end keeps slices from overlapping.
    const std::size_t end = close == std::string_view::npos ? feed.size() : close + 7;
    const std::string_view item = feed.substr(pos, end - pos);
    pos = end;

    // Any channel, whatever its name, excludes the item, so only items of the default channel are
    // ranked.
    if (element_text(item, "sparkle:channel")) continue;
    std::optional<std::string_view> enclosure;
    if (const auto e = item.find("<enclosure"); e != std::string_view::npos) {
      const auto gt = item.find('>', e);
      // The enclosure view stops before its '>' (or at the item's end), so attributes of later
      // tags are not searched.
      enclosure = item.substr(e, (gt == std::string_view::npos ? item.size() : gt) - e);
    }
    AppcastAnswer answer{item_version(item, enclosure, "sparkle:shortVersionString"),
                         item_version(item, enclosure, "sparkle:version")};
    if (!answer.short_version && !answer.version) continue;
    // The build version ranks the item when present; only an item without one is ranked by its
    // short version.
    std::string key = answer.version ? *answer.version : *answer.short_version;
    // Only a strictly greater key replaces the best, so among equal keys the first item stays.
    // With keys "100", "120", "120", the second item wins.
    if (!best || compare_versions(key, best_key) > 0) {
      best = std::move(answer);
      best_key = std::move(key);
    }
  }
  return best;
}

std::optional<AppcastAnswer> parse_appcast(const FetchFeed& fetch, const std::string& url) {
  // A failed fetch and a feed with no usable item both give nothing, so callers cannot tell the
  // two apart.
  auto feed = fetch(url);
  if (!feed) return std::nullopt;
  return read_appcast(*feed);
}

}  // namespace nimbra

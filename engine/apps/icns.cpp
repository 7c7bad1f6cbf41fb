/*
 * Implements the ICNS reader declared in icns.h. read_icns_index walks the 8-byte element headers
 * through a ByteSource and keeps the first element of each type listed in kTypes. choose_icns_type
 * scans that same table to pick an element. decode_icns_icon then either unpacks a 24-bit element
 * together with its mask through unpack_icns_rgb, or passes PNG data to decode_png_rgba. Every
 * read is capped by the source size or by a limit for the type, so an element's stated length
 * never sizes an allocation unchecked.
 */
#include "engine/apps/icns.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/core/outside_file.h"

namespace nimbra {
namespace {

// One row of kTypes: the type code, its pixel side, and for the packed RGB types the mask type
// their alpha must come from.
struct TypeRow {
  std::uint32_t type;
  std::uint32_t width;
  std::uint32_t mask;  // the RGB types' mask type; 0 for the others
  bool is_mask;
};

// The recognised element types in the order the icon choice uses.
constexpr std::array<TypeRow, 19> kTypes{{
    {icns_type("is32"), 16, icns_type("s8mk"), false},
    {icns_type("s8mk"), 16, 0, true},
    {icns_type("il32"), 32, icns_type("l8mk"), false},
    {icns_type("l8mk"), 32, 0, true},
    {icns_type("ih32"), 48, icns_type("h8mk"), false},
    {icns_type("h8mk"), 48, 0, true},
    {icns_type("it32"), 128, icns_type("t8mk"), false},
    {icns_type("t8mk"), 128, 0, true},
    {icns_type("icp4"), 16, 0, false},
    {icns_type("ic11"), 32, 0, false},
    {icns_type("icp5"), 32, 0, false},
    {icns_type("ic12"), 64, 0, false},
    {icns_type("icp6"), 64, 0, false},
    {icns_type("ic07"), 128, 0, false},
    {icns_type("ic13"), 256, 0, false},
    {icns_type("ic08"), 256, 0, false},
    {icns_type("ic14"), 512, 0, false},
    {icns_type("ic09"), 512, 0, false},
    {icns_type("ic10"), 1024, 0, false},
}};

// No valid PNG of at most 1024 x 1024 RGBA comes near this; a larger element is hostile.
constexpr std::uint32_t kMaxPngElement = 32u << 20;
// Size of FileBytes' read-ahead window; reads larger than half of it skip the window.
constexpr std::size_t kWindow = 64 * 1024;

// Linear lookup in kTypes; nullptr for a type not in the table, which is how unrecognised elements
// are ignored.
const TypeRow* row_of(std::uint32_t type) {
  for (const auto& row : kTypes)
    if (row.type == type) return &row;
  return nullptr;
}

// Big-endian 32-bit value, the byte order of every ICNS header field.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// True when the data starts with either JPEG 2000 signature (the boxed file form or the bare
// codestream), which this reader does not decode.
bool is_jpeg2000(std::span<const std::uint8_t> d) {
  static constexpr std::uint8_t kBox[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static constexpr std::uint8_t kStream[4] = {0xFF, 0x4F, 0xFF, 0x51};
  return (d.size() >= 12 && std::memcmp(d.data(), kBox, 12) == 0) ||
         (d.size() >= 4 && std::memcmp(d.data(), kStream, 4) == 0);
}

// Reads at most `limit` bytes of the element; a longer element is cut at the limit rather than
// refused, and a read past the source's end gives nothing.
std::optional<std::vector<std::uint8_t>> read_data(const ByteSource& bytes, const IcnsElement& e, std::uint32_t limit) {
  std::vector<std::uint8_t> data(std::min(e.data_length, limit));
  if (!bytes.read(e.data_offset, data)) return std::nullopt;
  return data;
}

// Builds RGBA from a packed RGB element and its 8-bit mask. The caller has made sure both types
// are in the index, because .at throws otherwise. Worked size for it32: n = 128*128 = 16384, so
// plain ARGB data is 65536 bytes and the read limit is 16384*5+64 = 81984.
std::optional<RgbaImage> decode_rgb_element(const ByteSource& bytes, const IcnsIndex& index, const TypeRow& row) {
  const std::size_t n = static_cast<std::size_t>(row.width) * row.width;
  const IcnsElement& element = index.first_of_type.at(row.type);
  const IcnsElement& mask = index.first_of_type.at(row.mask);
  // Packed data never grows past 129/128 of the plain 4-byte form.
  auto data = read_data(bytes, element, static_cast<std::uint32_t>(n * 5 + 64));
  if (!data) return std::nullopt;
  std::span<const std::uint8_t> channels(*data);
  // The 128-pixel element starts with four zero bytes.
  if (row.type == icns_type("it32") && channels.size() >= 4 && be32(channels.data()) == 0) channels = channels.subspan(4);
  // unpack_icns_rgb takes data of exactly 4*n bytes as plain ARGB; any other length is treated as
  // packed.
  auto rgb = unpack_icns_rgb(channels, n);
  if (!rgb) return std::nullopt;
  // A mask shorter than one byte per pixel is refused. A longer one is cut to n bytes by the read
  // below.
  if (mask.data_length < n) return std::nullopt;
  auto alpha = read_data(bytes, mask, static_cast<std::uint32_t>(n));
  if (!alpha) return std::nullopt;
  // The colour channels come from the RGB element and the alpha byte from the mask, pixel by
  // pixel.
  RgbaImage image{row.width, row.width, std::vector<std::uint8_t>(n * 4)};
  for (std::size_t i = 0; i < n; ++i) {
    image.pixels[i * 4 + 0] = (*rgb)[i * 3 + 0];
    image.pixels[i * 4 + 1] = (*rgb)[i * 3 + 1];
    image.pixels[i * 4 + 2] = (*rgb)[i * 3 + 2];
    image.pixels[i * 4 + 3] = (*alpha)[i];
  }
  return image;
}

}  // namespace

bool MemoryBytes::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // This form of the bounds check cannot overflow: offset is checked against the size first, then
  // the length against what is left.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.data() + offset, out.size(), out.data());
  return true;
}

// When OutsideFile::open refuses the path, fd_ stays -1; is_open is then false and every read
// fails.
FileBytes::FileBytes(const std::string& path) {
  auto file = OutsideFile::open(path, kIcnsSizeLimit);
  if (!file) return;
  size_ = file->size();
  fd_ = file->release();
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileBytes::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // The same overflow-free bounds check as MemoryBytes, plus a refusal when no file is open.
  if (fd_ < 0 || offset > size_ || out.size() > size_ - offset) return false;
  // pread may return fewer bytes than asked, so it loops. EINTR is retried, and an error or end of
  // file (0) fails the read.
  auto pread_all = [this](std::uint64_t at, std::uint8_t* dst, std::size_t n) {
    while (n > 0) {
      ssize_t got = reads::pread(fd_, dst, n, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      at += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  };
  // A large read such as element data bypasses the window and does not replace it.
  if (out.size() > kWindow / 2) return pread_all(offset, out.data(), out.size());
  // Element headers are small reads one after the other: serve them from a window.
  if (window_.empty() || offset < window_at_ || offset + out.size() > window_at_ + window_.size()) {
    // The window is refilled starting at the request's offset, cut at the file's end. The request
    // is at most 32 KiB and lies within the file, so the new window always covers it.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - offset));
    window_.resize(n);
    window_at_ = offset;
    if (!pread_all(offset, window_.data(), n)) {
      window_.clear();
      return false;
    }
  }
  // The request lies inside the window here, either from an earlier fill or the one just made.
  std::copy_n(window_.data() + (offset - window_at_), out.size(), out.data());
  return true;
}

std::uint32_t icns_type_width(std::uint32_t type) {
  const TypeRow* row = row_of(type);
  return row ? row->width : 0;
}

// Each element header is an 8-byte type and length; the length counts the header, so the data is
// length - 8 bytes at offset + 8.
std::optional<IcnsIndex> read_icns_index(const ByteSource& bytes, std::string* reason) {
  auto fail = [reason](const char* why) -> std::optional<IcnsIndex> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  std::uint8_t header[8];
  if (!bytes.read(0, header)) return fail("short read");
  if (std::memcmp(header, "icns", 4) != 0) return fail("not an icns file (wrong magic literal)");
  // The total comes from the container header, not from the file. Elements are walked while the
  // offset is below it, and each element is also checked against the real size.
  const std::uint64_t total = be32(header + 4);
  IcnsIndex index;
  std::uint64_t offset = 8;
  while (offset < total) {
    if (!bytes.read(offset, header)) return fail("short read");
    const std::uint32_t type = be32(header);
    const std::uint32_t length = be32(header + 4);
    // A length under 8 could not hold its own header; a length of 0 would also make the loop spin
    // forever.
    if (length < 8) return fail("invalid element length");
    // Checked before anything of the element is read, so a huge claimed length in a small file
    // fails here.
    if (offset + length > bytes.size()) return fail("short read");
    // emplace does not overwrite, so a repeated type keeps its first element.
    if (row_of(type)) index.first_of_type.emplace(type, IcnsElement{type, offset + 8, length - 8});
    offset += length;
  }
  return index;
}

// Walks kTypes in table order, not by size. For {icp6, it32, t8mk}, it32 (128) is met before icp6
// (64) and wins. With only types under 64 present, the last one met in table order is returned.
std::optional<std::uint32_t> choose_icns_type(const IcnsIndex& index) {
  std::optional<std::uint32_t> last;
  for (const auto& row : kTypes) {
    // Mask types are never chosen on their own.
    if (row.is_mask || !index.first_of_type.count(row.type)) continue;
    // A packed RGB type counts only when its mask is also present.
    if (row.mask && !index.first_of_type.count(row.mask)) continue;
    if (row.width >= 64) return row.type;
    last = row.type;
  }
  return last;
}

std::optional<std::vector<std::uint8_t>> unpack_icns_rgb(std::span<const std::uint8_t> data,
                                                         std::size_t pixel_count) {
  // When the data run out before all three channels are filled, nothing is returned.
  std::vector<std::uint8_t> rgb(pixel_count * 3);
  // Exactly 4 bytes per pixel is read as ARGB: byte 0 of each pixel (alpha) is skipped and bytes 1
  // to 3 are copied.
  if (data.size() == pixel_count * 4) {  // plain ARGB
    for (std::size_t i = 0; i < pixel_count; ++i)
      for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = data[i * 4 + 1 + c];
    return rgb;
  }
  // Each channel on its own: a control byte below 0x80 copies that many + 1 bytes, one
  // from 0x80 repeats the next byte (control - 125) times. Runs past the channel's end are cut.
  std::size_t pos = 0;
  // Channels are stored one after the other (all red, then all green, then all blue), each filled
  // up to pixel_count before the next one starts.
  for (int c = 0; c < 3; ++c) {
    std::size_t filled = 0;
    while (filled < pixel_count) {
      if (pos >= data.size()) return std::nullopt;
      const std::uint8_t control = data[pos++];
      if (control & 0x80) {
        if (pos >= data.size()) return std::nullopt;
        const std::uint8_t value = data[pos++];
        // Control 0x80 gives a run of 3 and 0xFF a run of 130. A run longer than what is left of
        // the channel is cut.
        std::size_t count = std::min<std::size_t>(control - 125u, pixel_count - filled);
        for (std::size_t k = 0; k < count; ++k) rgb[(filled + k) * 3 + c] = value;
        filled += count;
      } else {
        std::size_t count = control + 1u;
        // A literal must be wholly present; its bytes past the channel's end are skipped but still
        // consumed.
        if (count > data.size() - pos) return std::nullopt;
        std::size_t used = std::min(count, pixel_count - filled);
        for (std::size_t k = 0; k < used; ++k) rgb[(filled + k) * 3 + c] = data[pos + k];
        pos += count;
        filled += used;
      }
    }
  }
  return rgb;
}

// Index, then choice, then decoding; a failure at any step gives nothing.
std::optional<RgbaImage> decode_icns_icon(const ByteSource& bytes) {
  auto index = read_icns_index(bytes);
  if (!index) return std::nullopt;
  auto type = choose_icns_type(*index);
  if (!type) return std::nullopt;
  // The chosen type always comes from kTypes, so the lookup cannot be null.
  const TypeRow& row = *row_of(*type);
  // A type with a mask is decoded as packed RGB; all others are decoded as PNG.
  if (row.mask) return decode_rgb_element(bytes, *index, row);
  const IcnsElement& element = index->first_of_type.at(row.type);
  // A PNG element over the cap is refused outright rather than cut.
  if (element.data_length > kMaxPngElement) return std::nullopt;
  auto data = read_data(bytes, element, kMaxPngElement);
  // A JPEG 2000 element gives nothing; no smaller element is tried instead.
  if (!data || is_jpeg2000(*data)) return std::nullopt;
  // The width of the row is passed on to decode_png_rgba; the tests show that a PNG whose size
  // differs from its type's is refused.
  return decode_png_rgba(*data, row.width);
}

}  // namespace nimbra

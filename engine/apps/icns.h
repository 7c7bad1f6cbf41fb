// Reads Apple Icon Image (ICNS) files: the element index, the choice of the element an
// icon is made from (the smallest of at least 64 pixels), and its decoding to RGBA
// (run-length packed RGB channels with their 8-bit mask, or PNG). Hostile files end in
// "no image", never in a crash or an allocation their lengths ask for.
//
//   FileBytes file(path);
//   auto image = decode_icns_icon(file);          // std::optional<RgbaImage>
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/apps/icon_image.h"

namespace nimbra {

// Random access to the bytes of an ICNS file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at `offset`; false when they are not all there.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Far above any icon file (a full set of sizes is a few megabytes).
inline constexpr std::uint64_t kIcnsSizeLimit = 64ull << 20;

// An open file read on demand with a small read-ahead window for element headers. Not open
// for anything but a regular file of at most kIcnsSizeLimit bytes.
class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(const std::string& path);
  ~FileBytes() override;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  bool is_open() const { return fd_ >= 0; }
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable std::vector<std::uint8_t> window_;
  mutable std::uint64_t window_at_ = 0;
};

constexpr std::uint32_t icns_type(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

struct IcnsElement {
  std::uint32_t type = 0;
  std::uint64_t data_offset = 0;  // after the 8-byte element header
  std::uint32_t data_length = 0;
};

// The first element of every recognised type, or the reason the container is unreadable:
// "not an icns file (wrong magic literal)", "invalid element length" or "short read".
struct IcnsIndex {
  std::map<std::uint32_t, IcnsElement> first_of_type;
};
std::optional<IcnsIndex> read_icns_index(const ByteSource& bytes, std::string* reason = nullptr);

// The type an icon is made from: the first available type (masks never; RGB types only with
// their mask) of at least 64 pixels in table order, else the last available one.
std::optional<std::uint32_t> choose_icns_type(const IcnsIndex& index);

// The pixel width of a recognised type; 0 for any other.
std::uint32_t icns_type_width(std::uint32_t type);

// Unpacks the three run-length packed (or plain ARGB) colour channels of a 24-bit element
// into `pixel_count` RGB triples; nothing when the data run out first.
std::optional<std::vector<std::uint8_t>> unpack_icns_rgb(std::span<const std::uint8_t> data,
                                                         std::size_t pixel_count);

// Reads the container, chooses the element and decodes it; nothing for any failure.
std::optional<RgbaImage> decode_icns_icon(const ByteSource& bytes);

}  // namespace nimbra

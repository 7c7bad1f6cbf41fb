// Build-time generator of the embedded interface: compresses every file of the web build
// with Brotli, computes the SHA-256 digests of the scripts, finds a perfect-hash seed over
// the URL paths and draws the two built-in icons. Writes one C++ source file.
//
//   asset_pack <web build folder> <output .cpp>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/shell/asset_hash.h"

namespace fs = std::filesystem;

namespace {

struct Packed {
  std::string key;
  std::string stream;
  std::size_t size = 0;  // decoded
  std::string digest;  // scripts only
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + p.string());
  return s.str();
}

std::string brotli(const std::string& data) {
  size_t out_len = BrotliEncoderMaxCompressedSize(data.size());
  if (out_len == 0) out_len = data.size() + 1024;
  std::string out(out_len, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_len,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(out_len);
  return out;
}

std::string sha256_source(const std::string& data) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// --- icons ---------------------------------------------------------------------------

constexpr int kSide = 32;
using Rgba = std::array<uint8_t, kSide * kSide * 4>;

// Coverage of the icon's shapes at one point, in a 0..1 square.
bool in_ring(double x, double y) {
  double d = std::hypot(x - 0.5, y - 0.5);
  return d <= 0.46 && d >= 0.37;
}
bool in_leaf(double x, double y) {
  // A vesica along the rising diagonal: inside two circles offset across its axis.
  const double r = 0.27, off = 0.17, n = 0.70710678;
  double d1 = std::hypot(x - (0.5 + off * n), y - (0.5 + off * n));
  double d2 = std::hypot(x - (0.5 - off * n), y - (0.5 - off * n));
  return d1 <= r && d2 <= r;
}

template <class Paint>
Rgba draw(Paint paint) {
  Rgba px{};
  const int ss = 4;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          double u = (x + (sx + 0.5) / ss) / kSide, v = (y + (sy + 0.5) / ss) / kSide;
          std::array<double, 4> c = paint(u, v);
          acc[0] += c[0] * c[3];
          acc[1] += c[1] * c[3];
          acc[2] += c[2] * c[3];
          acc[3] += c[3];
        }
      uint8_t* p = &px[(y * kSide + x) * 4];
      double a = acc[3] / (ss * ss);
      for (int i = 0; i < 3; ++i) p[i] = a > 0 ? uint8_t(std::lround(acc[i] / acc[3] * 255)) : 0;
      p[3] = uint8_t(std::lround(a * 255));
    }
  return px;
}

// Black shapes on transparent: the system tints it for the menu bar.
Rgba tray_icon() {
  return draw([](double u, double v) -> std::array<double, 4> {
    return {0, 0, 0, (in_ring(u, v) || in_leaf(u, v)) ? 1.0 : 0.0};
  });
}

// The window icon: light tile, blue ring, green leaf.
Rgba window_icon() {
  return draw([](double u, double v) -> std::array<double, 4> {
    if (in_leaf(u, v)) return {0.16, 0.66, 0.36, 1};
    if (in_ring(u, v)) return {0.15, 0.45, 0.95, 1};
    double dx = std::max(std::abs(u - 0.5) - 0.38, 0.0), dy = std::max(std::abs(v - 0.5) - 0.38, 0.0);
    if (std::hypot(dx, dy) <= 0.1) return {0.95, 0.96, 0.98, 1};
    return {0, 0, 0, 0};
  });
}

uint32_t crc32(const std::string& s) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

void put_be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put_be32(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put_be32(png, crc32(body));
}

// PNG with stored (uncompressed) deflate blocks: small enough for a 32 x 32 icon.
std::string encode_png(const Rgba& px) {
  std::string raw;
  for (int y = 0; y < kSide; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(&px[y * kSide * 4]), kSide * 4);
  }
  std::string z = "\x78\x01";
  for (size_t pos = 0; pos < raw.size();) {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(char(n & 0xff));
    z.push_back(char(n >> 8));
    z.push_back(char(~n & 0xff));
    z.push_back(char((~n >> 8) & 0xff));
    z.append(raw, pos, n);
    pos += n;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_be32(ihdr, kSide);
  put_be32(ihdr, kSide);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// --- output --------------------------------------------------------------------------

void write_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n ";
    out << ' ' << unsigned(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << " 0";
  out << "\n};\n";
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') q += '\\', q += char(c);
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      q += buf;
    } else q += char(c);
  }
  return q + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: asset_pack <web build folder> <output.cpp>\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const fs::path dir = argv[1];
  std::vector<Packed> files;
  try {
    if (fs::is_directory(dir)) {
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string key = "/" + fs::relative(e.path(), dir).generic_string();
        std::string data = read_all(e.path());
        Packed p{key, brotli(data), data.size(), {}};
        if (key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0) p.digest = sha256_source(data);
        files.push_back(std::move(p));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "asset_pack: " << e.what() << "\n";
    return 1;
  }
  std::sort(files.begin(), files.end(), [](const Packed& a, const Packed& b) { return a.key < b.key; });

  // Smallest power-of-two table, then the first seed that puts every key in its own slot.
  size_t slots = 1;
  while (slots < files.size()) slots <<= 1;
  uint32_t seed = 0;
  std::vector<int> table;
  for (;; ++seed) {
    table.assign(slots, -1);
    bool clash = false;
    for (size_t i = 0; i < files.size() && !clash; ++i) {
      size_t s = nimbra::asset_hash(files[i].key, seed) & (slots - 1);
      clash = table[s] >= 0;
      table[s] = int(i);
    }
    if (!clash) break;
    if (seed > 10000000) {
      slots <<= 1;
      seed = 0;
    }
  }

  std::ostringstream out;
  out << "// Generated by asset_pack from the web build. Do not edit.\n"
      << "#include \"host/shell/generated_assets.h\"\n\nnamespace nimbra::generated {\nnamespace {\n";
  for (size_t i = 0; i < files.size(); ++i) write_bytes(out, "stream" + std::to_string(i), files[i].stream);
  out << "}  // namespace\n\n";
  out << "const EmbeddedAsset embedded_assets[] = {\n";
  for (size_t i = 0; i < files.size(); ++i)
    out << "  {" << quoted(files[i].key) << ", " << files[i].key.size() << ", stream" << i << ", "
        << files[i].stream.size() << ", " << files[i].size << "},\n";
  if (files.empty()) out << "  {\"\", 0, nullptr, 0, 0},\n";
  out << "};\nconst std::size_t embedded_asset_count = " << files.size() << ";\n\n";
  out << "const std::uint32_t asset_hash_seed = " << seed << "u;\n";
  out << "const std::int16_t asset_slots[] = {";
  for (int v : table) out << v << ", ";
  out << "};\nconst std::size_t asset_slot_count = " << slots << ";\n\n";
  out << "const char* const script_digests[] = {\n";
  size_t digests = 0;
  for (const auto& f : files)
    if (!f.digest.empty()) out << "  " << quoted(f.digest) << ",\n", ++digests;
  if (digests == 0) out << "  nullptr,\n";
  out << "};\nconst std::size_t script_digest_count = " << digests << ";\n\n";
  Rgba tray = tray_icon();
  Rgba win = window_icon();
  std::string png = encode_png(tray);
  write_bytes(out, "tray_icon_png", png);
  out << "const std::size_t tray_icon_png_len = " << png.size() << ";\n";
  write_bytes(out, "default_window_icon_rgba", std::string(reinterpret_cast<const char*>(win.data()), win.size()));
  out << "}  // namespace nimbra::generated\n";

  std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
  f << out.str();
  if (!f) {
    std::cerr << "asset_pack: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}

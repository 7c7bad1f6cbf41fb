/*
 * Tests the ICNS reader and the app-icon lookup built on it. Test files are put together by
 * icns_file_bytes. Packed elements come from libicns, a separate encoder, so unpack_icns_rgb is
 * checked against data it did not write. The hostile cases check each reason read_icns_index
 * gives, plus oversized PNG headers, short masks and files FileBytes must not open. The fixture
 * tests run app_icon_file, app_icon_base64, app_path_in and app_icon inside a temporary home and
 * system root.
 */
#include "engine/apps/icns.h"

extern "C" {  // the library's header has no C++ guard
#include <icns.h>
}

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/apps/app_icon.h"
#include "engine/apps/bundle_fixtures.h"

namespace nimbra {
namespace {

using testing::IcnsPart;
using testing::icns_file_bytes;

// A test picture whose channels all differ, so a swapped or shifted channel shows.
RgbaImage picture(std::uint32_t side) {
  RgbaImage img{side, side, std::vector<std::uint8_t>(side * side * 4)};
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = &img.pixels[(y * side + x) * 4];
      // Red rises with x and green with y; side must be at least 2, or side - 1 would be 0.
      p[0] = static_cast<std::uint8_t>(x * 255 / (side - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (side - 1));
      // Blue switches between 200 and 30 every 4 pixels, giving packed data both runs and
      // literals.
      p[2] = static_cast<std::uint8_t>((x / 4 + y / 4) % 2 ? 200 : 30);  // runs and changes
      // Left half opaque, right half half-transparent, so the mask shows up in the result.
      p[3] = static_cast<std::uint8_t>(x < side / 2 ? 255 : 128);
    }
  return img;
}

std::string png_of(const RgbaImage& img) { return encode_png_rgba(img).value(); }

// Element data written by libicns, an independent encoder of the packed form.
std::string libicns_element(const RgbaImage& img, icns_type_t type, bool mask) {
  icns_image_t image{};
  // libicns builds a mask from a one-channel image, so only the alpha bytes are copied in.
  if (mask) {  // masks are made from one 8-bit channel
    EXPECT_EQ(icns_init_image(img.width, img.height, 1, 8, &image), ICNS_STATUS_OK);
    for (std::size_t i = 0; i < std::size_t{img.width} * img.height; ++i) image.imageData[i] = img.pixels[i * 4 + 3];
  } else {
    EXPECT_EQ(icns_init_image(img.width, img.height, 4, 8, &image), ICNS_STATUS_OK);
    std::copy(img.pixels.begin(), img.pixels.end(), image.imageData);
  }
  icns_element_t* element = nullptr;
  int status = mask ? icns_new_element_from_mask(&image, type, &element)
                    : icns_new_element_from_image(&image, type, &element);
  EXPECT_EQ(status, ICNS_STATUS_OK) << type << (mask ? " mask" : "");
  // elementSize includes the 8-byte element header, so 8 is taken off to keep only the data bytes.
  std::string data(reinterpret_cast<const char*>(element->elementData), element->elementSize - 8);
  std::free(element);
  icns_free_image(&image);
  return data;
}

std::optional<RgbaImage> decode(const std::string& file) {
  MemoryBytes bytes({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  return decode_icns_icon(bytes);
}

// Every element gets the one-byte data "x", since only the index and the choice are tested.
std::optional<std::uint32_t> chosen(std::initializer_list<const char*> types) {
  std::vector<IcnsPart> parts;
  for (const char* t : types) parts.push_back({t, "x"});
  std::string file = icns_file_bytes(parts);
  MemoryBytes bytes({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  auto index = read_icns_index(bytes);
  if (!index) return std::nullopt;
  return choose_icns_type(*index);
}

TEST(Icns, ChoiceOfTheElement) {
  // ic07 comes before ic08 in the table, so the 128-pixel element wins over the 256-pixel one.
  EXPECT_EQ(chosen({"ic08", "ic07"}), icns_type("ic07"));
  // it32 comes before icp6 in table order and has its mask, so it wins although icp6 is smaller.
  EXPECT_EQ(chosen({"icp6", "it32", "t8mk"}), icns_type("it32"));
  EXPECT_EQ(chosen({"is32", "il32", "s8mk", "l8mk"}), icns_type("il32"));
  // il32 lacks l8mk and is skipped; is32 has s8mk and is the only choice left.
  EXPECT_EQ(chosen({"is32", "il32", "s8mk"}), icns_type("is32"));
  // A packed type without its mask is never chosen.
  EXPECT_EQ(chosen({"it32"}), std::nullopt);
  // A lone mask is never chosen, and the other two types are not in the table.
  EXPECT_EQ(chosen({"t8mk", "TOC ", "icnV"}), std::nullopt);
  // ic10 is the only type of at least 64 pixels here.
  EXPECT_EQ(chosen({"icp4", "ic11", "ic10"}), icns_type("ic10"));
  // Nothing reaches 64, so the last match in table order is taken.
  EXPECT_EQ(chosen({"icp4", "ic11"}), icns_type("ic11"));
}

// Round-trips every packed size through libicns; the decoded RGBA, alpha included, must equal the
// source picture byte for byte.
TEST(Icns, PackedChannelsWrittenByLibicnsDecodeExactly) {
  for (auto [side, rgb, mask] : {std::tuple{128u, "it32", "t8mk"}, std::tuple{32u, "il32", "l8mk"},
                                 std::tuple{48u, "ih32", "h8mk"}, std::tuple{16u, "is32", "s8mk"}}) {
    RgbaImage img = picture(side);
    // The cast turns the pointer to a four-letter literal back into the array reference icns_type
    // takes.
    auto type = icns_type(reinterpret_cast<const char(&)[5]>(*rgb));
    auto mask_type = icns_type(reinterpret_cast<const char(&)[5]>(*mask));
    std::string file =
        icns_file_bytes({{rgb, libicns_element(img, type, false)}, {mask, libicns_element(img, mask_type, true)}});
    auto decoded = decode(file);
    ASSERT_TRUE(decoded) << rgb;
    EXPECT_EQ(decoded->width, side);
    EXPECT_TRUE(decoded->pixels == img.pixels) << rgb;
  }
}

TEST(Icns, UnpacksRunsLiteralsAndPlainArgb) {
  // Two pixels per channel: a run of 3 cut to 2 (R), literal pair (G), run (B).
  const std::uint8_t packed[] = {0x80, 7, 0x01, 1, 2, 0x80, 9};
  // Red: control 0x80 is a run of 3, cut to 2 sevens. Green: 0x01 copies the literals 1, 2. Blue:
  // a run of 9s. The output interleaves the channels per pixel.
  EXPECT_EQ(unpack_icns_rgb(packed, 2), (std::vector<std::uint8_t>{7, 1, 9, 7, 2, 9}));
  const std::uint8_t short_literal[] = {0x05, 1, 2};
  // 0x05 asks for six literal bytes but only two follow.
  EXPECT_EQ(unpack_icns_rgb(short_literal, 2), std::nullopt);
  const std::uint8_t missing_blue[] = {0x80, 7, 0x80, 8};
  // Red and green are filled but the data end before blue.
  EXPECT_EQ(unpack_icns_rgb(missing_blue, 2), std::nullopt);
  const std::uint8_t plain[] = {0, 1, 2, 3, 0, 4, 5, 6};
  // Eight bytes for two pixels is exactly 4 per pixel, so this is read as ARGB and bytes 0 and 4
  // (alpha) are dropped.
  EXPECT_EQ(unpack_icns_rgb(plain, 2), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(Icns, PngElementsMustHaveTheirTypesSize) {
  RgbaImage img = picture(128);
  auto ok = decode(icns_file_bytes({{"ic07", png_of(img)}}));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->pixels == img.pixels);
  // A valid 64-pixel PNG under the 128-pixel type ic07 gives no icon.
  EXPECT_FALSE(decode(icns_file_bytes({{"ic07", png_of(picture(64))}})));
  EXPECT_FALSE(decode(icns_file_bytes({{"ic07", "not a png at all"}})));
  // JPEG 2000 in the chosen element: no icon, and no fallback to the smaller one.
  std::string jp2("\0\0\0\x0CjP  \r\n\x87\n", 12);
  // ic08 (256) is chosen over icp5 (32) and holds JPEG 2000, so decoding fails even though icp5
  // holds a good PNG.
  EXPECT_FALSE(decode(icns_file_bytes({{"icp5", png_of(picture(32))}, {"ic08", jp2 + "rest"}})));
}

// The CRC-32 that PNG chunks carry, worked out bit by bit so an edited header still passes its
// checksum test.
std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST(Icns, HostileFilesGiveNoIcon) {
  RgbaImage img = picture(128);
  std::string good = icns_file_bytes({{"ic07", png_of(img)}});
  std::string why;
  // Returns "read" when the index parses, else the reason; why is cleared first so no reason
  // carries over from an earlier call.
  auto reason = [&why](const std::string& file) {
    MemoryBytes bytes({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    why.clear();
    bool read = read_icns_index(bytes, &why).has_value();
    return read ? std::string("read") : why;
  };
  EXPECT_EQ(reason(good), "read");
  // Half the file: the container's total reaches past the data, and an element header or element
  // runs off the end.
  EXPECT_EQ(reason(good.substr(0, good.size() / 2)), "short read");  // truncated
  EXPECT_EQ(reason("ICNS" + good.substr(4)), "not an icns file (wrong magic literal)");
  // Total 16 holds one element whose length of 4 cannot cover its own 8-byte header.
  EXPECT_EQ(reason(std::string("icns\0\0\0\x10ic07\0\0\0\x04", 16)), "invalid element length");
  // An element claiming 4 GiB in a tiny file: refused before anything is read or allocated.
  EXPECT_EQ(reason(std::string("icns\xFF\xFF\xFF\xFFic07\xFF\xFF\xFF\xFF", 16) + "data"), "short read");
  // A total of 8 leaves room for no element: the index parses but is empty, so no type is chosen.
  EXPECT_EQ(reason(std::string("icns\0\0\0\x08", 8)), "read");  // no elements: no icon
  EXPECT_FALSE(decode(std::string("icns\0\0\0\x08", 8)));
  // Dropping the last byte makes the last element run past the end, so the index read fails.
  EXPECT_FALSE(decode(good.substr(0, good.size() - 1)));

  // A PNG whose header claims 100000 x 100000 pixels (with a valid checksum).
  std::string png = png_of(img);
  std::string huge = png;
  const std::string dims("\0\x01\x86\xA0\0\x01\x86\xA0", 8);
  // Width and height sit at bytes 16 to 23: 8 of signature, then the IHDR chunk's 4-byte length
  // and 4-byte type.
  huge.replace(16, 8, dims);
  // The CRC covers the chunk type and its 13 data bytes (offsets 12 to 28) and is stored at 29.
  std::uint32_t crc = crc32_of(huge.substr(12, 17));
  huge.replace(29, 4, std::string{static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                                  static_cast<char>(crc >> 8), static_cast<char>(crc)});
  EXPECT_FALSE(decode(icns_file_bytes({{"ic07", huge}})));

  // A mask shorter than the picture.
  std::string data = libicns_element(picture(32), icns_type("il32"), false);
  // An il32 mask needs 32*32 = 1024 bytes; 100 bytes fails the length check before anything is
  // decoded.
  EXPECT_FALSE(decode(icns_file_bytes({{"il32", data}, {"l8mk", std::string(100, '\xFF')}})));

  // Not a regular file, or longer than any icon: never opened for reading, never waited on.
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.icns").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.icns").c_str()), 0);
  testing::write_file(dir / "sparse.icns", "");
  ASSERT_EQ(::truncate((dir / "sparse.icns").c_str(), static_cast<off_t>(kIcnsSizeLimit + 1)), 0);
  // A FIFO, a symlink to a device, and a sparse file one byte over kIcnsSizeLimit are each refused
  // at open.
  for (const char* name : {"pipe.icns", "zero.icns", "sparse.icns"}) EXPECT_FALSE(FileBytes(dir / name).is_open()) << name;
}

TEST(IconImage, LanczosKeepsFlatColoursAndSizes) {
  for (auto [from, to] : {std::pair{128u, 64u}, std::pair{32u, 64u}, std::pair{1024u, 64u}}) {
    RgbaImage flat{from, from, {}};
    // Every source pixel has the same colour; resampling must keep it exactly, both when shrinking
    // and when enlarging.
    for (std::uint32_t i = 0; i < from * from; ++i) flat.pixels.insert(flat.pixels.end(), {10, 200, 99, 255});
    RgbaImage out = resize_lanczos3(flat, to, to);
    ASSERT_EQ(out.pixels.size(), std::size_t{to} * to * 4);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
      ASSERT_EQ((std::vector<std::uint8_t>(out.pixels.begin() + i, out.pixels.begin() + i + 4)),
                (std::vector<std::uint8_t>{10, 200, 99, 255}));
  }
}

// The header of a PNG decoded from base64: width, height, bit depth, colour type, interlace.
std::string png_header_of(const std::string& b64) {
  // The base64 text decodes to fewer bytes than its length, so the buffer is big enough and then
  // cut to len.
  std::string bin(b64.size(), '\0');
  std::size_t len = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), b64.data(), b64.size(),
                              nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  bin.resize(len);
  EXPECT_TRUE(has_png_signature({reinterpret_cast<const std::uint8_t*>(bin.data()), bin.size()}));
  auto be = [&](int at) {
    return std::to_string((std::uint8_t(bin[at]) << 24) | (std::uint8_t(bin[at + 1]) << 16) |
                          (std::uint8_t(bin[at + 2]) << 8) | std::uint8_t(bin[at + 3]));
  };
  // Reads the PNG IHDR fields: width and height at 16 and 20, bit depth at 24, colour type at 25,
  // interlace at 28.
  return be(16) + "x" + be(20) + " depth " + std::to_string(bin[24]) + " type " + std::to_string(bin[25]) +
         " interlace " + std::to_string(bin[28]);
}

struct IconFixture : ::testing::Test {
  testing::TempHome home;
  testing::TempDir root;
  // Declared after root, so root is built first and its path exists when the system root is
  // swapped; members are destroyed in reverse, so the scope ends before root goes.
  ScopedSystemRoot scope{root.path()};
  // A file with a single 128-pixel PNG element, which decodes through the PNG path.
  std::string icns128 = icns_file_bytes({{"ic07", encode_png_rgba(picture(128)).value()}});
};

TEST_F(IconFixture, BundleIconBecomesA64PixelRgbaPng) {
  std::string app = testing::make_bundle(root / "Applications/Foo.app", {{"CFBundleIconFile", "AppIcon"}});
  testing::write_file(app + "/Contents/Resources/AppIcon.icns", icns128);
  auto icon = app_icon_base64(app);
  ASSERT_TRUE(icon);
  // Colour type 6 is 8-bit RGBA in PNG; the icon is resampled to 64x64 and not interlaced.
  EXPECT_EQ(png_header_of(*icon), "64x64 depth 8 type 6 interlace 0");
  EXPECT_EQ(icon->find('\n'), std::string::npos);
}

TEST_F(IconFixture, IconFileChoice) {
  std::string app = testing::make_bundle(root / "Applications/A.app", {{"CFBundleIconFile", "../x"}});
  testing::write_file(app + "/Contents/Resources/b.icns", "");
  testing::write_file(app + "/Contents/Resources/A.ICNS", icns128);
  testing::write_file(app + "/Contents/Resources/x.icns", "");
  // CFBundleIconFile "../x" is not followed to x.icns; the file chosen is A.ICNS, named after the
  // bundle with the case of its extension ignored.
  EXPECT_EQ(app_icon_file(app), app + "/Contents/Resources/A.ICNS");
  EXPECT_TRUE(app_icon_base64(app));

  // A named PNG is final: its magic fails and the *.icns files are not tried.
  std::string png = testing::make_bundle(root / "Applications/P.app", {{"CFBundleIconFile", "icon.png"}});
  testing::write_file(png + "/Contents/Resources/icon.png", encode_png_rgba(picture(16)).value());
  testing::write_file(png + "/Contents/Resources/good.icns", icns128);
  EXPECT_EQ(app_icon_file(png), png + "/Contents/Resources/icon.png");
  // Once a named file exists it is the only one tried: the PNG is not ICNS, so the icon fails even
  // though good.icns would decode.
  EXPECT_FALSE(app_icon_base64(png));

  std::string none = testing::make_bundle(root / "Applications/N.app", {});
  EXPECT_FALSE(app_icon_file(none));
  // A bundle missing from disk gives no icon rather than an error.
  EXPECT_FALSE(app_icon_base64(root / "Applications/Missing.app"));
}

TEST(AppIconPath, BundleFoundInsideAPath) {
  EXPECT_EQ(app_path_in("/Applications/Foo.app/Contents/MacOS/Foo"), "/Applications/Foo.app");
  EXPECT_EQ(app_path_in("/Applications/Foo.APP/Contents"), "/Applications/Foo.APP");
  EXPECT_EQ(app_path_in("/Applications/Foo.app"), "/Applications/Foo.app");
  EXPECT_EQ(app_path_in("rel/Foo.app/x"), "rel/Foo.app");
  // A ".." before the bundle makes the path unusable.
  EXPECT_EQ(app_path_in("/Applications/../Foo.app"), std::nullopt);
  // Everything after the first bundle component is dropped, ".." included.
  EXPECT_EQ(app_path_in("/Applications/Foo.app/../Bar.app"), "/Applications/Foo.app");
  EXPECT_EQ(app_path_in("/Users/me/Library/Caches/com.foo"), std::nullopt);
  // An extension with an empty name is no bundle.
  EXPECT_EQ(app_path_in("/.app"), std::nullopt);
}

TEST_F(IconFixture, AppIconByPathByHintAndFromTheMemo) {
  std::string app = testing::make_bundle(root / "Applications/Example.app", {{"CFBundleIdentifier", "com.example.app"}});
  testing::write_file(app + "/Contents/Resources/Example.icns", icns128);
  auto by_path = app_icon(app + "/Contents/MacOS/Example", std::nullopt);
  ASSERT_TRUE(by_path);
  // The outer optional is success and the inner one the icon; both must be set here.
  ASSERT_TRUE(*by_path);
  // The hint is the bundle identifier with a suffix, and it still resolves to the same bundle's
  // icon.
  auto by_hint = app_icon(std::nullopt, "com.example.app.helper");
  ASSERT_TRUE(by_hint);
  EXPECT_EQ(*by_hint, *by_path);
  // Hints that match no bundle, and no input at all, succeed with no icon.
  EXPECT_EQ(app_icon(std::nullopt, "localfolder").value(), std::nullopt);
  EXPECT_EQ(app_icon(std::nullopt, "com.unknown.app").value(), std::nullopt);
  EXPECT_EQ(app_icon(std::nullopt, std::nullopt).value(), std::nullopt);

  // No icon is remembered too: an icon added later is not seen by this process.
  std::string bare = testing::make_bundle(root / "Applications/Bare.app", {});
  EXPECT_EQ(app_icon(bare, std::nullopt).value(), std::nullopt);
  testing::write_file(bare + "/Contents/Resources/Bare.icns", icns128);
  // The same bundle reached through a longer path gives the remembered "no icon", even though an
  // icon file now exists.
  EXPECT_EQ(app_icon(bare + "/Contents", std::nullopt).value(), std::nullopt);
  // app_icon_base64 reads the bundle afresh and finds the icon added later.
  EXPECT_TRUE(app_icon_base64(bare));
}

}  // namespace
}  // namespace nimbra

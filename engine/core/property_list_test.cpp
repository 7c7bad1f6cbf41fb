#include "engine/core/property_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <string>

namespace nimbra {
namespace {

TEST(PropertyListXml, ARawNulMakesTheTextUnreadable) {
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {"plain", true},
      {"a&amp;b &#x41;", true},
      {std::string("ab\0cd", 5), false},
  };
  for (const auto& c : cases) {
    std::string xml = "<plist><dict><key>k</key><string>" + c.text + "</string></dict></plist>";
    EXPECT_EQ(property_list_xml_readable(xml), c.readable) << c.text.size() << " bytes";
  }
  // Why: the reader keeps the raw length beside the text cut at the NUL.
  const std::string bad = "<plist><dict><key>k</key><string>ab" + std::string(1, '\0') + "cd</string></dict></plist>";
  plist_t root = nullptr;
  plist_from_xml(bad.data(), static_cast<std::uint32_t>(bad.size()), &root);
  ASSERT_NE(root, nullptr);
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(plist_dict_get_item(root, "k"), &length);
  EXPECT_NE(std::string_view(text).size(), length);
  plist_free(root);
}

}  // namespace
}  // namespace nimbra

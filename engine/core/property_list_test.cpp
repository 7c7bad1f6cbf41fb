#include "engine/core/property_list.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbra {
namespace {

bool whole_after_reading(const std::string& xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  if (!root) return false;
  bool whole = property_list_texts_whole(root);
  plist_free(root);
  return whole;
}

TEST(PropertyListTextsWhole, ARawNulInsideAnXmlTextIsCaught) {
  // libplist keeps the length of the raw text but the text only up to the NUL.
  struct Case {
    std::string text;
    bool whole;
  } cases[] = {
      {"plain", true},
      {"a&amp;b &#x41;", true},
      {std::string("ab\0cd", 5), false},
  };
  for (const auto& c : cases) {
    std::string nested = "<plist><dict><key>a</key><array><dict><key>k</key><string>" + c.text +
                         "</string></dict></array></dict></plist>";
    EXPECT_EQ(whole_after_reading(nested), c.whole) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace nimbra

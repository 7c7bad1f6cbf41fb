// A check on XML property lists from outside, made before libplist reads them.
//
//   if (!property_list_xml_readable(bytes)) return std::nullopt;
//   plist_from_xml(bytes.data(), size, &root);
#pragma once

#include <string_view>

namespace nimbra {

// False for bytes holding a NUL: never well-formed XML, and libplist's XML reader keeps the
// raw length of such a text or key beside the text cut at the NUL, so copying, writing or
// reading the key later runs past the text or stops the process on an assertion.
bool property_list_xml_readable(std::string_view bytes);

}  // namespace nimbra

#include "engine/core/property_list.h"

namespace nimbra {

bool property_list_xml_readable(std::string_view bytes) { return bytes.find('\0') == std::string_view::npos; }

}  // namespace nimbra

// The call-argument readers on arbitrary argument texts: every reader of every kind must
// answer a value or the rejection text, never crash.
#include <cstdint>
#include <string_view>

#include "engine/core/whitelist.h"
#include "host/commands/args.h"

namespace {

using namespace nimbra;
using namespace nimbra::host;

constexpr RecordField kFields[] = {{"name", FieldType::text}, {"on", FieldType::flag}, {"paths", FieldType::text_list}};
constexpr RecordShape kShape{"struct Sample", kFields};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Args args("fuzz", std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::string_view key : {"a", "paths", "dryRun", "wl", "limit"}) {
    (void)arg_string(args, key);
    (void)arg_opt_string(args, key);
    (void)arg_bool(args, key);
    (void)arg_opt_bool(args, key);
    (void)arg_string_list(args, key);
    (void)arg_opt_string_list(args, key);
    (void)arg_u32(args, key);
    (void)arg_opt_u32(args, key);
    (void)arg_u64(args, key);
    (void)arg_opt_u64(args, key);
    (void)arg_record(args, key, kShape);
    (void)arg_with<Whitelist>(args, key, deserialize_whitelist);
  }
  return 0;
}

#include "engine/core/process_snapshot.h"

#include "engine/core/text.h"
#include "platform/system_info.h"

namespace nimbra {

ProcessSnapshot take_process_snapshot() {
  auto table = platform::read_process_table();
  if (!table) return ProcessSnapshot::not_read();
  std::vector<std::string> texts;
  texts.reserve(table->size());
  for (const auto& p : *table) {
    // A process whose program could not be read may be any application: no decision may
    // take it for one that does not run.
    if (p.program_unread) return ProcessSnapshot::not_read();
    std::string text = lossy_utf8(p.name);
    text.push_back('\0');
    text += lossy_utf8(p.program_text());
    texts.push_back(std::move(text));
  }
  return ProcessSnapshot(std::move(texts));
}

ApiError err_processes_not_read() {
  ApiError record = api_error_new(
      "processes_not_read",
      "não foi possível ler quais apps estão abertos — nada que um app aberto possa estar usando foi tocado");
  return api_error_with_param(std::move(record), "reason_kind", "not_read");
}

}  // namespace nimbra

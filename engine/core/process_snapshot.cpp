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

bool known_by_name_only(std::string_view text) {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos || nul + 1 == text.size();
}

std::string process_name_of_program(std::string_view program_file_name) {
  constexpr std::size_t kNameMax = 15;
  // The texts hold names made valid text; a cut inside a character is made so the same way.
  return lossy_utf8(program_file_name.substr(0, kNameMax));
}

bool known_by_name(std::string_view text, std::string_view process_name) {
  return !process_name.empty() && known_by_name_only(text) && text.substr(0, text.find('\0')) == process_name;
}

bool runs_program_named(std::string_view text, std::string_view program_file_name) {
  return known_by_name(text, process_name_of_program(program_file_name));
}

ApiError err_processes_not_read() {
  ApiError record = api_error_new(
      "processes_not_read",
      "não foi possível ler quais apps estão abertos — nada que um app aberto possa estar usando foi tocado");
  return api_error_with_param(std::move(record), "reason_kind", "not_read");
}

}  // namespace nimbra

/*
 * Turns engine failures into user-facing ApiError records and writes those records as JSON.
 * to_api_error maps each CoreError kind to a code, a Portuguese message and params. For I/O
 * failures, with_reason_kind adds the kind of the system's words so the interface can word it
 * itself. error_at_path builds on to_api_error to attach the failing path. The two JSON writers
 * differ only in where params sits among the keys.
 */
#include "engine/core/error.h"

#include <cstring>

#include "engine/core/failure_reason.h"

namespace nimbra {

ApiError api_error_new(std::string code, std::string message) {
  return ApiError{std::move(code), {}, std::move(message)};
}

ApiError api_error_with_param(ApiError record, std::string key, std::string value) {
  record.params[std::move(key)] = std::move(value);
  return record;
}

namespace {
// strerror_r comes in a GNU form (answers the text) and a POSIX form (fills the buffer);
// strerror itself may share one buffer between threads.
[[maybe_unused]] const char* error_description(char* result, const char*) { return result; }
// Overload resolution on strerror_r's return type picks this form when it answers int: 0 means the
// buffer was filled, and anything else gives a fixed text.
[[maybe_unused]] const char* error_description(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
}  // namespace

std::string CoreError::os_error_text(int errnum) {
  char buffer[256] = {};
  const char* text = error_description(::strerror_r(errnum, buffer, sizeof buffer), buffer);
  // For errno 2 the result reads "No such file or directory (os error 2)"; failure_reason parses
  // the trailing number back out of this tail.
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

CoreError CoreError::io(const std::error_code& ec) {
  // Errors that carry an operating-system number keep it, so their text gets the "(os error N)"
  // tail and later a reason kind; other categories pass only their message.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return io_errno(ec.value());
  return io(ec.message());
}

namespace {
// An I/O failure whose words are the system's also names their kind, which the interface
// writes in its own language (`other` too: a full disk is still not to be shown in the
// system's language); words of the engine's own have none to give.
ApiError with_reason_kind(ApiError record, std::string_view detail) {
  const FailureReason reason = failure_reason_of_text(detail);
  // "session not found" gives kind other and is no system text, so it gets no reason_kind; EIO
  // also maps to other, but its text is the system's, so it gets "other".
  if (reason.kind != ReasonKind::other || is_system_failure_text(detail))
    record.params["reason_kind"] = std::string(reason_kind_name(reason.kind));
  // An entry named in the engine's own words goes beside its kind as reason_entry.
  if (!reason.entry.empty()) {
    record.params["reason_kind"] = std::string(reason_kind_name(reason.kind));
    record.params["reason_entry"] = reason.entry;
  }
  return record;
}
}  // namespace

ApiError to_api_error(const CoreError& error) {
  using K = CoreError::Kind;
  switch (error.kind) {
    case K::NoHome:
      return api_error_new("no_home", "diretório home não encontrado");
    case K::UnknownTarget:
      return api_error_with_param(api_error_new("unknown_target", "alvo de limpeza desconhecido: " + error.text),
                                  "target", error.text);
    case K::UnsafePath:
      return api_error_with_param(api_error_new("unsafe_path", "caminho recusado por segurança: " + error.text),
                                  "path", error.text);
    case K::InvalidApp:
      return api_error_with_param(api_error_new("invalid_app", "app inválido: " + error.text), "app", error.text);
    case K::Io:
      return with_reason_kind(
          api_error_with_param(api_error_new("io", "erro de E/S: " + error.text), "detail", error.text), error.text);
    case K::Api:
      // An Api record goes out unchanged, with no reason kind added.
      return error.api;
  }
  // Reached only for a kind value outside the listed enumerators.
  return error.api;
}

std::string fmt_core_error(const CoreError& error) { return to_api_error(error).message; }

namespace {
ApiError path_error(const char* code, std::string_view path, const char* suffix) {
  return api_error_with_param(api_error_new(code, std::string(path) + suffix), "path", std::string(path));
}
}  // namespace

ApiError err_outside_home(std::string_view path) {
  return path_error("outside_home", path, " não está dentro da sua pasta de usuário");
}
ApiError err_symlink_unsupported(std::string_view path) {
  return path_error("symlink_unsupported", path, " é um atalho (symlink) — não suportado");
}
ApiError err_path_not_absolute(std::string_view path) {
  return path_error("path_not_absolute", path, ": caminho precisa ser absoluto");
}
ApiError err_no_longer_exists(std::string_view path) {
  return path_error("no_longer_exists", path, ": não existe mais");
}
ApiError err_app_bundle_use_uninstall(std::string_view path) {
  return path_error("app_bundle_use_uninstall", path, " é um app — use Desinstalar");
}
ApiError err_not_read(std::string_view path) {
  ApiError record = path_error("not_read", path, ": não foi possível ler — nada que dependa disso foi tocado");
  record.params["reason_kind"] = std::string(reason_kind_name(ReasonKind::not_read));
  return record;
}

ApiError error_at_path(std::string_view path, const CoreError& error) {
  ApiError converted = to_api_error(error);
  // Rebuilt rather than extended, so the message becomes "<path>: <detail>" and the "erro de E/S"
  // wording is dropped; a record with no detail param gives an empty detail.
  if (converted.code == "io") {
    auto it = converted.params.find("detail");
    std::string detail = it == converted.params.end() ? std::string() : it->second;
    ApiError out = api_error_new("io_at", std::string(path) + ": " + detail);
    out.params["detail"] = detail;
    out.params["path"] = std::string(path);
    return with_reason_kind(std::move(out), detail);
  }
  // A path already set wins: unsafe_path("/first") placed at "/other" keeps "/first".
  if (converted.params.count("path")) return converted;
  return api_error_with_param(std::move(converted), "path", std::string(path));
}

Json serialize_api_error(const ApiError& record) {
  // Keys come out in the order they are set, so params lands between code and message here.
  Json out = Json::object();
  out["code"] = record.code;
  if (!record.params.empty()) {
    Json params = Json::object();
    for (const auto& [k, v] : record.params) params[k] = v;
    out["params"] = std::move(params);
  }
  out["message"] = record.message;
  return out;
}

void serialize_rejected_field(Json& result, const std::vector<ApiError>& records) {
  Json list = Json::array();
  for (const auto& r : records) list.push_back(serialize_api_error(r));
  // Written even for an empty list, as []; an existing field of that name is replaced.
  result["rejected"] = std::move(list);
}

namespace {
Json api_error_to_answer(const ApiError& record) {
  // Sorted keys: code, message, params.
  Json out = Json::object();
  out["code"] = record.code;
  out["message"] = record.message;
  if (!record.params.empty()) {
    Json params = Json::object();
    for (const auto& [k, v] : record.params) params[k] = v;
    out["params"] = std::move(params);
  }
  return out;
}
}  // namespace

Json engine_error_to_json(const CoreError& error) { return api_error_to_answer(to_api_error(error)); }

}  // namespace nimbra

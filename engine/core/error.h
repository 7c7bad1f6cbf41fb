// Errors as values. `CoreError` is what engine functions fail with; `ApiError` is the
// user-facing record (code, params, Portuguese fallback message) that commands answer
// with and that batch results list under `rejected`.
//
//   CoreResult<Foo> f = ...;                   // CoreResult<T> fails with CoreError
//   if (!f) rejected.push_back(error_at_path(path, f.error()));
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/json.h"
#include "base/result.h"

namespace nimbra {

struct ApiError {
  std::string code;
  std::map<std::string, std::string> params;  // sorted by key (byte order)
  std::string message;

  bool operator==(const ApiError&) const = default;
};

ApiError api_error_new(std::string code, std::string message);
// Sets one param; a key already present takes the new value.
ApiError api_error_with_param(ApiError record, std::string key, std::string value);

struct CoreError {
  enum class Kind { NoHome, UnknownTarget, UnsafePath, InvalidApp, Io, Api };
  Kind kind = Kind::Io;
  std::string text;  // target id, path, app text or the I/O detail
  ApiError api;      // only for Kind::Api

  static CoreError no_home() { return {Kind::NoHome, {}, {}}; }
  static CoreError unknown_target(std::string id) { return {Kind::UnknownTarget, std::move(id), {}}; }
  static CoreError unsafe_path(std::string path) { return {Kind::UnsafePath, std::move(path), {}}; }
  static CoreError invalid_app(std::string app) { return {Kind::InvalidApp, std::move(app), {}}; }
  // An I/O error made by the engine from its own text ("session not found", ...).
  static CoreError io(std::string detail) { return {Kind::Io, std::move(detail), {}}; }
  // An I/O error from an operating-system error number: "<strerror> (os error N)".
  static CoreError io_errno(int errnum) { return io(os_error_text(errnum)); }
  static CoreError io(const std::error_code& ec);
  static CoreError from_api(ApiError record) { return {Kind::Api, {}, std::move(record)}; }

  static std::string os_error_text(int errnum);
};

template <class T>
using CoreResult = Result<T, CoreError>;

// An `io` record whose detail is the system's words (an error number, a time-out) also has
// their kind in `reason_kind` (failure_reason.h), and so has the `io_at` made from it.
ApiError to_api_error(const CoreError& error);
std::string fmt_core_error(const CoreError& error);

// Builders of the path refusals; each sets the single param `path`.
ApiError err_outside_home(std::string_view path);
ApiError err_symlink_unsupported(std::string_view path);
ApiError err_path_not_absolute(std::string_view path);
ApiError err_no_longer_exists(std::string_view path);
ApiError err_app_bundle_use_uninstall(std::string_view path);
// The refusal of a decision whose grounds, at `path` (an application, a folder of them),
// could not be read: `not_read` {path, reason_kind "not_read"}.
ApiError err_not_read(std::string_view path);

// Puts the failing path on an error: `io` becomes `io_at` {path, detail}; a record that
// already names a path keeps it; anything else gains `path`.
ApiError error_at_path(std::string_view path, const CoreError& error);

// A record as written inside results: code, params (only when not empty), message.
Json serialize_api_error(const ApiError& record);
// The `rejected` field of a batch result: always present, possibly empty.
void serialize_rejected_field(Json& result, const std::vector<ApiError>& records);
// A failed command's answer: the same record with its keys in sorted order.
Json engine_error_to_json(const CoreError& error);

}  // namespace nimbra

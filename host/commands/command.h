// The shape of one command, as the dispatcher's table holds it. A command file (one per
// family, host/commands_<family>.cpp) gives each command one function of the kind it is:
//
//   inline / sync     Answer  run(const Args&, CommandContext&)      answered on the main thread
//                     (only work that starts no program and touches no other process)
//   in order          Answer  run(const Args&, CommandContext&)      runs whole on an async worker,
//                     after the calls of the same lane that came before it
//   async             Prepared prepare(const Args&, CommandContext&) reads the arguments on an async
//                     worker and hands back the engine call, which then runs on the blocking pool
//   async, no pool    Answer  run(const Args&, CommandContext&)      runs whole on an async worker
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/error.h"
#include "engine/core/json.h"
#include "base/result.h"
#include "host/commands/args.h"

namespace nimbra::host {

struct HostHooks;

// What a command may use of the host beside its arguments.
struct CommandContext {
  const HostHooks& hooks;
  std::atomic<bool>& keep_in_menu_bar;
};

// A command's answer: the JSON value, or the rejection value (an engine error record, or a
// JSON string for the commands whose errors are plain texts).
using Answer = Result<Json, Json>;

// The engine call of an async command, run on the blocking pool.
using BlockingJob = std::function<CoreResult<Json>()>;
// The engine call, or the argument rejection text.
using Prepared = Result<BlockingJob, std::string>;

enum class CommandKind { inline_call, sync, in_order, async, async_no_pool };

// The lanes of the in-order commands: each keeps its calls in order, apart from the others.
enum class Lane { none, keychain, menu_bar };

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  Lane lane = Lane::none;                                          // in_order
  Answer (*run)(const Args&, CommandContext&) = nullptr;          // inline, sync, in_order, async_no_pool
  Prepared (*prepare)(const Args&, CommandContext&) = nullptr;    // async
};

inline Answer answer(Json value) { return value; }
inline Answer answer_null() { return Json(nullptr); }
// Rejects with a plain text (argument rejections and the host's own plain-text errors).
inline Answer reject_text(std::string text) { return err(Json(std::move(text))); }
inline Answer reject_error(const CoreError& error) { return err(engine_error_to_json(error)); }

// Turns an engine result into the job's result: a value through `write`, or the error.
template <class T, class F>
CoreResult<Json> to_answer(CoreResult<T> result, F write) {
  if (!result) return err(std::move(result).error());
  return Json(write(*result));
}

// The same with the record's own writer, `to_json(const T&)`.
template <class T>
CoreResult<Json> to_answer(CoreResult<T> result) {
  if (!result) return err(std::move(result).error());
  return to_json(*result);
}

// A list answered as it is, or, when the caller asked what could not be read (its
// `reportUnread`), as {"items": the list, "not_read": those paths}: the bare list has no
// room to say that it may be short.
template <class T>
CoreResult<Json> to_list_answer(CoreResult<T> result, bool report_unread, const std::vector<std::string>& not_read) {
  if (!result) return err(std::move(result).error());
  if (!report_unread) return to_json(*result);
  Json out = Json::object();
  out["items"] = to_json(*result);
  out["not_read"] = not_read;
  return out;
}

// An engine result without a value answers null.
inline CoreResult<Json> to_answer_null(CoreResult<void> result) {
  if (!result) return err(std::move(result).error());
  return Json(nullptr);
}

}  // namespace nimbra::host

// The IPC bridge between the page and the host, carried by plain requests on the "ipc"
// scheme that the entry page's policy allows (connect-src ipc:):
//
//   POST ipc://localhost/call/<command, URI-escaped>   body: the arguments as JSON text
//        200 with the answer's JSON text, or 400 with the rejection's JSON text;
//   GET  ipc://localhost/events
//        a JSON array of [name, payload] pairs, held open until an event waits. One poll
//        per view is open at a time; a newer poll answers the older one with [].
//
// Requests rather than script messages or evaluated scripts: either of those makes WebKit
// build a JavaScript engine in this process just to hand values over (some 6 MB), while a
// request body and a response body are only bytes.
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/linux/desktop/internal.h"

namespace nimbra::platform::gui {

namespace {

constexpr const char* kBridgeScheme = "ipc";
constexpr const char* kCallPrefix = "/call/";
constexpr const char* kEventsPath = "/events";
// A page that stopped polling must not grow its queue for ever: past this the oldest go.
constexpr size_t kMaxQueuedEvents = 1000;

std::string own_origin() { return shell().options.scheme + "://localhost"; }

// `origin` may read the answer: the own page's, or anyone's for a refusal, so that a page
// that is not the application's learns why nothing ran.
void finish(WebKitURISchemeRequest* request, guint status, const std::string& text,
            const std::string& origin = own_origin()) {
  finish_with_body(request, status, text, "application/json",
                   {{"Access-Control-Allow-Origin", origin}, {"Cache-Control", "no-store"}});
}

// One pending call. Answered at most once; a call its handler dropped is rejected rather
// than left open. (A request of a page that has gone away takes its answer harmlessly.)
struct PendingCall {
  WebKitURISchemeRequest* request;
  std::atomic<bool> done{false};

  explicit PendingCall(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  void settle(bool ok, std::string text) {
    if (done.exchange(true)) return;
    auto* r = request;
    run_on_main([r, ok, text = std::move(text)] {
      finish(r, ok ? 200 : 400, text);
      g_object_unref(r);
    });
  }
  ~PendingCall() {
    if (done) return;
    auto* r = request;
    run_on_main([r] {
      finish(r, 400, "\"no answer\"");
      g_object_unref(r);
    });
  }
};

// What waits for one view's page: the events not yet fetched and the poll held open.
struct EventChannel {
  std::deque<std::string> queued;  // each a "[name,payload]" JSON text
  WebKitURISchemeRequest* poll = nullptr;
};

std::map<WebKitWebView*, EventChannel>& channels() {
  static auto* all = new std::map<WebKitWebView*, EventChannel>;  // main thread only
  return *all;
}

void flush(EventChannel& channel) {
  if (!channel.poll || channel.queued.empty()) return;
  std::string text = "[";
  for (const std::string& event : channel.queued) {
    if (text.size() > 1) text += ',';
    text += event;
  }
  text += ']';
  channel.queued.clear();
  WebKitURISchemeRequest* poll = std::exchange(channel.poll, nullptr);
  finish(poll, 200, text);
  g_object_unref(poll);
}

// Whether the view shows the embedded interface now. Whatever page the view holds when a
// request arrives is the one that sent it: any other address gets nothing run.
bool shows_own_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme && shell().options.scheme == scheme;  // interned, lower case
}

bool from_own_page(WebKitURISchemeRequest* request) {
  if (!shows_own_page(webkit_uri_scheme_request_get_web_view(request))) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin && own_origin() == origin;
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);  // owned by us; none when empty
  if (!in) return body;
  char chunk[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.append(chunk, static_cast<size_t>(n));
  }
  g_object_unref(in);
  return body;
}

void on_call(WebKitURISchemeRequest* request, std::string command) {
  auto pending = std::make_shared<PendingCall>(request);
  IpcReply answer = [pending](bool ok, std::string text) { pending->settle(ok, std::move(text)); };
  std::string args = read_body(request);
  if (args.find_first_not_of(" \t\r\n") == std::string::npos) args = "{}";
  auto& s = shell();
  if (command.empty() || !s.handlers.invoke) {
    answer(false, "\"invalid IPC message\"");
  } else {
    s.handlers.invoke(std::move(command), std::move(args), std::move(answer));
  }
}

void on_poll(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  EventChannel& channel = channels()[view];
  if (WebKitURISchemeRequest* older = std::exchange(channel.poll, nullptr)) {
    finish(older, 200, "[]");
    g_object_unref(older);
  }
  channel.poll = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  flush(channel);
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer) {
  if (!from_own_page(request)) {
    finish(request, 403, "\"IPC refused: the page is not the application's own\"", "*");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view p = path ? path : "";
  if (method && g_str_equal(method, "POST") && p.starts_with(kCallPrefix)) {
    std::string escaped(p.substr(std::string_view(kCallPrefix).size()));
    gchar* name = g_uri_unescape_string(escaped.c_str(), nullptr);  // null when it holds an escaped NUL
    on_call(request, name ? name : "");
    g_free(name);
  } else if (method && g_str_equal(method, "GET") && p == kEventsPath) {
    on_poll(request);
  } else {
    finish(request, 400, "\"invalid IPC message\"");
  }
}

}  // namespace

void register_bridge(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kBridgeScheme, on_bridge_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The page is a secure context and fetches across origins: the bridge must be both.
  webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
}

void queue_event(const std::string& name, const std::string& payload_json) {
  std::string event(1, '[');
  event += json_quote(name);
  event += ',';
  event += payload_json;
  event += ']';
  for (WebKitWebView* view : shell().views) {
    EventChannel& channel = channels()[view];
    channel.queued.push_back(event);
    while (channel.queued.size() > kMaxQueuedEvents) channel.queued.pop_front();
    flush(channel);
  }
}

void forget_view_events(WebKitWebView* view) {
  auto it = channels().find(view);
  if (it == channels().end()) return;
  if (it->second.poll) g_object_unref(it->second.poll);
  channels().erase(it);
}

}  // namespace nimbra::platform::gui

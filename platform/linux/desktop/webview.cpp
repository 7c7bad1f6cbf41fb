// The web view: the private scheme with the embedded assets, the marker script, and
// WebDriver sessions. The IPC bridge is bridge.cpp.
#include <algorithm>

#include "platform/linux/desktop/internal.h"

namespace nimbra::platform::gui {

namespace {

// Serves the private scheme from the asset handler, by path. A missing handler, path or asset ends
// the request with a not-found error. A non-empty policy on the asset goes out as a
// Content-Security-Policy header.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  auto& s = shell();
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<WebAsset> asset;
  if (path && s.handlers.asset) asset = s.handlers.asset(path);
  if (!asset) {
    GError* e = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  std::vector<std::pair<const char*, std::string>> headers;
  if (!asset->content_security_policy.empty())
    headers.emplace_back("Content-Security-Policy", std::move(asset->content_security_policy));
  finish_with_body(request, 200, std::move(asset->body), asset->content_type.c_str(), headers);
}

// The bridge is for the embedded interface only: the view never leaves the private scheme
// and never opens a second window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // New-window requests are always dropped. Navigations pass only to the private scheme or
  // about:blank. Decisions of any other type return FALSE, so the default handling applies.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string own = shell().options.scheme + ":";
  if (uri && (g_str_has_prefix(uri, own.c_str()) || g_str_has_prefix(uri, "about:blank"))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The engine's own menu (back, forward, reload, ...) does not belong in an application:
// only text fields get one, with the editing entries. (Where developer tools are on, the
// inspector stays on its keys.)
bool keeps_menu_action(WebKitContextMenuAction action, bool editable) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return editable;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  const bool editable = webkit_hit_test_result_context_is_editable(hit);
  // Walk a copy: removing items changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  // Starting as if a separator had just been kept drops any leading separator, and a run of
  // separators collapses to one. Example on a text field: [sep, Back, sep, Copy, sep, sep, Paste]
  // becomes Copy, sep, Paste.
  bool last_kept_separator = true;  // no separator at the top
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    bool keep;
    if (webkit_context_menu_item_is_separator(item)) {
      keep = !last_kept_separator;
      if (keep) last_kept_separator = true;
    } else {
      keep = keeps_menu_action(webkit_context_menu_item_get_stock_action(item), editable);
      if (keep) last_kept_separator = false;
    }
    if (!keep) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // No separator at the bottom either.
  GList* rest = webkit_context_menu_get_items(menu);
  // The walk never keeps two separators in a row, so at most one trailing separator can remain,
  // and removing the last item alone is enough.
  if (GList* last = g_list_last(rest); last && webkit_context_menu_item_is_separator(
                                                     static_cast<WebKitContextMenuItem*>(last->data)))
    webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(last->data));
  // TRUE shows nothing at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// When the page asks to close, the whole toplevel window holding the view is destroyed, not only
// the view.
void on_view_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

// Removes the view from the list that events fan out to and erases its event channel, so nothing
// more is queued for it.
void on_view_destroyed(GtkWidget* widget, gpointer) {
  auto& views = shell().views;
  views.erase(std::remove(views.begin(), views.end(), WEBKIT_WEB_VIEW(widget)), views.end());
  forget_view_events(WEBKIT_WEB_VIEW(widget));
}

// When WebDriver asks for a view, the first one becomes the main window's view with the entry page
// loaded. Later ones go into a bare window of the configured size and load nothing here.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  auto& s = shell();
  WebKitWebView* view = create_web_view(true);
  if (!s.main_window) {
    load_entry(view);
    create_main_window(view);
  } else {
    GtkWidget* win = new_app_window();
    gtk_window_set_default_size(GTK_WINDOW(win), s.options.window.width, s.options.window.height);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    gtk_widget_show_all(win);
  }
  return view;
}

// Names the session after the application and answers its requests for views; this runs for each
// session as it starts.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell().options.app_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

}  // namespace

// The string is moved to the heap and its buffer is handed to GBytes with a deleter. The stream
// then reads the bytes in place, and the string is freed when the last reference to the bytes
// goes. The local references are dropped at the end because the stream keeps the bytes and the
// response keeps the stream.
void finish_with_body(WebKitURISchemeRequest* request, guint status, std::string body, const char* content_type,
                      const std::vector<std::pair<const char*, std::string>>& headers) {
  // The stream owns the body: no second copy of the page's largest file.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void setup_web_context() {
  auto& s = shell();
  const DesktopOptions& o = s.options;
  // Site data and cache go to folders named by app_id under the user's data and cache folders. The
  // context takes its own reference to the manager.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), o.app_id.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), o.app_id.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  s.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Where namespaces are blocked an enabled sandbox aborts the whole UI process.
  if (o.web_sandbox && o.web_sandbox()) webkit_web_context_set_sandbox_enabled(s.context, TRUE);

  // Registering the private scheme as secure makes the page a secure context, and CORS-enabled
  // lets it fetch the bridge's scheme across origins. The bridge is registered on the same
  // context.
  webkit_web_context_register_uri_scheme(s.context, o.scheme.c_str(), on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, o.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, o.scheme.c_str());
  register_bridge(s.context);

  // Automation is allowed only when the options ask for it; each session that starts is then named
  // and given views through on_automation_started.
  if (o.automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  s.settings = webkit_settings_new();
  // One settings object is shared by every view: developer extras follow the window option, and
  // swipe navigation is turned off.
  webkit_settings_set_enable_developer_extras(s.settings, s.options.window.devtools);
  webkit_settings_set_enable_back_forward_navigation_gestures(s.settings, FALSE);
}

// Builds a view on the shared context and settings with its own content manager, which injects the
// start script, when one is set, into the top frame at document start. Each view is recorded in
// the views list for events and removed by its destroy handler. The automation flag marks views
// that WebDriver controls.
WebKitWebView* create_web_view(bool automation) {
  auto& s = shell();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!s.options.start_script.empty()) {
    WebKitUserScript* script =
        webkit_user_script_new(s.options.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                            content, "settings", s.settings, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);  // the view holds it
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), nullptr);
  s.views.push_back(view);
  return view;
}

void load_entry(WebKitWebView* view) {
  const DesktopOptions& o = shell().options;
  std::string uri = o.scheme + "://localhost" + o.entry_path;
  webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace nimbra::platform::gui

/* The baseline the shell is measured against: a plain GTK window whose whole content is a
 * WebKitGTK web view showing one page, with nothing of the shell around it.
 *
 *   bare_window [--no-gpu | --like-shell] URL [CERT.pem]
 *
 * CERT is trusted for the reference service's hosts, as a development shell trusts it.
 * --no-gpu turns hardware acceleration off, as the shell does.
 * --like-shell configures the web view the way the shell configures its own, with none of the
 * shell's code: hardware acceleration off, the same settings, a web context of its own with
 * persistent data folders and a custom secure scheme, a dark theme preference, and as many
 * user scripts in the same worlds (three in the page's world, one in an isolated world with a
 * message handler of its own). The like-for-like baseline for the round trip.
 * Pages may post to the script message handler "raw"; each message is answered at once by
 * evaluating window.__rawReply() in the page: the raw round trip the bridge is compared to. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *const service_hosts[] = {"localhost", "sub.localhost", "127.0.0.1"};

static void on_raw_message(WebKitUserContentManager *manager, WebKitJavascriptResult *message,
                           gpointer web_view) {
  (void)manager;
  (void)message;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(web_view), "window.__rawReply()", -1, NULL, NULL,
                                      NULL, NULL, NULL);
}

static void on_ignored_message(WebKitUserContentManager *manager, WebKitJavascriptResult *message,
                               gpointer data) {
  (void)manager;
  (void)message;
  (void)data;
}

static void refuse_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "nothing here");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

/* A web context like the shell's: its own data manager with persistent folders. */
static WebKitWebContext *shell_like_context(void) {
  gchar *data_dir = g_build_filename(g_get_user_data_dir(), "bare-window", NULL);
  gchar *cache_dir = g_build_filename(g_get_user_cache_dir(), "bare-window", NULL);
  WebKitWebsiteDataManager *data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "bare-app", refuse_request, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "bare-app");
  return context;
}

static void add_script(WebKitUserContentManager *content, const char *source, const char *world) {
  WebKitUserScript *script =
      world == NULL ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL)
                    : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                       NULL, NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  gboolean no_gpu = argc > 1 && g_strcmp0(argv[1], "--no-gpu") == 0;
  gboolean like_shell = argc > 1 && g_strcmp0(argv[1], "--like-shell") == 0;
  if (no_gpu || like_shell) {
    argv++;
    argc--;
  }
  if (argc < 2 || argc > 3) {
    g_printerr("usage: bare_window [--no-gpu | --like-shell] URL [CERT.pem]\n");
    return 2;
  }

  WebKitWebContext *context = like_shell ? shell_like_context() : webkit_web_context_get_default();
  if (argc == 3) {
    GError *error = NULL;
    GTlsCertificate *cert = g_tls_certificate_new_from_file(argv[2], &error);
    if (cert == NULL) {
      g_printerr("%s: %s\n", argv[2], error->message);
      return 1;
    }
    for (size_t i = 0; i < G_N_ELEMENTS(service_hosts); i++)
      webkit_web_context_allow_tls_certificate_for_host(context, cert, service_hosts[i]);
    g_object_unref(cert);
  }

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  WebKitSettings *settings = webkit_settings_new();
  if (no_gpu || like_shell)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (like_shell) {
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, NULL);
    add_script(content, "window.__bareScripts = 1;", NULL);
    add_script(content, "window.__bareScripts++;", NULL);
    add_script(content, "window.__bareScripts++;", NULL);
    add_script(content, "void 0;", "bare-isolated");
    g_signal_connect(content, "script-message-received::ignored", G_CALLBACK(on_ignored_message), NULL);
    webkit_user_content_manager_register_script_message_handler_in_world(content, "ignored", "bare-isolated");
  }
  GtkWidget *web_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "user-content-manager", content, "settings", settings, NULL));
  g_signal_connect(content, "script-message-received::raw", G_CALLBACK(on_raw_message), web_view);
  webkit_user_content_manager_register_script_message_handler(content, "raw");
  g_object_unref(settings);
  g_object_unref(content);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_container_add(GTK_CONTAINER(window), web_view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

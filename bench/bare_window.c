/* The baseline the shell is measured against: a plain GTK window whose whole content is a
 * WebKitGTK web view showing one page, with nothing of the shell around it.
 *
 *   bare_window [--no-gpu] URL [CERT.pem]
 *
 * CERT is trusted for the reference service's hosts, as a development shell trusts it.
 * --no-gpu turns hardware acceleration off, as the shell does: the like-for-like baseline.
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

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  gboolean no_gpu = argc > 1 && g_strcmp0(argv[1], "--no-gpu") == 0;
  if (no_gpu) {
    argv++;
    argc--;
  }
  if (argc < 2 || argc > 3) {
    g_printerr("usage: bare_window [--no-gpu] URL [CERT.pem]\n");
    return 2;
  }

  WebKitWebContext *context = webkit_web_context_get_default();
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
  GtkWidget *web_view = webkit_web_view_new_with_user_content_manager(content);
  if (no_gpu)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(content, "script-message-received::raw", G_CALLBACK(on_raw_message), web_view);
  webkit_user_content_manager_register_script_message_handler(content, "raw");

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

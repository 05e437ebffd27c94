#include "single_instance.hpp"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "glib_error.hpp"

namespace fw::gtk {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = SingleInstance::Deadline;

std::optional<std::string> pending_startup_id;

// A launcher's startup id is a few dozen bytes; a longer one is not passed on.
constexpr std::size_t max_startup_id = 1024;
// The largest frame a primary reads: a start within the limit, with its startup id.
constexpr std::size_t max_frame_body = platform::max_handed_over_start + 4 + max_startup_id;
constexpr guint32 name_do_not_queue = 4;  // RequestName flag
constexpr guint32 name_primary_owner = 1, name_already_owner = 4;

int remaining_ms(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string no_answer() {
  return "the running instance did not answer within " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(platform::hand_over_wait).count()) + " s";
}

// A Wayland launcher's activation token; without one the compositor keeps the focus where
// it is. GTK 3 leaves it in the environment.
const char* activation_token_of_this_start() {
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  return token != nullptr && *token != '\0' ? token : nullptr;
}

// The startup id this start was launched with: the Wayland activation token, or else the X11
// startup id, which GDK takes out of the environment when it opens the display, and keeps.
std::string startup_id_of_this_start() {
  const char* id = activation_token_of_this_start();
  GdkDisplay* display = gdk_display_get_default();
  if (id == nullptr && display != nullptr && GDK_IS_X11_DISPLAY(display))
    id = gdk_x11_display_get_startup_notification_id(display);
  if (id == nullptr) id = g_getenv("DESKTOP_STARTUP_ID");
  if (id == nullptr || std::strlen(id) > max_startup_id || !g_utf8_validate(id, -1, nullptr)) return {};
  return id;
}

struct TakenStart {
  SingleInstance::Callback* callback;
  std::vector<std::string> argv;
  std::string cwd;
  std::string startup_id;
};

gboolean run_taken_start(gpointer data) {
  auto* start = static_cast<TakenStart*>(data);
  if (!start->startup_id.empty()) pending_startup_id = std::move(start->startup_id);
  if (*start->callback) (*start->callback)(std::move(start->argv), std::move(start->cwd));
  return G_SOURCE_REMOVE;
}

// A start that has been answered runs once the main loop has answered every start waiting
// for it, in the order they came: a crowd of second starts is not held up by the work each
// one brings about.
void take_start(SingleInstance::Callback& callback, std::vector<std::string> argv, std::string cwd,
                std::string startup_id) {
  g_idle_add_full(G_PRIORITY_DEFAULT + 1, run_taken_start,
                  new TakenStart{&callback, std::move(argv), std::move(cwd), std::move(startup_id)},
                  [](gpointer data) { delete static_cast<TakenStart*>(data); });
}

// -- the session bus -----------------------------------------------------------------------

// The startup id in a hand-over's platform data: the activation token, or else the X11 id.
std::string startup_id_in(GVariant* platform_data) {
  const gchar* id = nullptr;
  if (g_variant_lookup(platform_data, "activation-token", "&s", &id) && id != nullptr) return id;
  if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id) && id != nullptr) return id;
  return {};
}

// Where the primary serves the hand-over: beside GApplication's own object, under an
// interface of ours named after the identifier.
std::string bus_object_path(const std::string& identifier) {
  std::string path = "/";
  for (const char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

std::string bus_interface(const std::string& identifier) {
  std::string name = identifier;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + ".SingleInstance";
}

GVariant* bytes_variant(const std::string& text) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

std::string bytes_of(GVariant* value) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value, &size, 1);
  return size == 0 ? std::string() : std::string(static_cast<const char*>(data), size);
}

// HandOver(aay arguments, ay cwd, a{sv} platform_data): the reply says the start is taken.
void on_bus_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "HandOver") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    return;
  }
  std::vector<std::string> argv;
  GVariant* arguments = g_variant_get_child_value(parameters, 0);
  for (gsize i = 0, n = g_variant_n_children(arguments); i < n; ++i) {
    GVariant* argument = g_variant_get_child_value(arguments, i);
    argv.push_back(bytes_of(argument));
    g_variant_unref(argument);
  }
  g_variant_unref(arguments);
  GVariant* cwd = g_variant_get_child_value(parameters, 1);
  std::string directory = bytes_of(cwd);
  g_variant_unref(cwd);
  GVariant* platform_data = g_variant_get_child_value(parameters, 2);
  std::string startup_id = startup_id_in(platform_data);
  g_variant_unref(platform_data);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  take_start(*static_cast<SingleInstance::Callback*>(data), std::move(argv), std::move(directory),
             std::move(startup_id));
}

GVariant* hand_over_parameters(const std::vector<std::string>& argv, const std::string& cwd) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
  for (const std::string& arg : argv) g_variant_builder_add_value(&arguments, bytes_variant(arg));
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  if (const std::string id = startup_id_of_this_start(); !id.empty()) {
    g_variant_builder_add(&platform_data, "{sv}",
                          activation_token_of_this_start() != nullptr ? "activation-token" : "desktop-startup-id",
                          g_variant_new_string(id.c_str()));
  }
  return g_variant_new("(@aay@ay@a{sv})", g_variant_builder_end(&arguments), bytes_variant(cwd),
                       g_variant_builder_end(&platform_data));
}

// How long a second start whose call was not answered in time waits for GDBus to have
// written it, when it may not have yet.
constexpr std::chrono::milliseconds flush_wait{1000};

// True when every message queued on the connection has been written to the bus within
// `limit`. The flush is waited for on a main context of its own, so nothing else runs.
bool flushed_within(GDBusConnection* bus, std::chrono::milliseconds limit) {
  struct Wait {
    bool done = false, flushed = false, timed_out = false;
  };
  // Kept alive for the flush's callback should the flush outlive the wait (the start ends
  // then, so it is never freed).
  auto* wait = new Wait;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  g_dbus_connection_flush(
      bus, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Wait*>(data);
        state->flushed = g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
        state->done = true;
      },
      wait);
  GSource* timeout = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timeout,
      [](gpointer data) -> gboolean {
        static_cast<Wait*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      wait, nullptr);
  g_source_attach(timeout, context);
  while (!wait->done && !wait->timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  const bool flushed = wait->flushed;
  if (wait->done) delete wait;
  return flushed;
}

// An owner that left the bus before it answered: its name is free to be claimed again.
bool owner_went_away(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// -- the private folder and its socket -----------------------------------------------------

struct Fd {
  int value = -1;
  ~Fd() {
    if (value >= 0) close(value);
  }
};

// "<runtime folder>/<identifier>": made if missing, and only ever used when it is a folder
// of this user that nobody else may enter.
Result<int> open_private_folder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return Error{"cannot create " + path + ": " + std::strerror(errno)};
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error{"cannot open " + path + ": " + std::strerror(errno)};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return Error{path + " is not a folder of this user"};
  }
  if ((info.st_mode & 0077) != 0 && fchmod(fd, 0700) != 0) {
    const int error = errno;
    close(fd);
    return Error{"cannot make " + path + " private: " + std::strerror(error)};
  }
  return fd;
}

bool is_own(const struct stat& info, mode_t type) {
  return (info.st_mode & S_IFMT) == type && info.st_uid == geteuid();
}

// True when the process at the other end of a connected socket runs as this user (as it
// was when it connected, or when it listened).
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == geteuid();
}

// The folder's lock file, this user's own. One that is not (left by another user while the
// folder was open to others, or not a plain file) is removed and made anew: it is never
// locked or trusted.
Result<int> open_lock(int folder_fd, const std::string& folder) {
  struct stat info {};
  if (fstatat(folder_fd, "lock", &info, AT_SYMLINK_NOFOLLOW) == 0 && !is_own(info, S_IFREG) &&
      unlinkat(folder_fd, "lock", S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    return Error{"cannot make " + folder + " safe: cannot remove " + folder +
                 "/lock, which is not a file of this user: " + std::strerror(errno)};
  }
  const int fd = openat(folder_fd, "lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{"cannot open " + folder + "/lock: " + std::strerror(errno)};
  if (fstat(fd, &info) != 0 || !is_own(info, S_IFREG)) {
    close(fd);
    return Error{"cannot make " + folder + " safe: " + folder + "/lock is not a file of this user"};
  }
  return fd;
}

// True while the name "lock" in the folder is the file `lock_fd` holds.
bool still_the_lock(int folder_fd, int lock_fd) {
  struct stat named {}, held {};
  return fstatat(folder_fd, "lock", &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(lock_fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The socket's address goes through our descriptor of the folder, so it is short however
// long the folder's path is.
Result<sockaddr_un> socket_address(int folder_fd, const std::string& folder) {
  const std::string path = "/proc/self/fd/" + std::to_string(folder_fd) + "/socket";
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return Error{"the socket path for " + folder + " does not fit"};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Waits until `fd` is ready for `events` or the deadline has passed.
bool wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, remaining_ms(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the next read or write says what is wrong
  }
}

// One attempt to hand the start to the primary listening in the folder: true when it has
// the whole start, false when no primary of this user listens or it let go of the
// connection (claim again).
Result<bool> send_start(int folder_fd, const sockaddr_un& address, const std::string& frame, Deadline deadline) {
  // A socket that is not this user's is no primary of ours (yet: ours replaces it when it
  // listens), and neither is a listener of another user behind it.
  struct stat info {};
  if (fstatat(folder_fd, "socket", &info, AT_SYMLINK_NOFOLLOW) != 0 || !is_own(info, S_IFSOCK)) return false;
  Fd socket_fd{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (socket_fd.value < 0) return Error{std::string("cannot make a socket: ") + std::strerror(errno)};
  const int fd = socket_fd.value;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Nobody listens yet (the primary is starting) or its queue is full: try again.
    if (errno == ECONNREFUSED || errno == ENOENT || errno == EAGAIN) return false;
    return Error{std::string("cannot reach the running instance: ") + std::strerror(errno)};
  }
  if (!peer_is_this_user(fd)) return false;
  for (std::size_t sent = 0; sent < frame.size();) {
    const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_ready(fd, POLLOUT, deadline)) return Error{no_answer()};
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  for (;;) {
    char answer = 0;
    const ssize_t n = recv(fd, &answer, 1, 0);
    if (n == 1) return answer == '1';
    if (n == 0) return false;
    if (errno == EAGAIN) {
      // The whole start is in the connection: a primary that does not answer in time
      // (stopped, busy) reads it when it runs again.
      if (!wait_ready(fd, POLLIN, deadline)) return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

// One connection of a later start: the frame is read to its end within the hand-over
// wait, or the connection is dropped and nothing of it is taken.
struct Incoming {
  GSocketConnection* connection;
  SingleInstance::Callback* callback;
  GCancellable* cancellable;
  guint timeout = 0;
  std::string data;
  char buffer[64 * 1024];
};

void drop(Incoming* incoming) {
  if (incoming->timeout != 0) g_source_remove(incoming->timeout);
  g_io_stream_close(G_IO_STREAM(incoming->connection), nullptr, nullptr);
  g_object_unref(incoming->connection);
  g_object_unref(incoming->cancellable);
  delete incoming;
}

void on_incoming_read(GObject* source, GAsyncResult* result, gpointer pointer) {
  auto* incoming = static_cast<Incoming*>(pointer);
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n > 0) incoming->data.append(incoming->buffer, static_cast<std::size_t>(n));
  const std::size_t body = incoming->data.size() >= 4 ? platform::read_length(incoming->data) : 0;
  const bool fits = body <= max_frame_body;
  if (n > 0 && fits && (incoming->data.size() < 4 || incoming->data.size() < 4 + body)) {
    g_input_stream_read_async(G_INPUT_STREAM(source), incoming->buffer, sizeof incoming->buffer, G_PRIORITY_DEFAULT,
                              incoming->cancellable, on_incoming_read, incoming);
    return;
  }
  std::vector<std::string> argv;
  std::string cwd, startup_id;
  const bool complete = n > 0 && fits && incoming->data.size() == 4 + body &&
                        decode_start(std::string_view(incoming->data).substr(4), argv, cwd, startup_id);
  if (complete) {
    // Taken: the second start may end while the window comes forward.
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection));
    g_output_stream_write_all(out, "1", 1, nullptr, nullptr, nullptr);
  }
  SingleInstance::Callback* callback = incoming->callback;
  drop(incoming);
  if (complete) take_start(*callback, std::move(argv), std::move(cwd), std::move(startup_id));
}

gboolean on_incoming_timeout(gpointer pointer) {
  auto* incoming = static_cast<Incoming*>(pointer);
  incoming->timeout = 0;
  g_cancellable_cancel(incoming->cancellable);  // the pending read ends and drops it
  return G_SOURCE_REMOVE;
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer callback) {
  // Only this user's starts are taken; anyone else's connection is closed unread.
  if (!peer_is_this_user(g_socket_get_fd(g_socket_connection_get_socket(connection)))) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  auto* incoming = new Incoming{G_SOCKET_CONNECTION(g_object_ref(connection)),
                                static_cast<SingleInstance::Callback*>(callback), g_cancellable_new(), 0, {}, {}};
  incoming->timeout = g_timeout_add(static_cast<guint>(platform::hand_over_wait.count()), on_incoming_timeout, incoming);
  g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), incoming->buffer,
                            sizeof incoming->buffer, G_PRIORITY_DEFAULT, incoming->cancellable, on_incoming_read,
                            incoming);
  return TRUE;
}

// A start handed over through GApplication's own interface (by an older build of the shell).
gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  // The primary's own command line comes through here too when the loop starts; only
  // forwarded ones are second starts.
  if (!g_application_command_line_get_is_remote(command_line)) return 0;
  gint argc = 0;
  gchar** args = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> argv(args, args + argc);
  g_strfreev(args);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  std::string startup_id;
  if (GVariant* platform_data = g_application_command_line_get_platform_data(command_line)) {
    startup_id = startup_id_in(platform_data);
    g_variant_unref(platform_data);
  }
  take_start(*static_cast<SingleInstance::Callback*>(data), std::move(argv), cwd != nullptr ? cwd : "",
             std::move(startup_id));
  return 0;
}

}  // namespace

std::string encode_start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& startup_id) {
  std::vector<std::string> texts{startup_id, cwd};
  texts.insert(texts.end(), argv.begin(), argv.end());
  const std::string body = platform::encode_texts(texts);
  std::string frame;
  platform::append_length(frame, body.size());
  return frame + body;
}

bool decode_start(std::string_view body, std::vector<std::string>& argv, std::string& cwd, std::string& startup_id) {
  auto texts = platform::decode_texts(body);
  if (!texts || texts->size() < 2) return false;
  startup_id = std::move((*texts)[0]);
  cwd = std::move((*texts)[1]);
  argv.assign(std::make_move_iterator(texts->begin() + 2), std::make_move_iterator(texts->end()));
  return true;
}

std::optional<std::string> SingleInstance::take_startup_id() {
  std::optional<std::string> id = std::move(pending_startup_id);
  pending_startup_id.reset();
  return id;
}

SingleInstance::SingleInstance(GtkApplication* application) : application_(application) {
  if (application_ != nullptr) g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), &on_second_start_);
}

SingleInstance::~SingleInstance() {
  if (service_ != nullptr) {
    g_socket_service_stop(service_);
    g_object_unref(service_);
  }
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_ != nullptr) g_object_unref(bus_);
  if (lock_fd_ >= 0) close(lock_fd_);
  if (folder_fd_ >= 0) close(folder_fd_);
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim(const std::string& identifier,
                                                                      const std::vector<std::string>& argv,
                                                                      const std::string& cwd, Callback on_second_start) {
  if (application_ == nullptr) return Error{"the platform is not initialised"};
  on_second_start_ = std::move(on_second_start);
  const Deadline deadline = Clock::now() + platform::hand_over_wait;
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    // No usable session bus: GApplication would make every start a primary.
    g_clear_error(&error);
    return claim_with_lock(identifier, argv, cwd, deadline);
  }
  return claim_on_bus(bus_, identifier, argv, cwd, deadline);
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim_on_bus(GDBusConnection* bus,
                                                                             const std::string& identifier,
                                                                             const std::vector<std::string>& argv,
                                                                             const std::string& cwd, Deadline deadline) {
  const std::string path = bus_object_path(identifier);
  const std::string interface = bus_interface(identifier);
  // Served before the name is ours, so that whoever finds the name finds the method.
  const std::string xml = "<node><interface name='" + interface + "'><method name='HandOver'>"
                          "<arg type='aay' name='arguments' direction='in'/>"
                          "<arg type='ay' name='cwd' direction='in'/>"
                          "<arg type='a{sv}' name='platform_data' direction='in'/>"
                          "</method></interface></node>";
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
  if (node == nullptr) return Error{"\"" + identifier + "\" cannot name a bus interface: " + take_message(error)};
  static const GDBusInterfaceVTable vtable = {on_bus_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0], &vtable, &on_second_start_,
                                                    nullptr, &error);
  g_dbus_node_info_unref(node);
  if (registration_ == 0) return Error{"cannot serve on the session bus: " + take_message(error)};

  for (;;) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", identifier.c_str(), name_do_not_queue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        std::max(1, remaining_ms(deadline)), nullptr, &error);
    if (reply == nullptr) return Error{"the session bus did not give the name " + identifier + ": " + take_message(error)};
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == name_primary_owner || answer == name_already_owner) return become_primary();

    reply = g_dbus_connection_call_sync(bus, identifier.c_str(), path.c_str(), interface.c_str(), "HandOver",
                                        hand_over_parameters(argv, cwd), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                        std::max(1, remaining_ms(deadline)), nullptr, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return Role::handed_over;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      // The bus routes the call to the name's owner (or would have said at once that it
      // cannot): a primary that does not answer in time (stopped, busy) takes it when it
      // runs again, once the call has left this process whole.
      g_error_free(error);
      if (!flushed_within(bus, flush_wait)) return Error{no_answer()};
      return Role::handed_over;
    }
    if (!owner_went_away(error) || remaining_ms(deadline) == 0) {
      return Error{"the running instance did not take the command line: " + take_message(error)};
    }
    g_clear_error(&error);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim_with_lock(const std::string& identifier,
                                                                                const std::vector<std::string>& argv,
                                                                                const std::string& cwd,
                                                                                Deadline deadline) {
  gchar* path = g_build_filename(g_get_user_runtime_dir(), identifier.c_str(), nullptr);
  const std::string folder = path;
  g_free(path);
  Result<int> folder_fd = open_private_folder(folder);
  if (!folder_fd) return folder_fd.error();
  folder_fd_ = *folder_fd;
  Result<sockaddr_un> address = socket_address(folder_fd_, folder);
  if (!address) return address.error();

  const std::string frame = encode_start(argv, cwd, startup_id_of_this_start());
  for (;;) {
    if (lock_fd_ < 0) {
      Result<int> lock = open_lock(folder_fd_, folder);
      if (!lock) return lock.error();
      lock_fd_ = *lock;
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      if (!still_the_lock(folder_fd_, lock_fd_)) {
        // Another start replaced a lock file that was not ours meanwhile: take the new one.
        close(lock_fd_);
        lock_fd_ = -1;
        continue;
      }
      if (Result<void> listening = listen(folder); !listening) return listening.error();
      return become_primary();
    }
    if (errno != EWOULDBLOCK) return Error{"cannot lock " + folder + "/lock: " + std::strerror(errno)};
    Result<bool> sent = send_start(folder_fd_, *address, frame, deadline);
    if (!sent) return sent.error();
    if (*sent) return Role::handed_over;
    // The primary holds the lock but does not listen (yet, or any more): a moment later it
    // listens, or it has ended and the lock is free.
    if (remaining_ms(deadline) == 0) return Error{no_answer()};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Result<void> SingleInstance::listen(const std::string& folder) {
  // We hold the lock: a socket there is a dead primary's.
  if (unlinkat(folder_fd_, "socket", 0) != 0 && errno != ENOENT) {
    return Error{"cannot remove the old socket in " + folder + ": " + std::strerror(errno)};
  }
  Result<sockaddr_un> address = socket_address(folder_fd_, folder);
  if (!address) return address.error();
  Fd socket_fd{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (socket_fd.value < 0) return Error{std::string("cannot make a socket: ") + std::strerror(errno)};
  const mode_t previous = umask(0177);
  const int bound = bind(socket_fd.value, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  const int bind_error = errno;
  umask(previous);
  if (bound != 0 || ::listen(socket_fd.value, SOMAXCONN) != 0) {
    return Error{"cannot listen on " + folder + "/socket: " + std::strerror(bound != 0 ? bind_error : errno)};
  }
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(socket_fd.value, &error);
  if (socket == nullptr) return Error{"cannot listen on " + folder + "/socket: " + take_message(error)};
  socket_fd.value = -1;  // the GSocket owns it now
  service_ = g_socket_service_new();
  const gboolean added = g_socket_listener_add_socket(G_SOCKET_LISTENER(service_), socket, nullptr, &error);
  g_object_unref(socket);
  if (!added) return Error{"cannot listen on " + folder + "/socket: " + take_message(error)};
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), &on_second_start_);
  g_socket_service_start(service_);
  return {};
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::become_primary() {
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    return Error{"the application cannot be registered: " + take_message(error)};
  }
  if (g_application_get_is_remote(G_APPLICATION(application_))) {
    return Error{"another instance holds the application's name on the session bus"};
  }
  return Role::primary;
}

}  // namespace fw::gtk

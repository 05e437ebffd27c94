#include "single_instance.hpp"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace fw::gtk {
namespace {

std::optional<std::string> g_startup_id;

constexpr std::size_t kMaxStart = 1 << 20;  // a command line is never near this

std::string take_message(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* callback = static_cast<SingleInstance::Callback*>(data);
  // The primary's own command line comes through here too when the loop starts; only
  // forwarded ones are second starts.
  if (!g_application_command_line_get_is_remote(command_line) || !*callback) return 0;
  gint argc = 0;
  gchar** args = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> argv;
  for (gint i = 0; i < argc; ++i) argv.emplace_back(args[i]);
  g_strfreev(args);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (GVariant* platform_data = g_application_command_line_get_platform_data(command_line)) {
    const gchar* id = nullptr;
    if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id) && id != nullptr) g_startup_id = id;
    g_variant_unref(platform_data);
  }
  (*callback)(std::move(argv), cwd != nullptr ? cwd : "");
  return 0;
}

// The folder of our own lock and socket: private to the user, never someone else's.
Result<std::string> private_runtime_dir(const std::string& identifier) {
  gchar* dir = g_build_filename(g_get_user_runtime_dir(), identifier.c_str(), nullptr);
  std::string path = dir;
  g_free(dir);
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return Error{"cannot create " + path + ": " + std::strerror(errno)};
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    return Error{path + " is not a folder of this user"};
  }
  if ((info.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return Error{"cannot make " + path + " private: " + std::strerror(errno)};
  }
  return path;
}

// Hands the start to the primary listening on `socket_path`; waits for its acknowledgement.
Result<void> send_start(const std::string& socket_path, const std::string& message) {
  std::string last_error;
  // The primary takes the lock a moment before it listens: retry briefly.
  for (int attempt = 0; attempt < 40; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{std::string("socket: ") + std::strerror(errno)};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::size_t sent = 0;
      while (sent < message.size()) {
        const ssize_t n = write(fd, message.data() + sent, message.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      char ack = 0;
      const ssize_t n = read(fd, &ack, 1);
      close(fd);
      if (sent == message.size() && n == 1 && ack == '0') return {};
      return Error{"the running instance did not take the command line"};
    }
    last_error = std::strerror(errno);
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Error{"the running instance cannot be reached at " + socket_path + ": " + last_error};
}

// One connection of a later start, read to its end.
struct Incoming {
  GSocketConnection* connection;
  SingleInstance::Callback* callback;
  std::string data;
  char buffer[4096];
};

void on_incoming_read(GObject* source, GAsyncResult* result, gpointer pointer) {
  auto* incoming = static_cast<Incoming*>(pointer);
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n > 0 && incoming->data.size() + static_cast<std::size_t>(n) <= kMaxStart) {
    incoming->data.append(incoming->buffer, static_cast<std::size_t>(n));
    g_input_stream_read_async(G_INPUT_STREAM(source), incoming->buffer, sizeof incoming->buffer,
                              G_PRIORITY_DEFAULT, nullptr, on_incoming_read, incoming);
    return;
  }
  std::vector<std::string> argv;
  std::string cwd;
  const bool complete = n == 0 && decode_start(incoming->data, argv, cwd);
  if (complete) {
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection));
    g_output_stream_write_all(out, "0", 1, nullptr, nullptr, nullptr);
  }
  g_io_stream_close(G_IO_STREAM(incoming->connection), nullptr, nullptr);
  g_object_unref(incoming->connection);
  SingleInstance::Callback* callback = incoming->callback;
  delete incoming;
  if (complete && *callback) (*callback)(std::move(argv), std::move(cwd));
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer callback) {
  auto* incoming = new Incoming{G_SOCKET_CONNECTION(g_object_ref(connection)),
                                static_cast<SingleInstance::Callback*>(callback), {}, {}};
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  g_input_stream_read_async(in, incoming->buffer, sizeof incoming->buffer, G_PRIORITY_DEFAULT, nullptr,
                            on_incoming_read, incoming);
  return TRUE;
}

}  // namespace

std::string encode_start(const std::vector<std::string>& argv, const std::string& cwd) {
  std::string out = cwd;
  out += '\0';
  for (const std::string& arg : argv) {
    out += arg;
    out += '\0';
  }
  return out;
}

bool decode_start(std::string_view data, std::vector<std::string>& argv, std::string& cwd) {
  if (data.empty() || data.back() != '\0') return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t end = data.find('\0', start);
    parts.emplace_back(data.substr(start, end - start));
    start = end + 1;
  }
  cwd = std::move(parts.front());
  argv.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
  return true;
}

std::optional<std::string> take_startup_id() {
  std::optional<std::string> id = std::move(g_startup_id);
  g_startup_id.reset();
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
  if (lock_fd_ >= 0) close(lock_fd_);
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim(const std::string& identifier,
                                                                      const std::vector<std::string>& argv,
                                                                      const std::string& cwd, Callback on_second_start) {
  if (application_ == nullptr) return Error{"the platform is not initialised"};
  on_second_start_ = std::move(on_second_start);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    return Error{"the application cannot be registered: " + take_message(error)};
  }
  if (g_application_get_is_remote(G_APPLICATION(application_))) {
    // Forwards argv (and, through GLib, the working directory and startup id) to the primary.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int status = g_application_run(G_APPLICATION(application_), static_cast<int>(argv.size()), args.data());
    if (status != 0) return Error{"the running instance refused the command line"};
    return Role::handed_over;
  }
  if (g_application_get_dbus_connection(G_APPLICATION(application_)) != nullptr) return Role::primary;
  return claim_with_lock(identifier, argv, cwd);
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim_with_lock(const std::string& identifier,
                                                                                const std::vector<std::string>& argv,
                                                                                const std::string& cwd) {
  Result<std::string> dir = private_runtime_dir(identifier);
  if (!dir) return dir.error();
  const std::string lock_path = *dir + "/lock";
  const std::string socket_path = *dir + "/socket";
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) return Error{"cannot open " + lock_path + ": " + std::strerror(errno)};
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Error{"cannot lock " + lock_path + ": " + std::strerror(errno)};
    close(lock_fd_);
    lock_fd_ = -1;
    if (Result<void> sent = send_start(socket_path, encode_start(argv, cwd)); !sent) return sent.error();
    return Role::handed_over;
  }
  // We hold the lock: any socket there is a dead primary's.
  g_unlink(socket_path.c_str());
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  service_ = g_socket_service_new();
  GError* error = nullptr;
  const mode_t previous = umask(0177);
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  umask(previous);
  g_object_unref(address);
  if (!listening) return Error{"cannot listen on " + socket_path + ": " + take_message(error)};
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), &on_second_start_);
  g_socket_service_start(service_);
  return Role::primary;
}

}  // namespace fw::gtk

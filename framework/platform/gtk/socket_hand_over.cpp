#include "socket_hand_over.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "glib_error.hpp"
#include "hand_over.hpp"

namespace fw::gtk {
namespace {

// The largest frame a primary reads: a start within the limit, with its startup id.
constexpr std::size_t max_frame_body = platform::max_second_start_size + 4 + max_startup_id;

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

// One connection of a second start: the frame is read to its end within the hand-over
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

}  // namespace fw::gtk

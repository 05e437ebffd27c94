// One running instance per user and session. The first start holds a named mutex and serves a
// named pipe; a second start finds the mutex taken and hands its argv and working directory
// over the pipe. Both objects carry a security descriptor that admits only the current
// user, and the pipe refuses remote clients.
//
// Wire form: the primary writes its process id (4 bytes, little endian); the second start
// writes a message (4-byte length, then the strings, each a 4-byte length and UTF-8 bytes:
// argv..., cwd last); the primary answers one byte once it has the message. Every wait on
// either end is bounded by the hand-over wait. The second start writes first and reads
// after: a message written whole lies in the pipe, and a primary that does not answer in
// time (stopped, busy) reads it when it runs again.
#include "win32.hpp"

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace fw::win32 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD pipe_buffer_size = 64 * 1024;
// A connected start that stalls is dropped after the wait a second start itself allows.
constexpr DWORD client_timeout_ms = static_cast<DWORD>(platform::hand_over_wait.count());

struct Handle {
  HANDLE value = nullptr;
  ~Handle() {
    if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

}  // namespace

std::wstring user_sid() {
  Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.value)) return {};
  DWORD size = 0;
  GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  if (size == 0 || !GetTokenInformation(token.value, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

namespace {

// Full access for the user, nobody else; the descriptor is protected from inheritance.
class UserOnly {
 public:
  explicit UserOnly(const std::wstring& sid) {
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    if (!sid.empty() && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
      attributes_.nLength = sizeof(attributes_);
      attributes_.lpSecurityDescriptor = descriptor_;
      attributes_.bInheritHandle = FALSE;
    }
  }
  ~UserOnly() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  UserOnly(const UserOnly&) = delete;
  UserOnly& operator=(const UserOnly&) = delete;
  bool ok() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

HANDLE create_pipe(const std::wstring& name, bool first) {
  UserOnly security(user_sid());
  if (!security.ok()) return INVALID_HANDLE_VALUE;
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  return CreateNamedPipeW(name.c_str(), open_mode,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, pipe_buffer_size, pipe_buffer_size, 0, security.attributes());
}

// Overlapped I/O on both ends, so that neither stopping the server, nor a client that
// connected and said nothing, nor a primary that does not answer keeps the other waiting.
// `stop` may be null. `waited_out` tells a wait that ended first from a failed transfer.
bool complete(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, HANDLE stop, DWORD* done,
              DWORD timeout = client_timeout_ms, bool* waited_out = nullptr) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  HANDLE events[] = {overlapped.hEvent, stop};
  if (WaitForMultipleObjects(stop != nullptr ? 2 : 1, events, FALSE, timeout) != WAIT_OBJECT_0) {
    if (waited_out != nullptr) *waited_out = true;
    CancelIo(pipe);
    GetOverlappedResult(pipe, &overlapped, done, TRUE);
    return false;
  }
  return GetOverlappedResult(pipe, &overlapped, done, FALSE) != FALSE;
}

DWORD remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

bool transfer(HANDLE pipe, void* data, DWORD size, bool write, HANDLE stop,
              std::optional<Clock::time_point> deadline = std::nullopt, bool* waited_out = nullptr) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.value;
    DWORD done = 0;
    const BOOL started = write ? WriteFile(pipe, bytes, size, nullptr, &overlapped)
                               : ReadFile(pipe, bytes, size, nullptr, &overlapped);
    const DWORD timeout = deadline ? remaining_ms(*deadline) : client_timeout_ms;
    if (!complete(pipe, overlapped, started, stop, &done, timeout, waited_out) || done == 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

// A 4-byte length (or process id) read from the pipe, in the hand-over's byte order.
std::uint32_t get_u32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(platform::read_length(std::string_view(reinterpret_cast<const char*>(bytes), 4)));
}

std::string encode(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<std::string> texts = argv;
  texts.push_back(cwd);
  const std::string body = platform::encode_texts(texts);
  std::string message;
  platform::append_length(message, body.size());
  return message + body;
}

Error no_answer() {
  return Error{"the running instance did not answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(platform::hand_over_wait).count()) +
               " s"};
}

Result<void> hand_over(const std::wstring& name, const std::string& message, Clock::time_point deadline) {
  Handle pipe;
  // The primary may hold the mutex before its pipe exists, or be serving another start.
  for (;;) {
    pipe.value = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe.value != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (remaining_ms(deadline) == 0) return error == ERROR_PIPE_BUSY ? no_answer() : to_error(os_error(error));
    if (error == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(name.c_str(), std::min<DWORD>(100, remaining_ms(deadline)));
    } else if (error == ERROR_FILE_NOT_FOUND) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      return to_error(os_error(error));
    }
  }
  std::string data = message;
  if (!transfer(pipe.value, data.data(), static_cast<DWORD>(data.size()), true, nullptr, deadline)) {
    return no_answer();
  }
  // Written whole: handed over, whether or not the primary answers in time. It writes its
  // process id as soon as it connects, so ours reads it before the start is dispatched.
  bool waited_out = false;
  std::uint8_t pid_bytes[4];
  if (transfer(pipe.value, pid_bytes, 4, false, nullptr, deadline, &waited_out)) {
    // Our start came from the user; let the running instance take the foreground.
    AllowSetForegroundWindow(get_u32(pid_bytes));
    std::uint8_t ack = 0;
    if (transfer(pipe.value, &ack, 1, false, nullptr, deadline, &waited_out)) return {};
  }
  // Unanswered in time, it lies in the pipe for a primary that runs again; a primary that
  // closed its end before answering let go of it untaken (refused, or ending).
  if (!waited_out) return Error{"the running instance closed the connection without taking the start"};
  return {};
}

}  // namespace

InstanceNames instance_names(const std::string& identifier, const std::wstring& sid, DWORD session) {
  const std::wstring owner = to_utf16(identifier) + L"-" + sid + L"-" + std::to_wstring(session);
  return InstanceNames{L"Local\\" + owner, L"\\\\.\\pipe\\" + owner};
}

DWORD current_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

SingleInstance::SingleInstance(std::function<void(std::function<void()>)> dispatch, DWORD session)
    : dispatch_(std::move(dispatch)), session_(session) {}

SingleInstance::~SingleInstance() {
  if (stop_ != nullptr) SetEvent(stop_);
  if (server_ != nullptr) {
    WaitForSingleObject(server_, INFINITE);
    CloseHandle(server_);
  }
  if (stop_ != nullptr) CloseHandle(stop_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

Result<SingleInstance::Role> SingleInstance::claim(
    const std::string& identifier, const std::vector<std::string>& argv, const std::string& cwd,
    std::function<void(std::vector<std::string> argv, std::string cwd)> on_second_start) {
  const std::wstring sid = user_sid();
  // Both per user and session: the same user may be signed in twice (fast user switching,
  // a remote session beside the console), and each session has its own instance.
  const InstanceNames names = instance_names(identifier, sid, session_);
  pipe_name_ = names.pipe;
  const std::wstring& mutex_name = names.mutex;

  UserOnly security(sid);
  if (!security.ok()) return to_error(last_os_error());
  mutex_ = CreateMutexW(security.attributes(), FALSE, mutex_name.c_str());
  const DWORD created = GetLastError();
  if (mutex_ == nullptr) return to_error(os_error(created));
  if (created == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
    const auto deadline = Clock::now() + platform::hand_over_wait;
    if (auto sent = hand_over(pipe_name_, encode(argv, cwd), deadline); !sent) return sent.error();
    return Role::handed_over;
  }

  HANDLE first = create_pipe(pipe_name_, true);
  if (first == INVALID_HANDLE_VALUE) return to_error(last_os_error());
  on_second_start_ = std::move(on_second_start);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Start {
    SingleInstance* self;
    HANDLE pipe;
  };
  auto* start = new Start{this, first};
  server_ = CreateThread(
      nullptr, 0,
      [](void* param) -> DWORD {
        std::unique_ptr<Start> owned(static_cast<Start*>(param));
        owned->self->serve(owned->pipe);
        return 0;
      },
      start, 0, nullptr);
  if (server_ == nullptr) {
    auto error = last_os_error();
    delete start;
    CloseHandle(first);
    return to_error(error);
  }
  return Role::primary;
}

// Serves second starts one at a time. The next pipe instance is made as soon as one is
// connected, so a start arriving meanwhile waits (busy) instead of finding no pipe.
void SingleInstance::serve(HANDLE first_pipe) {
  Handle pipe{first_pipe};
  const std::uint32_t pid = GetCurrentProcessId();
  for (;;) {
    {
      Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
      OVERLAPPED overlapped{};
      overlapped.hEvent = event.value;
      DWORD unused = 0;
      // A start may connect before we listen (ERROR_PIPE_CONNECTED), and even write its
      // whole message and close its end meanwhile, having given up waiting for us (stopped,
      // or busy with another start): ERROR_NO_DATA. What it wrote is still there to read.
      const BOOL started = ConnectNamedPipe(pipe.value, &overlapped);
      const DWORD error = started ? ERROR_SUCCESS : GetLastError();
      const bool connected = started || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA ||
                             complete(pipe.value, overlapped, started, stop_, &unused, INFINITE);
      if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
      if (!connected) {
        DisconnectNamedPipe(pipe.value);
        continue;
      }
    }
    Handle next{create_pipe(pipe_name_, false)};

    std::uint8_t pid_bytes[4] = {static_cast<std::uint8_t>(pid), static_cast<std::uint8_t>(pid >> 8),
                                 static_cast<std::uint8_t>(pid >> 16), static_cast<std::uint8_t>(pid >> 24)};
    std::uint8_t length_bytes[4];
    std::vector<std::uint8_t> body;
    // A start that gave up waiting for us (this process was stopped) has closed its end,
    // so the process id goes nowhere; what it wrote is read all the same.
    transfer(pipe.value, pid_bytes, 4, true, stop_);
    bool ok = transfer(pipe.value, length_bytes, 4, false, stop_);
    if (ok) {
      const std::uint32_t length = get_u32(length_bytes);
      ok = length <= platform::max_second_start_size;
      if (ok) {
        body.resize(length);
        ok = length == 0 || transfer(pipe.value, body.data(), length, false, stop_);
      }
    }
    auto strings = ok ? platform::decode_texts(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))
                      : std::nullopt;
    if (strings && !strings->empty()) {
      std::uint8_t ack = 1;
      // Disconnecting discards unread data, so wait for the start to close its end.
      if (transfer(pipe.value, &ack, 1, true, stop_)) transfer(pipe.value, &ack, 1, false, stop_);
      std::string cwd = std::move(strings->back());
      strings->pop_back();
      dispatch_([this, argv = std::move(*strings), cwd = std::move(cwd)]() mutable {
        on_second_start_(std::move(argv), std::move(cwd));
      });
    }
    DisconnectNamedPipe(pipe.value);
    if (next.value == INVALID_HANDLE_VALUE) {
      continue;  // keep serving on the current instance
    }
    std::swap(pipe.value, next.value);
  }
}

}  // namespace fw::win32

#include "win32.hpp"

namespace fw::win32 {
namespace {

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr wchar_t window_class_name[] = L"FwTaskWindow";

}  // namespace

Result<void> EventLoop::start() {
  main_thread_ = GetCurrentThreadId();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &EventLoop::procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = window_class_name;
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, window_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            window_class.hInstance, this);
  if (window_ == nullptr) return to_error(last_os_error());
  wake();  // tasks dispatched before the window existed
  return {};
}

void EventLoop::run() {
  if (open_windows_ == 0) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void EventLoop::dispatch(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake();
}

bool EventLoop::on_main_thread() const { return GetCurrentThreadId() == main_thread_; }

void EventLoop::window_opened() { ++open_windows_; }

void EventLoop::window_closed() {
  // WM_QUIT is only taken once the queue is empty, so tasks posted before it still run.
  if (--open_windows_ == 0) PostQuitMessage(0);
}

void EventLoop::hold_tasks(bool held) {
  held_ = held;
  if (!held) wake();
}

void EventLoop::wake() {
  if (window_ != nullptr) PostMessageW(window_, run_tasks_message, 0, 0);
}

// Tasks run one after another: a task that pumps messages (a dialog, ShellExecuteExW)
// dispatches this window's messages too, and those find a task running and leave the
// queue alone; what waits runs after the task, in order.
void EventLoop::run_tasks() {
  if (held_ || running_) return;
  running_ = true;
  struct Done {
    EventLoop& loop;
    ~Done() {
      loop.running_ = false;
      std::lock_guard lock(loop.mutex_);
      if (!loop.tasks_.empty()) loop.wake();
    }
  } done{*this};
  // The tasks queued now; later ones wait for the next message, so that a task that
  // dispatches another never keeps the window's other messages waiting.
  std::size_t queued = 0;
  {
    std::lock_guard lock(mutex_);
    queued = tasks_.size();
  }
  for (; queued > 0 && !held_; --queued) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

LRESULT CALLBACK EventLoop::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == run_tasks_message) {
    if (auto* loop = reinterpret_cast<EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      loop->run_tasks();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace fw::win32

/* Starts a program and notes when its first top-level window is mapped on the X display.
 *
 *   map_timer PROGRAM [ARGS...]
 *
 * Prints one line when the window maps:  pid START_MS MAPPED_MS  (wall clock, epoch ms),
 * then waits for the program to end and exits with its status. START_MS is taken just
 * before the program is started. Without a window manager top-level windows are children
 * of the root window, so the root's SubstructureNotify events show them. */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "map_timer: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  double start = now_ms();
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }

  int status = 0;
  int mapped = 0;
  while (!mapped) {
    while (!mapped && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
        printf("%d %.3f %.3f\n", (int)child, start, now_ms());
        fflush(stdout);
        mapped = 1;
      }
    }
    if (mapped) break;
    /* A program that ends without a window must not leave us waiting for one. */
    if (waitpid(child, &status, WNOHANG) == child) goto ended;
    struct pollfd fd = {.fd = ConnectionNumber(display), .events = POLLIN};
    poll(&fd, 1, 50);
  }
  XCloseDisplay(display);
  while (waitpid(child, &status, 0) < 0) {
  }
ended:
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

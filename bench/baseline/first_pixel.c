// Times a program from its start to the moment the middle of the X screen shows a colour.
// usage: bench_first_pixel RRGGBB TIMEOUT_MS PROGRAM [ARGS...]
// Prints the milliseconds, or fails when the colour did not come in time. The program is ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: bench_first_pixel RRGGBB TIMEOUT_MS PROGRAM [ARGS...]\n");
    return 2;
  }
  unsigned long want = strtoul(argv[1], NULL, 16);
  double timeout = atof(argv[2]);
  // An X server that lost its last client starts afresh and refuses connections for a moment.
  Display* d = NULL;
  for (int i = 0; i < 100 && !(d = XOpenDisplay(NULL)); ++i) usleep(20000);
  if (!d) {
    fprintf(stderr, "bench_first_pixel: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  // The middle of a 1280x720 window at the screen's top left corner.
  int x = 640, y = 360;
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int found = 0;
  double at = 0;
  while (now_ms() - start < timeout) {
    XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img) {
      unsigned long p = XGetPixel(img, 0, 0);
      XDestroyImage(img);
      int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      int wr = (want >> 16) & 255, wg = (want >> 8) & 255, wb = want & 255;
      if (abs(r - wr) < 40 && abs(g - wg) < 40 && abs(b - wb) < 40) {
        found = 1;
        at = now_ms() - start;
        break;
      }
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      fprintf(stderr, "bench_first_pixel: %s ended before its picture showed\n", argv[3]);
      return 1;
    }
    usleep(5000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  if (!found) {
    fprintf(stderr, "bench_first_pixel: the colour %s did not show within %.0f ms\n", argv[1], timeout);
    return 1;
  }
  printf("%.0f\n", at);
  return 0;
}

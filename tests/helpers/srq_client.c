/* A client as an application would be one, for tests that must run it as a
 * process of its own (in a network namespace, with that namespace's hosts
 * file and a host name of its own): it links to the unit, sets up the
 * interrupt channel, enables service requests with a handle and waits for
 * one. Every step prints its result on a line of its own:
 *
 *   link 0 / intr 0 / enable 0 / srq <length> <handle bytes>
 *
 * Exit status 0 once a request came, 1 when a step failed, 2 for bad
 * arguments, 3 when no request came within the wait.
 *
 *   srq_client HOST HANDLE [WAIT_MS]
 */
#define _POSIX_C_SOURCE 200809L

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "lanrpc.h"

/* Bounds every exchange with the unit, so that the process ends on its own. */
#define REPLY_BOUND_MS 2000

static atomic_int requests;

/* Runs on the library's interrupt thread, possibly while the main thread
 * prints the step before: the line is written under the stream's lock. */
static void LANRPC_CALL onRequest(const char *handle, int32_t length) {
  flockfile(stdout);
  printf("srq %d ", (int)length);
  if (length > 0) fwrite(handle, 1, (size_t)length, stdout);
  printf("\n");
  fflush(stdout);
  funlockfile(stdout);
  atomic_fetch_add(&requests, 1);
}

static long long nowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int32_t step(const char *what, int32_t result) {
  printf("%s %d\n", what, (int)result);
  fflush(stdout);
  return result;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: srq_client HOST HANDLE [WAIT_MS]\n");
    return 2;
  }
  const char *host = argv[1];
  const char *handle = argv[2];
  const long waitMs = argc > 3 ? strtol(argv[3], NULL, 10) : 2000;

  setReplyTimeout(REPLY_BOUND_MS);
  int32_t lid = 0;
  int status = 1;
  if (step("link", create_link(host, 0, 0, 0, &lid)) == 0 && step("intr", create_intr_chan()) == 0 &&
      step("enable", device_enable_srq(lid, handle, (int32_t)strlen(handle), onRequest)) == 0) {
    const long long deadline = nowMs() + waitMs;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    while (atomic_load(&requests) == 0 && nowMs() < deadline) nanosleep(&pause, NULL);
    status = atomic_load(&requests) > 0 ? 0 : 3;
  }
  destroy_intr_chan();
  disconnectEth488();
  return status;
}

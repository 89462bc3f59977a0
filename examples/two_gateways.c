/* Two gateways, one thread each: every thread opens its own session, asks
 * the instrument at a GPIB address for its identity a few times, and
 * closes the session. Sessions are independent: the threads run in
 * parallel without any locking of their own.
 *
 *   two_gateways 192.168.1.20 192.168.1.21 [ADDRESS]
 *
 * ADDRESS 0 (the default) is the gateway's own interface, which answers
 * with the gateway's identity. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lanrpc.h"

struct job {
  const char *host;
  int32_t address;
  int32_t result;
  char answer[256];
};

static void *query(void *argument) {
  struct job *job = argument;
  lanrpc_options options = {sizeof options, 5000, 0, NULL};
  lanrpc_session *session = NULL;
  int32_t lid = 0;
  job->result = lanrpc_open(job->host, &options, &session);
  if (job->result == LANRPC_OK) job->result = lanrpc_link(session, job->address, 0, 0, &lid);
  for (int i = 0; i < 3 && job->result == LANRPC_OK; ++i) {
    int32_t count = 0;
    job->result = lanrpc_write(session, lid, "*IDN?\n", 6, LANRPC_FLAG_END, NULL);
    if (job->result == LANRPC_OK)
      job->result = lanrpc_read(session, lid, job->answer, sizeof job->answer - 1, 0, 0, &count, NULL);
    job->answer[job->result == LANRPC_OK ? count : 0] = '\0';
  }
  lanrpc_close(session);
  return NULL;
}

int main(int argc, char **argv) {
  const int32_t address = argc > 3 ? (int32_t)atoi(argv[3]) : 0;
  struct job jobs[2] = {{argc > 1 ? argv[1] : "127.0.0.1", address, 0, ""},
                        {argc > 2 ? argv[2] : "127.0.0.1", address, 0, ""}};
  pthread_t threads[2];
  for (int i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, query, &jobs[i]);
  int failed = 0;
  for (int i = 0; i < 2; ++i) {
    pthread_join(threads[i], NULL);
    if (jobs[i].result == LANRPC_OK) printf("%s: %s", jobs[i].host, jobs[i].answer);
    else printf("%s: %s\n", jobs[i].host, lanrpc_strerror(jobs[i].result));
    failed |= jobs[i].result != LANRPC_OK;
  }
  return failed;
}

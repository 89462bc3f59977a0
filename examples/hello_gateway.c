/* Opens the gateway connection, reads the GPIB interface name, creates and
 * releases a link, and closes the connection, printing every step. */
#include <stdio.h>

#include "lanrpc.h"

static int step(const char *what, int32_t result) {
  printf("%-34s -> %d\n", what, (int)result);
  return result;
}

int main(int argc, char **argv) {
  const char *host = argc > 1 ? argv[1] : "127.0.0.1";
  char ifName[33] = "";
  int32_t link = -1;
  int failures = 0;

  printf("gateway %s\n", host);
  int32_t opened = step("initEth488", initEth488(host));
  failures += opened == 0;
  if (step("interface_name (read)", interface_name(0, ifName)) == 0) printf("  interface name: %s\n", ifName);
  else ++failures;
  if (step("create_link (primary 5)", create_link(host, 5, 0, 0, &link)) == 0) {
    printf("  link id: %d\n", (int)link);
    failures += step("destroy_link", destroy_link(link)) != 0;
  } else {
    ++failures;
  }
  failures += step("disconnectEth488", disconnectEth488()) != 0;
  printf("%s\n", failures == 0 ? "all steps succeeded" : "some steps failed");
  return failures == 0 ? 0 : 1;
}

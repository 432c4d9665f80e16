/* kvhost: shows the storage controllers that libkorvane.so.13 reaches
 * (`kvhost --help` says how). */
#include <stdio.h>

#include "kvhost.h"

int main(int argc, char **argv) { return kvhost_run(argc, argv, stdout, stderr); }

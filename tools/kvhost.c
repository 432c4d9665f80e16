/* kvhost: a small host program over libkorvane.so.13.
 *   kvhost [-d LEVEL]   LEVEL routes the debug log to stderr (1 errors, 2 events, 3 trace) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "diagcore.h"
#include "korvane.h"
#include "syscore.h"

static void log_to_stderr(uint32_t level, uint32_t category, const char *text) {
    (void)category;
    fprintf(stderr, "[%u] %s", level, text);
}

static void usage(const char *self) {
    fprintf(stderr, "usage: %s [-d LEVEL]\n", self);
}

int main(int argc, char **argv) {
    int level = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            char *end = NULL;
            long value = strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 255) {
                usage(argv[0]);
                return 2;
            }
            level = (int)value;
        } else {
            usage(argv[0]);
            return 2;
        }
    }

    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    if (level > 0) {
        SC_SetDebugCallback(log_to_stderr);
        SC_SetDebugLogLevel((uint8_t)level);
    }

    printf("libkorvane %s\n", SC_Version());
    printf("  interface %u, version %u.%u, build %u of %s\n", SC_InterfaceVersion(), SC_VersionMajor(),
           SC_VersionMinor(), SC_BuildNumber(), SC_BuildDate());
    printf("  build checksum %s\n", SC_BuildChecksum());

    UnInitializeDiagCore();
    UnInitializeKorvane();
    UnInitializeSysCore();
    return 0;
}

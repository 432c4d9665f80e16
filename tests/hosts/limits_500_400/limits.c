/* The host's own transport limits, writable so that the test can change them
 * between two commands. */
#include <stdint.h>

uint16_t _SC_MCTPMaxTxBufferSize = 500;
uint16_t _SC_MCTPMaxRxBufferSize = 400;

void host_set_limits(uint16_t tx, uint16_t rx) {
    _SC_MCTPMaxTxBufferSize = tx;
    _SC_MCTPMaxRxBufferSize = rx;
}

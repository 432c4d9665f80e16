// The transport limits. They live apart from the transport so that no reader
// sees their initializers: a host program may define the same names, and the
// dynamic linker then binds every read to the host's values.
#include "sysc_internal.h"

// Exported through their declarations in syscore.h.
extern "C" const uint16_t _SC_MCTPMaxTxBufferSize = 960;
extern "C" const uint16_t _SC_MCTPMaxRxBufferSize = 960;

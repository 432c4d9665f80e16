// The commit of the editable configuration: the driver behind the commit entry
// points, with the transformation machinery the editing checks share.
#pragma once

#include <cstdint>

#include "korvane.h"

// Runs every commit step in order (role 255 and a null password: no
// encryption credentials; at most 16 characters of the password, and never
// more than `size` bytes, are kept), then reports new disks, re-initializes the
// area and destroys the copy. 1 done, 3 done with failures (the commit error
// mask).
uint32_t __OV_DoCommitEditableConfiguration(PCDA cda, uint8_t role, const char* password, uint32_t size);

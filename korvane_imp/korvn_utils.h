// Internal helpers of the storage layer shared between its files; not exported.
#pragma once

#include <cstdint>

#include "korvane.h"

namespace kv {

// What a getter returns for a buffer it may not touch: a constant empty text
// (a caller must not write to it).
inline char *empty_text() { return const_cast<char *>(""); }

}  // namespace kv

extern "C" {

// Fixed-width controller text field to a terminated string. The destination is
// zeroed and always stays terminated; returns the destination.
char *__OV_ConvertCharBufferToString(const void *source, uint32_t source_length, char *destination,
                                     uint32_t destination_size, bool trim_leading, bool trim_trailing,
                                     bool keep_non_alphanumeric, bool keep_non_printable, char replacement);
char __OV_FilterStringChar(char character, bool only_alphanumeric, bool only_printable, char replacement);

// Digits 0-9 then A-Z; returns the buffer (null for a null buffer).
char *__OV_ConvertUnsignedToBaseString(uint64_t value, char *buffer, uint32_t base);

uint16_t __OV_PopCount(uint32_t value);
uint32_t __OV_MemoryPopCount(const void *bytes, uint32_t count);

// Fills `result` (zeroed first) from a completed request.
void __OV_DecodeBMICSenseData(const bmic_request *request, BMIC_SENSE_RESULT *result);

}  // extern "C"

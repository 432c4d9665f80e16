// Bitmap tables of the report: one row per set bit, naming a physical device,
// a logical drive or an enclosure bay.
#include <cstring>

#include "diagc_internal.h"

namespace {

// Bit numbers reach the host as 16-bit cells.
constexpr uint32_t kMaxBitmapBytes = 8191;

// Chooses the cells of a row; the scan over the bits is the same for all three.
enum class Names : uint8_t { kPhysicalDevice, kLogicalDrive, kBay };

void bitmap_table(PDIAG_REPORT r, const char* name, const void* bitmap, uint32_t size, const char* description,
                  Names names) {
    if (!r) return;
    const auto* bits = static_cast<const uint8_t*>(bitmap);
    // A null bitmap becomes an empty one: the table is still opened and closed, with size 0 and no
    // rows, and bits is never dereferenced.
    if (!bits) size = 0;
    KV_ASSERT(size <= kMaxBitmapBytes, "Bitmap %s of %u bytes is longer than %u bytes", name ? name : "", size,
              kMaxBitmapBytes);
    // Caps the scan even if the assertion lets execution go on. At most 8 * 8191 = 65528 bits are
    // read, so the highest number is 65527. The table itself is still announced with the full
    // size.
    const uint32_t scanned_bits = 8 * kv::min_of(size, kMaxBitmapBytes);
    KV_DIAG_BLOCK(r->in_table, START_DIAG_RAW_TABLE(r, name, bitmap, 1, size, description),
                  END_DIAG_RAW_TABLE(r, name, bitmap, 1, size, description)) {
        for (uint32_t k = 0; k < scanned_bits; ++k) {
            // Bits count from the lowest of each byte: with 0x05 in byte 1, k = 8 and k = 10 make
            // rows. Clear bits make none.
            if (!(bits[k / 8] & (1u << (k % 8)))) continue;
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
                switch (names) {
                case Names::kPhysicalDevice:
                    DIAG_TABLE_INTEGER(r, "Number", k, 2);
                    // The cast loses nothing, because the cap on scanned_bits keeps k within 16
                    // bits.
                    DIAG_TABLE_STRG(r, "Device", kv::diag::device_text(r, static_cast<uint16_t>(k)));
                    break;
                case Names::kLogicalDrive:
                    DIAG_TABLE_INTEGER(r, "Logical Drive", k, 2);
                    break;
                case Names::kBay:
                    DIAG_TABLE_INTEGER(r, "Bay Numbers", k, 2);
                    break;
                }
            }
        }
    }
}

}  // namespace

extern "C" {

KV_API void _DIAG_PD_BITMAP_TABLE(PDIAG_REPORT r, const char* name, const void* bitmap, uint32_t size,
                                  const char* description) {
    bitmap_table(r, name, bitmap, size, description, Names::kPhysicalDevice);
}
KV_API void _DIAG_LD_BITMAP_TABLE(PDIAG_REPORT r, const char* name, const void* bitmap, uint32_t size,
                                  const char* description) {
    bitmap_table(r, name, bitmap, size, description, Names::kLogicalDrive);
}
KV_API void _DIAG_SE_BAY_BITMAP_TABLE(PDIAG_REPORT r, const char* name, const void* bitmap, uint32_t size,
                                      const char* description) {
    bitmap_table(r, name, bitmap, size, description, Names::kBay);
}

}  // extern "C"

// Feature pages: one BMIC 0x61 read of every page, copied into fixed slots of
// the controller data area.
#include <cstring>

#include "korvn_cda.h"
#include "korvn_feature_slots.h"
#include "kv_base.h"

namespace {

using kv::FeatureSlot;
using kv::feature_slot;

// Pages the controller may send that the library has no use for.
bool skipped_silently(uint8_t page, uint8_t sub_page) {
    // These pages have no use here, so they are passed over without the "Unknown page" log line
    // that other pages without a slot get.
    if (page == 0xE) return sub_page == 0x1 || sub_page == 0x9 || sub_page == 0xB || sub_page == 0xC || sub_page == 0xE;
    return page == 0xF && sub_page >= 0x1 && sub_page <= 0x5;
}

// Copies the entry, header included, cut to the slot. With a 5-byte slot the expected length is 1;
// a page of length 3 arrives as 7 bytes, is logged, and its first 5 are kept. A shorter page is
// not logged.
void copy_page(PCDA cda, const FeatureSlot& slot, kv::Bytes entry, uint16_t length) {
    const uint32_t expected = slot.size - kFeaturePagesHeaderSize;
    if (length > expected)
        SC_DebugLog(3, 0, "Feature page size mismatch: got %u B (expected %u B) for page 0x%02X/0x%02X\n", length,
                    expected, slot.page, slot.sub_page);
    uint8_t* target = reinterpret_cast<uint8_t*>(&cda->sense_feature) + slot.offset;
    // Clearing first means a page sent twice ends up as its last copy, with no tail of a longer
    // earlier one.
    std::memset(target, 0, slot.size);
    std::memcpy(target, entry.p, kv::min_of<uint32_t>(entry.n, slot.size));
}

// Walks the entries of a good reply into the (zeroed) slots.
void walk_pages(PCDA cda, const uint8_t* reply) {
    const kv::Bytes whole{reply, kFeaturePagesReplySize};
    uint32_t total = whole.u16(offsetof(SENSE_FEATURE_REPLY_HEADER, wEntriesLength));
    if (total + kFeaturePagesHeaderSize > kFeaturePagesReplySize) {
        SC_DebugLog(3, 0, "The sense features command requires %u memory, only %u allocated",
                    total + kFeaturePagesHeaderSize, kFeaturePagesReplySize);
        // The length comes from the controller, so it is cut to the 699 bytes that follow the
        // reply header.
        total = kFeaturePagesReplySize - kFeaturePagesHeaderSize;
    }
    const kv::Bytes entries = whole.sub(kFeaturePagesHeaderSize, total);

    uint32_t consumed = 0;
    // An entry needs its 4-byte header and at least one data byte, so a tail of 4 bytes or fewer
    // ends the walk. The first test must stay first: consumed can pass total, and the unsigned
    // subtraction would then wrap.
    while (total > consumed && total - consumed >= 5) {
        const kv::Bytes rest = entries.sub(consumed, total - consumed);
        const uint16_t length = rest.u16(offsetof(SENSE_FEATURE_PAGE_HEADER, wPageLength));
        const uint32_t entry_size = kFeaturePagesHeaderSize + length;
        // An entry claiming more bytes than remain is not copied, and adding its size below then
        // ends the loop.
        if (rest.has(0, entry_size)) {
            const uint8_t page = rest.p[0];
            const uint8_t sub_page = rest.p[1];
            if (const FeatureSlot* slot = feature_slot(page, sub_page))
                copy_page(cda, *slot, rest.sub(0, entry_size), length);
            else if (!skipped_silently(page, sub_page))
                SC_DebugLog(3, 0, "Unknown page 0x%02X/0x%02X", page, sub_page);
        }
        // The step is at least 4 even for a zero length, so the walk always moves on. With a total
        // of 12, lengths 1 and 3 move it to 5 and then 12.
        consumed += entry_size;
    }
}

}  // namespace

namespace kv {

// data_byte counts from the end of the page header, so a 5-byte slot accepts only 0. Nothing is
// fetched here: the pointer leads to zeros when the page was not received.
const uint8_t* feature_page_data(const CONTROLLER_DATA_AREA* cda, uint8_t page, uint8_t sub_page, uint32_t data_byte) {
    const FeatureSlot* slot = feature_slot(page, sub_page);
    if (!slot || kFeaturePagesHeaderSize + data_byte >= slot->size) return nullptr;
    return reinterpret_cast<const uint8_t*>(&cda->sense_feature) + slot->offset + kFeaturePagesHeaderSize + data_byte;
}

}  // namespace kv

extern "C" {

KV_API uint32_t OV_ControllerFeaturePagesSupported(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    return (cda->identify_controller_buffer.dwEvenMoreControllerFlags & kIdentifySenseFeatureCommandsSupported) ? 1 : 0;
}

KV_API uint32_t OV_RequestFeaturePages(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_ControllerFeaturePagesSupported(cda)) {
        // A controller without feature pages counts as success, with every slot zero.
        std::memset(&cda->sense_feature, 0, sizeof cda->sense_feature);
        kv::cda_set_valid(cda, kCDAWordBuffers, kValidFeaturePages);
        return 1;
    }
    if (kv::cda_valid(cda, kCDAWordBuffers, kValidFeaturePages)) return 1;

    uint8_t reply[kFeaturePagesReplySize] = {};
    // The reply goes to a local buffer, so a failed read leaves the slots and the valid bit
    // untouched.
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_FEATURE_PAGES, kFeaturePagesAllPages, 0, reply,
                                  sizeof reply))
        return 0;
    // Pages missing from this reply must read as zero, not keep data from an earlier one.
    std::memset(&cda->sense_feature, 0, sizeof cda->sense_feature);
    walk_pages(cda, reply);
    kv::cda_set_valid(cda, kCDAWordBuffers, kValidFeaturePages);
    return 1;
}

}  // extern "C"

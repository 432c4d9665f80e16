// The one-line description of a physical device in a bitmap table's row.
#include <cstring>

#include "diagc_internal.h"
#include "korvn_words.h"

namespace {

// Appends at most what is left before the text's last byte.
struct Text {
    // Points into a buffer the caller owns. Nothing here writes a terminator; the caller clears
    // the buffer beforehand or sets its last byte.
    char* p;
    uint32_t room;  // characters the text may hold
    uint32_t used = 0;

    // Text that does not fit is cut without notice, and later calls then add nothing. The argument
    // must not be null.
    void add(const char* s) {
        while (*s && used < room) p[used++] = *s++;
    }
};

// Device types of OV_PhysicalDeviceType.
enum : uint32_t { kDrive = 0, kExpander = 1, kSEP = 2 };
constexpr uint32_t kLocationByColons = 1;

// The first word whose bit is set, or nothing.
struct Word {
    uint32_t bit;
    const char* text;
};
// Table order is priority: with both the SAS and SATA bits set, the result is " SAS". With no bit
// set the result is an empty string, never null, so it can go straight to Text::add.
template <size_t N>
const char* first_word(uint32_t bits, const Word (&words)[N]) {
    for (const Word& w : words)
        if (bits & w.bit) return w.text;
    return "";
}
constexpr Word kInterfaces[] = {
    {.bit = kv::kPDBasicSAS, .text = " SAS"},
    {.bit = kv::kPDBasicSATA, .text = " SATA"},
    {.bit = kv::kPDBasicNVMe, .text = " NVME"},
    {.bit = kv::kPDBasicOtherInterface, .text = " UNKNOWN"},
};
constexpr Word kRecordings[] = {
    {.bit = kv::kPDBasicHostAwareShingled, .text = " SMR-HA"},
    {.bit = kv::kPDBasicHostManagedShingled, .text = " SMR-HM"},
    {.bit = kv::kPDBasicDriveManagedShingled, .text = " SMR-DM"},
};

// Builds the form "Physical Drive (size interface recording format SED medium) location", where
// parts that do not apply vanish. Each word carries its own leading space, so a missing one leaves
// no gap.
void drive_text(PCDA h, uint16_t k, Text& t) {
    const uint32_t basic = OV_GetPhysicalDriveBasicInfo(h, k);
    const uint64_t logical = OV_GetPhysicalDriveSize(h, k, OV_PD_SIZE_LOGICAL_BLOCK_SIZE);
    const uint64_t physical = OV_GetPhysicalDriveSize(h, k, OV_PD_SIZE_PHYSICAL_BLOCK_SIZE);
    const uint64_t encryption = OV_GetPhysicalDriveEncryptionInfo(h, k);
    const uint64_t size = OV_GetPhysicalDriveSize(h, k, OV_PD_SIZE_TOTAL_BYTES);

    t.add("Physical Drive (");
    char marketing[8];
    _PhysicalDriveMarketingSizeString(size, marketing);
    t.add(marketing);
    t.add(first_word(basic, kInterfaces));
    t.add(first_word(basic, kRecordings));
    // Physical 4096 with logical 512 gives " 512e", and 4096 with 4096 gives " 4kn". Any other
    // physical size adds nothing.
    if (physical == 4096) t.add(logical == 512 ? " 512e" : " 4kn");
    if (encryption & kv::kDriveSED) t.add(" SED");
    // A solid-state NVMe drive gets no " SSD", as its interface word is already there; it falls
    // through to the rotating test.
    if ((basic & kv::kPDBasicSolidState) && !(basic & kv::kPDBasicNVMe))
        t.add(" SSD");
    else if (basic & kv::kPDBasicRotating)
        t.add(" HDD");
    t.add(") ");
    char location[25];
    std::memset(location, 0, sizeof location);
    OV_GetPhysicalDriveLocation(h, k, kLocationByColons, location, sizeof location);
    // add() reads up to a zero byte, so the last byte is forced to zero whatever the query wrote.
    location[sizeof location - 1] = '\0';
    t.add(location);
}

}  // namespace

namespace kv::diag {

// The result lives in the report's scratch buffer and is overwritten by the next call for the same
// report.
const char* device_text(PDIAG_REPORT r, uint16_t k) {
    char* text = r->scratch_device_text;
    constexpr uint32_t kSize = sizeof(r->scratch_device_text);
    std::memset(text, 0, kSize);
    PCDA h = r->controller_handle;
    Text t{.p = text, .room = kSize - 1};
    switch (OV_PhysicalDeviceType(h, k)) {
    case kSEP:
        t.add("SEP ");
        // The location is written directly behind the prefix, bypassing Text, so used no longer
        // matches the text. The 4 is the length of "SEP " and must change with it.
        OV_GetSEPLocation(h, k, kLocationByColons, text + t.used, kSize - 4);
        break;
    // An expander's location is the location of its device number.
    case kExpander:
        t.add("Expander ");
        // The 9 is the length of "Expander ", which leaves the query exactly the rest of the
        // buffer.
        OV_GetPhysicalDriveLocation(h, k, kLocationByColons, text + t.used, kSize - 9);
        break;
    case kDrive:
        drive_text(h, k, t);
        break;
    default:
        t.add("Unknown");
        break;
    }
    text[kSize - 1] = '\0';
    return text;
}

}  // namespace kv::diag

// The one-line description of a physical device in a bitmap table's row.
#include <cstring>

#include "diagc_internal.h"
#include "korvn_words.h"

namespace {

// Appends at most what is left before the text's last byte.
struct Text {
    char* p;
    uint32_t room;  // characters the text may hold
    uint32_t used = 0;

    void add(const char* s) {
        while (*s && used < room) p[used++] = *s++;
    }
};

// Basic-information bits of a drive as the text names them.
enum : uint32_t {
    kSAS = 0x1,
    kSATA = 0x2,
    kNVMe = 0x4,
    kOtherInterface = 0x8,
    kSolidState = 0x10,
    kRotating = 0x20,
    kSMRHostAware = 0x100,
    kSMRHostManaged = 0x200,
    kSMRDriveManaged = 0x400,
};
// Device types of OV_PhysicalDeviceType.
enum : uint32_t { kDrive = 0, kExpander = 1, kSEP = 2 };
// Size kinds of OV_GetPhysicalDriveSize.
enum : uint32_t { kTotalBytes = 2, kLogicalBlockBytes = 5, kPhysicalBlockBytes = 6 };
constexpr uint32_t kLocationByColons = 1;

// The first word whose bit is set, or nothing.
struct Word {
    uint32_t bit;
    const char* text;
};
template <size_t N>
const char* first_word(uint32_t bits, const Word (&words)[N]) {
    for (const Word& w : words)
        if (bits & w.bit) return w.text;
    return "";
}
constexpr Word kInterfaces[] = {
    {.bit = kSAS, .text = " SAS"},
    {.bit = kSATA, .text = " SATA"},
    {.bit = kNVMe, .text = " NVME"},
    {.bit = kOtherInterface, .text = " UNKNOWN"},
};
constexpr Word kRecordings[] = {
    {.bit = kSMRHostAware, .text = " SMR-HA"},
    {.bit = kSMRHostManaged, .text = " SMR-HM"},
    {.bit = kSMRDriveManaged, .text = " SMR-DM"},
};

void drive_text(PCDA h, uint16_t k, Text& t) {
    const uint32_t basic = OV_GetPhysicalDriveBasicInfo(h, k);
    const uint64_t logical = OV_GetPhysicalDriveSize(h, k, kLogicalBlockBytes);
    const uint64_t physical = OV_GetPhysicalDriveSize(h, k, kPhysicalBlockBytes);
    const uint64_t encryption = OV_GetPhysicalDriveEncryptionInfo(h, k);
    const uint64_t size = OV_GetPhysicalDriveSize(h, k, kTotalBytes);

    t.add("Physical Drive (");
    char marketing[8];
    _PhysicalDriveMarketingSizeString(size, marketing);
    t.add(marketing);
    t.add(first_word(basic, kInterfaces));
    t.add(first_word(basic, kRecordings));
    if (physical == 4096) t.add(logical == 512 ? " 512e" : " 4kn");
    if (encryption & kv::kDriveSED) t.add(" SED");
    if ((basic & kSolidState) && !(basic & kNVMe))
        t.add(" SSD");
    else if (basic & kRotating)
        t.add(" HDD");
    t.add(") ");
    char location[25];
    std::memset(location, 0, sizeof location);
    OV_GetPhysicalDriveLocation(h, k, kLocationByColons, location, sizeof location);
    location[sizeof location - 1] = '\0';
    t.add(location);
}

}  // namespace

namespace kv::diag {

const char* device_text(PDIAG_REPORT r, uint16_t k) {
    char* text = r->scratch_device_text;
    constexpr uint32_t kSize = sizeof(r->scratch_device_text);
    std::memset(text, 0, kSize);
    PCDA h = r->controller_handle;
    Text t{.p = text, .room = kSize - 1};
    switch (OV_PhysicalDeviceType(h, k)) {
    case kSEP:
        t.add("SEP ");
        OV_GetSEPLocation(h, k, kLocationByColons, text + t.used, kSize - 4);
        break;
    // An expander's location is the location of its device number.
    case kExpander:
        t.add("Expander ");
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

// The controller's encryption buffers and its managed-SED buffers in the
// controller section. Each buffer is loaded first (its result not tested: a
// buffer that cannot be read shows the zeroed or cached copy), then reported
// from its field table.
#include "diagc_controller.h"
#include "diagc_fields.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"

namespace {

using namespace kv::diag;
using kv::Bytes;

// ---- Controller-based encryption

constexpr Field kRecoveryFields[] = {KV_FIELD_TEXT(ENCRYPTION_PASSWORD_RECOVERY, bQuestion)};
constexpr Field kBootPasswordFields[] = {KV_FIELD_INTEGER(ENCRYPTION_BOOT_PASSWORD_STATUS, wStatus)};
constexpr Field kKeyManagerFields[] = {
    KV_FIELD_INTEGER(ENCRYPTION_KEY_MANAGER_STATUS, bRetrievalStatus),
    KV_FIELD_INTEGER(ENCRYPTION_KEY_MANAGER_STATUS, bConnectionStatus),
};
constexpr Field kServerNameFields[] = {KV_FIELD_TEXT(ENCRYPTION_SERVER_NAME, bServerName)};
// Offsets count from the start of one role record, because these rows are used through kRole,
// which the role list repeats.
constexpr Field kRoleFields[] = {
    KV_FIELD_INTEGER(ENCRYPTION_ROLE_ATTRIBUTE, bRoleValue),
    KV_FIELD_TEXT(ENCRYPTION_ROLE_ATTRIBUTE, bRoleType),
    KV_FIELD_INTEGER(ENCRYPTION_ROLE_ATTRIBUTE, dwSupportedDetailField),
};
// The size here is one role's record; the list steps by the same sizeof, so the two must stay
// equal.
constexpr Section kRole{
    .label = "ENCRYPTION_ROLE_ATTRIBUTE", .size = sizeof(ENCRYPTION_ROLE_ATTRIBUTE), .fields = kRoleFields};
// Every entry, whatever dwNumberOfRoles says.
constexpr Field kRoleAttributesFields[] = {
    KV_FIELD_INTEGER(ENCRYPTION_ROLE_ATTRIBUTES, dwNumberOfRoles),
    {.offset = offsetof(ENCRYPTION_ROLE_ATTRIBUTES, roles),
     .name = "ENCRYPTION_ROLE_ATTRIBUTE",
     .kind = Kind::kNested,
     .nested = &kRole,
     .repeat = kEncryptionRoles,
     .stride = sizeof(ENCRYPTION_ROLE_ATTRIBUTE)},
};
constexpr Field kBootStatusFields[] = {
    KV_FIELD_INTEGER(ENCRYPTION_BOOT_STATUS, dwCompleteStatus),
    KV_FIELD_INTEGER(ENCRYPTION_BOOT_STATUS, dwBootStatus),
};
constexpr Field kIkekFields[] = {
    KV_FIELD_INTEGER(ENCRYPTION_IKEK_STATUS, bIkek),
    KV_FIELD_INTEGER(ENCRYPTION_IKEK_STATUS, bIkekReset),
    KV_FIELD_INTEGER(ENCRYPTION_IKEK_STATUS, bControllerKey),
};

// The named feature bits: the name with " supported" or " not supported".
#define KV_FEATURE(n, name) \
    { .bit = n, .set = name " supported", .clear = name " not supported" }
// Every bit of this byte yields a text, set or clear. For 0x09, bits 0 and 3 give "Configurable
// User Roles supported" and "Firmware Lock supported", and the other six give their "not
// supported" form.
constexpr Bit kFeatures0[] = {
    KV_FEATURE(0, "Configurable User Roles"),
    KV_FEATURE(1, "Password Recovery for User Roles"),
    KV_FEATURE(2, "Role Enablement for User Role"),
    KV_FEATURE(3, "Firmware Lock"),
    KV_FEATURE(4, "Disable Encryption"),
    KV_FEATURE(5, "Allow Plain Text Volume Creation"),
    KV_FEATURE(6, "Remote Key Management Mode"),
    KV_FEATURE(7, "Local Key Management Mode"),
};
constexpr Bit kFeatures1[] = {
    KV_FEATURE(0, "Express Mode Setup"),
    KV_FEATURE(1, "Conversion of Data to Encrypted Data without Data Preservation"),
    KV_FEATURE(2, "Conversion of Plaintext Data to Encrypted Data with Data Preservation"),
    KV_FEATURE(3, "Re-key the Data"),
    KV_FEATURE(4, "Re-key the Drive Keys"),
    KV_FEATURE(5, "Reset the Master Key"),
    KV_FEATURE(6, "Volatile Data Key"),
    KV_FEATURE(7, "Key Cache of Drive Keys"),
};
// Bits 6 and 7 are unnamed in this byte, so neither a supported nor a not supported text exists
// for them.
constexpr Bit kFeatures2[] = {
    KV_FEATURE(0, "Controller Password"),
    KV_FEATURE(1, "Controller Password Support with Remote Key Manager Authentication"),
    KV_FEATURE(2, "Logical Volume Crypto Erase"),
    KV_FEATURE(3, "Foreign Master Key Import of Local Mode Data"),
    KV_FEATURE(4, "Pause/Resume Controller Password"),
    KV_FEATURE(5, "Encryption Key Management Mode Conversion"),
};
#undef KV_FEATURE
// The index is the byte's place in pbFeatures. The length of this array also sets
// kKnownFeatureBytes and so where the raw tail starts: a fourth table needs its own row in
// kFeaturesFields as well, or byte 3 would drop out of both the named rows and the tail.
constexpr BitTable kFeatureTables[] = {
    {.form = RowForm::kValue, .bits = kFeatures0},
    {.form = RowForm::kValue, .bits = kFeatures1},
    {.form = RowForm::kValue, .bits = kFeatures2},
};
constexpr uint32_t kKnownFeatureBytes = std::size(kFeatureTables);  // KNOWN_ENCRYPTION_FEATURE_BYTES

// The feature bytes beyond the named ones, as many as bNumberOfFeatureBytes says.
void unnamed_feature_bytes(PDIAG_REPORT r, Bytes buffer, const Field& f) {
    // The early return also guards the subtraction below. With a count of 2, count - 3 would wrap
    // in unsigned arithmetic and the width would become 0xFFFFFFFF.
    uint64_t count = 0;
    if (!read_le(buffer, offsetof(ENCRYPTION_FEATURES, bNumberOfFeatureBytes), 1, count) || count <= kKnownFeatureBytes)
        return;
    // The width is known only at run time, so the row is built here from the custom field's own
    // offset and name. A count of 5 gives a 2-byte raw row that starts at the fourth feature byte.
    const Field tail[] = {{.offset = f.offset,
                           .width = static_cast<uint32_t>(count - kKnownFeatureBytes),
                           .name = f.name,
                           .kind = Kind::kRaw}};
    emit_fields(r, tail, buffer);
}
constexpr uint32_t kFeatureByte = offsetof(ENCRYPTION_FEATURES, pbFeatures);
// The three named bytes have no condition tied to bNumberOfFeatureBytes; only the custom row at
// the end consults that count.
constexpr Field kFeaturesFields[] = {
    KV_FIELD_INTEGER(ENCRYPTION_FEATURES, bNumberOfFeatureBytes),
    {.offset = kFeatureByte, .width = 1, .name = "pbFeatures[0]", .kind = Kind::kBitTable, .bits = &kFeatureTables[0]},
    {.offset = kFeatureByte + 1,
     .width = 1,
     .name = "pbFeatures[1]",
     .kind = Kind::kBitTable,
     .bits = &kFeatureTables[1]},
    {.offset = kFeatureByte + 2,
     .width = 1,
     .name = "pbFeatures[2]",
     .kind = Kind::kBitTable,
     .bits = &kFeatureTables[2]},
    {.offset = kFeatureByte + kKnownFeatureBytes,
     .name = "pbFeatures + KNOWN_ENCRYPTION_FEATURE_BYTES",
     .kind = Kind::kCustom,
     .emit = unnamed_feature_bytes},
};

// A buffer of the area: its loader, then its rows over the area's copy.
struct AreaBuffer {
    // Label, size and rows as the report shows them; the size also bounds the view taken of the
    // area's copy.
    Section section;
    // Byte offset of the copy from the start of CONTROLLER_DATA_AREA.
    size_t slot;
    // Asks for the buffer before the copy at slot is viewed. Its return value is dropped.
    uint32_t (*load)(PCDA);
    // Null for a buffer that is reported on every controller; otherwise a zero result leaves the
    // buffer out.
    uint32_t (*condition)(PCDA) = nullptr;
};
// The braces are left to the row, and load comes last, so that a row can append .condition:
// designated initializers must follow the member order of AreaBuffer. The size is taken from the
// area's member and not from the layout type, so the view covers exactly what the area holds.
#define KV_AREA_BUFFER(Layout, member, loader, rows)                                             \
    .section = {.label = #Layout, .size = sizeof(CONTROLLER_DATA_AREA::member), .fields = rows}, \
    .slot = offsetof(CONTROLLER_DATA_AREA, member), .load = loader
// Array order is report order. Only the feature buffer has a condition, since its request depends
// on the controller offering the feature breakout.
const AreaBuffer kEncryptionBuffers[] = {
    {KV_AREA_BUFFER(ENCRYPTION_PASSWORD_RECOVERY, encryption_password_recovery_buffer,
                    OV_RequestEncryptionPasswordRecoveryQuestion, kRecoveryFields)},
    {KV_AREA_BUFFER(ENCRYPTION_BOOT_PASSWORD_STATUS, encryption_boot_password_status_buffer,
                    OV_RequestEncryptionBootPasswordStatus, kBootPasswordFields)},
    {KV_AREA_BUFFER(ENCRYPTION_KEY_MANAGER_STATUS, encryption_key_manager_status_buffer,
                    OV_RequestEncryptionKeyManagerStatus, kKeyManagerFields)},
    {KV_AREA_BUFFER(ENCRYPTION_SERVER_NAME, encryption_server_name_buffer, OV_RequestEncryptionServerName,
                    kServerNameFields)},
    {KV_AREA_BUFFER(ENCRYPTION_ROLE_ATTRIBUTES, encryption_role_attributes_buffer, OV_RequestEncryptionRoleAttributes,
                    kRoleAttributesFields)},
    {KV_AREA_BUFFER(ENCRYPTION_BOOT_STATUS, encryption_boot_status_buffer, OV_RequestEncryptionBootStatus,
                    kBootStatusFields)},
    {KV_AREA_BUFFER(ENCRYPTION_IKEK_STATUS, encryption_ikek_status_buffer, OV_RequestEncryptionIKekStatus,
                    kIkekFields)},
    {KV_AREA_BUFFER(ENCRYPTION_FEATURES, encryption_features_buffer, OV_RequestEncryptionFeatures, kFeaturesFields),
     .condition = OV_ControllerSupportsEncryptionFeatureBreakout},
};

// The order matters: the condition comes first so that an unsupported buffer is never requested,
// then the load, then the view, which would show the previous contents if it were reported before
// the load.
void report_area_buffer(PDIAG_REPORT r, const AreaBuffer& b) {
    PCDA h = r->controller_handle;
    if (b.condition && !b.condition(h)) return;
    b.load(h);
    // The handle is cast to bytes because slot is a byte offset. The view borrows the controller's
    // area and copies nothing.
    emit_section(r, b.section, {reinterpret_cast<const uint8_t*>(h) + b.slot, b.section.size});
}

// ---- Managed self-encrypting drives

constexpr Bit kSEDStatusBits[] = {
    {.bit = 0, .set = "Waiting on adapter password"},
    {.bit = 1, .set = "Unlock or import in progress"},
    {.bit = 2, .set = "Rekey in progress"},
    {.bit = 3, .set = "Foreign SEDs present"},
    {.bit = 4, .set = "Securing volumes in progress"},
    {.bit = 5, .set = "Taking ownership in progress"},
    {.bit = 6, .set = "Revert or managed SED disablement in progress"},
    {.bit = 7, .set = "Waiting on master key"},
    {.bit = 8, .set = "Waiting on rekey"},
    {.bit = 9, .set = "Waiting on create key"},
};
// The states can overlap, so each set bit adds its own text: 0x201 has bits 0 and 9 and reads
// "Waiting on adapter password" and "Waiting on create key". Clear bits, and those from 10 up,
// have no text.
constexpr BitTable kSEDStatus{.form = RowForm::kValue, .bits = kSEDStatusBits};
constexpr Field kSEDStatusFields[] = {
    {KV_ROW(MANAGED_SED_STATUS_BUFFER, dwStatus), .kind = Kind::kBitTable, .bits = &kSEDStatus},
};

// The identifier before its size, as the report has always shown them.
constexpr Field kMasterKeyIdentifierFields[] = {
    {.offset = offsetof(CDA_MASTER_KEY_IDENTIFIER, identifier),
     .width = sizeof(CDA_MASTER_KEY_IDENTIFIER::identifier),
     .name = "master_key_identifier",
     .kind = Kind::kRaw},
    {.offset = offsetof(CDA_MASTER_KEY_IDENTIFIER, length),
     .width = offsetof(CDA_MASTER_KEY_IDENTIFIER, identifier),
     .name = "master_key_identifier_size",
     .kind = Kind::kInteger},
};

// These two live in the controller's area and take the same path as the encryption buffers. The
// other two managed-SED buffers are read into locals and have functions of their own.
const AreaBuffer kSEDAreaBuffers[] = {
    {KV_AREA_BUFFER(MANAGED_SED_STATUS_BUFFER, managed_sed_status_buffer, OV_RequestManagedSEDStatus,
                    kSEDStatusFields)},
    {KV_AREA_BUFFER(CDA_MASTER_KEY_IDENTIFIER, master_key_identifier, OV_RequestManagedSEDMasterKeyIdentifier,
                    kMasterKeyIdentifierFields)},
};
#undef KV_AREA_BUFFER

// Both bits describe themselves either way, so 0x01 gives "Enabled" together with "Not Suspended".
constexpr Bit kAdapterPasswordBits[] = {
    {.bit = 0, .set = "Enabled", .clear = "Not Enabled"},
    {.bit = 1, .set = "Suspended", .clear = "Not Suspended"},
};
constexpr BitTable kAdapterPassword{.form = RowForm::kValue, .bits = kAdapterPasswordBits};
constexpr Field kAdapterPasswordFields[] = {
    {KV_ROW(MANAGED_SED_ADAPTER_PASSWORD_STATUS, bAdapterPasswordStatus), .kind = Kind::kBitTable,
     .bits = &kAdapterPassword},
    KV_FIELD_INTEGER(MANAGED_SED_ADAPTER_PASSWORD_STATUS, dwCountdownTimer),
    KV_FIELD_INTEGER(MANAGED_SED_ADAPTER_PASSWORD_STATUS, bUnlockAttemptsLeft),
};

constexpr Value kKMSActions[] = {
    {0, "None"},
    {1, "Waiting on Master Key Creation"},
    {2, "Waiting on Master Key Post"},
    {3, "Waiting on Master Key Rekey"},
    {4, "Waiting on Forein Key Post"},
};
// No fallback text is set, so an action above 4 has no description from this table.
constexpr ValueTable kKMSAction{.values = kKMSActions};
// The whole of pbData is read as one integer and shown under the name dwKMSAction, whatever the
// member is called.
constexpr Field kKMSFields[] = {
    {.offset = offsetof(MANAGED_SED_KMS_STATUS, pbData),
     .width = sizeof(MANAGED_SED_KMS_STATUS::pbData),
     .name = "dwKMSAction",
     .kind = Kind::kInteger,
     .values = &kKMSAction},
};

// The adapter password status: its fields only while SED management is enabled.
void adapter_password_status(PDIAG_REPORT r) {
    // The mode bit is read from the area's identify copy, so the identify request has to succeed
    // first. If it fails, enabled stays false and the password status is not requested.
    PCDA h = r->controller_handle;
    // Starting from zeros gives the section a full, defined set of bytes even when no request is
    // made.
    MANAGED_SED_ADAPTER_PASSWORD_STATUS status{};
    bool enabled = false;
    if (OV_RequestIdentifyControllerBuffer(h)) {
        enabled = (h->identify_controller_buffer.dwManagedSEDModeStatus & kSEDManagementEnabled) != 0;
        // A failed request may have written part of the structure, so it is cleared again. enabled
        // stays true, and the rows then show zeros.
        if (enabled && !OV_RequestManagedSEDAdapterPasswordStatus(h, &status, sizeof status)) status = {};
    }
    // The section is emitted in every case; while management is disabled it has its label and size
    // but an empty field list. Both arms are spelled as spans because the conditional needs a
    // common type.
    const Section s{.label = "MANAGED_SED_ADAPTER_PASSWORD_STATUS",
                    .size = sizeof status,
                    .fields = enabled ? std::span<const Field>(kAdapterPasswordFields) : std::span<const Field>()};
    emit_section(r, s, kv::view(status));
}

void kms_status(PDIAG_REPORT r) {
    MANAGED_SED_KMS_STATUS status{};
    // Clearing on failure keeps a partly filled reply out of the report; the section itself is
    // still emitted.
    if (!OV_RequestCBEKMSStatus(r->controller_handle, &status)) status = {};
    emit_section(r, {.label = "MANAGED_SED_KMS_STATUS", .size = sizeof status, .fields = kKMSFields}, kv::view(status));
}

}  // namespace

// Each buffer is loaded and reported before the next one is requested.
void _DC_GenerateEncryptionDiagnosticReport(PDIAG_REPORT r) {
    for (const AreaBuffer& b : kEncryptionBuffers) report_area_buffer(r, b);
}

// The two area buffers come first, then the two that are read into locals; this sequence is the
// order of the sections in the report.
void _DC_GenerateManagedSEDDiagnosticReport(PDIAG_REPORT r) {
    for (const AreaBuffer& b : kSEDAreaBuffers) report_area_buffer(r, b);
    adapter_password_status(r);
    kms_status(r);
}

/* The write side of the host program: create an array with one logical drive,
 * or delete a logical drive or an array, through the editable configuration and
 * its commit. */
#include <stdlib.h>
#include <string.h>

#include "kvhost.h"

// Carries out a configuration change by preparing it in the library's editable configuration and
// then committing it. kvhost_create and kvhost_delete first look up the drives, array or logical
// drive named in the change, then call prepare. After that each editing step fetches a code from
// an OV_Can... function and attempts the operation whatever the code says; if the attempt fails,
// refuse destroys the prepared change and reports that code. When the steps succeed, commit makes
// a last check, commits and prints the outcome. kEnd starts and ends an enumeration and also
// stands for no array or logical drive.
enum { kEnd = 0xFFFF };

/* Each bit of the commit error mask, as the step that failed. */
static const struct {
    uint64_t bit;
    const char *text;
} kCommitSteps[] = {
    {OV_COMMIT_ERROR_DELETE, "deleting logical drives"},
    {OV_COMMIT_ERROR_CONTROLLER_PARAMETERS, "controller parameters"},
    {OV_COMMIT_ERROR_SPARES, "spare drives"},
    {OV_COMMIT_ERROR_ACCELERATOR, "accelerator"},
    {OV_COMMIT_ERROR_CLEAR_ENCRYPTION, "clearing the encryption configuration"},
    {OV_COMMIT_ERROR_SET_UP_ENCRYPTION, "setting up encryption"},
    {OV_COMMIT_ERROR_CREATE_PLAINTEXT, "creating a logical drive"},
    {OV_COMMIT_ERROR_PLAINTEXT_REKEY, "setting a new logical drive to plaintext"},
    {OV_COMMIT_ERROR_CREATE_ENCRYPTED, "creating an encrypted logical drive"},
    {OV_COMMIT_ERROR_ENCRYPT_DISCARDING_DATA, "encrypting a drive without keeping its data"},
    {OV_COMMIT_ERROR_VOLATILE_KEYS, "volatile keys"},
    {OV_COMMIT_ERROR_DISABLE_ENCRYPTION, "disabling encryption"},
    {OV_COMMIT_ERROR_LABELS, "labels"},
    {OV_COMMIT_ERROR_SURVIVAL_POWER_MODE, "survival power mode"},
    {OV_COMMIT_ERROR_SURFACE_SCAN, "surface-scan settings"},
    {OV_COMMIT_ERROR_CACHE, "cache configuration"},
    {OV_COMMIT_ERROR_TRANSFORMATION, "a transformation"},
    {OV_COMMIT_ERROR_LU_CACHE, "creating or changing an LU cache"},
    {OV_COMMIT_ERROR_ENCODE, "encrypting a drive while keeping its data"},
    {OV_COMMIT_ERROR_REKEY, "converting a drive to encrypted"},
    {OV_COMMIT_ERROR_SPARE_SED_QUALIFICATION, "spares refused by self-encrypting-drive qualification"},
    {OV_COMMIT_ERROR_SED_ENCRYPTION, "self-encrypting-drive encryption of existing logical drives"},
};

/* The step each check stands for in the commit record. */
static const char *step_of(kvhost_check check) {
    // Indexed by kvhost_check without a range check, so a new enumerator needs an entry here. One
    // left out in the middle would give a null text, and one past the end would read beyond the
    // table.
    static const char *const kSteps[] = {
        [KVHOST_COMMIT_CHECK] = "commit",
        [KVHOST_COMMIT_RESULT] = "commit",
        [KVHOST_CREATE_CONFIG] = "editable configuration",
        [KVHOST_CREATE_ARRAY] = "array",
        [KVHOST_ADD_DRIVES] = "drives",
        [KVHOST_CREATE_LD] = "logical drive",
        [KVHOST_PLACE_LD] = "placement",
        [KVHOST_RAID_LEVEL] = "RAID level",
        [KVHOST_STRIP_SIZE] = "strip size",
        [KVHOST_LD_SIZE] = "size",
        [KVHOST_LOCK_LD] = "lock",
        [KVHOST_DELETE_ARRAY] = "array",
        [KVHOST_DELETE_LD] = "logical drive",
    };
    return kSteps[check];
}

/* The refusal of a check, with its code in words. */
static int refused(kv_out *out, kvhost_check check, uint32_t code) {
    const kv_field fields[] = {
        KV_F_TEXT("Result", "result", "refused"),
        KV_F_TEXT("Refused step", "refused_step", step_of(check)),
        KV_F_UINT("Reason code", "reason", code),
        KV_F_TEXT("Reason", "reason_text", kvhost_reason_text(check, code)),
    };
    kv_begin_record(out, "Commit", "commit");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
    return KVHOST_CHANGE_FAILED;
}

/* The commit's result and its error mask in words. */
static int committed(kv_out *out, uint32_t result, PCDA cda) {
    const char *failed[KV_COUNT(kCommitSteps)];
    size_t n = 0;
    // The mask belongs to the commit just made, so it is read after the commit returns. A bit
    // without a row in the table shows up only in the printed hex value.
    const uint64_t mask = OV_GetEditableConfigurationCommitErrors(cda);
    for (size_t i = 0; i < KV_COUNT(kCommitSteps); ++i)
        if (mask & kCommitSteps[i].bit) failed[n++] = kCommitSteps[i].text;
    const kv_field fields[] = {
        KV_F_TEXT("Result", "result", kvhost_reason_text(KVHOST_COMMIT_RESULT, result)),
        KV_F_UINT("Result code", "result_code", result),
        KV_F_HEX("Error mask", "error_mask", mask, 16),
        KV_F_TEXTS("Failed steps", "failed_steps", failed, n),
    };
    kv_begin_record(out, "Commit", "commit");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
    // The result code alone decides the exit code; bits in the error mask do not change it.
    return result == OV_COMMIT_DONE ? KVHOST_OK : KVHOST_CHANGE_FAILED;
}

/* Drops the prepared change and reports the check that refused it. */
static int refuse(kv_out *out, PCDA cda, kvhost_check check, uint32_t code) {
    OV_DestroyEditableConfiguration(cda);
    return refused(out, check, code);
}

// Unlike in the editing steps, a code other than OV_CHECK_ALLOWED stops here, before the commit is
// attempted.
static int commit(kv_out *out, PCDA cda) {
    uint32_t can = OV_CanCommitEditableConfiguration(cda);
    if (can != OV_CHECK_ALLOWED) return refuse(out, cda, KVHOST_COMMIT_CHECK, can);
    // The commit is an argument, so it has finished before committed runs and reads the error
    // mask.
    return committed(out, OV_CommitEditableConfiguration(cda), cda);
}

// Only a return of 1 counts as success. On failure the reason is asked for afterwards, and refused
// is called rather than refuse because there is no new editable configuration to destroy.
static int prepare(kv_out *out, PCDA cda) {
    if (OV_CreateEditableConfiguration(cda) == 1) return KVHOST_OK;
    return refused(out, KVHOST_CREATE_CONFIG, OV_CanCreateEditableConfiguration(cda));
}

/* A drive, array or logical drive the command line names that the controller
 * does not have: said before any check runs. */
static int missing(const kvhost_controller *c, const char *what, const char *name) {
    fprintf(c->err, "no %s %s on controller %u\n", what, name, c->index);
    return KVHOST_NO_CONTROLLER;
}

// Follows the enumeration from its start until the number turns up. kEnd itself is never found,
// because the loop stops before comparing it.
static int has(uint16_t (*walk)(PCDA, uint16_t), PCDA cda, uint16_t number) {
    for (uint16_t n = walk(cda, kEnd); n != kEnd; n = walk(cda, n))
        if (n == number) return 1;
    return 0;
}

// Builds from the array outwards: drives go into the array, the logical drive is placed on it, and
// only then are level, strip and size set. Each code is fetched before its attempt, while the
// configuration is still in the state the check judges.
int kvhost_create(kv_out *out, const kvhost_controller *c, kvhost_change *change) {
    PCDA cda = c->cda;
    // Runs before prepare, so an unknown drive number can return without an editable configuration
    // to clean up.
    for (size_t i = 0; i < change->drive_count; ++i)
        if (!has(OV_EnumerateControllerPhysicalDrives, cda, change->drives[i])) {
            char name[8];
            snprintf(name, sizeof name, "%u", change->drives[i]);
            return missing(c, "drive", name);
        }
    if (prepare(out, cda) != KVHOST_OK) return KVHOST_CHANGE_FAILED;
    uint32_t code = OV_CanCreateEditableArray(cda);
    uint16_t array = OV_CreateEditableArray(cda);
    if (array == kEnd) return refuse(out, cda, KVHOST_CREATE_ARRAY, code);
    code = OV_CanAddEditableArrayDataDrives(cda, array, change->drives, change->drive_count, 1);
    if (!OV_AddEditableArrayDataDrives(cda, array, change->drives, change->drive_count, 1))
        return refuse(out, cda, KVHOST_ADD_DRIVES, code);
    code = OV_CanCreateEditableLogicalDrive(cda);
    uint16_t ld = OV_CreateEditableLogicalDrive(cda);
    if (ld == kEnd) return refuse(out, cda, KVHOST_CREATE_LD, code);
    code = OV_CanSetEditableLogicalDriveArray(cda, ld, array);
    if (!OV_SetEditableLogicalDriveArray(cda, ld, array)) return refuse(out, cda, KVHOST_PLACE_LD, code);
    code = OV_CanSetEditableLogicalDriveRAIDLevel(cda, ld, change->raid, change->groups);
    if (!OV_SetEditableLogicalDriveRAIDLevel(cda, ld, change->raid, change->groups, 1))
        return refuse(out, cda, KVHOST_RAID_LEVEL, code);
    if (change->strip_kib) {
        // Stays 0 if the query does not fill it in, which then gives a strip of 0 instead of a
        // division by zero.
        uint64_t block = 0;
        OV_GetEditableLogicalDriveSize(cda, ld, OV_EDITABLE_LD_SIZE_BLOCK_SIZE, &block);
        // The strip is passed in blocks: 256 KiB is 262144 bytes, or 512 blocks of 512 bytes.
        uint32_t strip = block ? (uint32_t)(change->strip_kib * 1024u / block) : 0;
        code = OV_CanSetEditableLogicalDriveStripSize(cda, ld, strip);
        if (!OV_SetEditableLogicalDriveStripSize(cda, ld, strip)) return refuse(out, cda, KVHOST_STRIP_SIZE, code);
    }
    uint32_t unit = OV_SIZE_UNIT_BYTES;
    uint64_t size = change->size_mib * 1048576u;
    // A size of 0 asks for the maximum, which the query gives in blocks, so the unit has to change
    // together with the value.
    if (change->size_mib == 0) {
        unit = OV_SIZE_UNIT_BLOCKS;  // the largest the drives hold
        OV_GetEditableLogicalDriveSize(cda, ld, OV_EDITABLE_LD_SIZE_MAX_BLOCKS, &size);
    }
    code = OV_CanSetEditableLogicalDriveSize(cda, ld, unit, size);
    if (!OV_SetEditableLogicalDriveSize(cda, ld, unit, size)) return refuse(out, cda, KVHOST_LD_SIZE, code);
    code = OV_CanLockEditableLogicalDrive(cda, ld);  // the layout is final
    if (!OV_LockEditableLogicalDrive(cda, ld)) return refuse(out, cda, KVHOST_LOCK_LD, code);
    return commit(out, cda);
}

/* The array number whose ID (as `arrays` shows it) is `id`; kEnd when none. */
static uint16_t array_by_id(PCDA cda, const char *id) {
    // The match is exact, so the letter case must be the one the library produces.
    for (uint16_t a = OV_EnumerateAllArrays(cda, kEnd); a != kEnd; a = OV_EnumerateAllArrays(cda, a)) {
        char name[8];
        if (strcmp(OV_ConvertNumberToArrayIDSafe(name, sizeof name, a), id) == 0) return a;
    }
    return kEnd;
}

int kvhost_delete(kv_out *out, const kvhost_controller *c, kvhost_change *change) {
    PCDA cda = c->cda;
    uint16_t array = kEnd;
    // The lookup result is kept for the deletion below. Without an array ID the assignment is
    // skipped and array stays kEnd, unused.
    if (change->array && (array = array_by_id(cda, change->array)) == kEnd) return missing(c, "array", change->array);
    // An ld of -1 becomes 0xFFFF, the value of kEnd, so a change naming neither target ends here
    // as a missing logical drive.
    if (!change->array && !has(OV_EnumerateControllerLogicalDrives, cda, (uint16_t)change->ld)) {
        char name[8];
        snprintf(name, sizeof name, "%ld", change->ld);
        return missing(c, "logical drive", name);
    }
    if (prepare(out, cda) != KVHOST_OK) return KVHOST_CHANGE_FAILED;
    if (change->array) {
        uint32_t code = OV_CanDeleteEditableArray(cda, array);
        if (!OV_DeleteEditableArray(cda, array)) return refuse(out, cda, KVHOST_DELETE_ARRAY, code);
    } else {
        uint32_t code = OV_CanDeleteEditableLogicalDrive(cda, (uint16_t)change->ld);
        if (!OV_DeleteEditableLogicalDrive(cda, (uint16_t)change->ld)) return refuse(out, cda, KVHOST_DELETE_LD, code);
    }
    return commit(out, cda);
}

/* The write side of the host program: create an array with one logical drive,
 * or delete a logical drive or an array, through the editable configuration and
 * its commit. */
#include <stdlib.h>
#include <string.h>

#include "kvhost.h"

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

static const char *commit_text(uint32_t result) {
    switch (result) {
    case OV_COMMIT_DONE:
        return "done";
    case OV_COMMIT_DONE_WITH_FAILURES:
        return "done with failures";
    case OV_COMMIT_CONTROLLER_CHANGED:
        return "refused: the controller changed since the change was prepared";
    default:
        return "refused";
    }
}

/* The outcome as one record: where an editing step refused, its check code;
 * else the commit's result and its error mask in words. */
static int report(kv_out *out, const char *refused_step, uint32_t code, PCDA cda) {
    const char *failed[KV_COUNT(kCommitSteps)];
    size_t n = 0;
    uint64_t mask = 0;
    if (refused_step == NULL) {
        mask = OV_GetEditableConfigurationCommitErrors(cda);
        for (size_t i = 0; i < KV_COUNT(kCommitSteps); ++i)
            if (mask & kCommitSteps[i].bit) failed[n++] = kCommitSteps[i].text;
    }
    const kv_field refused[] = {
        KV_F_TEXT("Result", "result", "refused"),
        KV_F_TEXT("Refused step", "refused_step", refused_step ? refused_step : ""),
        KV_F_UINT("Reason code", "reason_code", code),
    };
    const kv_field committed[] = {
        KV_F_TEXT("Result", "result", commit_text(code)),
        KV_F_UINT("Result code", "result_code", code),
        KV_F_HEX("Error mask", "error_mask", mask, 16),
        KV_F_TEXTS("Failed steps", "failed_steps", failed, n),
    };
    kv_begin_record(out, "Commit", "commit");
    if (refused_step)
        kv_fields(out, refused, KV_COUNT(refused));
    else
        kv_fields(out, committed, KV_COUNT(committed));
    kv_end(out);
    return refused_step == NULL && code == OV_COMMIT_DONE ? KVHOST_OK : KVHOST_CHANGE_FAILED;
}

/* Drops the prepared change and reports the step that refused it. */
static int refuse(kv_out *out, PCDA cda, const char *step, uint32_t code) {
    OV_DestroyEditableConfiguration(cda);
    return report(out, step, code, cda);
}

static int commit(kv_out *out, PCDA cda) {
    uint32_t can = OV_CanCommitEditableConfiguration(cda);
    if (can != OV_CHECK_ALLOWED) return refuse(out, cda, "commit", can);
    return report(out, NULL, OV_CommitEditableConfiguration(cda), cda);
}

int kvhost_create(kv_out *out, const kvhost_controller *c, kvhost_change *change) {
    PCDA cda = c->cda;
    if (OV_CreateEditableConfiguration(cda) != 1)
        return report(out, "editable configuration", OV_CanCreateEditableConfiguration(cda), cda);
    uint32_t code = OV_CanCreateEditableArray(cda);
    uint16_t array = OV_CreateEditableArray(cda);
    if (array == kEnd) return refuse(out, cda, "array", code);
    code = OV_CanAddEditableArrayDataDrives(cda, array, change->drives, change->drive_count, 1);
    if (!OV_AddEditableArrayDataDrives(cda, array, change->drives, change->drive_count, 1))
        return refuse(out, cda, "drives", code);
    code = OV_CanCreateEditableLogicalDrive(cda);
    uint16_t ld = OV_CreateEditableLogicalDrive(cda);
    if (ld == kEnd) return refuse(out, cda, "logical drive", code);
    code = OV_CanSetEditableLogicalDriveArray(cda, ld, array);
    if (!OV_SetEditableLogicalDriveArray(cda, ld, array)) return refuse(out, cda, "placement", code);
    code = OV_CanSetEditableLogicalDriveRAIDLevel(cda, ld, change->raid, change->groups);
    if (!OV_SetEditableLogicalDriveRAIDLevel(cda, ld, change->raid, change->groups, 1))
        return refuse(out, cda, "RAID level", code);
    if (change->strip_kib) {
        uint64_t block = 0;
        OV_GetEditableLogicalDriveSize(cda, ld, OV_EDITABLE_LD_SIZE_BLOCK_SIZE, &block);
        uint32_t strip = block ? (uint32_t)(change->strip_kib * 1024u / block) : 0;
        code = OV_CanSetEditableLogicalDriveStripSize(cda, ld, strip);
        if (!OV_SetEditableLogicalDriveStripSize(cda, ld, strip)) return refuse(out, cda, "strip size", code);
    }
    uint32_t unit = OV_SIZE_UNIT_BYTES;
    uint64_t size = change->size_mib * 1048576u;
    if (change->size_mib == 0) {
        unit = OV_SIZE_UNIT_BLOCKS;  // the largest the drives hold
        OV_GetEditableLogicalDriveSize(cda, ld, OV_EDITABLE_LD_SIZE_MAX_BLOCKS, &size);
    }
    code = OV_CanSetEditableLogicalDriveSize(cda, ld, unit, size);
    if (!OV_SetEditableLogicalDriveSize(cda, ld, unit, size)) return refuse(out, cda, "size", code);
    code = OV_CanLockEditableLogicalDrive(cda, ld);  // the layout is final
    if (!OV_LockEditableLogicalDrive(cda, ld)) return refuse(out, cda, "lock", code);
    return commit(out, cda);
}

/* The array number whose ID (as `arrays` shows it) is `id`; kEnd when none. */
static uint16_t array_by_id(PCDA cda, const char *id) {
    for (uint16_t a = OV_EnumerateAllArrays(cda, kEnd); a != kEnd; a = OV_EnumerateAllArrays(cda, a)) {
        char name[8];
        if (strcmp(OV_ConvertNumberToArrayIDSafe(name, sizeof name, a), id) == 0) return a;
    }
    return kEnd;
}

int kvhost_delete(kv_out *out, const kvhost_controller *c, kvhost_change *change) {
    PCDA cda = c->cda;
    uint16_t array = kEnd;
    if (change->array && (array = array_by_id(cda, change->array)) == kEnd) return report(out, "array", 0, cda);
    if (OV_CreateEditableConfiguration(cda) != 1)
        return report(out, "editable configuration", OV_CanCreateEditableConfiguration(cda), cda);
    if (change->array) {
        uint32_t code = OV_CanDeleteEditableArray(cda, array);
        if (!OV_DeleteEditableArray(cda, array)) return refuse(out, cda, "array", code);
    } else {
        uint32_t code = OV_CanDeleteEditableLogicalDrive(cda, (uint16_t)change->ld);
        if (!OV_DeleteEditableLogicalDrive(cda, (uint16_t)change->ld)) return refuse(out, cda, "logical drive", code);
    }
    return commit(out, cda);
}

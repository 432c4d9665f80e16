/* What the library's check codes mean, in words: one table for the commit's
 * own check and results, one for the editing checks that create and delete
 * make (a code means something else in each check, so each row names its
 * check). */
#include "kvhost.h"

/* Turns a pair of check and code into an English sentence. The rows live in two constant tables;
   kvhost_reasons hands out the table of a family with its row count, and kvhost_reason_text picks
   the family from the check, scans its table and falls back to a fixed sentence. The check is part
   of the search because numbers repeat: code 3 is "no such array" for KVHOST_ADD_DRIVES but "no
   such logical drive" for KVHOST_PLACE_LD. Tables and sentences have static storage, so callers
   may keep the pointers and must not free them. */
static const kvhost_reason kCommit[] = {
    {KVHOST_COMMIT_CHECK, OV_CHECK_ALLOWED, "the change may be committed"},
    {KVHOST_COMMIT_CHECK, OV_CHECK_NO_COPY, "no change is being prepared"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NOTHING_TO_COMMIT, "nothing to commit"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_LD_NOT_FINAL, "a new logical drive is not final"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NO_CRYPTO_OFFICER_PASSWORD, "no crypto officer password is known"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NO_MASTER_KEY, "no master key is known"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NEEDS_ENCRYPTED_COMMIT, "encryption changes need the encrypted commit"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_RAID_0_SPARES, "an array's RAID 0 logical drives cannot use its spares"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_BROKEN_LU_CACHE, "an LU cache association is broken"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_FIRMWARE_ACTIVATION, "a firmware activation is running"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_ROLE_MAY_NOT, "a change the user role may not make"},
    {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_PASSWORD_REFUSED, "the password is refused"},
    {KVHOST_COMMIT_RESULT, OV_COMMIT_DONE, "done"},
    {KVHOST_COMMIT_RESULT, OV_COMMIT_REFUSED, "refused by the commit's check"},
    {KVHOST_COMMIT_RESULT, OV_COMMIT_DONE_WITH_FAILURES, "done with failures"},
    {KVHOST_COMMIT_RESULT, OV_COMMIT_CONTROLLER_CHANGED,
     "refused: the controller changed since the change was prepared"},
};

/* Expands to one complete row, so a use needs only the comma after it. Nearly every block of
   kEditing starts with it. KVHOST_CREATE_CONFIG has none and instead reports a copy that already
   exists, and KVHOST_LOCK_LD has a row of its own because its code 3 covers two causes. */
#define NO_COPY(check) \
    { check, OV_CHECK_NO_COPY, "no change is being prepared" }
/* The sentences that several checks share are arrays and not pointer variables: an array's address
   is a constant expression in C and may stand in the initializer of a static table, while the
   value of a const pointer variable may not. Changing one of them changes the wording in every row
   that uses it. */
static const char kLocked[] = "the controller is locked";
/* Names both causes because the rows that use it have one code for the two. A check can still have
   a separate code for the lock: KVHOST_RAID_LEVEL has kLocked at 3 and this one at 13. */
static const char kNotOK[] = "the controller is not OK, or it is locked";
/* Speaks of the whole controller, where kArrayBusy speaks of one array. Checks that use both give
   them separate codes, such as 19 and 20 for KVHOST_ADD_DRIVES. */
static const char kBusy[] = "the controller is busy";
/* Again two causes behind one code, so the sentence cannot tell which of them applied. */
static const char kArrayBusy[] = "the array is busy, or a logical drive cannot be transformed";
/* For checks with a single code for both limits, namely KVHOST_STRIP_SIZE at 16 and
   KVHOST_DELETE_LD at 11. Others tell the limits apart and spell out their own sentences:
   KVHOST_ADD_DRIVES has 21 for the memory and 31 for the full stripe. */
static const char kMemory[] = "the transformation memory is too small, or the full stripe too large";
/* The code for this differs by check, for example 22 when adding drives and 12 when deleting a
   logical drive, so a number must not be carried over from one block to another. */
static const char kQueue[] = "too many transformations are queued";
/* Used by the checks on changes that may start a transformation, deleting a logical drive among
   them (code 18). */
static const char kBackupPower[] = "no charged backup power for the transformation";
static const char kLUCache[] = "the LU cache is enabled";
/* The closing "so" refers to the change that was asked for, which lets one sentence serve adding
   drives, placing, RAID level, strip size and size alike. */
static const char kSplitOrCache[] = "a split-mirror or LU cache array cannot be changed so";
/* Fits rows where the array meant is plain from the request. Code 11 of KVHOST_PLACE_LD has its
   own wording, because a move involves two arrays and the sentence has to say which one. */
static const char kNewLDInArray[] = "the array holds a new logical drive";
/* KVHOST_PLACE_LD gives this text for both 29 and 30, so a sentence cannot be turned back into its
   code. Keep the number wherever the two must be told apart. */
static const char kSEDState[] = "the self-encrypting drives' state forbids it";
/* "It" is the logical drive being placed or given a new RAID level or strip size. */
static const char kNoRoom[] = "the array has no room for it";

/* Rows are grouped by check, with the numbered codes rising inside each group. The order only
   helps the reader, since the lookup compares both values in each row, but a pair must not appear
   twice: the first match wins and the later row would never be shown. The numbers have gaps, for
   example no 15 or 24 under KVHOST_ADD_DRIVES, and a code without a row gets the fallback
   sentence. A new code therefore needs a row here and nothing else. */
static const kvhost_reason kEditing[] = {
    {KVHOST_CREATE_CONFIG, OV_CHECK_ALLOWED, "allowed"},
    {KVHOST_CREATE_CONFIG, OV_CREATE_CONFIG_COPY_EXISTS, "a change is already being prepared"},
    {KVHOST_CREATE_CONFIG, OV_CREATE_CONFIG_MODE_MISMATCH,
     "a drive's connector mode does not match the mixed controller"},
    {KVHOST_CREATE_CONFIG, OV_CREATE_CONFIG_NOT_READY, "the controller is not ready"},
    {KVHOST_CREATE_CONFIG, OV_CREATE_CONFIG_FIRMWARE_ACTIVATION, "a firmware activation is running"},
    {KVHOST_CREATE_CONFIG, OV_CREATE_CONFIG_SED_STATE, kSEDState},
    {KVHOST_CREATE_CONFIG, OV_CREATE_CONFIG_REBOOT_REQUIRED, "the controller must be rebooted first"},

    NO_COPY(KVHOST_CREATE_ARRAY),
    {KVHOST_CREATE_ARRAY, OV_CREATE_ARRAY_LD_LIMIT, "the controller holds as many logical drives as it takes"},
    {KVHOST_CREATE_ARRAY, OV_CREATE_ARRAY_NO_AVAILABLE_DRIVE, "no drive is available"},
    {KVHOST_CREATE_ARRAY, OV_CREATE_ARRAY_LOCKED, kLocked},

    NO_COPY(KVHOST_ADD_DRIVES),
    {KVHOST_ADD_DRIVES, 3, "no such array"},
    {KVHOST_ADD_DRIVES, 4, "the parity-group mode is not valid"},
    {KVHOST_ADD_DRIVES, 5, "no drives were given"},
    {KVHOST_ADD_DRIVES, 6, "a drive is given twice"},
    {KVHOST_ADD_DRIVES, 7, "no such drive"},
    {KVHOST_ADD_DRIVES, 8, "a drive is already in use"},
    {KVHOST_ADD_DRIVES, 9, "a drive is smaller than the array's logical drives need"},
    {KVHOST_ADD_DRIVES, 10, "a drive is of another type than the array's"},
    {KVHOST_ADD_DRIVES, 11, "a drive's block size does not fit the array"},
    {KVHOST_ADD_DRIVES, 12, "the array would hold more drives than the controller allows"},
    {KVHOST_ADD_DRIVES, 13, "a drive is not usable"},
    {KVHOST_ADD_DRIVES, 14, "the array's layout is not final"},
    {KVHOST_ADD_DRIVES, 16, "the controller cannot transform the array so"},
    {KVHOST_ADD_DRIVES, 17, kSplitOrCache},
    {KVHOST_ADD_DRIVES, 18, kNotOK},
    {KVHOST_ADD_DRIVES, 19, kBusy},
    {KVHOST_ADD_DRIVES, 20, kArrayBusy},
    {KVHOST_ADD_DRIVES, 21, "the transformation memory is too small"},
    {KVHOST_ADD_DRIVES, 22, kQueue},
    {KVHOST_ADD_DRIVES, 23, "the RAID level does not fit the new drive count"},
    {KVHOST_ADD_DRIVES, 25, kLUCache},
    {KVHOST_ADD_DRIVES, 26, kNewLDInArray},
    {KVHOST_ADD_DRIVES, 27, "an LU cache array takes only solid-state drives off the boot connectors"},
    {KVHOST_ADD_DRIVES, 28, kBackupPower},
    {KVHOST_ADD_DRIVES, 29, "a drive's boot connector does not fit the array"},
    {KVHOST_ADD_DRIVES, 30, "a drive is predicted to fail"},
    {KVHOST_ADD_DRIVES, 31, "the full stripe would be too large"},
    {KVHOST_ADD_DRIVES, 32, "a drive's self-encrypting type does not fit the array"},
    {KVHOST_ADD_DRIVES, 33, "a drive's self-encrypting state does not fit the array"},
    {KVHOST_ADD_DRIVES, 36, kSEDState},
    {KVHOST_ADD_DRIVES, 37, "a drive that does not encrypt cannot join an array of self-encrypting drives"},

    NO_COPY(KVHOST_CREATE_LD),
    {KVHOST_CREATE_LD, 4, "no drive is available and no array has room"},
    {KVHOST_CREATE_LD, 5, "the controller holds as many logical drives as it takes"},
    {KVHOST_CREATE_LD, 7, kLocked},

    NO_COPY(KVHOST_PLACE_LD),
    {KVHOST_PLACE_LD, 3, "no such logical drive"},
    {KVHOST_PLACE_LD, 4, "no such array"},
    {KVHOST_PLACE_LD, 5, "the array has no data drives"},
    {KVHOST_PLACE_LD, 6, kNoRoom},
    {KVHOST_PLACE_LD, 7, "the array's free space is not at its end"},
    {KVHOST_PLACE_LD, 8, "the logical drive is placed in another array"},
    {KVHOST_PLACE_LD, 9, "the logical drive is final"},
    {KVHOST_PLACE_LD, 10, "the array's layout is not final"},
    {KVHOST_PLACE_LD, 11, "the logical drive's array holds a new logical drive"},
    {KVHOST_PLACE_LD, 12, kArrayBusy},
    {KVHOST_PLACE_LD, 14, "moving logical drives is not supported"},
    {KVHOST_PLACE_LD, 15, kSplitOrCache},
    {KVHOST_PLACE_LD, 16, "the arrays differ in data drive count"},
    {KVHOST_PLACE_LD, 17, kNotOK},
    {KVHOST_PLACE_LD, 18, kBusy},
    {KVHOST_PLACE_LD, 19, "the transformation memory is too small"},
    {KVHOST_PLACE_LD, 20, "the logical drive is already in this array"},
    {KVHOST_PLACE_LD, 21, kQueue},
    {KVHOST_PLACE_LD, 22, kLUCache},
    {KVHOST_PLACE_LD, 23, "not enough LU cache memory"},
    {KVHOST_PLACE_LD, 24, "the logical drive would be too small"},
    {KVHOST_PLACE_LD, 25, "the block sizes differ"},
    {KVHOST_PLACE_LD, 26, kBackupPower},
    {KVHOST_PLACE_LD, 27, "the full stripe would be too large"},
    {KVHOST_PLACE_LD, 28, "a RAID 0 logical drive cannot join an array with auto-replace spares"},
    {KVHOST_PLACE_LD, 29, kSEDState},
    {KVHOST_PLACE_LD, 30, kSEDState},
    {KVHOST_PLACE_LD, 31, "the strip is too large for the NVMe drives"},

    NO_COPY(KVHOST_RAID_LEVEL),
    {KVHOST_RAID_LEVEL, 3, kLocked},
    {KVHOST_RAID_LEVEL, 4, "the logical drive is not placed"},
    {KVHOST_RAID_LEVEL, 6, "the RAID level is not supported"},
    {KVHOST_RAID_LEVEL, 7, "the RAID level does not fit the array's drives"},
    {KVHOST_RAID_LEVEL, 8, "the RAID level is already set"},
    {KVHOST_RAID_LEVEL, 9, "no strip size fits, or the full stripe would be too large"},
    {KVHOST_RAID_LEVEL, 10, kNoRoom},
    {KVHOST_RAID_LEVEL, 12, "RAID level migration is not supported"},
    {KVHOST_RAID_LEVEL, 13, kNotOK},
    {KVHOST_RAID_LEVEL, 14, kBusy},
    {KVHOST_RAID_LEVEL, 15, kSplitOrCache},
    {KVHOST_RAID_LEVEL, 16, kArrayBusy},
    {KVHOST_RAID_LEVEL, 17, kQueue},
    {KVHOST_RAID_LEVEL, 18, kLUCache},
    {KVHOST_RAID_LEVEL, 19, kNewLDInArray},
    {KVHOST_RAID_LEVEL, 20, kBackupPower},
    {KVHOST_RAID_LEVEL, 21, "RAID 0 cannot use the array's auto-replace spares"},

    NO_COPY(KVHOST_STRIP_SIZE),
    {KVHOST_STRIP_SIZE, 3, kLocked},
    {KVHOST_STRIP_SIZE, 4, "the logical drive is not placed"},
    {KVHOST_STRIP_SIZE, 5, "no RAID level is chosen"},
    {KVHOST_STRIP_SIZE, 6, "the strip size is already set"},
    {KVHOST_STRIP_SIZE, 7, "the strip size is out of the allowed range"},
    {KVHOST_STRIP_SIZE, 8, "the strip size is not a power of two in the range"},
    {KVHOST_STRIP_SIZE, 10, "strip-size migration is not supported"},
    {KVHOST_STRIP_SIZE, 11, kNotOK},
    {KVHOST_STRIP_SIZE, 12, kBusy},
    {KVHOST_STRIP_SIZE, 13, kSplitOrCache},
    {KVHOST_STRIP_SIZE, 14, kArrayBusy},
    {KVHOST_STRIP_SIZE, 15, kNoRoom},
    {KVHOST_STRIP_SIZE, 16, kMemory},
    {KVHOST_STRIP_SIZE, 17, kQueue},
    {KVHOST_STRIP_SIZE, 18, kLUCache},
    {KVHOST_STRIP_SIZE, 19, kNewLDInArray},
    {KVHOST_STRIP_SIZE, 20, kBackupPower},

    NO_COPY(KVHOST_LD_SIZE),
    {KVHOST_LD_SIZE, 3, kLocked},
    {KVHOST_LD_SIZE, 4, "the logical drive is not placed"},
    {KVHOST_LD_SIZE, 5, "no RAID level is chosen"},
    {KVHOST_LD_SIZE, 6, "no strip size is chosen"},
    {KVHOST_LD_SIZE, 7, "the size unit is not valid"},
    {KVHOST_LD_SIZE, 8, "the size is below the smallest"},
    {KVHOST_LD_SIZE, 9, "the size is above the largest the drives hold"},
    {KVHOST_LD_SIZE, 10, "the full stripe would be too large"},
    {KVHOST_LD_SIZE, 11, "the size is below the smallest it may be given"},
    {KVHOST_LD_SIZE, 12, "the size is already set"},
    {KVHOST_LD_SIZE, 13, kNotOK},
    {KVHOST_LD_SIZE, 14, kBusy},
    {KVHOST_LD_SIZE, 15, kArrayBusy},
    {KVHOST_LD_SIZE, 16, kSplitOrCache},
    {KVHOST_LD_SIZE, 17, "size changes are not supported"},
    {KVHOST_LD_SIZE, 18, "the transformation memory is too small"},
    {KVHOST_LD_SIZE, 19, kQueue},
    {KVHOST_LD_SIZE, 20, kLUCache},
    {KVHOST_LD_SIZE, 21, kBackupPower},

    /* The lock check answers 3 without a copy. */
    {KVHOST_LOCK_LD, 2, "the logical drive is already final"},
    {KVHOST_LOCK_LD, 3, "no change is being prepared, or no such logical drive"},
    {KVHOST_LOCK_LD, 4, "the logical drive is not placed"},
    {KVHOST_LOCK_LD, 5, "no RAID level is chosen"},
    {KVHOST_LOCK_LD, 6, "no strip size is chosen"},
    {KVHOST_LOCK_LD, 7, "no size is chosen"},
    {KVHOST_LOCK_LD, 8, "an LU cache drive has no partner or write policy"},

    NO_COPY(KVHOST_DELETE_ARRAY),
    {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_NO_SUCH_ARRAY, "no such array"},
    {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_NEW_LD, kNewLDInArray},
    {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_LU_CACHE_NOT_FLUSHED, "an LU cache drive holds data not yet written back"},
    {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_LU_CACHE_BUSY, "an LU cache drive is busy"},
    {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_LOCKED_SED, "the array holds a locked self-encrypting drive"},
    {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_SED_STATE, kSEDState},

    NO_COPY(KVHOST_DELETE_LD),
    {KVHOST_DELETE_LD, 3, "no such logical drive"},
    {KVHOST_DELETE_LD, 6, kNewLDInArray},
    {KVHOST_DELETE_LD, 7, "moving logical drives is not supported"},
    {KVHOST_DELETE_LD, 8, "the controller is not OK"},
    {KVHOST_DELETE_LD, 9, kBusy},
    {KVHOST_DELETE_LD, 10, kArrayBusy},
    {KVHOST_DELETE_LD, 11, kMemory},
    {KVHOST_DELETE_LD, 12, kQueue},
    {KVHOST_DELETE_LD, 13, kLUCache},
    {KVHOST_DELETE_LD, 15, "an LU cache drive that is not the last of its array"},
    {KVHOST_DELETE_LD, 16, "an LU cache drive holds data not yet written back"},
    {KVHOST_DELETE_LD, 17, "an LU cache drive is busy"},
    {KVHOST_DELETE_LD, 18, kBackupPower},
    {KVHOST_DELETE_LD, 19, "the logical drive's self-encrypting drives are locked"},
    {KVHOST_DELETE_LD, 20, kSEDState},
};

/* Sets the count on both paths, so count must point to a variable. A family other than
   KVHOST_COMMIT_FAMILY gets the editing table, with no error value. The count has to travel with
   the pointer: KV_COUNT works on the arrays in here, but on the returned pointer it would divide
   the size of a pointer. */
const kvhost_reason *kvhost_reasons(kvhost_family family, size_t *count) {
    if (family == KVHOST_COMMIT_FAMILY) {
        *count = KV_COUNT(kCommit);
        return kCommit;
    }
    *count = KV_COUNT(kEditing);
    return kEditing;
}

/* Looks up one sentence and always returns a printable string. For KVHOST_PLACE_LD, code 6 gives
   "the array has no room for it"; for KVHOST_RAID_LEVEL the same 6 gives "the RAID level is not
   supported". */
const char *kvhost_reason_text(kvhost_check check, uint32_t code) {
    size_t count;
    /* Depends on the order of the kvhost_check values: the commit's checks must not lie above
       KVHOST_COMMIT_RESULT, and the editing checks must. An editing check added below that limit
       would be searched for in kCommit and end in the fallback, even with its rows present in
       kEditing. */
    const kvhost_reason *rows =
        kvhost_reasons(check <= KVHOST_COMMIT_RESULT ? KVHOST_COMMIT_FAMILY : KVHOST_EDITING_FAMILY, &count);
    /* A plain scan is enough for tables this small, and it needs no sorting when rows are added. */
    for (size_t i = 0; i < count; ++i)
        if (rows[i].check == check && rows[i].code == code) return rows[i].text;
    /* Not null, so that callers can print the result without a test. An unknown code is thus not
       told apart from a known one except by this wording. */
    return "a reason this program does not know";
}

// The rows of the entry-point table (see entry_points.h for how to add one).
#include "entry_points.h"

#include <cstring>

namespace entry {

// Plausible credentials for the editable encryption rows.
constexpr const char* kFuzzKey = "FuzzMasterKey01";
// Fourteen characters with letters of both cases, a digit and a punctuation mark. The rows for the
// controller encryption password and those for the boot password share it, so a change here alters
// the input of both groups at once.
constexpr const char* kFuzzPassword = "Fuzz1!Password";
// Passed together with the answer below by four rows, two that check and two that set. The check
// and the set get the same text, so a difference between their results does not come from the
// input.
constexpr const char* kFuzzQuestion = "Which colour has the fuzzing rabbit?";
// Twenty-one characters, passed to the same four rows as the question. The two rows without Safe
// in their name give no length for either text, so there the terminator of the literal is what
// marks the end.
constexpr const char* kFuzzAnswer = "A light shade of grey";

// Wraps an entry point that returns a heap block: the block is released at once and the row gets 1
// for a block and 0 for null. The address itself stays out of the result, since it may differ from
// run to run while the outcome is the same.
uint64_t heap(void* p) {
    // The call comes before the null test, so a null pointer is passed on as well. The file and
    // line given are those of this helper, so releases from the rows that use it share one place
    // and do not tell which row made them.
    _OV_free(p, __FILE__, __LINE__);
    // The pointer is compared here but must not be read through, as its block was released on the
    // line above. A row that needs something from the block has to take it before calling this
    // helper, as event_log does with its count.
    return p != nullptr ? 1 : 0;
}
// The counterpart of heap for one device descriptor. Descriptors have their own destroy function,
// so a row that gets one must come through here and not through heap; the result is again 1 for a
// descriptor and 0 for null.
uint64_t descriptor(SC_DEVICE_DESCRIPTOR* p) {
    // Called for null too, as the test comes afterwards. The row gives the descriptor up here: it
    // passes the call's return value straight in and keeps no copy that would still need
    // releasing.
    SC_DestroyDeviceDescriptor(p);
    // Reduces the pointer to whether there was one. The descriptor is gone by now, so its fields
    // can no longer take part in the result.
    return p != nullptr ? 1 : 0;
}
// Turns a descriptor list into a number and releases it. The number is one more than the count of
// nodes, which keeps three outcomes apart: null gives 0, a list without nodes gives 1, a list of
// three nodes gives 4.
uint64_t list(SC_DEVICE_LIST* p) {
    // Returns before p->head is read, which a null list could not stand. The 0 is used for this
    // case alone, because the count below starts at 1.
    if (!p) return 0;
    // Starts at 1 for the list itself, so that an empty list differs from a missing one. Starting
    // at 0 would give both the same result.
    uint64_t n = 1;
    // The limit ends the walk even if the nodes form a ring. As n starts at 1, it stops after
    // 99999 nodes with n at 100000; a result of 100000 therefore means that many nodes or more.
    for (const SC_DEVICE_LIST_NODE* node = p->head; node && n < 100000; node = node->next) ++n;
    // The walk reads head and next from the list, so the list can be destroyed only after the
    // count is complete. Moving this line up would make the loop read released nodes.
    SC_DestroyDeviceDescriptorList(p);
    // A plain number held in a local, so it outlives the list destroyed above.
    return n;
}

// A BMIC read of command `second` (its low byte) asking for `index` bytes.
uint32_t execute_bmic(const Call& c) {
    // The braces set the members not assigned below to zero, so nothing left on the stack gets
    // into the request.
    bmic_request rq{};
    // The direction matches the use of the buffer: data is to come from the controller into the
    // scratch buffer. A write command number in second therefore still goes out marked as a read.
    rq.direction = SC_DIRECTION_READ;
    // One byte of second picks the command, so values that differ only above the low byte ask for
    // the same one: 0x0111 and 0x0211 both give 0x11.
    rq.command = c.second8();
    // The scratch buffer belongs to the caller of the row. It is lent for the length of the call
    // and not released here.
    rq.buffer = c.buffer;
    // Takes the smaller of the two, so the size stated is at most what the buffer holds. With a
    // buffer of 4096 bytes, an index of 300 asks for 300 and 0xFFFF asks for 4096; an index of 0
    // makes a request without room for data.
    rq.buffer_size = c.index < c.size ? c.index : c.size;
    // The request lives on this stack frame and is passed by address, so it must stay in place
    // until the call returns. The code is handed back unchanged, which lets the row compare it
    // with its refused value.
    return SC_ExecuteBMICCommand(c.controller, &rq);
}

// INQUIRY with an allocation length of `index` (at most what the buffer holds).
uint32_t execute_scsi(const Call& c) {
    // The limit is applied first and the cast second. The length has to fit 16 bits because the
    // command block below has two bytes for it; the same variable also sets the data size, which
    // keeps the two in step.
    const uint16_t length = static_cast<uint16_t>(c.index < c.size ? c.index : c.size);
    // A six-byte INQUIRY: operation code 0x12, no vital product page asked for, and the allocation
    // length in bytes 3 and 4 with the high byte first. A length of 300, which is 0x012C, gives
    // 0x01 and 0x2C.
    uint8_t cdb[6] = {0x12, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
    // Zeroed, so that sense bytes the command does not fill read as zero and not as leftovers from
    // the stack. The array must outlive the call, as the request holds a pointer to it.
    uint8_t sense[32] = {};
    // Members without an assignment below start as zero. This matters for fields that the call may
    // fill in or read and that this helper does not mention.
    scsi_request rq{};
    // INQUIRY returns data, so the transfer runs from the device to the host. The direction has to
    // agree with the command block, since the request describes the transfer apart from the
    // command.
    rq.direction = SC_DIRECTION_READ;
    // Points to the local array above. No copy is made here, so the array has to stay alive and
    // unchanged until the command has been executed.
    rq.cdb = cdb;
    // Six, taken from the array itself. If the command block is ever made longer, the length
    // follows without a second edit.
    rq.cdb_length = sizeof cdb;
    // The reply goes into the row's scratch buffer, whose size already limited the length above.
    rq.data = c.buffer;
    // The same number as in the command block. Were it larger or smaller, the device would be
    // asked for one amount while the transfer was set up for another.
    rq.data_size = length;
    // This pointer is what sets the helper apart from send_controller_scsi, which builds the same
    // INQUIRY but leaves the sense pointer at zero. Together the two cover a request with a sense
    // buffer and one without.
    rq.sense = sense;
    // The full 32 bytes of the array are offered. As sizeof is applied to the array and not to a
    // pointer, the number follows the declaration above.
    rq.sense_size = sizeof sense;
    // Goes through the controller descriptor, unlike the helper further down that uses the data
    // area. The reply and the sense bytes are not looked at; the code alone is the row's value.
    return SC_ExecuteSCSICommand(c.controller, &rq);
}

// The persistent event log, walked to its end and freed.
uint32_t event_log(const Call& c) {
    // Receives the size of the log from the call below and is then passed to the enumerator as the
    // bound of the buffer. It starts at zero so that it has a defined value even if the call
    // leaves it alone.
    uint32_t size = 0;
    // The block belongs to this helper from here on and is released through heap in the return
    // line. An early return added between the two would leak it.
    void* log = OV_GetControllerPersistentEventLog(c.cda, &size);
    // Counts the events of the walk. It is kept apart from the block's own 1, which the return
    // line adds.
    uint32_t events = 0;
    // The event last returned is the cursor: null asks for the first, and null coming back ends
    // the walk. With three events the enumerator is called four times. It is also called once when
    // there is no log, with a null buffer and the size as it stands.
    for (void* e = OV_EnumeratePersistentEventLogBuffer(log, size, nullptr); e != nullptr;
         e = OV_EnumeratePersistentEventLogBuffer(log, size, e))
        ++events;
    // Both outcomes fit in one number: 0 for no log, 1 for a log without events, 4 for a log with
    // three. The release happens inside this expression, so the walk is over by then; its cursor
    // came from a call on this same buffer.
    return log != nullptr ? static_cast<uint32_t>(heap(log)) + events : 0;
}

// INQUIRY to the controller without a sense buffer of the caller's.
uint32_t send_controller_scsi(const Call& c) {
    // The same limit as in execute_scsi: the smaller of index and buffer size, then cut to the 16
    // bits that the command block can carry. An index of 0 sends an INQUIRY that asks for no data.
    const uint16_t length = static_cast<uint16_t>(c.index < c.size ? c.index : c.size);
    // Bytes 3 and 4 hold the allocation length, high byte first, as INQUIRY lays it down. For a
    // length of 255 they are 0x00 and 0xFF, for 256 they are 0x01 and 0x00.
    uint8_t cdb[6] = {0x12, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
    // The zeroing does real work here: the sense pointer and its size are not assigned below, so
    // they stay null and zero. That is the case this helper exists for.
    scsi_request rq{};
    // INQUIRY brings data back, so the request is a read; the direction and the command block have
    // to be changed together if another command is put here.
    rq.direction = SC_DIRECTION_READ;
    // A pointer to the local command block, which has to last until the call at the end has
    // returned.
    rq.cdb = cdb;
    // Comes from the array, so it stays six for as long as the block above has six bytes.
    rq.cdb_length = sizeof cdb;
    // The reply lands in the scratch buffer of the row. What it holds afterwards is not examined,
    // so rows that use the same buffer later may find INQUIRY data in it.
    rq.data = c.buffer;
    // Equal to the allocation length in the command block, and no larger than the scratch buffer
    // because of the limit taken at the top.
    rq.data_size = length;
    // Takes the data area and not the descriptor, so the row's uses name kArea. The returned code
    // is passed on as it is.
    return OV_SendControllerSCSICommand(c.cda, &rq);
}

// The LED state read, walked, edited for drive `index`, written and destroyed;
// 1 when there was a block (a failed read still gives one).
uint32_t identification_leds(const Call& c) {
    // The block is owned by this helper until the destroy call near the end. Between the two lines
    // there is one return, and it is taken when there is no block to release.
    IDENTIFICATION_LED_INFO* info = OV_GetIdentificationLEDInfo(c.cda);
    // Without a block there is nothing to walk, edit or write, so the steps below are skipped
    // together. This is the one path on which the helper returns 0.
    if (!info) return 0;
    // Serves the limit of the loop below and is not part of the result.
    uint32_t steps = 0;
    // 0xFFFF is both the start value and the end mark, so the first call passes it and a return of
    // it stops the walk. The limit lies above the 65536 values that a 16-bit number can have: a
    // walk without repeats is not cut short, and one that goes round still ends.
    for (uint16_t pd = OV_EnumerateIdentificationLEDPhysicalDrives(info, 0xFFFF); pd != 0xFFFF && steps < 70000;
         pd = OV_EnumerateIdentificationLEDPhysicalDrives(info, pd))
        ++steps;
    // The status is read before the edit below, so it sees the block as it was fetched. The answer
    // is dropped; the drive number is whatever index holds, present in the block or not.
    OV_GetPhysicalDriveIdentificationLEDStatus(info, c.index16());
    // The low bit of second is the new state, so 4 passes 0 and 5 passes 1. The edit goes into the
    // block, and therefore has to come before the write for the write to carry it.
    OV_SetPhysicalDriveIdentificationLEDStatus(info, c.index16(), c.second & 1);
    // Another query on the same block, made for the sake of the call itself. Its place between the
    // edit and the write means that it meets a block that has been changed but not yet sent.
    OV_GetRemainingIdentificationLEDDurationSeconds(info);
    // Here second is passed whole, while the edit above took its low bit, so one number drives
    // both: 5 sets state 1 and is passed on as 5. The write's own code is dropped, and a failed
    // write still goes on to the destroy call.
    OV_WriteIdentificationLEDStatus(info, c.second);
    // Comes last because the calls above all take the block. It is reached whether the write
    // succeeded or not, so a failed write does not leak.
    OV_DestroyIdentificationLEDInfo(info);
    // A constant, so the row tells whether there was a block and nothing about how the edit or the
    // write went.
    return 1;
}

// The RAID groups of logical drive `index`, walked and destroyed.
uint32_t raid_groups(const Call& c) {
    // Starts as null so that the loop condition and the destroy call have a defined value when the
    // call below leaves it untouched.
    raid_group_info* info = nullptr;
    // The code is kept for the return, while the pointer decides whether there is something to
    // walk. The two are not tested against each other: a failing code with a pointer set would
    // still be walked and destroyed.
    const uint32_t result = OV_CreateLogicalDriveRaidGroupEnumerator(c.cda, c.index16(), &info);
    // Tries group numbers 0 to 3, however many groups the drive has, so numbers past the last
    // group are asked for as well. Testing info in the condition skips the whole loop when no
    // enumerator was made.
    for (uint32_t group = 0; info && group < 4; ++group) {
        // Declared inside the outer loop, so that each group starts with the full allowance of
        // steps.
        uint32_t steps = 0;
        // The body is empty because calling the enumerator is the purpose. 0xFFFF starts the walk
        // and ends it; the step limit cuts it off after 512 drives, so an enumerator that repeats
        // itself cannot hold the row up.
        for (uint16_t pd = OV_EnumerateMirrorGroupPhysicalDrives(info, group, 0xFFFF); pd != 0xFFFF && steps < 512;
             pd = OV_EnumerateMirrorGroupPhysicalDrives(info, group, pd), ++steps) {
        }
        // Gives the parity walk its own 512 steps. Without the reset, a mirror walk that ran into
        // the limit would leave the parity walk none, and its loop would stop after the first
        // call.
        steps = 0;
        // The same group number is now asked as a parity group, on the same enumerator. A drive's
        // group may answer to one kind and not the other; a walk that gets 0xFFFF at once simply
        // ends.
        for (uint16_t pd = OV_EnumerateParityGroupPhysicalDrives(info, group, 0xFFFF); pd != 0xFFFF && steps < 512;
             pd = OV_EnumerateParityGroupPhysicalDrives(info, group, pd), ++steps) {
        }
    }
    // Called without a test, so it also receives null when no enumerator was made. It has to
    // follow the loop, which passes info to each call.
    OV_DestroyLogicalDriveRaidGroupEnumerator(info);
    // The code from making the enumerator. What the walks found does not show in the row's value.
    return result;
}

// One of the direct flash modes, or one that is none of them.
uint32_t flash_mode(const Call& c) {
    // Eleven values in a fixed order. The position matters as much as the value: the rows choose
    // by remainder, so inserting an entry in the middle or adding one at the end changes which
    // mode a given second stands for.
    static constexpr uint32_t kModes[] = {5, 7, 14, 15, 239, 0x1007, 0x1003, 0x100E, 0x100F, 0x10EF, 6};
    // The remainder keeps the position inside the table whatever second is: 13 gives 2 and so mode
    // 14, and 10 gives the last entry, 6. The count comes from sizeof, so the table can grow
    // without a change here.
    return kModes[c.second % (sizeof kModes / sizeof kModes[0])];
}

// The flags list of a drive, each flag asked of it (a null list answers 0).
uint64_t flags_info(uint8_t* p) {
    // Being volatile, the sum must really be written on each pass, so the compiler cannot treat
    // the answers as unused. It is local and is not returned.
    volatile uint32_t set = 0;
    // Asks for flags 0 to 63 in turn. The sum is written out as set = set + ..., since compound
    // assignment to a volatile object is deprecated from C++20 on, which the designated
    // initializers of this table already require.
    for (uint32_t flag = 0; flag < 64; ++flag) set = set + OV_IsPhysicalDriveFlagSet(p, flag);
    // The list has its own destroy function, so heap is not the right wrapper for it. The loop
    // above reads the list, which is why this comes after it.
    OV_DestroyPhysicalDriveFlagsInfo(p);
    // Says whether there was a list; the flags counted above do not enter the value, so two drives
    // with different flags give the same result.
    return p != nullptr ? 1 : 0;
}

// The LUNs of drive `index`; the list is one heap block.
uint32_t lun_info(const Call& c) {
    // Null to begin with, because the release below is not conditional and would otherwise receive
    // an undefined pointer if the call did not set it.
    PHYSICAL_DRIVE_LUN_INFO* list = nullptr;
    // The code is stored and not returned at once, as the list still has to be released. The list
    // itself comes back through the address of the local pointer.
    const uint32_t result = OV_GetPhysicalDriveLunInfo(c.cda, c.index16(), &list);
    // Done on success and on failure alike, so a list handed over together with an error code
    // would not leak. One call is enough as the entries lie in the same block as the list.
    _OV_free(list, __FILE__, __LINE__);
    // The entry point's own code, which the row compares with its refused value of 2. The number
    // of LUNs is not reported.
    return result;
}

// The controller's temperature sensors, released as the header says.
uint32_t sensors_info(const Call& c) {
    // Set to zero first, so that the sum in the return line has a defined value even if the call
    // does not store a count.
    uint32_t count = 0;
    // Gives two results: the block as return value and the count through the pointer. The block
    // has to be released by its matching destroy call, not by heap.
    temperature_sensor_info* info = OV_GetControllerTemperatureSensorsInfo(c.cda, &count);
    // Placed before the return, which needs the pointer's value and the count but nothing from
    // inside the block.
    OV_DestroyControllerTemperatureSensorsInfo(info);
    // One more than the count, which keeps a block with no sensors, giving 1, apart from no block,
    // giving 0. Four sensors give 5.
    return info ? 1 + count : 0;
}

// The managed NVMe drive list; one heap block.
uint32_t managed_nvme(const Call& c) {
    // The call below fills this in through its address. Starting from null gives the release after
    // it a defined value when no list is made.
    CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST* list = nullptr;
    // Held back until the list has been released, so that the code can still be returned.
    const uint32_t result = OV_GetControllerManagedNVMeDrives(c.cda, &list);
    // Runs whatever the code was. The list is a single allocation, so its entries need no release
    // of their own.
    _OV_free(list, __FILE__, __LINE__);
    // The code alone is passed on; neither the presence of a list nor its length shows in the
    // value.
    return result;
}

// A managed NVMe update record walked through its queue, a label and the batch.
uint32_t managed_nvme_update(const Call& c) {
    // Holds the one record that the steps below pass from call to call. It is filled by the next
    // call and given up by the destroy call at the end.
    ManagedNVMeDrivesConfigForUpdate* record = nullptr;
    // On success the record belongs to this helper. The queue edits below work on this record and
    // reach the controller data area again only through the update call.
    const uint32_t code = OV_GetControllerManagedNVMeDrivesConfigForUpdate(c.cda, &record);
    // Returns the failing code as the row's value. It leaves before any edit and without a destroy
    // call, taking a nonzero code to mean that there is no record to give up.
    if (code != 0) return code;
    // One location serves the whole sequence, so that each later step refers to the drive the
    // first one added. Segment and bus vary with the row's numbers, while device and function stay
    // zero, which keeps the number of different locations small.
    const NVMeDriveLocation at{.segment = c.second16(), .bus = c.index8(), .device = 0, .function = 0};
    // Written as bytes with an explicit zero at the end, so its size is 4 and not 3. The call that
    // uses it takes sizeof, and therefore passes the terminator as part of the length.
    const uint8_t label[] = {'B', 'a', 'y', 0};
    // The answer is dropped here and in the calls after it. A location that is turned down does
    // not stop the sequence, so the later steps are then tried with a drive that was not added.
    OV_DoAddControllerManagedNVMeDrive(record, &at);
    // Follows the addition so that the label can find its drive in the record. The location is the
    // same object as above.
    OV_DoSetControllerManagedNVMeDriveLabel(record, &at, label, sizeof label);
    // Removes the location that was just added and labelled, so the record passes through an
    // addition and a removal of one drive before it is committed.
    OV_DoRemoveControllerManagedNVMeDrive(record, &at);
    // The commit comes after the three edits and is given the record as they left it. Its code is
    // not kept, so a failed commit does not show in the row's value.
    OV_UpdateControllerManagedNVMeDrivesConfig(record);
    // Placed after the commit on purpose as far as the sequence goes: the pending entry is cleared
    // on a record that has already been through an update, not on a fresh one.
    OV_DoClearPendingControllerManagedNVMeDrive(record, &at);
    // The record must stay alive until here, because the five calls above all take it. A return
    // added between them would leave it behind.
    OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(record);
    // Reached whenever the record could be made, whatever the edits and the commit answered. The
    // nonzero values of this row come from the early return alone.
    return 0;
}

// Key identifiers into the scratch buffer (halves of it for the two of a
// foreign drive), the sizes at most what each part holds.
uint32_t master_key_raw(const Call& c) {
    // In and out: it goes in as the room offered, at most the buffer's size, and the call takes it
    // by address. It is a local copy because c is const and must keep its numbers for the rest of
    // the row.
    uint32_t size = c.second < c.size ? c.second : c.size;
    // The code is the value; the size left in the local is not looked at. The buffer receives the
    // identifier as bytes, not as text.
    return OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(c.cda, c.buffer, &size);
}
// Splits the scratch buffer in two for calls that fill two outputs. A buffer of 4096 bytes gives
// an address 2048 bytes in. A null buffer gives null, as adding an offset to null would produce a
// pointer that is neither null nor usable.
char* second_half(const Call& c) { return c.buffer ? c.out<char>() + c.size / 2 : nullptr; }
// The limit that belongs to second_half: with 4096 bytes, a second of 300 gives 300 and one of
// 5000 gives 2048. For an odd size the division rounds down, so two such parts still fit: 5 bytes
// give 2 and 2.
uint32_t half_size(const Call& c) { return c.second < c.size / 2 ? c.second : c.size / 2; }
// Passes the two halves as separate outputs, so the second identifier does not overwrite the
// first. Both are offered the same size, which may be 0 when second is 0.
uint64_t foreign_key_text(const Call& c) {
    return result(OV_GetForeignSEDKeyIdentifier(c.cda, c.index16(), c.out<char>(), half_size(c), second_half(c),
                                                half_size(c)));
}
// The form for raw bytes, where the sizes are in-and-out values. This is why they are held in
// locals here, while foreign_key_text can pass them directly.
uint32_t foreign_key_raw(const Call& c) {
    // Two variables with the same start value. One shared variable would let the size stored for
    // the first identifier replace the room stated for the second.
    uint32_t first = half_size(c), second = half_size(c);
    // The first identifier goes to the start of the buffer and the second to its middle, each with
    // the address of its own size. Null for the buffer makes both outputs null.
    return OV_GetForeignSEDKeyIdentifierRaw(c.cda, c.index16(), c.buffer, &first, second_half(c), &second);
}

// ---- Managed SED: each record made, edited, committed and destroyed in one row.
// Room for every size the rows pass (below 40), so a size past the text stays inside.
constexpr char kSEDKey[40] = "Aa1!Aa1!Aa1!", kSEDPassword[40] = "Pass-w0rd", kSEDIdentifier[40] = "ID";
// Takes one settings record through its whole life. If no record was made, the value is the code
// of the first call; otherwise it is the code of the commit plus 16. The edits in between do not
// show in the value, and a refused edit does not end the sequence.
uint32_t sed_settings(const Call& c) {
    // The record is passed to each edit, to the commit and to the destroy call. Null here makes
    // the test below meaningful when the first call stores nothing.
    SEDEncryptionInfoForUpdate* r = nullptr;
    // The code matters only if no record came back; otherwise the value is built from the commit's
    // code.
    const uint32_t made = OV_GetControllerSEDEncryptionInfoForUpdate(c.cda, &r);
    // Tests the pointer and not the code, since it is the pointer that the edits below need.
    // Nothing has to be released on this path.
    if (!r) return made;
    // Brings second into the range 1 to 3: a second of 4 gives 1 + 1 = 2, one of 5 gives 3, one of
    // 6 gives 1. A mode of 0 is not produced.
    const uint32_t mode = 1 + c.second % 3;
    // The check is made with the same mode that the next line sets, on the record before any
    // change. Its answer is dropped and does not decide whether the change is tried.
    OV_CanChangeControllerSEDEncryptionMode(r, mode);
    // Tried whatever the check said, so a mode that the check turned down still reaches the act.
    OV_DoChangeControllerSEDEncryptionMode(r, mode);
    // The remainder runs from 0 to 39 and so stays inside the 40 bytes of kSEDKey. The text has 12
    // characters; a length above that takes in the zero bytes that fill the rest of the array.
    OV_DoChangeControllerSEDEncryptionMasterKey(r, kSEDKey, c.second % 40);
    OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(r, "KEY-ID", c.second % 300);
    // The low bit of second, cut to the byte type of the parameter, so the state passed is 0 or 1.
    // It is sent before the password itself, and both edits go into the same record.
    OV_DoChangeControllerSEDEncryptionAdapterPasswordState(r, static_cast<uint8_t>(c.second & 1));
    // The array is 40 bytes long like the key, so the same remainder fits. The password has 9
    // characters: a length of 9 covers the text, 10 adds the terminator, and 0 passes no
    // characters.
    OV_DoChangeControllerSEDEncryptionAdapterPassword(r, kSEDPassword, c.second % 40);
    // Bit 1 selects the remote-key steps, so they run for a second of 2, 3, 6 or 7 and are left
    // out for 0, 1, 4 or 5. Bit 0 already chose the password state, so the four combinations are
    // all reachable.
    if (c.second & 2) {
        // Comes before the key update below, on the record that already holds the ordinary edits.
        _OV_EnableRemoteSEDEncryption(r);
        // Passes the same key and the same length as the ordinary key change above, so with this
        // branch taken the record has been given one key by both routes.
        _OV_UpdateRemoteSEDMasterKey(r, kSEDKey, c.second % 40);
    }
    // Commits the record with the key and the length used in the edits, so the key shown at the
    // commit agrees with the one stored. The code is kept because the record still has to be
    // destroyed.
    const uint32_t result = OV_UpdateControllerSEDEncryptionInfo(r, kSEDKey, c.second % 40);
    // After the commit, which reads the record, and on the same path whether the commit succeeded
    // or not.
    OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
    // The 16 keeps small codes of the commit apart from those of the first call: a commit that
    // answers 1 gives 17, while a record that could not be made with code 1 gives 1 and so can
    // match the row's refused value.
    return result + 16;
}
// One sequence for two rows, taking ownership and reverting: they use the same record type and
// differ in the four functions passed in. The calls are make, select twice, commit and destroy; a
// make that gives no record ends it with the make's own code.
template <class Make, class Select, class Commit, class Destroy>
uint32_t sed_selection(const Call& c, Make make, Select select, Commit commit, Destroy destroy) {
    // Owned by this function between make and destroy. The functions passed in must belong
    // together, since a record from one make has to go to the destroy of the same family; the
    // types alone would not catch a mix-up between the two rows.
    SEDDriveSelectionForUpdate* r = nullptr;
    // Calls the row's own make function with the address of the record. Its code is used only when
    // no record appears.
    const uint32_t made = make(c.cda, &r);
    // Ends before select, commit and destroy, which all take the record. The code is returned
    // without the added 16, so it can equal the refused value in the table.
    if (!r) return made;
    // The first drive is index as it stands, so large numbers such as 0xFFFF reach the selection
    // too.
    select(r, c.index);
    // A second selection in the same record, kept to 0 to 399. With a second of 1000 it is drive
    // 200. If it equals index, the same drive is selected twice, which is a case of its own for
    // the selection.
    select(r, c.second % 400);
    // Commits with whatever the two selections left in the record, which may be no drive at all if
    // both were turned down; their answers were not looked at.
    const uint32_t result = commit(r);
    // The single release, on the path of a good and of a failed commit alike.
    destroy(r);
    // Shifted as in sed_settings: 0 from the commit becomes 16, so a value below 16 points to the
    // make step, provided its codes stay that low.
    return result + 16;
}
// Has its own sequence and does not use sed_selection, because its record type is another one and
// its commit also takes a key and an identifier. The value is formed in the same way: the make's
// code, or the commit's code plus 16.
uint32_t sed_import(const Call& c) {
    // Another type than the record of the selection rows, so the two cannot be mixed without a
    // compile error.
    SEDImportForUpdate* r = nullptr;
    // Makes the import record from the data area; as with the other records, the pointer and not
    // the code decides what follows.
    const uint32_t made = OV_GetPhysicalDriveSEDEncryptionImportForUpdate(c.cda, &r);
    // No record means no drive to add and nothing to destroy, so the code goes straight to the
    // row.
    if (!r) return made;
    // The check is asked about a drive derived from second, in the range 0 to 399, while the act
    // below uses index. They are usually different drives, so the check does not prepare the act.
    OV_CanPhysicalDriveSEDEncryptionImport(r, c.second % 400);
    // Adds the drive to the record without regard to the check above. index is not reduced, so
    // numbers outside the range of drives are tried as well.
    OV_DoPhysicalDriveSEDEncryptionImport(r, c.index);
    // The key length runs over 0 to 39, inside the 40-byte array. The identifier is fixed: two
    // characters and the terminator make the 3 that is passed.
    const uint32_t result = OV_UpdatePhysicalDriveSEDEncryptionImportInfo(r, kSEDKey, c.second % 40, "ID", 3);
    // Follows the commit, since the commit works on the record, and releases it whichever code the
    // commit gave.
    OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(r);
    // The same shift as in the other two sequences, so the three kinds of row can be read alike:
    // 16 stands for a commit that answered 0.
    return result + 16;
}

// Chosen around limits: pairs on both sides of a power of two such as 7 and 8, 63 and 64 or 255
// and 256, and of a multiple of 128, 383 and 384. The last value, 0xFFFF, is also the number with
// which the walks in this file start and end, so it asks for a number that cannot be a walked one.
const uint32_t kIndexes[] = {0,   1,   2,   3,   7,   8,   15,  16,  31,  32,     63,
                             64,  127, 128, 255, 256, 300, 380, 383, 384, 0xFFFE, 0xFFFF};
// Worked out from the array, 22 at present, so a new index needs no second edit. The division has
// to stay in this file, where the array's full type is known.
const size_t kIndexCount = sizeof kIndexes / sizeof kIndexes[0];

// One row per entry point, kept one or two lines each.
// clang-format off
const EntryPoint kEntryPoints[] = {
    // ---- Discovery and command execution on the controller descriptor
    {.name = "SC_CanExecuteBMICCommand", .uses = kDescriptor, .refused = 3,
     KV_CALL(SC_CanExecuteBMICCommand(c.controller))},
    {.name = "SC_CanExecuteSCSICommand", .uses = kDescriptor, .refused = 3,
     KV_CALL(SC_CanExecuteSCSICommand(c.controller))},
    {.name = "SC_CanExecuteATACommand", .uses = kDescriptor, .refused = 3,
     KV_CALL(SC_CanExecuteATACommand(c.controller))},
    {.name = "CISS_Report_LogicalEx", .uses = kDescriptor, KV_CALL(heap(CISS_Report_LogicalEx(c.controller)))},
    {.name = "CISS_Report_PhysicalEx", .uses = kDescriptor, KV_CALL(heap(CISS_Report_PhysicalEx(c.controller)))},
    {.name = "SC_CreateAllLogicalDeviceDescriptorList", .uses = kDescriptor, .refused = 1,
     KV_CALL(list(SC_CreateAllLogicalDeviceDescriptorList(c.controller)))},
    {.name = "SC_CreateAllPhysicalDeviceDescriptorList", .uses = kDescriptor, .refused = 1,
     KV_CALL(list(SC_CreateAllPhysicalDeviceDescriptorList(c.controller)))},
    {.name = "SC_CreatePhysicalDriveDescriptorList", .uses = kDescriptor | kIndex, .refused = 1,
     KV_CALL(list(SC_CreatePhysicalDriveDescriptorList(c.controller, c.out<uint16_t>(), c.index % 512)))},
    {.name = "SC_CreateSEPDescriptorList", .uses = kDescriptor | kIndex, .refused = 1,
     KV_CALL(list(SC_CreateSEPDescriptorList(c.controller, c.out<uint16_t>(), c.index % 512)))},
    {.name = "SC_CreateLogicalDeviceDescriptorList", .uses = kDescriptor | kIndex, .refused = 1,
     KV_CALL(list(SC_CreateLogicalDeviceDescriptorList(c.controller, c.out<uint16_t>(), c.index % 512)))},
    {.name = "SC_CreateSingleLogicalDeviceDescriptor", .uses = kDescriptor | kIndex,
     KV_CALL(descriptor(SC_CreateSingleLogicalDeviceDescriptor(c.controller, c.index16())))},
    {.name = "SC_ExecuteBMICCommand", .uses = kDescriptor | kIndex, .refused = 1, KV_CALL(execute_bmic(c))},
    {.name = "SC_ExecuteSCSICommand", .uses = kDescriptor | kIndex, .refused = 1, KV_CALL(execute_scsi(c))},

    // ---- Controller data area: lifecycle
    {.name = "OV_ReInitializeCDA", .uses = kArea, .refused = OV_CDA_BAD_ARGUMENT, KV_CALL(OV_ReInitializeCDA(c.cda))},
    {.name = "OV_ReenumerateCDA", .uses = kArea, .refused = OV_CDA_BAD_ARGUMENT, KV_CALL(OV_ReenumerateCDA(c.cda))},
    {.name = "_OV_FreeCDABuffers", .uses = kArea, KV_CALL(_OV_FreeCDABuffers(c.cda))},
    {.name = "_OV_FreeCDAPhysicalDriveBuffers", .uses = kArea, KV_CALL(_OV_FreeCDAPhysicalDriveBuffers(c.cda))},
    {.name = "_OV_FreeCDALogicalDriveBuffers", .uses = kArea, KV_CALL(_OV_FreeCDALogicalDriveBuffers(c.cda))},
    {.name = "_OV_InvalidatePDRecordIDPDBuffer", .uses = kArea | kIndex,
     KV_CALL(_OV_InvalidatePDRecordIDPDBuffer(c.cda, c.index))},
    {.name = "OV_GetControllerDeviceDescriptor", .uses = kArea, KV_CALL(OV_GetControllerDeviceDescriptor(c.cda))},

    // ---- Controller commands: MCTP endpoint IDs, default labels
    {.name = "OV_GetMCTPDeviceEndpointIDs", .uses = kArea,
     KV_CALL(OV_GetMCTPDeviceEndpointIDs(c.cda, c.out<uint8_t>(), c.out<uint8_t>()))},
    {.name = "OV_SetMCTPDeviceVDMEndpointID", .uses = kArea | kIndex,
     KV_CALL(OV_SetMCTPDeviceVDMEndpointID(c.cda, c.pcie_eid))},
    {.name = "OV_SetMCTPDeviceI2CEndpointID", .uses = kArea | kIndex,
     KV_CALL(OV_SetMCTPDeviceI2CEndpointID(c.cda, c.i2c_eid))},
    {.name = "OV_SetMCTPDeviceEndpointIDs", .uses = kArea | kIndex,
     KV_CALL(OV_SetMCTPDeviceEndpointIDs(c.cda, c.pcie_eid, c.i2c_eid))},

    // ---- Controller logs and maintenance commands
    {.name = "OV_GetControllerLastCrashDump", .uses = kArea,
     KV_CALL(heap(OV_GetControllerLastCrashDump(c.cda, c.out<uint32_t>())))},
    {.name = "_OV_GetControllerLastCrashDumpSize", .uses = kArea, KV_CALL(_OV_GetControllerLastCrashDumpSize(c.cda))},
    {.name = "_OV_GetControllerLastCrashDumpPart", .uses = kArea | kIndex,
     KV_CALL(_OV_GetControllerLastCrashDumpPart(c.cda, c.buffer, c.index < c.size ? c.index : c.size, c.second))},
    {.name = "OV_GetControllerSerialOutputBuffer", .uses = kArea,
     KV_CALL(heap(OV_GetControllerSerialOutputBuffer(c.cda, c.out<uint32_t>())))},
    {.name = "OV_GetControllerPersistentEventLog", .uses = kArea, KV_CALL(event_log(c))},
    {.name = "OV_GetControllerDebugToken", .uses = kArea,
     KV_CALL(heap(OV_GetControllerDebugToken(c.cda, c.out<uint32_t>())))},
    {.name = "OV_ResetController", .uses = kArea, KV_CALL(OV_ResetController(c.cda, c.second))},
    {.name = "OV_ControllerPauseBackgroundActivity", .uses = kArea | kIndex,
     KV_CALL(OV_ControllerPauseBackgroundActivity(c.cda, c.index))},
    {.name = "OV_ControllerResumeBackgroundActivity", .uses = kArea,
     KV_CALL(OV_ControllerResumeBackgroundActivity(c.cda))},
    {.name = "OV_SendControllerSCSICommand", .uses = kArea | kIndex, KV_CALL(send_controller_scsi(c))},
    {.name = "OV_CanRecoverCacheModule", .uses = kArea, KV_CALL(OV_CanRecoverCacheModule(c.cda))},
    {.name = "OV_RecoverCacheModule", .uses = kArea, KV_CALL(OV_RecoverCacheModule(c.cda))},
    {.name = "OV_CanOFASoftResetController", .uses = kArea, .refused = 0x4,
     KV_CALL(OV_CanOFASoftResetController(c.cda))},
    {.name = "OV_DoOFASoftResetController", .uses = kArea, .refused = 0x2, KV_CALL(OV_DoOFASoftResetController(c.cda))},

    // ---- Drive and logical-drive operations
    {.name = "OV_GetIdentificationLEDInfo", .uses = kArea | kIndex, KV_CALL(identification_leds(c))},
    {.name = "OV_CanRequeryPhysicalDevice", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_CanRequeryPhysicalDevice(c.cda, c.index))},
    {.name = "OV_RequeryPhysicalDevice", .uses = kArea | kIndex, KV_CALL(OV_RequeryPhysicalDevice(c.cda, c.index))},
    {.name = "OV_CanDisablePhysicalDrive", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanDisablePhysicalDrive(c.cda, c.index))},
    {.name = "OV_DoDisablePhysicalDrive", .uses = kArea | kIndex, KV_CALL(OV_DoDisablePhysicalDrive(c.cda, c.index))},
    {.name = "OV_CanReenablePhysicalDrive", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanReenablePhysicalDrive(c.cda, c.index))},
    {.name = "OV_DoReenablePhysicalDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_DoReenablePhysicalDrive(c.cda, c.index))},
    {.name = "OV_CanRefreshAllPhysicalDrivesSecurityStatus", .uses = kArea, .refused = 1,
     KV_CALL(OV_CanRefreshAllPhysicalDrivesSecurityStatus(c.cda))},
    {.name = "OV_DoRefreshAllPhysicalDrivesSecurityStatus", .uses = kArea,
     KV_CALL(OV_DoRefreshAllPhysicalDrivesSecurityStatus(c.cda))},
    {.name = "OV_CanRefreshPhysicalDriveSecurityStatus", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanRefreshPhysicalDriveSecurityStatus(c.cda, c.index))},
    {.name = "OV_DoRefreshPhysicalDriveSecurityStatus", .uses = kArea | kIndex,
     KV_CALL(OV_DoRefreshPhysicalDriveSecurityStatus(c.cda, c.index))},
    {.name = "__OV_PerformPhysicalDriveSecurityStatusRefresh", .uses = kArea | kIndex,
     KV_CALL(__OV_PerformPhysicalDriveSecurityStatusRefresh(c.cda, c.index))},
    {.name = "OV_CanResetPhysicalDriveMNPStatistics", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_CanResetPhysicalDriveMNPStatistics(c.cda, c.index, 1 + (c.second & 1)))},
    {.name = "OV_DoResetPhysicalDriveMNPStatistics", .uses = kArea | kIndex,
     KV_CALL(OV_DoResetPhysicalDriveMNPStatistics(c.cda, c.index, 1 + (c.second & 1)))},
    {.name = "OV_CanEnableFailedLogicalDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanEnableFailedLogicalDrive(c.cda, c.index))},
    {.name = "OV_DoEnableFailedLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_DoEnableFailedLogicalDrive(c.cda, c.index))},
    {.name = "_OV_HideLogicalDrive", .uses = kArea | kIndex, KV_CALL(_OV_HideLogicalDrive(c.cda, c.index))},
    {.name = "_OV_UnhideLogicalDrive", .uses = kArea | kIndex, KV_CALL(_OV_UnhideLogicalDrive(c.cda, c.index))},

    // ---- Controller data area: controller buffer loaders
    {.name = "OV_RequestIdentifyControllerBuffer", .uses = kArea, KV_CALL(OV_RequestIdentifyControllerBuffer(c.cda))},
    {.name = "OV_RequestSenseControllerParametersBuffer", .uses = kArea,
     KV_CALL(OV_RequestSenseControllerParametersBuffer(c.cda))},
    {.name = "OV_RequestSenseSubsystemParametersBuffer", .uses = kArea,
     KV_CALL(OV_RequestSenseSubsystemParametersBuffer(c.cda))},
    {.name = "OV_RequestSenseCacheConfigStatusBuffer", .uses = kArea,
     KV_CALL(OV_RequestSenseCacheConfigStatusBuffer(c.cda))},
    {.name = "OV_RequestLUCacheRAMInfoBuffer", .uses = kArea, KV_CALL(OV_RequestLUCacheRAMInfoBuffer(c.cda))},
    {.name = "OV_RequestGetPowerModeBuffer", .uses = kArea, KV_CALL(OV_RequestGetPowerModeBuffer(c.cda))},
    {.name = "OV_RequestGetDefaultPowerModeBuffer", .uses = kArea, KV_CALL(OV_RequestGetDefaultPowerModeBuffer(c.cda))},
    {.name = "OV_RequestSurfaceStatusBuffer", .uses = kArea, KV_CALL(OV_RequestSurfaceStatusBuffer(c.cda))},
    {.name = "OV_RequestEraseStatusBuffer", .uses = kArea, KV_CALL(OV_RequestEraseStatusBuffer(c.cda))},
    {.name = "OV_RequestSenseMNPStatusBuffer", .uses = kArea, KV_CALL(OV_RequestSenseMNPStatusBuffer(c.cda))},
    {.name = "OV_RequestConnectorDefaultDiscoveryConfigurationBuffer", .uses = kArea,
     KV_CALL(OV_RequestConnectorDefaultDiscoveryConfigurationBuffer(c.cda))},
    {.name = "OV_RequestSenseExpansionAbilityBuffer", .uses = kArea,
     KV_CALL(OV_RequestSenseExpansionAbilityBuffer(c.cda))},
    {.name = "OV_RequestManufacturingData", .uses = kArea, KV_CALL(OV_RequestManufacturingData(c.cda))},
    {.name = "OV_RequestOnlineFirmwareActivationStatus", .uses = kArea,
     KV_CALL(OV_RequestOnlineFirmwareActivationStatus(c.cda))},
    {.name = "OV_RequestOOBMessageInterfaceBuffer", .uses = kArea, KV_CALL(OV_RequestOOBMessageInterfaceBuffer(c.cda))},
    {.name = "OV_RequestConnectorPendingDiscoveryConfigurationBuffer", .uses = kArea,
     KV_CALL(OV_RequestConnectorPendingDiscoveryConfigurationBuffer(c.cda))},
    {.name = "OV_RequestConnectorActiveDiscoveryConfigurationBuffer", .uses = kArea,
     KV_CALL(OV_RequestConnectorActiveDiscoveryConfigurationBuffer(c.cda))},
    {.name = "_OV_RequestLUCacheInfoBuffer", .uses = kArea | kIndex,
     KV_CALL(_OV_RequestLUCacheInfoBuffer(c.cda, c.index, c.second, c.buffer, c.size))},
    {.name = "OV_GetEraseStatusBuffer", .uses = kArea | kIndex,
     KV_CALL(heap(OV_GetEraseStatusBuffer(c.cda, c.index16())))},
    {.name = "OV_RequestCompleteSurfaceStatusBuffer", .uses = kArea,
     KV_CALL(heap(OV_RequestCompleteSurfaceStatusBuffer(c.cda)))},
    {.name = "_OV_GetCompleteSenseLogicalDriveStatusBuffer", .uses = kArea | kIndex,
     KV_CALL(heap(_OV_GetCompleteSenseLogicalDriveStatusBuffer(c.cda, c.index16())))},
    {.name = "_OV_ReadSenseLogicalDriveStatusBuffer", .uses = kArea | kIndex,
     KV_CALL(heap(_OV_ReadSenseLogicalDriveStatusBuffer(c.cda, c.index16(), c.size)))},
    {.name = "OV_GetSenseSensorInfoBuffer", .uses = kArea, KV_CALL(heap(OV_GetSenseSensorInfoBuffer(c.cda)))},
    {.name = "OV_GetSenseTemperatureSensorInfoBuffer", .uses = kArea,
     KV_CALL(heap(OV_GetSenseTemperatureSensorInfoBuffer(c.cda)))},
    {.name = "_OV_GetSenseSensorInfoBuffer", .uses = kArea,
     KV_CALL(heap(_OV_GetSenseSensorInfoBuffer(c.cda, c.second)))},
    {.name = "_OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer", .uses = kArea,
     KV_CALL(heap(_OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(c.cda)))},
    {.name = "_OV_ReadControllerNVMeMgmtDrivesBuffer", .uses = kArea,
     KV_CALL(heap(_OV_ReadControllerNVMeMgmtDrivesBuffer(c.cda, c.size)))},
    {.name = "OV_RequestSEPUBMBackplaneInfo", .uses = kArea | kIndex,
     KV_CALL(heap(OV_RequestSEPUBMBackplaneInfo(c.cda, c.index)))},
    {.name = "OV_RequestNVMeSMARTData", .uses = kArea | kIndex,
     KV_CALL(OV_RequestNVMeSMARTData(c.cda, c.index16(), c.buffer))},
    {.name = "OV_RequestTotalBoardPower", .uses = kArea, KV_CALL(OV_RequestTotalBoardPower(c.cda, c.buffer, c.size))},

    // ---- Controller data area: encryption, managed-SED and SPDM buffers
    {.name = "OV_RequestEncryptionBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestEncryptionBuffer(c.cda, c.index, c.buffer, c.size, c.second))},
    {.name = "OV_RequestEncryptionPasswordRecoveryQuestion", .uses = kArea,
     KV_CALL(OV_RequestEncryptionPasswordRecoveryQuestion(c.cda))},
    {.name = "OV_RequestEncryptionBootPasswordStatus", .uses = kArea,
     KV_CALL(OV_RequestEncryptionBootPasswordStatus(c.cda))},
    {.name = "OV_RequestEncryptionKeyManagerStatus", .uses = kArea,
     KV_CALL(OV_RequestEncryptionKeyManagerStatus(c.cda))},
    {.name = "OV_RequestEncryptionRoleAttributes", .uses = kArea, KV_CALL(OV_RequestEncryptionRoleAttributes(c.cda))},
    {.name = "OV_RequestEncryptionServerName", .uses = kArea, KV_CALL(OV_RequestEncryptionServerName(c.cda))},
    {.name = "OV_RequestEncryptionIKekStatus", .uses = kArea, KV_CALL(OV_RequestEncryptionIKekStatus(c.cda))},
    {.name = "OV_RequestEncryptionKekCacheAttributes", .uses = kArea,
     KV_CALL(OV_RequestEncryptionKekCacheAttributes(c.cda))},
    {.name = "OV_RequestEncryptionBootStatus", .uses = kArea, KV_CALL(OV_RequestEncryptionBootStatus(c.cda))},
    {.name = "OV_RequestEncryptionFeatures", .uses = kArea, KV_CALL(OV_RequestEncryptionFeatures(c.cda))},
    {.name = "OV_RequestManagedSEDBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestManagedSEDBuffer(c.cda, c.index, c.buffer, c.size, c.second))},
    {.name = "OV_RequestManagedSEDStatus", .uses = kArea, KV_CALL(OV_RequestManagedSEDStatus(c.cda))},
    {.name = "OV_RequestManagedSEDMasterKeyIdentifier", .uses = kArea,
     KV_CALL(OV_RequestManagedSEDMasterKeyIdentifier(c.cda))},
    {.name = "_OV_RequestManagedSEDMasterKeyIdentifierExtended", .uses = kArea,
     KV_CALL(_OV_RequestManagedSEDMasterKeyIdentifierExtended(c.cda))},
    {.name = "OV_RequestManagedSEDAdapterPasswordStatus", .uses = kArea,
     KV_CALL(OV_RequestManagedSEDAdapterPasswordStatus(c.cda, c.buffer, c.size))},
    {.name = "OV_RequestCBEKMSStatus", .uses = kArea, KV_CALL(OV_RequestCBEKMSStatus(c.cda, c.buffer))},
    {.name = "OV_RequestSPDMControllerInfo", .uses = kArea, KV_CALL(OV_RequestSPDMControllerInfo(c.cda, c.buffer))},
    {.name = "OV_RequestSPDMSlotInfo", .uses = kArea, KV_CALL(OV_RequestSPDMSlotInfo(c.cda, c.second8(), c.buffer))},
    {.name = "OV_RequestSPDMCertificateChainInfo", .uses = kArea,
     KV_CALL(OV_RequestSPDMCertificateChainInfo(c.cda, c.second8(), c.buffer))},
    {.name = "OV_RequestSPDMAuthorityKeyIdentifier", .uses = kArea,
     KV_CALL(OV_RequestSPDMAuthorityKeyIdentifier(c.cda, c.buffer))},

    // ---- Controller data area: drive, enclosure and remote-volume records
    {.name = "OV_GetIdentifyPhysicalDriveBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_GetIdentifyPhysicalDriveBuffer(c.cda, c.index16(), c.buffer))},
    {.name = "OV_RequestIdentifyPhysicalDriveBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestIdentifyPhysicalDriveBuffer(c.cda, c.index16()))},
    {.name = "OV_GetSenseConfigurationBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_GetSenseConfigurationBuffer(c.cda, c.index16(), c.buffer))},
    {.name = "OV_RequestSenseConfigurationBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestSenseConfigurationBuffer(c.cda, c.index16()))},
    {.name = "OV_RequestSenseOriginalConfigurationBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestSenseOriginalConfigurationBuffer(c.cda, c.index16()))},
    {.name = "OV_RequestIdentifyLogicalDriveBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestIdentifyLogicalDriveBuffer(c.cda, c.index16()))},
    {.name = "OV_GetSenseLogicalDriveStatusBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_GetSenseLogicalDriveStatusBuffer(c.cda, c.index16(), c.buffer))},
    {.name = "OV_RequestSenseLogicalDriveStatusBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestSenseLogicalDriveStatusBuffer(c.cda, c.index16()))},
    {.name = "OV_RequestLUCacheStatisticsBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestLUCacheStatisticsBuffer(c.cda, c.index16()))},
    {.name = "OV_RequestLUCacheSenseBuffer", .uses = kArea | kIndex,
     KV_CALL(OV_RequestLUCacheSenseBuffer(c.cda, c.index16()))},
    {.name = "OV_RequestLogicalDriveDescriptors", .uses = kArea, KV_CALL(OV_RequestLogicalDriveDescriptors(c.cda))},
    {.name = "OV_RequestPhysicalDriveDescriptors", .uses = kArea, KV_CALL(OV_RequestPhysicalDriveDescriptors(c.cda))},
    {.name = "OV_RequestStorageEnclosureInfo", .uses = kArea, KV_CALL(OV_RequestStorageEnclosureInfo(c.cda))},
    {.name = "_OV_RequestSenseBusParametersBuffer", .uses = kArea, KV_CALL(_OV_RequestSenseBusParametersBuffer(c.cda))},
    {.name = "OV_RequestRemoteVolumeRecords", .uses = kArea, KV_CALL(OV_RequestRemoteVolumeRecords(c.cda))},
    {.name = "OV_RequestStorageVolumeDescriptorForLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(descriptor(OV_RequestStorageVolumeDescriptorForLogicalDrive(c.cda, nullptr, c.index16())))},
    {.name = "OV_RequestStorageVolumeDescriptorForPhysicalDrive", .uses = kArea | kIndex,
     KV_CALL([&] {
         // Filled by the call below through its address. It starts at zero, so the loop has
         // nothing to do if no count is stored.
         uint32_t count = 0;
         // Gives an array of descriptor pointers as its return value and the length through count.
         // Two levels have to be released afterwards: the descriptors and the array that holds
         // them.
         SC_DEVICE_DESCRIPTOR** block = OV_RequestStorageVolumeDescriptorForPhysicalDrive(c.cda, nullptr, c.index16(), &count);
         // Testing block in the condition keeps a null array from being indexed, even with a count
         // above zero. Each entry goes to the descriptor's own destroy function, as in the helper
         // for single ones.
         for (uint32_t i = 0; block && i < count; ++i) SC_DestroyDeviceDescriptor(block[i]);
         // The array goes after its entries, because the loop reads the pointers out of it. It is
         // an ordinary heap block, so it takes the general release and not the one for
         // descriptors.
         _OV_free(block, __FILE__, __LINE__);
         // Packs both results into one number: bit 0 says whether there was an array, the bits
         // above hold the count. An array of two gives 1 | 4 = 5, an empty array 1, and no array
         // with a count of zero 0. Both parts are widened first, so the shift cannot lose the top
         // bit of the count.
         return uint64_t{block != nullptr} | uint64_t{count} << 1;
     }())},
    {.name = "OV_RequestStorageVolumeDescriptorList", .uses = kArea,
     KV_CALL(list(OV_RequestStorageVolumeDescriptorList(c.cda)))},
    {.name = "_OV_GetControllerMaxWriteCachePercent", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(_OV_GetControllerMaxWriteCachePercent(c.cda, c.index))},

    // ---- Controller data area: feature pages
    {.name = "OV_ControllerFeaturePagesSupported", .uses = kArea, KV_CALL(OV_ControllerFeaturePagesSupported(c.cda))},
    {.name = "OV_RequestFeaturePages", .uses = kArea, KV_CALL(OV_RequestFeaturePages(c.cda))},

    // ---- Capability queries the loaders consult
    {.name = "OV_ControllerSupportsLUCache", .uses = kArea, KV_CALL(OV_ControllerSupportsLUCache(c.cda))},
    {.name = "OV_ControllerSupportsPowerModes", .uses = kArea, KV_CALL(OV_ControllerSupportsPowerModes(c.cda))},
    {.name = "OV_ControllerSupportsDefaultPowerMode", .uses = kArea,
     KV_CALL(OV_ControllerSupportsDefaultPowerMode(c.cda))},
    {.name = "OV_ControllerSupportsPhysicalDriveErase", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPhysicalDriveErase(c.cda))},
    {.name = "OV_ControllerSupportsSenseExpansionAbility", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSenseExpansionAbility(c.cda))},
    {.name = "OV_ControllerSupportsOnlineFirmwareActivation", .uses = kArea,
     KV_CALL(OV_ControllerSupportsOnlineFirmwareActivation(c.cda))},
    {.name = "OV_GetControllerConnectorDiscoveryConfigurationSupport", .uses = kArea,
     KV_CALL(OV_GetControllerConnectorDiscoveryConfigurationSupport(c.cda))},
    {.name = "_OV_GetControllerOEMID", .uses = kArea, KV_CALL(_OV_GetControllerOEMID(c.cda))},

    // ---- Capability queries
    {.name = "_OV_ControllerSupportsPCIeSizeSettings", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsPCIeSizeSettings(c.cda))},
    {.name = "_OV_ControllerSupportsQueueDepthSetting", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsQueueDepthSetting(c.cda))},
    {.name = "OV_ControllerSupportsQueueDepth", .uses = kArea, KV_CALL(OV_ControllerSupportsQueueDepth(c.cda))},
    {.name = "OV_ControllerSupportsTovrinHBAMode", .uses = kArea, KV_CALL(OV_ControllerSupportsTovrinHBAMode(c.cda))},
    {.name = "OV_ControllerSupportsMixedMode", .uses = kArea, KV_CALL(OV_ControllerSupportsMixedMode(c.cda))},
    {.name = "OV_ControllerSupportsOPO", .uses = kArea, KV_CALL(OV_ControllerSupportsOPO(c.cda))},
    {.name = "OV_ControllerSupportsParityRAID", .uses = kArea, KV_CALL(OV_ControllerSupportsParityRAID(c.cda))},
    {.name = "OV_ControllerSupportsDPO", .uses = kArea, KV_CALL(OV_ControllerSupportsDPO(c.cda))},
    {.name = "OV_ControllerSupportsNWayRAID", .uses = kArea, KV_CALL(OV_ControllerSupportsNWayRAID(c.cda))},
    {.name = "OV_ControllerSupportsRAIDLevel", .uses = kArea | kIndex,
     KV_CALL(OV_ControllerSupportsRAIDLevel(c.cda, c.index))},
    {.name = "OV_ControllerSupportsIRP", .uses = kArea, KV_CALL(OV_ControllerSupportsIRP(c.cda))},
    {.name = "OV_ControllerSupportsRapidRebuild", .uses = kArea, KV_CALL(OV_ControllerSupportsRapidRebuild(c.cda))},
    {.name = "OV_ControllerSupportsRapidInitialization", .uses = kArea,
     KV_CALL(OV_ControllerSupportsRapidInitialization(c.cda))},
    {.name = "OV_ControllerSupportsPhysicalDriveSanitize", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPhysicalDriveSanitize(c.cda))},
    {.name = "OV_ControllerSupportsLongConnectorNames", .uses = kArea,
     KV_CALL(OV_ControllerSupportsLongConnectorNames(c.cda))},
    {.name = "OV_ControllerSupportsLongBoxConnectorName", .uses = kArea,
     KV_CALL(OV_ControllerSupportsLongBoxConnectorName(c.cda))},
    {.name = "OV_ControllerSupportsBootConnectors", .uses = kArea, KV_CALL(OV_ControllerSupportsBootConnectors(c.cda))},
    {.name = "OV_ControllerSupports2TBDrives", .uses = kArea, KV_CALL(OV_ControllerSupports2TBDrives(c.cda))},
    {.name = "OV_ControllerSupportsPDInterface", .uses = kArea | kIndex,
     KV_CALL(OV_ControllerSupportsPDInterface(c.cda, c.index))},
    {.name = "OV_ControllerSupportsMaxLogicalDriveCount", .uses = kArea,
     KV_CALL(OV_ControllerSupportsMaxLogicalDriveCount(c.cda))},
    {.name = "OV_ControllerSupportsMaxArrayCount", .uses = kArea, KV_CALL(OV_ControllerSupportsMaxArrayCount(c.cda))},
    {.name = "OV_ControllerSupportsMaxPhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_ControllerSupportsMaxPhysicalDriveCount(c.cda))},
    {.name = "OV_ControllerSupportsMaxPhysicalDrivesPerLogicalDriveCount", .uses = kArea,
     KV_CALL(OV_ControllerSupportsMaxPhysicalDrivesPerLogicalDriveCount(c.cda))},
    {.name = "OV_ControllerSupportsMaxSpareDriveCount", .uses = kArea,
     KV_CALL(OV_ControllerSupportsMaxSpareDriveCount(c.cda))},
    {.name = "OV_ControllerSupportsPowerModeNone", .uses = kArea, .refused = 1,
     KV_CALL(OV_ControllerSupportsPowerModeNone(c.cda))},
    {.name = "OV_ControllerSupportsPowerModeMin", .uses = kArea, KV_CALL(OV_ControllerSupportsPowerModeMin(c.cda))},
    {.name = "OV_ControllerSupportsPowerModeBalanced", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPowerModeBalanced(c.cda))},
    {.name = "OV_ControllerSupportsPowerModeMax", .uses = kArea, KV_CALL(OV_ControllerSupportsPowerModeMax(c.cda))},
    {.name = "OV_ControllerSupportsPSS", .uses = kArea, .refused = 1, KV_CALL(OV_ControllerSupportsPSS(c.cda))},
    {.name = "OV_ControllerSupportsNBWC", .uses = kArea, KV_CALL(OV_ControllerSupportsNBWC(c.cda))},
    {.name = "OV_ControllerSupportsWaitForCacheRoom", .uses = kArea,
     KV_CALL(OV_ControllerSupportsWaitForCacheRoom(c.cda))},
    {.name = "OV_ControllerSupportsBackupPowerSourceInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsBackupPowerSourceInfo(c.cda))},
    {.name = "OV_ControllerSupportsGreenBackupInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsGreenBackupInfo(c.cda))},
    {.name = "OV_ControllerSupportsCarrierAuthentication", .uses = kArea,
     KV_CALL(OV_ControllerSupportsCarrierAuthentication(c.cda))},
    {.name = "OV_ControllerSupportsIOBypass", .uses = kArea, KV_CALL(OV_ControllerSupportsIOBypass(c.cda))},
    {.name = "OV_ControllerSupportsIOAccelAdvancedWrites", .uses = kArea,
     KV_CALL(OV_ControllerSupportsIOAccelAdvancedWrites(c.cda))},
    {.name = "OV_ControllerSupportsFLS", .uses = kArea, KV_CALL(OV_ControllerSupportsFLS(c.cda))},
    {.name = "OV_ControllerSupportsExpanderMinimumScanDuration", .uses = kArea,
     KV_CALL(OV_ControllerSupportsExpanderMinimumScanDuration(c.cda))},
    {.name = "OV_ControllerSupportsEncryption", .uses = kArea, KV_CALL(OV_ControllerSupportsEncryption(c.cda))},
    {.name = "OV_ControllerSupportsRequeryCommand", .uses = kArea, KV_CALL(OV_ControllerSupportsRequeryCommand(c.cda))},
    {.name = "OV_ControllerSupportsOOBCommands", .uses = kArea, KV_CALL(OV_ControllerSupportsOOBCommands(c.cda))},
    {.name = "OV_ControllerSupportsMaxPSSCount", .uses = kArea, KV_CALL(OV_ControllerSupportsMaxPSSCount(c.cda))},
    {.name = "OV_ControllerSupportsSurvivalPowerMode", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSurvivalPowerMode(c.cda))},
    {.name = "OV_ControllerSupportsWCBT", .uses = kArea, KV_CALL(OV_ControllerSupportsWCBT(c.cda))},
    {.name = "OV_PhysicalDriveSupportsErasePattern", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveSupportsErasePattern(c.cda, c.index16()))},
    {.name = "OV_PhysicalDriveSupportsSanitizeLock", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveSupportsSanitizeLock(c.cda, c.index16()))},
    {.name = "OV_ControllerSupportsPCIBusType", .uses = kArea | kIndex,
     KV_CALL(OV_ControllerSupportsPCIBusType(c.cda, c.index))},
    {.name = "OV_ControllerSupportsPCIeRates", .uses = kArea, KV_CALL(OV_ControllerSupportsPCIeRates(c.cda))},
    {.name = "OV_GetMinMaxPDForRAIDLevel", .uses = kArea | kIndex, KV_CALL(OV_GetMinMaxPDForRAIDLevel(c.cda, c.index))},
    {.name = "OV_GetControllerSystemPropertySize", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerSystemPropertySize(c.cda, c.index8()))},
    {.name = "OV_GetControllerSystemProperty", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetControllerSystemProperty(c.cda, c.index8(), c.buffer, c.size))},
    {.name = "OV_ControllerSupportsDriveWriteCache", .uses = kArea,
     KV_CALL(OV_ControllerSupportsDriveWriteCache(c.cda))},
    {.name = "OV_ControllerSupportsDriveWriteCacheForAllDrives", .uses = kArea,
     KV_CALL(OV_ControllerSupportsDriveWriteCacheForAllDrives(c.cda))},
    {.name = "_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(c.cda))},
    {.name = "OV_ControllerSupportsClearConfigurationBMIC", .uses = kArea,
     KV_CALL(OV_ControllerSupportsClearConfigurationBMIC(c.cda))},
    {.name = "OV_ControllerSupportsAutoReplaceSpares", .uses = kArea,
     KV_CALL(OV_ControllerSupportsAutoReplaceSpares(c.cda))},
    {.name = "OV_ControllerSupportsPredictiveSpareRebuild", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPredictiveSpareRebuild(c.cda))},
    {.name = "OV_ControllerSupportsSplitMirrorBackup", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSplitMirrorBackup(c.cda))},
    {.name = "OV_ControllerSupportsResyncAndRollback", .uses = kArea,
     KV_CALL(OV_ControllerSupportsResyncAndRollback(c.cda))},
    {.name = "OV_ControllerIsSoftwareRAID", .uses = kArea, KV_CALL(OV_ControllerIsSoftwareRAID(c.cda))},
    {.name = "_OV_ControllerSupportsExtendedDriveMap", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsExtendedDriveMap(c.cda))},
    {.name = "OV_ControllerSupportsFamilyID", .uses = kArea, KV_CALL(OV_ControllerSupportsFamilyID(c.cda))},
    {.name = "OV_GetControllerTransformationMemorySize", .uses = kArea,
     KV_CALL(OV_GetControllerTransformationMemorySize(c.cda))},
    {.name = "OV_ControllerSupportsAdvancedCapacityExpansion", .uses = kArea,
     KV_CALL(OV_ControllerSupportsAdvancedCapacityExpansion(c.cda))},
    {.name = "OV_ControllerSupportsTransformations", .uses = kArea,
     KV_CALL(OV_ControllerSupportsTransformations(c.cda))},
    {.name = "OV_ControllerSupportsHealArray", .uses = kArea, KV_CALL(OV_ControllerSupportsHealArray(c.cda))},
    {.name = "OV_ControllerSupportsMissingDrives", .uses = kArea, KV_CALL(OV_ControllerSupportsMissingDrives(c.cda))},
    {.name = "OV_ControllerSupportsPhyRates", .uses = kArea, KV_CALL(OV_ControllerSupportsPhyRates(c.cda))},
    {.name = "OV_ControllerSupportsNotifyOnAnyBroadcast", .uses = kArea,
     KV_CALL(OV_ControllerSupportsNotifyOnAnyBroadcast(c.cda))},
    {.name = "OV_ControllerSupportsPCIeRelaxedOrdering", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPCIeRelaxedOrdering(c.cda))},
    {.name = "_OV_AnyConnectorSupportsOperatingMode", .uses = kArea | kIndex,
     KV_CALL(_OV_AnyConnectorSupportsOperatingMode(c.cda, c.index))},
    {.name = "_OV_PhysicalDriveSupportsWearGauge", .uses = kArea | kIndex,
     KV_CALL(_OV_PhysicalDriveSupportsWearGauge(c.cda, c.index16()))},
    {.name = "OV_ControllerSupportsConfigurableLUCacheLineSize", .uses = kArea,
     KV_CALL(OV_ControllerSupportsConfigurableLUCacheLineSize(c.cda))},
    {.name = "OV_ControllerSupportsLUCacheRAIDPolicy", .uses = kArea | kIndex,
     KV_CALL(OV_ControllerSupportsLUCacheRAIDPolicy(c.cda, c.index, c.second))},
    {.name = "OV_ControllerSupportsSanitizeLock", .uses = kArea, KV_CALL(OV_ControllerSupportsSanitizeLock(c.cda))},
    {.name = "OV_ControllerSupportsAdditionalRAIDInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsAdditionalRAIDInfo(c.cda))},
    {.name = "OV_GetControllerStripSizeSupport", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerStripSizeSupport(c.cda, c.index))},
    {.name = "OV_ControllerSupportsNVMe", .uses = kArea, KV_CALL(OV_ControllerSupportsNVMe(c.cda))},
    {.name = "OV_ControllerSupportsPersistentKeyCache", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPersistentKeyCache(c.cda))},
    {.name = "OV_ControllerEncryptionKeyCacheSupport", .uses = kArea,
     KV_CALL(OV_ControllerEncryptionKeyCacheSupport(c.cda))},
    {.name = "OV_ControllerSupportsKeyManagerConversion", .uses = kArea,
     KV_CALL(OV_ControllerSupportsKeyManagerConversion(c.cda))},
    {.name = "OV_ControllerSupportsEncryptionFeatureBreakout", .uses = kArea,
     KV_CALL(OV_ControllerSupportsEncryptionFeatureBreakout(c.cda))},
    {.name = "OV_GetControllerEncryptionEnabledFeatures", .uses = kArea,
     KV_CALL(OV_GetControllerEncryptionEnabledFeatures(c.cda))},
    {.name = "OV_ControllerSupportsCacheOperations", .uses = kArea,
     KV_CALL(OV_ControllerSupportsCacheOperations(c.cda))},
    {.name = "OV_ControllerSupportsPreviousCacheRatioSettings", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPreviousCacheRatioSettings(c.cda))},
    {.name = "OV_ControllerSupportsOFASoftReset", .uses = kArea, KV_CALL(OV_ControllerSupportsOFASoftReset(c.cda))},
    {.name = "OV_ControllerSupportsSED", .uses = kArea, KV_CALL(OV_ControllerSupportsSED(c.cda))},
    {.name = "OV_ControllerSupportsSEDSecurityRefresh", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSEDSecurityRefresh(c.cda))},
    {.name = "OV_ControllerSupportsSEDEncryption", .uses = kArea, KV_CALL(OV_ControllerSupportsSEDEncryption(c.cda))},
    {.name = "OV_ControllerSupportsRebootReasons", .uses = kArea, KV_CALL(OV_ControllerSupportsRebootReasons(c.cda))},
    {.name = "OV_GetControllerSPDMCertificateSupport", .uses = kArea,
     KV_CALL(OV_GetControllerSPDMCertificateSupport(c.cda))},
    {.name = "OV_ControllerSupportsGetSEPBackplaneUBMInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsGetSEPBackplaneUBMInfo(c.cda))},
    {.name = "OV_ControllerSupportsGetPhysicalDevicePCIeInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsGetPhysicalDevicePCIeInfo(c.cda))},
    {.name = "OV_ControllerSupportsDebugToken", .uses = kArea, KV_CALL(OV_ControllerSupportsDebugToken(c.cda))},
    {.name = "_OV_ControllerSupportsFullLengthDeviceModel", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsFullLengthDeviceModel(c.cda))},
    {.name = "_OV_ControllerSupportsOEMExtendedDriveData", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsOEMExtendedDriveData(c.cda))},
    {.name = "OV_PhysicalDriveSupportsOEMExtendedDriveData", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveSupportsOEMExtendedDriveData(c.cda, c.index16()))},
    {.name = "OV_ControllerFlashOnce", .uses = kArea, KV_CALL(OV_ControllerFlashOnce(c.cda))},
    {.name = "OV_ControllerSupportsPersistentEventLog", .uses = kArea,
     KV_CALL(OV_ControllerSupportsPersistentEventLog(c.cda))},
    {.name = "_OV_ControllerSupportsUBMProgrammingCapability", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsUBMProgrammingCapability(c.cda))},
    {.name = "OV_ControllerSupportsReenablePhysicaldrive", .uses = kArea,
     KV_CALL(OV_ControllerSupportsReenablePhysicaldrive(c.cda))},
    {.name = "OV_ControllerSupportsSettingPersistentEventLogPolicy", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSettingPersistentEventLogPolicy(c.cda))},
    {.name = "OV_ControllerSupportsConnectorActivePhyMap", .uses = kArea,
     KV_CALL(OV_ControllerSupportsConnectorActivePhyMap(c.cda))},
    {.name = "_OV_ControllerSupportsHWSecurityUpdateVerification", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsHWSecurityUpdateVerification(c.cda))},
    {.name = "OV_GetControllerSupportFlags", .uses = kArea, KV_CALL(OV_GetControllerSupportFlags(c.cda))},
    {.name = "OV_ControllerSupportsInconsistencyEventNotification", .uses = kArea,
     KV_CALL(OV_ControllerSupportsInconsistencyEventNotification(c.cda))},
    {.name = "OV_ControllerSupportsHardwareMinorRevision", .uses = kArea,
     KV_CALL(OV_ControllerSupportsHardwareMinorRevision(c.cda))},
    {.name = "OV_ControllerSupportsMaxReadRequestSize", .uses = kArea,
     KV_CALL(OV_ControllerSupportsMaxReadRequestSize(c.cda))},
    {.name = "OV_ControllerSupportsMaxPayloadSize", .uses = kArea, KV_CALL(OV_ControllerSupportsMaxPayloadSize(c.cda))},
    {.name = "OV_ControllerSupportsUEFIKMS", .uses = kArea, KV_CALL(OV_ControllerSupportsUEFIKMS(c.cda))},
    {.name = "_OV_ControllerSupportsUBMFlashInChunks", .uses = kArea,
     KV_CALL(_OV_ControllerSupportsUBMFlashInChunks(c.cda))},
    {.name = "OV_ControllerSupportsSurfaceAnalysisInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSurfaceAnalysisInfo(c.cda))},
    {.name = "OV_ControllerSupportsUEFIDriverHealthReporting", .uses = kArea,
     KV_CALL(OV_ControllerSupportsUEFIDriverHealthReporting(c.cda))},
    {.name = "OV_ControllerSupportsSparesSpinPolicy", .uses = kArea,
     KV_CALL(OV_ControllerSupportsSparesSpinPolicy(c.cda))},
    {.name = "OV_ControllerSupportsNVMeSMARTData", .uses = kArea, KV_CALL(OV_ControllerSupportsNVMeSMARTData(c.cda))},
    {.name = "OV_ControllerSupportsNANDFlashTypeInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsNANDFlashTypeInfo(c.cda))},
    {.name = "OV_ControllerSupportsNORFlashTypeInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsNORFlashTypeInfo(c.cda))},
    {.name = "OV_ControllerSupportsDriveFormFactor", .uses = kArea,
     KV_CALL(OV_ControllerSupportsDriveFormFactor(c.cda))},
    {.name = "OV_ControllerSupportsManagedNVMeDriveInfo", .uses = kArea,
     KV_CALL(OV_ControllerSupportsManagedNVMeDriveInfo(c.cda))},
    {.name = "OV_ControllerSupportsMultiPath", .uses = kArea, KV_CALL(OV_ControllerSupportsMultiPath(c.cda))},

    // ---- Controller mode word and connector counts
    {.name = "OV_GetControllerModeInfo", .uses = kArea, KV_CALL(OV_GetControllerModeInfo(c.cda))},
    {.name = "OV_ControllerCurrentModeIsUnknown", .uses = kArea, KV_CALL(OV_ControllerCurrentModeIsUnknown(c.cda))},
    {.name = "OV_ControllerCurrentModeIsRAID", .uses = kArea, KV_CALL(OV_ControllerCurrentModeIsRAID(c.cda))},
    {.name = "OV_ControllerCurrentModeIsHBA", .uses = kArea, KV_CALL(OV_ControllerCurrentModeIsHBA(c.cda))},
    {.name = "OV_ControllerCurrentModeIsMixed", .uses = kArea, KV_CALL(OV_ControllerCurrentModeIsMixed(c.cda))},
    {.name = "OV_ControllerPendingModeIsUnknown", .uses = kArea, KV_CALL(OV_ControllerPendingModeIsUnknown(c.cda))},
    {.name = "OV_ControllerPendingModeIsRAID", .uses = kArea, KV_CALL(OV_ControllerPendingModeIsRAID(c.cda))},
    {.name = "OV_ControllerPendingModeIsHBA", .uses = kArea, KV_CALL(OV_ControllerPendingModeIsHBA(c.cda))},
    {.name = "OV_ControllerPendingModeIsMixed", .uses = kArea, KV_CALL(OV_ControllerPendingModeIsMixed(c.cda))},
    {.name = "OV_GetControllerConnectorCounts", .uses = kArea, KV_CALL(OV_GetControllerConnectorCounts(c.cda))},
    {.name = "OV_GetControllerInternalConnectorCount", .uses = kArea,
     KV_CALL(OV_GetControllerInternalConnectorCount(c.cda))},
    {.name = "OV_GetControllerExternalConnectorCount", .uses = kArea,
     KV_CALL(OV_GetControllerExternalConnectorCount(c.cda))},
    {.name = "OV_GetControllerTotalConnectorCount", .uses = kArea, KV_CALL(OV_GetControllerTotalConnectorCount(c.cda))},
    {.name = "OV_GetPCIeGen", .uses = kArea, KV_CALL(OV_GetPCIeGen(c.cda))},
    {.name = "OV_GetPowerModeInformation", .uses = kArea, KV_CALL(OV_GetPowerModeInformation(c.cda))},
    {.name = "OV_GetPowerModeInformationEx", .uses = kArea, KV_CALL(OV_GetPowerModeInformationEx(c.cda))},
    {.name = "OV_GetControllerFirmwareVersion", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerFirmwareVersion(c.cda, c.out<char>(), c.size))},

    // ---- Connectors
    {.name = "OV_GetControllerConnectorInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerConnectorInfo(c.cda, c.index16(), c.out<CONNECTOR_INFO>()))},
    {.name = "OV_ConnectorCurrentModeIsRAID", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorCurrentModeIsRAID(c.cda, c.index16()))},
    {.name = "OV_ConnectorCurrentModeIsHBA", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorCurrentModeIsHBA(c.cda, c.index16()))},
    {.name = "OV_ConnectorCurrentModeIsMixed", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorCurrentModeIsMixed(c.cda, c.index16()))},
    {.name = "OV_ConnectorCurrentModeIsUnknown", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_ConnectorCurrentModeIsUnknown(c.cda, c.index16()))},
    {.name = "OV_ConnectorPendingModeIsRAID", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorPendingModeIsRAID(c.cda, c.index16()))},
    {.name = "OV_ConnectorPendingModeIsHBA", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorPendingModeIsHBA(c.cda, c.index16()))},
    {.name = "OV_ConnectorPendingModeIsMixed", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorPendingModeIsMixed(c.cda, c.index16()))},
    {.name = "OV_ConnectorPendingModeIsUnknown", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_ConnectorPendingModeIsUnknown(c.cda, c.index16()))},
    {.name = "OV_ConnectorIsBootConnector", .uses = kArea | kIndex,
     KV_CALL(OV_ConnectorIsBootConnector(c.cda, c.index16()))},
    {.name = "OV_GetConnectorPhyCount", .uses = kArea | kIndex, KV_CALL(OV_GetConnectorPhyCount(c.cda, c.index16()))},
    {.name = "_OV_GetConnectorIndexFromNumber", .uses = kArea | kIndex, .refused = kInvalidConnectorIndex,
     KV_CALL(_OV_GetConnectorIndexFromNumber(c.cda, c.index8()))},
    {.name = "_OV_GetConnectorNumberFromIndex", .uses = kArea | kIndex, .refused = kInvalidConnectorNumber,
     KV_CALL(_OV_GetConnectorNumberFromIndex(c.cda, c.index16()))},
    {.name = "OV_GetConnectorIndexOfPhysicalDrive", .uses = kArea | kIndex, .refused = kInvalidConnectorIndex,
     KV_CALL(OV_GetConnectorIndexOfPhysicalDrive(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveConnectorIndex", .uses = kArea | kIndex, .refused = kInvalidConnectorIndex,
     KV_CALL(OV_GetPhysicalDriveConnectorIndex(c.cda, c.index16()))},
    {.name = "OV_GetConnectorDiscoveryProtocolSupport", .uses = kArea | kIndex,
     KV_CALL(OV_GetConnectorDiscoveryProtocolSupport(c.cda, c.index16()))},
    {.name = "_OV_GetConnectorAllowedLinkWidths", .uses = kArea, KV_CALL(_OV_GetConnectorAllowedLinkWidths(c.cda))},
    {.name = "OV_GetConnectorDefaultDiscoveryConfiguration", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_GetConnectorDefaultDiscoveryConfiguration(c.cda, c.index16(),
                                                          c.out<CONNECTOR_DISCOVERY_CONFIGURATION>()))},
    {.name = "OV_GetConnectorPendingDiscoveryConfiguration", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_GetConnectorPendingDiscoveryConfiguration(c.cda, c.index16(),
                                                          c.out<CONNECTOR_DISCOVERY_CONFIGURATION>()))},
    {.name = "OV_GetConnectorActiveDiscoveryConfiguration", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_GetConnectorActiveDiscoveryConfiguration(c.cda, c.index16(),
                                                         c.out<CONNECTOR_DISCOVERY_CONFIGURATION>()))},
    {.name = "OV_GetConnectorAggregateSpeedGbps", .uses = kArea | kIndex,
     KV_CALL(OV_GetConnectorAggregateSpeedGbps(c.cda, c.index16(), c.second))},
    {.name = "OV_GetConnectorDirectAttachTargetCountSupport", .uses = kArea | kIndex,
     KV_CALL(OV_GetConnectorDirectAttachTargetCountSupport(c.cda, c.index16()))},

    // ---- Buffer updates
    {.name = "OV_GetControllerParametersBufferForUpdate", .uses = kArea,
     KV_CALL(heap(OV_GetControllerParametersBufferForUpdate(c.cda)))},
    {.name = "OV_UpdateControllerParameters", .uses = kArea,
     KV_CALL(OV_UpdateControllerParameters(c.cda, OV_GetControllerParametersBufferForUpdate(c.cda)))},
    {.name = "OV_UpdateControllerSurvivalPowerMode", .uses = kArea,
     KV_CALL(OV_UpdateControllerSurvivalPowerMode(c.cda, OV_GetControllerSurvivalPowerModeBufferForUpdate()))},
    {.name = "OV_UpdateSurfaceStatus", .uses = kArea,
     KV_CALL(OV_UpdateSurfaceStatus(c.cda, OV_GetSurfaceStatusBufferForUpdate()))},
    {.name = "OV_UpdateMNPDelay", .uses = kArea, KV_CALL(OV_UpdateMNPDelay(c.cda, OV_GetMNPDelayBufferForUpdate()))},
    {.name = "OV_GetCacheConfigStatusBufferForUpdate", .uses = kArea,
     KV_CALL(heap(OV_GetCacheConfigStatusBufferForUpdate(c.cda)))},
    {.name = "OV_UpdateCacheConfigStatus", .uses = kArea,
     KV_CALL(OV_UpdateCacheConfigStatus(c.cda, OV_GetCacheConfigStatusBufferForUpdate(c.cda)))},
    {.name = "OV_GetLogicalDriveConfigurationBufferForUpdate", .uses = kArea | kIndex,
     KV_CALL(heap(OV_GetLogicalDriveConfigurationBufferForUpdate(c.cda, c.index16())))},
    {.name = "OV_SetConfiguration", .uses = kArea | kIndex,
     KV_CALL(OV_SetConfiguration(c.cda, c.index16(), OV_GetLogicalDriveConfigurationBufferForUpdate(c.cda,
                                 c.index16())))},
    {.name = "OV_ChangeConfiguration", .uses = kArea | kIndex,
     KV_CALL(OV_ChangeConfiguration(c.cda, c.index16(), OV_GetLogicalDriveConfigurationBufferForUpdate(c.cda,
                                    c.index16())))},
    {.name = "OV_JoinSplitMirror", .uses = kArea | kIndex,
     KV_CALL(OV_JoinSplitMirror(c.cda, c.index16(), OV_GetLogicalDriveConfigurationBufferForUpdate(c.cda,
                                c.index16())))},
    {.name = "OV_LabelLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_LabelLogicalDrive(c.cda, c.index16(), OV_GetLabelLogicalDriveBufferForUpdate()))},
    {.name = "OV_RequestLUCacheConfigurationForUpdate", .uses = kArea | kIndex,
     KV_CALL(heap(OV_RequestLUCacheConfigurationForUpdate(c.cda, c.index16())))},
    {.name = "OV_CreateLUCache", .uses = kArea | kIndex,
     KV_CALL(OV_CreateLUCache(c.cda, c.index16(), OV_RequestLUCacheConfigurationForUpdate(c.cda, c.index16())))},
    {.name = "OV_ModifyLUCache", .uses = kArea | kIndex,
     KV_CALL(OV_ModifyLUCache(c.cda, c.index16(), OV_RequestLUCacheConfigurationForUpdate(c.cda, c.index16())))},
    {.name = "OV_ForceDestoryLUCache", .uses = kArea | kIndex,
     KV_CALL(OV_ForceDestoryLUCache(c.cda, c.index16(), OV_RequestLUCacheConfigurationForUpdate(c.cda, c.index16())))},
    {.name = "OV_RequestI2ConfigurationForUpdate", .uses = kArea,
     KV_CALL(heap(OV_RequestI2ConfigurationForUpdate(c.cda)))},
    {.name = "OV_SetI2Configuration", .uses = kArea,
     KV_CALL(OV_SetI2Configuration(c.cda, OV_RequestI2ConfigurationForUpdate(c.cda)))},
    {.name = "OV_RequestOOBMessageInterfaceForUpdate", .uses = kArea,
     KV_CALL(heap(OV_RequestOOBMessageInterfaceForUpdate(c.cda)))},
    {.name = "OV_SetOOBMessageInterface", .uses = kArea,
     KV_CALL(OV_SetOOBMessageInterface(c.cda, OV_RequestOOBMessageInterfaceForUpdate(c.cda)))},
    {.name = "OV_SetConnectorDiscoveryConfigurationBuffer", .uses = kArea,
     KV_CALL(OV_SetConnectorDiscoveryConfigurationBuffer(c.cda, c.buffer))},
    {.name = "OV_ClearConfiguration", .uses = kArea | kIndex,
     KV_CALL(OV_ClearConfiguration(c.cda, c.index, c.second, 0))},
    {.name = "OV_GetMirrorPairInfo", .uses = kArea | kIndex, KV_CALL(heap(OV_GetMirrorPairInfo(c.cda, c.index16())))},

    // ---- Physical drives
    {.name = "_OV_IsPhysicalDriveSupportedForConfig", .uses = kArea | kIndex,
     KV_CALL(_OV_IsPhysicalDriveSupportedForConfig(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveBasicInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveBasicInfo(c.cda, c.index16()))},
    {.name = "_OV_GetPhysicalDevicePhyConnectedDeviceType", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(_OV_GetPhysicalDevicePhyConnectedDeviceType(c.cda, c.index16(), c.second16()))},
    {.name = "OV_GetPhysicalDevicePhyLinkRate", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDevicePhyLinkRate(c.cda, c.index16(), c.second16()))},

    // ---- Arrays, logical drives and storage enclosures
    {.name = "OV_RequestArrayConfigurationInformation", .uses = kArea,
     KV_CALL(OV_RequestArrayConfigurationInformation(c.cda))},
    {.name = "OV_EnumerateArrays", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArrays(c.cda, c.index8(), c.previous))},
    {.name = "OV_EnumerateAllArrays", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateAllArrays(c.cda, c.previous))},
    {.name = "OV_EnumerateArrayLogicalDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArrayLogicalDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_EnumerateArrayPhysicalDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArrayPhysicalDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_GetArrayPhysicalDriveCounts", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayPhysicalDriveCounts(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveUsageInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveUsageInfo(c.cda, c.index16()))},
    {.name = "OV_EnumerateControllerLogicalDrives", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerLogicalDrives(c.cda, c.previous))},
    {.name = "OV_GetLogicalDriveStatusInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveStatusInfo(c.cda, c.index16()))},
    {.name = "OV_EnumerateControllerStorageEnclosures", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerStorageEnclosures(c.cda, c.previous))},
    {.name = "OV_EnumerateControllerPhysicalDevices", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerPhysicalDevices(c.cda, c.previous))},
    {.name = "OV_EnumerateControllerAllPhysicalDevices", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerAllPhysicalDevices(c.cda, c.previous))},

    // ---- Encryption status and information words
    {.name = "OV_GetControllerEncryptionStatus", .uses = kArea, KV_CALL(OV_GetControllerEncryptionStatus(c.cda))},
    {.name = "OV_GetPhysicalDriveEncryptionInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveEncryptionInfo(c.cda, c.index))},
    {.name = "_OV_GetLogicalDriveEncryptionInfo", .uses = kArea | kIndex,
     KV_CALL(_OV_GetLogicalDriveEncryptionInfo(c.cda, c.index))},
    {.name = "OV_GetLogicalDriveEncryptionInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveEncryptionInfo(c.cda, c.index))},
    {.name = "OV_GetEncryptionPasswordStatus", .uses = kArea | kIndex,
     KV_CALL(OV_GetEncryptionPasswordStatus(c.cda, c.index))},
    {.name = "OV_GetEncryptionUserCapabilities", .uses = kArea | kIndex,
     KV_CALL(OV_GetEncryptionUserCapabilities(c.cda, c.index))},
    {.name = "OV_GetControllerEncryptionKeyCacheStatus", .uses = kArea,
     KV_CALL(OV_GetControllerEncryptionKeyCacheStatus(c.cda))},
    {.name = "OV_GetControllerEncryptionKMSAction", .uses = kArea, KV_CALL(OV_GetControllerEncryptionKMSAction(c.cda))},
    {.name = "OV_GetControllerEncryptionPhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerEncryptionPhysicalDriveCount(c.cda))},
    // encryption credentials
    {.name = "OV_CheckEncryptionPassword", .uses = kArea, .refused = 128,
     KV_CALL(OV_CheckEncryptionPassword(c.cda, "Abcdef1!", 8))},
    {.name = "OV_CheckEncryptionMasterKey", .uses = kArea, .refused = 8,
     KV_CALL(OV_CheckEncryptionMasterKey(c.cda, c.second, "0123456789", 10))},
    {.name = "OV_CheckEncryptionRecoveryQuestion", .uses = kArea, .refused = 8,
     KV_CALL(OV_CheckEncryptionRecoveryQuestion(c.cda, "What is the question?", 21))},
    {.name = "OV_CheckEncryptionRecoveryAnswer", .uses = kArea, .refused = 8,
     KV_CALL(OV_CheckEncryptionRecoveryAnswer(c.cda, "This is the answer", 18))},
    {.name = "OV_CheckEncryptionBootPassword", .uses = kArea, .refused = 4,
     KV_CALL(OV_CheckEncryptionBootPassword(c.cda, "bootpass", 8))},
    {.name = "__OV_GenerateRandomPassword", .uses = kArea,
     KV_CALL(__OV_GenerateRandomPassword(c.cda, static_cast<char*>(c.buffer), 13))},
    // encryption write commands
    {.name = "_OV_ClearEncryptionConfiguration", .uses = kArea,
     KV_CALL(_OV_ClearEncryptionConfiguration(c.cda, "0123456789", 11))},
    {.name = "_OV_SetEncryptionPassword", .uses = kArea,
     KV_CALL(_OV_SetEncryptionPassword(c.cda, 0, "Abcdef1!", 9, 1, "Bcdefg2@"))},
    {.name = "_OV_SetEncryptionRecoveryQuestionAndAnswer", .uses = kArea,
     KV_CALL(_OV_SetEncryptionRecoveryQuestionAndAnswer(c.cda, 0, "Abcdef1!", 9, "What is the question?", 22,
                                                        "This is the answer", 19))},
    {.name = "_OV_SetEncryptionBootPassword", .uses = kArea,
     KV_CALL(_OV_SetEncryptionBootPassword(c.cda, 0, "Abcdef1!", 9, "bootpass", 9))},
    {.name = "_OV_SetEncryptionBootPasswordState", .uses = kArea,
     KV_CALL(_OV_SetEncryptionBootPasswordState(c.cda, 0, "Abcdef1!", 9, static_cast<uint8_t>(c.second)))},
    {.name = "_OV_SetEncryptionKey", .uses = kArea,
     KV_CALL(_OV_SetEncryptionKey(c.cda, 0, "Abcdef1!", 9, "0123456789"))},
    {.name = "_OV_SetEncryptionKeyManagementMode", .uses = kArea,
     KV_CALL(_OV_SetEncryptionKeyManagementMode(c.cda, 0, c.second, "Abcdef1!", 9))},
    {.name = "_OV_SetEncryptionUnlockFirmware", .uses = kArea,
     KV_CALL(_OV_SetEncryptionUnlockFirmware(c.cda, 0, c.second, "Abcdef1!", 9))},
    {.name = "_OV_SetLogicalVolumeEncryptionAction", .uses = kArea | kIndex,
     KV_CALL(_OV_SetLogicalVolumeEncryptionAction(c.cda, 0, c.index, "Abcdef1!", c.second))},
    {.name = "_OV_SetLogicalVolumeToPlainText", .uses = kArea | kIndex,
     KV_CALL(_OV_SetLogicalVolumeToPlainText(c.cda, 0, c.index, "Abcdef1!"))},
    {.name = "_OV_SetLogicalVolumeToEncrypted", .uses = kArea | kIndex,
     KV_CALL(_OV_SetLogicalVolumeToEncrypted(c.cda, 0, c.index, "Abcdef1!"))},
    {.name = "_OV_EncodeLogicalVolume", .uses = kArea | kIndex,
     KV_CALL(_OV_EncodeLogicalVolume(c.cda, 0, c.index, "Abcdef1!"))},
    {.name = "_OV_RekeyLogicalVolumeAndPreserveData", .uses = kArea | kIndex,
     KV_CALL(_OV_RekeyLogicalVolumeAndPreserveData(c.cda, 0, c.index, "Abcdef1!"))},
    {.name = "_OV_RekeyLogicalVolume", .uses = kArea | kIndex,
     KV_CALL(_OV_RekeyLogicalVolume(c.cda, c.index, c.second, 1, "Abcdef1!", 9))},
    {.name = "_OV_SetEncryptionKeyCache", .uses = kArea,
     KV_CALL(_OV_SetEncryptionKeyCache(c.cda, 0, "Abcdef1!", 9, c.second & 1, c.second & 2, 16, 32))},
    {.name = "_OV_SetIkekEncryptionKey", .uses = kArea,
     KV_CALL(_OV_SetIkekEncryptionKey(c.cda, 0, "Abcdef1!", 9, "remote-key-exchange-key"))},
    {.name = "_OV_SetLogicalDriveVolatileKeyState", .uses = kArea | kIndex,
     KV_CALL(_OV_SetLogicalDriveVolatileKeyState(c.cda, c.index, 1, c.second16(), 0, "Abcdef1!"))},
    {.name = "_OV_SetLogicalDriveVolatileKeys", .uses = kArea | kIndex,
     KV_CALL(_OV_SetLogicalDriveVolatileKeys(c.cda, 0, c.index, "Abcdef1!", 9, c.second & 1, c.second & 2))},
    // ---- Editable controller settings
    {.name = "OV_GetEditableControllerRebuildPriority", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerRebuildPriority(c.cda))},
    {.name = "OV_CanChangeEditableControllerRebuildPriority", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerRebuildPriority(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerRebuildPriority", .uses = kArea, KV_CALL(OV_ChangeEditableControllerRebuildPriority(c.cda, c.second))},
    {.name = "OV_GetEditableControllerExpandPriority", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerExpandPriority(c.cda))},
    {.name = "OV_CanChangeEditableControllerExpandPriority", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerExpandPriority(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerExpandPriority", .uses = kArea, KV_CALL(OV_ChangeEditableControllerExpandPriority(c.cda, c.second))},
    {.name = "OV_GetEditableControllerPSSCount", .uses = kArea, KV_CALL(OV_GetEditableControllerPSSCount(c.cda))},
    {.name = "OV_CanChangeEditableControllerPSSCount", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerPSSCount(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerPSSCount", .uses = kArea, KV_CALL(OV_ChangeEditableControllerPSSCount(c.cda, c.second))},
    {.name = "OV_GetEditableControllerDPO", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerDPO(c.cda))},
    {.name = "OV_CanChangeEditableControllerDPO", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerDPO(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerDPO", .uses = kArea, KV_CALL(OV_ChangeEditableControllerDPO(c.cda, c.second))},
    {.name = "OV_GetEditableControllerIRP", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerIRP(c.cda))},
    {.name = "OV_CanChangeEditableControllerIRP", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerIRP(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerIRP", .uses = kArea, KV_CALL(OV_ChangeEditableControllerIRP(c.cda, c.second))},
    {.name = "OV_GetEditableControllerInconsistencyEventNotification", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerInconsistencyEventNotification(c.cda))},
    {.name = "OV_CanChangeEditableControllerInconsistencyEventNotification", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerInconsistencyEventNotification(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerInconsistencyEventNotification", .uses = kArea, KV_CALL(OV_ChangeEditableControllerInconsistencyEventNotification(c.cda, c.second))},
    {.name = "OV_GetEditableControllerElevatorSort", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerElevatorSort(c.cda))},
    {.name = "OV_CanChangeEditableControllerElevatorSort", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerElevatorSort(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerElevatorSort", .uses = kArea, KV_CALL(OV_ChangeEditableControllerElevatorSort(c.cda, c.second))},
    {.name = "OV_GetEditableControllerQueueDepth", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerQueueDepth(c.cda))},
    {.name = "OV_CanChangeEditableControllerQueueDepth", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerQueueDepth(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerQueueDepth", .uses = kArea, KV_CALL(OV_ChangeEditableControllerQueueDepth(c.cda, c.second))},
    {.name = "OV_GetEditableControllerFLS", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerFLS(c.cda))},
    {.name = "OV_CanChangeEditableControllerFLS", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerFLS(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerFLS", .uses = kArea, KV_CALL(OV_ChangeEditableControllerFLS(c.cda, c.second))},
    {.name = "OV_GetEditableControllerSurvivalPowerMode", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerSurvivalPowerMode(c.cda))},
    {.name = "OV_CanChangeEditableControllerSurvivalPowerMode", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerSurvivalPowerMode(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerSurvivalPowerMode", .uses = kArea, KV_CALL(OV_ChangeEditableControllerSurvivalPowerMode(c.cda, c.second))},
    {.name = "OV_GetEditableControllerWCBT", .uses = kArea, KV_CALL(OV_GetEditableControllerWCBT(c.cda))},
    {.name = "OV_CanChangeEditableControllerWCBT", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerWCBT(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerWCBT", .uses = kArea, KV_CALL(OV_ChangeEditableControllerWCBT(c.cda, c.second))},
    {.name = "OV_GetEditableControllerNotifyOnAnyBroadcast", .uses = kArea, KV_CALL(OV_GetEditableControllerNotifyOnAnyBroadcast(c.cda))},
    {.name = "OV_CanChangeEditableControllerNotifyOnAnyBroadcast", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerNotifyOnAnyBroadcast(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerNotifyOnAnyBroadcast", .uses = kArea, KV_CALL(OV_ChangeEditableControllerNotifyOnAnyBroadcast(c.cda, c.second))},
    {.name = "OV_GetEditableControllerSanitizeLock", .uses = kArea, .refused = 3, KV_CALL(OV_GetEditableControllerSanitizeLock(c.cda))},
    {.name = "OV_CanChangeEditableControllerSanitizeLock", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerSanitizeLock(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerSanitizeLock", .uses = kArea, KV_CALL(OV_ChangeEditableControllerSanitizeLock(c.cda, c.second))},
    {.name = "OV_GetEditableControllerNBWC", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerNBWC(c.cda))},
    {.name = "OV_CanChangeEditableControllerNBWC", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerNBWC(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerNBWC", .uses = kArea, KV_CALL(OV_ChangeEditableControllerNBWC(c.cda, c.second))},
    {.name = "OV_GetEditableControllerWaitForCacheRoom", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerWaitForCacheRoom(c.cda))},
    {.name = "OV_CanChangeEditableControllerWaitForCacheRoom", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerWaitForCacheRoom(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerWaitForCacheRoom", .uses = kArea, KV_CALL(OV_ChangeEditableControllerWaitForCacheRoom(c.cda, c.second))},
    {.name = "OV_GetEditableControllerReadCachePercent", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerReadCachePercent(c.cda))},
    {.name = "OV_CanChangeEditableControllerReadCachePercent", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerReadCachePercent(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerReadCachePercent", .uses = kArea, KV_CALL(OV_ChangeEditableControllerReadCachePercent(c.cda, c.second))},
    {.name = "OV_GetEditableControllerSAM", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerSAM(c.cda))},
    {.name = "OV_CanChangeEditableControllerSAM", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerSAM(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerSAM", .uses = kArea, KV_CALL(OV_ChangeEditableControllerSAM(c.cda, c.second))},
    {.name = "OV_GetEditableControllerSSAPriority", .uses = kArea, .refused = 65535, KV_CALL(OV_GetEditableControllerSSAPriority(c.cda))},
    {.name = "OV_CanChangeEditableControllerSSAPriority", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerSSAPriority(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerSSAPriority", .uses = kArea, KV_CALL(OV_ChangeEditableControllerSSAPriority(c.cda, c.second))},
    {.name = "OV_GetEditableControllerMNPDelay", .uses = kArea, .refused = 65535, KV_CALL(OV_GetEditableControllerMNPDelay(c.cda))},
    {.name = "OV_CanChangeEditableControllerMNPDelay", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerMNPDelay(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerMNPDelay", .uses = kArea, KV_CALL(OV_ChangeEditableControllerMNPDelay(c.cda, c.second))},
    {.name = "OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(c.cda, c.second))},
    {.name = "OV_GetEditableControllerReadCachePercentLimits", .uses = kArea, .refused = 25957, KV_CALL(OV_GetEditableControllerReadCachePercentLimits(c.cda))},
    {.name = "OV_IsEditableControllerLUCacheEnabled", .uses = kArea, KV_CALL(OV_IsEditableControllerLUCacheEnabled(c.cda))},
    {.name = "_OV_EditableConfigurationHasCachedLogicalDrive", .uses = kArea, KV_CALL(_OV_EditableConfigurationHasCachedLogicalDrive(c.cda))},
    {.name = "OV_GetEditableControllerBootVolume", .uses = kArea | kIndex, .refused = 65535, KV_CALL(OV_GetEditableControllerBootVolume(c.cda, c.second, c.index))},
    {.name = "OV_CanChangeEditableControllerBootVolume", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanChangeEditableControllerBootVolume(c.cda, c.second, 0, c.index))},
    {.name = "OV_ChangeEditableControllerBootVolume", .uses = kArea | kIndex, KV_CALL(OV_ChangeEditableControllerBootVolume(c.cda, c.second, 1, c.index))},
    {.name = "OV_CanClearEditableControllerBootVolume", .uses = kArea, .refused = 2, KV_CALL(OV_CanClearEditableControllerBootVolume(c.cda, c.second))},
    {.name = "OV_ClearEditableControllerBootVolume", .uses = kArea, KV_CALL(OV_ClearEditableControllerBootVolume(c.cda, c.second))},
    {.name = "OV_GetEditableControllerDriveWriteCachePolicy", .uses = kArea | kIndex, .refused = 255, KV_CALL(OV_GetEditableControllerDriveWriteCachePolicy(c.cda, c.index, c.second))},
    {.name = "OV_GetEditableControllerDriveWriteCacheMode", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerDriveWriteCacheMode(c.cda))},
    {.name = "OV_CanChangeEditableControllerDriveWriteCachePolicy", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanChangeEditableControllerDriveWriteCachePolicy(c.cda, c.index, c.second, 1))},
    {.name = "OV_ChangeEditableControllerDriveWriteCachePolicy", .uses = kArea | kIndex, KV_CALL(OV_ChangeEditableControllerDriveWriteCachePolicy(c.cda, c.index, c.second, 2))},
    {.name = "OV_CanChangeEditableControllerDriveWriteCacheMode", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerDriveWriteCacheMode(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerDriveWriteCacheMode", .uses = kArea, KV_CALL(OV_ChangeEditableControllerDriveWriteCacheMode(c.cda, c.second))},
    {.name = "_OV_DecodeRebuildPriority", .uses = kArea, .refused = 255, KV_CALL(_OV_DecodeRebuildPriority(c.cda, c.second))},
    {.name = "OV_GetEditableControllerRebuildRatePercent", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerRebuildRatePercent(c.cda))},
    {.name = "OV_CanChangeEditableControllerRebuildPercent", .uses = kArea, .refused = 1, KV_CALL(OV_CanChangeEditableControllerRebuildPercent(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerRebuildPercent", .uses = kArea, .refused = 1, KV_CALL(OV_ChangeEditableControllerRebuildPercent(c.cda, c.second))},
    {.name = "OV_GetEditableControllerExpandPercent", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerExpandPercent(c.cda))},
    {.name = "OV_CanChangeEditableControllerExpandPercent", .uses = kArea, .refused = 1, KV_CALL(OV_CanChangeEditableControllerExpandPercent(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerExpandPercent", .uses = kArea, .refused = 1, KV_CALL(OV_ChangeEditableControllerExpandPercent(c.cda, c.second))},
    {.name = "OV_GetEditableControllerSSARatePercent", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerSSARatePercent(c.cda))},
    {.name = "OV_CanChangeEditableControllerSSAPercent", .uses = kArea, .refused = 1, KV_CALL(OV_CanChangeEditableControllerSSAPercent(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerSSAPercent", .uses = kArea, .refused = 1, KV_CALL(OV_ChangeEditableControllerSSAPercent(c.cda, c.second))},
    // ---- Encryption configuration commit
    {.name = "__OV_CommitEditableEncryptionConfiguration", .uses = kArea, KV_CALL(__OV_CommitEditableEncryptionConfiguration(c.cda))},
    {.name = "_OV_GetControllerEncryptionMode", .uses = kArea, KV_CALL(_OV_GetControllerEncryptionMode(c.cda))},
    {.name = "_OV_ControllerHasEncryptedLogicalDriveWithMissingKey", .uses = kArea,
     KV_CALL(_OV_ControllerHasEncryptedLogicalDriveWithMissingKey(c.cda))},
    // ---- Editable encryption settings
    {.name = "OV_GetEditableControllerEncryption", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerEncryption(c.cda))},
    {.name = "OV_GetEditableControllerEncryptionPlaintextAllowed", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerEncryptionPlaintextAllowed(c.cda))},
    {.name = "OV_GetEditableControllerEncryptionToggle", .uses = kArea, KV_CALL(OV_GetEditableControllerEncryptionToggle(c.cda))},
    {.name = "OV_GetEditableControllerFirmwareLock", .uses = kArea, .refused = 255, KV_CALL(OV_GetEditableControllerFirmwareLock(c.cda))},
    {.name = "OV_GetEditableEncryptionRecoveryQuestion", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_GetEditableEncryptionRecoveryQuestion(c.cda, c.out<char>(), c.index < c.size ? c.index : c.size))},
    {.name = "OV_GetEditableEncryptionBootPasswordState", .uses = kArea, KV_CALL(OV_GetEditableEncryptionBootPasswordState(c.cda))},
    {.name = "OV_GetEditableEncryptionKeyCache", .uses = kArea, KV_CALL(OV_GetEditableEncryptionKeyCache(c.cda))},
    {.name = "OV_GetEditableLogicalDriveVolatileKey", .uses = kArea | kIndex, KV_CALL(OV_GetEditableLogicalDriveVolatileKey(c.cda, c.index))},
    {.name = "OV_CanSetEditableControllerEncryptionKeySafe", .uses = kArea, .refused = 2, KV_CALL(OV_CanSetEditableControllerEncryptionKeySafe(c.cda, kFuzzKey, c.second & 63))},
    {.name = "OV_SetEditableControllerEncryptionKeySafe", .uses = kArea, KV_CALL(OV_SetEditableControllerEncryptionKeySafe(c.cda, kFuzzKey, c.second & 63))},
    {.name = "OV_CanSetEditableControllerEncryptionKey", .uses = kArea, .refused = 2, KV_CALL(OV_CanSetEditableControllerEncryptionKey(c.cda, (c.second & 1) ? kFuzzKey : ""))},
    {.name = "OV_SetEditableControllerEncryptionKey", .uses = kArea, KV_CALL(OV_SetEditableControllerEncryptionKey(c.cda, (c.second & 1) ? kFuzzKey : ""))},
    {.name = "OV_CanSetEditableControllerEncryptionPasswordSafe", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanSetEditableControllerEncryptionPasswordSafe(c.cda, c.index, kFuzzPassword, c.second & 31))},
    {.name = "OV_SetEditableControllerEncryptionPasswordSafe", .uses = kArea | kIndex, KV_CALL(OV_SetEditableControllerEncryptionPasswordSafe(c.cda, c.index, kFuzzPassword, c.second & 31))},
    {.name = "OV_CanSetEditableControllerEncryptionPassword", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanSetEditableControllerEncryptionPassword(c.cda, c.index, kFuzzPassword))},
    {.name = "OV_SetEditableControllerEncryptionPassword", .uses = kArea | kIndex, KV_CALL(OV_SetEditableControllerEncryptionPassword(c.cda, c.index, kFuzzPassword))},
    {.name = "OV_CanChangeEditableControllerEncryption", .uses = kArea, .refused = 2, KV_CALL(OV_CanChangeEditableControllerEncryption(c.cda, c.second))},
    {.name = "OV_ChangeEditableControllerEncryption", .uses = kArea, KV_CALL(OV_ChangeEditableControllerEncryption(c.cda, c.second))},
    {.name = "OV_CanAllowEditableEncryptionPlaintextVolumes", .uses = kArea, .refused = 2, KV_CALL(OV_CanAllowEditableEncryptionPlaintextVolumes(c.cda, c.second & 1))},
    {.name = "OV_AllowEditableEncryptionPlaintextVolumes", .uses = kArea, KV_CALL(OV_AllowEditableEncryptionPlaintextVolumes(c.cda, c.second & 1))},
    {.name = "OV_CanSetEditableControllerFirmwareLock", .uses = kArea, .refused = 2, KV_CALL(OV_CanSetEditableControllerFirmwareLock(c.cda, c.second & 1))},
    {.name = "OV_SetEditableControllerFirmwareLock", .uses = kArea, KV_CALL(OV_SetEditableControllerFirmwareLock(c.cda, c.second & 1))},
    {.name = "OV_CanToggleEditableControllerEncryption", .uses = kArea, .refused = 2, KV_CALL(OV_CanToggleEditableControllerEncryption(c.cda, c.second & 1))},
    {.name = "OV_ToggleEditableControllerEncryption", .uses = kArea, KV_CALL(OV_ToggleEditableControllerEncryption(c.cda, c.second & 1))},
    {.name = "OV_CanSetEditableEncryptionQuestionAndAnswerSafe", .uses = kArea, .refused = 2, KV_CALL(OV_CanSetEditableEncryptionQuestionAndAnswerSafe(c.cda, kFuzzQuestion, c.second & 255, kFuzzAnswer, c.second & 63))},
    {.name = "OV_SetEditableEncryptionQuestionAndAnswerSafe", .uses = kArea, KV_CALL(OV_SetEditableEncryptionQuestionAndAnswerSafe(c.cda, kFuzzQuestion, c.second & 255, kFuzzAnswer, c.second & 63))},
    {.name = "OV_CanSetEditableEncryptionQuestionAndAnswer", .uses = kArea, .refused = 2, KV_CALL(OV_CanSetEditableEncryptionQuestionAndAnswer(c.cda, kFuzzQuestion, kFuzzAnswer))},
    {.name = "OV_SetEditableEncryptionQuestionAndAnswer", .uses = kArea, KV_CALL(OV_SetEditableEncryptionQuestionAndAnswer(c.cda, kFuzzQuestion, kFuzzAnswer))},
    {.name = "OV_CanSetEditableEncryptionBootPasswordSafe", .uses = kArea, .refused = 3, KV_CALL(OV_CanSetEditableEncryptionBootPasswordSafe(c.cda, kFuzzPassword, c.second & 31))},
    {.name = "OV_SetEditableEncryptionBootPasswordSafe", .uses = kArea, KV_CALL(OV_SetEditableEncryptionBootPasswordSafe(c.cda, kFuzzPassword, c.second & 31))},
    {.name = "OV_CanSetEditableEncryptionBootPassword", .uses = kArea, .refused = 3, KV_CALL(OV_CanSetEditableEncryptionBootPassword(c.cda, kFuzzPassword))},
    {.name = "OV_SetEditableEncryptionBootPassword", .uses = kArea, KV_CALL(OV_SetEditableEncryptionBootPassword(c.cda, kFuzzPassword))},
    {.name = "OV_CanSetEditableEncryptionBootPasswordState", .uses = kArea, .refused = 7, KV_CALL(OV_CanSetEditableEncryptionBootPasswordState(c.cda, c.second8()))},
    {.name = "OV_SetEditableEncryptionBootPasswordState", .uses = kArea, KV_CALL(OV_SetEditableEncryptionBootPasswordState(c.cda, c.second8()))},
    {.name = "OV_CanSetEditableEncryptionKeyCache", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanSetEditableEncryptionKeyCache(c.cda, (uint64_t{c.second} << 32) | c.index))},
    {.name = "OV_SetEditableEncryptionKeyCache", .uses = kArea | kIndex, KV_CALL(OV_SetEditableEncryptionKeyCache(c.cda, (uint64_t{c.second} << 32) | c.index))},
    {.name = "OV_CanSetEditableLogicalDriveEncryption", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanSetEditableLogicalDriveEncryption(c.cda, c.index, c.second & 1, (c.second >> 1) & 1))},
    {.name = "OV_SetEditableLogicalDriveEncryption", .uses = kArea | kIndex, KV_CALL(OV_SetEditableLogicalDriveEncryption(c.cda, c.index, c.second & 1, (c.second >> 1) & 1))},
    {.name = "OV_CanSetEditableLogicalDriveVolatileKey", .uses = kArea | kIndex, .refused = 2, KV_CALL(OV_CanSetEditableLogicalDriveVolatileKey(c.cda, c.index, c.second & 1, (c.second >> 1) & 1))},
    {.name = "OV_SetEditableLogicalDriveVolatileKey", .uses = kArea | kIndex, KV_CALL(OV_SetEditableLogicalDriveVolatileKey(c.cda, c.index, c.second & 1, (c.second >> 1) & 1))},
    {.name = "_OV_RefreshEditableEncryptionFlags", .uses = kArea, KV_CALL(_OV_RefreshEditableEncryptionFlags(c.cda))},
    {.name = "__OV_EditableConfigurationHasNewLogicalDrive", .uses = kArea, KV_CALL(__OV_EditableConfigurationHasNewLogicalDrive(c.cda))},
    // ---- Online firmware activation state, drive erase and controller events
    {.name = "OV_UpdateControllerOnlineFirmwareActivationStatus", .uses = kArea,
     KV_CALL(OV_UpdateControllerOnlineFirmwareActivationStatus(c.cda))},
    {.name = "OV_GetControllerOnlineFirmwareActivationStatus", .uses = kArea,
     KV_CALL(OV_GetControllerOnlineFirmwareActivationStatus(c.cda, c.out<ofa_status>()))},
    {.name = "_OV_IsControllerOnlineFirmwareActivationRunning", .uses = kArea,
     KV_CALL(_OV_IsControllerOnlineFirmwareActivationRunning(c.cda, c.second & 1))},
    {.name = "_OV_HasControllerOnlineFirmwareActivationStarted", .uses = kArea,
     KV_CALL(_OV_HasControllerOnlineFirmwareActivationStarted(c.cda, c.second & 1))},
    {.name = "OV_GetControllerStatusInfo", .uses = kArea, KV_CALL(OV_GetControllerStatusInfo(c.cda))},
    {.name = "OV_GetControllerSanitizeLock", .uses = kArea, KV_CALL(OV_GetControllerSanitizeLock(c.cda))},
    {.name = "OV_GetStorageEnclosureBackplaneInterfaceType", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetStorageEnclosureBackplaneInterfaceType(c.cda, c.index))},
    {.name = "OV_RefreshDriveEraseInfo", .uses = kArea, KV_CALL(OV_RefreshDriveEraseInfo(c.cda))},
    {.name = "OV_GetPhysicalDriveEraseInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveEraseInfo(c.cda, c.index16()))},
    {.name = "OV_CanErasePhysicalDrive", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanErasePhysicalDrive(c.cda, c.index, c.second))},
    {.name = "OV_ErasePhysicalDrive", .uses = kArea | kIndex, KV_CALL(OV_ErasePhysicalDrive(c.cda, c.index, c.second))},
    {.name = "OV_CanStopErasePhysicalDrive", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanStopErasePhysicalDrive(c.cda, c.index))},
    {.name = "OV_StopErasePhysicalDrive", .uses = kArea | kIndex, KV_CALL(OV_StopErasePhysicalDrive(c.cda, c.index))},
    {.name = "OV_CanEnableErasedPhysicalDrive", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanEnableErasedPhysicalDrive(c.cda, c.index))},
    {.name = "OV_EnableErasedPhysicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_EnableErasedPhysicalDrive(c.cda, c.index))},
    {.name = "OV_GetNextControllerEvent", .uses = kArea | kIndex,
     KV_CALL(heap(OV_GetNextControllerEvent(c.cda, c.second, c.index & 1)))},

    // ---- Controller and backplane firmware, online firmware activation
    {.name = "OV_CanFlashController", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanFlashController(c.cda, c.index))},
    {.name = "OV_FlashController", .uses = kArea | kIndex,
     KV_CALL(OV_FlashController(c.cda, c.buffer, c.index, nullptr))},
    {.name = "OV_ValidateControllerImage", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_ValidateControllerImage(c.cda, c.buffer, c.index))},
    {.name = "OV_CanValidateControllerOnlineFlash", .uses = kArea, .refused = 4,
     KV_CALL(OV_CanValidateControllerOnlineFlash(c.cda))},
    {.name = "OV_CanInitiateControllerOnlineFlash", .uses = kArea, .refused = 4,
     KV_CALL(OV_CanInitiateControllerOnlineFlash(c.cda))},
    {.name = "OV_ValidateControllerPendingImageForOnlineFlash", .uses = kArea, .refused = 4,
     KV_CALL(OV_ValidateControllerPendingImageForOnlineFlash(c.cda))},
    {.name = "OV_ValidateControllerOnlineFlash", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_ValidateControllerOnlineFlash(c.cda, c.buffer, c.index))},
    {.name = "OV_InitiateControllerOnlineFlash", .uses = kArea, .refused = 4,
     KV_CALL(OV_InitiateControllerOnlineFlash(c.cda, c.second))},
    {.name = "OV_CanAbortControllerOnlineFlash", .uses = kArea, .refused = 1,
     KV_CALL(OV_CanAbortControllerOnlineFlash(c.cda))},
    {.name = "OV_AbortControllerOnlineFlash", .uses = kArea, .refused = 1,
     KV_CALL(OV_AbortControllerOnlineFlash(c.cda))},
    {.name = "OV_CanToggleControllerActiveROMImage", .uses = kArea, .refused = 1,
     KV_CALL(OV_CanToggleControllerActiveROMImage(c.cda))},
    {.name = "OV_ToggleControllerActiveROMImage", .uses = kArea, KV_CALL(OV_ToggleControllerActiveROMImage(c.cda))},
    {.name = "OV_ReadControllerRawManufacturingData", .uses = kArea, .refused = 2,
     KV_CALL(OV_ReadControllerRawManufacturingData(c.cda, c.buffer, c.size))},
    {.name = "OV_CanFlashControllerManufacturingData", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanFlashControllerManufacturingData(c.cda, c.buffer, c.index))},
    {.name = "OV_FlashControllerManufacturingData", .uses = kArea | kIndex,
     KV_CALL(OV_FlashControllerManufacturingData(c.cda, c.buffer, c.index))},
    {.name = "_OV_FlashControllerFirmwareFreeCollectBuffer", .uses = kArea,
     KV_CALL(_OV_FlashControllerFirmwareFreeCollectBuffer(c.cda))},
    {.name = "_OV_FlashControllerFirmwareCollectBuffer", .uses = kArea | kIndex,
     KV_CALL(_OV_FlashControllerFirmwareCollectBuffer(c.cda, c.second16(), c.index16(), c.buffer, c.index16()))},
    {.name = "_OV_FlashControllerFirmwareActivate", .uses = kArea,
     KV_CALL(_OV_FlashControllerFirmwareActivate(c.cda, c.second))},
    {.name = "_OV_OnlineFirmwareActivationValidate", .uses = kArea,
     KV_CALL(_OV_OnlineFirmwareActivationValidate(c.cda, c.buffer))},
    {.name = "_OV_ControllerFirmwareHardwareSecurityCheck", .uses = kArea, .refused = 2,
     KV_CALL(_OV_ControllerFirmwareHardwareSecurityCheck(c.cda))},
    {.name = "_OV_ValidateFirmwareImage", .uses = kArea, KV_CALL(_OV_ValidateFirmwareImage(c.cda))},
    {.name = "OV_CanFlashStorageEnclosureBackplane", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanFlashStorageEnclosureBackplane(c.cda, c.index, c.buffer, c.second))},
    {.name = "OV_FlashStorageEnclosureBackplane", .uses = kArea | kIndex,
     KV_CALL(OV_FlashStorageEnclosureBackplane(c.cda, c.index, c.buffer, c.second))},
    {.name = "_OV_CanFlashStorageEnclosureBackplane", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(_OV_CanFlashStorageEnclosureBackplane(c.cda, c.index, c.second))},
    {.name = "_OV_FlashSEBackplaneFreeCollectBuffer", .uses = kArea,
     KV_CALL(_OV_FlashSEBackplaneFreeCollectBuffer(c.cda))},
    {.name = "_OV_FlashSEBackplaneCollectBuffer", .uses = kArea | kIndex,
     KV_CALL(_OV_FlashSEBackplaneCollectBuffer(c.cda, c.second16(), c.index16(), c.buffer, c.index16()))},
    {.name = "_OV_FlashSEBackplaneActivate", .uses = kArea | kIndex,
     KV_CALL(_OV_FlashSEBackplaneActivate(c.cda, c.index, c.second))},


    // ---- Arrays and logical drives: properties, progress and RAID groups
    {.name = "OV_GetArrayType", .uses = kArea | kIndex, KV_CALL(OV_GetArrayType(c.cda, c.index16()))},
    {.name = "OV_GetArrayAccelerationMode", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayAccelerationMode(c.cda, c.index16()))},
    {.name = "OV_EnumerateArrayDataDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArrayDataDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_EnumerateArraySpareDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArraySpareDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_EnumerateArraySharedActiveSpareDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArraySharedActiveSpareDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_GetArrayLogicalDriveCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayLogicalDriveCount(c.cda, c.index16()))},
    {.name = "OV_GetArraySize", .uses = kArea | kIndex, KV_CALL(OV_GetArraySize(c.cda, c.index16(), c.second))},
    {.name = "OV_GetArrayMediaInterfaceType", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayMediaInterfaceType(c.cda, c.index16()))},
    {.name = "OV_GetArrayPhysicalDriveBlockSize", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayPhysicalDriveBlockSize(c.cda, c.index16()))},
    {.name = "OV_GetArraySpareType", .uses = kArea | kIndex, KV_CALL(OV_GetArraySpareType(c.cda, c.index16()))},
    {.name = "OV_GetArraySplitMirrorNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetArraySplitMirrorNumber(c.cda, c.index16()))},
    {.name = "OV_GetNextLogicalDriveAlignedOffset", .uses = kArea | kIndex,
     KV_CALL(OV_GetNextLogicalDriveAlignedOffset(c.cda, c.index16(), c.second) - c.second)},
    {.name = "OV_EnumerateControllerBootableLogicalDrives", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerBootableLogicalDrives(c.cda, c.previous))},
    {.name = "OV_GetLogicalDriveArray", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetLogicalDriveArray(c.cda, c.index16()))},
    {.name = "OV_GetArrayLogicalDriveNumberFromIndex", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetArrayLogicalDriveNumberFromIndex(c.cda, c.index16(), c.second16()))},
    {.name = "OV_GetLogicalDriveBasicInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveBasicInfo(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveRAIDInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveRAIDInfo(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveSize", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveSize(c.cda, c.index16(), c.second))},
    {.name = "OV_GetLogicalDriveGeometry", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveGeometry(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveUniqueVolumeID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetLogicalDriveUniqueVolumeID(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetLogicalDriveVolumeLabel", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetLogicalDriveVolumeLabel(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetLogicalDriveBootPriority", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveBootPriority(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveSplitMirrorNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetLogicalDriveSplitMirrorNumber(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveLUCacheNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetLogicalDriveLUCacheNumber(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveLUCacheInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveLUCacheInfo(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveLUCacheStats", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveLUCacheStats(c.cda, c.index16(), c.out<LU_CACHE_STATISTICS>()))},
    {.name = "OV_GetLogicalDriveParityInitializationType", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetLogicalDriveParityInitializationType(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveBlocksLeftToRecover", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveBlocksLeftToRecover(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveRebuildProgress", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveRebuildProgress(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveTransformationProgress", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveTransformationProgress(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveRekeyProgress", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveRekeyProgress(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveParityInitializationProgress", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveParityInitializationProgress(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveRebuildProgressLive", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveRebuildProgressLive(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveTransformationProgressLive", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveTransformationProgressLive(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveRekeyProgressLive", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveRekeyProgressLive(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveRPIProgressLive", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveRPIProgressLive(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveParityInitializationProgressLive", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetLogicalDriveParityInitializationProgressLive(c.cda, c.index16()))},
    {.name = "OV_CreateLogicalDriveRaidGroupEnumerator", .uses = kArea | kIndex, KV_CALL(raid_groups(c))},
    {.name = "OV_GetControllerBootVolumeID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetControllerBootVolumeID(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveSize", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveSize(c.cda, c.index16(), c.second))},

    // ---- Controller identity, physical-drive identity, device paths and statistics
    {.name = "OV_GetPhysicalDriveStatusInfo", .uses = kArea | kIndex, .refused = 263,
     KV_CALL(OV_GetPhysicalDriveStatusInfo(c.cda, c.index16()))},
    {.name = "OV_GetControllerMemorySizeMB", .uses = kArea, KV_CALL(OV_GetControllerMemorySizeMB(c.cda))},
    {.name = "OV_GetControllerFlashSizeMB", .uses = kArea, KV_CALL(OV_GetControllerFlashSizeMB(c.cda))},
    {.name = "OV_GetPCIeWidth", .uses = kArea, KV_CALL(OV_GetPCIeWidth(c.cda))},
    {.name = "OV_GetPCIeNegotiatedSpeed", .uses = kArea, KV_CALL(OV_GetPCIeNegotiatedSpeed(c.cda))},
    {.name = "OV_GetControllerDataArrayCount", .uses = kArea, KV_CALL(OV_GetControllerDataArrayCount(c.cda))},
    {.name = "OV_GetControllerCacheArrayCount", .uses = kArea, KV_CALL(OV_GetControllerCacheArrayCount(c.cda))},
    {.name = "OV_GetControllerOfflineArrayCount", .uses = kArea, KV_CALL(OV_GetControllerOfflineArrayCount(c.cda))},
    {.name = "OV_GetControllerTotalArrayCount", .uses = kArea, KV_CALL(OV_GetControllerTotalArrayCount(c.cda))},
    {.name = "OV_GetControllerLogicalDriveCounts", .uses = kArea, KV_CALL(OV_GetControllerLogicalDriveCounts(c.cda))},
    {.name = "OV_GetControllerArrayCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerArrayCount(c.cda, c.index8()))},
    {.name = "OV_GetControllerPhysicalDriveCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerPhysicalDriveCount(c.cda, c.index8()))},
    {.name = "OV_GetControllerUnassignedPhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerUnassignedPhysicalDriveCount(c.cda))},
    {.name = "OV_GetControllerDataPhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerDataPhysicalDriveCount(c.cda))},
    {.name = "OV_GetControllerCachePhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerCachePhysicalDriveCount(c.cda))},
    {.name = "OV_GetControllerSparePhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerSparePhysicalDriveCount(c.cda))},
    {.name = "OV_GetControllerHBAPhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerHBAPhysicalDriveCount(c.cda))},
    {.name = "OV_GetControllerTotalPhysicalDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerTotalPhysicalDriveCount(c.cda))},
    {.name = "OV_GetControllerPhysicalDeviceCount", .uses = kArea, KV_CALL(OV_GetControllerPhysicalDeviceCount(c.cda))},
    {.name = "OV_GetControllerFirmwareBuildNumber", .uses = kArea, KV_CALL(OV_GetControllerFirmwareBuildNumber(c.cda))},
    {.name = "OV_PhysicalDeviceType", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_PhysicalDeviceType(c.cda, c.index16()))},
    {.name = "OV_GetControllerAdapterType", .uses = kArea, .refused = 3,
     KV_CALL(OV_GetControllerAdapterType(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerVendorID", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerVendorID(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerProductID", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerProductID(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerFamilyID", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerFamilyID(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerSerialNumber", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerSerialNumber(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerPendingFirmwareVersion", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerPendingFirmwareVersion(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerFirmwareCompileTimeStamp", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerFirmwareCompileTimeStamp(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerHardwareRevision", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerHardwareRevision(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerHardwareMinorRevision", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerHardwareMinorRevision(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerSlotNumber", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerSlotNumber(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerPCILocation", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerPCILocation(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveFlagsInfo", .uses = kArea | kIndex,
     KV_CALL(flags_info(OV_GetPhysicalDriveFlagsInfo(c.cda, c.index16())))},
    {.name = "OV_GetPhysicalDriveModel", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveModel(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveSerialNumber", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveSerialNumber(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveFirmwareVersion", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveFirmwareVersion(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveMinFirmwareVersion", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveMinFirmwareVersion(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveBootVolumeID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveBootVolumeID(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveWWID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveWWID(c.cda, c.index16(), c.out<char>(), c.size, c.second))},
    {.name = "OV_GetPhysicalDriveLocation", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveLocation(c.cda, c.index16(), c.second, c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveCurrentTemperature", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveCurrentTemperature(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveMaximumTemperature", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveMaximumTemperature(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveTemperatureInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveTemperatureInfo(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveTemperatureThreshold", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetPhysicalDriveTemperatureThreshold(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveRotationalSpeed", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveRotationalSpeed(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDevicePHYCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDevicePHYCount(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDeviceControllerPhyNumbers", .uses = kArea | kIndex, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetPhysicalDeviceControllerPhyNumbers(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDevicePhyConnectorIndex", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetPhysicalDevicePhyConnectorIndex(c.cda, c.index16(), c.second16()))},
    {.name = "OV_GetPhysicalDevicePhyMap", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDevicePhyMap(c.cda, c.index16(), c.second))},
    {.name = "OV_GetPhysicalDrivePowerOnHours", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDrivePowerOnHours(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveUtilization", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetPhysicalDriveUtilization(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveCarrierAuthentication", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveCarrierAuthentication(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveCarrierApplicationVersion", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveCarrierApplicationVersion(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveEraseProgressLive", .uses = kArea | kIndex, .refused = 101,
     KV_CALL(OV_GetPhysicalDriveEraseProgressLive(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDevicePathCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDevicePathCount(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDevicePathName", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDevicePathName(c.cda, c.index16(), c.second, c.second, c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDevicePathInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDevicePathInfo(c.cda, c.index16()))},
    {.name = "OV_PhysicalDeviceIsMultiPath", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDeviceIsMultiPath(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveUniqueVolumeID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveUniqueVolumeID(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "_OV_GetPhysicalDriveUniqueIdBuffer", .uses = kArea | kIndex,
     KV_CALL(_OV_GetPhysicalDriveUniqueIdBuffer(c.cda, c.index16(), c.buffer, c.size))},
    {.name = "OV_GetPhysicalDriveVendorID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveVendorID(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDriveProductID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetPhysicalDriveProductID(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetPhysicalDrivePCIValue", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDrivePCIValue(c.cda, c.index16(), c.second))},
    {.name = "OV_GetPhysicalDriveBootPriority", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveBootPriority(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDeviceStorageEnclosureNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetPhysicalDeviceStorageEnclosureNumber(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDeviceConnectorLocation", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDeviceConnectorLocation(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveSanitizeLock", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_GetPhysicalDriveSanitizeLock(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveDescriptor", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveDescriptor(c.cda, c.index16()))},
    {.name = "OV_EnumerateControllerPhysicalDrives", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerPhysicalDrives(c.cda, c.previous))},
    {.name = "OV_EnumerateControllerBootablePhysicalDrives", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerBootablePhysicalDrives(c.cda, c.previous))},
    {.name = "OV_GetPhysicalDriveArray", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetPhysicalDriveArray(c.cda, c.index16()))},
    {.name = "OV_EnumeratePhysicalDriveConnectors", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumeratePhysicalDriveConnectors(c.cda, c.index16(), c.previous))},
    {.name = "OV_GetPhysicalDriveLUNCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveLUNCount(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveLunInfo", .uses = kArea | kIndex, .refused = 2, KV_CALL(lun_info(c))},
    {.name = "OV_GetPhysicalDriveOEMExtendedData", .uses = kArea | kIndex,
     KV_CALL(heap(OV_GetPhysicalDriveOEMExtendedData(c.cda, c.index16(), c.out<uint8_t>())))},
    {.name = "OV_GetPhysicalDriveMNPStatistics", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_GetPhysicalDriveMNPStatistics(c.cda, c.index16(), c.out<PHYSICAL_DRIVE_MNP_STATISTICS>()))},
    {.name = "OV_GetPhysicalDriveMNPStatistic", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveMNPStatistic(c.cda, c.index16()))},

    // ---- Controller facts: identity fields, stamps, errors, PCI and PCIe, policies
    {.name = "OV_GetControllerDriverVersion", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerDriverVersion(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerWWN", .uses = kArea, .refused = 1, KV_CALL(OV_GetControllerWWN(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerRawWWN", .uses = kArea, KV_CALL(OV_GetControllerRawWWN(c.cda))},
    {.name = "OV_GetControllerNANDFlashTypeInfo", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerNANDFlashTypeInfo(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerNORFlashTypeInfo", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerNORFlashTypeInfo(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerCPLDRevision", .uses = kArea, .refused = 255, KV_CALL(OV_GetControllerCPLDRevision(c.cda))},
    {.name = "OV_GetControllerPlatformNVRAMRevision", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerPlatformNVRAMRevision(c.cda))},
    {.name = "OV_GetControllerFirmwareComparisonStamp", .uses = kArea,
     KV_CALL(OV_GetControllerFirmwareComparisonStamp(c.cda))},
    {.name = "OV_GetControllerPendingFirmwareComparisonStamp", .uses = kArea,
     KV_CALL(OV_GetControllerPendingFirmwareComparisonStamp(c.cda))},
    {.name = "OV_GetControllerNVRAMErrors", .uses = kArea, .refused = 255, KV_CALL(OV_GetControllerNVRAMErrors(c.cda))},
    {.name = "_OV_GetControllerAdditionalError", .uses = kArea, KV_CALL(_OV_GetControllerAdditionalError(c.cda))},
    {.name = "_OV_GetControllerLastLockupCode", .uses = kArea, KV_CALL(_OV_GetControllerLastLockupCode(c.cda))},
    {.name = "OV_GetControllerPCIValue", .uses = kArea | kIndex, KV_CALL(OV_GetControllerPCIValue(c.cda, c.index))},
    {.name = "OV_GetControllerSpinupParameter", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerSpinupParameter(c.cda, c.index))},
    {.name = "OV_GetControllerPCIeOrdering", .uses = kArea, KV_CALL(OV_GetControllerPCIeOrdering(c.cda))},
    {.name = "OV_GetControllerActiveMaxReadRequestSize", .uses = kArea, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetControllerActiveMaxReadRequestSize(c.cda))},
    {.name = "OV_GetControllerPendingMaxReadRequestSize", .uses = kArea, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetControllerPendingMaxReadRequestSize(c.cda))},
    {.name = "OV_GetControllerMaxPayloadSize", .uses = kArea, KV_CALL(OV_GetControllerMaxPayloadSize(c.cda))},
    {.name = "OV_GetControllerExpanderMinimumScanDuration", .uses = kArea, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetControllerExpanderMinimumScanDuration(c.cda))},
    {.name = "OV_GetControllerExpanderMaximumAllowableScanDuration", .uses = kArea, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetControllerExpanderMaximumAllowableScanDuration(c.cda))},
    {.name = "OV_GetControllerPersistentEventLogPolicy", .uses = kArea,
     KV_CALL(OV_GetControllerPersistentEventLogPolicy(c.cda))},
    {.name = "OV_GetControllerUEFIDriverHealthReportingStatus", .uses = kArea,
     KV_CALL(OV_GetControllerUEFIDriverHealthReportingStatus(c.cda))},
    {.name = "OV_GetControllerSparesSpinPolicy", .uses = kArea, KV_CALL(OV_GetControllerSparesSpinPolicy(c.cda))},

    // ---- Controller sensors, clock, power, manufacturing data, out-of-band interface, SPDM, managed NVMe drives
    {.name = "OV_GetControllerTemperatureSensorCount", .uses = kArea,
     KV_CALL(OV_GetControllerTemperatureSensorCount(c.cda))},
    {.name = "OV_GetControllerTemperatureSensorLocation", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerTemperatureSensorLocation(c.cda, c.index))},
    {.name = "OV_GetControllerTemperatureSensorReading", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerTemperatureSensorReading(c.cda, c.index))},
    {.name = "OV_GetControllerTemperatureSensorMaxReading", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerTemperatureSensorMaxReading(c.cda, c.index))},
    {.name = "OV_GetControllerTemperatureSensorInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetControllerTemperatureSensorInfo(c.cda, c.index, c.second))},
    {.name = "OV_GetControllerTemperatureSensorsInfo", .uses = kArea, KV_CALL([&] {
         // The count is written into the scratch buffer and not into a local, as the row has no
         // use for it. The block returned belongs to the row until the next line.
         temperature_sensor_info* info = OV_GetControllerTemperatureSensorsInfo(c.cda, c.out<uint32_t>());
         // This block has a destroy function of its own. It is called without a null test, so the
         // case without sensors data passes null here.
         OV_DestroyControllerTemperatureSensorsInfo(info);
         // Tells only whether there was a block. The comparison uses the pointer's value; the
         // block behind it is already gone.
         return info != nullptr ? 1 : 0;
     }())},
    {.name = "OV_GetControllerTime", .uses = kArea, .refused = static_cast<uint64_t>(-1),
     KV_CALL(OV_GetControllerTime(c.cda))},
    {.name = "OV_GetControllerTotalBoardPower", .uses = kArea, KV_CALL(OV_GetControllerTotalBoardPower(c.cda))},
    {.name = "OV_GetControllerManufacturingData", .uses = kArea,
     KV_CALL(OV_GetControllerManufacturingData(c.cda, c.out<CONTROLLER_MANUFACTURING_DATA>()))},
    {.name = "OV_GetControllerOEMManufacturingData", .uses = kArea,
     KV_CALL(heap(OV_GetControllerOEMManufacturingData(c.cda, c.out<uint8_t>(), c.out<uint8_t>() + 1)))},
    {.name = "OV_GetControllerOOBInterfaces", .uses = kArea, KV_CALL(OV_GetControllerOOBInterfaces(c.cda))},
    {.name = "OV_GetControllerI2CAddress", .uses = kArea, .refused = 65535, KV_CALL(OV_GetControllerI2CAddress(c.cda))},
    {.name = "OV_GetControllerActiveOOBConfiguration", .uses = kArea, .refused = 3,
     KV_CALL(OV_GetControllerActiveOOBConfiguration(c.cda, c.buffer))},
    {.name = "OV_GetControllerPendingOOBConfiguration", .uses = kArea, .refused = 3,
     KV_CALL(OV_GetControllerPendingOOBConfiguration(c.cda, c.buffer))},
    {.name = "OV_GetControllerSPDMBasicInfo", .uses = kArea,
     KV_CALL(OV_GetControllerSPDMBasicInfo(c.cda, c.out<SPDM_BASIC_INFO>()))},
    {.name = "OV_GetControllerSPDMCertificateChain", .uses = kArea | kIndex,
     KV_CALL(heap(OV_GetControllerSPDMCertificateChain(c.cda, c.index, c.out<uint32_t>())))},
    {.name = "OV_GetControllerSPDMAuthorityKeyIdentifier", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerSPDMAuthorityKeyIdentifier(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerManagedNVMeDrives", .uses = kArea, .refused = 1, KV_CALL([&] {
         // Starts as null, so that the release two lines down has a defined pointer if the call
         // makes no list.
         CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST* drives = nullptr;
         // Needs a local for the code, since the list has to be released between the call and the
         // return.
         const uint32_t code = OV_GetControllerManagedNVMeDrives(c.cda, &drives);
         // Used here for its release and not for its result: the 0 or 1 it returns is dropped,
         // because the row's value is the code. It accepts null, so no test is needed.
         heap(drives);
         // The code can be compared with the refused value of 1; whether a list came back with it
         // is not reported.
         return code;
     }())},
    {.name = "_OV_ControllerHasSelfEncryptingDrives", .uses = kArea,
     KV_CALL(_OV_ControllerHasSelfEncryptingDrives(c.cda))},

    // ---- Remote volumes and SEPs
    {.name = "OV_GetControllerRemoteVolumeCount", .uses = kArea, KV_CALL(OV_GetControllerRemoteVolumeCount(c.cda))},
    {.name = "OV_GetRemoteVolumeUniqueID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetRemoteVolumeUniqueID(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_EnumerateControllerSEPs", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerSEPs(c.cda, c.previous))},
    {.name = "_OV_GetSEPDescriptor", .uses = kArea | kIndex, KV_CALL(_OV_GetSEPDescriptor(c.cda, c.index16()))},

    // ---- Self-encrypting drive status
    {.name = "OV_GetControllerSEDEncryptionStatus", .uses = kArea, KV_CALL(OV_GetControllerSEDEncryptionStatus(c.cda))},
    {.name = "OV_GetControllerSEDEncryptionMasterKeyIdentifier", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerSEDEncryptionMasterKeyIdentifier(c.cda, c.out<char>(), c.size))},
    {.name = "OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw", .uses = kArea, .refused = 4, KV_CALL([&] {
         // A local because the call takes the size by address, and c must not change. It goes in
         // as the full size of the scratch buffer, so this row offers the largest room there is.
         uint32_t size = c.size;
         // Returns the code alone. The size that the call may have written to the local is
         // discarded with it, so a short and a long identifier look the same in the row's value.
         return OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(c.cda, c.buffer, &size);
     }())},
    {.name = "OV_GetSEDEncryptionAdapterPasswordStatus", .uses = kArea,
     KV_CALL(OV_GetSEDEncryptionAdapterPasswordStatus(c.cda))},
    {.name = "OV_EnumerateControllerForeignSED", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerForeignSED(c.cda, c.previous))},
    {.name = "OV_GetForeignSEDKeyIdentifier", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetForeignSEDKeyIdentifier(c.cda, c.index16(), c.out<char>(), c.size, c.out<char>(), c.size))},
    {.name = "OV_GetForeignSEDKeyIdentifierRaw", .uses = kArea | kIndex, .refused = 4, KV_CALL([&] {
         // Two variables are still needed although the buffer is shared: each is an in-and-out
         // size, and with one variable the size stored for one identifier would become the room
         // stated for the other.
         uint32_t first = c.size, second = c.size;  // one scratch buffer for both identifiers
         // Both outputs point to the same address, so one identifier may overwrite the other. That
         // does no harm to the row's value, which is the code and nothing from the buffer.
         return OV_GetForeignSEDKeyIdentifierRaw(c.cda, c.index16(), c.buffer, &first, c.buffer, &second);
     }())},
    {.name = "OV_GetSEPWWID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetSEPWWID(c.cda, c.index16(), c.out<char>(), c.size, c.second))},
    {.name = "OV_GetSEPLocation", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetSEPLocation(c.cda, c.index16(), c.second, c.out<char>(), c.size))},
    {.name = "OV_GetSEPModel", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetSEPModel(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetSEPFirmwareVersion", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetSEPFirmwareVersion(c.cda, c.index16(), c.out<char>(), c.size))},

    // ---- Storage enclosures, backplanes and expanders
    {.name = "OV_EnumerateStorageEnclosureBayNumber", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateStorageEnclosureBayNumber(c.cda, c.index, c.previous))},
    {.name = "OV_EnumerateStorageEnclosurePhysicalDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateStorageEnclosurePhysicalDrives(c.cda, c.index, c.previous))},
    {.name = "OV_EnumerateStorageEnclosureSEPs", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateStorageEnclosureSEPs(c.cda, c.index, c.previous))},
    {.name = "OV_EnumerateStorageEnclosureExpanders", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateStorageEnclosureExpanders(c.cda, c.index, c.previous))},
    {.name = "OV_EnumerateControllerExpanders", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateControllerExpanders(c.cda, c.previous))},
    {.name = "OV_GetStorageEnclosurePDNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetStorageEnclosurePDNumber(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureDeviceCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetStorageEnclosureDeviceCount(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosurePathCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetStorageEnclosurePathCount(c.cda, c.index))},
    {.name = "OV_GetStorageEnclosurePathInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetStorageEnclosurePathInfo(c.cda, c.index))},
    {.name = "OV_GetStorageEnclosureLocation", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetStorageEnclosureLocation(c.cda, c.index))},
    {.name = "OV_GetStorageEnclosureVendorID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureVendorID(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosureProductID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureProductID(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosureSerialNumber", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureSerialNumber(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosureActivePathPortName", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureActivePathPortName(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosurePathName", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosurePathName(c.cda, c.index, c.second % 9, 1 + c.second % 4, c.out<char>(), c.size))},
    {.name = "OV_GetUBMBackplaneManagerDeviceCode", .uses = kArea | kIndex, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetUBMBackplaneManagerDeviceCode(c.cda, c.index))},
    {.name = "OV_GetUBMBackplanePCIVendorID", .uses = kArea | kIndex,
     KV_CALL(OV_GetUBMBackplanePCIVendorID(c.cda, c.index))},
    {.name = "OV_GetUBMBackplaneNumber", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetUBMBackplaneNumber(c.cda, c.index))},
    {.name = "OV_GetUBMBackplaneVersionNumber", .uses = kArea | kIndex, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetUBMBackplaneVersionNumber(c.cda, c.index))},
    {.name = "OV_GetUBMBackplaneVersion", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetUBMBackplaneVersion(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetUBMBackplaneProductString", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetUBMBackplaneProductString(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetUBMBackplanePartNumber", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetUBMBackplanePartNumber(c.cda, c.index, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosureUBMCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetStorageEnclosureUBMCount(c.cda, c.index))},
    {.name = "OV_GetStorageEnclosureUBMPCIVendorID", .uses = kArea | kIndex,
     KV_CALL(OV_GetStorageEnclosureUBMPCIVendorID(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureUBMVersionNumber", .uses = kArea | kIndex, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetStorageEnclosureUBMVersionNumber(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureUBMNumber", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetStorageEnclosureUBMNumber(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureUBMManagerDeviceCode", .uses = kArea | kIndex, .refused = 0xFFFFFFFF,
     KV_CALL(OV_GetStorageEnclosureUBMManagerDeviceCode(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureUBMSEPNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetStorageEnclosureUBMSEPNumber(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureUBMFlashStatus", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetStorageEnclosureUBMFlashStatus(c.cda, c.index, c.second))},
    {.name = "OV_GetStorageEnclosureUBMVersion", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureUBMVersion(c.cda, c.index, c.second, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosureUBMPartNumber", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureUBMPartNumber(c.cda, c.index, c.second, c.out<char>(), c.size))},
    {.name = "OV_GetStorageEnclosureUBMProductString", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetStorageEnclosureUBMProductString(c.cda, c.index, c.second, c.out<char>(), c.size))},
    {.name = "OV_GetExpanderWWID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetExpanderWWID(c.cda, c.index16(), c.out<char>(), c.size, c.second))},
    {.name = "OV_GetExpanderLocation", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetExpanderLocation(c.cda, c.index16(), c.second, c.out<char>(), c.size))},
    {.name = "OV_GetExpanderModel", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetExpanderModel(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetExpanderFirmwareVersion", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetExpanderFirmwareVersion(c.cda, c.index16(), c.out<char>(), c.size))},

    // ---- NVMe health and PCIe devices
    {.name = "_OV_CanRequestPhysicalDriveNVMeSMARTData", .uses = kArea | kIndex, .refused = 5,
     KV_CALL(_OV_CanRequestPhysicalDriveNVMeSMARTData(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveNVMeSMARTData", .uses = kArea | kIndex, .refused = 5,
     KV_CALL(OV_GetPhysicalDriveNVMeSMARTData(c.cda, c.index16(), c.out<PHYSICAL_DRIVE_NVME_SMART_DATA>()))},
    {.name = "OV_GetPhysicalDriveFormFactor", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveFormFactor(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDevicePCIeInfo", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_GetPhysicalDevicePCIeInfo(c.cda, c.index16(), c.out<PHYSICAL_DEVICE_PCIE_INFO>()))},
    {.name = "_OV_GetPCIeLocationPDNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(_OV_GetPCIeLocationPDNumber(c.cda, c.index16(), c.index8(), c.index8(), 0))},
    {.name = "OV_GetSystemNVMeDrives", .uses = kArea, .refused = 1, KV_CALL([&] {
         // Null at first, so the destroy call below receives either a list or null, and not
         // whatever was on the stack.
         SYSTEM_NVME_DRIVE_LIST* drives = nullptr;
         // Stored, because returning it directly would skip the destroy call. The list comes back
         // through the pointer's address.
         const uint32_t result = OV_GetSystemNVMeDrives(c.cda, &drives);
         // Called on success and on failure. The list has its own destroy function, unlike the
         // managed-drive list further up, which is released as a plain block.
         OV_DestroySystemNVMeDrives(drives);
         // The code of the query; the number of drives found does not show.
         return result;
     }())},

    // ---- Storage volumes
    {.name = "OV_GetLogicalDriveStorageVolumeInfo", .uses = kArea | kIndex, .refused = 1, KV_CALL([&] {
         // Set by the query below. Null makes the unconditional destroy call well defined when the
         // query turns the drive down.
         STORAGE_VOLUME_INFO* info = nullptr;
         // Asks for the one volume record of a logical drive. The record is owned by the row as
         // soon as the call returns.
         const uint32_t result = OV_GetLogicalDriveStorageVolumeInfo(c.cda, c.index16(), &info);
         // Stands between the query and the return so that no path keeps the record. It takes a
         // single record; the list form below has a different destroy function.
         OV_DestroyStorageVolumeInfo(info);
         // The query's code, held since before the release. A value of 1 is the refused one in
         // this row.
         return result;
     }())},
    {.name = "OV_GetPhysicalDriveStorageVolumeInfo", .uses = kArea | kIndex, .refused = 1, KV_CALL([&] {
         // The same arrangement as for the logical drive above: a pointer that starts as null and
         // is handed over by address.
         STORAGE_VOLUME_INFO* info = nullptr;
         // Same record type as the logical-drive query, with index now read as a physical drive
         // number, so the same index reaches both number spaces.
         const uint32_t result = OV_GetPhysicalDriveStorageVolumeInfo(c.cda, c.index16(), &info);
         // The single-record release, matching the type that the query filled in. It is not
         // conditional on the code.
         OV_DestroyStorageVolumeInfo(info);
         // Nothing from the record is examined; the row's value is the code, as in the
         // logical-drive row.
         return result;
     }())},
    {.name = "OV_GetPhysicalDriveStorageVolumeInfoList", .uses = kArea | kIndex, .refused = 1, KV_CALL([&] {
         // A list this time, not a single record, so it needs the destroy function for lists. The
         // local has the same name as the helper list at the top and hides it within this lambda.
         STORAGE_VOLUME_INFO_LIST* list = nullptr;
         // May give several volumes for one drive, where the row above asks for a single one. The
         // code is kept until the list has been released.
         const uint32_t result = OV_GetPhysicalDriveStorageVolumeInfoList(c.cda, c.index16(), &list);
         // Releases the list through the function for lists; the one for single records takes
         // another type.
         OV_DestroyStorageVolumeInfoList(list);
         // Only the code is returned, so an empty list and a long one cannot be told apart by this
         // row.
         return result;
     }())},
    // Built or not; the queries over the buffer are asked for their effects.
    {.name = "OV_GetControllerAllStorageVolumeInfoBuffer", .uses = kArea | kIndex, .refused = 1, KV_CALL([&] {
         // The large buffer that the two quick queries below read from. It starts as null, and
         // stays so if the call fails without storing anything.
         STORAGE_VOLUME_ALL_INFO_BUFFER* all = nullptr;
         // Builds the buffer once for the whole controller. The code is kept but not tested here,
         // so the queries that follow also run after a failure.
         const uint32_t result = OV_GetControllerAllStorageVolumeInfoBuffer(c.cda, &all);
         // Result of the logical-drive query below. It is released separately from the large
         // buffer.
         STORAGE_VOLUME_INFO* info = nullptr;
         // Result of the physical-drive query below, a list and not a single record, which is why
         // there are two locals and two different destroy calls.
         STORAGE_VOLUME_INFO_LIST* list = nullptr;
         // Reads index as a logical drive number and looks it up in the buffer; no data area is
         // passed, so the buffer is the one source of the answer. The code is dropped, and info
         // stays null if nothing is stored.
         OV_GetLogicalDriveStorageVolumeInfoFast(all, c.index16(), &info);
         // The same index, now as a physical drive number, against the same buffer. One row thus
         // covers both lookups without building the buffer twice.
         OV_GetPhysicalDriveStorageVolumeInfoListFast(all, c.index16(), &list);
         // The results go first and the buffer last. With this order the row does not depend on
         // whether a result still refers to the buffer.
         OV_DestroyStorageVolumeInfo(info);
         // Receives null when the lookup above stored no list; there is no test in between.
         OV_DestroyStorageVolumeInfoList(list);
         // Must follow the two lookups, which take the buffer as their input. It runs after a
         // failed build too, then with whatever the call left in the pointer, null unless it
         // stored something.
         OV_DestroyControllerAllStorageVolumeInfoBuffer(all);
         // Folds the different failure codes into 1, which is the row's refused value, and leaves
         // 0 for success. The two branches are unsigned literals, so the lambda has one return
         // type.
         return result != 0 ? 1u : 0u;
     }())},

    // ---- Physical-device pass-through
    {.name = "OV_GetPhysicalDeviceDescriptor", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDeviceDescriptor(c.cda, c.index))},
    {.name = "OV_CanSendPhysicalDeviceSCSICommand", .uses = kArea | kIndex,
     KV_CALL(OV_CanSendPhysicalDeviceSCSICommand(c.cda, c.index))},
    {.name = "OV_SendPhysicalDeviceSCSICommand", .uses = kArea | kIndex, KV_CALL([&] {
         // An INQUIRY with the allocation length 0x00FF in bytes 3 and 4, so 255 bytes at most.
         // Unlike the helpers at the top, the length is fixed, because index is needed here for
         // the device number.
         uint8_t cdb[6] = {0x12, 0, 0, 0, 0xFF, 0};
         // Zeroes the members not set below, the sense pointer and its size among them, so this
         // row sends the command without a sense buffer.
         scsi_request rq{};
         // Matches the command: INQUIRY returns data to the host.
         rq.direction = SC_DIRECTION_READ;
         // The command block is a local of the lambda, and the request refers to it; both last
         // until the call at the end has returned.
         rq.cdb = cdb;
         // Six bytes, read from the array, so the length cannot drift from the block above.
         rq.cdb_length = sizeof cdb;
         // The reply goes to the scratch buffer, which has to hold at least the 255 bytes stated
         // below; c.size is not consulted in this row.
         rq.data = c.buffer;
         // The same 255 that byte 4 of the command block carries. The two have to be changed
         // together, as nothing here ties one to the other.
         rq.data_size = 0xFF;
         // index is passed whole, without cutting it to 16 bits, so that large device numbers
         // reach the entry point's own checks.
         return OV_SendPhysicalDeviceSCSICommand(c.cda, c.index, &rq);
     }())},
    {.name = "OV_CanSendPhysicalDeviceATACommand", .uses = kArea | kIndex,
     KV_CALL(OV_CanSendPhysicalDeviceATACommand(c.cda, c.index))},
    {.name = "OV_SendPhysicalDeviceATACommand", .uses = kArea | kIndex, KV_CALL([&] {
         // Clears the whole request, including the register fields other than the command, which
         // IDENTIFY DEVICE does not need to be set to something else.
         ata_request rq{};
         // The drive sends the identify data, so this is a read; it has to fit the command set on
         // the next line.
         rq.direction = SC_DIRECTION_READ;
         // Goes into the current set of registers, and is the one register that this row sets. The
         // others stay zero from the braces above.
         rq.current.command = 0xEC;  // IDENTIFY DEVICE
         // The scratch buffer takes the identify data. As in the SCSI row, its size is not
         // compared here, so it has to be at least as large as the transfer stated below.
         rq.data = c.buffer;
         // IDENTIFY DEVICE returns one block of 256 words, which is 512 bytes. A smaller number
         // here would not match the amount that the command transfers.
         rq.data_size = 512;
         // The request is passed by address and lives until the lambda ends. The code is the row's
         // value, and the identify data is left unread in the buffer.
         return OV_SendPhysicalDeviceATACommand(c.cda, c.index, &rq);
     }())},
    {.name = "OV_CanSendPhysicalDeviceSMPCommand", .uses = kArea | kIndex,
     KV_CALL(OV_CanSendPhysicalDeviceSMPCommand(c.cda, c.index))},
    {.name = "OV_SendPhysicalDeviceSMPCommand", .uses = kArea | kIndex, KV_CALL([&] {
         // Request and response share the scratch buffer without overlapping: bytes 0 to 7 go out
         // and bytes 64 to 127 take the reply, so the buffer must hold 128 bytes. The request
         // bytes are not set here, so what is sent is whatever the buffer holds when the row runs.
         smp_request rq{.request = c.buffer,
                        .request_size = 8,
                        .response = static_cast<uint8_t*>(c.buffer) + 64,
                        .response_size = 64,
                        .result = 0};
         // Returns the code of the call. The result member of the request, which started at 0, is
         // not read afterwards.
         return OV_SendPhysicalDeviceSMPCommand(c.cda, c.index, &rq);
     }())},
    {.name = "__OV_PhysicalDriveInquiry", .uses = kArea | kIndex,
     KV_CALL(__OV_PhysicalDriveInquiry(c.cda, c.index, c.second & 1, c.second8(), c.buffer, 0xFFFF))},
    {.name = "OV_PhysicalDriveTestUnitReady", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveTestUnitReady(c.cda, c.index))},
    {.name = "OV_PhysicalDriveStartStopUnit", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveStartStopUnit(c.cda, c.index, c.second & 1, c.second >> 1 & 1))},
    {.name = "OV_PhysicalDriveStandardInquiryData", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveStandardInquiryData(c.cda, c.index, c.buffer, c.size))},
    {.name = "OV_PhysicalDriveVPDPage", .uses = kArea | kIndex,
     KV_CALL(OV_PhysicalDriveVPDPage(c.cda, c.index, c.second8(), c.buffer, 0xFFFF))},

    // ---- Direct drive and SEP firmware flash (modes picked by the second number)
    {.name = "_OV_SCSIWriteBufferFlash", .uses = kDescriptor | kIndex,
     KV_CALL(_OV_SCSIWriteBufferFlash(c.controller, flash_mode(c), c.second8(), c.index, c.buffer, 4096))},
    {.name = "_OV_ATADownloadMicrocodeFlash", .uses = kDescriptor | kIndex,
     KV_CALL(_OV_ATADownloadMicrocodeFlash(c.controller, flash_mode(c), c.index, c.buffer, 4096))},
    {.name = "_OV_CanFlashDirectPhysicalDrive", .uses = kArea | kIndex, .refused = 0x200,
     KV_CALL(_OV_CanFlashDirectPhysicalDrive(c.cda, c.index, flash_mode(c), 512))},
    {.name = "OV_CanFlashDirectPhysicalDrive", .uses = kArea | kIndex, .refused = 0x200,
     KV_CALL(OV_CanFlashDirectPhysicalDrive(c.cda, c.index, flash_mode(c), 512, 4096))},
    {.name = "OV_FlashDirectPhysicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_FlashDirectPhysicalDrive(c.cda, c.index, flash_mode(c), 1024, c.buffer, 4096))},
    {.name = "_OV_PhysicalDriveWriteBufferFlashChunk", .uses = kArea | kIndex, KV_CALL([&] {
         // A local copy, because the call takes the offset by address and may change it, while
         // second in c has to stay as it is. The start is not reduced, so offsets that are no
         // multiple of the chunk size are tried too.
         uint32_t offset = c.second;
         // One chunk of 1024 bytes from the start of the buffer. Note that second does two jobs
         // here: it is the offset, and through flash_mode it also picks the mode, so a second of
         // 13 means offset 13 with mode 14.
         return _OV_PhysicalDriveWriteBufferFlashChunk(c.cda, c.index, flash_mode(c), &offset, c.buffer, 1024);
     }())},
    {.name = "_OV_CanFlashDirectSEP", .uses = kArea | kIndex, .refused = 0x80,
     KV_CALL(_OV_CanFlashDirectSEP(c.cda, c.index, flash_mode(c), 512))},
    {.name = "OV_CanFlashDirectSEP", .uses = kArea | kIndex, .refused = 0x80,
     KV_CALL(OV_CanFlashDirectSEP(c.cda, c.index, flash_mode(c), 512, 4096))},
    {.name = "OV_FlashDirectSEP", .uses = kArea | kIndex,
     KV_CALL(OV_FlashDirectSEP(c.cda, c.index, flash_mode(c), c.second8(), 1024, c.buffer, 4096))},
    {.name = "_OV_GetUBMCountBehindSEP", .uses = kArea | kIndex, KV_CALL(_OV_GetUBMCountBehindSEP(c.cda, c.index))},
    {.name = "_OV_GetSEPEstimatedSelfContainedActivationTime", .uses = kArea | kIndex,
     KV_CALL(_OV_GetSEPEstimatedSelfContainedActivationTime(c.cda, c.index))},
    {.name = "_OV_DoSEPSelfContainedFlash", .uses = kArea | kIndex,
     KV_CALL(_OV_DoSEPSelfContainedFlash(c.cda, c.index, c.second))},
    {.name = "_OV_SCSIWriteBufferFlashSEPChunk", .uses = kArea | kIndex, KV_CALL([&] {
         // Needed as a variable for the same reason as in the drive's chunk row: the callee gets
         // its address. Whatever it stores there ends with the lambda, so the next call of the row
         // starts again from second.
         uint32_t offset = c.second;
         // Sends one chunk of 1024 bytes, as the drive's row does, with a further argument fixed
         // at 0 between the mode and the offset. As there, the mode and the offset both come from
         // second and cannot be varied apart from each other.
         return _OV_SCSIWriteBufferFlashSEPChunk(c.cda, c.index, flash_mode(c), 0, &offset, c.buffer, 1024);
     }())},

    // ---- Diagnostic reports
    {.name = "DC_CreateDiagnosticReport", .uses = kArea, KV_CALL(report_created(c.cda))},
    {.name = "DC_GenerateDiagnosticReport", .uses = kArea, KV_CALL(report_generated(c.cda))},
    {.name = "_DIAG_PD_BITMAP_TABLE", .uses = kArea | kIndex, KV_CALL(report_drive_bitmap(c.cda, c.index))},

    // ---- Status, health and controller settings
    {.name = "OV_GetControllerTotalCacheSize", .uses = kArea,
     KV_CALL(OV_GetControllerTotalCacheSize(c.cda))},
    {.name = "OV_GetControllerBatteryBackedCacheSize", .uses = kArea,
     KV_CALL(OV_GetControllerBatteryBackedCacheSize(c.cda))},
    {.name = "OV_GetControllerExpandPriority", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerExpandPriority(c.cda))},
    {.name = "OV_GetControllerRebuildPriority", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerRebuildPriority(c.cda))},
    {.name = "OV_GetControllerRebuildRatePercent", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerRebuildRatePercent(c.cda))},
    {.name = "OV_GetControllerTransformationRatePercent", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerTransformationRatePercent(c.cda))},
    {.name = "OV_GetControllerSSAPriority", .uses = kArea, .refused = 65535,
     KV_CALL(OV_GetControllerSSAPriority(c.cda))},
    {.name = "OV_GetControllerSSARatePercent", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerSSARatePercent(c.cda))},
    {.name = "OV_GetControllerPSSCount", .uses = kArea,
     KV_CALL(OV_GetControllerPSSCount(c.cda))},
    {.name = "OV_GetControllerDriveWriteCache", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerDriveWriteCache(c.cda))},
    {.name = "OV_GetControllerDPO", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerDPO(c.cda))},
    {.name = "OV_GetControllerElevatorSort", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerElevatorSort(c.cda))},
    {.name = "OV_GetControllerIRP", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerIRP(c.cda))},
    {.name = "OV_GetControllerInconsistencyEventNotification", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerInconsistencyEventNotification(c.cda))},
    {.name = "OV_GetControllerNBWC", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerNBWC(c.cda))},
    {.name = "OV_GetControllerWaitForCacheRoom", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerWaitForCacheRoom(c.cda))},
    {.name = "OV_GetControllerQueueDepth", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerQueueDepth(c.cda))},
    {.name = "OV_GetControllerFLS", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerFLS(c.cda))},
    {.name = "OV_GetControllerSAM", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerSAM(c.cda))},
    {.name = "_OV_GetControllerDefaultReadCachePercent", .uses = kArea, .refused = 255,
     KV_CALL(_OV_GetControllerDefaultReadCachePercent(c.cda))},
    {.name = "OV_GetControllerNonBatteryBackedReadCachePercentLimits", .uses = kArea, .refused = 0x6565,
     KV_CALL(OV_GetControllerNonBatteryBackedReadCachePercentLimits(c.cda))},
    {.name = "OV_GetControllerReadCachePercent", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerReadCachePercent(c.cda))},
    {.name = "OV_GetControllerPreviousReadCachePercent", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerPreviousReadCachePercent(c.cda))},
    {.name = "OV_GetControllerMNPDelay", .uses = kArea, .refused = 65535,
     KV_CALL(OV_GetControllerMNPDelay(c.cda))},
    {.name = "OV_GetControllerSurvivalPowerMode", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerSurvivalPowerMode(c.cda))},
    {.name = "OV_GetControllerWCBT", .uses = kArea,
     KV_CALL(OV_GetControllerWCBT(c.cda))},
    {.name = "OV_GetControllerBackupPowerSourceType", .uses = kArea, .refused = 255,
     KV_CALL(OV_GetControllerBackupPowerSourceType(c.cda))},
    {.name = "OV_GetControllerBackupPowerSourceCounts", .uses = kArea,
     KV_CALL(OV_GetControllerBackupPowerSourceCounts(c.cda))},
    {.name = "OV_GetControllerNotifyOnAnyBroadcast", .uses = kArea,
     KV_CALL(OV_GetControllerNotifyOnAnyBroadcast(c.cda))},
    {.name = "OV_GetControllerOSBootableDriveCount", .uses = kArea,
     KV_CALL(OV_GetControllerOSBootableDriveCount(c.cda))},
    {.name = "OV_IsControllerLUCacheEnabled", .uses = kArea,
     KV_CALL(OV_IsControllerLUCacheEnabled(c.cda))},
    {.name = "OV_CurrentPowerModeIsInvalid", .uses = kArea, .refused = 1,
     KV_CALL(OV_CurrentPowerModeIsInvalid(c.cda))},
    {.name = "OV_CurrentPowerModeIsMin", .uses = kArea,
     KV_CALL(OV_CurrentPowerModeIsMin(c.cda))},
    {.name = "OV_CurrentPowerModeIsBalanced", .uses = kArea,
     KV_CALL(OV_CurrentPowerModeIsBalanced(c.cda))},
    {.name = "OV_CurrentPowerModeIsMax", .uses = kArea,
     KV_CALL(OV_CurrentPowerModeIsMax(c.cda))},
    {.name = "OV_PendingPowerModeIsInvalid", .uses = kArea, .refused = 1,
     KV_CALL(OV_PendingPowerModeIsInvalid(c.cda))},
    {.name = "OV_PendingPowerModeIsMin", .uses = kArea,
     KV_CALL(OV_PendingPowerModeIsMin(c.cda))},
    {.name = "OV_PendingPowerModeIsBalanced", .uses = kArea,
     KV_CALL(OV_PendingPowerModeIsBalanced(c.cda))},
    {.name = "OV_PendingPowerModeIsMax", .uses = kArea,
     KV_CALL(OV_PendingPowerModeIsMax(c.cda))},
    {.name = "OV_PowerModeWarningRebootRequired", .uses = kArea,
     KV_CALL(OV_PowerModeWarningRebootRequired(c.cda))},
    {.name = "OV_PowerModeWarningTemp", .uses = kArea,
     KV_CALL(OV_PowerModeWarningTemp(c.cda))},
    {.name = "OV_PowerModeWarningNewMode", .uses = kArea,
     KV_CALL(OV_PowerModeWarningNewMode(c.cda))},
    {.name = "OV_PowerModeWarningConfigChange", .uses = kArea,
     KV_CALL(OV_PowerModeWarningConfigChange(c.cda))},
    {.name = "OV_PowerModeWarningRebootPower", .uses = kArea,
     KV_CALL(OV_PowerModeWarningRebootPower(c.cda))},
    {.name = "OV_PowerModeWarningRebootPerformance", .uses = kArea,
     KV_CALL(OV_PowerModeWarningRebootPerformance(c.cda))},
    {.name = "OV_GetControllerHealth", .uses = kArea,
     KV_CALL(OV_GetControllerHealth(c.cda))},
    {.name = "OV_GetControllerHealthRollup", .uses = kArea,
     KV_CALL(OV_GetControllerHealthRollup(c.cda))},
    {.name = "OV_GetControllerBackupPowerSourceStatus", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetControllerBackupPowerSourceStatus(c.cda))},
    {.name = "OV_ControllerRebootRequired", .uses = kArea,
     KV_CALL(OV_ControllerRebootRequired(c.cda))},
    {.name = "OV_GetControllerDriveWriteCachePolicy", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetControllerDriveWriteCachePolicy(c.cda, c.index % 8, c.second % 4))},
    {.name = "OV_GetControllerBootVolumeNumber", .uses = kArea | kIndex, .refused = 65535,
     KV_CALL(OV_GetControllerBootVolumeNumber(c.cda, c.second % 4, c.index % 4))},
    {.name = "OV_GetControllerBackupPowerSourceInfo", .uses = kArea, .refused = 3,
     KV_CALL(OV_GetControllerBackupPowerSourceInfo(c.cda, c.out<uint16_t>()))},
    {.name = "OV_GetControllerGreenBackupInfo", .uses = kArea, .refused = 4,
     KV_CALL(OV_GetControllerGreenBackupInfo(c.cda, c.out<GREEN_BACKUP_INFO>()))},
    {.name = "OV_GetLogicalDriveHealth", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveHealth(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveLUCacheStatusInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveLUCacheStatusInfo(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveLUCacheDirtyLinesCount", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveLUCacheDirtyLinesCount(c.cda, c.index16()))},
    {.name = "OV_GetLogicalDriveSurfaceStatus", .uses = kArea | kIndex,
     KV_CALL(OV_GetLogicalDriveSurfaceStatus(c.cda, c.index16()))},
    {.name = "OV_IsLogicalDrivePresent", .uses = kArea | kIndex,
     KV_CALL(OV_IsLogicalDrivePresent(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveHealth", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveHealth(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveUnsupportedReasons", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveUnsupportedReasons(c.cda, c.index16()))},
    {.name = "OV_IsPhysicalDevicePresent", .uses = kArea | kIndex,
     KV_CALL(OV_IsPhysicalDevicePresent(c.cda, c.index16()))},
    {.name = "OV_IsPhysicalDrivePresent", .uses = kArea | kIndex,
     KV_CALL(OV_IsPhysicalDrivePresent(c.cda, c.index16()))},
    {.name = "OV_GetArrayStatusInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayStatusInfo(c.cda, c.index16()))},
    {.name = "OV_GetArrayHealth", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayHealth(c.cda, c.index16()))},
    {.name = "OV_GetArrayHealthRollup", .uses = kArea | kIndex,
     KV_CALL(OV_GetArrayHealthRollup(c.cda, c.index16()))},
    {.name = "OV_GetPhysicalDriveLastFailureReason", .uses = kArea | kIndex, .refused = 512,
     KV_CALL(OV_GetPhysicalDriveLastFailureReason(c.cda, c.index16()))},
    {.name = "OV_GetStorageEnclosureStatusInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetStorageEnclosureStatusInfo(c.cda, c.index))},
    {.name = "OV_GetLogicalDriveSurfaceAnalysisInfo", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_GetLogicalDriveSurfaceAnalysisInfo(c.cda, c.index16(), c.out<LD_SURFACE_ANALYSIS_INFO>()))},
    {.name = "OV_ResetSurfaceStatusInformation", .uses = kArea, KV_CALL([&] {
         // Called for its effect on the data area, as this row takes no value from it. The lambda
         // is there to turn the statement into an expression that gives a number.
         OV_ResetSurfaceStatusInformation(c.cda);
         // A constant, so this row cannot show a failure through its value; what it can show is
         // the state it leaves for the rows after it.
         return 0u;
     }())},

    // ---- Deferred drive firmware update
    {.name = "OV_CreateTarsk", .uses = kArea | kIndex,
     KV_CALL(heap(OV_CreateTarsk(c.cda, c.index, c.buffer, 40000, 7, 4096 + c.second % 32768)))},
    {.name = "OV_CanFlashDeferredPhysicalDrive", .uses = kArea | kIndex, .refused = 0x80,
     KV_CALL(OV_CanFlashDeferredPhysicalDrive(c.cda, c.index, 14, 32768, c.second))},
    {.name = "OV_FlashDeferredPhysicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_FlashDeferredPhysicalDrive(c.cda, c.index, 5, 0, c.buffer, c.size))},
    {.name = "_OV_SenseDeferredUpdateStatus", .uses = kArea | kIndex,
     KV_CALL(_OV_SenseDeferredUpdateStatus(c.cda, c.index, c.buffer))},
    {.name = "OV_GetPhysicalDriveDeferredFlashInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetPhysicalDriveDeferredFlashInfo(c.cda, c.index))},

    // ---- Immediate array operations, split mirrors and managed NVMe drives
    {.name = "OV_CanRemoveArraySpareDrive", .uses = kArea | kIndex,
     KV_CALL(OV_CanRemoveArraySpareDrive(c.cda, c.index16(), c.second16()))},
    {.name = "OV_RemoveArraySpareDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_RemoveArraySpareDrive(c.cda, c.index16(), c.second16()))},
    {.name = "OV_CanAddArraySpareDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanAddArraySpareDrive(c.cda, c.index16(), c.second & 3, c.second16()))},
    {.name = "OV_AddArraySpareDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_AddArraySpareDrive(c.cda, c.index16(), c.second & 3, c.second16()))},
    {.name = "OV_CanChangeArraySpareType", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanChangeArraySpareType(c.cda, c.index16(), c.second & 3))},
    {.name = "OV_ChangeArraySpareType", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_ChangeArraySpareType(c.cda, c.index16(), c.second & 3))},
    {.name = "OV_CanHealArrayWithPhysicalDrive", .uses = kArea | kIndex, .refused = 12,
     KV_CALL(OV_CanHealArrayWithPhysicalDrive(c.cda, c.index16(), c.second16()))},
    {.name = "OV_CanHealArray", .uses = kArea | kIndex, .refused = 15, KV_CALL([&] {
         // Two neighbouring drive numbers from one input: 5 gives 5 and 6. The sum is computed as
         // an int and cut back to 16 bits, so 65535 is followed by 0. Both are stored even when
         // the next line passes only one.
         uint16_t drives[2] = {c.second16(), static_cast<uint16_t>(c.second16() + 1)};
         // An odd second passes both drives and an even one passes the first. The count therefore
         // depends on the drive number itself: 5 asks for drives 5 and 6, and 4 asks for drive 4
         // alone. It does not exceed the two entries of the array.
         return OV_CanHealArray(c.cda, c.index16(), drives, c.second & 1 ? 2 : 1);
     }())},
    {.name = "OV_HealArrayWithLoginSafe", .uses = kArea | kIndex, KV_CALL([&] {
         // Built exactly as in the check row above, so for the same numbers the act is tried with
         // the drives that the check was asked about.
         uint16_t drives[2] = {c.second16(), static_cast<uint16_t>(c.second16() + 1)};
         // Bit 0 of second picks the count, as in the check, and bit 1 picks 1 or 0 for the
         // argument before the password. A second of 3 gives drives 3 and 4, a count of 2 and a 1;
         // a second of 4 gives drive 4, a count of 1 and a 0. The password length of 3 includes
         // the terminator.
         return OV_HealArrayWithLoginSafe(c.cda, c.index16(), drives, c.second & 1 ? 2 : 1, c.second & 2 ? 1 : 0,
                                          "pw", 3);
     }())},
    {.name = "OV_HealArray", .uses = kArea | kIndex, KV_CALL([&] {
         // A named variable is needed because the entry point takes the drives by address, and
         // second16() returns a value that has none.
         uint16_t drive = c.second16();
         // The variable is passed as an array of one, so the count has to stay at 1. Unlike the
         // Safe form above, this one takes neither a user nor a password.
         return OV_HealArray(c.cda, c.index16(), &drive, 1);
     }())},
    {.name = "OV_HealArrayWithLogin", .uses = kArea | kIndex, KV_CALL([&] {
         // The single drive again, held in a local so that its address can be passed to the call
         // below.
         uint16_t drive = c.second16();
         // The form with a login, given 0 and a null password. This covers the case without
         // credentials, while the Safe form above is called with a real text.
         return OV_HealArrayWithLogin(c.cda, c.index16(), &drive, 1, 0, nullptr);
     }())},
    {.name = "OV_CanCloseArrayGaps", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanCloseArrayGaps(c.cda, c.index16()))},
    {.name = "OV_CloseArrayGaps", .uses = kArea | kIndex, KV_CALL(OV_CloseArrayGaps(c.cda, c.index16()))},
    {.name = "OV_CanCreateArraySplitMirrorBackup", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanCreateArraySplitMirrorBackup(c.cda, c.index16()))},
    {.name = "OV_CreateArraySplitMirrorBackup", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_CreateArraySplitMirrorBackup(c.cda, c.index16()))},
    {.name = "OV_CanActivateArraySplitMirrorBackup", .uses = kArea | kIndex, .refused = 4,
     KV_CALL(OV_CanActivateArraySplitMirrorBackup(c.cda, c.index16()))},
    {.name = "OV_ActivateArraySplitMirrorBackup", .uses = kArea | kIndex,
     KV_CALL(OV_ActivateArraySplitMirrorBackup(c.cda, c.index16()))},
    {.name = "OV_CanJoinArraySplitMirror", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanJoinArraySplitMirror(c.cda, c.index16()))},
    {.name = "OV_JoinArraySplitMirror", .uses = kArea | kIndex,
     KV_CALL(OV_JoinArraySplitMirror(c.cda, c.index16(), c.second & 1 ? 240 : 241))},
    {.name = "OV_GetControllerManagedNVMeDrivesConfigForUpdate", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(managed_nvme_update(c))},

    // ---- Immediate encryption operations
    {.name = "OV_CanClearEncryptionConfigurationSafe", .uses = kArea,
     KV_CALL(OV_CanClearEncryptionConfigurationSafe(c.cda, "Master-Key-01", 14))},
    {.name = "OV_ClearEncryptionConfigurationSafe", .uses = kArea,
     KV_CALL(OV_ClearEncryptionConfigurationSafe(c.cda, "Master-Key-01", 14))},
    {.name = "OV_CanClearEncryptionConfiguration", .uses = kArea,
     KV_CALL(OV_CanClearEncryptionConfiguration(c.cda, nullptr))},
    {.name = "OV_ClearEncryptionConfiguration", .uses = kArea,
     KV_CALL(OV_ClearEncryptionConfiguration(c.cda, nullptr))},
    {.name = "OV_VerifyEncryptionPasswordSafe", .uses = kArea,
     KV_CALL(OV_VerifyEncryptionPasswordSafe(c.cda, c.second & 1, "Passw0rd!", 10))},
    {.name = "OV_VerifyEncryptionPassword", .uses = kArea,
     KV_CALL(OV_VerifyEncryptionPassword(c.cda, c.second, "Passw0rd!"))},
    {.name = "OV_CanRekeyControllerSafe", .uses = kArea,
     KV_CALL(OV_CanRekeyControllerSafe(c.cda, c.second & 1, "Passw0rd!", 10))},
    {.name = "OV_RekeyControllerSafe", .uses = kArea,
     KV_CALL(OV_RekeyControllerSafe(c.cda, c.second & 1, "Passw0rd!", 10))},
    {.name = "OV_CanRekeyController", .uses = kArea, KV_CALL(OV_CanRekeyController(c.cda, 0, nullptr))},
    {.name = "OV_RekeyController", .uses = kArea, KV_CALL(OV_RekeyController(c.cda, 0, "Passw0rd!"))},
    {.name = "OV_CanImportForeignEncryptionKeySafe", .uses = kArea,
     KV_CALL(OV_CanImportForeignEncryptionKeySafe(c.cda, "Foreign-Key-1", 14, c.second, "Passw0rd!", 10))},
    {.name = "OV_ImportForeignEncryptionKeySafe", .uses = kArea, .refused = 2,
     KV_CALL(OV_ImportForeignEncryptionKeySafe(c.cda, "Foreign-Key-1", 14, 0, nullptr, 0))},
    {.name = "OV_CanImportForeignEncryptionKey", .uses = kArea,
     KV_CALL(OV_CanImportForeignEncryptionKey(c.cda, nullptr, 0, nullptr))},
    {.name = "OV_ImportForeignEncryptionKey", .uses = kArea,
     KV_CALL(OV_ImportForeignEncryptionKey(c.cda, "Foreign-Key-1", 0, "Passw0rd!"))},
    {.name = "OV_CanResetEncryptionPasswordSafe", .uses = kArea,
     KV_CALL(OV_CanResetEncryptionPasswordSafe(c.cda, "an answer of sixteen", 21, "Passw0rd!", 10))},
    {.name = "OV_ResetEncryptionPasswordSafe", .uses = kArea,
     KV_CALL(OV_ResetEncryptionPasswordSafe(c.cda, "an answer of sixteen", 21, "Passw0rd!", 10))},
    {.name = "OV_CanResetEncryptionPassword", .uses = kArea,
     KV_CALL(OV_CanResetEncryptionPassword(c.cda, nullptr, nullptr))},
    {.name = "OV_ResetEncryptionPassword", .uses = kArea,
     KV_CALL(OV_ResetEncryptionPassword(c.cda, "an answer of sixteen", "Passw0rd!"))},
    {.name = "OV_CanRekeyEncryptionVolumeKeySafe", .uses = kArea | kIndex,
     KV_CALL(OV_CanRekeyEncryptionVolumeKeySafe(c.cda, c.index, c.second & 1, 0, "Passw0rd!", 10))},
    {.name = "OV_RekeyEncryptionVolumeKeySafe", .uses = kArea | kIndex,
     KV_CALL(OV_RekeyEncryptionVolumeKeySafe(c.cda, c.index, c.second & 1, 0, "Passw0rd!", 10))},
    {.name = "OV_CanRekeyEncryptionVolumeKey", .uses = kArea | kIndex,
     KV_CALL(OV_CanRekeyEncryptionVolumeKey(c.cda, c.index, 1, 1, nullptr))},
    {.name = "OV_RekeyEncryptionVolumeKey", .uses = kArea | kIndex,
     KV_CALL(OV_RekeyEncryptionVolumeKey(c.cda, c.index, 0, 0, "Passw0rd!"))},
    {.name = "OV_CanRekeyArrayEncryptionVolumeKeySafe", .uses = kArea | kIndex,
     KV_CALL(OV_CanRekeyArrayEncryptionVolumeKeySafe(c.cda, c.index, c.second & 1, 0, "Passw0rd!", 10))},
    {.name = "OV_RekeyArrayEncryptionVolumeKeySafe", .uses = kArea | kIndex,
     KV_CALL(OV_RekeyArrayEncryptionVolumeKeySafe(c.cda, c.index, c.second & 1, 0, "Passw0rd!", 10))},
    {.name = "OV_CanRekeyArrayEncryptionVolumeKey", .uses = kArea | kIndex,
     KV_CALL(OV_CanRekeyArrayEncryptionVolumeKey(c.cda, c.index, 1, 0, nullptr))},
    {.name = "OV_RekeyArrayEncryptionVolumeKey", .uses = kArea | kIndex,
     KV_CALL(OV_RekeyArrayEncryptionVolumeKey(c.cda, c.index, 1, 0, "Passw0rd!"))},
    {.name = "OV_CanRestoreLogicalDriveVolatileKeySafe", .uses = kArea | kIndex,
     KV_CALL(OV_CanRestoreLogicalDriveVolatileKeySafe(c.cda, c.index, c.second, "Passw0rd!", 10))},
    {.name = "OV_RestoreLogicalDriveVolatileKeySafe", .uses = kArea | kIndex,
     KV_CALL(OV_RestoreLogicalDriveVolatileKeySafe(c.cda, c.index, 0, "Passw0rd!", 10))},
    {.name = "OV_CanRestoreLogicalDriveVolatileKey", .uses = kArea | kIndex,
     KV_CALL(OV_CanRestoreLogicalDriveVolatileKey(c.cda, c.index, 0, nullptr))},
    {.name = "OV_RestoreLogicalDriveVolatileKey", .uses = kArea | kIndex,
     KV_CALL(OV_RestoreLogicalDriveVolatileKey(c.cda, c.index, 0, "Passw0rd!"))},
    {.name = "OV_CanRescanEncryptionRemoteKeys", .uses = kArea, KV_CALL(OV_CanRescanEncryptionRemoteKeys(c.cda))},
    {.name = "OV_RescanEncryptionRemoteKeys", .uses = kArea, KV_CALL(OV_RescanEncryptionRemoteKeys(c.cda))},
    {.name = "OV_CanCryptoEraseLogicalDriveSafe", .uses = kArea | kIndex,
     KV_CALL(OV_CanCryptoEraseLogicalDriveSafe(c.cda, c.index, c.second, "Passw0rd!", 10))},
    {.name = "OV_CryptoEraseLogicalDriveSafe", .uses = kArea | kIndex,
     KV_CALL(OV_CryptoEraseLogicalDriveSafe(c.cda, c.index, 0, "Passw0rd!", 10))},
    {.name = "OV_CanCryptoEraseLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_CanCryptoEraseLogicalDrive(c.cda, c.index, 0, nullptr))},
    {.name = "OV_CryptoEraseLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_CryptoEraseLogicalDrive(c.cda, c.index, 0, "Passw0rd!"))},
    {.name = "OV_CanUnlockController", .uses = kArea,
     KV_CALL(OV_CanUnlockController(c.cda, "Boot-Passw0rd", c.second % 40))},
    {.name = "OV_DoUnlockController", .uses = kArea, KV_CALL(OV_DoUnlockController(c.cda, "Boot-Passw0rd", 13))},

    // ---- managed SED settings and drive operations
    {.name = "OV_CheckSEDEncryptionMasterKey", .uses = kArea, .refused = 128,
     KV_CALL(OV_CheckSEDEncryptionMasterKey(c.cda, c.second % 4, kSEDKey, c.second % 40))},
    {.name = "OV_CheckSEDEncryptionMasterKeyIdentifier", .uses = kArea, .refused = 1,
     KV_CALL(OV_CheckSEDEncryptionMasterKeyIdentifier(c.cda, c.second % 4, "KEY-ID", c.second % 300))},
    {.name = "OV_CheckSEDEncryptionAdapterPassword", .uses = kArea, .refused = 8,
     KV_CALL(OV_CheckSEDEncryptionAdapterPassword(c.cda, kSEDPassword, c.second % 40))},
    {.name = "OV_GetControllerSEDEncryptionInfoForUpdate", .uses = kArea, .refused = 1, KV_CALL(sed_settings(c))},
    {.name = "OV_GetSEDEncryptionDefaultMasterKeyIdentifier", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetSEDEncryptionDefaultMasterKeyIdentifier(c.cda, c.out<char>(), c.second % 64))},
    {.name = "_OV_ControllerHasOwnedSED", .uses = kArea, KV_CALL(_OV_ControllerHasOwnedSED(c.cda))},
    {.name = "_OV_ControllerHasSEDEnabledLD", .uses = kArea, KV_CALL(_OV_ControllerHasSEDEnabledLD(c.cda))},
    {.name = "_OV_DisableControllerSEDEncryption", .uses = kArea, KV_CALL(_OV_DisableControllerSEDEncryption(c.cda))},
    {.name = "OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(sed_selection(c, OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate,
                           OV_DoPhysicalDriveSEDEncryptionTakeOwnership,
                           OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo,
                           OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate))},
    {.name = "OV_GetPhysicalDriveSEDEncryptionRevertForUpdate", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(sed_selection(c, OV_GetPhysicalDriveSEDEncryptionRevertForUpdate, OV_DoPhysicalDriveSEDEncryptionRevert,
                           OV_UpdatePhysicalDriveSEDEncryptionRevertInfo,
                           OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate))},
    {.name = "OV_GetPhysicalDriveSEDEncryptionImportForUpdate", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(sed_import(c))},
    {.name = "OV_CanImportControllerForeignSED", .uses = kArea, .refused = 1,
     KV_CALL(OV_CanImportControllerForeignSED(c.cda, kSEDKey, c.second % 40, kSEDIdentifier, c.second % 36))},
    {.name = "OV_DoImportControllerForeignSED", .uses = kArea, .refused = 2,
     KV_CALL(OV_DoImportControllerForeignSED(c.cda, kSEDKey, 13, "ID", 3))},
    {.name = "OV_CanRevertPhysicalDriveSEDEncryptionPSID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanRevertPhysicalDriveSEDEncryptionPSID(c.cda, c.index, "ABCDEFGH12345678", c.second % 40))},
    {.name = "OV_DoRevertPhysicalDriveSEDEncryptionPSID", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_DoRevertPhysicalDriveSEDEncryptionPSID(c.cda, c.index, "ABCDEFGH12345678", 17))},
    {.name = "OV_CanUnlockControllerWithSEDEncryption", .uses = kArea, .refused = 2,
     KV_CALL(OV_CanUnlockControllerWithSEDEncryption(c.cda, kSEDPassword, c.second % 40))},
    {.name = "OV_DoUnlockControllerWithSEDEncryption", .uses = kArea,
     KV_CALL(OV_DoUnlockControllerWithSEDEncryption(c.cda, kSEDPassword, 10))},
    {.name = "OV_CanImportForeignSEDArray", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanImportForeignSEDArray(c.cda, c.index, kSEDKey, c.second % 40, kSEDIdentifier, c.second % 36))},
    {.name = "OV_DoImportForeignSEDArray", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_DoImportForeignSEDArray(c.cda, c.index, kSEDKey, 13, nullptr, 0))},
    {.name = "_OV_PhysicalDriveIsImportableForeignSED", .uses = kArea | kIndex,
     KV_CALL(_OV_PhysicalDriveIsImportableForeignSED(c.cda, c.index))},

    // ---- connector settings and immediate controller operations (second: rate, mode, value or slot)
    {.name = "OV_CanSetConnectorMaxPhyRate", .uses = kArea | kIndex,
     KV_CALL(OV_CanSetConnectorMaxPhyRate(c.cda, c.index16(), c.second8()))},
    {.name = "OV_SetConnectorMaxPhyRate", .uses = kArea | kIndex,
     KV_CALL(OV_SetConnectorMaxPhyRate(c.cda, c.index16(), c.second8()))},
    {.name = "OV_CanSetConnectorMaxPCIeRate", .uses = kArea | kIndex,
     KV_CALL(OV_CanSetConnectorMaxPCIeRate(c.cda, c.index16(), c.second8()))},
    {.name = "OV_SetConnectorMaxPCIeRate", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetConnectorMaxPCIeRate(c.cda, c.index16(), c.second8()))},
    {.name = "OV_CanSetConnectorMode", .uses = kArea | kIndex, KV_CALL([&] {
         // Three entries, of which the first varies and the other two are 0 and 1. An index of 0
         // or 1 therefore puts the same connector in the list twice once the count is large
         // enough, which is a case of its own for the check.
         const uint16_t list[] = {c.index16(), 0, 1};
         // The count runs from 1 to 3 and so stays within the array. second also gives the mode,
         // so the two move together: a second of 5 asks for mode 5 on 1 + 2 = 3 connectors, one of
         // 6 for mode 6 on a single connector.
         return OV_CanSetConnectorMode(c.cda, c.second8(), list, static_cast<uint8_t>(1 + c.second % 3));
     }())},
    {.name = "OV_DoSetConnectorMode", .uses = kArea | kIndex, KV_CALL([&] {
         // One entry shorter than the list of the check row, so the count below is limited to 2.
         // An index of 1 makes both entries equal.
         const uint16_t list[] = {c.index16(), 1};
         // The divisor matches the two entries of the array: an even second passes one connector
         // and an odd second passes both. Adding an entry above does no harm, but removing one
         // would need a smaller divisor here.
         return OV_DoSetConnectorMode(c.cda, c.second8(), list, static_cast<uint8_t>(1 + c.second % 2));
     }())},
    {.name = "OV_CanChangeConnectorMode", .uses = kArea | kIndex,
     KV_CALL(OV_CanChangeConnectorMode(c.cda, c.index16(), c.second8()))},
    {.name = "OV_DoChangeConnectorMode", .uses = kArea | kIndex,
     KV_CALL(OV_DoChangeConnectorMode(c.cda, c.index16(), c.second8()))},
    // The copy for update with every edit on it, written and freed.
    {.name = "OV_GetConnectorDiscoveryConfigurationInfoForUpdate", .uses = kArea | kIndex, .refused = 3,
     KV_CALL([&] {
         // An untyped pointer, since the copy is opaque to its users: it is made, edited, written
         // and destroyed through functions alone. Null gives the calls below a defined value if no
         // copy is made.
         void* info = nullptr;
         // The code decides at the end which value the row returns. It is not tested here, so the
         // edits below are also tried after a failure, with whatever is in info.
         const uint32_t got = OV_GetConnectorDiscoveryConfigurationInfoForUpdate(c.cda, &info);
         // Collects the answers of the edits, so that a change in one of them shows in the row's
         // value. It begins with the code of the first call, which is 0 whenever the sum is
         // returned.
         uint32_t sum = got;
         // The check comes just before the act that it belongs to, with the same connector and
         // value. Its answer goes into the sum but does not decide whether the act is tried.
         sum += OV_CanChangeConnectorDiscoveryProtocol(info, c.index16(), c.second8());
         // Changes the copy, not the controller; the change takes effect at the earliest with the
         // update call further down.
         sum += OV_DoChangeConnectorDiscoveryProtocol(info, c.index16(), c.second8());
         // A second pair of check and act, on the copy that the protocol edit has already been
         // through. The value is the same low byte of second, now meant as a count.
         sum += OV_CanChangeConnectorDirectAttachTargetCount(info, c.index16(), c.second8());
         // The last edit. With answers of 0, 0, 2 and 2 from the four calls the sum is 4; as it is
         // a plain sum, different sets of answers can give the same number.
         sum += OV_DoChangeConnectorDirectAttachTargetCount(info, c.index16(), c.second8());
         // Writes the copy after the four edits. The result is neither added to the sum nor
         // returned, so a failed write does not show in this row.
         OV_UpdateConnectorDiscoveryConfigurationInfo(info);
         // Follows the write, which still needs the copy, and runs whatever the earlier calls
         // answered, so that the copy is not left behind.
         OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(info);
         // After a failure the first call's code is returned alone. Returning the sum there would
         // mix in the answers of edits made without a copy, and the code could no longer equal the
         // refused value of 3.
         return got == 0 ? sum : got;
     }())},
    {.name = "OV_ResetConnectorDiscoveryConfiguration", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_ResetConnectorDiscoveryConfiguration(c.cda, c.index16()))},
    {.name = "OV_CanClearConfiguration", .uses = kArea | kIndex,
     KV_CALL(OV_CanClearConfiguration(c.cda, c.index))},
    {.name = "OV_CanClearConfigurationEx", .uses = kArea | kIndex,
     KV_CALL(OV_CanClearConfigurationEx(c.cda, c.index))},
    {.name = "OV_DoClearConfiguration", .uses = kArea | kIndex,
     KV_CALL(OV_DoClearConfiguration(c.cda, c.index))},
    {.name = "OV_DoClearConfigurationEx", .uses = kArea | kIndex,
     KV_CALL(OV_DoClearConfigurationEx(c.cda, c.index))},
    {.name = "OV_CanSetBootableVolume", .uses = kArea | kIndex,
     KV_CALL(OV_CanSetBootableVolume(c.cda, c.second % 5, c.second % 4, c.index16()))},
    {.name = "OV_DoSetBootableVolume", .uses = kArea | kIndex,
     KV_CALL(OV_DoSetBootableVolume(c.cda, c.second % 5, c.second % 4, c.index16()))},
    {.name = "OV_CanClearBootableVolume", .uses = kArea | kIndex,
     KV_CALL(OV_CanClearBootableVolume(c.cda, c.index))},
    {.name = "OV_DoClearBootableVolume", .uses = kArea | kIndex,
     KV_CALL(OV_DoClearBootableVolume(c.cda, c.index))},
    {.name = "_OV_ClearBootVolume", .uses = kArea | kIndex,
     KV_CALL(_OV_ClearBootVolume(c.cda, c.second % 4, c.index16()))},
    {.name = "OV_CanChangeControllerMode", .uses = kArea | kIndex,
     KV_CALL(OV_CanChangeControllerMode(c.cda, c.index))},
    {.name = "OV_DoChangeControllerMode", .uses = kArea | kIndex,
     KV_CALL(OV_DoChangeControllerMode(c.cda, c.index))},
    {.name = "OV_CanChangePowerMode", .uses = kArea | kIndex, KV_CALL(OV_CanChangePowerMode(c.cda, c.index))},
    {.name = "OV_DoChangePowerMode", .uses = kArea | kIndex, KV_CALL(OV_DoChangePowerMode(c.cda, c.index))},
    {.name = "OV_SetControllerTime", .uses = kArea | kIndex,
     KV_CALL(OV_SetControllerTime(c.cda, c.index == 0xFFFF ? -1 : int64_t{1735786800} + c.index))},
    {.name = "OV_CanSetControllerI2CAddress", .uses = kArea | kIndex,
     KV_CALL(OV_CanSetControllerI2CAddress(c.cda, c.index))},
    {.name = "OV_SetControllerI2CAddress", .uses = kArea | kIndex,
     KV_CALL(OV_SetControllerI2CAddress(c.cda, c.index))},
    {.name = "OV_CanChangeControllerOOBConfiguration", .uses = kArea | kIndex, KV_CALL([&] {
         // Two bytes vary with the row's numbers, the other two are fixed. The array has four
         // bytes because that is what this row passes as a whole configuration; its address is
         // handed over on the next line.
         const uint8_t request[4] = {c.index8(), c.second8(), 0x40, 0};
         // An index of 0xFFFF stands for the case without a request and passes null. That value is
         // one of kIndexes. For other indexes the request carries the low byte of index, so 0x0100
         // and 0 would send the same bytes.
         return OV_CanChangeControllerOOBConfiguration(c.cda, c.index == 0xFFFF ? nullptr : request);
     }())},
    {.name = "OV_DoChangeControllerOOBConfiguration", .uses = kArea | kIndex, KV_CALL([&] {
         // The same four bytes as in the check row, so that for equal numbers the act receives the
         // configuration that the check was asked about. Here the array is not const.
         uint8_t request[4] = {c.index8(), c.second8(), 0x40, 0};
         // Keeps the convention of the check row, with 0xFFFF passing null. Changing it in one row
         // alone would make the two rows ask about different things for that index.
         return OV_DoChangeControllerOOBConfiguration(c.cda, c.index == 0xFFFF ? nullptr : request);
     }())},
    {.name = "OV_CanSetControllerOSBootableDriveCount", .uses = kArea | kIndex,
     KV_CALL(OV_CanSetControllerOSBootableDriveCount(c.cda, c.index))},
    {.name = "OV_SetControllerOSBootableDriveCount", .uses = kArea | kIndex,
     KV_CALL(OV_SetControllerOSBootableDriveCount(c.cda, c.index))},
    {.name = "OV_CanSetControllerExpanderMinimumScanDuration", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanSetControllerExpanderMinimumScanDuration(c.cda, c.index))},
    {.name = "OV_SetControllerExpanderMinimumScanDuration", .uses = kArea | kIndex,
     KV_CALL(OV_SetControllerExpanderMinimumScanDuration(c.cda, c.index))},
    {.name = "OV_CanChangeControllerPCIeOrdering", .uses = kArea | kIndex,
     KV_CALL(OV_CanChangeControllerPCIeOrdering(c.cda, c.index))},
    {.name = "OV_DoChangeControllerPCIeOrdering", .uses = kArea | kIndex,
     KV_CALL(OV_DoChangeControllerPCIeOrdering(c.cda, c.index))},
    {.name = "OV_CanSetControllerMaxReadRequestSize", .uses = kArea | kIndex,
     KV_CALL(OV_CanSetControllerMaxReadRequestSize(c.cda, c.index))},
    {.name = "OV_SetControllerMaxReadRequestSize", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_SetControllerMaxReadRequestSize(c.cda, c.index))},
    {.name = "OV_CanSetControllerPersistentEventLogPolicy", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanSetControllerPersistentEventLogPolicy(c.cda, c.index))},
    {.name = "OV_SetControllerPersistentEventLogPolicy", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetControllerPersistentEventLogPolicy(c.cda, c.index))},
    {.name = "OV_CanChangeControllerUEFIDriverHealthReporting", .uses = kArea | kIndex,
     KV_CALL(OV_CanChangeControllerUEFIDriverHealthReporting(c.cda, c.index))},
    {.name = "OV_DoChangeControllerUEFIDriverHealthReporting", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_DoChangeControllerUEFIDriverHealthReporting(c.cda, c.index))},
    {.name = "OV_CanSetControllerSparesSpinPolicy", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanSetControllerSparesSpinPolicy(c.cda, c.index))},
    {.name = "OV_SetControllerSparesSpinPolicy", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetControllerSparesSpinPolicy(c.cda, c.index))},
    {.name = "OV_CanSetControllerSPDMInvalidateCertificateSlot", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanSetControllerSPDMInvalidateCertificateSlot(c.cda, c.index))},
    {.name = "OV_SetControllerSPDMInvalidateCertificateSlot", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetControllerSPDMInvalidateCertificateSlot(c.cda, c.index))},
    {.name = "OV_CanSetControllerSPDMCertificateChain", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanSetControllerSPDMCertificateChain(c.cda, c.second % 9, c.buffer, c.index))},
    {.name = "OV_SetControllerSPDMCertificateChain", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetControllerSPDMCertificateChain(c.cda, c.second % 9, c.buffer, c.index % (c.size + 1)))},
    // ---- editable configuration: the copy made once and left for the rows after it
    {.name = "OV_CanCreateEditableConfiguration", .uses = kArea,
     KV_CALL(OV_CanCreateEditableConfiguration(c.cda))},
    {.name = "OV_CreateEditableConfiguration", .uses = kArea,
     KV_CALL(OV_CreateEditableConfiguration(c.cda))},
    {.name = "_OV_CreateEditableConfiguration", .uses = kArea | kIndex,
     KV_CALL(_OV_CreateEditableConfiguration(c.cda, c.index))},
    // A copy of the host's own (in a block larger than any copy), filled and freed.
    {.name = "_OV_PopulateEditableConfiguration", .uses = kArea, KV_CALL([&] {
         // A separate block, so that filling it leaves the editable copy attached to the data area
         // alone. The size of 65536 bytes is repeated in the memset below and has to be changed in
         // both places.
         void* block = _OV_malloc(64 * 1024, __FILE__, __LINE__);
         // Without memory there is nothing to fill or free. The literal is unsigned so that its
         // type agrees with the code returned at the end; a lambda with two return statements
         // needs both to have the same type.
         if (!block) return 0u;
         // Clears the whole block and not just the size of the structure, so that members which
         // the filling call reads or leaves out, and any data beyond them, start from zero.
         std::memset(block, 0, 64 * 1024);
         // Gives the block its type for the two calls below. No object is constructed here, so the
         // zero bytes written above are the initial state of the copy.
         EDITABLE_CONFIGURATION* copy = static_cast<EDITABLE_CONFIGURATION*>(block);
         // Without a refresh, so that the rows after it find the area as they would.
         const uint32_t filled = _OV_PopulateEditableConfiguration(c.cda, copy, 0);
         // Takes the copy's typed pointer, which has the same address as the block. The row makes
         // no release call of its own after this one, so an additional _OV_free of the block would
         // have to be weighed against what this call does.
         _OV_FreeEditableConfiguration(copy);
         // Kept in a local because the copy is freed between the filling and the return. It is a
         // number and does not refer to the copy.
         return filled;
     }())},
    {.name = "OV_GetEditableConfigurationCommitErrors", .uses = kArea,
     KV_CALL(OV_GetEditableConfigurationCommitErrors(c.cda))},
    {.name = "OV_DebugLogEditableConfiguration", .uses = kArea | kIndex, KV_CALL([&] {
         // Passes index as the second argument and takes no result. The output goes to the log, so
         // this row is there for the walk over the configuration that the call makes.
         OV_DebugLogEditableConfiguration(c.cda, c.index);
         // Gives the lambda a value, which the call above does not supply. The row's value is thus
         // the same for each index.
         return 0u;
     }())},
    {.name = "OV_GetEncryptionRecoveryQuestion", .uses = kArea, .refused = 1,
     KV_CALL(OV_GetEncryptionRecoveryQuestion(c.cda, c.out<char>(), c.size))},
    {.name = "_OV_GetArrayCommonSEDType", .uses = kArea | kIndex,
     KV_CALL(_OV_GetArrayCommonSEDType(c.cda, c.index16()))},
    {.name = "_OV_GetEditableArrayCommonSEDType", .uses = kArea | kIndex,
     KV_CALL(_OV_GetEditableArrayCommonSEDType(c.cda, c.index16()))},
    {.name = "OV_EnumerateEditableArrays", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableArrays(c.cda, c.previous))},
    {.name = "OV_EnumerateEditableArrayDataDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableArrayDataDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_EnumerateEditableArraySpareDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableArraySpareDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_EnumerateEditableArrayLogicalDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableArrayLogicalDrives(c.cda, c.index16(), c.previous))},
    {.name = "_OV_EditableArrayLogicalDriveAt", .uses = kArea | kIndex, .refused = 0xFFFFFFFF,
     KV_CALL(_OV_EditableArrayLogicalDriveAt(c.cda, c.index, c.second))},
    {.name = "OV_CanEnableEditableArraySEDEncryption", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_CanEnableEditableArraySEDEncryption(c.cda, c.index))},
    {.name = "OV_DoEnableEditableArraySEDEncryption", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_DoEnableEditableArraySEDEncryption(c.cda, c.index))},
    {.name = "OV_EnumerateEditableArrayLogicalDrivesByOffset", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableArrayLogicalDrivesByOffset(c.cda, c.index16(), c.previous))},
    {.name = "OV_rEnumerateEditableArrayLogicalDrivesByOffset", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_rEnumerateEditableArrayLogicalDrivesByOffset(c.cda, c.index16(), c.previous))},
    {.name = "OV_EnumerateArrayLogicalDrivesByOffset", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateArrayLogicalDrivesByOffset(c.cda, c.index16(), c.previous))},
    {.name = "OV_rEnumerateArrayLogicalDrivesByOffset", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_rEnumerateArrayLogicalDrivesByOffset(c.cda, c.index16(), c.previous))},
    {.name = "OV_GetNextEditableLogicalDriveAlignedOffset", .uses = kArea | kIndex,
     KV_CALL(OV_GetNextEditableLogicalDriveAlignedOffset(c.cda, c.index16(), 0))},
    {.name = "OV_GetEditableArrayNextLogicalDriveOffset", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableArrayNextLogicalDriveOffset(c.cda, c.index16()))},
    {.name = "OV_GetEditableArrayFlags", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableArrayFlags(c.cda, c.index16()))},
    {.name = "_OV_GetEditableArrayQueuedTransformations", .uses = kArea | kIndex,
     KV_CALL(_OV_GetEditableArrayQueuedTransformations(c.cda, c.index16()))},
    {.name = "_OV_IsSSDArray", .uses = kArea,
     KV_CALL(_OV_IsSSDArray(c.cda, nullptr))},
    {.name = "OV_GetEditableLogicalDriveStripSizeRange", .uses = kArea | kIndex, .refused = 2, KV_CALL([&] {
         // Three outputs in one declaration, each a single byte. They start at zero, so they are
         // defined even when the call turns the drive down and stores nothing.
         uint8_t low = 0, high = 0, preset = 0;
         // Returns the code and lets the three values go, so a changed range of sizes would not
         // show here. The separate variables matter all the same: each output has an address of
         // its own, and none overwrites another.
         return OV_GetEditableLogicalDriveStripSizeRange(c.cda, c.index16(), &low, &high, &preset);
     }())},
    {.name = "OV_GetEditableArrayParityGroupCountValues", .uses = kArea | kIndex, .refused = 2, KV_CALL([&] {
         // count goes in as the room in values, so the 16 and the array size have to be changed
         // together. values itself is not initialised, and is not read by this row afterwards;
         // first receives a single value.
         uint8_t count = 16, values[16], first = 0;
         // The code alone is the row's value. count is passed by address and may come back
         // changed, which is why it is a variable and not a literal.
         return OV_GetEditableArrayParityGroupCountValues(c.cda, c.index16(), c.second8(), &count, values, &first);
     }())},
    {.name = "OV_GetEditableLogicalDriveRAIDInfo", .uses = kArea | kIndex, .refused = 255,
     KV_CALL(OV_GetEditableLogicalDriveRAIDInfo(c.cda, c.index16()))},
    {.name = "OV_EnumerateEditableLogicalDrives", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableLogicalDrives(c.cda, c.previous))},
    {.name = "_OV_GetAvailableEditableLUCacheLines", .uses = kArea | kIndex,
     KV_CALL(_OV_GetAvailableEditableLUCacheLines(c.cda, c.index8(), c.second))},
    {.name = "OV_GetEditableArrayStatusInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableArrayStatusInfo(c.cda, c.index16()))},
    {.name = "_OV_EditableArrayHasFailedSEDLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(_OV_EditableArrayHasFailedSEDLogicalDrive(c.cda, c.index16()))},
    {.name = "_OV_EditableArrayHasLockedSEDPhysicalDrive", .uses = kArea | kIndex,
     KV_CALL(_OV_EditableArrayHasLockedSEDPhysicalDrive(c.cda, c.index16()))},
    {.name = "OV_GetEditableArrayPhysicalDriveCounts", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableArrayPhysicalDriveCounts(c.cda, c.index16()))},
    // ---- transformations of editable logical drives and the commit's checks
    {.name = "_OV_GetLogicalDriveLayout", .uses = kArea | kIndex, KV_CALL([&] {
         // The layout is written over the start of the scratch buffer, taken as a settings
         // structure. Unlike the check row further down, no local structure is used, since nothing
         // is done with the result.
         _OV_GetLogicalDriveLayout(c.cda, c.index16(), c.out<LOGICAL_DRIVE_TRANSFORMATION_SETTINGS>());
         // Stands in for a result, as the layout goes out through the pointer and this row returns
         // none. The buffer is left as the call filled it.
         return 0u;
     }())},
    {.name = "_OV_InitializeLogicalDriveTransformationSettings", .uses = kArea | kIndex,
     KV_CALL(_OV_InitializeLogicalDriveTransformationSettings(c.cda, c.index16(),
                                                              c.out<LOGICAL_DRIVE_TRANSFORMATION_SETTINGS>()))},
    {.name = "_OV_CanTransformLogicalDrive", .uses = kArea | kIndex, .refused = 6, KV_CALL([&] {
         // Declared without initial values; the call on the next line is given the structure
         // before anything else uses it. The order of these lines therefore matters.
         LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s;
         // Starts from the settings of the drive as it is, so that the check below is asked about
         // a change of one setting and not about a structure of made-up values. The code of this
         // call is not looked at.
         _OV_InitializeLogicalDriveTransformationSettings(c.cda, c.index16(), &s);
         // The single change asked for. It must come after the initialising call, which would
         // otherwise overwrite it. second is taken as a number of blocks and not rounded, so sizes
         // that are no power of two are tried too.
         s.strip_size_blocks = c.second;
         // Asks about the same drive that the settings were taken from. The structure is local and
         // passed by address, so it is gone once the answer has been returned.
         return _OV_CanTransformLogicalDrive(c.cda, c.index16(), &s);
     }())},
    {.name = "_OV_IsLogicalDriveTransformable", .uses = kArea | kIndex, .refused = 6,
     KV_CALL(_OV_IsLogicalDriveTransformable(c.cda, c.index16()))},
    {.name = "_OV_GetEditableLogicalDriveTransformationQueueCount", .uses = kArea,
     KV_CALL(_OV_GetEditableLogicalDriveTransformationQueueCount(c.cda))},
    {.name = "_OV_RefreshEditableLogicalDriveTransformationFlags", .uses = kArea, .refused = 0xFFFF,
     KV_CALL(_OV_RefreshEditableLogicalDriveTransformationFlags(c.cda))},
    {.name = "_OV_RefreshEditableControllerBootVolumes", .uses = kArea,
     KV_CALL(_OV_RefreshEditableControllerBootVolumes(c.cda))},
    {.name = "_OV_CanCommitEditableConfiguration", .uses = kArea, .refused = 2,
     KV_CALL(_OV_CanCommitEditableConfiguration(c.cda))},
    {.name = "OV_CanCommitEditableConfiguration", .uses = kArea, .refused = 2,
     KV_CALL(OV_CanCommitEditableConfiguration(c.cda))},
    {.name = "OV_CanCommitEncryptedEditableConfigurationSafe", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanCommitEncryptedEditableConfigurationSafe(c.cda, c.index, "Officer1!Pass", 14))},
    {.name = "OV_CanCommitEncryptedEditableConfiguration", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanCommitEncryptedEditableConfiguration(c.cda, c.index, "Officer1!Pass"))},
    // (end of the transformation and commit rows)
    // array changes of the working copy
    {.name = "OV_GetEditableArraySpareType", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableArraySpareType(c.cda, c.index16()))},
    {.name = "OV_CanCreateEditableArray", .uses = kArea, .refused = 2, KV_CALL(OV_CanCreateEditableArray(c.cda))},
    {.name = "OV_CanCreateEditableLUCacheArray", .uses = kArea, .refused = 2,
     KV_CALL(OV_CanCreateEditableLUCacheArray(c.cda))},
    {.name = "OV_GetEditableArraySize", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableArraySize(c.cda, c.index16(), c.second))},
    {.name = "OV_CanDeleteEditableArray", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanDeleteEditableArray(c.cda, c.index16()))},
    {.name = "OV_CanAddEditableArraySpareDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanAddEditableArraySpareDrive(c.cda, c.index16(), c.second % 4, c.index16()))},
    {.name = "OV_CanRemoveEditableArraySpareDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanRemoveEditableArraySpareDrive(c.cda, c.index16(), c.second16()))},
    {.name = "OV_EnumerateEditableArrayAddablePhysicalDrives", .uses = kArea | kIndex | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditableArrayAddablePhysicalDrives(c.cda, c.index16(), c.previous))},
    {.name = "OV_CanSetEditableArrayIOBypass", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableArrayIOBypass(c.cda, c.index16(), c.second & 1))},
    {.name = "OV_CanAddEditableArrayDataDrives", .uses = kArea | kIndex, .refused = 2, KV_CALL([&] {
         // The drive numbers come from both inputs, and index also names the array on the next
         // line. An index of 3 with a second of 7 asks whether drives 3 and 7 can be added to
         // array 3; equal numbers put one drive in the list twice.
         uint16_t drives[] = {c.index16(), c.second16()};
         // The literal 2 is the length of the array above and has to follow it. The last argument
         // is the low byte of second, so it moves together with the second drive's number.
         return OV_CanAddEditableArrayDataDrives(c.cda, c.index16(), drives, 2, c.second8());
     }())},
    {.name = "OV_CanRemoveEditableArrayDataDrives", .uses = kArea | kIndex, .refused = 2, KV_CALL([&] {
         // A list of one. It is an array, although a plain variable would do, so that it can be
         // passed in the same way as the list of the addition check.
         uint16_t drives[] = {c.second16()};
         // Takes the array from index and the drive from second, so that the two can be varied
         // separately, which the addition check above allows for its second drive only.
         return OV_CanRemoveEditableArrayDataDrives(c.cda, c.index16(), drives, 1, c.second8());
     }())},
    {.name = "OV_CanSwapEditableArrayDataDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSwapEditableArrayDataDrive(c.cda, c.index16(), c.second16(), c.index16()))},
    // The acts after the checks, so that the checks see the copy as made.
    {.name = "OV_SetEditableArrayIOBypass", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableArrayIOBypass(c.cda, c.index16(), c.second & 1))},
    {.name = "OV_AddEditableArraySpareDrive", .uses = kArea | kIndex,
     KV_CALL(OV_AddEditableArraySpareDrive(c.cda, c.index16(), c.second % 4, c.second16()))},
    {.name = "OV_RemoveEditableArraySpareDrive", .uses = kArea | kIndex,
     KV_CALL(OV_RemoveEditableArraySpareDrive(c.cda, c.index16(), c.second16()))},
    {.name = "OV_SwapEditableArrayDataDrive", .uses = kArea | kIndex,
     KV_CALL(OV_SwapEditableArrayDataDrive(c.cda, c.index16(), c.second16(), c.index16()))},
    {.name = "OV_AddEditableArrayDataDrives", .uses = kArea | kIndex, KV_CALL([&] {
         // One drive here, where the check row passes two, and it is the one from second. The act
         // is thus not asked with exactly the list that the check was asked about.
         uint16_t drives[] = {c.second16()};
         // Changes the working copy, so the rows after it meet a copy with the drive added if the
         // call succeeds. This is why it stands below the checks.
         return OV_AddEditableArrayDataDrives(c.cda, c.index16(), drives, 1, c.second8());
     }())},
    {.name = "OV_RemoveEditableArrayDataDrives", .uses = kArea | kIndex, KV_CALL([&] {
         // Has the same form as the addition just above: for the same numbers, the drive named
         // here is the one that the addition was asked to add.
         uint16_t drives[] = {c.second16()};
         // Follows the addition row in the table, with the same array, drive and last argument. If
         // the rows run in table order with the same numbers, the removal finds the drive that was
         // added.
         return OV_RemoveEditableArrayDataDrives(c.cda, c.index16(), drives, 1, c.second8());
     }())},
    {.name = "OV_CreateEditableArray", .uses = kArea, .refused = 0xFFFF, KV_CALL(OV_CreateEditableArray(c.cda))},
    {.name = "OV_CreateEditableLUCacheArray", .uses = kArea, .refused = 0xFFFF,
     KV_CALL(OV_CreateEditableLUCacheArray(c.cda))},
    {.name = "OV_DeleteEditableArray", .uses = kArea | kIndex, KV_CALL(OV_DeleteEditableArray(c.cda, c.index16()))},
    // (end of the array changes)
    // ---- editable physical drives and the configuration data of one drive
    {.name = "OV_GetEditablePhysicalDriveUsageInfo", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditablePhysicalDriveUsageInfo(c.cda, c.index16()))},
    {.name = "OV_EnumerateEditablePhysicalDrives", .uses = kArea | kWalk, .refused = 0xFFFF,
     KV_CALL(OV_EnumerateEditablePhysicalDrives(c.cda, c.previous))},
    {.name = "OV_CanClearPhysicalDriveCCM", .uses = kArea | kIndex,
     KV_CALL(OV_CanClearPhysicalDriveCCM(c.cda, c.index16()))},
    {.name = "OV_ClearPhysicalDriveCCM", .uses = kArea | kIndex,
     KV_CALL(OV_ClearPhysicalDriveCCM(c.cda, c.index16()))},
    // ---- editable logical drives: getters and checks, then the acts
    {.name = "OV_GetEditableLogicalDriveType", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableLogicalDriveType(c.cda, c.index16()))},
    {.name = "OV_GetEditableLogicalDriveFlags", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableLogicalDriveFlags(c.cda, c.index16()))},
    {.name = "OV_GetEditableLogicalDriveArray", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetEditableLogicalDriveArray(c.cda, c.index16()))},
    {.name = "OV_GetEditableLogicalDriveSize", .uses = kArea | kIndex, .refused = 2, KV_CALL([&] {
         // The size is 64 bits wide and comes back through this variable, so that the return value
         // is free for the code. It starts at zero for the case in which nothing is stored.
         uint64_t value = 0;
         // second selects what is asked for and is passed without a limit, so selectors that do
         // not exist are tried too. The size itself is dropped and the code becomes the row's
         // value.
         return OV_GetEditableLogicalDriveSize(c.cda, c.index16(), c.second, &value);
     }())},
    {.name = "OV_GetEditableLogicalDriveAccelerator", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableLogicalDriveAccelerator(c.cda, c.index16()))},
    {.name = "OV_GetEditableLogicalDriveLabel", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_GetEditableLogicalDriveLabel(c.cda, c.index16(), c.out<char>(), c.size))},
    {.name = "OV_GetEditableLogicalDriveLUCacheNumber", .uses = kArea | kIndex, .refused = 0xFFFF,
     KV_CALL(OV_GetEditableLogicalDriveLUCacheNumber(c.cda, c.index16()))},
    {.name = "OV_GetEditableLogicalDriveLUCacheWritePolicy", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableLogicalDriveLUCacheWritePolicy(c.cda, c.index16()))},
    {.name = "OV_GetEditableLogicalDriveLUCacheLineSize", .uses = kArea | kIndex,
     KV_CALL(OV_GetEditableLogicalDriveLUCacheLineSize(c.cda, c.index16()))},
    {.name = "OV_CanCreateEditableLogicalDrive", .uses = kArea, .refused = 2,
     KV_CALL(OV_CanCreateEditableLogicalDrive(c.cda))},
    {.name = "OV_CanDeleteEditableLogicalDrive", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanDeleteEditableLogicalDrive(c.cda, c.index16()))},
    {.name = "OV_CanSetEditableLogicalDriveArray", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveArray(c.cda, c.index16(), c.second16()))},
    {.name = "OV_CanSetEditableLogicalDriveRAIDLevel", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveRAIDLevel(c.cda, c.index16(), c.second8(), 0))},
    {.name = "OV_CanSetEditableLogicalDriveStripSize", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveStripSize(c.cda, c.index16(), c.second))},
    {.name = "OV_CanSetEditableLogicalDriveSize", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveSize(c.cda, c.index16(), c.second & 1, c.second))},
    {.name = "OV_CanSetEditableLogicalDriveInitializationMethod", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveInitializationMethod(c.cda, c.index16(), c.second8()))},
    {.name = "OV_CanSetEditableLogicalDriveAccelerator", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_CanSetEditableLogicalDriveAccelerator(c.cda, c.index16(), c.second8()))},
    {.name = "OV_CanSetEditableLogicalDriveLabel", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveLabel(c.cda, c.index16(), "Volume", 6))},
    {.name = "OV_CanLockEditableLogicalDrive", .uses = kArea | kIndex, .refused = 3,
     KV_CALL(OV_CanLockEditableLogicalDrive(c.cda, c.index16()))},
    {.name = "OV_CanSetEditableLogicalDriveLUCache", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveLUCache(c.cda, c.index16(), c.second16(), 3))},
    {.name = "OV_CanSetEditableLogicalDriveLUCacheLineSize", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CanSetEditableLogicalDriveLUCacheLineSize(c.cda, c.index16(), c.second8()))},
    // A new drive laid out and given its options, on the array `index` names.
    {.name = "OV_CreateEditableLogicalDrive", .uses = kArea, .refused = 0xFFFF,
     KV_CALL(OV_CreateEditableLogicalDrive(c.cda))},
    {.name = "OV_SetEditableLogicalDriveArray", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveArray(c.cda, c.second16(), c.index16()))},
    {.name = "OV_SetEditableLogicalDriveRAIDLevel", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveRAIDLevel(c.cda, c.index16(), c.second8(), 0, 1))},
    {.name = "OV_SetEditableLogicalDriveStripSize", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveStripSize(c.cda, c.index16(), c.second))},
    {.name = "OV_SetEditableLogicalDriveSize", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveSize(c.cda, c.index16(), c.second & 1, c.second))},
    {.name = "OV_SetEditableLogicalDriveInitializationMethod", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveInitializationMethod(c.cda, c.index16(), c.second8()))},
    {.name = "OV_SetEditableLogicalDriveAccelerator", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveAccelerator(c.cda, c.index16(), c.second8()))},
    {.name = "OV_SetEditableLogicalDriveLabel", .uses = kArea | kIndex,
     KV_CALL(OV_SetEditableLogicalDriveLabel(c.cda, c.index16(), "Volume", 6))},
    {.name = "OV_SetEditableLogicalDriveLUCache", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetEditableLogicalDriveLUCache(c.cda, c.index16(), c.second16(), 3))},
    {.name = "OV_SetEditableLogicalDriveLUCacheLineSize", .uses = kArea | kIndex, .refused = 1,
     KV_CALL(OV_SetEditableLogicalDriveLUCacheLineSize(c.cda, c.index16(), c.second8()))},
    {.name = "OV_LockEditableLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_LockEditableLogicalDrive(c.cda, c.index16()))},
    {.name = "OV_DeleteEditableLogicalDrive", .uses = kArea | kIndex,
     KV_CALL(OV_DeleteEditableLogicalDrive(c.cda, c.index16()))},
    // (end of the editable logical drives)
    // The list edit last, so that the rows above see the copy as made.
    {.name = "_OV_EditableArrayRemoveEditableLogicalDrive", .uses = kArea | kIndex, KV_CALL([&] {
         // Takes the logical drive in second out of the list of the array in index. Nothing is
         // returned, so the effect can be seen only through later rows that use the copy.
         _OV_EditableArrayRemoveEditableLogicalDrive(c.cda, c.index16(), c.second16());
         // Supplies the value that the row needs after a call without one; it is 0 whether or not
         // the drive was in the list.
         return 0u;
     }())},
    // Commit steps: unique ids of boot volumes.
    {.name = "_OV_GetEditableLogicalDriveUniqueID", .uses = kArea | kIndex,
     KV_CALL(_OV_GetEditableLogicalDriveUniqueID(c.cda, c.index16(), c.out<uint8_t>()))},
    {.name = "_OV_GetEditablePhysicalDriveUniqueID", .uses = kArea | kIndex,
     KV_CALL(_OV_GetEditablePhysicalDriveUniqueID(c.cda, c.index16(), c.out<uint8_t>()))},
    {.name = "_OV_GetEditableRemoteVolumeUniqueID", .uses = kArea | kIndex,
     KV_CALL(_OV_GetEditableRemoteVolumeUniqueID(c.cda, c.index16(), c.out<uint8_t>()))},
    // (the editable rows go above this line)
    // The commits end the copy (when they run), so they come last.
    {.name = "OV_CommitEncryptedEditableConfigurationSafe", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CommitEncryptedEditableConfigurationSafe(c.cda, c.index, "Officer1!Pass", 14))},
    {.name = "OV_CommitEncryptedEditableConfiguration", .uses = kArea | kIndex, .refused = 2,
     KV_CALL(OV_CommitEncryptedEditableConfiguration(c.cda, c.index, "Officer1!Pass"))},
    {.name = "OV_CommitEditableConfiguration", .uses = kArea, .refused = 2,
     KV_CALL(OV_CommitEditableConfiguration(c.cda))},
    {.name = "OV_DestroyEditableConfiguration", .uses = kArea, KV_CALL([&] {
         // The last row of the table, as the copy made by the creating rows is given up here. A
         // row for the editable configuration added below this one would find no copy, unless it
         // made a new one.
         OV_DestroyEditableConfiguration(c.cda);
         // The row has to give a number, and the destroy call gives none. The constant says
         // nothing about whether there was a copy to destroy.
         return 0u;
     }())},
};
// clang-format on
const size_t kEntryPointCount = sizeof kEntryPoints / sizeof kEntryPoints[0];

}  // namespace entry

/* A host program outside the tree, built against an installed libkorvane: it
 * lists the controllers the library finds. */
#include <stdio.h>

#include <korvane.h>
#include <syscore.h>

int main(void) {
    InitializeSysCore();
    InitializeKorvane();
    SC_DEVICE_LIST *controllers = SC_CreateControllerDescriptorList();
    SC_DEVICE_LIST_ITERATOR *it = SC_CreateDeviceListIterator(controllers);
    unsigned count = 0;
    for (; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it), ++count) {
        uint8_t ids[2] = {0};
        SC_GetDeviceSystemProperty(SC_GetDeviceListItemAt(it), SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
        printf("controller %u: PCIe EID 0x%02x, I2C EID 0x%02x\n", count, ids[0], ids[1]);
    }
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(controllers);
    printf("%s: %u controller(s)\n", SC_Version(), count);
    UnInitializeKorvane();
    UnInitializeSysCore();
    return count > 0 ? 0 : 1;
}

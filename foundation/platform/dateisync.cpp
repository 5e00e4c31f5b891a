/*
 * Flushes the file's data with fdatasync, retrying whenever a signal interrupts the call.
 */
#include "dateisync.h"

#include <cerrno>
#include <unistd.h>

bool DateiDatenSichern(int fileHandle)
{
    if (fileHandle < 0)
        return false;
    int r;
    do
        r = ::fdatasync(fileHandle);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

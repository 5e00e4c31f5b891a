#pragma once
// Makes what was written to an open file durable (the data, not necessarily its time stamps).
// false: the system reports an error. The OS call lives here so that a Windows build brings its own.
bool DateiDatenSichern(int fileHandle);

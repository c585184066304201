#pragma once

// File callbacks for the cabinet library over host paths, as plain files:
// for tools and tests that pack or unpack without the program's own file
// layer, and for listing a cabinet's entries. Handles are file
// descriptors; only regular files are opened.

#include <cstdint>
#include <ctime>

#include "platform/cabinet/fci.h"
#include "platform/cabinet/fdi.h"

namespace platform::cabinet::host_files {

void* Allocate(std::uint32_t size);
void Free(void* memory);

// FCI shapes.
std::intptr_t Open(char* path, int flags, int permission, int* error, void* user);
unsigned Read(std::intptr_t handle, void* buffer, unsigned count, int* error, void* user);
unsigned Write(std::intptr_t handle, void* buffer, unsigned count, int* error, void* user);
int Close(std::intptr_t handle, int* error, void* user);
long Seek(std::intptr_t handle, long distance, int origin, int* error, void* user);
int Delete(char* path, int* error, void* user);
// A new empty file in TMPDIR (or /tmp).
bool TemporaryFile(char* name, int size, void* user);
// Opens for reading; date and time are the file's last change in local time.
std::intptr_t OpenInfo(char* path, std::uint16_t* date, std::uint16_t* time, std::uint16_t* attributes, int* error,
                       void* user);
int FilePlaced(PCCAB parameters, char* file, long size, bool continuation, void* user);

// FDI shapes.
std::intptr_t Open(char* path, int flags, int permission);
unsigned Read(std::intptr_t handle, void* buffer, unsigned count);
unsigned Write(std::intptr_t handle, void* buffer, unsigned count);
int Close(std::intptr_t handle);
long Seek(std::intptr_t handle, long distance, int origin);

// DOS date and time (local time, two-second steps) of a host time and back.
void ToDosDateTime(std::time_t when, std::uint16_t& date, std::uint16_t& time);
std::time_t FromDosDateTime(std::uint16_t date, std::uint16_t time);

}  // namespace platform::cabinet::host_files

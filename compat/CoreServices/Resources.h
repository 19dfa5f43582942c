// Part of the Core Services stand-in: the Resource Manager, read only. A resource file is the
// resource fork of an item (its extended attribute, see Files.h), read whole when it is opened;
// its map is read by TBXReadResourceMap. Resource files form one list for the process; the
// current one is the one last opened or chosen with UseResFile. There is no system resource
// file: reference number 0 names no file and holds no resources.
#pragma once

#include <CoreServices/Files.h>
#include <CoreServices/MacMemory.h>

typedef SInt16 ResFileRefNum;
typedef SInt16 ResID;
typedef SInt16 ResourceIndex;
typedef SInt16 ResourceCount;
typedef FourCharCode ResType;
typedef unsigned char Str255[256];

inline constexpr OSErr resNotFound = -192;
inline constexpr OSErr resFNotFound = -193;

// Opens the item's resource fork for reading: its reference number, or -1 with ResError() set
// (fnfErr for a missing item, eofErr for an empty or absent fork, mapReadErr for a damaged map,
// wrPermErr when write access is asked for, as the stand-in only reads). The opened file becomes
// the current one.
ResFileRefNum FSOpenResFile(const FSRef *ref, SInt8 permission);
// Closes the file and disposes of every handle of it that was not detached; when it was the
// current one, the file opened before it becomes current.
void CloseResFile(ResFileRefNum refNum);
ResFileRefNum CurResFile();
// resFNotFound for a number that names no open file (the current file stays).
void UseResFile(ResFileRefNum refNum);
// The number of resources of the type in the current file alone.
ResourceCount Count1Resources(ResType type);
// Whether the Get calls read a resource's bytes (on by default); per process.
void SetResLoad(Boolean load);
// The index-th (1 upwards) resource of the type in the current file: the file's handle of it,
// empty until loaded when loading is off. Null with resNotFound for an index outside 1..count.
Handle Get1IndResource(ResType type, ResourceIndex index);
// The id, type and name (a Pascal string) of a resource handle; resNotFound for another handle.
void GetResInfo(Handle resource, ResID *id, ResType *type, Str255 name);
// Reads the bytes of a resource handle that is empty.
void LoadResource(Handle resource);
// The handle no longer belongs to its file: the caller disposes of it with DisposeHandle.
void DetachResource(Handle resource);
// Disposes of a resource handle that still belongs to its file.
void ReleaseResource(Handle resource);
// The result of the last Resource Manager call.
OSErr ResError();

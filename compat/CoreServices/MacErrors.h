// Part of the Core Services stand-in: the Mac OS error numbers its calls report.
#pragma once

#include <CoreFoundation/CFBase.h>

// Defines the result codes shared by the calls here as typed compile-time constants: zero is
// success and every other value listed is negative. Callers compare with noErr or a named code,
// and TBXOSErrFromErrno brings system call failures into the same set. Being inline, the constants
// can be included in many source files without duplicate definitions.
inline constexpr OSErr noErr = 0;
inline constexpr OSErr dskFulErr = -34;
inline constexpr OSErr nsvErr = -35;
inline constexpr OSErr ioErr = -36;
inline constexpr OSErr bdNamErr = -37;
inline constexpr OSErr fnOpnErr = -38;
inline constexpr OSErr eofErr = -39;
inline constexpr OSErr posErr = -40;
inline constexpr OSErr tmfoErr = -42;
inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr wPrErr = -44;
inline constexpr OSErr fLckdErr = -45;
inline constexpr OSErr fBsyErr = -47;
inline constexpr OSErr dupFNErr = -48;
// The Memory Manager code reports this for a negative size, and SetHandleSize also for a null
// handle; the Launch Services calls use it for missing output pointers.
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr rfNumErr = -51;
inline constexpr OSErr permErr = -54;
inline constexpr OSErr wrPermErr = -61;
// Reported through MemError when malloc or calloc returns null.
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr dirNFErr = -120;
inline constexpr OSErr userCanceledErr = -128;
inline constexpr OSErr notAFileErr = -1302;
inline constexpr OSErr diffVolErr = -1303;
inline constexpr OSErr fileBoundsErr = -1309;
inline constexpr OSErr errFSBadFSRef = -1401;
// Listed out of numeric order, so the position of a constant says nothing about its value.
inline constexpr OSErr catChangedErr = -1304;
inline constexpr OSErr errFSBadForkName = -1402;
inline constexpr OSErr errFSBadBuffer = -1403;
inline constexpr OSErr errFSBadForkRef = -1404;
inline constexpr OSErr errFSBadInfoBitmap = -1405;
inline constexpr OSErr errFSNotAFolder = -1407;
inline constexpr OSErr errFSForkNotFound = -1409;
inline constexpr OSErr errFSNameTooLong = -1410;
inline constexpr OSErr errFSMissingName = -1411;
inline constexpr OSErr errFSBadPosMode = -1412;
inline constexpr OSErr errFSNoMoreItems = -1417;
inline constexpr OSErr errFSRefsDifferent = -1420;
inline constexpr OSErr errFSForkExists = -1421;
inline constexpr OSErr errFSQuotaExceeded = -1425;
inline constexpr OSErr errFSOperationNotSupported = -1426;
inline constexpr OSErr pathTooLongErr = -2095;
inline constexpr OSErr afpAccessDenied = -5000;
inline constexpr OSErr gestaltUndefSelectorErr = -5551;
inline constexpr OSErr kUTCUnderflowErr = -8850;
inline constexpr OSErr kUTCOverflowErr = -8851;

// The File Manager's error for a Linux errno value, by name; an unknown value gives ioErr, never
// noErr.
OSErr TBXOSErrFromErrno(int linuxErrno);

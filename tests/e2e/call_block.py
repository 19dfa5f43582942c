"""The packed block the host passes to a plug-in's entry point, declared once for every test that
reads or builds one with ctypes."""

import ctypes


class CallBlock(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [
        ("extension_version", ctypes.c_int16),
        ("reserved1", ctypes.c_uint8 * 13),
        ("message", ctypes.c_uint8),
        ("reserved2", ctypes.c_uint8),
        ("parameter1", ctypes.c_uint8),
        ("parameter2", ctypes.c_uint64),
        ("parameter3", ctypes.c_uint64),
        ("plugin_bundle", ctypes.c_void_p),
        ("result", ctypes.c_int64),
        ("reserved3", ctypes.c_uint64),
        ("start_script", ctypes.c_void_p),
        ("current_environment", ctypes.c_void_p),
    ]

"""The shared library and its records, as ctypes sees them."""

import ctypes
import ctypes.util
import glob
import os

c_int32 = ctypes.c_int32
c_uint32 = ctypes.c_uint32
c_void_p = ctypes.c_void_p


class PaletteEntry(ctypes.Structure):
    _fields_ = [("Blue", ctypes.c_uint8), ("Green", ctypes.c_uint8),
                ("Red", ctypes.c_uint8), ("Reserved", ctypes.c_uint8)]


class BitmapHandle(ctypes.Structure):
    # Field order and widths of the C record; pointer and handle fields are pointer-sized.
    _fields_ = [
        ("StructSize", c_uint32), ("StorageHandle", ctypes.c_size_t), ("Data", c_void_p),
        ("Width", c_int32), ("Height", c_int32), ("BitsPerPixel", c_int32),
        ("BytesPerLine", c_uint32), ("CachedRowOffset", c_uint32), ("CachedRow", c_int32),
        ("Flags", c_uint32), ("Colors", c_uint32), ("Palette", ctypes.POINTER(PaletteEntry)),
        ("ViewPerspective", c_uint32), ("Order", c_uint32), ("Size", c_uint32),
        ("DitherData", c_void_p), ("DitheringMethod", c_uint32), ("Region", c_void_p),
        ("XResolution", c_int32), ("YResolution", c_int32),
        ("PlaybackValue1", c_int32), ("PlaybackValue2", c_int32), ("PlaybackValue3", c_int32),
        ("PlaybackColor1", c_uint32), ("PlaybackColor2", c_uint32), ("PlaybackValue4", c_int32),
        ("LowBit", c_int32), ("HighBit", c_int32), ("Lut", ctypes.POINTER(PaletteEntry)),
        ("LutLength", c_uint32), ("DataOffset", c_uint32), ("MinVal", c_int32),
        ("MaxVal", c_int32), ("DataLowBit", c_int32), ("DataHighBit", c_int32),
        ("Percent", c_int32), ("Reserved1", ctypes.c_uint8 * 8), ("LevelMap", c_void_p),
        ("Overlays", c_void_p), ("Reserved2", ctypes.c_uint8 * 4),
    ]


BITMAPHANDLE_SIZE = ctypes.sizeof(BitmapHandle)

P_BM = ctypes.POINTER(BitmapHandle)
P_PAL = ctypes.POINTER(PaletteEntry)

# name: (result, argument types)
_SIGNATURES = {
    "Z_CreateBitmap": (c_int32, [P_BM, c_uint32, c_uint32, c_int32, c_int32, c_int32, c_uint32,
                                 P_PAL, c_uint32, c_void_p, c_uint32]),
    "Z_FreeBitmap": (None, [P_BM]),
    "Z_GetBitmapRow": (c_int32, [P_BM, c_void_p, c_int32, c_uint32]),
    "Z_PutBitmapRow": (c_int32, [P_BM, c_void_p, c_int32, c_uint32]),
    "Z_GetBitmapMemoryInfo": (c_int32, [P_BM, ctypes.POINTER(c_uint32), c_void_p, c_void_p,
                                        c_void_p, c_void_p, c_void_p]),
    "Z_CopyBitmap2": (c_int32, [P_BM, P_BM, c_uint32, c_uint32]),
    "Z_ColorResBitmap": (c_int32, [P_BM, P_BM, c_uint32, c_int32, c_uint32, P_PAL, c_void_p,
                                   c_uint32, c_void_p, c_void_p]),
    "Z_GrayScaleBitmap": (c_int32, [P_BM, c_int32]),
    "Z_RotateBitmap": (c_int32, [P_BM, c_int32, c_uint32, c_uint32]),
    "Z_RotateBitmap90": (c_int32, [P_BM, c_int32, c_int32, c_int32]),
    "Z_FlipBitmap": (c_int32, [P_BM]),
    "Z_ReverseBitmap": (c_int32, [P_BM]),
    "Z_ConvertToDIB": (ctypes.c_size_t, [P_BM, c_int32]),
    "Z_ConvertFromDIBExt": (c_int32, [P_BM, c_uint32, c_void_p, ctypes.c_size_t, c_void_p,
                                      ctypes.c_size_t]),
    "Z_OsBlockSize": (c_uint32, [ctypes.c_size_t]),
    "Z_OsBlockLock": (c_void_p, [ctypes.c_size_t]),
    "Z_OsBlockFree": (ctypes.c_size_t, [ctypes.c_size_t]),
    "Z_GetBitmapColorCountExt": (c_int32, [P_BM, ctypes.POINTER(c_uint32), P_PAL]),
    "Z_SizeBitmap": (c_int32, [P_BM, c_int32, c_int32, c_uint32]),
}


def _candidates():
    env = os.environ.get("ORVAKIT_LIBRARY")
    if env:
        yield env
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        yield from sorted(glob.glob(os.path.join(folder, "liborvakit.so*")))
    yield ctypes.util.find_library("orvakit") or "liborvakit.so.14"


def load():
    """The library from $ORVAKIT_LIBRARY, beside the package, or the loader's path."""
    errors = []
    for path in _candidates():
        try:
            lib = ctypes.CDLL(path)
        except OSError as e:
            errors.append(str(e))
            continue
        for name, (result, args) in _SIGNATURES.items():
            fn = getattr(lib, name, None)
            if fn is not None:
                fn.restype, fn.argtypes = result, args
        return lib
    raise OSError("liborvakit not found (set ORVAKIT_LIBRARY to its path): " + "; ".join(errors))

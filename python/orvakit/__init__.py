"""orvakit for Python: bitmaps of the orvakit library as numpy arrays.

    import orvakit
    bm = orvakit.Bitmap.from_array(pixels)          # H x W x 3 uint8, blue first
    bm.rotate(12.5, grow=True)
    small = bm.color_res(8, palette="optimized", dither="floyd")
    pixels = small.to_array()                        # H x W palette indexes

Failures raise OrvaError carrying the library's status code and its name.
"""

import ctypes

import numpy as np

from . import _native

__all__ = ["Bitmap", "OrvaError", "status_name", "ORDER_RGB", "ORDER_BGR", "ORDER_GRAY",
           "MEM_CONVENTIONAL", "MEM_TILED", "MEM_DISK", "MEM_COMPRESSED",
           "MEM_SUPER_COMPRESSED", "DITHER_METHODS"]

ORDER_RGB, ORDER_BGR, ORDER_GRAY = 0, 1, 2
MEM_CONVENTIONAL, MEM_TILED, MEM_DISK = 0x001, 0x004, 0x080
MEM_COMPRESSED, MEM_SUPER_COMPRESSED = 0x200, 0x400

DITHER_METHODS = {"none": 0, "floyd": 1, "stucki": 2, "burkes": 3, "sierra": 4,
                  "stevenson": 5, "jarvis": 6, "ordered": 7, "clustered": 8}
_PALETTES = {"fixed": 0x001, "optimized": 0x002, "cube": 0x040}
_ROTATE = {"nearest": 0, "linear": 0x2, "cubic": 0x4}
_SIZE = {"nearest": 0x0, "keep-black": 0x1, "average": 0x2, "spline": 0x4}
_COLORRES_ORDER_BGR, _COLORRES_ORDER_GRAY, _DITHER_SHIFT = 0x004, 0x080, 16

_STATUS_NAMES = {
    1: "Z_SUCCESS", -1: "Z_ERR_NO_MEMORY", -2: "Z_ERR_NO_BITMAP", -3: "Z_ERR_CODEC_FAILED",
    -4: "Z_ERR_FILE_SEEK", -5: "Z_ERR_FILE_WRITE", -7: "Z_ERR_FILE_READ",
    -11: "Z_ERR_OUT_OF_RANGE", -13: "Z_ERR_INVALID_PARAMETER", -16: "Z_ERR_INVALID_FORMAT",
    -27: "Z_ERR_INVALID_BPP", -30: "Z_ERR_NOT_INITIALIZED", -74: "Z_ERR_CORRUPT_DATA",
    -295: "Z_ERR_TEMP_FILE", -356: "Z_ERR_CODEC_MODULE", -357: "Z_ERR_FAX_CODEC_MODULE",
    -789: "Z_ERR_BAD_STRUCT_SIZE", -814: "Z_ERR_INVALID_BITMAP", -910: "Z_ERR_TOO_LARGE",
    -1360: "Z_ERR_SIGNED_DATA",
}

_lib = _native.load()


def status_name(status):
    """The symbolic name of a library status code."""
    return _STATUS_NAMES.get(status, "status %d" % status)


class OrvaError(Exception):
    """A library call failed: `status` is its code, `name` its symbolic name."""

    def __init__(self, what, status):
        self.status = status
        self.name = status_name(status)
        super().__init__("%s: %s (%d)" % (what, self.name, status))


def _check(what, status):
    if status != 1:
        raise OrvaError(what, status)


def _choice(table, key, what):
    if key not in table:
        raise ValueError("%s must be one of %s" % (what, ", ".join(sorted(table))))
    return table[key]


class Bitmap:
    """A bitmap owned by the library; freed by close(), `with` or garbage collection."""

    def __init__(self, width, height, bits=24, order=ORDER_BGR, memory=MEM_CONVENTIONAL,
                 palette=None, view=1):
        """A new bitmap. bits 0 means 8 bits with a gray palette; `palette` is an N x 4 array of
        blue, green, red, reserved (up to 8 bits; default: the fixed palette)."""
        self._bm = _native.BitmapHandle()
        entries = None
        if palette is not None:
            pal = np.ascontiguousarray(palette, dtype=np.uint8).reshape(-1, 4)
            full = np.zeros((256, 4), dtype=np.uint8)
            full[:len(pal)] = pal
            entries = (_native.PaletteEntry * 256).from_buffer_copy(full.tobytes())
        _check("Z_CreateBitmap",
               _lib.Z_CreateBitmap(ctypes.byref(self._bm), _native.BITMAPHANDLE_SIZE, memory,
                                   width, height, bits, order, entries, view, None, 0))
        self._live = True

    @classmethod
    def _adopt(cls, record):
        bm = cls.__new__(cls)
        bm._bm = record
        bm._live = True
        return bm

    def close(self):
        if getattr(self, "_live", False):
            _lib.Z_FreeBitmap(ctypes.byref(self._bm))
            self._live = False

    __del__ = close

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _ref(self):
        if not self._live:
            raise ValueError("the bitmap was closed")
        return ctypes.byref(self._bm)

    # ---- description ---------------------------------------------------------------------
    width = property(lambda self: self._bm.Width)
    height = property(lambda self: self._bm.Height)
    bits = property(lambda self: self._bm.BitsPerPixel)
    order = property(lambda self: self._bm.Order)
    colors = property(lambda self: self._bm.Colors)
    bytes_per_line = property(lambda self: self._bm.BytesPerLine)
    view_perspective = property(lambda self: self._bm.ViewPerspective)

    @property
    def palette(self):
        """The palette as an N x 4 array (blue, green, red, reserved); None above 8 bits."""
        if self._bm.Colors == 0 or not self._bm.Palette:
            return None
        raw = ctypes.string_at(self._bm.Palette, 4 * self._bm.Colors)
        return np.frombuffer(raw, dtype=np.uint8).reshape(-1, 4).copy()

    @property
    def memory_kind(self):
        kind = ctypes.c_uint32()
        _check("Z_GetBitmapMemoryInfo",
               _lib.Z_GetBitmapMemoryInfo(self._ref(), ctypes.byref(kind), None, None, None,
                                          None, None))
        return kind.value

    # ---- rows and arrays -------------------------------------------------------------------
    def get_row(self, y):
        """Stored row y as bytes (BytesPerLine of them, padding included)."""
        buf = ctypes.create_string_buffer(self._bm.BytesPerLine)
        got = _lib.Z_GetBitmapRow(self._ref(), buf, y, self._bm.BytesPerLine)
        if got < 0:
            raise OrvaError("Z_GetBitmapRow", got)
        return buf.raw

    def put_row(self, y, data):
        """Writes stored row y from bytes (at most BytesPerLine are taken)."""
        data = bytes(data)[:self._bm.BytesPerLine]
        buf = ctypes.create_string_buffer(data, self._bm.BytesPerLine)
        put = _lib.Z_PutBitmapRow(self._ref(), buf, y, self._bm.BytesPerLine)
        if put < 0:
            raise OrvaError("Z_PutBitmapRow", put)

    def to_array(self):
        """Stored rows as a numpy array: H x W indexes up to 8 bits (1, 2, 4 bits unpacked),
        H x W words at 12 and 16 bits, H x W x 3 or x 4 samples at 24, 32, 48 and 64 bits."""
        h, w, b = self._bm.Height, self._bm.Width, self._bm.BitsPerPixel
        rows = np.frombuffer(b"".join(self.get_row(y) for y in range(h)),
                             dtype=np.uint8).reshape(h, -1)
        if b in (1, 2, 4):
            shifts = np.arange(8 - b, -1, -b, dtype=np.uint8)
            unpacked = (rows[:, :, None] >> shifts) & ((1 << b) - 1)
            return unpacked.reshape(h, -1)[:, :w].copy()
        if b == 12:
            b = 16
        dtype, channels = {8: (np.uint8, 1), 16: (np.uint16, 1), 24: (np.uint8, 3),
                           32: (np.uint8, 4), 48: (np.uint16, 3), 64: (np.uint16, 4)}[b]
        size = np.dtype(dtype).itemsize
        data = rows[:, :w * channels * size].copy().view(dtype)
        return data.reshape(h, w) if channels == 1 else data.reshape(h, w, channels)

    @classmethod
    def from_array(cls, array, order=ORDER_BGR, memory=MEM_CONVENTIONAL, bits=None,
                   palette=None):
        """A bitmap from a numpy array: H x W uint8 (8-bit gray unless a palette or bits are
        given; bits 1, 2 or 4 pack indexes), H x W uint16 (16-bit gray), H x W x 3 / x 4 uint8
        (24 / 32 bits in `order`), H x W x 3 / x 4 uint16 (48 / 64 bits)."""
        a = np.ascontiguousarray(array)
        if a.ndim not in (2, 3) or a.shape[0] < 1 or a.shape[1] < 1:
            raise ValueError("expected an H x W or H x W x C array")
        h, w = a.shape[:2]
        channels = 1 if a.ndim == 2 else a.shape[2]
        if a.dtype == np.uint8 and channels == 1:
            depth = bits if bits is not None else (8 if palette is not None else 0)
            bm_order = 0
        elif a.dtype == np.uint8 and channels in (3, 4):
            depth, bm_order = 8 * channels, order
        elif a.dtype == np.uint16 and channels in (1, 3, 4):
            depth = 16 * channels
            bm_order = ORDER_GRAY if channels == 1 else order
        else:
            raise ValueError("unsupported array: %s with %d channel(s)" % (a.dtype, channels))
        bm = cls(w, h, depth, bm_order, memory, palette)
        if depth in (1, 2, 4):
            per = 8 // depth
            padded = np.zeros((h, -(-w // per) * per), dtype=np.uint8)
            padded[:, :w] = a & ((1 << depth) - 1)
            groups = padded.reshape(h, -1, per)
            shifts = np.arange(8 - depth, -1, -depth, dtype=np.uint8)
            packed = np.bitwise_or.reduce(groups << shifts, axis=2).astype(np.uint8)
        else:
            packed = a.reshape(h, -1).view(np.uint8)
        for y in range(h):
            bm.put_row(y, packed[y].tobytes())
        return bm

    # ---- operations ------------------------------------------------------------------------
    def copy(self, memory=MEM_CONVENTIONAL):
        """A deep copy in the given storage kind (MEM_COMPRESSED needs 1 bit)."""
        out = _native.BitmapHandle()
        _check("Z_CopyBitmap2",
               _lib.Z_CopyBitmap2(ctypes.byref(out), self._ref(), memory,
                                  _native.BITMAPHANDLE_SIZE))
        return Bitmap._adopt(out)

    def color_res(self, bits, palette="optimized", colors=0, dither="floyd", order="bgr"):
        """A new bitmap at `bits`: up to 8 bits with an optimized, fixed or cube palette of
        `colors` entries (0: 2^bits) and a dithering method; above 8 bits in `order`
        (bgr, rgb or gray)."""
        flags = _choice(DITHER_METHODS, dither, "dither") << _DITHER_SHIFT
        if bits <= 8:
            flags |= _choice(_PALETTES, palette, "palette")
        else:
            flags |= _choice({"bgr": _COLORRES_ORDER_BGR, "rgb": 0, "gray": _COLORRES_ORDER_GRAY},
                             order, "order")
        out = _native.BitmapHandle()
        _check("Z_ColorResBitmap",
               _lib.Z_ColorResBitmap(self._ref(), ctypes.byref(out), _native.BITMAPHANDLE_SIZE,
                                     bits, flags, None, None, colors, None, None))
        return Bitmap._adopt(out)

    def convert(self, bits, order="bgr"):
        """A new bitmap at `bits` with the fixed palette and no dithering (up to 8 bits)."""
        return self.color_res(bits, palette="fixed", dither="none", order=order)

    def gray(self, bits=8):
        """Turns the bitmap into gray levels of 8, 12 or 16 bits, in place."""
        _check("Z_GrayScaleBitmap", _lib.Z_GrayScaleBitmap(self._ref(), bits))
        return self

    def rotate(self, degrees, grow=False, interpolation="linear", fill=0xFFFFFF):
        """Turns clockwise by `degrees` (hundredths kept); fill is 0x00BBGGRR."""
        flags = _choice(_ROTATE, interpolation, "interpolation") | (0x1 if grow else 0)
        _check("Z_RotateBitmap",
               _lib.Z_RotateBitmap(self._ref(), int(round(degrees * 100)), flags, fill))
        return self

    def turn(self, clockwise=True):
        """A quarter turn, without resampling."""
        _check("Z_RotateBitmap90", _lib.Z_RotateBitmap90(self._ref(), 1 if clockwise else 0, 0,
                                                         100))
        return self

    def flip(self):
        _check("Z_FlipBitmap", _lib.Z_FlipBitmap(self._ref()))
        return self

    def reverse(self):
        _check("Z_ReverseBitmap", _lib.Z_ReverseBitmap(self._ref()))
        return self

    def resize(self, width, height, method="average"):
        """New dimensions in place; width or height 0 keeps the aspect ratio."""
        if not hasattr(_lib, "Z_SizeBitmap"):
            raise NotImplementedError("this library has no Z_SizeBitmap")
        _check("Z_SizeBitmap", _lib.Z_SizeBitmap(self._ref(), width, height,
                                                 _choice(_SIZE, method, "method")))
        return self

    def color_count(self):
        """The number of distinct colours."""
        count = ctypes.c_uint32()
        _check("Z_GetBitmapColorCountExt",
               _lib.Z_GetBitmapColorCountExt(self._ref(), ctypes.byref(count), None))
        return count.value

    # ---- device-independent bitmaps --------------------------------------------------------
    def to_dib(self):
        """The bitmap as a DIB (header, colour table, bottom-up rows), as bytes."""
        block = _lib.Z_ConvertToDIB(self._ref(), 0)
        if not block:
            raise OrvaError("Z_ConvertToDIB", -13)
        try:
            return ctypes.string_at(_lib.Z_OsBlockLock(block), _lib.Z_OsBlockSize(block))
        finally:
            _lib.Z_OsBlockFree(block)

    @classmethod
    def from_dib(cls, header, bits=None):
        """A bitmap from a DIB: `header` holds header and colour table (or the whole DIB when
        `bits` is None: the rows then follow the table); neither is read past its end."""
        if bits is None:
            dib = bytes(header)
            if len(dib) < 40:
                raise OrvaError("Z_ConvertFromDIBExt", -16)
            size = int.from_bytes(dib[0:4], "little")
            depth = int.from_bytes(dib[14:16], "little")
            compression = int.from_bytes(dib[16:20], "little")
            used = int.from_bytes(dib[32:36], "little")
            table = 4 * (used or (1 << depth if depth <= 8 else 0))
            masks = 12 if compression == 3 and size == 40 else 0
            split = min(len(dib), size + masks + table)
            header, bits = dib[:split], dib[split:]
        header, bits = bytes(header), bytes(bits)
        out = _native.BitmapHandle()
        _check("Z_ConvertFromDIBExt",
               _lib.Z_ConvertFromDIBExt(ctypes.byref(out), _native.BITMAPHANDLE_SIZE, header,
                                        len(header), bits, len(bits)))
        return Bitmap._adopt(out)

    def to_bmp(self):
        """A BMP file's bytes: the 14-byte file header and the DIB."""
        dib = self.to_dib()
        size = int.from_bytes(dib[0:4], "little")
        depth = int.from_bytes(dib[14:16], "little")
        compression = int.from_bytes(dib[16:20], "little")
        used = int.from_bytes(dib[32:36], "little")
        offset = 14 + size + (12 if compression == 3 and size == 40 else 0) + \
            4 * (used or (1 << depth if depth <= 8 else 0))
        head = b"BM" + (14 + len(dib)).to_bytes(4, "little") + bytes(4) + \
            offset.to_bytes(4, "little")
        return head + dib

    @classmethod
    def from_bmp(cls, data):
        """A bitmap from a BMP file's bytes."""
        data = bytes(data)
        if len(data) < 18 or data[:2] != b"BM":
            raise OrvaError("not a BMP file", -16)
        offset = int.from_bytes(data[10:14], "little")
        if offset < 18 or offset > len(data):
            raise OrvaError("BMP pixel offset", -74)
        return cls.from_dib(data[14:offset], data[offset:])

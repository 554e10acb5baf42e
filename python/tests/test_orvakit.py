"""The Python binding against the shared library (ORVAKIT_LIBRARY names it)."""

import numpy as np
import pytest

import orvakit
from orvakit import Bitmap, OrvaError


def picture(h=48, w=64):
    y, x = np.mgrid[0:h, 0:w]
    return np.stack([x * 4 % 256, y * 5 % 256, (x + y) * 3 % 256], axis=2).astype(np.uint8)


@pytest.mark.parametrize("array, bits", [
    (np.arange(35 * 21, dtype=np.uint8).reshape(21, 35), 8),
    (np.arange(35 * 21, dtype=np.uint16).reshape(21, 35) * 61, 16),
    (picture(), 24),
    (np.dstack([picture(), np.full((48, 64), 200, np.uint8)]), 32),
    (picture().astype(np.uint16) * 257, 48),
])
def test_arrays_round_trip_in_memory_and_on_disk(array, bits):
    with Bitmap.from_array(array) as bm:
        assert (bm.width, bm.height, bm.bits) == (array.shape[1], array.shape[0], bits)
        assert np.array_equal(bm.to_array(), array)
        with bm.copy(orvakit.MEM_DISK) as other:
            assert other.memory_kind == orvakit.MEM_DISK
            assert np.array_equal(other.to_array(), array)


@pytest.mark.parametrize("bits", [1, 2, 4])
def test_packed_indexes_unpack_exactly(bits):
    indexes = (np.arange(13 * 7).reshape(7, 13) % (1 << bits)).astype(np.uint8)
    with Bitmap.from_array(indexes, bits=bits) as bm:
        assert bm.bits == bits and bm.bytes_per_line == (13 * bits + 31) // 32 * 4
        assert np.array_equal(bm.to_array(), indexes)
        if bits == 1:
            with bm.copy(orvakit.MEM_COMPRESSED) as packed:
                assert packed.memory_kind == orvakit.MEM_COMPRESSED
                assert np.array_equal(packed.to_array(), indexes)


def test_rows_are_stored_rows_with_padding():
    with Bitmap(3, 2, 24) as bm:
        assert bm.bytes_per_line == 12
        bm.put_row(1, bytes(range(9)))
        assert bm.get_row(1)[:9] == bytes(range(9))
        with pytest.raises(OrvaError):
            bm.get_row(2)


def test_failures_carry_the_status_name():
    with pytest.raises(OrvaError) as err:
        Bitmap(0, 10, 24)
    assert err.value.status < 0 and err.value.name.startswith("Z_ERR_")
    assert err.value.name in str(err.value)
    with pytest.raises(OrvaError) as err:
        Bitmap.from_bmp(b"BM" + bytes(60))
    assert err.value.name in ("Z_ERR_CORRUPT_DATA", "Z_ERR_INVALID_FORMAT")
    with pytest.raises(ValueError):
        Bitmap(4, 4).rotate(10, interpolation="sinc")


def test_gray_and_conversion():
    rgb = picture()
    with Bitmap.from_array(rgb) as bm:
        with bm.convert(8) as fixed:
            assert fixed.bits == 8 and fixed.colors == 256
        with bm.convert(24, order="rgb") as swapped:
            assert np.array_equal(swapped.to_array(), rgb[:, :, ::-1])
        levels = np.arange(48 * 64, dtype=np.uint32).reshape(48, 64) % 256
        with Bitmap.from_array(np.repeat(levels[:, :, None], 3, axis=2).astype(np.uint8)) as g:
            g.gray(8)                          # gray colours keep their level
            assert g.bits == 8 and np.array_equal(g.to_array(), levels)
        bm.gray(16)
        assert bm.bits == 16 and bm.to_array().dtype == np.uint16


def test_quarter_turns_and_mirrors_match_numpy():
    rgb = picture(5, 7)
    with Bitmap.from_array(rgb) as bm:
        bm.turn(clockwise=True)
        assert np.array_equal(bm.to_array(), np.rot90(rgb, k=-1))
        bm.turn(clockwise=False).flip()
        assert np.array_equal(bm.to_array(), rgb[::-1])
        bm.flip().reverse()
        assert np.array_equal(bm.to_array(), rgb[:, ::-1])


def test_rotation_grows_and_fills():
    with Bitmap.from_array(np.zeros((40, 60, 3), np.uint8)) as bm:
        bm.rotate(90, grow=True)
        assert (bm.width, bm.height) == (40, 60)
        bm.rotate(45, grow=True, fill=0x0000FF)  # red corners
        out = bm.to_array()
        assert bm.width > 60 and bm.height > 60
        assert tuple(out[0, 0]) == (0, 0, 255)      # blue, green, red
        assert tuple(out[bm.height // 2, bm.width // 2]) == (0, 0, 0)


@pytest.mark.parametrize("method", ["nearest", "average", "spline"])
def test_resize_keeps_the_aspect_ratio(method):
    with Bitmap.from_array(np.full((30, 40, 3), 77, np.uint8)) as bm:
        bm.resize(20, 0, method=method)
        assert (bm.width, bm.height) == (20, 15)
        assert np.all(bm.to_array() == 77)


@pytest.mark.parametrize("bits, palette, colors, dither", [
    (8, "optimized", 256, "floyd"),
    (4, "optimized", 16, "ordered"),
    (8, "cube", 0, "stucki"),
    (1, "fixed", 0, "none"),
])
def test_colour_resolution(bits, palette, colors, dither):
    with Bitmap.from_array(picture()) as bm, bm.color_res(bits, palette, colors, dither) as out:
        assert out.bits == bits
        assert out.colors == (colors or 1 << bits)
        assert out.palette.shape == (out.colors, 4)
        assert out.to_array().max() < out.colors


def test_few_colours_are_kept_exactly():
    rgb = np.zeros((8, 8, 3), np.uint8)
    rgb[:4] = (10, 200, 30)
    rgb[4:] = (250, 5, 90)
    with Bitmap.from_array(rgb) as bm, bm.color_res(8, "optimized", 256, "floyd") as out:
        assert bm.color_count() == 2
        assert out.colors == 2
        pal = out.palette[:, :3]
        assert np.array_equal(pal[out.to_array()], rgb)


@pytest.mark.parametrize("bits", [1, 8, 24])
def test_dib_and_bmp_exchange(bits):
    if bits == 24:
        bm = Bitmap.from_array(picture())
    else:
        bm = Bitmap.from_array(picture()).convert(bits)
    with bm:
        dib = bm.to_dib()
        assert int.from_bytes(dib[:4], "little") == 40
        with Bitmap.from_dib(dib) as back:
            assert back.view_perspective == 4      # bottom-up rows
            back.flip()
            assert np.array_equal(back.to_array(), bm.to_array())
        bmp = bm.to_bmp()
        assert bmp[:2] == b"BM" and int.from_bytes(bmp[2:6], "little") == len(bmp)
        with Bitmap.from_bmp(bmp) as back:
            assert back.bits == bits
        with pytest.raises(OrvaError) as err:
            Bitmap.from_bmp(bmp[:len(bmp) // 2])   # rows cut short
        assert err.value.name == "Z_ERR_CORRUPT_DATA"

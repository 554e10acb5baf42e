/*
 * orvakit: records, status codes and constants shared by every export.
 *
 * Layout rule: the records below have one definition for both data models. Pointer and handle
 * fields are pointer-sized, every other field keeps its width. On a 32-bit build each record has
 * exactly its documented size and offsets (asserted at the end of this file); on a 64-bit build the
 * size callers must store in `StructSize` is the record's sizeof, exported as a constant
 * (Z_BITMAPHANDLE_SIZE and friends).
 */
#ifndef ORVAKIT_TYPES_H
#define ORVAKIT_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORVA_BUILDING_LIBRARY) && !defined(ORVA_STATIC_INTERNAL)
#define Z_API __attribute__((visibility("default")))
#else
#define Z_API
#endif

/* ---- Basic types ---------------------------------------------------------------------------- */

typedef int32_t Z_STATUS;     /* 1 for success, a negative Z_ERR_ code for failure */
typedef uintptr_t Z_HANDLE;   /* a platform handle: storage mapping, movable block, ... (0: none) */
typedef intptr_t Z_HFILE;     /* a file handle of the file wrappers; Z_INVALID_FILE when none */
typedef uint16_t Z_WCHAR;     /* one UTF-16 code unit of a path */
typedef uint32_t Z_COLOR;     /* 0x00BBGGRR, or an index with Z_COLOR_INDEX, or gray with Z_COLOR_GRAY16 */

#define Z_INVALID_FILE ((Z_HFILE)-1)
#define Z_MAX_PATH 260

/* Platform rectangle: right and bottom are exclusive. */
typedef struct Z_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} Z_RECT;

typedef struct Z_POINT {
    int32_t x;
    int32_t y;
} Z_POINT;

/* One palette entry, in the platform's RGBQUAD order. */
typedef struct PaletteEntry {
    uint8_t Blue;
    uint8_t Green;
    uint8_t Red;
    uint8_t Reserved;
} PaletteEntry;

/*
 * Platform objects (palette objects, region objects) share one header whose first member is the
 * object's own destroy entry, so that Z_OsDeleteObject can release objects made by any module: a
 * display module that creates region objects fills `Destroy` with its own function. `Type` is one of
 * the Z_OSOBJ_ values (modules may use their own values from 0x100 up).
 */
typedef struct Z_OsObject Z_OsObject;
struct Z_OsObject {
    void (*Destroy)(Z_OsObject *object);
    uint32_t Type;
};

#define Z_OSOBJ_PALETTE 1u
#define Z_OSOBJ_REGION 2u

/* A platform palette object (up to 256 entries), made by Z_CreatePalette and friends. */
typedef Z_OsObject *PaletteHandle;

/* ---- Status codes ---------------------------------------------------------------------------- */

#define Z_SUCCESS 1
#define Z_ERR_NO_MEMORY (-1)
#define Z_ERR_NO_BITMAP (-2)
#define Z_ERR_CODEC_FAILED (-3)
#define Z_ERR_FILE_SEEK (-4)
#define Z_ERR_FILE_WRITE (-5)
#define Z_ERR_FILE_READ (-7)
#define Z_ERR_OUT_OF_RANGE (-11)
#define Z_ERR_INVALID_PARAMETER (-13)
#define Z_ERR_INVALID_FORMAT (-16)
#define Z_ERR_INVALID_BPP (-27)
#define Z_ERR_NOT_INITIALIZED (-30)
#define Z_ERR_CORRUPT_DATA (-74)
#define Z_ERR_TEMP_FILE (-295)
#define Z_ERR_HOTKEY (-312)
#define Z_ERR_HOTKEY_WINDOW (-313)
#define Z_ERR_CODEC_MODULE (-356)
#define Z_ERR_FAX_CODEC_MODULE (-357)
#define Z_ERR_BAD_STRUCT_SIZE (-789)
#define Z_ERR_INVALID_BITMAP (-814)
#define Z_ERR_NO_OVERLAY (-815)
#define Z_ERR_OVERLAY_UPDATE (-816)
#define Z_ERR_TOO_LARGE (-910)
#define Z_ERR_SIGNED_DATA (-1360)

/* ---- BitmapHandle ---------------------------------------------------------------------------- */

#define Z_FLAG_ALLOCATED 0x00001u
#define Z_FLAG_MEMORY 0x00002u
#define Z_FLAG_DISK 0x00004u
#define Z_FLAG_LOCKED 0x00010u
#define Z_FLAG_PLAYBACK_1 0x00040u
#define Z_FLAG_PLAYBACK_2 0x00080u
#define Z_FLAG_COMPRESSED 0x00100u
#define Z_FLAG_SIGNED 0x00200u
#define Z_FLAG_USER_STORAGE 0x00400u
#define Z_FLAG_USE_LUT 0x00800u
#define Z_FLAG_MOVABLE_BLOCK 0x01000u
#define Z_FLAG_TILED 0x04000u
#define Z_FLAG_SUPER_COMPRESSED 0x08000u
#define Z_FLAG_ATTRIBUTE 0x10000u
/* Every bit that says where and how the pixels are stored. */
#define Z_FLAG_STORAGE_MASK 0xD517u

/* Memory types of Z_AllocateBitmap and Z_CreateBitmap. */
#define Z_MEM_CONVENTIONAL 0x001u
#define Z_MEM_USER 0x002u
#define Z_MEM_TILED 0x004u
#define Z_MEM_NO_TILED 0x008u
#define Z_MEM_DISK 0x080u
#define Z_MEM_NO_DISK 0x100u
#define Z_MEM_COMPRESSED 0x200u
#define Z_MEM_SUPER_COMPRESSED 0x400u

/* Colour orders (Order field). */
#define Z_ORDER_RGB 0u
#define Z_ORDER_BGR 1u
#define Z_ORDER_GRAY 2u
#define Z_ORDER_WIDE_BGR 5u

typedef struct OverlaySet OverlaySet;
typedef struct RegionRecord RegionRecord;

/*
 * The image record (164 bytes on 32-bit builds). The caller owns it; the library fills it. See
 * orvakit/store.h for the life cycle. Field meanings are in the comments; offsets are the 32-bit
 * ones.
 */
typedef struct BitmapHandle {
    uint32_t StructSize;        /*   0 Z_BITMAPHANDLE_SIZE whenever passed in */
    Z_HANDLE StorageHandle;     /*   4 mapping, temporary file or movable block; 0 for caller storage */
    void *Data;                 /*   8 row 0 (memory kinds) or the back end's descriptor */
    int32_t Width;              /*  12 pixels per row */
    int32_t Height;             /*  16 rows */
    int32_t BitsPerPixel;       /*  20 1..8, 12, 16, 24, 32, 48, 64 */
    uint32_t BytesPerLine;      /*  24 stored row length, a multiple of 4 */
    uint32_t CachedRowOffset;   /*  28 byte offset of CachedRow in linear storage */
    int32_t CachedRow;          /*  32 */
    uint32_t Flags;             /*  36 Z_FLAG_ bits */
    uint32_t Colors;            /*  40 palette entries */
    PaletteEntry *Palette;      /*  44 owned by the record */
    uint32_t ViewPerspective;   /*  48 1..8 */
    uint32_t Order;             /*  52 Z_ORDER_ */
    uint32_t Size;              /*  56 bytes of pixel data (see the storage kinds) */
    void *DitherData;           /*  60 row-wise dithering state */
    uint32_t DitheringMethod;   /*  64 */
    RegionRecord *Region;       /*  68 region mask, owned by the record */
    int32_t XResolution;        /*  72 dots per inch */
    int32_t YResolution;        /*  76 */
    int32_t PlaybackValue1;     /*  80 */
    int32_t PlaybackValue2;     /*  84 */
    int32_t PlaybackValue3;     /*  88 */
    Z_COLOR PlaybackColor1;     /*  92 */
    Z_COLOR PlaybackColor2;     /*  96 */
    int32_t PlaybackValue4;     /* 100 */
    int32_t LowBit;             /* 104 gray window */
    int32_t HighBit;            /* 108 */
    PaletteEntry *Lut;          /* 112 gray look-up table of LutLength entries */
    uint32_t LutLength;         /* 116 */
    uint32_t DataOffset;        /* 120 row 0's offset from the start of the storage block */
    int32_t MinVal;             /* 124 */
    int32_t MaxVal;             /* 128 */
    int32_t DataLowBit;         /* 132 */
    int32_t DataHighBit;        /* 136 */
    int32_t Percent;            /* 140 always 100 */
    uint8_t Reserved1[8];       /* 144 */
    uint8_t *LevelMap;          /* 152 256-byte table, identity after allocation */
    OverlaySet *Overlays;       /* 156 overlay set, owned by the record */
    uint8_t Reserved2[4];       /* 160 */
} BitmapHandle;

#define Z_BITMAPHANDLE_SIZE ((uint32_t)sizeof(BitmapHandle))

/* Progress callback: any result other than Z_SUCCESS stops the calling operation. */
typedef Z_STATUS (*Z_STATUSCALLBACK)(int32_t Percent, void *UserData);

/* Substitute-font callback slot, kept for other toolkit components. */
typedef Z_STATUS (*Z_FONTCALLBACK)(void *Arg, void *UserData);

/* ---- Version record (108 bytes on every build) ------------------------------------------------ */

typedef struct VersionInfo {
    uint32_t StructSize;        /*   0 108 */
    char ProductName[60];       /*   4 */
    uint32_t ProductLevel;      /*  64 */
    uint32_t MajorVersion;      /*  68 */
    uint32_t MinorVersion;      /*  72 */
    char BuildDate[16];         /*  76 "Mmm dd yyyy" */
    char BuildTime[16];         /*  92 "hh:mm:ss" */
} VersionInfo;

#define Z_VERSIONINFO_SIZE 108u

/* ---- Display dispatch table ------------------------------------------------------------------- */

#define Z_DIS_SLOTS 20

/*
 * A region mask as the display module keeps it. Words 0 and 9 (32-bit numbering) are platform
 * objects, 18..21 a rectangle, 22/23 and 24/25 a size and a buffer each; the rest belongs to the
 * display module. The record itself is a Z_OsAlloc block; Z_DeleteOrvaRgn releases it.
 */
struct RegionRecord {
    Z_OsObject *Object;         /* word 0 */
    uint32_t Words1[8];         /* words 1..8 */
    Z_OsObject *Object2;        /* word 9 */
    uint32_t Words10[8];        /* words 10..17 */
    Z_RECT Rect;                /* words 18..21 */
    uint32_t Size1;             /* word 22 */
    void *Buffer1;              /* word 23, a Z_OsAlloc block */
    uint32_t Size2;             /* word 24 */
    void *Buffer2;              /* word 25, a Z_OsAlloc block */
};

#define Z_REGIONRECORD_SIZE ((uint32_t)sizeof(RegionRecord))

/* Seven words; the identity is 1, 1, 1, 1, 1, 0, 0. */
typedef struct RegionTransform {
    int32_t Value[7];
} RegionTransform;

typedef void (*Z_DIS_ENTRY)(void);

typedef struct DisDispatch {
    Z_DIS_ENTRY Entry[Z_DIS_SLOTS];
} DisDispatch;

/* Signatures of the slots the library calls (cast an entry to its slot's type). */
typedef Z_STATUS (*Z_DIS_AFTER_MIRROR)(BitmapHandle *bitmap);                              /* 0 */
typedef Z_STATUS (*Z_DIS_COPY_REGION)(BitmapHandle *dst, const BitmapHandle *src,
                                      int32_t dx, int32_t dy);                             /* 1 */
typedef Z_STATUS (*Z_DIS_SPAN_CAPACITY)(const BitmapHandle *bitmap, uint32_t *out_count);   /* 3 */
typedef Z_STATUS (*Z_DIS_ROW_SPANS)(const BitmapHandle *bitmap, int32_t row,
                                    uint32_t *out_bounds, uint32_t *out_count);            /* 4 */
typedef Z_STATUS (*Z_DIS_SCALE_REGION)(BitmapHandle *bitmap, int32_t new_width,
                                       int32_t new_height);                                /* 5 */
typedef Z_STATUS (*Z_DIS_SET_REGION)(BitmapHandle *bitmap, const RegionTransform *transform,
                                     Z_OsObject *region, int32_t mode);                    /* 6 */
typedef Z_STATUS (*Z_DIS_REGION_BOUNDS)(const BitmapHandle *bitmap,
                                        const RegionTransform *transform, Z_RECT *out_rect);/* 7 */
typedef Z_STATUS (*Z_DIS_DUP_REGION)(Z_OsObject **out_region, Z_OsObject *region);        /* 8 */
typedef Z_STATUS (*Z_DIS_OFFSET_REGION)(Z_OsObject *region, int32_t dx, int32_t dy);      /* 9 */
typedef Z_STATUS (*Z_DIS_FLIP_REGION)(Z_OsObject *region, int32_t height);                /* 10 */
typedef Z_STATUS (*Z_DIS_SHEAR_REGION)(BitmapHandle *bitmap, int32_t shear);              /* 11 */
typedef Z_STATUS (*Z_DIS_ROTATE_REGION)(BitmapHandle *bitmap, int32_t old_width,
                                        int32_t old_height, int32_t angle);                /* 12 */
typedef int32_t (*Z_DIS_IS_WRITABLE)(const BitmapHandle *bitmap, int32_t row, int32_t col); /* 16 */
typedef Z_STATUS (*Z_DIS_AFTER_FLIP)(BitmapHandle *bitmap);                                /* 18 */
typedef Z_STATUS (*Z_DIS_CLIP_OBJECT)(const BitmapHandle *bitmap,
                                      const RegionTransform *transform,
                                      Z_OsObject **out_region);                            /* 19 */

/* ---- Overlay set ----------------------------------------------------------------------------- */

#define Z_OVERLAY_COUNT 16

#pragma pack(push, 1)
/* One overlay (293 bytes on 32-bit builds, byte-packed). */
typedef struct OverlayEntry {
    BitmapHandle *Bitmap;           /* null: vacant */
    PaletteEntry OverlayPalette[2]; /* 0 black, 1 the overlay colour */
    PaletteHandle PaletteObject;
    uint32_t Flags;
    uint32_t BitIndex;
    int32_t X;
    int32_t Y;
    uint16_t ExtraWord1;
    uint16_t ExtraWord2;
    uint8_t ExtraBlock1[17];
    uint16_t ExtraWord3;
    uint8_t ExtraBlock2[65];
    uint8_t ExtraBlock3[65];
    uint8_t ExtraBlock4[65];
    uint32_t ExtraLong1;
    double ExtraReal1;
    double ExtraReal2;
    uint32_t ExtraLong2;
    uint16_t ExtraWord4;
    uint8_t ExtraBlock5[17];
} OverlayEntry;

/* The overlays of a bitmap (4692 bytes on 32-bit builds). */
struct OverlaySet {
    uint32_t StructSize;            /* Z_OVERLAYSET_SIZE */
    OverlayEntry Entry[Z_OVERLAY_COUNT];
};
#pragma pack(pop)

#define Z_OVERLAYSET_SIZE ((uint32_t)sizeof(OverlaySet))

#define Z_OVERLAY_FOLLOWS_BITMAP 0x2u
#define Z_OVERLAY_BIT_INDEX_VALID 0x8u

/* ---- Layout checks ----------------------------------------------------------------------------- */

#ifdef __cplusplus
#define Z_STATIC_ASSERT static_assert
#else
#define Z_STATIC_ASSERT _Static_assert
#endif

Z_STATIC_ASSERT(sizeof(VersionInfo) == 108, "VersionInfo is 108 bytes");
Z_STATIC_ASSERT(offsetof(VersionInfo, ProductLevel) == 64, "VersionInfo layout");
Z_STATIC_ASSERT(offsetof(VersionInfo, BuildDate) == 76, "VersionInfo layout");
Z_STATIC_ASSERT(offsetof(VersionInfo, BuildTime) == 92, "VersionInfo layout");
Z_STATIC_ASSERT(sizeof(PaletteEntry) == 4, "PaletteEntry is 4 bytes");
Z_STATIC_ASSERT(sizeof(RegionTransform) == 28, "RegionTransform is 7 words");

#if UINTPTR_MAX == 0xFFFFFFFFu
Z_STATIC_ASSERT(sizeof(BitmapHandle) == 164, "BitmapHandle is 164 bytes");
Z_STATIC_ASSERT(offsetof(BitmapHandle, StorageHandle) == 4, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Data) == 8, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Width) == 12, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Height) == 16, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, BitsPerPixel) == 20, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, BytesPerLine) == 24, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, CachedRowOffset) == 28, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, CachedRow) == 32, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Flags) == 36, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Colors) == 40, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Palette) == 44, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, ViewPerspective) == 48, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Order) == 52, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Size) == 56, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, DitherData) == 60, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, DitheringMethod) == 64, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Region) == 68, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, XResolution) == 72, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, YResolution) == 76, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, PlaybackValue1) == 80, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, PlaybackValue2) == 84, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, PlaybackValue3) == 88, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, PlaybackColor1) == 92, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, PlaybackColor2) == 96, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, PlaybackValue4) == 100, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, LowBit) == 104, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, HighBit) == 108, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Lut) == 112, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, LutLength) == 116, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, DataOffset) == 120, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, MinVal) == 124, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, MaxVal) == 128, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, DataLowBit) == 132, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, DataHighBit) == 136, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Percent) == 140, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Reserved1) == 144, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, LevelMap) == 152, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Overlays) == 156, "BitmapHandle layout");
Z_STATIC_ASSERT(offsetof(BitmapHandle, Reserved2) == 160, "BitmapHandle layout");
Z_STATIC_ASSERT(sizeof(OverlayEntry) == 293, "OverlayEntry is 293 bytes");
Z_STATIC_ASSERT(sizeof(OverlaySet) == 4692, "OverlaySet is 4692 bytes");
Z_STATIC_ASSERT(sizeof(RegionRecord) == 104, "RegionRecord is 26 words");
Z_STATIC_ASSERT(offsetof(RegionRecord, Object2) == 36, "RegionRecord layout");
Z_STATIC_ASSERT(offsetof(RegionRecord, Rect) == 72, "RegionRecord layout");
Z_STATIC_ASSERT(offsetof(RegionRecord, Size1) == 88, "RegionRecord layout");
Z_STATIC_ASSERT(offsetof(RegionRecord, Buffer2) == 100, "RegionRecord layout");
#endif

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_TYPES_H */

// Z_ColorResBitmapListExt: every item of a bitmap list converted in place, all to one shared
// palette and match table when the palette is optimized.
#include <memory>

#include "interop/bitmap_list.h"
#include "orvakit/platform.h"
#include "reduce/color_res.h"
#include "reduce/match_table.h"

namespace z::reduce {
namespace {

struct TableFree {
    void operator()(uint32_t *t) const { Z_Free(t); }
};
using OwnedTable = std::unique_ptr<uint32_t, TableFree>;

// Installs a table as the thread's user match table for the life of the object.
class ThreadTable {
public:
    // A null table leaves the thread's current one installed. `active_` must stay declared before
    // `saved_`, whose initialiser reads it.
    explicit ThreadTable(uint32_t *table)
        : active_(table != nullptr), saved_(active_ ? Z_SetUserMatchTable(table) : nullptr) {}
    ~ThreadTable() {
        if (active_) (void)Z_SetUserMatchTable(saved_);
    }
    ThreadTable(const ThreadTable &) = delete;
    ThreadTable &operator=(const ThreadTable &) = delete;

private:
    bool active_;
    void *saved_;
};

}  // namespace

// Settles the palette and table for the whole list first, then runs color_res_bitmap on each item
// with the same record as source and target. It stops at the first failure, and items already
// converted stay converted.
Status color_res_list(BitmapList list, int32_t bpp, uint32_t flags, PaletteEntry *palette,
                      PaletteHandle handle, uint32_t colors, Z_COLORRESLISTCALLBACK callback,
                      void *user_data) {
    if (palette != nullptr && handle != nullptr) return Z_ERR_INVALID_PARAMETER;
    uint32_t count = 0;
    if (Status s = interop::list_count(list, &count); s != Z_SUCCESS) return s;
    if (bpp >= 1 && bpp <= 8) {
        const uint32_t most = 1u << bpp;
        colors = colors == 0 || colors > most ? most : colors;
    } else if (bpp != 12 && bpp != 16 && bpp != 24 && bpp != 32 && bpp != 48 && bpp != 64) {
        return Z_ERR_INVALID_PARAMETER;
    }

    // Both possible table owners are declared before `installed`, so the thread gets its previous
    // table back before either table is freed.
    PaletteChoice shared;
    OwnedTable empty_table;
    uint32_t *table = nullptr;
    PaletteEntry *item_palette = palette;
    PaletteHandle item_handle = handle;
    if (bpp <= 8) {
        // The mask leaves out bit 0x080 but keeps 0x200. Flags of 0x200 thus match neither branch,
        // and choose_palette computes a palette for each item separately.
        const uint32_t v = flags & 0x37F;
        bool shared_table = false;
        if (v == 0x000 || v == 0x002 || v == 0x008 || v == 0x00A) {
            PaletteEntry from_handle[256];
            const PaletteEntry *caller = palette;
            if (handle != nullptr) {
                if (read_palette_handle(handle, colors, from_handle) == 0) {
                    return Z_ERR_INVALID_PARAMETER;
                }
                caller = from_handle;
            }
            // The null source makes the colours come from the whole list. They are written back
            // into `palette` at its free indexes; with a handle `palette` is null and nothing is
            // written back.
            const Status s = choose_optimized_palette(nullptr, list, bpp, flags, caller, palette,
                                                      colors, true, &shared);
            if (s != Z_SUCCESS) return s;
            table = shared.match_table;
            item_palette = shared.entries;
            // The handle has to be dropped, since color_res_bitmap rejects a palette and a handle
            // together.
            item_handle = nullptr;
            colors = shared.colors;
            // Clears the optimizing bits so that choose_palette takes its user-palette case and
            // every item reuses the shared entries and the thread's table.
            flags = (flags & ~0x3CFu) | Z_COLORRES_USER_PALETTE | Z_COLORRES_USER_MATCH_TABLE;
            shared_table = true;
        } else if (v == Z_COLORRES_USER_PALETTE || v == Z_COLORRES_PALETTE_HANDLE) {
            flags |= Z_COLORRES_USER_MATCH_TABLE;
            shared_table = true;
        }
        // Items share one table, filled lazily by the first items that meet each colour.
        if (shared_table && table == nullptr) {
            // Also reached after optimizing when no table came back, for example because the free
            // entries were not contiguous.
            empty_table.reset(new_match_table());
            if (empty_table == nullptr) return Z_ERR_NO_MEMORY;
            table = empty_table.get();
        }
    }

    // Must precede the loop: choose_palette picks the table up from the thread, not from an
    // argument.
    ThreadTable installed(table);
    for (uint32_t i = 0; i < count; ++i) {
        BitmapHandle item{};
        if (Status s = interop::get_list_item(list, i, &item, Z_BITMAPHANDLE_SIZE);
            s != Z_SUCCESS) {
            return s;
        }
        const RowSink sink{nullptr, callback, i, user_data};
        const Status s = color_res_bitmap(&item, &item, Z_BITMAPHANDLE_SIZE, bpp, flags,
                                          item_palette, item_handle, colors, sink);
        (void)interop::set_list_item(list, i, &item);
        // Checked only after the item is stored back, so the list receives the record on failure
        // too, as color_res_bitmap left it.
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::reduce

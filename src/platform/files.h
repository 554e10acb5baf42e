// Files for the library's own storage.
#pragma once

#include "orvakit/types.h"

namespace z::platform {

// A new file in the thread's temporary folder, opened read-write by its exclusive creation itself
// (name prefix "OV", mode 0600, close-on-exec) and unlinked at once: the data lives while the
// descriptor is open, and no open by name follows that a planted link could redirect. Never
// descriptor 0. Z_INVALID_FILE on failure.
Z_HFILE create_unlinked_temp_file();

}  // namespace z::platform

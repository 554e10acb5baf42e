// Loading codec and other toolkit modules by name at run time.
#pragma once

#include <string>

namespace z::platform {

// The file a module name maps to: lower case, a ".dll" suffix dropped, "lib" in front unless
// already there, ".so" appended unless already there ("NXZFQPK14NU.DLL" -> "libnxzfqpk14nu.so").
std::string module_file_name(const char *name);

// Loads a module (RTLD_NOW | RTLD_LOCAL). Tried in order: the mapped file name in the directory of
// the object holding this library's code, the mapped name through the loader's search path, then
// `name` as it stands. A name containing '/' is a path and is loaded only as it stands.
// Null when nothing loads.
void *open_module(const char *name);

// An entry point of a loaded module, or null.
void *module_symbol(void *module, const char *symbol);

// Unloads a module from open_module; null is ignored.
void close_module(void *module);

}  // namespace z::platform

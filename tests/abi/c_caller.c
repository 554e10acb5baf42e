/* The public header as a C program sees it. */
#include <stdio.h>

#include "orvakit.h"

int main(void) {
    VersionInfo info;
    if (Z_VersionInfo(&info, sizeof info) != Z_SUCCESS) {
        fprintf(stderr, "Z_VersionInfo failed\n");
        return 1;
    }
    printf("%s %u.%u\n", info.ProductName, info.MajorVersion, info.MinorVersion);
    return 0;
}

// orva: a small command-line front end to the library.
#include <cstdio>

#include "orvakit.h"

int main() { return 0; }

// erchk_probe: calls the library's erchk_func directly, to check it apart
// from any OpenCL call.
//
//   erchk_probe success                 erchk_func(0, 123, "x"), then prints
//                                       "returned\n" and exits 0
//   erchk_probe fail S LINE FILE BEFORE prints BEFORE (no newline added),
//                                       then erchk_func(S, LINE, FILE); if
//                                       that returns, prints "returned\n"
//                                       and exits 3
//
// The probe prints nothing else, so its whole standard output also shows
// that loading the library prints nothing.

#include "rasterizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "success") == 0) {
        erchk_func(0, 123, "x");
        printf("returned\n");
        return 0;
    }
    if (argc == 6 && strcmp(argv[1], "fail") == 0) {
        printf("%s", argv[5]);
        erchk_func(atoi(argv[2]), atoi(argv[3]), argv[4]);
        printf("returned\n");
        return 3;
    }
    fprintf(stderr, "usage: %s success | fail STATUS LINE FILE BEFORE\n", argv[0]);
    return 2;
}

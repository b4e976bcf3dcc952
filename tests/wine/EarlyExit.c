/* A Windows stand-in for an emulator that cannot open its ROM: it says so on
   its standard error and ends with status 3 at once. */
#include <stdio.h>

int main(int argc, char** argv) {
    fprintf(stderr, "cannot open %s: bad archive\n", argc > 1 ? argv[1] : "(no ROM)");
    fflush(stderr);
    return 3;
}

// The program without its main, for the programs that run its stages
// themselves: the tests, the fuzz target and the benchmark's floor.  What
// of it a file does not call is left unused.  A file that sets one of the
// program's macros (ADJLIST_EXIT, say) sets it before it includes this.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define ADJLIST_NO_MAIN
#include "../src/adjlist.cpp"
#pragma GCC diagnostic pop

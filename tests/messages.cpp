// Prints the program's table of messages and its table of the numbers of the
// input, for tests/messages.py, which checks the README, the manual page and
// the models against them.  A line a row, its columns apart by tabs:
//
//   message NAME WORDING     a message: the name of its row, its wording
//                            after "adjlist: ", with its {fields}
//   number NAME LO HI        a number of the input: the words that name it
//                            where it is due, and its limits

#include <cstdio>

#include "program.h" // the program without its main

int main()
{
	for (const wording &w : wordings)
		std::printf("message\t%s\t%s\n", w.name, w.text);
	for (const number_kind &k : number_kinds)
		std::printf("number\t%s\t%d\t%d\n", k.name, int(k.lo), int(k.hi));
	return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// adjlist: read a directed graph as an edge list on standard input and
// write its adjacency lists on standard output, one line per vertex.
//
// Input:  n m x1 y1 x2 y2 ... xm ym   (decimal integers, any whitespace)
// Output: "k: " then each target of vertex k followed by a space, for k = 1..n
//
// Input is read in blocks straight from descriptor 0 and output is built in
// a block and written to descriptor 1, flushed at the end of every line.
// Anything that breaks the format or the limits is refused with one line on
// standard error and status 1, before a byte of the report is written.
//
// The sections, in the order of a run: the table; messages; the storage
// (in storage.h: how the targets are kept, and the plan that decides it);
// input; the scanners (kernels for each instruction set, in kernel_*.h,
// picked once at start-up); reading numbers; the reading loop; output;
// main.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// The kernels a build allows (see "Scanners"): ADJLIST_KERNELS, a list of
// up to eight names in any order, as in -DADJLIST_KERNELS=sse2,plain;
// where it is not set, every kernel the compiler can build.  The plain
// kernel is always there.  ADJLIST_ALLOWS(NAME) is 1 where the list names
// NAME: each name of the list, made up to eight with plain, is pasted to
// ADJLIST_IS_NAME_, which the kernel's file defines as 1 for
// ADJLIST_IS_NAME_NAME alone, and the eight are or-ed.  ADJLIST_ONLY_PLAIN
// is 1 where every name of the list is plain.
#ifdef ADJLIST_KERNELS
#define ADJLIST_EACH_(op, p, a, b, c, d, e, f, g, h, ...)                                          \
	(p##a op p##b op p##c op p##d op p##e op p##f op p##g op p##h)
#define ADJLIST_EACH(op, p, ...)                                                                   \
	ADJLIST_EACH_(op, p, __VA_ARGS__, plain, plain, plain, plain, plain, plain, plain, plain)
#define ADJLIST_ALLOWS(name) ADJLIST_EACH(||, ADJLIST_IS_##name##_, ADJLIST_KERNELS)
#define ADJLIST_IS_PLAIN_plain 1
#define ADJLIST_ONLY_PLAIN ADJLIST_EACH(&&, ADJLIST_IS_PLAIN_, ADJLIST_KERNELS)
#else
#define ADJLIST_ALLOWS(name) 1
#define ADJLIST_ONLY_PLAIN 0
#endif

// SSE2 is part of every x86-64 processor, and of the 32-bit x86 builds made
// with -msse2: the lists' streaming stores, the queue of numbers and the
// window scanners need it.  Elsewhere, or where the build allows the plain
// kernel alone, numbers are read a byte at a time.
#if defined(__SSE2__) && !ADJLIST_ONLY_PLAIN
#include <emmintrin.h>
#define ADJLIST_SSE2 1
#endif

// Bytes read at a time, from a file and from a pipe (see "Input"); a build
// that sets one sets both.
#ifndef ADJLIST_IBUF
#define ADJLIST_IBUF (1 << 18)
#define ADJLIST_PIPE_IBUF (1 << 20)
#endif
#ifndef ADJLIST_OBUF
#define ADJLIST_OBUF (1 << 18)
#endif
#ifndef ADJLIST_VERSION
#define ADJLIST_VERSION "(version unknown)" // CMake sets it from project()
#endif
// CMake sets both from LICENSE: its copyright line, and the name and gist
// of its terms.
#ifndef ADJLIST_COPYRIGHT
#define ADJLIST_COPYRIGHT "Copyright: see LICENSE"
#define ADJLIST_LICENSE "(see LICENSE)"
#endif
#ifndef ADJLIST_EXIT
#define ADJLIST_EXIT std::exit // a fuzz target returns to its driver instead
#endif

namespace
{

// ---- The table -----------------------------------------------------------

constexpr int32_t NMAX = 1024;

// What a number of the input stands for: names it in a refusal, and picks
// its limits.
enum what { VERTEX_COUNT, EDGE_COUNT, SOURCE, TARGET };

// The numbers of the input, in the order of enum what: the words that name
// one where it is due (formatted as a message is, see "Messages"), and the
// limits it must lie in.  Every vertex has a list of the table: the vertex
// count is at most NMAX - 1, and a source is 0 to NMAX - 1.
// (cppcheck takes the members that constant expressions read for unused.)
struct number_kind {
	enum what id;     // cppcheck-suppress unusedStructMember
	const char *name; // cppcheck-suppress unusedStructMember
	int32_t lo, hi;   // cppcheck-suppress unusedStructMember
};
constexpr number_kind number_kinds[] = {
        {VERTEX_COUNT, "the vertex count", INT32_MIN, NMAX - 1},
        {EDGE_COUNT, "the edge count", INT32_MIN, INT32_MAX},
        {SOURCE, "the source of edge {edge}", 0, NMAX - 1},
        {TARGET, "the target of edge {edge}", INT32_MIN, INT32_MAX},
};

// Whether each row of a table indexed by an enum is the row of its index.
template <class Row, size_t N> constexpr bool rows_in_order(const Row (&rows)[N])
{
	for (size_t i = 0; i < N; i++)
		if (size_t(rows[i].id) != i)
			return false;
	return true;
}
static_assert(rows_in_order(number_kinds) && std::size(number_kinds) == TARGET + 1);

constexpr const number_kind &kind_of(enum what w) { return number_kinds[w]; }

// Whether v is a source, a list of the table, in one compare: the test by
// which every fast path hands a source out of its limits to the slow path,
// which refuses it.
template <class T> constexpr bool is_source(T v)
{
	static_assert(std::is_integral_v<T> && sizeof(T) >= sizeof(int32_t), "a number as read");
	static_assert(kind_of(SOURCE).lo == 0, "a source below 0 is one above, unsigned");
	using U = std::make_unsigned_t<T>;
	return U(v) <= U(kind_of(SOURCE).hi);
}

// Whether v lies within the limits of a number of kind w.
template <class T> constexpr bool within_limits(enum what w, T v)
{
	return w == SOURCE ? is_source(v) : v >= kind_of(w).lo && v <= kind_of(w).hi;
}

[[noreturn]] void out_of_memory(); // in storage.h

// The lists' allocator.  A list may be given room: address space reserved
// for it alone (see storage.h), which its allocator holds and hands out the
// first time the list asks for storage that fits; it is never freed here.
// Anything else comes from malloc.  A list keeps its allocator, and so its
// room, when it is assigned or swapped.  A failure to allocate is reported,
// not thrown, since a thrown exception needs memory too.
template <class T> struct list_allocator {
	using value_type = T;
	using propagate_on_container_move_assignment = std::true_type;
	using propagate_on_container_swap = std::true_type;
	using is_always_equal = std::false_type;

	char *room = nullptr; // the room given, or null
	size_t room_size = 0; // its bytes

	list_allocator() = default;
	list_allocator(char *p, size_t bytes) : room(p), room_size(bytes) {}
	template <class U>
	explicit list_allocator(const list_allocator<U> &o) : room(o.room), room_size(o.room_size)
	{
	}

	T *allocate(size_t count)
	{
		if (room && count <= room_size / sizeof(T))
			return reinterpret_cast<T *>(room);
		// Aligned to a cache line, so that a list here takes whole lines too.
		void *p = nullptr;
		if (count > SIZE_MAX / sizeof(T) || posix_memalign(&p, 64, count * sizeof(T)) != 0)
			out_of_memory();
		return static_cast<T *>(p);
	}
	void deallocate(T *p, size_t)
	{
		if (reinterpret_cast<char *>(p) != room)
			std::free(p);
	}
	// Targets added by resize() are left as they are, not zeroed: the
	// cache line written over them is then written once (see the stages in storage.h).
	template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
	template <class U, class... Args> void construct(U *p, Args &&...args)
	{
		::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
	}
	bool operator==(const list_allocator &o) const { return room == o.room; }
	bool operator!=(const list_allocator &o) const { return room != o.room; }
};

using list = std::vector<int32_t, list_allocator<int32_t>>;

list a[NMAX]; // a[x]: targets of the edges leaving x, in input order
int32_t n;    // vertex count; vertices 1..n are reported

// 10^0 to 10^10: the digit count of a number written, and the weight of
// the first eight digits of a long number read.
const uint64_t powers_of_ten[] = {1,       10,       100,       1000,       10000,      100000,
                                  1000000, 10000000, 100000000, 1000000000, 10000000000};

// ---- Messages ------------------------------------------------------------

// A standard stream may have been left in non-blocking mode by whoever
// opened it; it is then waited on here.  Its flags are shared with other
// processes, so they are left as they are.  Returns false, with errno set,
// if the wait itself fails.
bool wait_for(int fd, short events)
{
	struct pollfd ready = {fd, events, 0};
	int got;
	while ((got = poll(&ready, 1, -1)) < 0 && errno == EINTR) {
	}
	return got >= 0;
}

// Writes the len bytes at p to fd: the rest after a short write, again
// after a signal, and after a wait where the stream is full and
// non-blocking.  Returns false, with errno set, on any other failure.
bool write_all(int fd, const char *p, size_t len)
{
	while (len > 0) {
		ssize_t put = write(fd, p, len);
		if (put >= 0) {
			p += put;
			len -= size_t(put);
		} else if (errno == EAGAIN || errno == EWOULDBLOCK) {
			if (!wait_for(fd, POLLOUT))
				return false;
		} else if (errno != EINTR) {
			return false;
		}
	}
	return true;
}

// The messages, one line on standard error each, after "adjlist: ".  A
// message's wording is written here and nowhere else in the program: each
// {name} in it is a field, filled in order by the arguments of die<K>(), a
// text as it is or a number in decimal.  The tests check the README's and
// the manual page's tables of messages, and the models, against this table,
// by the names of its rows.
enum message {
	END_OF_INPUT,  // where a number is due
	NOT_A_NUMBER,  // text other than a number where one is due
	OUT_OF_32_BIT, // a number outside -2^31 to 2^31 - 1
	ABOVE_LIMIT,   // a number above its limit, which has none below
	OUTSIDE,       // a number outside its limits
	ARGUMENTS,     // an argument given
	READ_ERROR,    // standard input cannot be read
	WRITE_ERROR,   // standard output cannot be written
	OUT_OF_MEMORY, // a list cannot grow
};

struct wording {
	enum message id;  // cppcheck-suppress unusedStructMember ; read by constant expressions
	const char *name; // cppcheck-suppress unusedStructMember ; for the tests
	const char *text;
};
constexpr wording wordings[] = {
        {END_OF_INPUT, "end-of-input", "line {line}: expected {what}, found end of input"},
        {NOT_A_NUMBER, "not-a-number", "line {line}: expected {what}, found \"{text}{cut}\""},
        {OUT_OF_32_BIT, "out-of-32-bit",
         "line {line}: expected {what}, found \"{text}{cut}\" (out of the 32-bit range)"},
        {ABOVE_LIMIT, "above-limit",
         "line {line}: expected {what}, found {value} (above the limit of {hi})"},
        {OUTSIDE, "outside", "line {line}: expected {what}, found {value} (outside {lo} to {hi})"},
        {ARGUMENTS, "arguments",
         "unexpected argument \"{text}{cut}\": the graph is read from standard input,"
         " as in adjlist < graph.txt (try 'adjlist --help')"},
        {READ_ERROR, "read-error", "read error: {reason}"},
        {WRITE_ERROR, "write-error", "write error: {reason}"},
        {OUT_OF_MEMORY, "out-of-memory", "out of memory storing edge {edge}"},
};
static_assert(rows_in_order(wordings) && std::size(wordings) == OUT_OF_MEMORY + 1);

// The fields of a wording, or -1 if a { is not closed before the next.
constexpr int field_count(const char *text)
{
	int count = 0;
	bool open = false;
	for (; *text != 0; text++) {
		if (*text == '{' && open)
			return -1;
		if (*text == '{' || *text == '}')
			open = *text == '{';
		count += *text == '{';
	}
	return open ? -1 : count;
}

// A field of a message, as text: a text as given, or a number in decimal.
struct field {
	const char *text = nullptr; // or null, and the number is in digits
	char digits[24] = {};

	// Not explicit: each argument of die<K>() is made a field.
	// cppcheck-suppress noExplicitConstructor
	field(const char *s) : text(s) {}
	template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
	// cppcheck-suppress noExplicitConstructor
	field(T v)
	{
		if constexpr (std::is_signed_v<T>)
			(void)std::snprintf(digits, sizeof digits, "%lld", (long long)v);
		else
			(void)std::snprintf(digits, sizeof digits, "%llu", (unsigned long long)v);
	}
	const char *str() const { return text ? text : digits; }
};

// Writes text at out, which has room for size bytes, with its fields filled
// from fields, and a NUL after it; returns the bytes written before the
// NUL, cut to size - 1.  Every message and every name of a number is made
// here.
size_t fill(char *out, size_t size, const char *text, const field *fields, size_t count)
{
	size_t len = 0, next = 0;
	auto put = [&](const char *s, size_t n) {
		n = std::min(n, size - 1 - len);
		std::memcpy(out + len, s, n);
		len += n;
	};
	for (const char *open; (open = std::strchr(text, '{')) != nullptr;) {
		put(text, size_t(open - text));
		const char *s = next < count ? fields[next++].str() : "";
		put(s, std::strlen(s));
		text = std::strchr(open, '}') + 1;
	}
	put(text, std::strlen(text));
	out[len] = 0;
	return len;
}

// Writes message k, with its fields, as one line on standard error, and
// ends the run with status 1.
[[noreturn]] void say(enum message k, const field *fields, size_t count)
{
	char msg[512];
	size_t len = fill(msg, sizeof msg - 1, "adjlist: ", nullptr, 0);
	len += fill(msg + len, sizeof msg - 1 - len, wordings[k].text, fields, count);
	msg[len++] = '\n';
	// In one write where it can be, so that the line is not interleaved
	// with anything else.  Where standard error cannot take it at all, a
	// pipe with no reader included, the status still tells.
	(void)std::signal(SIGPIPE, SIG_IGN);
	(void)write_all(STDERR_FILENO, msg, len);
	ADJLIST_EXIT(1);
}

// Every message goes through here: die<K>(fields...), with as many fields
// as the wording of K has, which the compiler checks.  It is called where
// a run ends, and kept out of the paths that call it, as a variadic
// function would be.
template <enum message K, class... Fields>
[[noreturn]] __attribute__((cold, noinline)) void die(const Fields &...f)
{
	static_assert(field_count(wordings[K].text) == sizeof...(Fields),
	              "a field for each {name} of the wording");
	const field fields[] = {field(f)...};
	say(K, fields, sizeof...(Fields));
}

// Offending text is shown cut to this many bytes, with everything but
// printable ASCII escaped, so that no control sequence reaches a terminal.
constexpr int SHOW = 32;

void show_byte(char *out, int &len, unsigned c)
{
	static const char hex[] = "0123456789abcdef";
	if (c == '"' || c == '\\') {
		out[len++] = '\\';
		out[len++] = char(c);
	} else if (c >= 0x20 && c < 0x7f) {
		out[len++] = char(c);
	} else {
		out[len++] = '\\';
		out[len++] = 'x';
		out[len++] = hex[c >> 4];
		out[len++] = hex[c & 15];
	}
}

// The graph comes on standard input only.  A file named here would
// otherwise be passed over without a word, and another graph's report taken
// for its own.  A first "--", the end of options, is taken as such, and
// whatever follows it is refused all the same.
void refuse_arguments(int argc, char **argv)
{
	int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
	if (argc <= first)
		return;
	const char *arg = argv[first];
	char text[SHOW * 4 + 4];
	int len = 0, i = 0;
	// cppcheck-suppress arrayIndexThenCheck ; arg is read no further than its NUL
	for (; arg[i] != 0 && i < SHOW; i++)
		show_byte(text, len, (unsigned char)arg[i]);
	text[len] = 0;
	die<ARGUMENTS>(text, arg[i] != 0 ? "..." : "");
}

} // namespace

// The lists' stages, their rooms and the plan that decides them.
#include "storage.h"

namespace
{

// ---- Input ---------------------------------------------------------------
//
// ibuf[0..end) holds the current block and ibuf[end] a NUL sentinel, which
// is neither whitespace nor a digit, so the scanning loops stop at the end of
// the block without a bounds test per byte.  A NUL byte that is really in
// the input is told apart by its position.
//
// Line numbers are only needed for messages, so they are not counted while
// scanning: the line feeds of a block are counted when it is discarded, and
// those before the current position when a message needs them.

// A file is read 256 KiB at a time (blocks of 128 KiB and 1 MiB made no
// difference).  A pipe is read up to 1 MiB at a time, as much as it is
// grown to hold (see "main"): in a quarter of the reads, and a quarter of
// the wake-ups of the program that fills it, it took 0.98 of the time of
// reads of 256 KiB from the same pipe.
constexpr size_t IBUF_MOST = std::max(ADJLIST_IBUF, ADJLIST_PIPE_IBUF);

// The block and its sentinel, with room around it for the scanners' loads:
// 64 bytes from the end of the block, and 16 bytes that end at any byte
// from 15 before the start to 64 after the end.
unsigned char ibuf_room[16 + IBUF_MOST + 80];
unsigned char *const ibuf = ibuf_room + 16;

struct input {
	size_t block = ADJLIST_IBUF;         // bytes asked of each read
	const unsigned char *p = ibuf;       // next unread byte
	const unsigned char *end = ibuf;     // end of the block
	bool eof = false;                    // read() has returned 0
	unsigned long long lines = 0;        // line feeds in the discarded blocks
	unsigned char last = 0;              // last byte of the discarded blocks
	const unsigned char *mark = nullptr; // start of the number being read slowly, or null
	unsigned long long mark_line = 0;    // its line, once its block has been discarded
};
input in;

// The input as it is before a run: nothing read.
[[maybe_unused]] void reset_input()
{
	in = input();
	ibuf[0] = 0; // the sentinel of the empty block
}

// The whitespace of formatted extraction: space, \t, \n, \v, \f, \r.
constexpr bool is_space(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_digit(unsigned c) { return c - '0' < 10; }

// ---- Scanners ------------------------------------------------------------
//
// Numbers are parsed ahead, a window of 64 bytes at a time, by a kernel for
// the instruction set at hand.  A byte loop spends most of its time on
// mispredicted branches, since where a number ends varies from one to the
// next.  A scanner instead turns a window into bit masks (digits,
// whitespace, signs), finds its numbers from those with bit operations and
// converts them, one or several at a time.  Whatever a window does not
// handle plainly (a block edge, a number too long or out of range, a byte
// of no class) ends its run, and is read by read_int_plain and
// read_int_slow from the start of the number.
//
// A kernel is a row of the table below: its name, a check that the
// processor has what it needs, and its functions, each of which takes its
// input and gives its output as arguments:
//
//   scan(p, end, q, next)  queues at q the values of the numbers that lie
//       whole in the text from p on, window after window, up to the first
//       that needs care, while q has room for another window's numbers
//       (it holds QUEUE); returns how many, and sets next to the byte after
//       the last one (to p if none).  The text ends at end, followed by a
//       byte that is no digit; 16 bytes before p and 80 after end may be
//       loaded.  Null in a kernel that has no scanner: numbers are then
//       read a byte at a time.
//   count_lf(b, e)  the line feeds in b..e.
//
// The first row whose check holds is picked at start-up, of the rows of
// the kernels that the build allows (ADJLIST_KERNELS, in the head) and the
// compiler can build.  The kernels of each instruction set are in a file of
// their own, kernel_NAME.h: its functions are in the namespace NAME, and
// they, with the shared pieces of window.h that it includes, are compiled
// for that instruction set alone, between ADJLIST_TARGET_BEGIN("isa,...")
// and ADJLIST_TARGET_END.

#if ADJLIST_SSE2
constexpr int WINDOW = 64;
// Windows are scanned one after another until the queue holds this many
// numbers, less room for one more window (at most 32 numbers, and 8 more
// that a vector store may write past them).  A long queue takes the
// mispredicted ends of the scanner's loop and of the storing loop's runs
// less often: 640 numbers rather than 160 take 1% off the time of a graph
// of short numbers, and 2% off one of long ones.
constexpr int QUEUE = 640;
constexpr int ROOM_LEFT = WINDOW / 2 + 8;
// A window holds at most one number in two bytes; the queue holds a window's
// numbers past the point where scanning stops, and whole edges in runs.
static_assert(WINDOW / 2 + 8 <= ROOM_LEFT && ROOM_LEFT < QUEUE && QUEUE % 2 == 0,
              "the queue's spare room");
#endif

unsigned long long count_lf_plain(const unsigned char *b, const unsigned char *e)
{
	return static_cast<unsigned long long>(std::count(b, e, '\n'));
}

} // namespace

// The functions from ADJLIST_TARGET_BEGIN(isa) to ADJLIST_TARGET_END are
// compiled for the instruction sets isa names, as in "avx2,bmi,popcnt":
// clang's attribute region, or GCC's target options.
#define ADJLIST_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ADJLIST_TARGET_BEGIN(isa)                                                                  \
	ADJLIST_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ADJLIST_TARGET_END _Pragma("clang attribute pop")
#else
#define ADJLIST_TARGET_BEGIN(isa) _Pragma("GCC push_options") ADJLIST_PRAGMA(GCC target(isa))
#define ADJLIST_TARGET_END _Pragma("GCC pop_options")
#endif

#include "kernel_sse2.h"
#include "kernel_avx2.h"

namespace
{

struct kernel {
	const char *name;
	bool (*here)();
	// cppcheck-suppress unusedStructMember ; not called where numbers are read plainly
	int (*scan)(const unsigned char *p, const unsigned char *end, int32_t *q,
	            const unsigned char *&next);
	unsigned long long (*count_lf)(const unsigned char *b, const unsigned char *e);
};

bool always() { return true; }

// Best first; the last can always run.
const kernel kernels[] = {
#if ADJLIST_KERNEL_AVX2
        {"avx2", avx2::here, avx2::scan, avx2::count_lf},
#endif
#if ADJLIST_KERNEL_SSE2
        {"sse2", sse2::here, sse2::scan, sse2::count_lf},
#endif
        {"plain", always, nullptr, count_lf_plain},
};

const kernel *pick_kernel() noexcept
{
	return std::find_if(std::begin(kernels), std::end(kernels) - 1,
	                    [](const kernel &k) { return k.here(); });
}

const kernel *kern = pick_kernel(); // the kernel of this run

// ---- Reading numbers -----------------------------------------------------

// Discards the current block, which must be used up, and reads the next.
// Returns false at end of input.
bool refill()
{
	if (in.eof)
		return false;
	if (in.mark) {
		in.mark_line = 1 + in.lines + kern->count_lf(ibuf, in.mark);
		in.mark = nullptr;
	}
	in.lines += kern->count_lf(ibuf, in.end);
	if (in.end != ibuf)
		in.last = in.end[-1];
	ssize_t got;
	while ((got = read(STDIN_FILENO, ibuf, in.block)) < 0) {
		bool again = errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
		                                wait_for(STDIN_FILENO, POLLIN));
		if (!again)
			die<READ_ERROR>(std::strerror(errno));
	}
	in.p = ibuf;
	in.end = ibuf + got;
	ibuf[got] = 0;
	if (got == 0)
		in.eof = true;
	return got > 0;
}

// Line of the next unread byte; at end of input, the line of the last byte.
unsigned long long line_here()
{
	if (in.p == in.end && in.eof)
		return 1 + in.lines - (in.last == '\n');
	return 1 + in.lines + kern->count_lf(ibuf, in.p);
}

// Line of the mark, which may lie in a block already discarded.
unsigned long long mark_line_now()
{
	return in.mark ? 1 + in.lines + kern->count_lf(ibuf, in.mark) : in.mark_line;
}

int peek_byte() { return in.p != in.end || refill() ? *in.p : EOF; }

// What was due, for messages: "the vertex count", "the source of edge 7".
const char *name_of(enum what w, long long k)
{
	static char name[64];
	const field edge(k);
	(void)fill(name, sizeof name, kind_of(w).name, &edge, 1);
	return name;
}

// Reads one number the slow way, a byte at a time, refilling as it goes.
// It serves numbers that straddle two blocks, and every refusal: the fast
// path hands anything unusual over to it from the start of the number.
int32_t read_int_slow(enum what w, long long k, int32_t lo, int32_t hi)
{
	int c;
	while ((c = peek_byte()) != EOF && is_space(unsigned(c)))
		in.p++;
	if (c == EOF)
		die<END_OF_INPUT>(line_here(), name_of(w, k));
	// Lines are counted only for a message, but the number may run on into
	// the next block: refill() notes the line of the mark before it goes.
	in.mark = in.p;

	char text[SHOW * 4 + 4];
	int len = 0, taken = 0;
	auto take = [&](int ch) {
		if (taken++ < SHOW)
			show_byte(text, len, unsigned(ch));
		in.p++;
	};

	bool neg = c == '-';
	if (c == '-' || c == '+')
		take(c);
	uint64_t v = 0;
	int digits = 0;
	while ((c = peek_byte()) != EOF && is_digit(unsigned(c)) && taken <= SHOW) {
		v = std::min<uint64_t>(v * 10 + unsigned(c - '0'), uint64_t(1) << 32);
		digits++;
		take(c);
	}
	if (digits == 0) {
		while ((c = peek_byte()) != EOF && !is_space(unsigned(c)) && taken <= SHOW)
			take(c);
		text[len] = 0;
		die<NOT_A_NUMBER>(mark_line_now(), name_of(w, k), text, taken > SHOW ? "..." : "");
	}
	int64_t r = neg ? -int64_t(v) : int64_t(v);
	if (r < INT32_MIN || r > INT32_MAX || taken > SHOW) {
		// More than SHOW bytes of digits: too long to show, and only
		// leading zeros could keep it in range, so read the rest.
		while (r >= INT32_MIN && r <= INT32_MAX && (c = peek_byte()) != EOF &&
		       is_digit(unsigned(c))) {
			v = std::min<uint64_t>(v * 10 + unsigned(c - '0'), uint64_t(1) << 32);
			r = neg ? -int64_t(v) : int64_t(v);
			in.p++;
		}
		if (r < INT32_MIN || r > INT32_MAX) {
			text[len] = 0;
			die<OUT_OF_32_BIT>(mark_line_now(), name_of(w, k), text,
			                   taken > SHOW ? "..." : "");
		}
	}
	if (r < lo || r > hi) {
		if (lo == INT32_MIN)
			die<ABOVE_LIMIT>(mark_line_now(), name_of(w, k), r, hi);
		die<OUTSIDE>(mark_line_now(), name_of(w, k), r, lo, hi);
	}
	in.mark = nullptr;
	return int32_t(r);
}

// Reads the next number, which must lie in lo..hi, a byte at a time.  The
// common case, a number that ends inside the current block, is done here;
// everything else goes to read_int_slow from the start of the number.
inline int32_t read_int_plain(enum what w, long long k, int32_t lo, int32_t hi)
{
	const unsigned char *p = in.p;
	while (is_space(*p))
		p++;
	in.p = p;
	if (p == in.end)
		return read_int_slow(w, k, lo, hi);

	bool neg = *p == '-';
	p += *p == '-' || *p == '+';
	const unsigned char *digits = p;
	uint64_t v = 0;
	// Past ten digits only leading zeros keep a number in range: leave
	// those to the slow path, and v stays far from overflow.
	while (is_digit(*p) && p - digits < 11)
		v = v * 10 + unsigned(*p++ - '0');
	int64_t r = neg ? -int64_t(v) : int64_t(v);
	if (p == digits || p == in.end || is_digit(*p) || r < lo || r > hi)
		return read_int_slow(w, k, lo, hi);
	in.p = p;
	return int32_t(r);
}

// ---- The reading loop ----------------------------------------------------

#if ADJLIST_SSE2
// The numbers the scanner parsed ahead: val[next..count) are still to be
// taken, and from is where the text of val[0] began to be looked for, from
// which a number out of its limits is read again.  The input's cursor is
// past them.  Their counts are not of the lists' type, so that the compiler
// need not load them again after each target stored.
struct number_queue {
	int32_t val[QUEUE];
	long next = 0, count = 0;
	const unsigned char *from = nullptr;
};
number_queue q;

// Refills the queue, which must be used up, from the input's cursor on;
// false if no number could be queued there.
inline bool refill_queue()
{
	const unsigned char *next = in.p;
	q.next = 0;
	q.count = kern->scan ? kern->scan(in.p, in.end, q.val, next) : 0;
	q.from = in.p;
	in.p = next;
	return q.count > 0;
}
#endif

// The queue as it is before a run: empty.
[[maybe_unused]] void reset_queue()
{
#if ADJLIST_SSE2
	q = number_queue();
#endif
}

// Reads the next number, a w, which must lie within its limits.
inline int32_t read_int(enum what w, long long k)
{
	const int32_t lo = kind_of(w).lo, hi = kind_of(w).hi;
#if ADJLIST_SSE2
	if (q.next == q.count && !refill_queue())
		return read_int_plain(w, k, lo, hi);
	int32_t v = q.val[q.next];
	if (!within_limits(w, v)) {
		// Read the text again up to this number, which the slow path
		// then reads again and reports.
		in.p = q.from;
		for (long i = q.next; i > 0; i--)
			read_int_plain(w, k, INT32_MIN, INT32_MAX);
		q.next = q.count = 0;
		return read_int_slow(w, k, lo, hi);
	}
	q.next++;
	return v;
#else
	return read_int_plain(w, k, lo, hi);
#endif
}

// Reads edge k: its source, which must be a vertex, then its target.  The
// edges that lie whole in the queue are taken by store_edges instead.
inline void read_edge(long long k, int32_t &x, int32_t &y)
{
	x = read_int(SOURCE, k);
	y = read_int(TARGET, k);
}

// Reads and stores edges k to last.  The edges that lie whole in the queue
// are taken in runs, with one look at the queue for the run and at each
// edge's source only; the others, and a source out of range, go through
// read_edge.
void store_edges(long long k, long long last)
{
	while (k <= last) {
#if ADJLIST_SSE2
		if (q.next == q.count)
			refill_queue();
		long edges = long(std::min<long long>((q.count - q.next) / 2, last - k + 1));
		const int32_t *t = q.val + q.next, *end = t + 2 * edges;
		// Edges of one source at the head of the run, as in a star or an
		// input sorted by source, are stored as a run of their own.
		if (edges > 1 && t[2] == t[0] && is_source(t[0]))
			t = store_run(t[0], t, end);
		for (; t != end && is_source(t[0]); t += 2)
			store(t[0], t[1]);
		long took = (t - (q.val + q.next)) / 2;
		q.next += 2 * took;
		k += took;
		if (took == edges && edges > 0)
			continue;
#endif
		int32_t x, y;
		read_edge(k, x, y);
		store(x, y);
		k++;
	}
}

// Reads the vertex count into n, and returns the edge count.
int32_t read_counts()
{
	n = read_int(VERTEX_COUNT, 0);
	return read_int(EDGE_COUNT, 0);
}

// Reads and stores the m edges, from one look at the lists' rooms to the
// next, and puts every staged target in its list.
void read_edges(int32_t m)
{
	try {
		// k is wider than m, so that k <= m ends when m is INT32_MAX.
		for (long long k = 1, last; k <= m; k = last + 1) {
			last = std::min<long long>(m, lists_look(k));
			store_edges(k, last);
		}
		lists_end();
	} catch (const std::length_error &) {
		// A list as long as a vector can be, on a 32-bit machine.
		out_of_memory();
	}
}

// ---- Output --------------------------------------------------------------

char obuf[ADJLIST_OBUF];
char *op = obuf; // the end of what obuf holds

// The output as it is before a run: nothing held.
[[maybe_unused]] void reset_output() { op = obuf; }

void flush_out()
{
	if (!write_all(STDOUT_FILENO, obuf, size_t(op - obuf)))
		die<WRITE_ERROR>(std::strerror(errno));
	op = obuf;
}

// Room for the longest field, "-2147483648 ", and the line end after it.
constexpr int FIELD = 13;

// "00" to "99": two digits per division when formatting a number.
const char digit_pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

constexpr bool LITTLE_ENDIAN_WORDS = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Number of decimal digits of v: the bit length gives it to within one
// (1233 / 4096 is just above log10 2), and one compare settles it.
inline int digit_count(uint32_t v)
{
	int guess = ((31 - __builtin_clz(v | 1)) * 1233 >> 12) + 1;
	return guess + (v >= powers_of_ten[guess]);
}

// Writes v in decimal at p and returns the end.
inline char *put_uint(char *p, uint32_t v)
{
	char *e = p + digit_count(v);
	char *end = e;
	while (v >= 100) {
		e -= 2;
		std::memcpy(e, digit_pairs + size_t(2) * (v % 100), 2);
		v /= 100;
	}
	if (v >= 10)
		std::memcpy(e - 2, digit_pairs + size_t(2) * v, 2);
	else
		e[-1] = char('0' + v);
	return end;
}

// Fields of the numbers below SMALL, ready to store: the digits and the
// space as the low bytes of a word (first digit lowest, as a little-endian
// store writes it), and the length in the top byte.  Most numbers in a
// graph are vertex numbers, so most fields are one load and one store.
// SMALL is a power of two, so that the bits of many targets or'ed together
// tell whether all are below it.
constexpr uint32_t SMALL = 1 << 14;
constexpr std::array<uint64_t, SMALL> make_small_fields()
{
	std::array<uint64_t, SMALL> fields{};
	for (uint32_t v = 0; v < SMALL; v++) {
		int len = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
		uint64_t w = uint64_t(' ') << (8 * len);
		uint32_t rest = v;
		for (int i = len - 1; i >= 0; i--, rest /= 10)
			w |= uint64_t('0' + rest % 10) << (8 * i);
		fields[v] = w | uint64_t(len + 1) << 56;
	}
	return fields;
}
constexpr std::array<uint64_t, SMALL> small_fields = make_small_fields();

// The digits of two numbers below 10^4, one in each 32-bit lane of x (the
// first in the low lane), as a word of eight bytes whose lowest byte is the
// first digit, with leading zeros.  Instead of eight divisions, the lanes
// are split by 100 into 16-bit lanes, and those by 10 into bytes.  Every
// lane divides by its own multiply and shift (10486 / 2^20 and 103 / 2^10
// are exact for these ranges), and no product reaches the next lane.  Each
// split puts the quotient q of a lane x by d in its low half and the
// remainder x - q*d in its high half, s bits up: x << s - q * (d << s - 1),
// one multiply and one subtraction for all lanes at once, as no lane's
// remainder is below zero.
inline uint64_t lane_digits(uint64_t x)
{
	uint64_t hundreds = (x * 10486 >> 20) & 0x0000007f0000007f;
	uint64_t y = (x << 16) - hundreds * ((100 << 16) - 1);
	uint64_t tens = (y * 103 >> 10) & 0x000f000f000f000f;
	return (y << 8) - tens * ((10 << 8) - 1) + 0x3030303030303030;
}

// The eight decimal digits of v < 10^8, with leading zeros, as a word whose
// lowest byte is the first digit: v / 10^4 and v % 10^4 in the two lanes,
// split as lane_digits splits them.
inline uint64_t eight_digits(uint32_t v)
{
	uint64_t upper = v / 10000;
	return lane_digits((uint64_t(v) << 32) - upper * ((uint64_t(10000) << 32) - 1));
}

// The last eight digits of any v, as eight_digits gives them.  The lanes
// are v / 10^4 % 10^4 and v % 10^4: as in eight_digits, with 10^4 * (v /
// 10^8) taken off the low lane.  The two quotients come from multiplies
// side by side, where going through v % 10^8 would put one after the other.
inline uint64_t last_eight_digits(uint32_t v)
{
	uint64_t upper = v / 10000, top = v / 100000000;
	return lane_digits((uint64_t(v) << 32) - upper * ((uint64_t(10000) << 32) - 1) -
	                   top * 10000);
}

// Writes v < SMALL and the space after it at p, which has 8 bytes of room,
// and returns the end.
inline char *put_small_field(char *p, uint32_t v)
{
	uint64_t w = small_fields[v];
	std::memcpy(p, &w, 8); // the top byte is overwritten by what follows
	return p + (w >> 56);
}

// Writes the fields of the targets from t to end, all below SMALL, at p,
// which has 8 bytes of room for each, and returns the end.  Fields are
// stored four at a time: each one's place is p plus the lengths of those
// before it in the four, which are added up apart from p, so that p waits
// on one addition for four fields rather than on a shift and an addition
// for each.
inline char *put_small_fields(char *p, const int32_t *t, const int32_t *end)
{
	for (; end - t >= 4; t += 4) {
		uint64_t w0 = small_fields[uint32_t(t[0])], w1 = small_fields[uint32_t(t[1])],
		         w2 = small_fields[uint32_t(t[2])], w3 = small_fields[uint32_t(t[3])];
		size_t at1 = w0 >> 56, at2 = at1 + (w1 >> 56), at3 = at2 + (w2 >> 56);
		std::memcpy(p, &w0, 8);
		std::memcpy(p + at1, &w1, 8);
		std::memcpy(p + at2, &w2, 8);
		std::memcpy(p + at3, &w3, 8);
		p += at3 + (w3 >> 56);
	}
	for (; t != end; t++)
		p = put_small_field(p, uint32_t(*t));
	return p;
}

// The digits of v / 10^8 for v below 2^32, that is of 0 to 42, as the
// low bytes of a word, first digit lowest, and their count in the top
// byte: none for 0, so that a number of eight digits takes the way of the
// longer ones.
constexpr uint32_t HEADS = 43;
constexpr std::array<uint64_t, HEADS> make_head_fields()
{
	std::array<uint64_t, HEADS> fields{};
	for (uint32_t v = 1; v < HEADS; v++)
		fields[v] = v < 10 ? uint64_t('0' + v) | uint64_t(1) << 56
		                   : uint64_t('0' + v / 10) | uint64_t('0' + v % 10) << 8 |
		                             uint64_t(2) << 56;
	return fields;
}
constexpr std::array<uint64_t, HEADS> head_fields = make_head_fields();

// Writes y and the space after it at p, which has FIELD bytes of room, and
// returns the end.
inline char *put_field(char *p, int32_t y)
{
	uint32_t v = uint32_t(y);
	*p = '-';
	p += y < 0;
	v = y < 0 ? 0u - v : v;
	if (!LITTLE_ENDIAN_WORDS) {
		p = put_uint(p, v);
	} else if (v < SMALL) {
		return put_small_field(p, v);
	} else if (v < 100000000) {
		int len = digit_count(v);
		uint64_t w = eight_digits(v) >> (8 * (8 - len)); // drop the leading zeros
		std::memcpy(p, &w, 8);
		p += len;
	} else {
		uint64_t top = small_fields[v / 100000000], w = eight_digits(v % 100000000);
		std::memcpy(p, &top, 8);
		p += (top >> 56) - 1; // its digits, not its space
		std::memcpy(p, &w, 8);
		p += 8;
	}
	*p = ' ';
	return p + 1;
}

// Writes v, of eight to ten digits (10^7 <= v < 2^32), and the space after
// it at p, which has 11 bytes of room, and returns the end: the digits
// above the last eight from head_fields, then the last eight.  Each is
// made with no branch and stored whole; the table gives the length, so
// that the next field's place is known after one load.
inline char *put_long_field(char *p, uint32_t v)
{
	uint64_t head = head_fields[v / 100000000], tail = last_eight_digits(v);
	std::memcpy(p, &head, 8);
	p += head >> 56;
	std::memcpy(p, &tail, 8);
	p[8] = ' ';
	return p + 9;
}

// Writes y and the space after it at p, which has FIELD bytes of room, as
// put_wide_fields writes each field, and returns the end.
inline char *put_wide_field(char *p, int32_t y)
{
	uint32_t v = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
	*p = '-';
	p += y < 0;
	if (v >= 10000000)
		return put_long_field(p, v);
	return put_field(p, int32_t(v)); // below 10^7: no sign
}

#if ADJLIST_SSE2
// The digits of four numbers of eight to ten digits, as put_long_field
// makes them one at a time, but with vector multiplies, of which a
// processor has more than scalar ones: the numbers are split by 10^8, by
// 10^4 and then by 100 and 10, each by a multiply and shift, four at a
// time.  The lanes hold numbers 0 and 2 in one register and 1 and 3 in
// the other, from the even and odd 32-bit lanes that pmuludq takes.
struct wide_digits {
	__m128i tails_02, tails_13; // the last eight digits, first digit lowest
	int heads[4];               // the numbers divided by 10^8, 0 to 21
	int signs;                  // bit i set where number i is negative
	bool long_ones;             // all four at least 10^7, and -2^31 none of them
};

// The last eight digits of the numbers in the low halves of the 64-bit
// lanes of v (below 2^31), as bytes in order, and v / 10^8 in those lanes.
// The magic numbers divide exactly in these ranges: 2882303762 / 2^58 by
// 10^8 below 2^31, 219902326 / 2^41 by 10^4 below 10^8, 5243 / 2^19 by 100
// below 10^4, 103 / 2^10 by 10 below 100.
inline __m128i eight_digit_pairs(__m128i v, __m128i &heads)
{
	heads = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi32(int(2882303762u))), 58);
	__m128i tail = _mm_sub_epi64(v, _mm_mul_epu32(heads, _mm_set1_epi32(100000000)));
	__m128i upper = _mm_srli_epi64(_mm_mul_epu32(tail, _mm_set1_epi32(219902326)), 41);
	__m128i lower = _mm_sub_epi64(tail, _mm_mul_epu32(upper, _mm_set1_epi32(10000)));
	return _mm_or_si128(upper, _mm_slli_epi64(lower, 32)); // first four digits low
}

// Splits the quads of 0 to 9999 in the 32-bit lanes of a and b into digits,
// as lane_digits does: by 100 into 16-bit pairs, by 10 into bytes.
inline void quad_digits(__m128i a, __m128i b, __m128i &out_a, __m128i &out_b)
{
	__m128i quads = _mm_packs_epi32(a, b); // 16-bit lanes
	__m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quads, _mm_set1_epi16(5243)), 3);
	__m128i rest = _mm_sub_epi16(quads, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
	__m128i pairs[2] = {_mm_unpacklo_epi16(hundreds, rest), _mm_unpackhi_epi16(hundreds, rest)};
	for (__m128i &pair : pairs) {
		__m128i tens = _mm_srli_epi16(_mm_mullo_epi16(pair, _mm_set1_epi16(103)), 10);
		__m128i ones = _mm_sub_epi16(pair, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
		pair = _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)),
		                    _mm_set1_epi8('0'));
	}
	out_a = pairs[0];
	out_b = pairs[1];
}

// The four targets at t, split as wide_digits holds them.
inline wide_digits four_wide(const int32_t *t)
{
	wide_digits d;
	__m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
	__m128i sign = _mm_srai_epi32(y, 31);
	__m128i v = _mm_sub_epi32(_mm_xor_si128(y, sign), sign); // -2^31 stays negative
	d.signs = _mm_movemask_ps(_mm_castsi128_ps(y));
	d.long_ones = _mm_movemask_ps(_mm_castsi128_ps(
	                      _mm_cmpgt_epi32(v, _mm_set1_epi32(10000000 - 1)))) == 15;
	__m128i heads_02, heads_13;
	__m128i quads_02 = eight_digit_pairs(v, heads_02);
	__m128i quads_13 = eight_digit_pairs(_mm_srli_epi64(v, 32), heads_13);
	quad_digits(quads_02, quads_13, d.tails_02, d.tails_13);
	d.heads[0] = _mm_cvtsi128_si32(heads_02);
	d.heads[1] = _mm_cvtsi128_si32(heads_13);
	d.heads[2] = _mm_extract_epi16(heads_02, 4);
	d.heads[3] = _mm_extract_epi16(heads_13, 4);
	return d;
}

// Writes one of four_wide's fields at p: its sign, its head and its tail.
inline char *put_four_wide_field(char *p, const wide_digits &d, int i, __m128i tails, bool high)
{
	uint64_t head = head_fields[d.heads[i]];
	*p = '-';
	p += d.signs >> i & 1;
	std::memcpy(p, &head, 8);
	p += head >> 56;
	if (high)
		_mm_storeh_pi(reinterpret_cast<__m64 *>(p), _mm_castsi128_ps(tails));
	else
		_mm_storel_epi64(reinterpret_cast<__m128i *>(p), tails);
	p[8] = ' ';
	return p + 9;
}
#endif

// Writes the fields of the targets from t to end at p, which has FIELD
// bytes of room for each, and returns the end: put_field's work for parts
// that hold long and signed numbers, as wide-ranging targets do, most of
// nine or ten digits.  The sign is written and counted with no branch, and
// the one test that remains, for a number of eight digits or more, is one
// that nearly always holds; shorter ones take put_field's ways.  Where SSE2
// is there, four at a time, as four_wide makes them.  Not inlined: the
// loop of small fields beside its call was 3% slower with it.
__attribute__((noinline)) char *put_wide_fields(char *p, const int32_t *t, const int32_t *end)
{
#if ADJLIST_SSE2
	for (; end - t >= 4; t += 4) {
		wide_digits d = four_wide(t);
		if (!d.long_ones) {
			for (int i = 0; i < 4; i++)
				p = put_wide_field(p, t[i]);
			continue;
		}
		p = put_four_wide_field(p, d, 0, d.tails_02, false);
		p = put_four_wide_field(p, d, 1, d.tails_13, false);
		p = put_four_wide_field(p, d, 2, d.tails_02, true);
		p = put_four_wide_field(p, d, 3, d.tails_13, true);
	}
#endif
	for (; t != end; t++)
		p = put_wide_field(p, *t);
	return p;
}

// Targets looked at together to tell whether all are small: 1 KiB, which
// the writing loop then reads again from the nearest cache.
constexpr ptrdiff_t PART = 256;

// Writes the fields of the targets in l, flushing the block when it is full.
inline void put_fields(const list &l)
{
	const int32_t *t = l.data(), *end = t + l.size();
	// A copy of op, which the fields' stores could otherwise be changing.
	char *o = op;
	while (t != end) {
		ptrdiff_t fit = (obuf + sizeof obuf - o) / FIELD;
		if (fit == 0) {
			op = o;
			flush_out();
			o = op;
			continue;
		}
		// As many fields as surely fit, with no look at the room left.
		const int32_t *stop = end - t > fit ? t + fit : end;
		while (t != stop) {
			// A part whose targets are all below SMALL, as in most
			// graphs, takes no look at signs or lengths.
			const int32_t *part = stop - t > PART ? t + PART : stop;
			uint32_t bits = 0;
			for (const int32_t *u = t; u != part; u++)
				bits |= uint32_t(*u);
			if (LITTLE_ENDIAN_WORDS && bits < SMALL) {
				o = put_small_fields(o, t, part);
				t = part;
			} else if (LITTLE_ENDIAN_WORDS) {
				o = put_wide_fields(o, t, part);
				t = part;
			} else {
				for (; t != part; t++)
					o = put_field(o, *t);
			}
		}
	}
	op = o;
}

// Writes one line per vertex, 1 to n, each flushed at its end.
void write_report()
{
	for (int32_t v = 1; v <= n; v++) {
		op = put_uint(op, uint32_t(v));
		*op++ = ':';
		*op++ = ' ';
		put_fields(list_of(v));
		*op++ = '\n';
		flush_out();
	}
}

} // namespace

// ---- main ----------------------------------------------------------------
//
// The tests, the fuzz target and the benchmark's floor build this file
// with ADJLIST_NO_MAIN and run the stages themselves: read_counts,
// lists_begin, read_edges and write_report, after reset_input,
// reset_queue, reset_lists and reset_output where they run more than once.

#ifndef ADJLIST_NO_MAIN
// Puts text on standard output through obuf, as the report goes.
void put_text(const char *text)
{
	for (size_t len = std::strlen(text); len > 0;) {
		size_t take = std::min(len, size_t(obuf + sizeof obuf - op));
		std::memcpy(op, text, take);
		op += take;
		text += take;
		len -= take;
		if (op == obuf + sizeof obuf)
			flush_out();
	}
}

// --help and --version, as the first argument, are answered on standard
// output whatever follows them, and the run ends there; true if arg is one
// of them.
bool answer_option(const char *arg)
{
	if (std::strcmp(arg, "--version") == 0) {
		// The version line first, as scripts read it; then the kernel,
		// which is this build's too, and the terms.
		put_text("adjlist " ADJLIST_VERSION "\nkernel: ");
		put_text(kern->name);
		put_text("\n" ADJLIST_COPYRIGHT "\n"
		         "License " ADJLIST_LICENSE "\n"
		         "There is NO WARRANTY, to the extent permitted by law.\n");
	} else if (std::strcmp(arg, "--help") == 0) {
		put_text(
		        "Usage: adjlist < GRAPH\n"
		        "Reads a directed graph from standard input, as the vertex count n, the\n"
		        "edge count m and m edges, each a source and a target, all decimal\n"
		        "integers separated by whitespace.  Writes the adjacency list of each\n"
		        "vertex k from 1 to n to standard output, a line each: \"k: \", then each\n"
		        "target of an edge from k, in input order, followed by a space.\n"
		        "\n"
		        "  --help     print this help and exit\n"
		        "  --version  print the version, the kernel and the license, and exit\n"
		        "\n"
		        "Exit status: 0 once the report is written; 1, with one line on standard\n"
		        "error, where the input or an argument is refused, reading or writing\n"
		        "fails, or memory runs out.\n"
		        "The manual page, adjlist(1), is the full reference: man adjlist\n");
	} else {
		return false;
	}
	flush_out();
	return true;
}

// A pipe holds 64 KiB unless it is grown, so a large input or report
// crosses it in pieces of at most that, each a wake-up of the process on
// the other end.  Grown to the most that a process without privileges may
// ask for, the input from `cat` took 0.71 to 0.93 of the time, and the
// report into `cat` 0.84 to 0.89, as the host's load went (see
// bench/README.md).  Where no stream is a pipe, two calls of fstat are all
// it costs.  Where the system refuses (EPERM: a user whose pipe budget is
// spent) or cannot grow pipes, the pipe is left as it is: the run is only
// slower.

// That most is pipe-max-size: 1 MiB unless the administrator set another,
// and taken to be 1 MiB where /proc cannot tell.  Reading it takes some 4
// microseconds, paid only where a stream is a pipe; asking for 1 MiB and
// for half as much after each refusal would save them, but never use a
// larger size that the administrator allowed.
int pipe_max_size()
{
	int most = 1 << 20;
	int proc = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
	if (proc < 0)
		return most;
	char text[16] = {};
	if (read(proc, text, sizeof text - 1) > 0) {
		long size = std::strtol(text, nullptr, 10);
		if (size > 0 && size <= INT32_MAX)
			most = int(size);
	}
	(void)close(proc);
	return most;
}

// Grows fd's pipe to most, which is read the first time it is needed;
// returns whether fd is a pipe.  A pipe is never shrunk: whoever made it
// larger had a reason.
bool grow_pipe(int fd, int &most)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
		return false;
#ifdef F_SETPIPE_SZ
	if (most == 0)
		most = pipe_max_size();
	int now = fcntl(fd, F_GETPIPE_SZ);
	if (now >= 0 && now < most)
		(void)fcntl(fd, F_SETPIPE_SZ, most);
#endif
	return true;
}

// Both standard streams' pipes grown, and a pipe read in larger blocks.
void grow_pipes()
{
	int most = 0;
	if (grow_pipe(STDIN_FILENO, most))
		in.block = ADJLIST_PIPE_IBUF;
	(void)grow_pipe(STDOUT_FILENO, most);
}

int main(int argc, char **argv)
{
	// A file-size limit makes a write fail with EFBIG, reported as any
	// other write error, instead of killing the program without a word.
	(void)std::signal(SIGXFSZ, SIG_IGN);
	if (argc > 1 && answer_option(argv[1]))
		return 0;
	refuse_arguments(argc, argv);
	grow_pipes();
#ifdef ADJLIST_TRACE
	(void)std::atexit(write_took);
#endif

	// Reading: every edge is stored before a byte of the report is written.
	int32_t m = read_counts();
	lists_begin(m);
	read_edges(m);

	// Writing: one line per vertex, flushed at its end.
	write_report();
	return 0;
}
#endif

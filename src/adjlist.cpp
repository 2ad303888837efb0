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
// The sections, in the order of a run: the table; messages; stages and
// lists (how the targets are stored); input; the scanners (kernels for
// each instruction set, in kernel_*.h, picked once at start-up); reading
// numbers; the reading loop; output; main.

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cmath>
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

#ifndef ADJLIST_IBUF
#define ADJLIST_IBUF (1 << 18)
#endif
#ifndef ADJLIST_OBUF
#define ADJLIST_OBUF (1 << 18)
#endif
#ifndef ADJLIST_VERSION
#define ADJLIST_VERSION "(version unknown)" // CMake sets it from project()
#endif
#ifndef ADJLIST_EXIT
#define ADJLIST_EXIT std::exit // a fuzz target returns to its driver instead
#endif

namespace
{

// ---- The table -----------------------------------------------------------

constexpr int32_t NMAX = 1024;

[[noreturn]] void out_of_memory(); // under "Stages"

// The lists' allocator.  A list may be given room: address space reserved
// for it alone (see "Lists"), which its allocator holds and hands out the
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
	// cache line written over them is then written once (see "Stages").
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

// Every message goes through here.  It is printf-like, so that the compiler
// checks each message's arguments against its format.
[[noreturn]] void die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void die(const char *fmt, ...) // NOLINT(cert-dcl50-cpp): see above
{
	char msg[512];
	int len = std::snprintf(msg, sizeof msg, "adjlist: ");
	va_list ap;
	va_start(ap, fmt);
	len += std::vsnprintf(msg + len, sizeof msg - len - 1, fmt, ap);
	va_end(ap);
	len = std::min(len, int(sizeof msg) - 2);
	msg[len++] = '\n';
	// In one write where it can be, so that the line is not interleaved
	// with anything else.  Where standard error cannot take it at all, a
	// pipe with no reader included, the status still tells.
	(void)std::signal(SIGPIPE, SIG_IGN);
	(void)write_all(STDERR_FILENO, msg, size_t(len));
	ADJLIST_EXIT(1);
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
// for its own.
void refuse_arguments(int argc, char **argv)
{
	if (argc <= 1)
		return;
	char text[SHOW * 4 + 4];
	int len = 0, i = 0;
	for (; argv[1][i] != 0 && i < SHOW; i++)
		show_byte(text, len, (unsigned char)argv[1][i]);
	text[len] = 0;
	die("expected no arguments, found \"%s%s\": the graph is read from standard input,"
	    " as in adjlist < graph.txt",
	    text, argv[1][i] != 0 ? "..." : "");
}

// ---- Stages --------------------------------------------------------------
//
// A target stored straight into a list writes to a cache line that the
// processor first reads for ownership: a line of fresh room is zeroed by the
// kernel, evicted, read back and written again.  So targets are staged
// instead, STAGE for each list, and when a list's stage is full it goes to
// the list as eight whole cache lines, with streaming stores that do not
// read them first; eight lines at a time rather than one take an eighth of
// the stage flushes, and more of the stores at once.  (Eight rather than
// four take 2% off the time on an even graph; the stages then fill 512 KiB,
// as much as the second-level cache holds on the machines measured, and
// sixteen gain less than 1% more.)  A stage is begun only where the list
// has room for all of it and it would start on a cache line; elsewhere
// (near the end of a list's room, or as a list grows as a vector does)
// targets are stored as they come.  Every staged target is in its list
// before the list moves and before the report is written.

constexpr unsigned STAGE = 128; // targets in eight cache lines of 64 bytes
constexpr unsigned UNSTAGED = STAGE + 1;
alignas(64) int32_t stage[NMAX][STAGE];
// How many targets stage[x] holds, STAGE when it is full, or UNSTAGED when it
// holds none and list x's next target begins a stage or is stored as it
// comes.  It is not of the targets' type, so that storing a target does not
// make the compiler load it again.
std::array<uint16_t, NMAX> staged = []() noexcept {
	std::array<uint16_t, NMAX> none{};
	for (auto &count : none)
		count = UNSTAGED;
	return none;
}();

// The targets of list x, staged ones included.
size_t length(int x) { return a[x].size() + (staged[x] <= STAGE ? staged[x] : 0); }

// The targets in all the lists, staged ones included.
unsigned long long stored_edges()
{
	unsigned long long stored = 0;
	for (int x = 0; x < NMAX; x++)
		stored += length(x);
	return stored;
}

// Only the reading loop stores, and the list that failed to grow has not
// changed yet, so the edge being stored is the one after all those stored.
[[noreturn]] void out_of_memory() { die("out of memory storing edge %llu", stored_edges() + 1); }

// Writes the full stage of list x to it, whole cache lines.  The room was
// there when the stage was begun, so the list does not grow.
void write_stage(int x)
{
	list &l = a[x];
	size_t at = l.size();
	l.resize(at + STAGE); // not zeroed: see list_allocator::construct
	int32_t *to = l.data() + at;
#if ADJLIST_SSE2
	for (unsigned i = 0; i < STAGE; i += 4) {
		__m128i four = _mm_load_si128(reinterpret_cast<const __m128i *>(&stage[x][i]));
		_mm_stream_si128(reinterpret_cast<__m128i *>(to + i), four);
	}
#else
	std::memcpy(to, stage[x], sizeof stage[x]); // no streaming store here
#endif
}

// Puts the targets staged for list x into it.
void unstage(int x)
{
	if (staged[x] == STAGE)
		write_stage(x);
	else if (staged[x] < STAGE)
		a[x].insert(a[x].end(), stage[x], stage[x] + staged[x]);
	staged[x] = UNSTAGED;
}

// Puts every staged target in its list, before the lists are read.
void unstage_all()
{
	for (int x = 0; x < NMAX; x++)
		unstage(x);
#if ADJLIST_SSE2
	_mm_sfence(); // the streaming stores are done before the lists are read
#endif
}

// Stores y in list x when its stage is full or there is none: the stage
// goes to the list, which moves if its slice has no room for another stage,
// and y begins a new stage if the list has room for it there, or else goes
// to the list as it comes (growing it, maybe).
bool move_at_end(int x); // under "Lists"

void store_slow(int x, int32_t y)
{
	unstage(x);
	list &l = a[x];
	if (l.capacity() - l.size() < STAGE)
		(void)move_at_end(x);
	if (l.capacity() - l.size() >= STAGE && uintptr_t(l.data() + l.size()) % 64 == 0) {
		stage[x][0] = y;
		staged[x] = 1;
	} else {
		l.push_back(y);
	}
}

// Stores y as the last target of list x.
inline void store(int x, int32_t y)
{
	unsigned count = staged[x];
	if (count < STAGE) {
		stage[x][count] = y;
		staged[x] = uint16_t(count + 1);
	} else {
		store_slow(x, y);
	}
}

#if ADJLIST_SSE2
// Stores the edges at t, pairs of source and target up to end, while their
// source is x, and returns where they stop.  The stage's count is kept here
// (through memory, each edge's count would wait for the store of the one
// before), and four edges at a time are checked and staged together.
const int32_t *store_run(int x, const int32_t *t, const int32_t *end)
{
	int32_t *s = stage[x];
	unsigned count = staged[x];
	const __m128i xs = _mm_set1_epi32(x);
	while (t != end && t[0] == x) {
		if (count >= STAGE) { // full, or none begun
			staged[x] = uint16_t(count);
			store_slow(x, t[1]);
			count = staged[x];
			t += 2;
			continue;
		}
		// As many edges as the stage has room for, and the run may hold.
		size_t k = std::min<size_t>(STAGE - count, size_t(end - t) / 2);
		for (; k >= 4; k -= 4, t += 8, count += 4) {
			__m128 lo = _mm_castsi128_ps(
			        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
			__m128 hi = _mm_castsi128_ps(
			        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + 4)));
			__m128i sources =
			        _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
			if (_mm_movemask_epi8(_mm_cmpeq_epi32(sources, xs)) != 0xffff)
				break;
			__m128i targets =
			        _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
			_mm_storeu_si128(reinterpret_cast<__m128i *>(s + count), targets);
		}
		for (; k > 0 && t[0] == x; k--, t += 2)
			s[count++] = t[1];
	}
	staged[x] = uint16_t(count);
	return t;
}
#endif

// ---- Lists ---------------------------------------------------------------
//
// A vector that doubles copies its elements into fresh pages each time, and
// on a large graph that copying, and the first touch of pages that are then
// dropped, is most of the cost of storing.  So once the edge count m is
// known, the lists are given room in place instead: address space that the
// kernel backs with memory only where it is written.  Memory must grow with
// the edges actually read, whatever count the input claims, and the first
// touch of a fresh 4 KiB page is costly (some 2.7 us on a virtual machine:
// the guest zeroes it and the host backs it), where a 2 MiB page costs about
// a thirteenth as much a byte.  But a 2 MiB page is resident whole from its
// first touch, so it is granted only where the edges read pay for it.
//
// First every list gets a slice of up to FIRST_ROOM bytes of one
// reservation, in 4 KiB pages: the first room.  Where the lists will be
// packed as soon as PACK_AT edges are read, or there are fewer edges than
// that, they need their first slices only until then: those slices are
// DENSE bytes each, side by side, in 2 MiB pages from the first look past
// HUGE_AFTER edges on, which take a handful of first touches instead of
// one 4 KiB page for each list; a list that outgrows its slice first moves
// to a room of its own.  Once PACK_AT edges are read, the lists that have a
// quarter of them or more move to rooms of their own, and the rest are
// packed into one reservation in 2 MiB pages, each with a slice for the
// share of the claimed count that its edges so far foretell, if that room
// is no larger than the edges read and HUGE_SLACK cover; until it is, the
// lists stay where they are, and each look at the rooms tries again.  A
// list that comes to the end of its slice, in either room, moves to a room
// of its own, which it fills in order, and which turns to 2 MiB pages ahead
// of it while the 2 MiB pages granted and not yet filled, in all the rooms,
// stay within HUGE_SLACK.  A move copies the list and gives the room it
// leaves back behind the copy.  So the address space taken is the rooms of
// the lists that moved, which only edges actually read make them do, and
// the packed room, which the edges read pay for.  Where the address space
// cannot be had (an address-space limit, strict overcommit, a small or
// 32-bit machine) the lists grow as ordinary vectors do; where 2 MiB pages
// cannot be had, the rooms are in 4 KiB pages all the same.

// A 32-bit machine has room for 1 GiB of first slices, not 16.
#ifndef ADJLIST_FIRST_ROOM
#define ADJLIST_FIRST_ROOM (sizeof(void *) < 8 ? size_t(1) << 20 : size_t(16) << 20)
#endif
#ifndef ADJLIST_MOVE_EVERY
#define ADJLIST_MOVE_EVERY (1 << 16)
#endif
#ifndef ADJLIST_PACK_AT
#define ADJLIST_PACK_AT (1 << 19)
#endif
#ifndef ADJLIST_HUGE_AFTER
#define ADJLIST_HUGE_AFTER 16368
#endif
// Evenly spread, even the most edges there can be (2^31 - 1) come to 8 MiB
// a list, and the first room is at most 16 GiB (1 GiB on a 32-bit machine).
constexpr size_t FIRST_ROOM = ADJLIST_FIRST_ROOM;
// A dense first slice: 1,024 targets, twice a list's share of PACK_AT
// edges where they are spread evenly.
constexpr size_t DENSE = std::min<size_t>(FIRST_ROOM, 4096);
// The rooms are looked at once every MOVE_EVERY edges: to pack, and to turn
// the rooms of their own to 2 MiB pages ahead of their lists.
constexpr long long MOVE_EVERY = ADJLIST_MOVE_EVERY;
// The lists are packed from this many edges on: 2 MiB of targets, which
// foretell each list's share to within a few percent on an even graph.
constexpr long long PACK_AT = ADJLIST_PACK_AT;
// Up to this many edges, 16 a list, a run takes no 2 MiB page at all, so
// that a run this small stays within 16 MiB whatever count it claims.
constexpr long long HUGE_AFTER = ADJLIST_HUGE_AFTER;
// The most memory in 2 MiB pages that no target has filled yet.
constexpr size_t HUGE_SLACK = size_t(48) << 20;
constexpr size_t HUGE_PAGE = size_t(2) << 20;
// The most address space that all the rooms together take.  Past it, a list
// that would move grows as vectors do.
constexpr uint64_t ROOMS_MOST = uint64_t(60) << 30;

struct reservation {
	char *base;  // null if there is none
	size_t size; // in bytes
};

// Where the lists' room comes from.
struct rooms {
	reservation first;  // every list's first slice, in 4 KiB pages
	bool dense;         // ...or DENSE bytes each, in 2 MiB pages
	bool dense_huge;    // those 2 MiB pages were asked for
	reservation packed; // the lists' slices once packed, in 2 MiB pages
	bool pack_done;     // packed, or no longer worth trying
	struct own_room {
		reservation r;
		int x;       // the list that has it
		char *huge;  // from r.base up to here, 2 MiB pages were asked for
		size_t seen; // the list's length at the last look
		size_t rate; // the targets it got from one look to the next
	} own[NMAX];         // the rooms of their own of the lists that moved
	int moved;           // how many lists have one
	bool no_own_room;    // a room of its own could not be had
	int32_t max_edges;   // m: the most that all the lists together can hold
};
rooms room;

// The lists as they are before a run: empty, with no room and no stage.
[[maybe_unused]] void reset_lists()
{
	for (auto &l : a)
		l = list();
	staged.fill(UNSTAGED);
	for (const reservation &r : {room.first, room.packed})
		if (r.base)
			(void)munmap(r.base, r.size);
	for (int i = 0; i < room.moved; i++)
		(void)munmap(room.own[i].r.base, room.own[i].r.size);
	room = rooms();
	n = 0;
}

bool within(const reservation &r, const void *p)
{
	return uintptr_t(p) - uintptr_t(r.base) < r.size;
}

uint64_t page_size() { return uint64_t(sysconf(_SC_PAGESIZE)); }

template <class T> T round_up(T v, T to) { return (v + to - 1) / to * to; }

// Reserves bytes of address space, rounded up to whole pages and starting
// at a multiple of align, which the kernel backs with memory only where it
// is written; false if that cannot be had.  It is in 4 KiB pages even where
// 2 MiB pages are the default, until it is advised otherwise.
bool reserve(reservation &r, uint64_t bytes, uint64_t align = 0)
{
	uint64_t page = page_size();
	bytes = round_up(bytes, page);
	align = std::max(align, page);
	if (bytes > uint64_t(PTRDIFF_MAX) / 2)
		return false; // more than a 32-bit machine has
	uint64_t mapped = bytes + align - page;
	void *p = mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE,
	               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (p == MAP_FAILED)
		return false;
	// The pages before the first multiple of align, and those after the
	// room, go back at once.
	char *raw = static_cast<char *>(p);
	char *base = raw + (align - uintptr_t(raw) % align) % align;
	if (base != raw)
		(void)munmap(raw, size_t(base - raw));
	if (base + bytes != raw + mapped)
		(void)munmap(base + bytes, size_t(raw + mapped - (base + bytes)));
	r = {base, size_t(bytes)};
#ifdef MADV_NOHUGEPAGE
	// Advice is only advice: its failure is no matter.
	(void)madvise(r.base, r.size, MADV_NOHUGEPAGE);
#endif
	return true;
}

// Asks for 2 MiB pages for the bytes at p, which are not touched yet.
void ask_huge(char *p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
	(void)madvise(p, bytes, MADV_HUGEPAGE);
#else
	(void)p;
	(void)bytes;
#endif
}

// The bytes of 2 MiB pages asked for that no target fills yet: in the packed
// room, all of it but the targets of the lists that are still there; in a
// room of its own, from the end of its list to where 2 MiB pages end.
size_t huge_unfilled()
{
	size_t unfilled = 0;
	if (room.packed.base) {
		size_t filled = 0;
		for (int x = 0; x < NMAX; x++)
			if (within(room.packed, a[x].data()))
				filled += length(x) * sizeof(int32_t);
		unfilled += room.packed.size - std::min(filled, room.packed.size);
	}
	for (int i = 0; i < room.moved; i++) {
		const auto &own = room.own[i];
		const char *end = own.r.base + length(own.x) * sizeof(int32_t);
		if (own.huge > end)
			unfilled += size_t(own.huge - end);
	}
	return unfilled;
}

// Asks for 2 MiB pages in the room of its own own, from from on, ahead of
// its list by as much as it gets in two looks, and only those that it fills
// within FILL_LOOKS looks at the rate it grows: a list that grows slowly
// would leave most of its 2 MiB page empty.  The pages asked for and not yet
// filled, unfilled bytes so far, stay within HUGE_SLACK; and none is asked
// for until HUGE_AFTER edges are read.
constexpr size_t FILL_LOOKS = 16;

void go_huge(rooms::own_room &own, char *from, unsigned long long edges_read, size_t &unfilled)
{
	if (edges_read <= (unsigned long long)HUGE_AFTER)
		return;
	char *end = own.r.base + length(own.x) * sizeof(int32_t);
	char *room_end = own.r.base + own.r.size;
	size_t rate = own.rate * sizeof(int32_t);
	char *to = std::min(end + 2 * rate, room_end);
	for (; from < to && from + HUGE_PAGE <= room_end; from += HUGE_PAGE) {
		char *filled = std::min(std::max(from, end), from + HUGE_PAGE);
		size_t adds = size_t(from + HUGE_PAGE - filled);
		if (adds > FILL_LOOKS * rate || unfilled + adds > HUGE_SLACK)
			break;
		ask_huge(from, HUGE_PAGE);
		unfilled += adds;
		own.huge = from + HUGE_PAGE;
	}
}

// Moves the targets of list l to p, in pieces; where the list leaves room
// that no other list's targets share (old), the pages behind each piece go
// back as it is copied, so that the list is never held twice.  The
// allocator of the list holds the room at p, bytes long, from then on.
void give_room(list &l, char *p, size_t bytes, reservation old = {})
{
	list there(list_allocator<int32_t>(p, bytes));
	there.reserve(bytes / sizeof(int32_t));
	there.resize(l.size()); // not zeroed: see list_allocator::construct
	const char *from = reinterpret_cast<const char *>(l.data());
	char *to = reinterpret_cast<char *>(there.data());
	size_t total = l.size() * sizeof(int32_t);
	if (within(old, from)) {
		// Offsets in the old room, whose base is on a page.
		size_t page = size_t(page_size()), at = size_t(from - old.base);
		size_t released = round_up(at, page);
		constexpr size_t PIECE = size_t(1) << 20;
		for (size_t done = 0; done < total;) {
			size_t piece = std::min(PIECE, total - done);
			std::memcpy(to + done, from + done, piece);
			done += piece;
			size_t behind = (at + done) / page * page;
			if (behind > released) {
				(void)madvise(old.base + released, behind - released,
				              MADV_DONTNEED);
				released = behind;
			}
		}
	} else if (total > 0) { // an empty list may have no storage at all
		std::memcpy(to, from, total);
	}
	l = std::move(there);
}

// A room of its own holds OWN_GROWTH times the targets that its list has
// when it moves there, or OWN_LEAST at the least, but never more than the
// list can still get, rounded up to whole 2 MiB pages; a list that outgrows
// it moves again.  So a count that claims more than the input holds takes
// address space in proportion to the edges read, and the moves copy a
// fifteenth of a list at most.
constexpr size_t OWN_GROWTH = 16;
constexpr size_t OWN_LEAST = HUGE_PAGE / sizeof(int32_t);

// Moves list x to a room of its own, or to a larger one, once edges_read
// edges are read and stored; false, and no more such moves, if none could be
// had.
bool move_out(int x, unsigned long long edges_read)
{
	if (room.no_own_room)
		return false;
	unstage(x);
	// No list can get more than the edges not stored yet.
	size_t most = length(x) + (size_t(room.max_edges) - size_t(edges_read));
	size_t count = std::min(most, std::max(OWN_GROWTH * length(x), OWN_LEAST));
	int slot = room.moved; // the list's own room, if it has one already
	uint64_t taken = uint64_t(room.first.size) + room.packed.size;
	for (int i = 0; i < room.moved; i++) {
		taken += room.own[i].r.size;
		if (room.own[i].x == x)
			slot = i;
	}
	// Whole 2 MiB pages, each of which may be asked for.
	uint64_t bytes = round_up(uint64_t(count) * sizeof(int32_t), uint64_t(HUGE_PAGE));
	rooms::own_room fresh = {};
	if (taken + bytes > ROOMS_MOST || !reserve(fresh.r, bytes, HUGE_PAGE)) {
		room.no_own_room = true; // it grows as vectors do, when it must
		return false;
	}
	// The room it leaves goes back behind the copy, where it is its alone.
	reservation old = slot < room.moved ? room.own[slot].r : reservation{};
	reservation leaving = old;
	if (!old.base && within(room.first, a[x].data()) && !room.dense)
		leaving = room.first; // a dense slice is too short to give back
	fresh.x = x;
	fresh.huge = fresh.r.base;
	fresh.seen = length(x);
	// Until the next look, its rate is taken as its share of the edges so
	// far.  Its targets go to 2 MiB pages too, where they may.
	fresh.rate =
	        size_t(length(x) * (unsigned long long)MOVE_EVERY / std::max(edges_read, 1ULL));
	room.own[slot] = fresh;
	room.moved = std::max(room.moved, slot + 1);
	size_t unfilled = huge_unfilled();
	go_huge(room.own[slot], fresh.r.base, edges_read, unfilled);
	give_room(a[x], fresh.r.base, fresh.r.size, leaving);
	if (old.base)
		(void)munmap(old.base, old.size);
	return true;
}

// Whether a packed room of bytes, filled bytes of which hold targets, is
// within the budget, with unfilled bytes of 2 MiB pages asked for elsewhere.
bool within_budget(uint64_t bytes, uint64_t filled, uint64_t unfilled)
{
	return bytes + unfilled <= filled + HUGE_SLACK;
}

// A list's slice when packed: room for the share of the edges claimed that
// its len targets of the edges read foretell, on the high side by three
// standard deviations of a count of len, and a cache line more.
uint64_t packed_slice(size_t len, unsigned long long edges_read)
{
	double high = double(len) + 3 * std::sqrt(double(len)) + 3;
	double share = high / double(edges_read) * double(room.max_edges);
	return round_up(uint64_t(share) * sizeof(int32_t) + 64, uint64_t(64));
}

// Packs the lists of the first room, once edges_read edges are read: those
// that have a quarter of them or more move to rooms of their own, and the
// rest go to slices of one room in 2 MiB pages, if the edges read and
// HUGE_SLACK cover it.
void pack_lists(unsigned long long edges_read)
{
	for (int x = 0; x < NMAX; x++)
		if (within(room.first, a[x].data()) && length(x) >= edges_read / 4)
			(void)move_out(x, edges_read);
	uint64_t bytes = 0, filled = 0; // wider than a 32-bit machine's size_t
	for (int x = 0; x < NMAX; x++) {
		if (within(room.first, a[x].data())) {
			bytes += packed_slice(length(x), edges_read);
			filled += length(x) * sizeof(int32_t);
		}
	}
	if (!within_budget(bytes, filled, huge_unfilled())) {
		// Not yet; and never, if all the edges claimed could not fill it.
		room.pack_done = bytes > uint64_t(room.max_edges) * sizeof(int32_t) + HUGE_SLACK;
		return;
	}
	room.pack_done = true;
	if (!reserve(room.packed, bytes, HUGE_PAGE))
		return;
	ask_huge(room.packed.base, room.packed.size);
	char *p = room.packed.base;
	for (int x = 0; x < NMAX; x++) {
		if (!within(room.first, a[x].data()))
			continue;
		auto slice = size_t(packed_slice(length(x), edges_read));
		unstage(x);
		give_room(a[x], p, slice); // the first room goes whole, below
		p += slice;
	}
	(void)munmap(room.first.base, room.first.size);
	room.first = {};
}

// Gives every list a slice of the first room, once m is known.
void reserve_lists(int32_t m)
{
	room.max_edges = m;
	if (m <= 0)
		return;
	// Evenly spread, the lists are packed once PACK_AT edges are read if
	// their packed room would be within the budget then.
	uint64_t packed = packed_slice(PACK_AT / NMAX, PACK_AT) * NMAX;
	room.dense = m < PACK_AT || within_budget(packed, PACK_AT * sizeof(int32_t), 0);
	uint64_t bytes =
	        std::min<uint64_t>(uint64_t(m) * sizeof(int32_t), room.dense ? DENSE : FIRST_ROOM);
	// Lists that grow together have their ends at the same offset in their
	// slices.  Slices a whole number of pages apart would put all those ends
	// in the same cache sets and TLB sets; one page and one cache line more
	// spreads them over both, and keeps two lists off the same page.  Dense
	// slices share their pages, and are a cache line apart.
	uint64_t page = page_size();
	uint64_t slice = room.dense ? bytes + 64 : round_up(bytes, page) + page + 64;
	if (slice > uint64_t(PTRDIFF_MAX) / NMAX ||
	    !reserve(room.first, slice * NMAX, room.dense ? HUGE_PAGE : 0))
		return;
	for (int x = 0; x < NMAX; x++)
		give_room(a[x], room.first.base + x * size_t(slice), size_t(bytes));
}

// The look at the rooms, every MOVE_EVERY edges: packs the lists when the
// edges read pay for it, and turns the rooms of their own to 2 MiB pages
// ahead of their lists.
void make_room(unsigned long long edges_read)
{
	// The dense first room turns to 2 MiB pages at the first look past
	// HUGE_AFTER edges, before which hardly a target of an even graph has
	// left its stage for it.
	if (room.first.base && room.dense && !room.dense_huge &&
	    edges_read > (unsigned long long)HUGE_AFTER) {
		ask_huge(room.first.base, room.first.size);
		room.dense_huge = true;
	}
	if (room.first.base && !room.pack_done && edges_read >= (unsigned long long)PACK_AT)
		pack_lists(edges_read);
	size_t unfilled = room.moved > 0 ? huge_unfilled() : 0;
	for (int i = 0; i < room.moved; i++) {
		auto &own = room.own[i];
		size_t end = length(own.x) * sizeof(int32_t);
		char *from = std::max(own.huge, own.r.base + round_up(end, HUGE_PAGE));
		own.rate = length(own.x) - own.seen;
		own.seen = length(own.x);
		go_huge(own, from, edges_read, unfilled);
	}
}

// Moves list x, whose room has no room for another stage, to a room of its
// own, or a larger one, where it can still get more than it holds; false if
// it stays.
bool move_at_end(int x)
{
	const list &l = a[x];
	if (!l.get_allocator().room || room.no_own_room) // it grows as vectors do
		return false;
	unsigned long long stored = stored_edges();
	if (l.capacity() >= length(x) + (size_t(room.max_edges) - size_t(stored)))
		return false;
	return move_out(x, stored);
}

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

// The block and its sentinel, with room around it for the scanners' loads:
// 64 bytes from the end of the block, and 16 bytes that end at any byte
// from 15 before the start to 64 after the end.
unsigned char ibuf_room[16 + ADJLIST_IBUF + 80];
unsigned char *const ibuf = ibuf_room + 16;

struct input {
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
	while ((got = read(STDIN_FILENO, ibuf, ADJLIST_IBUF)) < 0) {
		bool again = errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
		                                wait_for(STDIN_FILENO, POLLIN));
		if (!again)
			die("read error: %s", std::strerror(errno));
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

// What a number in the input stands for; names the number in a refusal.
enum what { VERTEX_COUNT, EDGE_COUNT, SOURCE, TARGET };

// What was due, for messages: "the vertex count", "the source of edge 7".
const char *name_of(enum what w, long long k)
{
	static char name[64];
	switch (w) {
	case VERTEX_COUNT:
		return "the vertex count";
	case EDGE_COUNT:
		return "the edge count";
	case SOURCE:
	case TARGET:
		(void)std::snprintf(name, sizeof name, "the %s of edge %lld",
		                    w == SOURCE ? "source" : "target", k);
		return name;
	}
	return "a number";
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
		die("line %llu: expected %s, found end of input", line_here(), name_of(w, k));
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
		die("line %llu: expected %s, found \"%s%s\"", mark_line_now(), name_of(w, k), text,
		    taken > SHOW ? "..." : "");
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
			die("line %llu: expected %s, found \"%s%s\" (out of the 32-bit range)",
			    mark_line_now(), name_of(w, k), text, taken > SHOW ? "..." : "");
		}
	}
	if (r < lo || r > hi) {
		if (lo == INT32_MIN)
			die("line %llu: expected %s, found %lld (above the limit of %d)",
			    mark_line_now(), name_of(w, k), (long long)r, hi);
		die("line %llu: expected %s, found %lld (outside %d to %d)", mark_line_now(),
		    name_of(w, k), (long long)r, lo, hi);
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

// Reads the next number, which must lie in lo..hi.
inline int32_t read_int(enum what w, long long k, int32_t lo, int32_t hi)
{
#if ADJLIST_SSE2
	if (q.next == q.count && !refill_queue())
		return read_int_plain(w, k, lo, hi);
	int32_t v = q.val[q.next];
	if (v < lo || v > hi) {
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
	x = read_int(SOURCE, k, 0, NMAX - 1);
	y = read_int(TARGET, k, INT32_MIN, INT32_MAX);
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
		if (edges > 1 && t[2] == t[0] && uint32_t(t[0]) < uint32_t(NMAX))
			t = store_run(t[0], t, end);
		for (; t != end && uint32_t(t[0]) < uint32_t(NMAX); t += 2)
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
	n = read_int(VERTEX_COUNT, 0, INT32_MIN, NMAX - 1);
	return read_int(EDGE_COUNT, 0, INT32_MIN, INT32_MAX);
}

// Reads and stores the m edges, from one look at the lists' room to the
// next, and puts every staged target in its list.
void read_edges(int32_t m)
{
	try {
		// k is wider than m, so that k <= m ends when m is INT32_MAX.
		for (long long k = 1, last; k <= m; k = last + 1) {
			if (k % MOVE_EVERY == 0)
				make_room((unsigned long long)k - 1);
			last = std::min<long long>(m, (k / MOVE_EVERY + 1) * MOVE_EVERY - 1);
			store_edges(k, last);
		}
		unstage_all();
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
		die("write error: %s", std::strerror(errno));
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
constexpr uint32_t SMALL = 10000;
constexpr std::array<uint64_t, SMALL> make_small_fields()
{
	std::array<uint64_t, SMALL> fields{};
	for (uint32_t v = 0; v < SMALL; v++) {
		int len = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
		uint64_t w = uint64_t(' ') << (8 * len);
		uint32_t rest = v;
		for (int i = len - 1; i >= 0; i--, rest /= 10)
			w |= uint64_t('0' + rest % 10) << (8 * i);
		fields[v] = w | uint64_t(len + 1) << 56;
	}
	return fields;
}
constexpr std::array<uint64_t, SMALL> small_fields = make_small_fields();

// The eight decimal digits of v < 10^8, with leading zeros, as a word whose
// lowest byte is the first digit.  Instead of eight divisions, the word is
// split in lanes: two 4-digit halves in 32-bit lanes, each split by 100 into
// 16-bit lanes, each split by 10 into bytes.  Every lane divides by its own
// multiply and shift (10486 / 2^20 and 103 / 2^10 are exact for these
// ranges), and no product reaches the next lane.
inline uint64_t eight_digits(uint32_t v)
{
	uint64_t x = v / 10000 | uint64_t(v % 10000) << 32;
	uint64_t hundreds = (x * 10486 >> 20) & 0x0000007f0000007f;
	uint64_t y = hundreds | (x - hundreds * 100) << 16;
	uint64_t tens = (y * 103 >> 10) & 0x000f000f000f000f;
	return (tens | (y - tens * 10) << 8) + 0x3030303030303030;
}

// Writes v < SMALL and the space after it at p, which has 8 bytes of room,
// and returns the end.
inline char *put_small_field(char *p, uint32_t v)
{
	uint64_t w = small_fields[v];
	std::memcpy(p, &w, 8); // the top byte is overwritten by what follows
	return p + (w >> 56);
}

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
			uint32_t top = 0;
			for (const int32_t *u = t; u != part; u++)
				top = std::max(top, uint32_t(*u));
			if (LITTLE_ENDIAN_WORDS && top < SMALL) {
				for (; t != part; t++)
					o = put_small_field(o, uint32_t(*t));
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
		put_fields(a[v]);
		*op++ = '\n';
		flush_out();
	}
}

} // namespace

// ---- main ----------------------------------------------------------------
//
// The tests, the fuzz target and the benchmark's floor build this file
// with ADJLIST_NO_MAIN and run the stages themselves: read_counts,
// reserve_lists, read_edges and write_report, after reset_input,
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
		put_text("adjlist " ADJLIST_VERSION "\nkernel: ");
		put_text(kern->name);
		put_text("\n");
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
		        "  --version  print the version and the kernel in use, and exit\n"
		        "\n"
		        "Exit status: 0 once the report is written; 1, with one line on standard\n"
		        "error, where the input is refused or reading or writing fails.\n"
		        "The manual page, adjlist(1), is the full reference: man adjlist\n");
	} else {
		return false;
	}
	flush_out();
	return true;
}

int main(int argc, char **argv)
{
	// A file-size limit makes a write fail with EFBIG, reported as any
	// other write error, instead of killing the program without a word.
	(void)std::signal(SIGXFSZ, SIG_IGN);
	if (argc > 1 && answer_option(argv[1]))
		return 0;
	refuse_arguments(argc, argv);

	// Reading: every edge is stored before a byte of the report is written.
	int32_t m = read_counts();
	reserve_lists(m);
	read_edges(m);

	// Writing: one line per vertex, flushed at its end.
	write_report();
	return 0;
}
#endif

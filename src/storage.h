// adjlist's storage: the lists' type, where their targets are kept, and
// the plan that decides it.  Included by adjlist.cpp after the table's size
// (NMAX) and the messages, which are all it needs of it; adjlist.cpp then
// holds the table, a, whose lists are of the type given here.  The reading
// loop calls what is under "The face"; nothing here calls back into it.
//
// Words, each with one meaning in this file:
//
//   stage   a list's next STAGE targets, held in cache until they go to the
//           list together as whole cache lines
//   room    address space reserved in one mapping, which the kernel backs
//           with memory only where it is written: the first room, the packed
//           room, or a list's room of its own
//   slice   one list's share of a room that all the lists share (the first
//           room, the packed room)
//   look    the plan's look at all the lists and rooms, once every
//           LOOK_EVERY edges
//   move    a list copied to a room of its own, the storage it leaves given
//           back behind the copy; from a room of its own, its pages go along
//           and nothing is copied
//   vector  a list whose storage comes from malloc and doubles as a vector
//           does when it is full
//
// Four layers, each calling only the ones above it: the lists' type and
// allocator (whose failure is told by out_of_memory, with the stages, as
// that counts the edges stored); the stages; the plan, one pure function
// from what has been observed to what is to be done, which a test can ask
// without running the program (tests/plan.cpp); and the executor, which
// maps, advises, copies and releases what the plan says and decides
// nothing.  The face, last, is what the reading loop uses.

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{

// ---- The lists -----------------------------------------------------------

[[noreturn]] void out_of_memory(); // with the stages, below

// The lists' allocator.  A list may be given room: address space reserved
// for it alone (see the executor), which its allocator holds and hands out the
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
	// cache line written over them is then written once (see the stages).
	template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
	template <class U, class... Args> void construct(U *p, Args &&...args)
	{
		::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
	}
	bool operator==(const list_allocator &o) const { return room == o.room; }
	bool operator!=(const list_allocator &o) const { return room != o.room; }
};

using list = std::vector<int32_t, list_allocator<int32_t>>;

extern list a[NMAX]; // the table, which adjlist.cpp holds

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
static_assert(STAGE * sizeof(int32_t) % 64 == 0, "a stage is whole cache lines");
alignas(64) int32_t stage[NMAX][STAGE];
static_assert(sizeof stage[0] % 64 == 0, "every stage starts on a cache line");
// Where list x's next target goes in its stage, as a byte offset into
// stage: a multiple of STAGE_BYTES where the stage has no room, that is at
// its end where it is full, and the same with NONE_BEGUN set where none is
// begun and list x's next target begins a stage or is stored as it comes.
// One load gives a target its place and its test, where a count would take
// a shift and an addition more for each.  It is not of the targets' type,
// so that storing a target does not make the compiler load it again.
constexpr uint32_t STAGE_BYTES = STAGE * sizeof(int32_t);
constexpr uint32_t NONE_BEGUN = uint32_t(1) << 31;
static_assert(uint64_t(NMAX) * STAGE_BYTES < NONE_BEGUN, "the offsets below the mark");
constexpr uint32_t stage_slot(int x, unsigned count) noexcept
{
	return count == UNSTAGED ? (uint32_t(x) + 1) * STAGE_BYTES | NONE_BEGUN
	                         : uint32_t(x) * STAGE_BYTES + count * uint32_t(sizeof(int32_t));
}
std::array<uint32_t, NMAX> slot = []() noexcept {
	std::array<uint32_t, NMAX> none{};
	for (int x = 0; x < NMAX; x++)
		none[size_t(x)] = stage_slot(x, UNSTAGED);
	return none;
}();

// How many targets stage[x] holds, STAGE when it is full, or UNSTAGED.
unsigned staged(int x)
{
	uint32_t at = slot[size_t(x)];
	if ((at & NONE_BEGUN) != 0)
		return UNSTAGED;
	return (at - uint32_t(x) * STAGE_BYTES) / uint32_t(sizeof(int32_t));
}

void set_staged(int x, unsigned count) { slot[size_t(x)] = stage_slot(x, count); }

// The targets of list x, staged ones included.
size_t length(int x)
{
	unsigned count = staged(x);
	return a[x].size() + (count <= STAGE ? count : 0);
}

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
[[noreturn]] void out_of_memory() { die<OUT_OF_MEMORY>(stored_edges() + 1); }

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
	unsigned count = staged(x);
	if (count == STAGE)
		write_stage(x);
	else if (count < STAGE)
		a[x].insert(a[x].end(), stage[x], stage[x] + count);
	set_staged(x, UNSTAGED);
}

// ---- The plan ------------------------------------------------------------
//
// A vector that doubles copies its targets into fresh pages each time, and
// on a large graph that copying, and the first touch of pages that are then
// dropped, is most of the cost of storing.  So once the edge count m is
// known, the lists are given rooms instead.  The first touch of a fresh
// 4 KiB page is costly (some 2.7 us on a virtual machine: the guest zeroes
// it and the host backs it), where a 2 MiB page costs about a thirteenth as
// much a byte; but a 2 MiB page is resident whole from its first touch, so
// it is asked for only where the edges read pay for it.
//
// Memory follows the edges actually read, whatever count the input claims:
// at most 4.4 bytes an edge read and MEMORY_SLACK, that is 4 bytes a target,
// the 4 KiB pages that the rooms' ends leave partly filled, the program and
// its buffers (PROGRAM_MOST), and what is asked for ahead of the lists and
// not yet filled: 2 MiB pages (HUGE_SLACK) and pages populated ahead (0.4
// bytes an edge read, and what HUGE_SLACK leaves).  Up to HUGE_AFTER edges
// no 2 MiB page is asked for, and a run stays within PROGRAM_MOST.  A list
// that moves is never held twice: the storage it leaves goes back behind
// its copy, piece by piece, or, from a room of its own, its pages move.
//
// The rules, by the event that asks:
//
// BEGIN, once m is read: a claim of up to SMALL_CLAIM edges leaves the lists
//   vectors; above it, every list gets a slice of the first room.  Where
//   the lists will be packed as soon as PACK_AT edges are read (m below
//   DENSE_BELOW, about 11.5 million), or there are fewer edges than that,
//   the slices are DENSE bytes each, side by side, to be in 2 MiB pages from
//   the first look past HUGE_AFTER edges: a handful of first touches instead
//   of a 4 KiB page for each list.  Elsewhere they are up to FIRST_ROOM
//   bytes each, a page and a cache line apart, in 4 KiB pages.  Where no
//   first room can be had, the lists start as vectors.
//
// LOOK, every LOOK_EVERY edges:
//   - the dense first room asks for its 2 MiB pages past HUGE_AFTER edges;
//   - from PACK_AT edges on, until the lists are packed: the lists of the
//     first room with a quarter of the edges or more move to rooms of their
//     own, and the rest are packed into one room in 2 MiB pages, each with a
//     slice for the share of m that its edges so far foretell
//     (packed_slice), once that room is within the budget (within_budget);
//     never, if it would not be even with all m edges read;
//   - each room of its own asks for 2 MiB pages ahead of its list, as far as
//     its list gets in two looks, and only pages that it fills within
//     FILL_LOOKS looks at the rate it grows, while the 2 MiB pages asked for
//     and not filled, in all the rooms, stay within HUGE_SLACK;
//   - in a sparse first room, in 4 KiB pages, each list with targets that
//     comes within half a chunk of where its populated pages end has its
//     next chunk populated (populate_chunk), while all that is asked for
//     ahead of the lists stays within ahead_most.
//
// FULL, a list with no room left for another stage (a vector: for another
//   target):
//   - it stays where it is if it holds room for every edge not read yet;
//   - a vector of less than VECTOR_MOST bytes doubles as vectors do;
//   - else it moves to a room of its own for OWN_GROWTH times its targets,
//     at least OWN_LEAST, never more than it can still get, in whole 2 MiB
//     pages, some of which may be asked for at once as at a look.  Where
//     that would take all the rooms past GENEROUS_MOST of address space, it
//     gets what fits below it, at least the least room, a quarter more than
//     it holds; where a room is refused (an address-space limit, a 32-bit
//     machine, strict overcommit), half of it, down to the least room;
//   - where not even the least room can be had: a list of less than
//     VECTOR_MOST bytes grows as vectors do, and a longer one is out of
//     memory.

// A 32-bit machine has room for 1 GiB of first slices, not 16.
#ifndef ADJLIST_FIRST_ROOM
#define ADJLIST_FIRST_ROOM (sizeof(void *) < 8 ? size_t(1) << 20 : size_t(16) << 20)
#endif
#ifndef ADJLIST_LOOK_EVERY
#define ADJLIST_LOOK_EVERY (1 << 16)
#endif
#ifndef ADJLIST_PACK_AT
#define ADJLIST_PACK_AT (1 << 19)
#endif
#ifndef ADJLIST_HUGE_AFTER
#define ADJLIST_HUGE_AFTER 16368
#endif
#ifndef ADJLIST_VECTOR_MOST
#define ADJLIST_VECTOR_MOST (size_t(1) << 20)
#endif

// Evenly spread, even the most edges there can be (2^31 - 1) come to 8 MiB
// a list, and the first room is at most 16 GiB (1 GiB on a 32-bit machine).
constexpr uint64_t FIRST_ROOM = ADJLIST_FIRST_ROOM;
// A dense first slice: 1,024 targets, twice a list's share of PACK_AT
// edges where they are spread evenly.
constexpr uint64_t DENSE = std::min<uint64_t>(FIRST_ROOM, 4096);
constexpr long long LOOK_EVERY = ADJLIST_LOOK_EVERY;
// The lists are packed from this many edges on: 2 MiB of targets, which
// foretell each list's share to within a few percent on an even graph.
constexpr long long PACK_AT = ADJLIST_PACK_AT;
// Up to this many edges, 16 a list, a run takes no 2 MiB page at all.
constexpr long long HUGE_AFTER = ADJLIST_HUGE_AFTER;
// A claim of up to this many edges takes no first room: its lists are
// vectors, which take a few pages of the heap in all, where first slices
// would take a fresh page for each list that an edge touches.  So few edges
// hold at most 64 KiB, and their doubling costs nothing.
constexpr long long SMALL_CLAIM = HUGE_AFTER;
constexpr uint64_t MIB = uint64_t(1) << 20;
constexpr uint64_t HUGE_PAGE = 2 * MIB;
// The memory rule's constant part: the program, its buffers and stages, and
// the first touches of up to HUGE_AFTER edges; and 2 MiB pages not filled.
constexpr uint64_t PROGRAM_MOST = 16 * MIB;
constexpr uint64_t HUGE_SLACK = 48 * MIB;
constexpr uint64_t MEMORY_SLACK = 64 * MIB;
static_assert(PROGRAM_MOST + HUGE_SLACK == MEMORY_SLACK, "64 MiB = 16 + 48");
// A room of its own is asked for 2 MiB pages only where its list fills them
// within this many looks.
constexpr uint64_t FILL_LOOKS = 16;
// A room of its own holds OWN_GROWTH times the targets that its list has
// when it moves there, or OWN_LEAST at the least: so the moves copy a
// fifteenth of a list at most, and a count that claims more than the input
// holds takes address space in proportion to the edges read.
constexpr uint64_t OWN_GROWTH = 16;
constexpr uint64_t OWN_LEAST = HUGE_PAGE / sizeof(int32_t);
// The least room holds a quarter more than its list: four moves for each
// doubling, each copying the list once.
constexpr uint64_t LEAST_GROWTH = 4; // a quarter
// Where the lists are in 4 KiB pages (a sparse first room), each list's next
// pages are populated ahead of it, a chunk of them in one call at a look,
// instead of one fault each as the stages are written: 1.5 us a page where a
// fault took 3 (10^8 uniform edges, 0.90 of the time).  What is asked for
// ahead of the lists and not filled yet, 2 MiB pages and pages populated,
// stays within ahead_most: HUGE_SLACK and the memory rule's 0.4 bytes an
// edge read; 2 MiB pages alone within HUGE_SLACK.  A list's chunk is the
// largest power of two up to POPULATE_MOST for which a chunk for every list
// fits in what is left, and none below POPULATE_LEAST, where a call fills
// too few pages to pay for itself.  A list with no targets is not
// populated, and one is populated again once it comes within half a chunk
// of where its populated pages end.
constexpr uint64_t POPULATE_PER_EDGE_TENTHS = 4; // 0.4 bytes an edge
constexpr uint64_t POPULATE_MOST = uint64_t(256) << 10;
constexpr uint64_t POPULATE_LEAST = uint64_t(16) << 10;
// A vector up to this many bytes doubles where it must; held twice for a
// moment, it costs at most this much more.
constexpr uint64_t VECTOR_MOST = ADJLIST_VECTOR_MOST;

// The address space of all the rooms together stays within ROOMS_MOST, so
// that the program, with its own few hundred MiB, stays within 64 GiB.  The
// most targets there can be, 2^31 - 1, take TARGETS_MOST; in least rooms,
// all the lists take at most a quarter more and a 2 MiB page each, and a
// move from one least room to the next holds as much again for a moment.
// Rooms larger than the least are given only while the rooms stay within
// GENEROUS_MOST, so that the least rooms always fit.
constexpr uint64_t GIB = uint64_t(1) << 30;
constexpr uint64_t ROOMS_MOST = 60 * GIB;
constexpr uint64_t TARGETS_MOST = uint64_t(INT32_MAX) * sizeof(int32_t);
constexpr uint64_t LEAST_ROOMS_MOST = TARGETS_MOST + TARGETS_MOST / LEAST_GROWTH + NMAX * HUGE_PAGE;
constexpr uint64_t GENEROUS_MOST = ROOMS_MOST - 2 * LEAST_ROOMS_MOST;
static_assert(GENEROUS_MOST >= NMAX * (FIRST_ROOM + 8192 + 64),
              "the sparse first room fits with rooms to spare");

template <class T> constexpr T round_up(T v, T to) { return (v + to - 1) / to * to; }
template <class T> constexpr T round_down(T v, T to) { return v / to * to; }

// The largest room that a machine addresses in one piece, aligned to a
// 2 MiB page: on a 32-bit machine 2 GiB less 4 MiB.  A larger one is never
// asked for: refused as it would be, it would halve the next room asked
// for, and a list whose room could have held it all would run out.
constexpr uint64_t ROOM_MOST = round_down(uint64_t(PTRDIFF_MAX) - HUGE_PAGE, HUGE_PAGE);

// Whether a packed room of bytes, filled bytes of which hold targets, is
// within the budget, with unfilled bytes of 2 MiB pages asked for elsewhere.
constexpr bool within_budget(uint64_t bytes, uint64_t filled, uint64_t unfilled)
{
	return bytes + unfilled <= filled + HUGE_SLACK;
}

// The integer square root of v, rounded down.
constexpr uint64_t isqrt(uint64_t v)
{
	uint64_t r = 0;
	for (uint64_t bit = uint64_t(1) << 31; bit != 0; bit >>= 1)
		if ((r + bit) * (r + bit) <= v)
			r += bit;
	return r;
}

// A list's slice when packed: room for the share of the m edges claimed that
// its len targets of the edges read foretell, on the high side by three
// standard deviations of a count of len, and a cache line more.
constexpr uint64_t packed_slice(uint64_t len, uint64_t edges_read, int32_t m)
{
	uint64_t high = len + 3 * isqrt(len) + 6; // isqrt is low by less than 1
	return round_up(high * uint64_t(m) / edges_read * sizeof(int32_t) + 64, uint64_t(64));
}

// Whether the lists of a claim of m edges will be packed at PACK_AT, where
// they are spread evenly.
constexpr bool packs_at_once(int32_t m)
{
	uint64_t packed = packed_slice(PACK_AT / NMAX, PACK_AT, m) * NMAX;
	return within_budget(packed, PACK_AT * sizeof(int32_t), 0);
}

// The least claim that does not pack at PACK_AT: below it the first slices
// are dense.
constexpr int32_t dense_below()
{
	int32_t lo = 0, hi = INT32_MAX; // packs_at_once(lo), and not hi
	while (hi - lo > 1) {
		int32_t mid = lo + (hi - lo) / 2;
		(packs_at_once(mid) ? lo : hi) = mid;
	}
	return hi;
}
constexpr int32_t DENSE_BELOW = dense_below();
static_assert(PACK_AT != (1 << 19) || NMAX != 1024 ||
                      (DENSE_BELOW > 11000000 && DENSE_BELOW < 12000000),
              "with the default sizes, claims below about 11.5 million edges pack at once");

// Where a list's targets are.
enum class kept : uint8_t { vector, first, packed, own };

// What the executor has seen of one list.
struct list_seen {
	uint64_t len = 0; // its targets, staged ones included
	uint64_t cap = 0; // the targets its storage holds
	kept in = kept::vector;
	uint64_t room = 0;      // in a room of its own: the room's bytes,
	uint64_t huge = 0;      // from its start how many are in 2 MiB pages asked for,
	uint64_t last_len = 0;  // and len at the last look or at the move there
	uint64_t populated = 0; // in the first room: bytes from its slice's start populated
};

// The edges between two looks, and where they fall: before edge k, for each
// k that is a multiple of LOOK_EVERY, so that the first comes once the
// first LOOK_EVERY - 1 edges are stored.
constexpr bool look_due(long long k) { return k % LOOK_EVERY == 0; }
// The edge before which the first look after edge k is due.
constexpr long long next_look(long long k) { return (k / LOOK_EVERY + 1) * LOOK_EVERY; }

// Whether a full list grows as vectors do, whatever else there is: a vector
// of less than VECTOR_MOST bytes, which held twice for a moment costs
// little.
constexpr bool grows_as_vector(kept in, uint64_t len)
{
	return in == kept::vector && len * sizeof(int32_t) < VECTOR_MOST;
}

// Whether a list of len targets in storage for cap, kept in, must ask the
// plan before it takes another target: one in a room, once it has no room
// for another stage; a vector, once it is full, unless it doubles as
// vectors do.
constexpr bool must_make_way(kept in, uint64_t len, uint64_t cap)
{
	if (in != kept::vector)
		return cap - len < STAGE;
	return len == cap && !grows_as_vector(in, len);
}

// Whether a list's next target, of a list of len targets in storage for
// cap whose end is at the address at, begins a stage: where the list has
// room for all of the stage, and it starts on a cache line, so that it
// goes to the list as whole lines.
constexpr bool begins_stage(uint64_t len, uint64_t cap, uintptr_t at)
{
	return cap - len >= STAGE && at % 64 == 0;
}

// What goes back behind the copy of a list that leaves its storage, by
// where it was.
enum class give : uint8_t {
	nothing, // a vector (malloc has it back), or a dense first slice, which
	         // shares its pages with its neighbours and goes with its room
	pages,   // a sparse first slice: every page of it the list touched, the
	         // partly filled ones at its ends and those populated ahead too,
	         // as no other list's targets share them
	inside,  // a packed slice: the pages wholly inside it, as its
	         // neighbours share those at its ends
	room,    // a room of its own: all of it, its pages moved where they can be
};

constexpr give given_back(kept in, bool dense)
{
	switch (in) {
	case kept::first:
		return dense ? give::nothing : give::pages;
	case kept::packed:
		return give::inside;
	case kept::own:
		return give::room;
	case kept::vector:
		break;
	}
	return give::nothing;
}

enum class event : uint8_t { begin, look, full };

// What the executor has seen, when the plan is asked.
struct observation {
	event what = event::begin;
	int32_t m = 0;                    // the edges claimed
	uint64_t edges_read = 0;          // and stored, all but a full list's last
	uint64_t page = 4096;             // the page size
	uint64_t first = 0;               // the first room's bytes, 0 if there is none
	bool dense = false;               // it is of dense slices
	bool first_huge = false;          // and asked for 2 MiB pages
	uint64_t packed = 0;              // the packed room's bytes, 0 if there is none
	bool pack_done = false;           // packed, or never to be
	const list_seen *lists = nullptr; // NMAX of them (look, full)
	bool moved_out = false;           // look: the lists due to move out have been asked to
	int x = 0;                        // full: the list that is to make way,
	bool must = true;                 // whether it must (or is asked to move out at a look),
	uint64_t refused = 0;             // and the least room refused it, 0 if none
};

enum class grow : uint8_t { stay, move, vector, none };
enum class pack : uint8_t { not_yet, never, now };

// What the plan says.
struct decision {
	// begin: the first slices' bytes (0: no first room), how far apart
	// they are, and what the room is aligned to
	uint64_t slice = 0, stride = 0, align = 0;
	bool dense = false;
	// look
	bool first_huge = false;                 // ask for the first room's 2 MiB pages now
	std::bitset<NMAX> out;                   // lists of the first room that move out first
	pack packing = pack::not_yet;            // then, the lists still in the first room
	uint64_t packed = 0;                     // pack::now: the packed room's bytes,
	give pack_gives = give::nothing;         // what the first slices give back,
	std::array<uint64_t, NMAX> pack_slice{}; // and each list's slice there
	// In the first room, how far from its slice's start each list's pages
	// are to be populated; in a room of its own, how far from its start
	// its 2 MiB pages are to go.
	std::array<uint64_t, NMAX> populate_to{}, huge_to{};
	// full
	grow growth = grow::stay;
	uint64_t room = 0;          // grow::move: the room's bytes,
	uint64_t room_huge = 0;     // how many of them from its start are asked for as 2 MiB pages,
	give gives = give::nothing; // and what the storage left gives back
};

// The bytes of 2 MiB pages asked for that no target fills yet: in the dense
// first room and the packed room, all of it but the targets of the lists that
// are still there; in a room of its own, from the end of its list to where
// its 2 MiB pages end.
uint64_t huge_unfilled(const observation &o)
{
	uint64_t in_first = 0, in_packed = 0, unfilled = 0;
	for (int x = 0; x < NMAX; x++) {
		const list_seen &l = o.lists[x];
		uint64_t bytes = l.len * sizeof(int32_t);
		if (l.in == kept::first)
			in_first += bytes;
		else if (l.in == kept::packed)
			in_packed += bytes;
		else if (l.in == kept::own && l.huge > bytes)
			unfilled += l.huge - bytes;
	}
	if (o.first_huge)
		unfilled += o.first - std::min(in_first, o.first);
	if (o.packed)
		unfilled += o.packed - std::min(in_packed, o.packed);
	return unfilled;
}

// Where 2 MiB pages end in a room of bytes whose list has len targets, from
// huge on, asking from byte from on: ahead of the list by as much as it gets
// in two looks at rate targets a look, and only those pages that it fills
// within FILL_LOOKS looks.  unfilled counts the 2 MiB pages not filled in
// all the rooms, which stay within HUGE_SLACK, and left what may still be
// asked for ahead of the lists.
uint64_t huge_ahead(uint64_t len, uint64_t bytes, uint64_t huge, uint64_t rate, uint64_t from,
                    uint64_t edges_read, uint64_t &unfilled, uint64_t &left)
{
	if (edges_read <= uint64_t(HUGE_AFTER))
		return huge;
	uint64_t end = len * sizeof(int32_t), ahead = rate * sizeof(int32_t);
	uint64_t to = std::min(end + 2 * ahead, bytes);
	for (; from < to && from + HUGE_PAGE <= bytes; from += HUGE_PAGE) {
		uint64_t filled = std::min(std::max(from, end), from + HUGE_PAGE);
		uint64_t adds = from + HUGE_PAGE - filled;
		if (adds > FILL_LOOKS * ahead || unfilled + adds > HUGE_SLACK || adds > left)
			break;
		unfilled += adds;
		left -= adds;
		huge = from + HUGE_PAGE;
	}
	return huge;
}

// The chunk that each list's pages are populated ahead by, where left bytes
// may still be asked for ahead of all the lists, in pages of page bytes; 0
// for none.
constexpr uint64_t populate_chunk(uint64_t left, uint64_t page)
{
	// Two pages for the rounding: of the chunk's end to a page of the
	// slice, and of the call's range to the pages that hold it.
	uint64_t each = left / NMAX - std::min(left / NMAX, 2 * page);
	uint64_t chunk = POPULATE_MOST;
	while (chunk > each && chunk >= POPULATE_LEAST)
		chunk /= 2;
	return chunk >= POPULATE_LEAST ? chunk : 0;
}

// The most memory asked for ahead of the lists and not filled yet, once
// edges_read edges are read: 2 MiB pages and pages populated.
constexpr uint64_t ahead_most(uint64_t edges_read)
{
	return HUGE_SLACK + edges_read * POPULATE_PER_EDGE_TENTHS / 10;
}

// The bytes populated ahead of the lists of the first room.
uint64_t populated_unfilled(const observation &o)
{
	uint64_t unfilled = 0;
	for (int x = 0; x < NMAX; x++) {
		const list_seen &l = o.lists[x];
		uint64_t end = l.len * sizeof(int32_t);
		if (l.in == kept::first && l.populated > end)
			unfilled += l.populated - end;
	}
	return unfilled;
}

// What may still be asked for ahead of the lists, with unfilled bytes of
// 2 MiB pages asked for.
uint64_t ahead_left(const observation &o, uint64_t unfilled)
{
	uint64_t taken = unfilled + populated_unfilled(o), most = ahead_most(o.edges_read);
	return most - std::min(most, taken);
}

// The first room, once m is read.
decision plan_begin(const observation &o)
{
	decision d;
	if (o.m <= SMALL_CLAIM)
		return d;
	d.dense = o.m < PACK_AT || o.m < DENSE_BELOW;
	d.slice = std::min<uint64_t>(uint64_t(o.m) * sizeof(int32_t), d.dense ? DENSE : FIRST_ROOM);
	// Lists that grow together have their ends at the same offset in their
	// slices.  Slices a whole number of pages apart would put all those
	// ends in the same cache sets and TLB sets; a page and a cache line
	// more spreads them over both, and keeps two lists off the same page.
	// Dense slices share their pages, and are a cache line apart.
	d.stride = d.dense ? d.slice + 64 : round_up(d.slice, o.page) + o.page + 64;
	d.align = d.dense ? HUGE_PAGE : o.page;
	return d;
}

// A list that is full: where it goes.
decision plan_full(const observation &o)
{
	decision d;
	const list_seen &l = o.lists[o.x];
	if (grows_as_vector(l.in, l.len)) {
		d.growth = grow::vector;
		return d;
	}
	// No list can get more than the edges not stored yet.
	uint64_t most = l.len + (uint64_t(o.m) - std::min<uint64_t>(o.edges_read, uint64_t(o.m)));
	if (l.cap >= most)
		return d; // stays
	bool is_short = l.len * sizeof(int32_t) < VECTOR_MOST;
	auto room_bytes = [&](uint64_t targets) {
		return round_up(std::min(most, targets) * sizeof(int32_t), HUGE_PAGE);
	};
	uint64_t want = room_bytes(std::max(OWN_GROWTH * l.len, OWN_LEAST));
	uint64_t least = room_bytes(l.len + std::max<uint64_t>(l.len / LEAST_GROWTH, STAGE));
	uint64_t taken = o.first + o.packed;
	for (int x = 0; x < NMAX; x++)
		taken += o.lists[x].room;
	if (taken + want > GENEROUS_MOST)
		want = taken + least < GENEROUS_MOST ? round_down(GENEROUS_MOST - taken, HUGE_PAGE)
		                                     : least;
	want = std::max(std::min(want, ROOM_MOST), least);
	if (o.refused)
		want = std::min(want, std::max(least, round_down(o.refused / 2, HUGE_PAGE)));
	if ((o.refused && want >= o.refused) || taken + want > ROOMS_MOST) {
		// No room to be had: a short list grows as vectors do, and a
		// longer one stays while it has room for a target, and is out of
		// memory once it has none; one asked to move out stays.
		d.growth = !o.must         ? grow::stay
		           : is_short      ? grow::vector
		           : l.len < l.cap ? grow::stay
		                           : grow::none;
		return d;
	}
	d.growth = grow::move;
	d.room = want;
	d.gives = given_back(l.in, o.dense);
	// Until the next look, its rate is taken as its share of the edges so
	// far.  Its targets go to 2 MiB pages too, where they may.
	uint64_t rate = l.len * uint64_t(LOOK_EVERY) / std::max<uint64_t>(o.edges_read, 1);
	uint64_t unfilled = huge_unfilled(o), left = ahead_left(o, unfilled);
	d.room_huge = huge_ahead(l.len, want, 0, rate, 0, o.edges_read, unfilled, left);
	return d;
}

// The lists of the first room due to move out at a look: each with a
// quarter of the edges read or more (more than a list packed with the rest
// could have room for without a move soon after), where it can move.
constexpr uint64_t OUT_SHARE = 4; // a quarter
constexpr bool moves_out(uint64_t len, uint64_t edges_read)
{
	return len >= edges_read / OUT_SHARE;
}

// At a look from PACK_AT edges on, until the lists are packed: first the
// lists due to move out; once they have (or could not), the rest packed,
// once the packed room is within the budget, or never, where it would not
// be even with all m edges read.  unfilled counts the 2 MiB pages asked
// for and not filled.
void plan_pack(const observation &o, uint64_t unfilled, decision &d)
{
	for (int x = 0; x < NMAX && !o.moved_out; x++) {
		const list_seen &l = o.lists[x];
		if (l.in != kept::first || !moves_out(l.len, o.edges_read))
			continue;
		observation full = o;
		full.what = event::full;
		full.x = x;
		d.out[size_t(x)] = plan_full(full).growth == grow::move;
	}
	if (d.out.any())
		return;
	uint64_t bytes = 0, filled = 0; // wider than a 32-bit machine's size_t
	for (int x = 0; x < NMAX; x++) {
		const list_seen &l = o.lists[x];
		if (l.in != kept::first)
			continue;
		d.pack_slice[size_t(x)] = packed_slice(l.len, o.edges_read, o.m);
		bytes += d.pack_slice[size_t(x)];
		filled += l.len * sizeof(int32_t);
	}
	if (within_budget(bytes, filled, unfilled)) {
		d.packing = pack::now;
		d.packed = bytes;
		d.pack_gives = given_back(kept::first, o.dense);
	} else {
		d.pack_slice = {};
		if (!within_budget(bytes, uint64_t(o.m) * sizeof(int32_t), 0))
			d.packing = pack::never;
	}
}

// At a look, for each room of its own: how far its 2 MiB pages are to go,
// within what may be asked for ahead of the lists (left, with unfilled
// counting the 2 MiB pages not filled).
void plan_own_huge(const observation &o, uint64_t unfilled, uint64_t left, decision &d)
{
	for (int x = 0; x < NMAX; x++) {
		const list_seen &l = o.lists[x];
		if (l.in != kept::own)
			continue;
		uint64_t end = l.len * sizeof(int32_t);
		uint64_t from = std::max(l.huge, round_up(end, HUGE_PAGE));
		d.huge_to[size_t(x)] = huge_ahead(l.len, l.room, l.huge, l.len - l.last_len, from,
		                                  o.edges_read, unfilled, left);
	}
}

// At a look, for each list of a sparse first room (in 4 KiB pages): how
// far its pages are to be populated, a chunk ahead of it, where it comes
// within half a chunk of where they end.  The chunk leaves room for one
// ahead of every list, less what is asked for ahead of them in 2 MiB pages
// (unfilled).
void plan_populate(const observation &o, uint64_t unfilled, decision &d)
{
	uint64_t most = ahead_most(o.edges_read);
	uint64_t chunk = populate_chunk(most - std::min(most, unfilled), o.page);
	for (int x = 0; x < NMAX && chunk; x++) {
		const list_seen &l = o.lists[x];
		uint64_t end = l.len * sizeof(int32_t), slice = l.cap * sizeof(int32_t);
		if (l.in != kept::first || l.len == 0 || l.populated >= end + chunk / 2 ||
		    l.populated >= slice)
			continue;
		d.populate_to[size_t(x)] = std::min(round_up(end + chunk, o.page), slice);
	}
}

// The look at the rooms, once edges_read edges are read and stored.
decision plan_look(const observation &o)
{
	decision d;
	// Hardly a target of an even graph has left its stage for the dense
	// first room before HUGE_AFTER edges are read.
	d.first_huge = o.first && o.dense && !o.first_huge && o.edges_read > uint64_t(HUGE_AFTER);
	uint64_t unfilled = huge_unfilled(o);
	if (d.first_huge)
		unfilled += o.first; // at most; filled as it is, this is on the high side
	uint64_t left = ahead_left(o, unfilled);
	if (o.first && !o.pack_done && o.edges_read >= uint64_t(PACK_AT))
		plan_pack(o, unfilled, d);
	plan_own_huge(o, unfilled, left, d);
	if (o.first && !o.dense && d.packing != pack::now)
		plan_populate(o, unfilled, d);
	return d;
}

// The plan: what is to be done, from what has been observed.
decision plan(const observation &o)
{
	switch (o.what) {
	case event::begin:
		return plan_begin(o);
	case event::look:
		return plan_look(o);
	case event::full:
		return plan_full(o);
	}
	return decision();
}

// ---- The executor --------------------------------------------------------
//
// Carries out the plan's decisions: reserves and releases rooms, asks for
// 2 MiB pages, moves lists.  What it did is counted in took, which the tests
// read from a build that writes it out (ADJLIST_TRACE).

struct reservation {
	char *base = nullptr; // null if there is none
	size_t size = 0;      // in bytes
};

// Where the lists' room comes from.
struct rooms {
	reservation first;       // every list's first slice
	bool dense = false;      // ...of DENSE bytes each, side by side
	bool first_huge = false; // and asked for 2 MiB pages
	reservation packed;      // the lists' slices once packed, in 2 MiB pages
	bool pack_done = false;
	int32_t m = 0;               // the edges claimed
	size_t populated[NMAX] = {}; // in the first room: bytes of each slice populated
	struct own_room {
		reservation r;
		size_t huge = 0;     // from r.base, this many bytes are in 2 MiB pages asked for
		size_t last_len = 0; // its list's length at the last look
	} own[NMAX];                 // each list's room of its own, if it has one
};
rooms room;

// What the executor did, for the tests.
struct storage_took {
	const char *first = "none"; // the first room: none, dense or sparse
	int first_huge = 0;         // its 2 MiB pages asked for
	int packed = 0;             // the lists packed
	int never = 0;              // packing given up
	int moves = 0;              // moves to rooms of their own
	int own_huge = 0;           // 2 MiB pages asked for in rooms of their own
	int refused = 0;            // rooms refused
	int vectors = 0;            // lists that grew as vectors from a room
	int populated = 0;          // calls that populated a list's pages ahead
};
storage_took took;

bool within(const reservation &r, const void *p)
{
	return uintptr_t(p) - uintptr_t(r.base) < r.size;
}

uint64_t page_size() { return uint64_t(sysconf(_SC_PAGESIZE)); }

constexpr int ROOM_FLAGS = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

// Keeps the bytes at p in 4 KiB pages even where 2 MiB pages are the
// default, until they are advised otherwise.
void small_pages(char *p, size_t bytes)
{
#ifdef MADV_NOHUGEPAGE
	// Advice is only advice: its failure is no matter.
	(void)madvise(p, bytes, MADV_NOHUGEPAGE);
#else
	(void)p;
	(void)bytes;
#endif
}

// Reserves bytes of address space, rounded up to whole pages and starting
// at a multiple of align, which the kernel backs with memory only where it
// is written; false if that cannot be had.  It is in 4 KiB pages even where
// 2 MiB pages are the default, until it is advised otherwise.
bool reserve(reservation &r, uint64_t bytes, uint64_t align)
{
	uint64_t page = page_size();
	bytes = round_up(bytes, page);
	align = std::max(align, page);
	if (bytes + align > uint64_t(PTRDIFF_MAX))
		return false; // more than a 32-bit machine has
	uint64_t mapped = bytes + align - page;
	void *p = mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, ROOM_FLAGS, -1, 0);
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
	r.base = base;
	r.size = size_t(bytes);
	small_pages(r.base, r.size);
	return true;
}

void release(reservation &r)
{
	if (r.base)
		(void)munmap(r.base, r.size);
	r = reservation();
}

// Backs the pages that hold the bytes at p with memory now, in one call.
void populate(char *p, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
	uintptr_t page = uintptr_t(page_size()), off = uintptr_t(p) % page;
	(void)madvise(p - off, size_t(round_up(off + bytes, page)), MADV_POPULATE_WRITE);
#else
	(void)p;
	(void)bytes;
#endif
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

// Copies total bytes from the room old, at from, to to, in pieces, and gives
// back the pages wholly behind each piece as it goes, so that they are never
// held twice; the pages at either end, partly copied, stay.
void copy_behind(char *to, const char *from, size_t total, const reservation &old)
{
	size_t page = size_t(page_size()), at = size_t(from - old.base);
	size_t released = round_up(at, page);
	constexpr size_t PIECE = size_t(1) << 20;
	for (size_t done = 0; done < total;) {
		size_t piece = std::min(PIECE, total - done);
		std::memcpy(to + done, from + done, piece);
		done += piece;
		size_t behind = round_down(at + done, page);
		if (behind > released) {
			(void)madvise(old.base + released, behind - released, MADV_DONTNEED);
			released = behind;
		}
	}
}

// A list held by the room at p, bytes long, of len targets that are left as
// they are in it, not zeroed (see list_allocator::construct).
list list_in_room(char *p, size_t bytes, size_t len)
{
	list l(list_allocator<int32_t>(p, bytes));
	l.reserve(bytes / sizeof(int32_t));
	l.resize(len);
	return l;
}

// Moves the targets of list l to p, in pieces, and gives back behind the
// copy what the plan says of the storage it leaves, the room old: as each
// piece is copied the pages wholly behind it, then, of a sparse first
// slice, the partly filled pages at its ends and the populated bytes from
// its start; of a packed slice, the rest of the pages wholly inside it.  So
// the list is never held twice.  The allocator of the list holds the room
// at p, bytes long, from then on.
void give_room(list &l, char *p, size_t bytes, const reservation &old = {},
               give gives = give::nothing, size_t populated = 0)
{
	list there = list_in_room(p, bytes, l.size());
	const char *from = reinterpret_cast<const char *>(l.data());
	char *to = reinterpret_cast<char *>(there.data());
	size_t total = l.size() * sizeof(int32_t);
	if (gives != give::nothing && within(old, from)) {
		copy_behind(to, from, total, old);
		// Offsets in the old room, whose base is on a page.
		size_t page = size_t(page_size()), at = size_t(from - old.base), first = 0,
		       last = 0;
		if (gives == give::inside) {
			first = round_up(at, page);
			last = round_down(at + l.capacity() * sizeof(int32_t), page);
		} else if (gives == give::pages) {
			first = round_down(at, page);
			last = round_up(at + std::max(total, populated), page);
		}
		if (last > first)
			(void)madvise(old.base + first, last - first, MADV_DONTNEED);
	} else if (total > 0) { // an empty list may have no storage at all
		std::memcpy(to, from, total);
	}
	l = std::move(there);
}

#if defined(MREMAP_FIXED) && !ADJLIST_COPY_MOVES
#define ADJLIST_MOVE_PAGES 1
#ifndef ADJLIST_REFUSE_MOVES
#define ADJLIST_REFUSE_MOVES 0
#endif
// Moves the pages at from to to, as move_pages asks; MAP_FAILED where the
// kernel refuses.  With ADJLIST_REFUSE_MOVES (the trace build, so that the
// tests reach what follows a refusal on any kernel) the last piece of each
// move is refused as Debian 12's kernel refuses a move from two mappings:
// after it has unmapped the destination.
void *move_mapping(char *from, size_t bytes, char *to, bool last)
{
	if (ADJLIST_REFUSE_MOVES && last) {
		(void)munmap(to, bytes);
		return MAP_FAILED;
	}
	return mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to);
}
// Maps the bytes at p, a part of a room, afresh, as reserve maps a room;
// false if the kernel refuses.
bool map_again(char *p, size_t bytes)
{
	if (mmap(p, bytes, PROT_READ | PROT_WRITE, ROOM_FLAGS | MAP_FIXED, -1, 0) == MAP_FAILED)
		return false;
	small_pages(p, bytes);
	return true;
}
#endif

// Moves list l, which starts at the base of its room of its own, old, to
// the base of the fresh room, whose allocator then holds it: the kernel
// moves the pages themselves, so nothing is copied, no page is held twice,
// and the fresh room's pages past them are not touched.  Its first huge
// bytes, in 2 MiB pages, move as one piece, and the 4 KiB pages after
// them as another, for each is a mapping of its own (their advice
// differs).  Where a piece cannot be moved, the rest of the list is copied,
// as give_room copies it.  The old room is gone after it.
void move_pages(list &l, const reservation &old, size_t huge, const reservation &fresh)
{
	size_t page = size_t(page_size()), total = l.size() * sizeof(int32_t);
	// The 2 MiB pages go whole, and the 4 KiB pages up to the list's end.
	size_t ends[] = {huge, std::max(huge, round_up(total, page))};
	size_t moved = 0;
#if ADJLIST_MOVE_PAGES
	for (size_t end : ends) {
		if (end <= moved)
			continue;
		void *to = move_mapping(old.base + moved, end - moved, fresh.base + moved,
		                        end == ends[1]);
		if (to != MAP_FAILED) {
			moved = end;
			continue;
		}
		// Older kernels (Debian 12's 6.1 among them) unmap the
		// destination before they refuse a move, as they refuse one from
		// two mappings: the rest of the fresh room is mapped again before
		// anything is copied there.
		if (!map_again(fresh.base + moved, fresh.size - moved))
			out_of_memory();
		break;
	}
#else
	(void)ends;
#endif
	if (moved < total)
		copy_behind(fresh.base + moved, old.base + moved, total - moved, old);
	(void)munmap(old.base, old.size); // what is left of it
	l = list_in_room(fresh.base, fresh.size, l.size());
}

// Where storage at p is, with the rooms first, packed and a list's own.
kept kept_at(const void *p, const reservation &first, const reservation &packed,
             const reservation &own)
{
	return within(first, p)    ? kept::first
	       : within(packed, p) ? kept::packed
	       : within(own, p)    ? kept::own
	                           : kept::vector;
}

kept kept_in(int x) { return kept_at(a[x].data(), room.first, room.packed, room.own[x].r); }

// What the plan is to see.  The lists' part is filled for look and full.
list_seen seen[NMAX];

observation observe(event what)
{
	observation o;
	o.what = what;
	o.m = room.m;
	o.page = page_size();
	o.first = room.first.size;
	o.dense = room.dense;
	o.first_huge = room.first_huge;
	o.packed = room.packed.size;
	o.pack_done = room.pack_done;
	if (what == event::begin)
		return o;
	// In locals, which the stores to seen cannot be changing.
	const reservation first = room.first, packed = room.packed;
	uint64_t edges_read = 0;
	for (int x = 0; x < NMAX; x++) {
		list_seen &s = seen[x];
		const rooms::own_room &own = room.own[x];
		s.len = length(x);
		s.cap = a[x].capacity();
		s.in = kept_at(a[x].data(), first, packed, own.r);
		s.room = own.r.size;
		s.huge = own.huge;
		s.last_len = own.last_len;
		s.populated = room.populated[x];
		edges_read += s.len;
	}
	o.edges_read = edges_read;
	o.lists = seen;
	return o;
}

// The room that holds storage kept in, of list x (none for a vector).
reservation room_of(kept in, int x)
{
	return in == kept::first    ? room.first
	       : in == kept::packed ? room.packed
	       : in == kept::own    ? room.own[x].r
	                            : reservation();
}

// Moves list x, unstaged, to a room of its own as d says: its bytes, the
// first of them asked for as 2 MiB pages, and what the storage it leaves
// gives back; false if the room cannot be had.
bool move_out(int x, const decision &d)
{
	reservation fresh;
	if (!reserve(fresh, d.room, HUGE_PAGE)) {
		took.refused++;
		return false;
	}
	rooms::own_room &own = room.own[x];
	reservation old = own.r;
	const reservation left = room_of(kept_in(x), x);
	own.last_len = a[x].size();
	// From a room of its own the list moves with its pages, and its 2 MiB
	// pages, all but filled, stay 2 MiB pages; the pages asked for are
	// asked for after them.  A list that is copied is copied into the
	// pages asked for.
	bool pages_move = d.gives == give::room;
	if (pages_move)
		move_pages(a[x], old, own.huge, fresh);
	if (d.room_huge) {
		ask_huge(fresh.base, size_t(d.room_huge));
		took.own_huge += int(d.room_huge / HUGE_PAGE);
	}
	if (pages_move) {
		own.huge = std::max(own.huge, size_t(d.room_huge));
	} else {
		own.huge = size_t(d.room_huge);
		give_room(a[x], fresh.base, fresh.size, left, d.gives, room.populated[x]);
		release(old);
	}
	own.r = fresh;
	room.populated[x] = 0;
	took.moves++;
	return true;
}

// List x must make way for its next target, or is asked to move out at a
// look (must false): it moves, or grows, or stays, as the plan says.
void make_way(int x, bool must = true)
{
	unstage(x);
	uint64_t refused = 0;
	for (;;) {
		observation o = observe(event::full);
		o.x = x;
		o.must = must;
		o.refused = refused;
		decision d = plan(o);
		switch (d.growth) {
		case grow::stay:
			return;
		case grow::vector:
			took.vectors += kept_in(x) != kept::vector;
			return;
		case grow::none:
			out_of_memory();
		case grow::move:
			if (move_out(x, d))
				return;
			refused = d.room;
			break;
		}
	}
}

// The look at the rooms, every LOOK_EVERY edges.
void look()
{
	decision d = plan(observe(event::look));
	if (d.out.any()) {
		for (int x = 0; x < NMAX; x++)
			if (d.out[size_t(x)])
				make_way(x, false);
		observation o = observe(event::look);
		o.moved_out = true; // those that could not move are packed with the rest
		d = plan(o);
	}
	if (d.first_huge) {
		ask_huge(room.first.base, room.first.size);
		room.first_huge = true;
		took.first_huge++;
	}
	if (d.packing == pack::never) {
		room.pack_done = true;
		took.never++;
	} else if (d.packing == pack::now) {
		room.pack_done = true;
		if (reserve(room.packed, d.packed, HUGE_PAGE)) {
			ask_huge(room.packed.base, room.packed.size);
			char *p = room.packed.base;
			for (int x = 0; x < NMAX; x++) {
				if (seen[x].in != kept::first)
					continue;
				unstage(x);
				give_room(a[x], p, size_t(d.pack_slice[size_t(x)]), room.first,
				          d.pack_gives, room.populated[x]);
				room.populated[x] = 0;
				p += d.pack_slice[size_t(x)];
			}
			release(room.first);
			took.packed++;
		} else {
			took.refused++;
		}
	}
	for (int x = 0; x < NMAX; x++) {
		size_t &populated = room.populated[x];
		if (d.populate_to[size_t(x)] <= populated)
			continue;
		char *slice = reinterpret_cast<char *>(a[x].data());
		populate(slice + populated, size_t(d.populate_to[size_t(x)]) - populated);
		populated = size_t(d.populate_to[size_t(x)]);
		took.populated++;
	}
	for (int x = 0; x < NMAX; x++) {
		rooms::own_room &own = room.own[x];
		if (seen[x].in != kept::own)
			continue;
		if (d.huge_to[size_t(x)] > own.huge) {
			ask_huge(own.r.base + own.huge, size_t(d.huge_to[size_t(x)]) - own.huge);
			took.own_huge += int((d.huge_to[size_t(x)] - own.huge) / HUGE_PAGE);
			own.huge = size_t(d.huge_to[size_t(x)]);
		}
		own.last_len = length(x);
	}
}

// ---- The face ------------------------------------------------------------

// Gives every list a slice of the first room, once m is known.
void lists_begin(int32_t m)
{
	room.m = m;
	decision d = plan(observe(event::begin));
	if (!d.slice)
		return;
	if (d.stride > uint64_t(PTRDIFF_MAX) / NMAX ||
	    !reserve(room.first, d.stride * NMAX, d.align)) {
		took.refused++;
		return; // the lists are vectors
	}
	room.dense = d.dense;
	took.first = d.dense ? "dense" : "sparse";
	for (int x = 0; x < NMAX; x++)
		give_room(a[x], room.first.base + x * size_t(d.stride), size_t(d.slice));
}

// Stores y in list x when its stage is full or there is none: the stage
// goes to the list, which makes way if it has no room for another stage,
// and y begins a new stage if the list has room for it there, or else goes
// to the list as it comes.
void store_slow(int x, int32_t y)
{
	unstage(x);
	list &l = a[x];
	if (must_make_way(kept_in(x), l.size(), l.capacity()))
		make_way(x);
	if (begins_stage(l.size(), l.capacity(), uintptr_t(l.data() + l.size()))) {
		stage[x][0] = y;
		set_staged(x, 1);
	} else {
		l.push_back(y);
	}
}

// Stores y as the last target of list x.
inline void store(int x, int32_t y)
{
	uint32_t at = slot[size_t(x)];
	if (at % STAGE_BYTES != 0) {
		std::memcpy(reinterpret_cast<char *>(stage) + at, &y, sizeof y);
		slot[size_t(x)] = at + uint32_t(sizeof y);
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
	unsigned count = staged(x);
	const __m128i xs = _mm_set1_epi32(x);
	while (t != end && t[0] == x) {
		if (count >= STAGE) { // full, or none begun
			set_staged(x, count);
			store_slow(x, t[1]);
			count = staged(x);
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
	set_staged(x, count);
	return t;
}
#endif

// Called before edge k is stored: takes the look that is due there, if any,
// and returns the last edge to store before the next call.
long long lists_look(long long k)
{
	if (look_due(k))
		look();
	return next_look(k) - 1;
}

// Puts every staged target in its list, before the lists are read.
void lists_end()
{
	for (int x = 0; x < NMAX; x++)
		unstage(x);
#if ADJLIST_SSE2
	_mm_sfence(); // the streaming stores are done before the lists are read
#endif
}

// The targets of vertex v, once lists_end has run.
const list &list_of(int32_t v) { return a[v]; }

// The lists as they are before a run: empty, with no room and no stage.
[[maybe_unused]] void reset_lists()
{
	for (auto &l : a)
		l = list();
	for (int x = 0; x < NMAX; x++)
		set_staged(x, UNSTAGED);
	release(room.first);
	release(room.packed);
	for (auto &own : room.own)
		release(own.r);
	room = rooms();
	took = storage_took();
}

#ifdef ADJLIST_TRACE
// What the storage did, as a last line on standard error: for the tests, in
// a build of its own.
void write_took()
{
	char line[256];
	int len = std::snprintf(line, sizeof line,
	                        "took: first=%s first-huge=%d packed=%d never=%d moves=%d"
	                        " own-huge=%d refused=%d vectors=%d populated=%d\n",
	                        took.first, took.first_huge, took.packed, took.never, took.moves,
	                        took.own_huge, took.refused, took.vectors, took.populated);
	(void)write_all(STDERR_FILENO, line, size_t(len));
}
#endif

} // namespace

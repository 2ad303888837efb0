// The storage's plan, asked questions: a table of cases, each what has been
// observed and what the plan must say to it, and a few whole runs played
// through the plan alone, with no memory behind them, so that inputs far
// larger than a test can afford are checked against the memory rule.
//
// usage: adjlist-plan   (prints each failing case; exits 1 if any)

#include "program.h" // the program without its main

#include <string>

namespace
{

// ---- Observations -------------------------------------------------------

// The lists as the plan sees them, and the rest of what it sees.
struct world {
	std::array<list_seen, NMAX> lists{};
	observation o;

	world(event what, int32_t m)
	{
		o.what = what;
		o.m = m;
		o.lists = lists.data();
	}
	// The first room of a claim of m, as the plan gives it, every list
	// there with len targets.
	world &first(uint64_t len = 0)
	{
		observation begin;
		begin.m = o.m;
		decision d = plan(begin);
		o.first = d.stride * NMAX;
		o.dense = d.dense;
		for (auto &l : lists)
			l = {len, d.slice / sizeof(int32_t), kept::first, 0, 0, 0};
		return count();
	}
	// List x with len targets in a room of bytes of its own, 2 MiB pages up
	// to huge, and last_len targets at the last look.
	world &own(int x, uint64_t len, uint64_t bytes, uint64_t huge = 0, uint64_t last_len = 0)
	{
		lists[size_t(x)] = {len, bytes / sizeof(int32_t), kept::own, bytes, huge, last_len};
		return count();
	}
	world &vector(int x, uint64_t len, uint64_t cap)
	{
		lists[size_t(x)] = {len, cap, kept::vector, 0, 0, 0};
		return count();
	}
	world &set(int x, uint64_t len)
	{
		lists[size_t(x)].len = len;
		return count();
	}
	// The edges read are those the lists hold.
	world &count()
	{
		o.edges_read = 0;
		for (const auto &l : lists)
			o.edges_read += l.len;
		return *this;
	}
	world &full(int x, uint64_t refused = 0)
	{
		o.x = x;
		o.refused = refused;
		return *this;
	}
	world &packed(uint64_t bytes)
	{
		o.packed = bytes;
		return *this;
	}
	decision ask() const { return plan(o); }
};

// ---- The table of cases --------------------------------------------------

// What is wrong with a decision, or "" where it is right.
using verdict = std::string;
verdict expect(bool right, const char *what) { return right ? "" : what; }

struct plan_case {
	const char *name;
	verdict (*check)();
};

const uint64_t SPARSE = FIRST_ROOM;
const uint64_t even = PACK_AT / NMAX; // a list's share of PACK_AT edges
// A list that ends 4,000 bytes before a 2 MiB page of its room begins.
const uint64_t NEAR = 8 * HUGE_PAGE / sizeof(int32_t) - 1000;

const plan_case cases[] = {
        // The first room.
        {"a claim of 10 million edges gets dense first slices, a cache line apart",
         [] {
	         decision d = world(event::begin, 10000000).ask();
	         return expect(d.dense && d.slice == DENSE && d.stride == DENSE + 64 &&
	                               d.align == HUGE_PAGE,
	                       "dense slices of DENSE bytes, 2 MiB aligned");
         }},
        {"a claim just below the dense threshold is dense, one at it is not",
         [] {
	         decision below = world(event::begin, DENSE_BELOW - 1).ask();
	         decision at = world(event::begin, DENSE_BELOW).ask();
	         return expect(below.dense && !at.dense && at.slice == SPARSE &&
	                               at.stride == SPARSE + 4096 + 64,
	                       "dense below the threshold, sparse slices of FIRST_ROOM at it");
         }},
        {"a claim of a few edges, or none, or a negative one, takes no first room",
         [] {
	         return expect(world(event::begin, SMALL_CLAIM).ask().slice == 0 &&
	                               world(event::begin, 0).ask().slice == 0 &&
	                               world(event::begin, -5).ask().slice == 0 &&
	                               world(event::begin, SMALL_CLAIM + 1).ask().slice == DENSE,
	                       "vectors up to SMALL_CLAIM edges, dense slices past it");
         }},
        {"the most edges get sparse slices, and are never packed",
         [] {
	         decision d = world(event::begin, INT32_MAX).ask();
	         world w(event::look, INT32_MAX);
	         decision look = w.first(even).ask();
	         return expect(!d.dense && d.slice == SPARSE && look.packing == pack::never,
	                       "sparse, then packing given up");
         }},
        // Packing.
        {"an even graph that claims 10 million edges is packed at PACK_AT",
         [] {
	         world w(event::look, 10000000);
	         decision d = w.first(even).ask();
	         // The memory rule's 48 MiB of 2 MiB pages not yet filled.
	         uint64_t filled = PACK_AT * sizeof(int32_t);
	         // Its share of the claim, and more by three standard deviations
	         // of its count, 3 * sqrt(512) = 68 of 512 targets (13%), and
	         // a cache line.
	         uint64_t share = uint64_t(even) * 10000000 / PACK_AT * sizeof(int32_t);
	         return expect(d.packing == pack::now && d.packed <= filled + 48 * MIB &&
	                               d.pack_slice[1] >= share &&
	                               d.pack_slice[1] <= share + share * 15 / 100,
	                       "packed now, within the budget, each list its foretold share");
         }},
        {"one that claims 30 million waits until the edges read pay for the room",
         [] {
	         world early(event::look, 30000000);
	         world later(event::look, 30000000);
	         return expect(early.first(even).ask().packing == pack::not_yet &&
	                               later.first(even * 40).ask().packing == pack::now,
	                       "not yet at 2^19 edges, now at 20 million");
         }},
        {"nothing is packed before PACK_AT edges",
         [] {
	         world w(event::look, 1000000);
	         return expect(w.first(even / 2).ask().packing == pack::not_yet, "not yet");
         }},
        {"a list with a quarter of the edges moves to a room of its own first",
         [] {
	         world w(event::look, 30000000);
	         w.first(even).set(7, PACK_AT / 3);
	         decision d = w.ask();
	         return expect(d.out[7] && d.out.count() == 1, "list 7 alone moves out");
         }},
        {"a list moves out with a quarter of the edges read, not with one fewer",
         [] {
	         world at(event::look, 30000000), below(event::look, 30000000);
	         at.first(even).set(7, 0);
	         at.set(7, at.o.edges_read / 3); // a quarter of the edges with it
	         below.first(even).set(7, 0);
	         below.set(7, below.o.edges_read / 3 - 2);
	         return expect(moves_out(250, 1000) && !moves_out(249, 1000) && at.ask().out[7] &&
	                               !below.ask().out[7],
	                       "out at a quarter, not below");
         }},
        {"a pack gives back the sparse first slices' pages, and nothing of dense ones",
         [] {
	         world sparse(event::look, 20000000), dense(event::look, 10000000);
	         decision s = sparse.first(20000000 / NMAX).ask(), d = dense.first(even).ask();
	         return expect(s.packing == pack::now && s.pack_gives == give::pages &&
	                               d.packing == pack::now && d.pack_gives == give::nothing,
	                       "pages of sparse slices, nothing of dense ones");
         }},
        {"after the moves out, the rest is packed without them",
         [] {
	         world w(event::look, 10000000);
	         w.first(even).own(7, PACK_AT / 3, 64 * MIB);
	         w.o.moved_out = true;
	         decision d = w.ask();
	         return expect(d.packing == pack::now && d.out.none(), "packed, none out");
         }},
        // The schedule of the looks.
        {"a look comes before every LOOK_EVERY-th edge, and none between",
         [] {
	         return expect(!look_due(1) && !look_due(LOOK_EVERY - 1) && look_due(LOOK_EVERY) &&
	                               !look_due(LOOK_EVERY + 1) && look_due(3 * LOOK_EVERY) &&
	                               next_look(1) == LOOK_EVERY &&
	                               next_look(LOOK_EVERY - 1) == LOOK_EVERY &&
	                               next_look(LOOK_EVERY) == 2 * LOOK_EVERY,
	                       "looks before edges LOOK_EVERY, 2 LOOK_EVERY, ...");
         }},
        // 2 MiB pages.
        {"the dense first room asks for 2 MiB pages past HUGE_AFTER edges, not before",
         [] {
	         world at(event::look, 10000000), past(event::look, 10000000);
	         at.first().set(1, HUGE_AFTER);
	         past.first().set(1, HUGE_AFTER + 1);
	         return expect(!at.ask().first_huge && past.ask().first_huge,
	                       "2 MiB pages from the first look past HUGE_AFTER");
         }},
        {"a room of its own asks for 2 MiB pages ahead of a list that fills them",
         [] {
	         world w(event::look, 100000000);
	         w.first(0).own(3, NEAR, 256 * MIB, 0, NEAR - LOOK_EVERY);
	         decision d = w.ask();
	         uint64_t end = NEAR * sizeof(int32_t);
	         return expect(d.huge_to[3] > end &&
	                               d.huge_to[3] <= end + 2 * LOOK_EVERY * 4 + HUGE_PAGE,
	                       "2 MiB pages as far as two looks ahead");
         }},
        {"with the 2 MiB budget full, no more 2 MiB pages are asked for",
         [] {
	         world w(event::look, 100000000);
	         w.first(0).own(3, NEAR, 256 * MIB, 0, NEAR - LOOK_EVERY);
	         w.packed(HUGE_SLACK); // a packed room with no list in it: all unfilled
	         return expect(w.ask().huge_to[3] == 0, "none");
         }},
        {"a list that grows slowly gets no 2 MiB page it would leave empty",
         [] {
	         world w(event::look, 100000000);
	         w.first(0).own(3, NEAR + 900, 256 * MIB, 0, NEAR + 800);
	         return expect(w.ask().huge_to[3] == 0, "none");
         }},
        {"2 MiB pages ahead of a thousand lists in rooms of their own, 48 MiB in all",
         [] {
	         world w(event::look, INT32_MAX);
	         uint64_t len = 1 << 20;
	         for (int x = 1; x <= 1000; x++)
		         w.own(x, len, 64 * MIB, 0, len - 500000);
	         decision d = w.ask();
	         uint64_t unfilled = 0;
	         for (int x = 1; x <= 1000; x++)
		         unfilled += d.huge_to[size_t(x)] - std::min(d.huge_to[size_t(x)], len * 4);
	         return expect(unfilled <= 48 * MIB && unfilled > 40 * MIB,
	                       "more than 40 MiB of them unfilled, and at most 48 MiB");
         }},
        {"the 2 MiB pages that no target fills are counted in every room, list 0's too",
         [] {
	         world w(event::look, 100000);
	         w.first(100).own(0, 1000, 8 * MIB, 4 * MIB).own(7, 2000, 8 * MIB, 2 * MIB);
	         w.lists[3].in = kept::packed;
	         w.lists[3].len = 500;
	         w.packed(MIB).o.first_huge = true;
	         uint64_t first = w.o.first - 1021 * 100 * 4, packed = MIB - 500 * 4,
	                  own = (4 * MIB - 1000 * 4) + (2 * MIB - 2000 * 4);
	         return expect(w.o.dense && huge_unfilled(w.o) == first + packed + own,
	                       "the dense first room's, the packed room's and each own room's");
         }},
        // Pages populated ahead.
        {"pages populated ahead of the first room's lists, list 0's too, take from the budget",
         [] {
	         world w(event::look, 100000000);
	         w.first(1000).own(9, 1000, 64 * MIB);
	         for (int x : {0, 5, 9})
		         w.lists[size_t(x)].populated = 1000 * 4 + 64 * 1024;
	         w.lists[6].populated = 1000 * 4; // none ahead
	         uint64_t most = 48 * MIB + w.o.edges_read * 4 / 10;
	         return expect(populated_unfilled(w.o) == 2 * 64 * 1024 &&
	                               ahead_left(w.o, MIB) == most - MIB - 2 * 64 * 1024 &&
	                               ahead_left(w.o, most) == 0,
	                       "lists 0 and 5's 64 KiB each, not list 9's in a room of its own");
         }},
        {"lists in 4 KiB pages are populated ahead, a chunk each, within the budget",
         [] {
	         // At 500M edges read, chunks twice as large would pass 0.4 bytes
	         // an edge, and fit in 0.5; but a 32-bit machine's first slices
	         // do not hold so many.
	         const bool large = 500000000 / NMAX * sizeof(int32_t) + MIB <= FIRST_ROOM;
	         for (uint64_t edges : {40000000, large ? 500000000 : 40000000}) {
		         world w(event::look, 1000000000);
		         w.first(edges / NMAX);
		         decision d = w.ask();
		         uint64_t end = edges / NMAX * sizeof(int32_t), ahead = 0;
		         for (int x = 0; x < NMAX; x++)
			         ahead += d.populate_to[size_t(x)] -
			                  std::min(d.populate_to[size_t(x)], end);
		         // The memory rule's 48 MiB and 0.4 bytes an edge read.
		         uint64_t most = 48 * MIB + w.o.edges_read * 4 / 10;
		         if (!(d.populate_to[1] >= end + 16 * 1024 &&
		               d.populate_to[1] <= end + 256 * 1024 + 4096 && ahead <= most &&
		               ahead > most / 2))
			         return expect(false,
			                       "a chunk ahead of each list, of 16 to 256 KiB, all"
			                       " of them within 48 MiB and 0.4 bytes an edge, and"
			                       " more than half of that");
	         }
	         return verdict();
         }},
        {"a list with no targets, or one populated far enough ahead, is not populated",
         [] {
	         world w(event::look, 100000000);
	         w.first(40000000 / NMAX).set(3, 0);
	         w.lists[4].populated = 40000000 / NMAX * sizeof(int32_t) + POPULATE_MOST;
	         decision d = w.ask();
	         return expect(d.populate_to[3] == 0 && d.populate_to[4] == 0 &&
	                               d.populate_to[5] != 0,
	                       "lists 3 and 4 left");
         }},
        {"dense slices are not populated, nor are lists where 2 MiB pages take the budget",
         [] {
	         world dense(event::look, 10000000), full(event::look, 100000000);
	         dense.first(400);                   // not yet packed
	         full.first(100).packed(HUGE_SLACK); // no list in it: all unfilled
	         decision d = dense.ask(), f = full.ask();
	         return expect(d.populate_to[1] == 0 && f.populate_to[1] == 0, "none populated");
         }},
        // A list that makes way.
        {"a list in a room makes way once it has no room for a stage; a vector once full",
         [] {
	         uint64_t big = VECTOR_MOST / 4; // targets of a vector that does not double
	         return expect(!must_make_way(kept::first, 1000 - STAGE, 1000) &&
	                               must_make_way(kept::first, 1001 - STAGE, 1000) &&
	                               must_make_way(kept::packed, 1000, 1000) &&
	                               must_make_way(kept::own, 1000 - STAGE + 1, 1000) &&
	                               !must_make_way(kept::vector, 1000, 1000) &&
	                               !must_make_way(kept::vector, big - 1, big) &&
	                               must_make_way(kept::vector, big, big),
	                       "rooms short of a stage, long vectors full");
         }},
        {"a stage begins on a cache line where the list has room for all of it",
         [] {
	         return expect(begins_stage(0, STAGE, 64) &&
	                               begins_stage(1000 - STAGE, 1000, 128) &&
	                               !begins_stage(1001 - STAGE, 1000, 128) &&
	                               !begins_stage(0, 1000, 68),
	                       "a whole stage's room, on a cache line");
         }},
        {"a list gives back what no other list shares of the storage it leaves",
         [] {
	         return expect(given_back(kept::first, false) == give::pages &&
	                               given_back(kept::first, true) == give::nothing &&
	                               given_back(kept::packed, false) == give::inside &&
	                               given_back(kept::own, false) == give::room &&
	                               given_back(kept::vector, false) == give::nothing,
	                       "sparse slices their pages, dense ones nothing, packed ones their"
	                       " inside, rooms of their own all");
         }},
        {"a full packed slice moves, giving back its inside",
         [] {
	         world w(event::full, 10000000);
	         w.first(0).packed(64 * MIB);
	         w.lists[5] = {10000, 10000, kept::packed, 0, 0, 0};
	         decision d = w.count().full(5).ask();
	         return expect(d.growth == grow::move && d.gives == give::inside,
	                       "moved, its slice's inside given back");
         }},
        {"with no room to be had, a long list stays while it is not full, then runs out",
         [] {
	         world w(event::full, INT32_MAX);
	         uint64_t len = uint64_t(1) << 22;
	         w.vector(3, len, len + 1).full(3, OWN_LEAST * sizeof(int32_t));
	         decision room_left = w.ask();
	         w.vector(3, len, len).full(3, OWN_LEAST * sizeof(int32_t));
	         decision full = w.ask();
	         w.o.must = false; // asked to move out at a look
	         decision asked = w.ask();
	         return expect(room_left.growth == grow::stay && full.growth == grow::none &&
	                               asked.growth == grow::stay,
	                       "stays, then out of memory once full; asked at a look, stays");
         }},
        // A list that is full.
        {"a full first slice moves to a room of 16 times its targets",
         [] {
	         world w(event::full, INT32_MAX);
	         w.first(0).set(5, SPARSE / 4).full(5);
	         decision d = w.ask();
	         return expect(d.growth == grow::move && d.room == 16 * SPARSE,
	                       "a room of 16 times the slice");
         }},
        {"a room is never larger than what the list can still get",
         [] {
	         world w(event::full, 5000000);
	         w.first(0).set(5, 1024).full(5);
	         decision d = w.ask();
	         return expect(d.growth == grow::move && d.room == OWN_LEAST * sizeof(int32_t),
	                       "the least own room, 2 MiB");
         }},
        {"a room is never larger than the machine addresses in one piece",
         [] {
	         world w(event::full, INT32_MAX);
	         uint64_t len = 64 * MIB; // 256 MiB of targets, which want 4 GiB
	         w.first(0).own(5, len, len * 4).full(5);
	         decision d = w.ask();
	         uint64_t most = uint64_t(PTRDIFF_MAX) + 1 - 4 * MIB; // 2 GiB less 4 MiB on 32 bits
	         return expect(d.growth == grow::move && d.room == std::min(16 * len * 4, most),
	                       "16 times the list, or what the machine addresses");
         }},
        {"a list that can hold every edge still to come stays",
         [] {
	         world w(event::full, 20000);
	         w.first(0).set(5, 1000).set(6, 18990).full(5); // 10 edges to come
	         return expect(w.ask().growth == grow::stay, "stays");
         }},
        {"a short vector doubles; a long one moves to a room of its own",
         [] {
	         world w(event::full, INT32_MAX);
	         w.vector(2, 1024, 1024).vector(3, VECTOR_MOST / 4, VECTOR_MOST / 4).full(2);
	         decision short_one = w.ask();
	         decision long_one = w.full(3).ask();
	         return expect(short_one.growth == grow::vector && long_one.growth == grow::move,
	                       "the short one a vector, the long one moved");
         }},
        {"a room refused is asked again at half the size, down to the least",
         [] {
	         world w(event::full, INT32_MAX);
	         w.vector(3, 1 << 22, 1 << 22).full(3);
	         decision first = w.ask();
	         decision again = w.full(3, first.room).ask();
	         uint64_t least = round_up((uint64_t(1) << 22) * 5 / 4 * 4, HUGE_PAGE);
	         decision last = w.full(3, least).ask();
	         return expect(again.growth == grow::move && again.room == first.room / 2 &&
	                               last.growth == grow::none,
	                       "half, then out of memory once the least is refused");
         }},
        {"under an address-space limit a short list grows as vectors do",
         [] {
	         world w(event::full, INT32_MAX);
	         w.first(0).set(4, 1024).full(4, OWN_LEAST * sizeof(int32_t));
	         return expect(w.ask().growth == grow::vector, "a vector");
         }},
        {"past the generous share of address space, a room is what fits, at least the least", [] {
	         world w(event::full, INT32_MAX);
	         uint64_t len = uint64_t(1) << 22, rest = GENEROUS_MOST - 64 * MIB;
	         w.first(0).own(9, 1, rest - w.o.first).vector(5, len, len).full(5);
	         decision fits = w.ask();
	         w.own(9, 1, GENEROUS_MOST - w.o.first);
	         decision least = w.ask();
	         uint64_t least_bytes = round_up(len * 5 / 4 * 4, HUGE_PAGE);
	         return expect(fits.room == 64 * MIB && least.room == least_bytes,
	                       "64 MiB that fit, then the least");
         }}};

// ---- Whole runs, played through the plan ---------------------------------

// A run with the lists' storage as the plan would have it, but no memory:
// targets are counts, rooms are sizes.  Each list is grown to the lengths
// given, one after another; every move is checked against the address
// space that the rooms may take.
struct run {
	world w;
	uint64_t most_taken = 0; // the most address space the rooms took
	std::string wrong;

	explicit run(int32_t m) : w(event::full, m)
	{
		observation begin;
		begin.m = m;
		decision d = plan(begin);
		w.o.first = d.stride * NMAX;
		for (auto &l : w.lists)
			l = {0, d.slice / sizeof(int32_t), kept::first, 0, 0, 0};
	}
	uint64_t taken() const
	{
		uint64_t t = w.o.first + w.o.packed;
		for (const auto &l : w.lists)
			t += l.room;
		return t;
	}
	// Grows list x to len targets.
	void grow_to(int x, uint64_t len)
	{
		list_seen &l = w.lists[size_t(x)];
		while (l.len < len && wrong.empty()) {
			// It fills its storage up to where a stage no longer fits.
			uint64_t upto = l.cap >= STAGE ? l.cap - STAGE + 1 : 0;
			if (l.len < upto) {
				w.o.edges_read += std::min(len, upto) - l.len;
				l.len = std::min(len, upto);
				continue;
			}
			w.o.what = event::full;
			w.o.x = x;
			decision d = plan(w.o);
			if (d.growth == grow::move) {
				most_taken = std::max(most_taken, taken() + d.room);
				l = {l.len, d.room / sizeof(int32_t), kept::own, d.room, 0, l.len};
			} else if (d.growth == grow::vector) {
				l.cap = std::max<uint64_t>(2 * l.cap, 1);
				l.in = kept::vector;
			} else if (d.growth == grow::stay) {
				w.o.edges_read += std::min(len, l.cap) - l.len;
				l.len = std::min(len, l.cap);
				if (l.len < len)
					wrong = "a list that stays is too short";
			} else {
				wrong = "out of memory on list " + std::to_string(x) + " at " +
				        std::to_string(l.len) + " targets";
			}
		}
	}
};

struct run_case {
	const char *name;
	verdict (*check)();
};

const run_case runs[] = {
        {"the most edges claimed, 175 lists of 4 million, then one of a billion, within "
         "64 GiB of address space",
         [] {
	         run r(INT32_MAX);
	         for (int x = 1; x <= 175; x++)
		         r.grow_to(x, 4200000);
	         r.grow_to(200, 1000000000);
	         if (!r.wrong.empty())
		         return r.wrong;
	         return expect(r.most_taken <= ROOMS_MOST, "the rooms within ROOMS_MOST");
         }},
        {"the most edges claimed, and all of them read into 512 lists, within 64 GiB",
         [] {
	         run r(INT32_MAX);
	         for (int x = 1; x <= 512; x++)
		         r.grow_to(x, INT32_MAX / 512);
	         if (!r.wrong.empty())
		         return r.wrong;
	         return expect(r.most_taken <= ROOMS_MOST, "the rooms within ROOMS_MOST");
         }},
        {"one list of all the edges there can be",
         [] {
	         run r(INT32_MAX);
	         r.grow_to(1, INT32_MAX);
	         if (!r.wrong.empty())
		         return r.wrong;
	         return expect(r.most_taken <= ROOMS_MOST, "the rooms within ROOMS_MOST");
         }},
};

} // namespace

int main()
{
	int passed = 0, failed = 0;
	auto report = [&](const char *name, const verdict &wrong) {
		if (wrong.empty()) {
			passed++;
			return;
		}
		failed++;
		std::printf("FAIL %s\n     expected %s\n", name, wrong.c_str());
	};
	for (const plan_case &c : cases)
		report(c.name, c.check());
	for (const run_case &c : runs)
		report(c.name, c.check());
	std::printf("%d passed, %d failed\n", passed, failed);
	return failed ? 1 : 0;
}

// adjlist's report fields: a target written in decimal with the space
// after it, as fast as the processor allows, and the vertex numbers that
// begin the lines.  Included by adjlist.cpp, whose writing loop (Output)
// puts each line's fields through put_small_fields or put_wide_fields, a
// part of a list at a time, and flushes the line.  tests/format.cpp checks
// every way here against snprintf.
//
// A field is stored as whole words wherever the machine's words are
// little-endian: its digits are made in a register, with multiplies in
// place of divisions, and stored at once, and where it ends is known from
// a table or a digit count.  Elsewhere, put_uint makes it a digit pair at a
// time.

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{

// Room for the longest field, "-2147483648 ", and the line end after it.
constexpr int FIELD = 13;

// The lists are read once, from memory, where the stages' streaming stores
// left them, and by the processor's own prefetching the loads of the
// fields' targets were left waiting on memory for most of the time of an
// even graph's report.  So the writing loop asks for the line READ_AHEAD
// bytes on as it takes each one (adjlist.cpp, "Output"), along the lists'
// chains of chunks: 16 KiB ahead took a quarter off the time of the
// report, 1 KiB a fifth, 64 KiB less than 16.
constexpr ptrdiff_t READ_AHEAD = 16384;

// Asks for the cache line by bytes on from t, which may lie in another
// chunk, or past the lists: a prefetch is never a fault.
inline void read_ahead(const int32_t *t, ptrdiff_t by)
{
	__builtin_prefetch(reinterpret_cast<const char *>(t) + by);
}

// The same for each cache line of the targets t..end.
inline void read_ahead(const int32_t *t, const int32_t *end, ptrdiff_t by)
{
	constexpr ptrdiff_t LINE = 64 / sizeof(int32_t);
	for (ptrdiff_t i = 0; i < end - t; i += LINE)
		read_ahead(t + i, by);
}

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

// Writes y and the space after it at p, which has FIELD bytes of room, and
// returns the end.  The sign is written and counted with no branch; long
// numbers are tested for first, as they are most of the numbers of the
// parts that come here (see put_wide_fields).
inline char *put_field(char *p, int32_t y)
{
	uint32_t v = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
	*p = '-';
	p += y < 0;
	if (!LITTLE_ENDIAN_WORDS) {
		p = put_uint(p, v);
	} else if (v >= 10000000) {
		return put_long_field(p, v);
	} else if (v < SMALL) {
		return put_small_field(p, v);
	} else {
		int len = digit_count(v);
		uint64_t w = eight_digits(v) >> (8 * (8 - len)); // drop the leading zeros
		std::memcpy(p, &w, 8);
		p += len;
	}
	*p = ' ';
	return p + 1;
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

// Splits the quads of 0 to 9999 in the 32-bit lanes of lo and hi into
// digits, as lane_digits does: by 100 into 16-bit pairs, by 10 into bytes.
inline void quad_digits(__m128i lo, __m128i hi, __m128i &out_lo, __m128i &out_hi)
{
	__m128i quads = _mm_packs_epi32(lo, hi); // 16-bit lanes
	__m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quads, _mm_set1_epi16(5243)), 3);
	__m128i rest = _mm_sub_epi16(quads, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
	__m128i pairs[2] = {_mm_unpacklo_epi16(hundreds, rest), _mm_unpackhi_epi16(hundreds, rest)};
	for (__m128i &pair : pairs) {
		__m128i tens = _mm_srli_epi16(_mm_mullo_epi16(pair, _mm_set1_epi16(103)), 10);
		__m128i ones = _mm_sub_epi16(pair, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
		pair = _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)),
		                    _mm_set1_epi8('0'));
	}
	out_lo = pairs[0];
	out_hi = pairs[1];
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
// bytes of room for each, and returns the end: the parts that hold long and
// signed numbers, as wide-ranging targets do, most of nine or ten digits.
// Where SSE2 is there, four at a time, as four_wide makes them, and a group
// of four with a shorter one, or -2^31, one at a time by put_field.  Not
// inlined: the loop of small fields beside its call was 3% slower with it.
__attribute__((noinline)) char *put_wide_fields(char *p, const int32_t *t, const int32_t *end)
{
#if ADJLIST_SSE2
	for (; end - t >= 4; t += 4) {
		wide_digits d = four_wide(t);
		if (!d.long_ones) {
			for (int i = 0; i < 4; i++)
				p = put_field(p, t[i]);
			continue;
		}
		p = put_four_wide_field(p, d, 0, d.tails_02, false);
		p = put_four_wide_field(p, d, 1, d.tails_13, false);
		p = put_four_wide_field(p, d, 2, d.tails_02, true);
		p = put_four_wide_field(p, d, 3, d.tails_13, true);
	}
#endif
	for (; t != end; t++)
		p = put_field(p, *t);
	return p;
}

} // namespace

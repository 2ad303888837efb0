// The report's number formatting against snprintf: the plain put_uint and
// put_field, and the word-at-a-time ways (eight_digits, put_small_field,
// put_small_fields, put_long_field, put_wide_fields), over the edge values of each length and
// sign and a run of random ones.
//
// usage: adjlist-format   (prints each failing case; exits 1 if any)

#include "program.h" // the program without its main

#include <random>
#include <string>

namespace
{

int failed = 0;

void check(const char *what, int64_t value, const std::string &got, const std::string &want)
{
	if (got == want)
		return;
	failed++;
	std::printf("FAIL %s of %lld: \"%s\", not \"%s\"\n", what, static_cast<long long>(value),
	            got.c_str(), want.c_str());
}

std::string printed(const char *format, int64_t value)
{
	char text[32];
	int len = std::snprintf(text, sizeof text, format, static_cast<long long>(value));
	return std::string(text, size_t(len));
}

// Bytes to write a field into, wider than any way's stores, filled with 'x'
// first, so that an end given past the field's last byte shows.
struct scratch {
	char bytes[64];
	scratch() { std::memset(bytes, 'x', sizeof bytes); }
	std::string upto(const char *end) const { return std::string(bytes, end); }
};

// The values of every length and sign: 0, 1, each power of ten and the
// numbers either side of it, the limits of 32 bits and their neighbours.
std::vector<int64_t> edge_values()
{
	std::vector<int64_t> values = {
	        0, 1, 2, 9, INT32_MAX - 1, INT32_MAX, int64_t(1) << 31, UINT32_MAX - 1, UINT32_MAX};
	for (uint64_t p = 10; p <= UINT32_MAX; p *= 10) {
		values.push_back(int64_t(p) - 1);
		values.push_back(int64_t(p));
		values.push_back(int64_t(p) + 1);
	}
	size_t unsigned_ones = values.size();
	for (size_t i = 0; i < unsigned_ones; i++)
		values.push_back(-values[i]);
	return values;
}

// One value, each way that takes it.
void check_value(int64_t v)
{
	if (v >= 0 && v <= UINT32_MAX) {
		scratch r;
		check("put_uint", v, r.upto(put_uint(r.bytes, uint32_t(v))), printed("%lld", v));
		if (LITTLE_ENDIAN_WORDS && v >= 10000000) {
			scratch l;
			check("put_long_field", v, l.upto(put_long_field(l.bytes, uint32_t(v))),
			      printed("%lld ", v));
		}
	}
	if (v >= INT32_MIN && v <= INT32_MAX) {
		scratch f;
		check("put_field", v, f.upto(put_field(f.bytes, int32_t(v))), printed("%lld ", v));
		if (LITTLE_ENDIAN_WORDS) {
			int32_t one[] = {int32_t(v)};
			scratch w;
			check("put_wide_fields", v, w.upto(put_wide_fields(w.bytes, one, one + 1)),
			      printed("%lld ", v));
			// In each place of a group of four, among long ones, which
			// are formatted four at a time.
			for (int i = 0; i < 4; i++) {
				int32_t four[] = {-1234567890, 2000000000, 87654321, -10000000};
				four[i] = int32_t(v);
				std::string want;
				for (int32_t y : four)
					want += printed("%lld ", y);
				scratch g;
				check("put_wide_fields in four", v,
				      g.upto(put_wide_fields(g.bytes, four, four + 4)), want);
			}
		}
	}
	if (LITTLE_ENDIAN_WORDS && v >= 0 && v < 100000000) {
		uint64_t digits = eight_digits(uint32_t(v));
		char text[8];
		std::memcpy(text, &digits, 8);
		check("eight_digits", v, std::string(text, 8), printed("%08lld", v));
	}
}

} // namespace

int main()
{
	std::vector<int64_t> values = edge_values();
	for (int64_t v : values)
		check_value(v);
	// Every number of the small table, and random ones of every length:
	// the magnitude's bit length is drawn first, so that short numbers
	// are as common as long ones.
	if (LITTLE_ENDIAN_WORDS)
		for (uint32_t v = 0; v < SMALL; v++) {
			scratch r;
			check("put_small_field", v, r.upto(put_small_field(r.bytes, v)),
			      printed("%lld ", v));
		}
	std::mt19937 random(2024);
	std::vector<int32_t> targets;
	for (int i = 0; i < 200000; i++) {
		uint32_t bits = random() % 33;
		uint64_t v = bits == 0 ? 0 : random() >> (32 - bits);
		check_value(int64_t(v));
		check_value(-int64_t(v));
		targets.push_back(int32_t(uint32_t(random())));
	}
	for (int64_t v : values)
		if (v >= INT32_MIN && v <= INT32_MAX)
			targets.push_back(int32_t(v));

	// A run of fields one after another, as a list is written: the fields
	// must follow each other with nothing left over between them.
	if (LITTLE_ENDIAN_WORDS) {
		std::vector<int32_t> small;
		std::string want;
		for (int i = 0; i < 1001; i++) {
			small.push_back(int32_t(random() % SMALL >> random() % 12));
			want += printed("%lld ", small.back());
		}
		std::vector<char> out(small.size() * 8);
		std::string got(out.data(), put_small_fields(out.data(), small.data(),
		                                             small.data() + small.size()));
		check("put_small_fields of a run", int64_t(small.size()), got, want);
	}
	if (LITTLE_ENDIAN_WORDS) {
		std::vector<char> out(targets.size() * FIELD);
		std::string want;
		for (int32_t y : targets)
			want += printed("%lld ", y);
		char *end = put_wide_fields(out.data(), targets.data(),
		                            targets.data() + targets.size());
		std::string got(out.data(), end);
		if (got != want) {
			failed++;
			size_t at = size_t(
			        std::mismatch(got.begin(), got.end(), want.begin(), want.end())
			                .first -
			        got.begin());
			std::printf("FAIL put_wide_fields of %zu targets: differs at byte %zu\n",
			            targets.size(), at);
		}
	}
	if (failed != 0)
		std::printf("%d failed\n", failed);
	return failed == 0 ? 0 : 1;
}

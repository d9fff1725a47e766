#pragma once

// The block scan, written once over a set of vector lanes and compiled once per instruction set:
// ByteScan.cpp builds it for SSE2, ByteScanAvx2.cpp (compiled for AVX2) for 32 bytes at a time.
// Everything below has internal linkage, so the linker can never take one translation unit's copy
// for the other's: code built for AVX2 runs only where the processor reports it. For the same
// reason this file uses no library templates that could be emitted out of line.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::tools::blocks {

// What one run of the block scan found: the occurrences counted, the byte after the last one
// (unchanged when none), and the first position a byte-by-byte loop must still look at.
struct Found
{
    std::int64_t count = 0;
    std::int64_t end = -1;
    std::int64_t resume = 0;
};

// The AVX2 build of scan(); call it only when avx2Available().
Found scanAvx2(const unsigned char *b, std::int64_t start, std::int64_t last, const unsigned char *f, std::int64_t n, bool ignoreCase,
               bool firstOnly);
bool avx2Available();

namespace {

constexpr unsigned char foldByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whether b[0, n) equals f[0, n), folded or exact.
template<bool Fold>
inline bool sameBytes(const unsigned char *b, const unsigned char *f, std::int64_t n)
{
    if constexpr (!Fold)
        return std::memcmp(b, f, static_cast<std::size_t>(n)) == 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (foldByte(b[i]) != foldByte(f[i]))
            return false;
    return true;
}

#if defined(__SSE2__)
// 16 bytes at a time; also what checks a candidate of up to 16 bytes in one compare.
struct Sse2Lanes
{
    using V = __m128i;
    static constexpr int width = 16;
    static V splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static V load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static V fold(V v)
    {
        // Shifted so that 'a' is the lowest signed value: one signed compare tests the range a-z.
        const V shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
        const V lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 26)));
        return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    }
    static unsigned equal(V a, V b) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))); }
    static unsigned matches(V h, V first, V t, V final)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(h, first), _mm_cmpeq_epi8(t, final))));
    }
};

// Checks candidates whose first and last bytes already match: a find text of up to 16 bytes
// with 16 bytes readable from the candidate is compared in one step, anything else byte by byte.
template<bool Fold>
class Candidates
{
public:
    Candidates(const unsigned char *f, std::int64_t n, std::int64_t size)
        : m_f(f)
        , m_n(n)
        , m_shortUpTo(n <= Sse2Lanes::width ? size - Sse2Lanes::width : -1)
        , m_mask(n >= Sse2Lanes::width ? 0xFFFFu : (1u << n) - 1)
    {
        unsigned char padded[Sse2Lanes::width] = {};
        for (std::int64_t i = 0; i < n && i < Sse2Lanes::width; ++i)
            padded[i] = Fold ? foldByte(f[i]) : f[i];
        m_text = Sse2Lanes::load(padded);
    }
    bool at(const unsigned char *b, std::int64_t q) const
    {
        if (m_n <= 2)
            return true;
        if (q <= m_shortUpTo) {
            Sse2Lanes::V v = Sse2Lanes::load(b + q);
            if constexpr (Fold)
                v = Sse2Lanes::fold(v);
            return (Sse2Lanes::equal(v, m_text) & m_mask) == m_mask;
        }
        return sameBytes<Fold>(b + q + 1, m_f + 1, m_n - 2);
    }

private:
    const unsigned char *m_f;
    std::int64_t m_n;
    std::int64_t m_shortUpTo; // the last candidate position with 16 bytes readable, -1 for a long text
    unsigned m_mask;
    Sse2Lanes::V m_text;
};

// Looks at Lanes::width start positions at a time: those whose first and last bytes both match
// are candidates, checked in order, so occurrences are found left to right and never overlapping.
// Counts the occurrences starting in [start, last], or only the first one when firstOnly.
//
// Lanes supplies: width, a type V, splat(byte), load(pointer), fold(V) (a-z onto A-Z, every other
// byte unchanged) and matches(V, V, V, V) (the bit mask of lanes where both pairs are equal).
template<class Lanes, bool Fold>
Found scanWith(const unsigned char *b, std::int64_t start, std::int64_t last, const unsigned char *f, std::int64_t n, bool firstOnly)
{
    const unsigned char head = Fold ? foldByte(f[0]) : f[0];
    const unsigned char tail = Fold ? foldByte(f[n - 1]) : f[n - 1];
    const typename Lanes::V first = Lanes::splat(head);
    const typename Lanes::V final = Lanes::splat(tail);
    const Candidates<Fold> candidate(f, n, last + n);
    Found out;
    std::int64_t next = start; // no occurrence may start before this
    std::int64_t p = start;
    for (; p + Lanes::width - 1 <= last; p += Lanes::width) {
        typename Lanes::V h = Lanes::load(b + p);
        typename Lanes::V t = Lanes::load(b + p + n - 1);
        if constexpr (Fold) {
            h = Lanes::fold(h);
            t = Lanes::fold(t);
        }
        auto mask = Lanes::matches(h, first, t, final);
        while (mask) {
            const std::int64_t q = p + __builtin_ctz(mask);
            mask &= mask - 1;
            if (q < next || !candidate.at(b, q))
                continue;
            ++out.count;
            out.end = next = q + n;
            if (firstOnly) {
                out.resume = next;
                return out;
            }
        }
    }
    out.resume = next > p ? next : p;
    return out;
}

template<class Lanes>
Found scan(const unsigned char *b, std::int64_t start, std::int64_t last, const unsigned char *f, std::int64_t n, bool ignoreCase,
           bool firstOnly)
{
    return ignoreCase ? scanWith<Lanes, true>(b, start, last, f, n, firstOnly) : scanWith<Lanes, false>(b, start, last, f, n, firstOnly);
}
#endif

} // namespace
} // namespace orv::tools::blocks

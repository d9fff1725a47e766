// Built with AVX2 enabled (see src/core/CMakeLists.txt) and entered only after avx2Available().
#include "ByteScanBlocks.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace orv::tools::blocks {
namespace {

struct Avx2Lanes
{
    using V = __m256i;
    static constexpr int width = 32;
    static V splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static V load(const unsigned char *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static V fold(V v)
    {
        // Shifted so that 'a' is the lowest signed value: one signed compare tests the range a-z.
        const V shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - 'a')));
        const V lower = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 26)), shifted);
        return _mm256_sub_epi8(v, _mm256_and_si256(lower, _mm256_set1_epi8(0x20)));
    }
    static unsigned matches(V h, V first, V t, V final)
    {
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(h, first), _mm256_cmpeq_epi8(t, final))));
    }
};

} // namespace

Found scanAvx2(const unsigned char *b, std::int64_t start, std::int64_t last, const unsigned char *f, std::int64_t n, bool ignoreCase,
               bool firstOnly)
{
    return scan<Avx2Lanes>(b, start, last, f, n, ignoreCase, firstOnly);
}

} // namespace orv::tools::blocks
#endif

/*
 * Reduces a byte sequence to 64 bits by adding 64-byte stripes into eight lanes, then folding the
 * lanes and the length together. add() fills up the pending buffer first, passes whole stripes to
 * addStripes() and keeps the rest, so stripe borders depend on the position in the stream and not
 * on how the input was cut. addStripes() has an AVX2, an SSE2 and a scalar form; all must leave
 * identical lanes, or a checksum would differ between machines. value() finishes on a copy of the
 * lanes, leaving the running state unchanged.
 */
#include "cachechecksum.h"

#include <QtEndian>

#include <array>
#include <cstring>

#if defined(__x86_64__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The vector code loads words straight from memory, which matches qFromLittleEndian only on a
// little-endian machine. SSE2 belongs to x86-64 and needs no run-time test.
#define MEROVAN_CHECKSUM_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr quint64 kPrime32a = 0x9E3779B1u;
constexpr quint64 kPrime64a = 0x9E3779B185EBCA87ull;
constexpr unsigned kStripesPerBlock = 16;

// Words 0..22 are the keys of the stripes (stripe s of a block takes words s..s+7), 23..30
// those of the scramble at the end of each block.
constexpr std::array<quint64, 31> makeKeys()
{
    std::array<quint64, 31> keys{};
    quint64 state = 0x4D52564343484B53ull; // "MRVCCHKS"
    for (quint64 &key : keys) {
        // splitmix64
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        key = z ^ (z >> 31);
    }
    return keys;
}
constexpr std::array<quint64, 31> kKeys = makeKeys();
// The last stripe of a block, number 15, takes words 15 to 22, so the scramble words begin at 23.
constexpr const quint64 *kScrambleKeys = kKeys.data() + 23;

void stripeScalar(quint64 *lanes, const unsigned char *data, const quint64 *keys)
{
    for (int i = 0; i < 8; ++i) {
        const quint64 d = qFromLittleEndian<quint64>(data + 8 * i);
        const quint64 mixed = d ^ keys[i];
        // i ^ 1 pairs lanes 0 and 1, 2 and 3 and so on. If one half of mixed is zero the product
        // is zero too, but the data word still counts through the neighbour.
        lanes[i ^ 1] += d;
        lanes[i] += (mixed & 0xFFFFFFFFu) * (mixed >> 32);
    }
}

// The x86 build scrambles inside its vector loops and does not call this, hence maybe_unused.
[[maybe_unused]] void scrambleScalar(quint64 *lanes)
{
    for (int i = 0; i < 8; ++i) {
        quint64 a = lanes[i];
        // A multiplication carries bits only upwards, so the top 17 bits are first brought down to
        // the low end.
        a ^= a >> 47;
        a ^= kScrambleKeys[i];
        lanes[i] = a * kPrime32a;
    }
}

// Multiplies to 128 bits and XORs the two halves, so the upper half of the product also counts.
quint64 foldedProduct(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

#if defined(MEROVAN_CHECKSUM_X86)
// The same sums four lanes at a time, on processors that have AVX2; *stripe is the stripe
// within the current block.
__attribute__((target("avx2"))) void addStripesAvx2(quint64 *state, unsigned *stripe, const unsigned char *data,
                                                     size_t stripes)
{
    __m256i lanes[2];
    for (int j = 0; j < 2; ++j)
        lanes[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(state) + j);
    while (stripes > 0) {
        // Runs end at a block border, where the scramble is due. With *stripe at 14 and 20 stripes
        // to add, the runs are 2, 16 and 2.
        const size_t n = qMin<size_t>(stripes, kStripesPerBlock - *stripe);
        for (size_t s = 0; s < n; ++s, data += 64) {
            const auto *keys = reinterpret_cast<const __m256i *>(kKeys.data() + *stripe + s);
            for (int j = 0; j < 2; ++j) {
                const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data) + j);
                const __m256i mixed = _mm256_xor_si256(d, _mm256_loadu_si256(keys + j));
                // _mm256_mul_epu32 multiplies only the low 32 bits of each 64-bit word; the
                // shuffle moves the high halves there to serve as the other factor.
                const __m256i product = _mm256_mul_epu32(mixed, _mm256_shuffle_epi32(mixed, _MM_SHUFFLE(0, 3, 0, 1)));
                // Swaps the two 64-bit words in each 128-bit half, the counterpart of lanes[i ^ 1]
                // in stripeScalar().
                const __m256i swapped = _mm256_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2));
                lanes[j] = _mm256_add_epi64(lanes[j], _mm256_add_epi64(product, swapped));
            }
        }
        *stripe += unsigned(n);
        stripes -= n;
        if (*stripe == kStripesPerBlock) {
            const __m256i prime = _mm256_set1_epi32(int(kPrime32a));
            for (int j = 0; j < 2; ++j) {
                __m256i a = _mm256_xor_si256(lanes[j], _mm256_srli_epi64(lanes[j], 47));
                a = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kScrambleKeys) + j));
                // AVX2 has no 64-bit multiply, so the product is put together from two 32-bit
                // ones: low half times prime, plus high half times prime shifted up by 32. What
                // overflows is dropped, as in the scalar product.
                const __m256i low = _mm256_mul_epu32(a, prime);
                const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), prime);
                lanes[j] = _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
            }
            *stripe = 0;
        }
    }
    for (int j = 0; j < 2; ++j)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(state) + j, lanes[j]);
}

// Until this initialiser has run the flag reads false, so an earlier static constructor takes the
// SSE2 path and gets the same result.
const bool kHasAvx2 = [] {
    __builtin_cpu_init(); // this may run before the constructors that would have done it
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace

// The starting lanes are part of the checksum's definition: changing one changes the results.
// m_pending stays unset because m_pendingBytes tells how much of it counts.
CacheChecksum::CacheChecksum()
    : m_lanes{0xC2B2AE3Du, kPrime64a, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x85EBCA77C2B2AE63ull,
              0x85EBCA77u, 0x27D4EB2F165667C5ull, kPrime32a}
{
}

// Needs stripes * 64 readable bytes, at any alignment. m_stripe is 0 to 15 on entry and on return,
// and carries the place within the block from one call to the next.
void CacheChecksum::addStripes(const unsigned char *data, size_t stripes)
{
#if defined(MEROVAN_CHECKSUM_X86)
    if (kHasAvx2) {
        addStripesAvx2(m_lanes, &m_stripe, data, stripes);
        return;
    }
    // Same steps as addStripesAvx2() with two lanes to a register, so four registers hold the
    // state.
    __m128i lanes[4];
    for (int j = 0; j < 4; ++j)
        lanes[j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_lanes) + j);
    while (stripes > 0) {
        const size_t n = qMin<size_t>(stripes, kStripesPerBlock - m_stripe);
        for (size_t s = 0; s < n; ++s, data += 64) {
            const auto *keys = reinterpret_cast<const __m128i *>(kKeys.data() + m_stripe + s);
            for (int j = 0; j < 4; ++j) {
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data) + j);
                const __m128i mixed = _mm_xor_si128(d, _mm_loadu_si128(keys + j));
                const __m128i product = _mm_mul_epu32(mixed, _mm_shuffle_epi32(mixed, _MM_SHUFFLE(0, 3, 0, 1)));
                const __m128i swapped = _mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2));
                lanes[j] = _mm_add_epi64(lanes[j], _mm_add_epi64(product, swapped));
            }
        }
        m_stripe += unsigned(n);
        stripes -= n;
        if (m_stripe == kStripesPerBlock) {
            const __m128i prime = _mm_set1_epi32(int(kPrime32a));
            for (int j = 0; j < 4; ++j) {
                __m128i a = _mm_xor_si128(lanes[j], _mm_srli_epi64(lanes[j], 47));
                a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i *>(kScrambleKeys) + j));
                const __m128i low = _mm_mul_epu32(a, prime);
                const __m128i high = _mm_mul_epu32(_mm_srli_epi64(a, 32), prime);
                lanes[j] = _mm_add_epi64(low, _mm_slli_epi64(high, 32));
            }
            m_stripe = 0;
        }
    }
    for (int j = 0; j < 4; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m_lanes) + j, lanes[j]);
#else
    for (; stripes > 0; --stripes, data += 64) {
        stripeScalar(m_lanes, data, kKeys.data() + m_stripe);
        if (++m_stripe == kStripesPerBlock) {
            scrambleScalar(m_lanes);
            m_stripe = 0;
        }
    }
#endif
}

// For example, 100 bytes given to a new object make one stripe and leave 36 pending; 30 more fill
// the buffer with 28 and leave 2.
void CacheChecksum::add(const void *data, size_t bytes)
{
    const auto *p = static_cast<const unsigned char *>(data);
    m_total += bytes;
    if (m_pendingBytes > 0) {
        const size_t take = qMin(sizeof m_pending - m_pendingBytes, bytes);
        std::memcpy(m_pending + m_pendingBytes, p, take);
        m_pendingBytes += take;
        p += take;
        bytes -= take;
        if (m_pendingBytes < sizeof m_pending)
            return;
        addStripes(m_pending, 1);
        m_pendingBytes = 0;
    }
    if (bytes >= 64) {
        addStripes(p, bytes / 64);
        p += bytes / 64 * 64;
        bytes %= 64;
    }
    if (bytes > 0) {
        // Nothing is pending at this point, so the rest goes to the start of the buffer.
        std::memcpy(m_pending, p, bytes);
        m_pendingBytes = bytes;
    }
}

quint64 CacheChecksum::value() const
{
    quint64 lanes[8];
    std::memcpy(lanes, m_lanes, sizeof lanes);
    if (m_pendingBytes > 0) {
        // The rest filled up with zeros: the count of all bytes below tells them apart.
        unsigned char last[64] = {};
        std::memcpy(last, m_pending, m_pendingBytes);
        // Takes the keys of the next stripe in the block. No scramble follows, even if this is the
        // sixteenth.
        stripeScalar(lanes, last, kKeys.data() + m_stripe);
    }
    quint64 h = m_total * kPrime64a;
    // Lanes 0 and 1 take key words 3 and 4, and so on up to lanes 6 and 7 with words 9 and 10.
    for (int i = 0; i < 4; ++i)
        h += foldedProduct(lanes[2 * i] ^ kKeys[2 * i + 3], lanes[2 * i + 1] ^ kKeys[2 * i + 4]);
    h ^= h >> 37;
    h *= 0x165667919E3779F9ull;
    return h ^ (h >> 32);
}

quint64 CacheChecksum::of(const void *data, size_t bytes)
{
    CacheChecksum checksum;
    checksum.add(data, bytes);
    return checksum.value();
}

// SPDX-License-Identifier: MIT
// png_file.cpp -- the PNG writer: row filters, deflate (LZ77 and Huffman codes made for the image), zlib and PNG framing.
//
// png::file, step by step: each row gets the filter that leaves the
// smallest bytes (filtered_rows); those bytes become LZ77 tokens (lz77),
// coded in one deflate block with Huffman codes counted from the tokens
// (deflate_block) inside a zlib stream (zlib_stream); the PNG chunks go
// round it.  The tests PngFile.* read every kind of image back through
// ImageMagick, byte for byte.
#include "image_files/png_file.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <queue>
#include <utility>

namespace png {

namespace {

// ---- checksums ----

// CRC-32 (ISO 3309, as PNG chunks use it) of bytes, continuing from crc
uint32_t crc32(const uint8_t* bytes, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Adler-32 of bytes, the zlib stream's checksum
uint32_t adler32(const std::vector<uint8_t>& bytes)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// append v as four big-endian bytes
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

// ---- row filters (PNG's filter method 0) ----

constexpr int BYTES_PER_PIXEL = 3;
constexpr int FILTER_TYPES = 5;  // none, sub, up, average, Paeth

// the Paeth predictor: of left, above and upper left, the one nearest left + above - upper left
int paeth(int left, int above, int corner)
{
    const int p = left + above - corner;
    const int to_left = std::abs(p - left), to_above = std::abs(p - above), to_corner = std::abs(p - corner);
    if (to_left <= to_above && to_left <= to_corner)
        return left;
    return to_above <= to_corner ? above : corner;
}

// byte x of row under filter type, with up the row above (zeros above the first row)
uint8_t filtered(int type, const uint8_t* row, const uint8_t* up, int x)
{
    const int left = x >= BYTES_PER_PIXEL ? row[x - BYTES_PER_PIXEL] : 0;
    const int corner = x >= BYTES_PER_PIXEL ? up[x - BYTES_PER_PIXEL] : 0;
    switch (type) {
    case 1: return (uint8_t)(row[x] - left);
    case 2: return (uint8_t)(row[x] - up[x]);
    case 3: return (uint8_t)(row[x] - (left + up[x]) / 2);
    case 4: return (uint8_t)(row[x] - paeth(left, up[x], corner));
    default: return row[x];
    }
}

// every row led by its filter type, the type whose bytes, read as signed, are smallest in sum
std::vector<uint8_t> filtered_rows(int width, int height, const std::vector<uint8_t>& rgb)
{
    const size_t stride = (size_t)width * BYTES_PER_PIXEL;
    const std::vector<uint8_t> zeros(stride, 0);
    std::vector<uint8_t> out, candidate(stride), best(stride);
    out.reserve((stride + 1) * height);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = &rgb[y * stride];
        const uint8_t* up = y > 0 ? row - stride : zeros.data();
        long best_sum = LONG_MAX;
        int best_type = 0;
        for (int type = 0; type < FILTER_TYPES; type++) {
            long sum = 0;
            for (size_t x = 0; x < stride; x++) {
                candidate[x] = filtered(type, row, up, (int)x);
                sum += std::abs((int)(int8_t)candidate[x]);
            }
            if (sum < best_sum) {
                best_sum = sum;
                best_type = type;
                best.swap(candidate);
            }
        }
        out.push_back((uint8_t)best_type);
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

// ---- LZ77 ----

constexpr int WINDOW = 32768;  // how far back a copy may reach
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
constexpr int HASH_BITS = 15;
constexpr int MAX_CHAIN = 128;  // earlier places tried per position: bounds the time, not what is valid

// one symbol to code: a literal byte (distance 0), or a copy of `value` bytes from `distance` back
struct Token {
    uint16_t value;
    uint16_t distance;
};

// the hash of the three bytes from p
uint32_t hash3(const uint8_t* p)
{
    return ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]) * 2654435761u >> (32 - HASH_BITS);
}

// The longest earlier match of the bytes at `at` (at most `limit` long)
// found along the chain of places with the same hash; its length and
// distance, or a length of 0.
struct Match {
    int length = 0;
    int distance = 0;
};
Match longest_match(const std::vector<uint8_t>& data, int at, int limit, const std::vector<int>& head,
                    const std::vector<int>& prev)
{
    Match best;
    int tries = MAX_CHAIN;
    // the distance is checked before prev[] is read: an entry further back may be overwritten
    for (int from = head[hash3(&data[at])]; from >= 0 && at - from <= WINDOW && tries-- > 0;
         from = prev[from % WINDOW]) {
        int length = 0;
        while (length < limit && data[from + length] == data[at + length])
            length++;
        if (length > best.length) {
            best = {length, at - from};
            if (length == limit)
                break;
        }
    }
    return best;
}

// data as literals and copies: at each position the longest earlier match
// found along the chain of places with the same hash
std::vector<Token> lz77(const std::vector<uint8_t>& data)
{
    const int n = (int)data.size();
    std::vector<int> head(1 << HASH_BITS, -1), prev(WINDOW, -1);
    auto remember = [&](int at) {
        if (at + MIN_MATCH > n)
            return;
        const uint32_t h = hash3(&data[at]);
        prev[at % WINDOW] = head[h];
        head[h] = at;
    };
    std::vector<Token> tokens;
    for (int at = 0; at < n;) {
        Match m;
        if (at + MIN_MATCH <= n)
            m = longest_match(data, at, std::min(MAX_MATCH, n - at), head, prev);
        if (m.length >= MIN_MATCH) {
            tokens.push_back({(uint16_t)m.length, (uint16_t)m.distance});
            for (int k = 0; k < m.length; k++)
                remember(at + k);
            at += m.length;
        } else {
            tokens.push_back({data[at], 0});
            remember(at);
            at++;
        }
    }
    return tokens;
}

// ---- Huffman codes ----

// code lengths of a Huffman code for the symbol counts, none longer than
// max_bits (counts are flattened until the tree is shallow enough); unused
// symbols get 0.  With fewer than two symbols used, unused ones are added:
// a code of two one-bit codes is one every decoder takes.
std::vector<int> code_lengths(std::vector<uint32_t> counts, int max_bits)
{
    size_t used = std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c > 0; });
    for (size_t s = 0; s < counts.size() && used < 2; s++)
        if (counts[s] == 0) {
            counts[s] = 1;
            used++;
        }
    for (;;) {
        // leaves are the symbols, inner nodes numbered after them
        std::vector<int> parent(2 * counts.size(), -1);
        using Node = std::pair<uint64_t, int>;  // count, node
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        for (size_t s = 0; s < counts.size(); s++)
            if (counts[s] > 0)
                queue.push({counts[s], (int)s});
        int next = (int)counts.size();
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent[a.second] = parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        std::vector<int> lengths(counts.size(), 0);
        int longest = 0;
        for (size_t s = 0; s < counts.size(); s++) {
            if (counts[s] == 0)
                continue;
            for (int node = (int)s; parent[node] >= 0; node = parent[node])
                lengths[s]++;
            longest = std::max(longest, lengths[s]);
        }
        if (longest <= max_bits)
            return lengths;
        for (uint32_t& c : counts)
            if (c > 0)
                c = (c + 1) / 2;
    }
}

// the canonical code of each symbol from the code lengths (RFC 1951, 3.2.2)
std::vector<uint16_t> canonical_codes(const std::vector<int>& lengths)
{
    const int longest = *std::max_element(lengths.begin(), lengths.end());
    std::vector<int> of_length(longest + 1, 0);
    for (int length : lengths)
        if (length > 0)
            of_length[length]++;
    std::vector<uint16_t> next(longest + 1, 0);
    int code = 0;
    for (int bits = 1; bits <= longest; bits++) {
        code = (code + of_length[bits - 1]) << 1;
        next[bits] = (uint16_t)code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s] > 0)
            codes[s] = next[lengths[s]]++;
    return codes;
}

// a Huffman code: each symbol's code and length
struct Code {
    std::vector<int> lengths;
    std::vector<uint16_t> codes;
};

Code make_code(const std::vector<uint32_t>& counts, int max_bits)
{
    Code code{code_lengths(counts, max_bits), {}};
    code.codes = canonical_codes(code.lengths);
    return code;
}

// bytes filled from their least significant bit, as deflate packs them
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int pending_bits = 0;

    // the low `bits` bits of value (at most 16), lowest first
    void put(uint32_t value, int bits)
    {
        pending |= value << pending_bits;
        pending_bits += bits;
        while (pending_bits >= 8) {
            bytes.push_back((uint8_t)pending);
            pending >>= 8;
            pending_bits -= 8;
        }
    }

    // symbol s of code, its most significant bit first
    void put_symbol(const Code& code, int s)
    {
        uint32_t reversed = 0;
        for (int k = 0; k < code.lengths[s]; k++)
            reversed = reversed << 1 | ((code.codes[s] >> k) & 1u);
        put(reversed, code.lengths[s]);
    }

    // the last byte, filled with zeros
    void flush()
    {
        if (pending_bits > 0)
            bytes.push_back((uint8_t)pending);
        pending = 0;
        pending_bits = 0;
    }
};

// ---- deflate ----

constexpr int END_OF_BLOCK = 256;
constexpr int FIRST_LENGTH_SYMBOL = 257;
constexpr int LITERAL_LENGTH_SYMBOLS = 286;
constexpr int DISTANCE_SYMBOLS = 30;
constexpr int LENGTH_CODE_SYMBOLS = 19;
constexpr int MAX_CODE_BITS = 15;
constexpr int MAX_LENGTH_CODE_BITS = 7;
constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DISTANCE_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// the order the code lengths of the code-length code are sent in
constexpr int LENGTH_CODE_ORDER[LENGTH_CODE_SYMBOLS] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr int REPEAT_PREVIOUS = 16, REPEAT_ZERO = 17, REPEAT_ZERO_LONG = 18;

// the entry of a base table (lengths or distances) whose range holds value
template <size_t N>
int base_index(const int (&base)[N], int value)
{
    return (int)(std::upper_bound(base, base + N, value) - base) - 1;
}

// one symbol of the code-length code, with the value of its extra bits
struct LengthSymbol {
    int symbol;
    int extra;
};

// the code lengths as the code-length code's symbols: runs of zeros and
// repeats of the length before shortened (RFC 1951, 3.2.7)
std::vector<LengthSymbol> run_length(const std::vector<int>& lengths)
{
    std::vector<LengthSymbol> out;
    for (size_t at = 0; at < lengths.size();) {
        const int length = lengths[at];
        size_t run = 1;
        while (at + run < lengths.size() && lengths[at + run] == length)
            run++;
        if (length == 0 && run >= 3) {
            const int n = (int)std::min<size_t>(run, 138);
            out.push_back(n >= 11 ? LengthSymbol{REPEAT_ZERO_LONG, n - 11} : LengthSymbol{REPEAT_ZERO, n - 3});
            at += n;
        } else if (length != 0 && run >= 4) {
            const int n = (int)std::min<size_t>(run - 1, 6);
            out.push_back({length, 0});
            out.push_back({REPEAT_PREVIOUS, n - 3});
            at += 1 + n;
        } else {
            out.push_back({length, 0});
            at++;
        }
    }
    return out;
}

// the extra bits after a code-length symbol
int repeat_bits(int symbol)
{
    return symbol == REPEAT_PREVIOUS ? 2 : symbol == REPEAT_ZERO ? 3 : symbol == REPEAT_ZERO_LONG ? 7 : 0;
}

// the two codes of the tokens: literals and lengths, and distances
void token_codes(const std::vector<Token>& tokens, Code& literals, Code& distances)
{
    std::vector<uint32_t> literal_counts(LITERAL_LENGTH_SYMBOLS, 0), distance_counts(DISTANCE_SYMBOLS, 0);
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            literal_counts[t.value]++;
        } else {
            literal_counts[FIRST_LENGTH_SYMBOL + base_index(LENGTH_BASE, t.value)]++;
            distance_counts[base_index(DISTANCE_BASE, t.distance)]++;
        }
    }
    literal_counts[END_OF_BLOCK]++;
    literals = make_code(literal_counts, MAX_CODE_BITS);
    distances = make_code(distance_counts, MAX_CODE_BITS);
}

// The block's header after its type: both codes' lengths, trailing unused
// symbols left off, in one run-length coded sequence under a code of its own.
void put_code_lengths(BitWriter& out, const Code& literals, const Code& distances)
{
    int literals_sent = LITERAL_LENGTH_SYMBOLS, distances_sent = DISTANCE_SYMBOLS;
    while (literals_sent > FIRST_LENGTH_SYMBOL && literals.lengths[literals_sent - 1] == 0)
        literals_sent--;
    while (distances_sent > 1 && distances.lengths[distances_sent - 1] == 0)
        distances_sent--;
    std::vector<int> sent(literals.lengths.begin(), literals.lengths.begin() + literals_sent);
    sent.insert(sent.end(), distances.lengths.begin(), distances.lengths.begin() + distances_sent);
    const std::vector<LengthSymbol> runs = run_length(sent);
    std::vector<uint32_t> length_counts(LENGTH_CODE_SYMBOLS, 0);
    for (const LengthSymbol& r : runs)
        length_counts[r.symbol]++;
    const Code length_code = make_code(length_counts, MAX_LENGTH_CODE_BITS);
    int length_code_sent = LENGTH_CODE_SYMBOLS;
    while (length_code_sent > 4 && length_code.lengths[LENGTH_CODE_ORDER[length_code_sent - 1]] == 0)
        length_code_sent--;
    out.put(literals_sent - FIRST_LENGTH_SYMBOL, 5);
    out.put(distances_sent - 1, 5);
    out.put(length_code_sent - 4, 4);
    for (int k = 0; k < length_code_sent; k++)
        out.put(length_code.lengths[LENGTH_CODE_ORDER[k]], 3);
    for (const LengthSymbol& r : runs) {
        out.put_symbol(length_code, r.symbol);
        out.put(r.extra, repeat_bits(r.symbol));
    }
}

// the tokens as one final deflate block with dynamic Huffman codes
std::vector<uint8_t> deflate_block(const std::vector<Token>& tokens)
{
    Code literals, distances;
    token_codes(tokens, literals, distances);
    BitWriter out;
    out.put(1, 1);  // the final block
    out.put(2, 2);  // dynamic Huffman codes
    put_code_lengths(out, literals, distances);
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            out.put_symbol(literals, t.value);
            continue;
        }
        const int length = base_index(LENGTH_BASE, t.value), distance = base_index(DISTANCE_BASE, t.distance);
        out.put_symbol(literals, FIRST_LENGTH_SYMBOL + length);
        out.put(t.value - LENGTH_BASE[length], LENGTH_EXTRA[length]);
        out.put_symbol(distances, distance);
        out.put(t.distance - DISTANCE_BASE[distance], DISTANCE_EXTRA[distance]);
    }
    out.put_symbol(literals, END_OF_BLOCK);
    out.flush();
    return out.bytes;
}

// data as a zlib stream: header, one deflate block, Adler-32
std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& data)
{
    // deflate with a 32 KiB window, default level; the check bits make the pair a multiple of 31
    std::vector<uint8_t> z = {0x78, 0x9C};
    const std::vector<uint8_t> block = deflate_block(lz77(data));
    z.insert(z.end(), block.begin(), block.end());
    put32(z, adler32(data));
    return z;
}

// append one PNG chunk: length, type, data, CRC of type and data
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, (uint32_t)data.size());
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}

}  // namespace

std::vector<uint8_t> file(int width, int height, const std::vector<uint8_t>& rgb)
{
    if (width < 1 || height < 1 || rgb.size() != (size_t)width * height * BYTES_PER_PIXEL)
        return {};
    std::vector<uint8_t> header;
    put32(header, (uint32_t)width);
    put32(header, (uint32_t)height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter method 0, no interlace
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", zlib_stream(filtered_rows(width, height, rgb)));
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace png

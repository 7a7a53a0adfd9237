// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

#include "pass.hpp"

#include "platform.hpp"
#include "transpose.hpp"

#include <util/util.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace blockbraider {

namespace {

constexpr std::size_t line = 64;

// The system writes a file back to the disk in pages of this size, in any order.
constexpr std::int64_t page = 4096;

// Block `block` of the interleaved ones at `interleaved` as it was before, put in `room`: the
// interleave is a transpose, so transposing a block back, words by channels, gives its old bytes.
const unsigned char* original_block(const chunk_info& chunk, const unsigned char* interleaved,
                                    std::size_t block, unsigned char* room) {
    return interleave_blocks(interleaved + block * chunk.block_size, room,
                             chunk.block_size / chunk.channels / 4, chunk.channels, 1,
                             chunk.wide_vectors);
}

// Whether the block at file offset `at` is one this run converted before the write that failed.
bool converted_by_run(const chunk_info& chunk, const converted_before& before, std::int64_t at) {
    return at < before.plain_end ||
           before.rest[(at - before.plain_end) / chunk.block_size] == verdict::per_channel;
}

// Puts back, last first, every block this run converted in the chunk: those of the write that
// failed, the torn one too, from the bytes still in memory, then the earlier ones from the file,
// transposed back batch by batch. The next run then finds the chunk as this run found it; put
// back only to a stop, blocks that tell nothing past the stop could not be placed. If a step
// fails too, the blocks stay as they are and the first failure is the one reported, so errno is
// kept.
void put_back_run(const chunk_info& chunk, std::int32_t position, const unsigned char* interleaved,
                  std::size_t written, const converted_before& before, pass_buffer& buffer) {
    const int saved = errno;
    const std::uint32_t block_size = chunk.block_size;
    const auto put = [&](std::int64_t at, const unsigned char* bytes, std::size_t size) {
        return std::fseek(chunk.stream, static_cast<long>(at), SEEK_SET) == 0 &&
               std::fwrite(bytes, 1, size, chunk.stream) == size;
    };
    for (std::size_t b = (written + block_size - 1) / block_size; b != 0; --b) {
        const std::size_t offset = (b - 1) * block_size;
        if (!put(position + static_cast<std::int64_t>(offset),
                 original_block(chunk, interleaved, b - 1, buffer.spare_block),
                 std::min<std::size_t>(block_size, written - offset))) {
            errno = saved;
            return;
        }
    }
    for (std::int64_t high = position; high > chunk.data_offset;) {
        const std::int64_t low = std::max<std::int64_t>(
            chunk.data_offset, high - static_cast<std::int64_t>(buffer.batch_size));
        const auto size = static_cast<std::size_t>(high - low);
        place_batch(buffer, low);
        if (std::fseek(chunk.stream, static_cast<long>(low), SEEK_SET) != 0 ||
            std::fread(buffer.in, 1, size, chunk.stream) != size)
            break;
        for (std::size_t offset = 0; offset < size; offset += block_size) {
            const unsigned char* old =
                converted_by_run(chunk, before, low + static_cast<std::int64_t>(offset))
                    ? original_block(chunk, buffer.in + offset, 0, buffer.spare_block)
                    : buffer.in + offset;
            std::memcpy(buffer.out + offset, old, block_size);
        }
        if (!put(low, buffer.out, size))
            break;
        high = low;
    }
    errno = saved;
}

}  // namespace

pass_buffer take_pass_buffer(std::size_t batch_size, std::uint32_t block_size) {
    const std::size_t gap = (block_size + line - 1) / line * line;
    const std::size_t blocks = batch_size / block_size;
    const std::size_t ahead = stop_window * std::size_t{block_size}, window = 2 * ahead;
    auto* memory = static_cast<unsigned char*>(std::malloc(
        line + gap + batch_size + ahead + block_size + window + blocks + 2 * stop_window));
    if (memory == nullptr)
        return {nullptr, batch_size, gap, nullptr, nullptr, nullptr, nullptr, nullptr};
    unsigned char* spare_block = memory + line + gap + batch_size + ahead;
    return {memory,
            batch_size,
            gap,
            nullptr,
            nullptr,
            spare_block,
            spare_block + block_size,
            reinterpret_cast<verdict*>(spare_block + block_size + window)};
}

void place_batch(pass_buffer& buffer, std::int64_t position) {
    buffer.out = buffer.memory + (static_cast<std::uintptr_t>(position) -
                                  reinterpret_cast<std::uintptr_t>(buffer.memory)) %
                                     line;
    buffer.in = buffer.out + buffer.gap;
}

std::size_t told_stop(const chunk_info& chunk, std::int64_t position,
                      const unsigned char* interleaved, std::size_t blocks, std::size_t from,
                      std::size_t tries, const unsigned char* following, std::size_t ahead,
                      pass_buffer& buffer) {
    const std::uint32_t block_size = chunk.block_size;
    verdict* verdicts = buffer.verdicts + buffer.batch_size / block_size;
    for (std::size_t stop = from; stop != 0 && from - stop < tries; --stop) {
        // The last block of the window only shows what follows the one before it.
        const std::size_t before = std::min(stop_window, stop),
                          after = std::min(stop_window, blocks + ahead - stop);
        if (after < 2)
            continue;
        std::memcpy(buffer.window, interleaved + (stop - before) * block_size, before * block_size);
        for (std::size_t b = stop; b < stop + after; ++b)
            std::memcpy(buffer.window + (before + b - stop) * block_size,
                        b < blocks ? original_block(chunk, interleaved, b, buffer.spare_block)
                                   : following + (b - blocks) * block_size,
                        block_size);
        judge_context context;
        judge_blocks(buffer.window, before + after, chunk.channels, block_size,
                     position + static_cast<std::int64_t>((stop - before) * block_size),
                     span_of(chunk), context, verdicts);
        // Unchanged blocks tell nothing: a stop inside silence could lie anywhere in it, and
        // the next run could not place the blocks at either end of the silence, so a block of
        // each layout must be told on its side.
        bool told = true, told_before = false, told_after = false;
        for (std::size_t b = 0; b + 1 < before + after; ++b) {
            const verdict wanted = b < before ? verdict::interleaved : verdict::per_channel;
            told = told && (verdicts[b] == verdict::unchanged || verdicts[b] == wanted);
            told_before = told_before || (b < before && verdicts[b] == wanted);
            told_after = told_after || (b >= before && verdicts[b] == wanted);
        }
        if (told && told_before && told_after)
            return stop;
    }
    return 0;
}

void write_blocks(const chunk_info& chunk, std::int32_t position, const unsigned char* interleaved,
                  std::size_t size, const converted_before& before, pass_buffer& buffer) {
    // From here to the end of the write no signal takes effect: one that came in the middle
    // of the write would leave a block half new.
    const held_signals held = hold_signals();
    // A file cut shorter since the batch was read must not grow back with this batch. The
    // report is the one of a file that ends inside the chunk, word for word.
    if (file_length(chunk.stream) < std::int64_t{position} + static_cast<std::int64_t>(size))
        util::fatal_message("blockbraider", 22, "reinterleave_ms_ima:fread", "unexpected EOF");
    // fseek again before writing: a C update stream must be repositioned between input
    // and output.
    if (std::fseek(chunk.stream, position, SEEK_SET) != 0)
        util::fatal_errno("blockbraider", 24, "reinterleave_ms_ima", "fseek");
    const std::size_t written = std::fwrite(interleaved, 1, size, chunk.stream);
    // Sites 31 and 40 tell whether the first byte not written is a channel header or data.
    if (written != size) {
        put_back_run(chunk, position, interleaved, written, before, buffer);
        util::fatal_stream("blockbraider",
                           written % chunk.block_size < std::size_t{4} * chunk.channels ? 31 : 40,
                           "reinterleave_ms_ima", "fwrite", chunk.stream);
    }
    release_signals(held);
}

bool run_shares_pages(std::int64_t left_end, std::int64_t first, std::int64_t end,
                      std::int64_t right_start) {
    // Every byte past the left bound's last page must lie in the right bound's first page; the
    // first such byte is the one to check.
    std::int64_t past_left = first;
    if (left_end != -1)
        past_left = std::max(first, ((left_end - 1) / page + 1) * page);
    if (past_left >= end)
        return true;
    return right_start != -1 && past_left / page >= right_start / page;
}

}  // namespace blockbraider

// The measurements behind the engine's choice of MSZIP coders: on one core,
// each candidate packs every 32 KiB block of both corpora (alone, or with
// the previous block as dictionary where the coder takes one), and ISA-L
// inflates the blocks back with the previous block as history, as MSZIP
// readers must. Prints size and processor time per coder and corpus.
//
// Usage: bench_cabinet_coders [SIZE-IN-MB] (200 per corpus unless given).

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cabinet_corpora.h"
#include "platform/cabinet/cabinet_format.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

// 32 KiB is both the most one MSZIP block holds and the reach of deflate's window, so a single
// previous block is all the history a coder can use.
constexpr std::size_t kBlock = 32768;
using Bytes = std::vector<unsigned char>;

// The corpus as one folder's data: its files one after another.
Bytes ReadAll(const fs::path& folder) {
    // Files come in the sorted order of FilesUnder, so the same folder always gives the same
    // blocks. The stream buffer iterators take raw bytes, whitespace included.
    Bytes data;
    for (const fs::path& file : bench::FilesUnder(folder)) {
        std::ifstream in(file, std::ios::binary);
        data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return data;
}

// The blocks stay in corpus order, which InflateAll relies on to find each one's plain bytes. size
// also counts the cabinet's own bytes around every block, so it exceeds the sum of the block
// sizes.
struct Packed {
    std::vector<Bytes> blocks;
    std::uintmax_t size = 0;
};

// The coder gets the block, the history in front of it and a buffer to fill, and returns the bytes
// made, 0 meaning failure. For 70000 bytes it is called at 0, 32768 and 65536, the last time with
// 4464 bytes.
template <typename Coder>
Packed PackBlocks(const Bytes& data, Coder coder) {
    Packed packed;
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
        const std::size_t size = std::min(kBlock, data.size() - at);
        // Only the last block can be short, so every block but the first has a full 32768 bytes
        // right in front of it in data.
        const std::size_t history = at >= kBlock ? kBlock : 0;
        // The spare 4096 bytes leave room for blocks that grow when compressed, since a coder that
        // runs out of room returns 0 and ends the program.
        Bytes out(kBlock + 4096);
        const std::size_t made = coder(data.data() + at, size, data.data() + at - history, history, out);
        if (made == 0) {
            std::fprintf(stderr, "a coder failed\n");
            std::exit(1);
        }
        out.resize(made);
        packed.size += made + 2 + 8;  // signature and block header
        packed.blocks.push_back(std::move(out));
    }
    return packed;
}

// libdeflate takes no dictionary, so its blocks are always packed alone. It returns 0 when the
// output does not fit, which is just what PackBlocks treats as failure.
std::size_t Libdeflate(libdeflate_compressor* compressor, const unsigned char* in, std::size_t size, Bytes& out) {
    return libdeflate_deflate_compress(compressor, in, size, out.data(), out.size());
}

std::size_t Isal(int level, const unsigned char* in, std::size_t size, const unsigned char* history,
                 std::size_t historySize, Bytes& out) {
    // Sized for level 3, the largest asked for here, and reused by the lower levels. Being static,
    // it is allocated once rather than per block, and it ties this function to one thread at a
    // time.
    static Bytes levelBuffer(ISAL_DEF_LVL3_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = level;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    // The whole block is handed over in one call, and each MSZIP block must be a complete deflate
    // stream, so the end is announced at once.
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    // The dictionary has to be set between initialising the stream and the first isal_deflate. The
    // casts are there because the library's pointers are not const.
    if (historySize > 0 && isal_deflate_set_dict(&stream, const_cast<unsigned char*>(history),
                                                 static_cast<std::uint32_t>(historySize)) != COMP_OK)
        return 0;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<std::uint32_t>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    // COMP_OK alone can also mean that the output buffer filled up; only ZSTATE_END shows that the
    // stream was written to its end.
    if (isal_deflate(&stream) != COMP_OK || stream.internal_state.state != ZSTATE_END)
        return 0;
    return stream.total_out;
}

// Inflates every block with the one before as history, checking the result.
void InflateAll(const Packed& packed, const Bytes& data) {
    // The history is taken from the plain corpus, not from out, which is overwritten by every
    // block. Blocks packed alone inflate correctly too, as they never refer back to it.
    inflate_state state;
    Bytes out(kBlock);
    for (std::size_t i = 0; i < packed.blocks.size(); ++i) {
        // Block i starts at i * 32768 because PackBlocks cuts at that step; only the last size can
        // be smaller.
        const std::size_t at = i * kBlock, size = std::min(kBlock, data.size() - at);
        isal_inflate_init(&state);
        if (at > 0)
            isal_inflate_set_dict(&state, const_cast<unsigned char*>(data.data() + at - kBlock), kBlock);
        state.next_in = const_cast<unsigned char*>(packed.blocks[i].data());
        state.avail_in = static_cast<std::uint32_t>(packed.blocks[i].size());
        state.next_out = out.data();
        state.avail_out = static_cast<std::uint32_t>(out.size());
        // Success needs a finished stream, the exact plain size and the same bytes. The size is
        // checked before memcmp, as out still holds the previous block's bytes behind a short one.
        if (isal_inflate(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH ||
            state.total_out != size || std::memcmp(out.data(), data.data() + at, size) != 0) {
            std::fprintf(stderr, "block %zu does not inflate back\n", i);
            std::exit(1);
        }
    }
}

// The rate is in plain bytes whatever the coder made of them: 200 MB packed to 50 MB in 2.5 s
// prints 0.2500 of plain and 80.0 MB/s.
void Report(const char* corpus, const char* coder, std::uintmax_t size, std::uintmax_t plain, double seconds) {
    std::printf("%-8s %-28s %9.1f MB (%.4f of plain) %7.2f s  %7.1f MB/s\n", corpus, coder, size / 1048576.0,
                static_cast<double>(size) / plain, seconds, plain / 1048576.0 / seconds);
}

// Packs data with every candidate, then times inflating and checksumming on the blocks kept from
// libdeflate level 6, so both of these work on the same input.
void MeasureCorpus(const char* corpus, const Bytes& data) {
    Packed reference;
    for (int level : {1, 4, 5, 6, 7, 8, 9}) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        Packed packed;
        // The compressor is allocated before and freed after the timed part, so only the packing
        // itself is charged to the level.
        const bench::Timing timing = bench::Measure(RUSAGE_SELF, [&] {
            packed = PackBlocks(data, [&](const unsigned char* in, std::size_t size, const unsigned char*, std::size_t,
                                          Bytes& out) { return Libdeflate(compressor, in, size, out); });
        });
        libdeflate_free_compressor(compressor);
        const std::string name = "libdeflate " + std::to_string(level) + ", alone";
        Report(corpus, name.c_str(), packed.size, data.size(), timing.Processor);
        // Moving comes after Report, which still reads packed.size. Level 6 must stay in the list
        // above, or the inflate and checksum runs would have no blocks.
        if (level == 6)
            reference = std::move(packed);
    }
    for (int level : {1, 2, 3}) {
        // PackBlocks offers the history either way; the run without a dictionary passes its size
        // as 0, which makes Isal skip isal_deflate_set_dict.
        for (bool dictionary : {false, true}) {
            Packed packed;
            const bench::Timing timing = bench::Measure(RUSAGE_SELF, [&] {
                packed = PackBlocks(data, [&](const unsigned char* in, std::size_t size, const unsigned char* history,
                                              std::size_t historySize, Bytes& out) {
                    return Isal(level, in, size, history, dictionary ? historySize : 0, out);
                });
            });
            const std::string name = "ISA-L " + std::to_string(level) + (dictionary ? ", with dictionary" : ", alone");
            Report(corpus, name.c_str(), packed.size, data.size(), timing.Processor);
        }
    }
    // The time includes setting the history and comparing the result with the corpus, not just the
    // inflating.
    const bench::Timing inflate = bench::Measure(RUSAGE_SELF, [&] { InflateAll(reference, data); });
    Report(corpus, "ISA-L inflate, with history", data.size(), data.size(), inflate.Processor);
    // Folding every checksum into sum gives the loop a result that is used afterwards.
    std::uint32_t sum = 0;
    const bench::Timing checksum = bench::Measure(RUSAGE_SELF, [&] {
        for (const Bytes& block : reference.blocks)
            sum ^= platform::cabinet_format::DataBlockChecksum(block.data(), block.size(), 1, 2);
    });
    Report(corpus, "block checksum", reference.size, reference.size, checksum.Processor);
    if (sum == 1)
        std::printf("\n");  // keeps the checksum loop from being dropped
}

}  // namespace

int main(int argc, char** argv) {
    const std::uintmax_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    // Declared outside the block below, so the bytes outlive the temporary folder they are read
    // from.
    Bytes tool, machine;
    {
        // The corpora leave the disk before the coders are timed.
        const testsupport::TemporaryFolder work("cabcoders");
        bench::MakeToolCorpus(work.Path() / "tool", megabytes);
        bench::CopyMachineFiles(work.Path() / "machine", megabytes);
        tool = ReadAll(work.Path() / "tool");
        machine = ReadAll(work.Path() / "machine");
    }
    std::printf("corpora: tool %.1f MB, machine %.1f MB\n", tool.size() / 1048576.0, machine.size() / 1048576.0);
    MeasureCorpus("tool", tool);
    MeasureCorpus("machine", machine);
    return 0;
}

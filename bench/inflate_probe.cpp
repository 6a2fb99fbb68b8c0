// The inflaters Debian has, on one gzip file held in memory: zlib's inflate (the program's),
// ISA-L's isal_inflate (streaming, like zlib) and libdeflate (a whole buffer at once, its output
// sized beforehand), each a few times; prints seconds and bytes. inflate_probe FILE.gz [RUNS]
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.gz [RUNS]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string gz = bytes.str();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<unsigned char> out(std::size_t(1) << 20);   // a block's worth, reused, as the program reads
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        z_stream stream{};
        inflateInit2(&stream, 15 + 16);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
        stream.avail_in = static_cast<uInt>(gz.size());
        std::size_t total = 0;
        for (int result = Z_OK; result == Z_OK;) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            total += out.size() - stream.avail_out;
        }
        inflateEnd(&stream);
        std::printf("zlib %.3f s %zu bytes\n", secondsSince(start), total);

        start = std::chrono::steady_clock::now();
        inflate_state state;
        isal_inflate_init(&state);
        state.crc_flag = ISAL_GZIP;
        state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(gz.data()));
        state.avail_in = static_cast<std::uint32_t>(gz.size());
        total = 0;
        for (int result = ISAL_DECOMP_OK; result == ISAL_DECOMP_OK && state.block_state != ISAL_BLOCK_FINISH;) {
            state.next_out = out.data();
            state.avail_out = static_cast<std::uint32_t>(out.size());
            result = isal_inflate(&state);
            total += out.size() - state.avail_out;
        }
        std::printf("isa-l %.3f s %zu bytes\n", secondsSince(start), total);

        start = std::chrono::steady_clock::now();
        std::vector<unsigned char> whole(total);   // libdeflate needs the output's size, and room for all of it
        libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
        std::size_t got = 0;
        libdeflate_gzip_decompress(decompressor, gz.data(), gz.size(), whole.data(), whole.size(), &got);
        libdeflate_free_decompressor(decompressor);
        std::printf("libdeflate %.3f s %zu bytes\n", secondsSince(start), got);
    }
    return 0;
}

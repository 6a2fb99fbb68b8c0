#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/Converter.h"
#include "image/BitmapImage.h"

bool writesBmpInBands(const Matrix<float>& values, int pixelsPerCell) {
    const std::uint64_t lineBytes = paddedRowBytes(values.getColumns() * pixelsPerCell);
    const std::uint64_t lines = std::uint64_t(values.getRows()) * std::uint64_t(pixelsPerCell);
    // On one worker too: painted a band at a time, the picture never needs planes of its own,
    // 3 bytes a cell that the kernel would have to clear first. A line longer than a worker's
    // share of memory goes out stretch by stretch the old way.
    return lines > 1 && lineBytes > 0 && lineBytes <= kBmpBandBytes;
}

void writeBmpOnWorkers(const Matrix<float>& values, const ColorMap& colors, const Palette& palette,
                       int pixelsPerCell, OutputFile& output, const Workers& workers) {
    const int lines = values.getRows() * pixelsPerCell;   // the size was checked with the counts
    const int width = values.getColumns() * pixelsPerCell;
    const std::uint64_t lineBytes = paddedRowBytes(width);
    const std::string header = bmpHeader(lines, width);
    const bool positional = output.canWriteAt();
    if (positional) output.writeAt(header.data(), header.size(), 0);
    else output.stream().write(header.data(), static_cast<std::streamsize>(header.size()));
    const int bandLines = static_cast<int>(std::max<std::uint64_t>(1, kBmpBandBytes / lineBytes));
    const int bands = (lines + bandLines - 1) / bandLines;
    std::atomic<int> next{0};
    // Without positions, the bands go out in order: each waits for the one before it.
    std::mutex lock;
    std::condition_variable turnTaken;
    int turn = 0;
    bool failed = false;
    workers.run([&](int) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(bandLines) * lineBytes + 1);
        const char* data = reinterpret_cast<const char*>(bytes.data());
        for (int band; (band = next.fetch_add(1)) < bands;) {
            const int first = band * bandLines;
            const int count = std::min(bandLines, lines - first);
            const std::size_t size = static_cast<std::size_t>(count) * lineBytes;
            try {
                paintBmpLines(values, colors, palette, pixelsPerCell, first, count, bytes.data());
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                failed = true;
                turnTaken.notify_all();
                throw;
            }
            if (positional) {
                output.writeAt(data, size, header.size() + std::uint64_t(first) * lineBytes);
                continue;
            }
            std::unique_lock<std::mutex> hold(lock);
            turnTaken.wait(hold, [&] { return turn == band || failed; });
            if (failed) return;
            output.stream().write(data, static_cast<std::streamsize>(size));
            ++turn;
            turnTaken.notify_all();
        }
    });
}

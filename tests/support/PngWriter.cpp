#include "support/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

// libpng reports an error by calling the error function, which must not return: it longjmps
// to the setjmp of the call in progress. A longjmp skips every frame between, and skipping a
// C++ frame that owns something leaks it (or worse). So:
//   - every libpng call that can fail runs inside succeeded(), whose frame, like the step
//     function it calls, holds nothing with a destructor;
//   - the callbacks libpng makes into this file (write, error, memory) own nothing either
//     when they hand control back to libpng, and never let an exception into libpng's frames;
//   - everything that owns memory (the row buffer, libpng's structures, what went wrong)
//     lives in writeFile's frame and in the Session there, which the longjmp never skips.

namespace {

// PLTE holds at most 256 entries, and an 8-bit index reaches no further.
constexpr int kMaxPaletteColors = 256;

// What the header chunks say, and how the rows are compressed.
struct Layout {
    int width;
    int height;
    int colorType;                              // PNG_COLOR_TYPE_PALETTE or PNG_COLOR_TYPE_RGB
    const std::vector<ColorBytes>* palette;     // for PNG_COLOR_TYPE_PALETTE
    int transparentIndex;                       // -1 for none
    int filters;                                // libpng's PNG_FILTER_* bits
    int strategy;                               // zlib's Z_* strategy, or -1 for libpng's choice
    int compressionLevel;
};

// One file being written: libpng's structures, the stream, and what went wrong, recorded by the
// callbacks for the exception that writeFile throws once libpng has given control back.
class Session {
public:
    explicit Session(std::ostream& out);
    ~Session() { png_destroy_write_struct(&png, &info); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    using Step = void (*)(png_structp png, png_infop info, const void* argument);
    // Runs step; throws what went wrong if libpng reported an error during it.
    void run(Step step, const void* argument);

    // For the callbacks. False when the stream failed; never throws.
    bool write(const png_byte* bytes, std::size_t count) noexcept;
    void recordMessage(const char* text) noexcept { std::snprintf(message, sizeof message, "%s", text); }
    void recordAllocationFailure() noexcept { allocationFailed = true; }

private:
    [[noreturn]] void throwFailure() const;

    std::ostream& out;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool streamFailed = false;
    bool allocationFailed = false;
    std::exception_ptr streamException;   // what the stream threw, when it throws
    char message[256] = "";               // libpng's words for its error: no allocation in a callback
};

extern "C" {

// Called by png_error; must not return, and must leave this frame owning nothing.
[[noreturn]] void recordError(png_structp png, png_const_charp text) {
    static_cast<Session*>(png_get_error_ptr(png))->recordMessage(text);
    png_longjmp(png, 1);
}

// Warnings are no failure, and libpng's own handler would print them on standard error, whose
// lines are the program's to write.
void ignoreWarning(png_structp, png_const_charp) {}

void writeToStream(png_structp png, png_bytep bytes, std::size_t count) {
    if (!static_cast<Session*>(png_get_io_ptr(png))->write(bytes, count)) png_error(png, "The stream failed");
}

// libpng calls this when asked to flush, and at the end of the file. The caller flushes the
// stream when it has written everything, as with a BMP file.
void flushNothing(png_structp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) static_cast<Session*>(png_get_mem_ptr(png))->recordAllocationFailure();
    return block;
}

void release(png_structp, png_voidp block) { std::free(block); }

}  // extern "C"

Session::Session(std::ostream& out) : out(out) {
    png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, this, recordError, ignoreWarning, this, allocate, release);
    if (png == nullptr) {
        if (allocationFailed) throw std::bad_alloc();
        throw PngWriteError(std::string("libpng could not start: ") + (message[0] ? message : "version mismatch"));
    }
    info = png_create_info_struct(png);
    if (info == nullptr) {   // the destructor will not run for a constructor that throws
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    png_set_write_fn(png, this, writeToStream, flushNothing);
}

bool Session::write(const png_byte* bytes, std::size_t count) noexcept {
    // An exception must not cross libpng's C frames: it is kept, and rethrown by run() once
    // libpng is out of the way. Any type at all, so catch (...) is the right thing here.
    try {
        if (out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count))) return true;
    } catch (...) {
        streamException = std::current_exception();
    }
    streamFailed = true;
    return false;
}

// libpng's setjmp for one step. Nothing here or in step may have a destructor: the longjmp of an
// error comes back to this frame, past them.
bool succeeded(png_structp png, png_infop info, Session::Step step, const void* argument) {
    if (setjmp(png_jmpbuf(png))) return false;
    step(png, info, argument);
    return true;
}

void Session::run(Step step, const void* argument) {
    if (!succeeded(png, info, step, argument)) throwFailure();
}

void Session::throwFailure() const {
    // The stream's failure first: libpng's message for it is only the one writeToStream gave.
    if (streamException) std::rethrow_exception(streamException);
    if (streamFailed) throw PngWriteError("The stream failed while the PNG file was written");
    if (allocationFailed) throw std::bad_alloc();
    throw PngWriteError(std::string("libpng: ") + message);
}

// The steps: each one calls libpng and holds nothing with a destructor (see succeeded()).

void startFile(png_structp png, png_infop info, const void* argument) {
    const auto& layout = *static_cast<const Layout*>(argument);
    // libpng refuses widths and heights over a million unless told otherwise; PNG allows 2^31 - 1.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), 8, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color entries[kMaxPaletteColors];
        const int count = static_cast<int>(layout.palette->size());
        for (int k = 0; k < count; ++k) {
            const ColorBytes& color = (*layout.palette)[std::size_t(k)];
            entries[k] = {color.red, color.green, color.blue};
        }
        png_set_PLTE(png, info, entries, count);
        if (layout.transparentIndex >= 0) {
            // Entries past the end of tRNS are opaque, so it stops at the transparent one.
            png_byte alpha[kMaxPaletteColors];
            std::fill(alpha, alpha + layout.transparentIndex, png_byte(255));
            alpha[layout.transparentIndex] = 0;
            png_set_tRNS(png, info, alpha, layout.transparentIndex + 1, nullptr);
        }
    }
    // Before png_write_info, which otherwise picks filters of its own for the header it writes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.filters);
    png_set_compression_level(png, layout.compressionLevel);
    if (layout.strategy >= 0) png_set_compression_strategy(png, layout.strategy);
    png_write_info(png, info);
}

void writeRow(png_structp png, png_infop, const void* row) { png_write_row(png, static_cast<png_const_bytep>(row)); }

void finishFile(png_structp png, png_infop info, const void*) { png_write_end(png, info); }

int filterBits(PngFilter filter) {
    switch (filter) {
    case PngFilter::None: return PNG_FILTER_NONE;
    case PngFilter::Sub: return PNG_FILTER_SUB;
    case PngFilter::Up: return PNG_FILTER_UP;
    case PngFilter::Average: return PNG_FILTER_AVG;
    case PngFilter::Paeth: return PNG_FILTER_PAETH;
    case PngFilter::All: return PNG_ALL_FILTERS;
    }
    return PNG_FILTER_NONE;
}

int zlibStrategy(PngStrategy strategy) {
    switch (strategy) {
    case PngStrategy::Automatic: return -1;
    case PngStrategy::Rle: return Z_RLE;
    case PngStrategy::HuffmanOnly: return Z_HUFFMAN_ONLY;
    }
    return -1;
}

void checkShape(int width, int height) {
    if (width < 1 || height < 1) throw std::invalid_argument("A PNG picture needs at least one row and one column");
}

void writeFile(std::ostream& out, const Layout& layout, const PngRowSource& rows) {
    const bool indexed = layout.colorType == PNG_COLOR_TYPE_PALETTE;
    // Widen first: 3 * width overflows int beyond 715827882 columns.
    std::vector<unsigned char> row((indexed ? 1 : 3) * std::size_t(layout.width));
    Session session(out);
    session.run(startFile, &layout);
    // An index past the end of the palette makes a file that readers refuse, and libpng writes
    // it without a word. A palette of 256 takes any byte.
    const unsigned paletteSize = indexed ? unsigned(layout.palette->size()) : 0;
    for (int r = 0; r < layout.height; ++r) {
        rows(r, row.data());
        if (indexed && paletteSize < unsigned(kMaxPaletteColors) &&
            *std::max_element(row.begin(), row.end()) >= paletteSize)
            throw std::invalid_argument("Row " + std::to_string(r) + " holds an index beyond the PNG palette");
        session.run(writeRow, row.data());
    }
    session.run(finishFile, nullptr);
}

}  // namespace

PngWriter::PngWriter(PngSettings settings) : settings(settings) {
    if (settings.compressionLevel < 0 || settings.compressionLevel > 9)
        throw std::invalid_argument("The PNG compression level must be 0 to 9");
}

void PngWriter::writeIndexed(std::ostream& out, int width, int height, const std::vector<ColorBytes>& palette,
                             std::optional<int> transparentIndex, const PngRowSource& rows) const {
    checkShape(width, height);
    if (palette.empty() || palette.size() > std::size_t(kMaxPaletteColors))
        throw std::invalid_argument("A PNG palette holds 1 to 256 colours");
    const int transparent = transparentIndex.value_or(-1);
    if (transparentIndex && (transparent < 0 || std::size_t(transparent) >= palette.size()))
        throw std::invalid_argument("The transparent index is not in the palette");
    const Layout layout{width,
                        height,
                        PNG_COLOR_TYPE_PALETTE,
                        &palette,
                        transparent,
                        filterBits(settings.filter),
                        zlibStrategy(settings.strategy),
                        settings.compressionLevel};
    writeFile(out, layout, rows);
}

void PngWriter::writeTrueColor(std::ostream& out, int width, int height, const PngRowSource& rows) const {
    checkShape(width, height);
    const Layout layout{width,
                        height,
                        PNG_COLOR_TYPE_RGB,
                        nullptr,
                        -1,
                        filterBits(settings.filter),
                        zlibStrategy(settings.strategy),
                        settings.compressionLevel};
    writeFile(out, layout, rows);
}

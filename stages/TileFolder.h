#ifndef HEATMAP_STAGES_TILEFOLDER_H
#define HEATMAP_STAGES_TILEFOLDER_H

#include <cstddef>
#include <string>

// The folder a pyramid is written into: a new hidden folder beside the one asked for
// (.NAME.XXXXXX), which takes that one's place only once every file is whole. Until then, and
// after any failure, the folder asked for is as it was; the hidden one is removed with
// everything in it when the object goes without commit().
class TileFolder {
public:
    // Makes the hidden folder beside target; isOpen() says whether that worked, error() why not.
    explicit TileFolder(std::string target);
    ~TileFolder();
    TileFolder(const TileFolder&) = delete;
    TileFolder& operator=(const TileFolder&) = delete;

    bool isOpen() const { return !path.empty(); }
    const std::string& error() const { return failure; }

    // Makes the folder relative (a/b/c) inside, with the folders above it. Safe to call from
    // several threads at once for different files.
    bool makeFolder(const std::string& relative);
    // Writes a whole file at relative, inside a folder made already.
    bool writeFile(const std::string& relative, const char* bytes, std::size_t count);
    bool writeFile(const std::string& relative, const std::string& bytes) {
        return writeFile(relative, bytes.data(), bytes.size());
    }

    // A file for the run's own use while it writes (a spool), inside, on the same disk as the
    // pyramid: opened for reading and writing and unlinked at once, so that it is never part
    // of the pyramid and goes when it is closed, whatever becomes of the run. -1 on failure.
    int openSpool();

    // Puts the finished folder in the target's place: the target must not exist, or be an empty
    // folder, or (with replace) be a folder whose old contents are then removed.
    bool commit(bool replace);

private:
    void remember(const std::string& what);   // the first failure's words, with errno's
    std::string target;
    std::string path;      // the hidden folder, empty once it is gone or was never made
    std::string failure;
};

// Removes path and everything below it; true when nothing is left.
bool removeTree(const std::string& path);

#endif

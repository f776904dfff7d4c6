/*
 * Joins a directory and a file name with one '/' unless the directory already ends in a separator;
 * a null or empty directory returns the name alone.
 */
#include "support/path_join.h"

namespace lldb_debug {

std::string JoinDirectoryAndFilename(const char* directory, const char* filename) {
    if (filename == nullptr || filename[0] == '\0') return "";
    if (directory == nullptr || directory[0] == '\0') return filename;
    std::string path = directory;
    const char last = path.back();
    if (last != '/' && last != '\\') path += '/';
    path += filename;
    return path;
}

}  // namespace lldb_debug

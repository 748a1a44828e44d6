// Runs the fuzz entry once over every file of the folders (or files) named on
// the command line, so the corpus is replayed by an ordinary build.

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay(const std::string &path, int &count)
{
    struct stat info
    { };
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        DIR *dir = opendir(path.c_str());
        if (!dir)
            return false;
        bool ok = true;
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ok = replay(path + "/" + name, count) && ok;
        }
        closedir(dir);
        return ok;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ++count;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int count = 0;
    bool ok = argc > 1;
    for (int i = 1; i < argc; ++i)
        ok = replay(argv[i], count) && ok;
    std::printf("%d input(s) replayed\n", count);
    return ok && count > 0 ? 0 : 1;
}

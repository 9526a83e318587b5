// Replays seed and crash files through a fuzz harness without fuzzing: every
// file under the folders (or the files) named on the command line is handed
// to LLVMFuzzerTestOneInput once. Exits 0 when all of them ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

static int run_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

int main(int argc, char** argv)
{
    // Taken before the harness's set-up, which may change folder.
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; i++) roots.push_back(std::filesystem::absolute(argv[i]));
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int files = 0;
    for (const std::filesystem::path& root : roots) {
        std::error_code error;
        if (std::filesystem::is_directory(root, error)) {
            std::vector<std::filesystem::path> paths;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
                if (entry.is_regular_file()) paths.push_back(entry.path());
            std::sort(paths.begin(), paths.end());
            for (const auto& path : paths) files += run_file(path);
        } else if (std::filesystem::is_regular_file(root, error)) {
            files += run_file(root);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", root.string().c_str());
            return 1;
        }
    }
    std::printf("%d files replayed\n", files);
    return 0;
}

// Runs a fuzz target over files and folders of inputs, for compilers without libFuzzer.
// Options that start with '-' are libFuzzer's and are ignored here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Replays saved inputs through the fuzz entry point, once per file, and reports how many were
// tried. main turns each argument into one path or, for a folder, the regular files directly
// inside it, and hands them to run_file. That returns 1 only when the file can't be opened; the
// sum of these decides the exit code.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int run_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("-")) continue;
    std::filesystem::path path(arg);
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
      // directory_iterator promises no order, so the sort makes two replays of one folder run
      // alike.
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        failures += run_file(file);
        // Unreadable files are counted here too.
        ++count;
      }
    } else {
      failures += run_file(path);
      ++count;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  return failures == 0 ? 0 : 1;
}

/*
 * Creates a uniquely named directory under the host's temporary path and deletes the whole tree
 * with the object.
 */
#include "sim/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sim/sim_error.h"

namespace sim {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovrin-sim-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable copy ending in zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (::mkdtemp(buffer.data()) == nullptr) Fail("cannot make a temporary directory");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace sim

// A fresh host directory for one test's drive C:, removed with everything in
// it when the object goes.
#pragma once
#include <string>

namespace sim {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace sim

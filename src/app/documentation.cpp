#include "app/documentation.h"

#include "config.h"

#include <system_error>

namespace sapienta {

namespace {

bool isFile(const std::filesystem::path &path)
{
    // With an error code, an unreadable path counts as no file instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string fullPath(const std::filesystem::path &path)
{
    std::error_code error;
    const auto full = std::filesystem::weakly_canonical(path, error);
    // An empty result means the path could not be resolved, so it is returned as given.
    return (full.empty() ? path : full).string();
}

} // namespace

std::string findDocumentation(const DocumentationPlaces &places)
{
    // Installed: wherever the prefix went, the README lies at the same place
    // relative to the program (the window's, which is the one that asks).
    if (!places.executable.empty() && !places.besideExecutable.empty()) {
        const auto beside = places.executable.parent_path() / places.besideExecutable;
        if (isFile(beside))
            return fullPath(beside);
    }
    for (const auto &path : {places.sourceTree, places.configured})
        if (isFile(path))
            return fullPath(path);
    return kManualPage;
}

const std::string &documentation()
{
    static const std::string found = [] {
        std::error_code error;
        return findDocumentation({
            std::filesystem::read_symlink("/proc/self/exe", error),
            SAPIENTA_DOC_FROM_WINDOW_DIR "/README.md",
            SAPIENTA_DOCDIR "/README.md",
            SAPIENTA_TREE_README,
        });
    }();
    return found;
}

} // namespace sapienta

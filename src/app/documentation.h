#pragma once
// Where the reader finds the program's documentation: the README installed
// beside the program, the source tree's README for a build run from its tree,
// or the manual page. The About box and --help name it.

#include <filesystem>
#include <string>

namespace sapienta {

struct DocumentationPlaces {
    std::filesystem::path executable;       // the running program
    std::filesystem::path besideExecutable; // the README relative to the program's folder once installed
    std::filesystem::path configured;       // the README under the configured prefix
    std::filesystem::path sourceTree;       // the source tree's README; empty in a package build
};

inline constexpr char kManualPage[] = "man sapienta";

// The first of these READMEs that is a file, as a full path; else kManualPage.
std::string findDocumentation(const DocumentationPlaces &places);

// For this program as it runs: looked up once.
const std::string &documentation();

} // namespace sapienta

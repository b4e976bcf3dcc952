#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CatalogueReader.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"

// Catalogue files as the tests write and read them.
namespace testsupport {

// Every record of the catalogue at `path`, read as the launcher reads it.
inline std::vector<formats::catalogue::Record> readAll(const std::string& path) {
    formats::catalogue::Reader reader(path);
    std::vector<formats::catalogue::Record> out;
    formats::catalogue::Record record;
    while (reader.next(record)) out.push_back(record);
    return out;
}

// Catalogue bytes for UTF-8 text written in a test's source. Text that code
// page 932 cannot hold is a mistake in the test, told as an exception the test
// fails on.
inline std::string cp932(std::string_view utf8) {
    std::string bytes;
    const std::string refusal = text::cp932::encode(utf8, bytes);
    if (!refusal.empty()) {
        throw std::invalid_argument("not code page 932: " + std::string(utf8) + ": " + refusal);
    }
    return bytes;
}

}  // namespace testsupport

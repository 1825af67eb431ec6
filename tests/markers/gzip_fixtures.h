// Fixture files of the marker-file tests: the same text plain and
// gzip-compressed (through zlib, when the build has it).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/testing.h"

#ifdef TALLIX_HAVE_ZLIB
#include <zlib.h>
#undef zlib_version  // zlib.h spells zlibVersion() so; our binding takes the name
#endif

namespace tallix::markers::fixtures {

#ifdef TALLIX_HAVE_ZLIB
inline constexpr bool have_zlib = true;

// The gzip member of `text` as zlib writes it.
inline std::string gzip_bytes(const std::string& text) {
    const std::string name = "gzip_bytes.tmp.gz";
    gzFile f = gzopen(name.c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    std::string bytes = tallix::testing::read_text_file(name);
    std::remove(name.c_str());
    return bytes;
}
#else
inline constexpr bool have_zlib = false;
#endif

// Writes `text` to `name`, and with zlib also compressed to name + ".gz".
// Returns the names written: the readers must give the same for each.
inline std::vector<std::string> write_plain_and_gzip(const std::string& name, const std::string& text) {
    tallix::testing::write_text_file(name, text);
    std::vector<std::string> names{name};
#ifdef TALLIX_HAVE_ZLIB
    tallix::testing::write_text_file(name + ".gz", gzip_bytes(text));
    names.push_back(name + ".gz");
#endif
    return names;
}

// What the layer prints before it stops in a build without zlib.
inline const std::string zlib_stop_line = " ZLIB is not supported in this system. Stop.\n";

}  // namespace tallix::markers::fixtures

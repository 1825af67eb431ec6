// Fixtures shared by the keyed record table tests.
#pragma once

#include <string>

#include "support/testing.h"
#include "utilities/db_hash.h"

namespace tallix::utilities {

// Fields ren (integer), orig (text of 20) and sol (real), key `key`.
inline void declare_ren_orig_sol(keyed_table& db, const std::string& key) {
    init_db(db);
    add_fields(db, "ren", "int");
    add_fields(db, "orig", "char", 20);
    add_fields(db, "sol", "real");
    set_index(db, key);
}

// A 32-bit integer as a free-format line shows it (I11).
inline std::string i11(std::int32_t n) {
    const std::string digits = std::to_string(n);
    return std::string(11 - digits.size(), ' ') + digits;
}

// Selects the Murmur3 search for tables aligned while the object lives.
class jenkins_mode {
public:
    jenkins_mode() { testing::capture_stdout([] { select_db_hash("jen"); }); }
    ~jenkins_mode() { testing::capture_stdout([] { select_db_hash("old"); }); }
    jenkins_mode(const jenkins_mode&) = delete;
    jenkins_mode& operator=(const jenkins_mode&) = delete;
};

}  // namespace tallix::utilities

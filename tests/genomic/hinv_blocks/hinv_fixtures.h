// Fixtures of the tests of the genomic blocks: a pedigree whose listed
// animals are genotyped in a given order, and bytes written out by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "sparse/sparsem.h"

namespace tallix::genomic::hinv_testing {

// A pedigree of nanim animals, no parents, "A<code>" as original
// identifiers keyed in origid_table; the animals `codes` genotyped in that
// order.
inline void set_genotyped(std::int32_t nanim, const std::vector<std::int32_t>& codes) {
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = nanim;
    ped.maxcode = nanim;
    ped.ped_cols.assign(4 * (static_cast<std::size_t>(nanim) + 1), 0);
    ped.orig_ids.assign((static_cast<std::size_t>(nanim) + 1) * orig_id_length, ' ');
    init_origid_db();
    utilities::align_db(ped.origid_table, 2 * nanim + 2);
    for (std::int32_t a = 1; a <= nanim; ++a) {
        ped.ped(a, 1) = a;
        const std::string id = std::string("A").append(std::to_string(a));
        ped.set_OrigID(a, id);
        utilities::insert_el_char(ped.origid_table, "OrigID", id);
        utilities::insert_el_int(ped.origid_table, "ren", a);
    }
    genomic_genotypes& geno = genomic_geno();
    geno.genId = codes;
    geno.nGen = static_cast<std::int32_t>(codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) ped.ped(codes[k], 4) = static_cast<std::int32_t>(k + 1);
}

// A densem from its rows.
inline sparsem::densem densem_of(const std::vector<std::vector<double>>& rows) {
    sparsem::densem A;
    sparsem::init_densem(A, static_cast<std::int32_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
            sparsem::set_densem(rows[i][j], static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1), A);
    return A;
}

// Bytes from a hexadecimal text (blanks ignored).
inline std::string hex_bytes(const std::string& hex) {
    std::string bytes, digits;
    for (const char c : hex)
        if (c != ' ') digits += c;
    for (std::size_t k = 0; k + 1 < digits.size(); k += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
    return bytes;
}

}  // namespace tallix::genomic::hinv_testing

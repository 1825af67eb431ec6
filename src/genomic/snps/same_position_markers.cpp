// Markers that share their chromosome and position with another marker of
// the map: none of such a group stays in use (code 8).
#include <string>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "utilities/db_hash.h"

namespace tallix::genomic {

// Two passes over the map: the first counts the markers at each "chromosome_position" key, the
// second gives code 8 to every marker whose key was seen more than once. Markers already excluded
// still count toward a group's size.
void remove_same_position_snps(std::span<std::int8_t> snp_exclusion) {
    const genomic_genotypes& geno = genomic_geno();
    if (!genomic_opts().map_given) {
        print("Map file not given, no information to check same position of SNPS");
        stop();
    }
    // "chromosome_position"; 24 characters hold two 32-bit integers and the underscore.
    const auto key = [&](std::int32_t j) {
        return std::to_string(geno.map(j, 2)) + "_" + std::to_string(geno.map(j, 3));
    };
    utilities::db_hash positions;
    utilities::init_db(positions);
    utilities::add_fields(positions, "key", "char", 24);
    utilities::add_fields(positions, "count", "int");
    utilities::set_index(positions, "key");
    utilities::align_db(positions, 100);
    // Each marker adds one to its key's count, so three markers at chromosome 1, position 500
    // leave "1_500" with count 3.
    for (std::int32_t j = 1; j <= geno.nsnp; ++j) {
        utilities::insert_el_char(positions, "key", key(j));
        std::int32_t count = 0;
        utilities::get_el_int(positions, "count", count);
        utilities::insert_el_int(positions, "count", count + 1);
    }
    const bool verbose = genomic_opts().msg > 5;
    std::int32_t removed = 0;
    for (std::int32_t j = 1; j <= geno.nsnp; ++j) {
        const std::string k = key(j);
        // Every key was inserted in the first pass, so a lookup that fails stops the run.
        if (!utilities::find_el_char(positions, k)) {
            print("chr_pos", k, "not found");
            stop();
        }
        std::int32_t count = 0;
        utilities::get_el_int(positions, "count", count);
        // Markers count from 1, but the exclusion vector is indexed from 0.
        std::int8_t& code = snp_exclusion[static_cast<std::size_t>(j - 1)];
        // A code other than 0 is kept and not counted as removed here.
        if (count <= 1 || code != 0) continue;
        code = 8;
        ++removed;
        if (verbose) {
            print("SNP at same position", count);
            print(geno.map(j, 1), geno.map(j, 2), geno.map(j, 3));
        }
    }
    if (removed > 0) print_formatted("(a,i0)", {" Removed SNP at same position: ", removed});
}

}  // namespace tallix::genomic

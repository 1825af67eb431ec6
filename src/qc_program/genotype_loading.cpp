// The genotypes of the marker file loaded into one of the three stores, the
// ID table's index of the genotyped animals, the second marker file of the
// identity check and the copy of a subset of markers.
#include <algorithm>
#include <utility>

#include "markers/packed_genotypes.h"
#include "markers/text_data_files.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_genomic.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// Loads the marker file's genotypes into one of three stores held in qc_state, chosen by the
// marker_storage keyword, and then builds the hash index of the ID table. store_allocation clears
// all three stores, prints the layout and allocates the chosen one; storages_of hands whichever
// store is present to the reader, and first_line_of rebuilds the line layout from fields of the
// record. qc_read_secondary_genomic_data runs the quick checks, the full checks and this read on a
// second record for the identity check. qc_subset_genotypes copies the flagged markers of a source
// record's store into a new store of the same kind in a target record.
enum class storage_kind { pack32, int8, real64 };

// The kind a storage keyword names; the parser gives no other keyword, so
// any other is a fault of the caller and stops.
storage_kind kind_of(std::string_view keyword) {
    if (keyword == "pack32") return storage_kind::pack32;
    if (keyword == "int8") return storage_kind::int8;
    if (keyword == "real64") return storage_kind::real64;
    qc::qc_error_stop("unknown genotype storage \"" + std::string(keyword) + "\"");
}

// The layout lines of a store and the store itself; false when the memory
// is not available.
class store_allocation {
public:
    store_allocation(qc_state& state, std::int32_t log) : s_(state), log_(log) {}

    // All three stores are cleared first, so afterwards at most the chosen one is present, which
    // storages_of relies on; the result is false when that allocation gave no store.
    bool allocate() {
        const std::int64_t animals = s_.n_animals;
        const std::int64_t markers = s_.n_markers;
        s_.genotypes_pack32.reset();
        s_.genotypes_int8.reset();
        s_.genotypes_real64.reset();
        switch (kind_of(s_.marker_storage)) {
            case storage_kind::real64:
                line("   storage format              = double precision (64-bit real)");
                line("   transposed                  = no");
                // The real64 store is not transposed: one row per animal, one column per marker, 8
                // bytes per genotype.
                order(animals, markers);
                memory(animals * markers, 8);
                streaming();
                s_.genotypes_real64 = genotype_store<double>::allocate(animals, markers);
                return s_.genotypes_real64.has_value();
            case storage_kind::pack32:
                line("   storage format              = packed 32-bit integer");
                line("   transposed                  = yes");
                // The pack32 store holds one column of pack_words 32-bit words per animal, so
                // memory is pack_words times animals times 4 bytes.
                order(s_.pack_words, animals);
                streaming();
                memory(s_.pack_words * animals, 4);
                s_.genotypes_pack32 = genotype_store<std::uint32_t>::allocate(s_.pack_words, animals);
                return s_.genotypes_pack32.has_value();
            case storage_kind::int8:
                line("   storage format              = 8-bit integer");
                line("   transposed                  = yes");
                // The int8 store is transposed, one row per marker and one column per animal, one
                // byte per genotype; 1000 animals by 50000 markers need 50000000 bytes.
                order(markers, animals);
                streaming();
                memory(animals * markers, 1);
                s_.genotypes_int8 = genotype_store<std::int8_t>::allocate(markers, animals);
                return s_.genotypes_int8.has_value();
        }
        return false;
    }

private:
    void line(std::string_view text) { qc::qc_message(text, s_.screen_level, log_); }
    // Prints the store's rows and columns, as "1000 x 50000".
    void order(std::int64_t rows, std::int64_t cols) {
        line("   order                       = " + i0(rows) + " x " + i0(cols));
    }
    void memory(std::int64_t elements, std::int64_t bytes) {
        // The size is computed from the element count and the bytes per element.
        line("   mamory usage                = " + detail::decimal_text(detail::megabytes(elements, bytes)) + " MB");
    }
    void streaming() {
        line(std::string("   faster read with streaming  = ") + (s_.fast_read ? "yes" : "no"));
    }

    qc_state& s_;
    std::int32_t log_;
};

// The stores of the record as the loader takes them.
qc_genomic::genotype_storages storages_of(qc_state& s) {
    // Only stores that are present are set; the others keep their default in the returned value.
    qc_genomic::genotype_storages storages;
    if (s.genotypes_real64) storages.real64 = s.genotypes_real64->ref();
    if (s.genotypes_int8) storages.int8 = s.genotypes_int8->ref();
    if (s.genotypes_pack32) storages.pack32 = s.genotypes_pack32->ref();
    return storages;
}

// Rebuilt from the record's fields, so they must already hold the marker file's layout when
// qc_genomic_read runs.
qc_genomic::marker_line_format first_line_of(const qc_state& s) {
    qc_genomic::marker_line_format f;
    f.line_length = s.marker_line_chars;
    f.id_width = s.id_chars;
    f.leading = s.leading_columns;
    f.markers = s.n_markers;
    f.is_real = s.real_genotypes;
    f.width = s.genotype_width;
    f.precision = s.genotype_precision;
    return f;
}

}  // namespace

// Reads the marker file into the store chosen by marker_storage, then builds the ID table's index.
void qc_genomic_read(qc_state& state) {
    if (!state.marker_file_given) return;
    const std::int32_t log = detail::step_log(state);
    qc::qc_message("Genotypes reads:", state.screen_level, log, 1);
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Read markers from the file.");
        detail::dry_run_header_skip(state);
        // The streaming note is printed only for the pack32 store with fast_read set.
        if (state.fast_read && state.marker_storage == "pack32")
            detail::dry_run_line("            Fast-read with streaming.");
        return;
    }
    qc::qc_message(" * Genotypes on memory", state.screen_level, log, 1);
    // An allocation failure is diagnosed with status -255 before the file is opened.
    if (!store_allocation(state, log).allocate()) {
        // The run ends here; the index of an animal count that large is
        // not built first.
        qc::qc_message("   [Error]   no memory available", state.screen_level, log);
        qc_diagnosis(state, "qc_genomic_read_text_markers", -255);
    }
    // A non-text marker file format is diagnosed with status 1 before reading.
    if (state.marker_file_format != "text") qc_diagnosis(state, "qc_genomic_read", 1);
    std::int32_t status = 0;
    qc_genomic::qc_genomic_read_text_markers(state.marker_file, state.id_table, first_line_of(state), state.n_animals,
                                             state.screen_level, status, storages_of(state), state.fast_read, log,
                                             state.snpfile_header_lines);
    // The matrix is printed only for a real64 store, with debug_level above 0, fewer than 20
    // animals and fewer than 10 markers.
    if (state.genotypes_real64 && state.debug_level > 0 && state.n_animals < 20 && state.n_markers < 10)
        markers::print_matrix_fmt(std::as_const(*state.genotypes_real64).ref(), "\nDEBUG: Matrix M", stdout_unit);
    // The index holds n_animals plus one entries: 100 animals give 101, and any negative count
    // gives 0 through the max with -1.
    state.id_table_index.emplace(static_cast<std::size_t>(std::max(state.n_animals, -1) + 1), 0);
    qc::qc_pedigree_hash_index(state.id_table, *state.id_table_index);
    // The read's status is diagnosed only after the index has been built.
    qc_diagnosis(state, "qc_genomic_read_text_markers", status);
}

void qc_read_secondary_genomic_data(const qc_state& primary, qc_state& secondary, std::int32_t& status) {
    // Without a second marker file the status argument is left as the caller set it.
    if (primary.identity_marker_file.empty()) return;
    secondary.screen_level = primary.screen_level;
    secondary.log_unit = primary.log_unit;
    secondary.marker_storage = primary.marker_storage;
    secondary.marker_file = primary.identity_marker_file;
    secondary.marker_file_given = true;
    secondary.check_format = primary.check_format;
    // The second record goes through the same quick checks, full checks and read as the primary,
    // under the primary's screen level, log unit, storage and format setting.
    qc_quick_checks(secondary);
    qc_genomic_checks(secondary);
    qc_genomic_read(secondary);
    // A second file held in another store (its real genotypes) could not be
    // compared with the primary's by one kernel.
    status = primary.n_markers == secondary.n_markers && primary.marker_storage == secondary.marker_storage ? 0 : 1;
}

// marker_flags must have at least n_markers entries, and a marker is kept when its lowest bit is
// set; the source must hold the store its marker_storage names, since it is dereferenced
// unchecked.
void qc_subset_genotypes(const qc_state& source, qc_state& target, std::span<const std::int32_t> marker_flags) {
    std::vector<std::int64_t> kept;
    for (std::int64_t m = 0; m < source.n_markers; ++m)
        if (marker_flags[static_cast<std::size_t>(m)] & 1) kept.push_back(m);
    const auto selected = static_cast<std::int64_t>(kept.size());
    const std::int64_t animals = source.n_animals;
    // A failed allocation of the target store stops the program.
    const auto out_of_memory = [] { qc::qc_error_stop("out of memory"); };
    switch (kind_of(source.marker_storage)) {
        case storage_kind::real64: {
            // The target store keeps the real64 layout: animals by the selected markers.
            target.genotypes_real64 = genotype_store<double>::allocate(animals, selected);
            if (!target.genotypes_real64) out_of_memory();
            auto to = target.genotypes_real64->ref();
            const auto from = source.genotypes_real64->ref();
            for (std::int64_t k = 0; k < selected; ++k)
                for (std::int64_t a = 0; a < animals; ++a) to(a, k) = from(a, kept[static_cast<std::size_t>(k)]);
            return;
        }
        case storage_kind::int8: {
            // The int8 layout stays transposed: selected markers by animals.
            target.genotypes_int8 = genotype_store<std::int8_t>::allocate(selected, animals);
            if (!target.genotypes_int8) out_of_memory();
            auto to = target.genotypes_int8->ref();
            const auto from = source.genotypes_int8->ref();
            for (std::int64_t a = 0; a < animals; ++a)
                for (std::int64_t k = 0; k < selected; ++k) to(k, a) = from(kept[static_cast<std::size_t>(k)], a);
            return;
        }
        case storage_kind::pack32: {
            // Sixteen genotypes fit in one word: 40 selected markers give 39/16+1 = 3 words, and 0
            // selected still gives 1 word.
            const std::int64_t words = (selected - 1) / 16 + 1;
            target.genotypes_pack32 = genotype_store<std::uint32_t>::allocate(words, animals);
            if (!target.genotypes_pack32) out_of_memory();
            // Each animal's column is unpacked into all n_markers genotypes, the kept ones are
            // picked in marker order, and they are packed again into the target's column.
            std::vector<std::int8_t> all(static_cast<std::size_t>(source.n_markers));
            std::vector<std::int8_t> subset(static_cast<std::size_t>(selected));
            auto to = target.genotypes_pack32->ref();
            const auto from = source.genotypes_pack32->ref();
            for (std::int64_t a = 0; a < animals; ++a) {
                markers::unpack_genotypes_32(source.n_markers, all,
                                             {&from(0, a), static_cast<std::size_t>(from.rows())});
                for (std::int64_t k = 0; k < selected; ++k)
                    subset[static_cast<std::size_t>(k)] = all[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])];
                markers::pack_genotypes_32(static_cast<std::int32_t>(selected), subset,
                                           {&to(0, a), static_cast<std::size_t>(words)});
            }
            return;
        }
    }
}

}  // namespace tallix::qc_args

// The work files of the APY blocks of A22: opening, rewinding and closing a
// set of them, the block layout, the split, the join, the conversion into
// one dense item and the APY file of A22.
//
// Work units are unformatted stream files with unique names starting
// "a22_work_", created empty and deleted by the closer: an item is its bytes.
// Column file: items of int32 u (1-based position), int32 genotype index,
// then the values of that core animal. Block file: one item, ncore x len
// values by columns, the A22py columns of one block of young animals. Units
// connected for sequential access take one framed record an item instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallix::hinverse {

// The header of the APY file of A22; the tags are written in 6 characters.
struct apy_file_header {
    std::string tag;
    std::int32_t ncore = 0;
    std::int32_t nyoung = 0;
    double scale = 1.0;
    std::string pp_tag, yy_tag, py_tag;
};

// Opens unit A, unit B and every block unit: new unit numbers (stored back)
// or the numbers given. A unit given that is already connected keeps its
// file, emptied when asked; every other unit gets a new empty file.
void open_a22_work_files(std::int32_t& unit_a, std::int32_t& unit_b, std::span<std::int32_t> block_units,
                         bool new_units = true, bool empty = false);
// Rewinds the connected ones of the units.
void rewind_a22_work_files(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> block_units);
// Closes the connected ones of the units, deleting their files when asked.
void close_a22_work_files(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> block_units,
                          bool remove);
// Columns of n reals a block holds in a budget of megabytes (at least 1, at
// most the columns), and the number of blocks (at least 1).
void a22_block_layout(std::int32_t megabytes, std::int32_t n, std::int32_t columns, std::int32_t& blocks,
                      std::int32_t* columns_per_block = nullptr);
// Cuts a column file of u items of v values into block files, one block of
// the v columns per block unit (the split of the APY builders), reading the
// source once per block. Stops on an empty unit list, a short source or an
// item index outside 1..u.
void split_a22py_file(std::int32_t u, std::int32_t v, std::int32_t source, std::span<const std::int32_t> block_units);
// Copies the block files one after another into the output unit in pieces
// of n reals, deleting each block file when asked.
void merge_a22_block_files(std::int32_t n, std::span<const std::int32_t> block_units, std::int32_t output,
                           bool remove = true);
// Writes the column file of n items of n values as one dense n x n item,
// column i from the item of index i (zeros where none came). A short source
// gives "WARNING: conversion might be failed." and is kept; a complete one
// is deleted when asked. Stops on an item index outside 1..n.
void column_file_to_dense(std::int32_t n, std::int32_t source, std::int32_t output, bool remove = true);
// The APY file of A22 by name (framed records): the tag, the sizes and the
// scale, the A22py columns (from the joined file), the lower triangle of
// A22pp by columns (from the dense file), the Ayy diagonal, every value
// times the scale. Status 1 for an empty core or young group or a short
// source (the file is left incomplete), 2 for a file already open or not
// openable, 0 after a complete file.
void write_a22_apy_file(const apy_file_header& header, std::int32_t pp_unit, std::int32_t py_unit,
                        std::int32_t yy_unit, std::string_view file, std::int32_t& status, bool remove = false);

}  // namespace tallix::hinverse

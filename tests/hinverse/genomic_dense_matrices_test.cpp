// Dense matrices in and out of the genomic library: the dense full-storage
// binary file with its header lines and refusals, the (i, j, value) files in
// both forms, and the product by DGEMM.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "genomic_state/genomic.h"
#include "hinverse_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::scoped_work_dir;

class GenomicDenseMatrices : public hinverse_fixtures::HinverseTest {
protected:
    scoped_work_dir dir_;
};

// A dense full-storage file: header record of `header_bytes` bytes of the
// full header (78), then `values` (or no second record).
void write_dense_file(const std::string& name, const std::string& tag, std::int32_t rows, std::int32_t size,
                      const std::vector<double>& values, std::size_t header_bytes = 78) {
    // The header record is a 10-byte tag, rows, size, five reals and five integers: 10 + 4 + 4 +
    // 5*8 + 5*4 = 78 bytes, the default length.
    const int u = open_new_unit({name, file_form::unformatted, file_access::sequential, file_status::replace});
    const std::array<double, 5> reals{1.5, -2.25, 0.0, 10.125, 3.0};
    const std::array<std::int32_t, 5> integers{7, 0, -3, 12, 1};
    std::vector<std::byte> head;
    const auto put = [&](const_bytes b) { head.insert(head.end(), b.begin(), b.end()); };
    // Exactly ten characters of the tag are taken, so every caller passes a tag padded to ten.
    put(std::as_bytes(std::span(tag.data(), 10)));
    put(as_bytes_of(rows));
    put(as_bytes_of(size));
    put(as_bytes_of(reals));
    put(as_bytes_of(integers));
    // A length below 78 cuts the header inside its fields (40 stops within the reals), which the
    // reader must refuse.
    head.resize(header_bytes);
    write_record(u, {head});
    // An empty value list writes no second record at all.
    if (!values.empty()) write_record(u, {as_bytes_of(values)});
    close_unit(u);
}

TEST_F(GenomicDenseMatrices, DenseFileWithItsHeader) {
    write_dense_file("tmatrix", "TMATRIX   ", 3, 2, {1, 2, 3, 4, 5, 6});
    genomic_opts().msg = 1;
    dense::matrix<double> M(1, 1, 9.0);
    // The file name passed with trailing blanks still opens the file written as tmatrix.
    const std::string out = capture_stdout([&] { read_dense_full_binary(M, "tmatrix  ", 2, "TMATRIX"); });
    EXPECT_EQ(out,
              " Information from dense full storage binary matrix\n"
              "   Header: TMATRIX   \n"
              "   Size: 2\n"
              // An X at the end of a record writes nothing.
              "   Extra_r_info:  1.500 -2.250  0.000 10.125  3.000\n"
              "   Extra_i_info: 7 0 -3 12 1\n"
              "       elapsed time=     0.0\n");
    // The six values fill the 3 by 2 matrix column by column, so 3 lands at (2, 0) and 4 starts
    // column 1.
    ASSERT_EQ(M.rows(), 3);
    ASSERT_EQ(M.cols(), 2);
    EXPECT_EQ(M(2, 0), 3.0);
    EXPECT_EQ(M(0, 1), 4.0);
}

TEST_F(GenomicDenseMatrices, DenseFileRefusals) {
    struct refusal {
        const char* name;
        const char* tag;
        std::int32_t rows, size;
        std::vector<double> values;
        std::size_t header_bytes;
        const char* message;
    };
    // Tag, size and sign mismatches give one message, and short records another; 300000 rows by 2
    // asks for far more than the two stored values.
    const std::vector<refusal> cases{
        {"tag in another case", "tmatrix   ", 3, 2, {1, 2, 3, 4, 5, 6}, 78, "Wrong file or format\n"},
        {"size one less", "TMATRIX   ", 3, 1, {1, 2, 3}, 78, "Wrong file or format\n"},
        {"negative rows", "TMATRIX   ", -3, 2, {1, 2}, 78, "Wrong file or format\n"},
        {"header cut", "TMATRIX   ", 3, 2, {1, 2, 3, 4, 5, 6}, 40, "Wrong file format\n"},
        {"values cut", "TMATRIX   ", 3, 2, {1, 2, 3, 4, 5}, 78, "Wrong file format\n"},
        {"rows past the file", "TMATRIX   ", 300000, 2, {1, 2}, 78, "Wrong file format\n"},
    };
    for (const refusal& r : cases) {
        write_dense_file("t", r.tag, r.rows, r.size, r.values, r.header_bytes);
        dense::matrix<double> M;
        // The reader is asked for size 2, so a header giving size 1 must be refused.
        EXPECT_EQ(expect_stop([&] { read_dense_full_binary(M, "t", 2, "TMATRIX"); }), r.message) << r.name;
        EXPECT_FALSE(unit_opened(456)) << r.name;
    }
    dense::matrix<double> M;
    EXPECT_EQ(expect_stop([&] { read_dense_full_binary(M, "none", 2, "TMATRIX"); }),
              "Error in open \"none\" file not exist\n");
}

TEST_F(GenomicDenseMatrices, TriplesInBothForms) {
    // nGen sets the column limit; a column 5 is refused below.
    genomic_geno().nGen = 4;
    {
        // The pair (3, 2) appears twice, -1.0 then 7.25, and the later value must be the one kept.
        std::ofstream("ijv.txt") << "1 1 2.5\n3 2 -1.0\n2 4 0.5\n3 2 7.25\n";
    }
    const int u = open_new_unit({"ijv.bin", file_form::unformatted, file_access::sequential, file_status::replace});
    for (const auto& [i, j, v] : {std::tuple{1, 1, 2.5}, {3, 2, -1.0}, {2, 4, 0.5}, {3, 2, 7.25}})
        write_record(u, {as_bytes_of(std::int32_t{i}), as_bytes_of(std::int32_t{j}), as_bytes_of(v)});
    close_unit(u);
    for (const auto& [name, binary] : {std::pair{"ijv.txt", false}, std::pair{"ijv.bin", true}}) {
        dense::matrix<double> M;
        // The count is of lines read, duplicates included, hence 4.
        EXPECT_EQ(capture_stdout([&] { read_ijv_matrix(M, name, binary); }),
                  std::string("           4 elements read from: ") + name + "\n");
        // The row count is the largest i read, 3.
        ASSERT_EQ(M.rows(), 3);
        ASSERT_EQ(M.cols(), 4);
        dense::matrix<double> expected(3, 4, 0.0);
        expected(0, 0) = 2.5;
        expected(2, 1) = 7.25;
        expected(1, 3) = 0.5;
        EXPECT_EQ(std::vector<double>(M.values().begin(), M.values().end()),
                  std::vector<double>(expected.values().begin(), expected.values().end()))
            << name;
    }
}

TEST_F(GenomicDenseMatrices, TripleRefusals) {
    genomic_geno().nGen = 4;
    struct refusal {
        const char* text;
        const char* message;
    };
    // Refused inputs: an empty file, a non-number, a column past nGen (5 > 4), and a row code 0.
    for (const refusal& r : std::vector<refusal>{
             {"", "           0 elements read from: t.txt\n No elements read from matrix !!!!\n Check file to be in "
                  "ASCII format delimited with blank with columns: i j val\n"},
             {"1 1 2.0\n2 x 1.0\n", "Wrong file format\n"},
             {"1 5 2.0\n", "Wrong file format\n"},
             {"0 1 2.0\n1 1 1.0\n", "Wrong file format\n"},
         }) {
        {
            std::ofstream("t.txt") << r.text;
        }
        dense::matrix<double> M;
        EXPECT_EQ(expect_stop([&] { read_ijv_matrix(M, "t.txt"); }), r.message) << r.text;
    }
}

// A is 2 by 3; B is 4 by 3, so B alone does not conform.
TEST_F(GenomicDenseMatrices, ProductByDgemm) {
    const dense::matrix<double> A = dense::matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}});
    dense::matrix<double> B = dense::matrix<double>::from_rows({{1, 0, 9}, {0, 1, 9}, {1, 1, 9}, {7, 7, 7}});
    // B's first three rows and two columns, a view that is not contiguous.
    const dense::matrix_ref<const double> view(B.data(), 3, 2, 4);
    const dense::matrix<double> C = dense_matmul(A.ref(), view);
    // A times the view is {{4, 5}, {10, 11}}, read out column by column.
    EXPECT_EQ(std::vector<double>(C.values().begin(), C.values().end()), (std::vector<double>{4, 10, 5, 11}));
    // A has 3 columns and B has 4 rows, so the inner dimensions differ and dense_matmul stops.
    EXPECT_EQ(expect_stop([&] { dense_matmul(A.ref(), B.ref()); }), "ERROR: dense_matmul: inner dimensions differ\n");
}

}  // namespace
}  // namespace tallix::genomic

// The printout of the genomic configuration: the table of every matrix
// record and the other options, against the same lines written by a Fortran
// compiler's list-directed and formatted output; and the stop on a matrix
// held in another storage than a dense square one.
#include <gtest/gtest.h>

#include <string>

#include "genomic_state/genomic.h"
#include "genomic/setup/options_printout.h"
#include "platform/text.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Each test starts from the reader's default options: SetUp clears the module state first and only
// then marks five records as made, because a reset done after the flags would erase them. TearDown
// clears the state again so that these edits do not reach later tests.
class OptionsPrintout : public ::testing::Test {
protected:
    void SetUp() override {
        reset_genomic_module_state();
        // What the option reader makes by default.
        genomic_options& o = genomic_opts();
        // GmA22 is the one record left unmade here, so its row prints None with an empty Which
        // column in every expected text below.
        for (matrix_spec* spec : {&o.G, &o.Gi, &o.A22, &o.A22i, &o.GimA22i}) spec->make = true;
    }
    void TearDown() override { reset_genomic_module_state(); }
};

// Both printout tests share this text up to the GmA22 row, because that row is where their output
// differs (densem against dense_symm). The A22i row shows Read and a save flag of T, so any test
// that uses this head must first set A22i.read and A22i.save.
const std::string printout_head =
    "\n"
    " Current OPTIONS \n"
    "\n"
    " Genomic Matrix\n"
    "   Make/Read   Which  Save Test File       StorageType\n"
    "      Make        1     F     F   G  densem\n"
    "\n"
    " Rel. Matrix A22\n"
    "   Make/Read   Which  Save Test File       StorageType\n"
    "      Make        3     F     F   A22  densem\n"
    "\n"
    " Inv. Genomic Matrix\n"
    "   Make/Read   Which  Save Test File       StorageType\n"
    "      Make        9     F     F   Gi  densem\n"
    "\n"
    " Inv. Rel. Matrix A22\n"
    "   Make/Read   Which  Save Test File       StorageType\n"
    "      Read        9     T     F   A22i  densem\n"
    "\n"
    " Genomic - A22 Matrix\n"
    "   Make/Read   Which  Save Test File       StorageType\n";

TEST_F(OptionsPrintout, PrintsEveryRecordAndTheOtherOptions) {
    genomic_options& o = genomic_opts();
    o.A22i.read = true;  // read wins over make
    o.A22i.save = true;
    // This flag gives the only T in a Test column, on the GimA22i row, whose Which value prints as
    // 0.
    o.GimA22i.test = true;
    // The frequency-file line is built with fit at width 100 rather than written out, so the
    // expected text follows that helper.
    const std::string expected = printout_head +
                                 "      None              F     F   GmA22  densem\n"
                                 "\n"
                                 " Inv. Genomic - A22 Matrix\n"
                                 "   Make/Read   Which  Save Test File       StorageType\n"
                                 "      Make        0     F     T   GimA22i  densem\n"
                                 "\n"
                                 " Other options\n"
                                 "    Allele Frequency file:    " + fit("freqdata", 100) + "\n"
                                 "    Center Allele Frequency:  2\n"
                                 "    Scale  Allele Frequency:  2\n"
                                 "    Scale  Method:            1\n"
                                 "    Regression G on A:              F\n"
                                 "    Tuned G Method:          2\n"
                                 " \n"
                                 "    Creation of GimA22i \n"
                                 "       tau inv(alpha G + beta A22 + gamma I + delta) - omega inv(A22)\n"
                                 "             alpha,beta        0.950   0.050\n"
                                 "             gamma,delta       0.000   0.000\n"
                                 "             tau,omega         1.000   1.000\n"
                                 "\n";
    EXPECT_EQ(testing::capture_stdout(print_genomic_options), expected);
}

// The printout writes the GmA22 row with its wrong storage name before it stops, so expect_stop
// returns the head, that row and the Wrong Type line as the last output.
TEST_F(OptionsPrintout, StopsOnAMatrixNotHeldDense) {
    // These two flags are set so that the A22i row matches printout_head.
    genomic_opts().A22i.read = true;
    genomic_opts().A22i.save = true;
    genomic_opts().GmA22.storage = "dense_symm";
    EXPECT_EQ(testing::expect_stop(print_genomic_options),
              printout_head +
                  "      None              F     F   GmA22  dense_symm\n"
                  " Wrong Type: Genomic - A22 Matrix GmA22 dense_symm\n");
}

// A two-digit value does not fit the one-character Which field, so the row prints an asterisk in
// its place.
TEST_F(OptionsPrintout, AMethodBeyondOneDigitPrintsAnAsterisk) {
    // Only the row routine is called, and it works on a copy, so the module's own G record stays
    // as it was.
    matrix_spec spec = genomic_opts().G;
    spec.which = 12;
    EXPECT_EQ(testing::capture_stdout([&] { print_genomic_options_row(spec); }),
              "\n Genomic Matrix\n   Make/Read   Which  Save Test File       StorageType\n"
              "      Make        *     F     F   G  densem\n");
}

}  // namespace
}  // namespace tallix::genomic
